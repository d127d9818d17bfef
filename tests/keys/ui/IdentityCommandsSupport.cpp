/*
 * Helpers for the identity-command window tests. SetUp loads the system public table and writes
 * the management, lawyer and work keys into KEY; the later helpers assume those three keys.
 * RawCertificate and LetterBytes build signed records with the Issuer functions, and
 * AssignDirectly puts a chain straight into key bytes without going through the window. Assign and
 * Load press buttons 4 and 5 with scripted answers, with the password prompt answered beforehand
 * when one is given. Files, Decoded and ExpectSameOutside let a test check exactly what a command
 * changed.
 */
#include "IdentityCommandsSupport.h"

#include "Identity.h"
#include "WindowTestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <filesystem>

namespace quil::keys::test {

namespace fs = std::filesystem;
namespace L = KeyFileLayout;
using quil::test::Find;

Bytes FingerprintBytes(const Bytes &key) {
  return Bytes(key.begin() + L::KeyFingerprint.offset, key.begin() + L::KeyFingerprint.end());
}

// The base SetUp runs first; the loaded table lets records signed with SystemPrivateKey be
// checked.
void IdentityCommandsTest::SetUp() {
  KeyManagerTest::SetUp();
  const Bytes sysk = quil::test::ReadFile(QUILMET_SYS_DIR "/sysk");
  std::copy(sysk.begin(), sysk.end(), Shared().SystemPublicTable.begin());
  // The seeds 2, 3 and 1 matter: PrivateKeyFrom(2) and PrivateKeyFrom(3) sign as the management
  // key and as the lawyer.
  management = MakeKey(2, ManagementPassword);
  lawyer = MakeKey(3, "律师口令");
  work = MakeKey(1);
  managementPath = Put("KEY/管理.KEY", management);
  lawyerPath = Put("KEY/律师.KEY", lawyer);
  workPath = Put("KEY/张三.KEY", work);
}

Bytes IdentityCommandsTest::RawCertificate(const quil::test::CertificateFields &fields) {
  return quil::test::Sign(Engine(), quil::test::SystemPrivateKey(),
                          quil::test::DecodedCertificate(fields));
}

std::string IdentityCommandsTest::PutCertificate(const Bytes &bytes, const std::string &name) {
  return Put("ID/" + name, bytes);
}

// The opinion keeps its blanks, so tests can see whether they are trimmed when shown.
Bytes IdentityCommandsTest::LetterBytes(const LetterSetup &setup) const {
  Bytes opinion = quil::test::OpinionBytes("  经审核，同意推荐。  ");
  Bytes statement =
      quil::test::DecodedStatement(opinion, setup.statementAccount, setup.statementYear);
  // Because 0 means "no change", statement byte 0 itself can never be targeted.
  if (setup.statementByte != 0)
    statement[setup.statementByte] = 1;
  // Flipping opinion byte 400 after the statement's digest was taken leaves the signatures intact,
  // but the digest then no longer matches the opinion.
  if (setup.alterOpinion)
    opinion[400] ^= 1;
  return quil::test::Letter(
      RawCertificate({FingerprintBytes(lawyer), 4'228'250'625, setup.lawyerYear, setup.lawyerFlag}),
      quil::test::Sign(Engine(), PrivateKeyFrom(3), statement), opinion);
}

std::string IdentityCommandsTest::PutLetter(const Bytes &bytes, const std::string &name) {
  return Put("函/" + name, bytes);
}

// The assignment runs to December 31 of the certificate's year, for account 257, and is signed
// with seed 2, the management key.
void IdentityCommandsTest::AssignDirectly(Bytes &key, std::uint8_t yearByte) const {
  const Bytes certificate = RawCertificate(AccountCertificate(yearByte));
  const Bytes assignment = quil::test::Sign(
      Engine(), PrivateKeyFrom(2),
      quil::test::DecodedAssignment({FingerprintBytes(key), 257, yearByte, 12, 31}));
  // Record offsets are relative to the identity block, so the block's key-file offset is added
  // here.
  auto at = [&](std::size_t offset) {
    return key.begin() + static_cast<std::ptrdiff_t>(L::IdentityBlock.offset + offset);
  };
  std::copy(certificate.begin(), certificate.end(), at(identity::Certificate.offset));
  std::copy(assignment.begin(), assignment.end(), at(identity::Assignment.offset));
}

void IdentityCommandsTest::AnswerPasswordPrompt(const std::string &typed) {
  // Reset first, so a prompt answered in an earlier call does not count for this one.
  prompted = false;
  // Set up before the button is pressed, because the modal appears during the press; the callback
  // also records whether it was the password prompt.
  quil::test::WhenModalShown([this, typed](QWidget &modal) {
    prompted = modal.objectName() == QStringLiteral("PasswordPromptForm");
    Find<QLineEdit>(modal, "password")->setText(QString::fromStdString(typed));
    Find<QPushButton>(modal, "ok")->click();
  });
}

std::vector<std::string> IdentityCommandsTest::Assign(const std::vector<std::string> &answers,
                                                      const std::optional<std::string> &password) {
  if (password)
    AnswerPasswordPrompt(*password);
  // Button 4 takes the answers in the order of its file dialogs.
  std::vector<std::string> messages = PressAnswered(4, answers);
  if (password) {
    EXPECT_TRUE(prompted) << "the password prompt was shown";
  }
  return messages;
}

// Keyed by full path, so two snapshots compare equal only if no file was added, removed or
// changed.
std::map<std::string, Bytes> IdentityCommandsTest::Files() const {
  std::map<std::string, Bytes> files;
  for (const auto &entry : fs::recursive_directory_iterator(program.path()))
    if (entry.is_regular_file())
      files[entry.path().string()] = quil::test::ReadFile(entry.path().string());
  return files;
}

std::vector<quil::test::ShownBox> IdentityCommandsTest::FileDialogs() const {
  std::vector<quil::test::ShownBox> found;
  for (const quil::test::ShownBox &box : dialogs.Shown())
    if (box.kind == quil::test::ShownBox::Kind::FileOpen)
      found.push_back(box);
  return found;
}

// Applies tableKey's public table to identity::RecordSize bytes at offset, giving what a record
// signed with that key's private key decodes to.
Bytes IdentityCommandsTest::Decoded(const Bytes &tableKey, const Bytes &key, std::size_t offset) {
  const std::span<const std::uint8_t> bytes(key);
  return PublicTransform(FieldOf(std::span<const std::uint8_t>(tableKey), L::PublicTable),
                         bytes.subspan(offset, identity::RecordSize));
}

void IdentityCommandsTest::ExpectSameOutside(const Bytes &before, const Bytes &after,
                                             std::size_t from, std::size_t to) {
  // ASSERT_EQ ends the check at the first differing byte. The skipped range is half-open: from up
  // to to minus 1.
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i)
    if (i < from || i >= to) {
      ASSERT_EQ(after[i], before[i]) << "byte " << i;
    }
}

// Only the folders get all permissions; files keep the permissions they were written with.
void IdentityCommandsTest::OpenFoldersToEveryone() const {
  fs::permissions(program.path(), fs::perms::all);
  for (const auto &entry : fs::recursive_directory_iterator(program.path()))
    if (entry.is_directory())
      fs::permissions(entry.path(), fs::perms::all);
}

} // namespace quil::keys::test
