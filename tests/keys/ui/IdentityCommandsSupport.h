// The key manager's work-key assignment (AssignWorkKeyButton) and letter loading (LoadLetterButton)
// driven through the window: a management key, a lawyer's key and a work key in KEY, account
// certificates and letters issued with the development system key, and the password prompt
// answered.
#pragma once

#include "Issuer.h"
#include "KeyManagerSupport.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quil::keys::test {

Bytes FingerprintBytes(const Bytes &key);

// What a test varies in a recommendation letter for the work key's account.
struct LetterSetup {
  std::uint8_t lawyerFlag = 1;
  std::uint8_t lawyerYear = 25;
  std::uint64_t statementAccount = 257;
  std::uint8_t statementYear = 25;
  std::size_t statementByte = 0; // a statement byte from 22 on set to 1 (0: none)
  bool alterOpinion = false;     // one opinion byte changed after signing
};

class IdentityCommandsTest : public KeyManagerTest {
protected:
  void SetUp() override;

  // The raw account certificate (48 bytes) of the system key's holder.
  static Bytes RawCertificate(const quil::test::CertificateFields &fields);
  // Writes a certificate file (any bytes) under program/ID/ and returns its path.
  std::string PutCertificate(const Bytes &bytes, const std::string &name = "账号.ID");
  // The certificate the account's holder has: naming the management key, account 257.
  quil::test::CertificateFields AccountCertificate(std::uint8_t yearByte) const {
    return {FingerprintBytes(management), 257, yearByte, 0};
  }

  // A letter for the account 257 from the lawyer 4228250625.
  Bytes LetterBytes(const LetterSetup &setup = {}) const;
  std::string PutLetter(const Bytes &bytes, const std::string &name = "推荐.ca");

  // Writes a certificate of account 257 (year byte yearByte) and an assignment signed by the
  // management key, authorised to the end of that year, into key.
  void AssignDirectly(Bytes &key, std::uint8_t yearByte = 25) const;

  // The next password prompt gets typed and OK; prompted tells that it was shown.
  void AnswerPasswordPrompt(const std::string &typed);
  // AssignWorkKeyButton with its dialogs answered (management key, certificate, work key) and, when
  // password is given, the prompt; returns the messages it showed.
  std::vector<std::string> Assign(const std::vector<std::string> &answers,
                                  const std::optional<std::string> &password = std::nullopt);
  // LoadLetterButton with its dialogs answered (letter, work key, chosen keys).
  std::vector<std::string> Load(const std::vector<std::string> &answers) {
    return PressAnswered(5, answers);
  }

  // Every file below the program folder with its bytes: what a refusal must leave alone.
  std::map<std::string, Bytes> Files() const;
  // The file dialogs shown so far.
  std::vector<quil::test::ShownBox> FileDialogs() const;
  // The decoded record at key-file offset of key under table's key.
  static Bytes Decoded(const Bytes &tableKey, const Bytes &key, std::size_t offset);
  // The key file at path, read back.
  static Bytes Read(const std::string &path) { return quil::test::ReadFile(path); }
  // after has before's size and bytes outside from..to-1.
  static void ExpectSameOutside(const Bytes &before, const Bytes &after, std::size_t from,
                                std::size_t to);
  // Lets the user nobody (whom a child that drops root's rights becomes) reach every file below
  // the program folder.
  void OpenFoldersToEveryone() const;

  static constexpr const char *ManagementPassword = "管理口令";
  Bytes management, lawyer, work;
  std::string managementPath, lawyerPath, workPath;
  bool prompted = false;
};

} // namespace quil::keys::test
