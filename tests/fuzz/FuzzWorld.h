// The world every fuzz target runs in, made once a process: a temporary program folder whose KEY
// holds a management key, a lawyer's key and a work key with a complete identity block (account
// certificate, work-key assignment and lawyer's letter issued with the development system key);
// the built engine registered in a temporary registry and created by its ProgID with its tables
// loaded; the system public table; a fixed clock, cursor and random source; message boxes
// swallowed. The seed maker builds its seeds in the same world.
#pragma once

#include "KeyManagerWindow.h"
#include "SharedState.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace quil::fuzz {

using Bytes = keys::Bytes;
using ByteSpan = std::span<const std::uint8_t>;

struct World {
  std::string programFolder;
  std::string scratch;            // a folder for the targets' input files
  Bytes management, lawyer, work; // key files; work carries the identity block
  std::string managementPath, lawyerPath, workPath;
  Bytes workPrivateKey;     // the work key's private key, unlocked once
  Bytes identityBlock;      // the work key's bytes 11000..11999
  Bytes accountCertificate; // raw .ID of account 257, naming the management key
  Bytes letter;             // .ca of lawyer 4228250625 for account 257
  static constexpr const char *WorkPassword = "secret";
  static constexpr const char *ManagementPassword = "管理口令";
};

// The world, made at the first call.
const World &TheWorld();

// Replaces the file at path by bytes (plain writes: the targets' inputs need no atomic writer).
void PutFile(const std::string &path, ByteSpan bytes);

// A target's input as the file name in the world's scratch folder; gives its path.
std::string PutInput(const std::string &name, const std::uint8_t *data, std::size_t size);

// The key manager window as its commands see it, answered from a script: ShowOpen and the masked
// input box take the next answer of their queues ("" when it is empty), the password prompt
// enters the given password; boxes texts and list numbers are set, messages recorded.
class ScriptedKeyManager final : public keys::KeyManagerWindow {
public:
  std::deque<std::string> paths;
  std::deque<std::string> inputs;
  std::string password;
  std::map<keys::manager::Box, std::string> texts;
  std::map<keys::manager::List, int> lists;
  std::vector<std::string> messages;

  std::string Text(keys::manager::Box box) const override;
  void SetText(keys::manager::Box box, const std::string &text) override { texts[box] = text; }
  bool Enabled(keys::manager::Button) const override { return true; }
  void Enable(keys::manager::Button, bool) override {}
  int ListNumber(keys::manager::List list) const override;
  int HolderKind() const override { return 1; }
  void ShowEntryMode() override {}
  void ShowViewMode() override {}
  std::string ShowOpen(const std::string &, const std::string &, const std::string &) override {
    return Next(paths);
  }
  void Message(const std::string &text) override { messages.push_back(text); }
  std::string MaskedInputBox(const std::string &) override { return Next(inputs); }
  void ShowPasswordPrompt() override;

private:
  static std::string Next(std::deque<std::string> &queue);
};

} // namespace quil::fuzz

// Defined by each target (the libFuzzer entry point).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);
