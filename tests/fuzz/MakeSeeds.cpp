// Writes the seed corpus of every fuzz target into the folder given, one sub-folder a target,
// each seed made by the suite's own writers: key records, certificates and letters as their
// makers issue them, the file operations' .qc, .qs and .sc, the text window's armours, the
// registration's registry file. Run it when a format changes: fuzz_seeds tests/fuzz/corpus
#include "AnsiCodePage.h"
#include "Digests.h"
#include "Files.h"
#include "FuzzWorld.h"
#include "KeyFileLayout.h"
#include "KeyFileWrite.h"
#include "MessageKey.h"
#include "NetworkTime.h"
#include "Registry.h"
#include "ScriptedOperations.h"
#include "TestSupport.h"
#include "TextArmour.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

namespace {

using namespace quil;
namespace fs = std::filesystem;
namespace L = keys::KeyFileLayout;
using fuzz::Bytes;
using fuzz::ByteSpan;

// Set once by main, before any Seed call.
fs::path out;

// Creates the target's sub-folder when needed and overwrites any seed of the same name.
void Seed(const std::string &target, const std::string &name, ByteSpan bytes) {
  fs::create_directories(out / target);
  fuzz::PutFile((out / target / name).string(), bytes);
}

// The text's bytes as they are, with no terminator.
Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Puts a leading byte before rest; for example With(2, {7, 9}) gives {2, 7, 9}.
Bytes With(std::uint8_t first, ByteSpan rest) {
  Bytes bytes(rest.size() + 1, first);
  std::copy(rest.begin(), rest.end(), bytes.begin() + 1);
  return bytes;
}

// The remarked seed is the work key copied into scratch, patched in its remarks field, and read
// back.
void KeySeeds(const fuzz::World &world) {
  const std::string remarked = world.scratch + "/remarked.KEY";
  fuzz::PutFile(remarked, world.work);
  keys::PatchKeyFile(remarked, L::KeyRemarks.offset, platform::ToAnsiBytes("备注：工作用"));
  // Each of the three key targets gets the same three key files.
  for (const char *target : {"key_check", "key_report", "key_unlock"}) {
    Seed(target, "work-key", world.work);
    Seed(target, "management-key", world.management);
    Seed(target, "remarked-key", quil::test::ReadFile(remarked));
  }
  Bytes longer = world.work; // the password change's rule
  longer.push_back(0);
  Seed("key_unlock", "work-key-own-table", longer);
  const Bytes &block = world.identityBlock;
  Seed("identity_chain", "key-check", With(0, block));
  Seed("identity_chain", "key-report", With(1, block));
  Seed("identity_chain", "letter-loading", With(2, block));
  // The block is cut to its first 96 bytes, so this seed lacks everything the block carries after
  // them.
  Seed("identity_chain", "no-letter", With(0, ByteSpan(block).first(96)));
  Seed("identity_records", "account.ID", With(0, world.accountCertificate));
  Seed("identity_records", "letter.ca", With(1, world.letter));
}

// Each seed is the real operation's output, written beside its input under the input name plus
// .qc, .qs or .sc.
void FileSeeds(const fuzz::World &world) {
  const fs::path folder = fs::path(world.scratch) / "files";
  fs::create_directories(folder);
  // The operations' file dialog answers with this input, and with the work key for a key.
  const auto input = [&](const std::string &name, std::string_view text) {
    const std::string path = (folder / name).string();
    fuzz::PutFile(path, Text(text));
    return path;
  };
  // A one-byte plaintext and a multi-line mixed-script one.
  for (const auto &[name, text] :
       {std::pair{"short", std::string_view("x")},
        std::pair{"text", std::string_view("以下为原文。\r\nplain text")}}) {
    fuzz::ScriptedFileOperations(input(name, text)).operations.FileEncrypt();
    Seed("encrypted_file", std::string(name) + ".qc",
         quil::test::ReadFile((folder / name).string() + ".qc"));
  }
  // The signed file the target verifies against.
  fuzz::ScriptedFileOperations(input("signed", "signed file")).operations.FileSign();
  Seed("signature_file", "signed.qs", quil::test::ReadFile((folder / "signed").string() + ".qs"));
  fuzz::ScriptedFileOperations(input("both", "encrypted and signed\r\n加密并签名"))
      .operations.EncryptAndSign();
  Seed("signed_encrypted_file", "both.sc",
       quil::test::ReadFile((folder / "both").string() + ".sc"));
}

// Each armour uses a fresh message key wrapped for the work key's public table, and each signature
// is made with the work private key, so the armours can be read back within this world.
void ArmourSeeds(const fuzz::World &world) {
  const ByteSpan table = keys::FieldOf(ByteSpan(world.work), L::PublicTable);
  const ByteSpan fingerprint = keys::FieldOf(ByteSpan(world.work), L::KeyFingerprint);
  for (const auto &[name, text] : {std::pair{"short", std::string_view("x")},
                                   std::pair{"text", std::string_view("密文\r\nsecret text")}}) {
    keys::Secret messageKey{windows::MakeMessageKey()};
    const std::string armour = windows::WriteCipherArmour(
        windows::WrapMessageKey(messageKey.bytes, table),
        keys::EncryptBlocks(messageKey.bytes, platform::ToAnsiBytes(text)));
    Seed("cipher_armour", name, Text(armour));
    // The digest covers the normalised text in ANSI bytes, while the armour carries the text as
    // written.
    const Bytes signedBytes = platform::ToAnsiBytes(windows::NormalisedText(text));
    const std::string signature = windows::WriteSignatureArmour(
        text,
        windows::SignBlock(world.workPrivateKey, windows::MakeSignatureBlock(
                                                     keys::DigestBytes(signedBytes), fingerprint)));
    Seed("signature_armour", name, Text(signature));
  }
  Seed("cipher_armour", "plain-output", Text(windows::PlainTextOutput("原文")));
}

void RegistrySeeds(const fuzz::World &world) {
  const std::string registry = world.scratch + "/components";
  // Points registrations at a scratch file rather than a real registry.
  setenv("QUILMET_REGISTRY", registry.c_str(), 1);
  platform::RegisterProgId("Quilmet.QTK", "/opt/Quilmet/sys/Quilcrypt.so");
  Seed("registry", "engine", quil::test::ReadFile(registry));
  // The second seed starts from a comment line and adds two entries. The second ProgID matches the
  // first except for letter case.
  fuzz::PutFile(registry, Text("# kept line\n"));
  platform::RegisterProgId("Other.Thing", "/opt/other.so");
  platform::RegisterProgId("QUILMET.qtk", "/opt/程序/sys/引擎.so");
  Seed("registry", "two-entries", quil::test::ReadFile(registry));
}

void CommandLineSeeds() {
  // The view's explicit length of 7 keeps the embedded zero byte and the "b.txt" after it, which a
  // plain literal would cut off.
  Seed("digest_command_line", "split-path", Text(std::string_view("a\0b.txt", 7)));
  Seed("digest_command_line", "empty-file", Text("empty"));
  Seed("digest_command_line", "folder", Text("folder"));
  Seed("digest_command_line", "short", Text("ab"));
}

// A reply of the first server of the list, and one of another length; typed years.
void TimeSeeds() {
  // A reply begins with six bytes: the first server's four dotted-quad parts, then its port high
  // byte first; port 123, for example, gives 0 and 123.
  const timecal::TimeServerList servers = timecal::TimeServerList::FromSettings();
  Bytes reply(6, 0);
  if (!servers.Addresses().empty()) {
    // Parts that sscanf cannot read stay 0, and with no servers all four stay 0.
    unsigned parts[4] = {};
    std::sscanf(servers.Addresses().front().c_str(), "%u.%u.%u.%u", &parts[0], &parts[1], &parts[2],
                &parts[3]);
    for (int i = 0; i < 4; ++i)
      reply[i] = static_cast<std::uint8_t>(parts[i]);
  }
  reply[4] = static_cast<std::uint8_t>(servers.Port() >> 8);
  reply[5] = static_cast<std::uint8_t>(servers.Port());
  // The seeds differ only in what follows the six bytes: four bytes in one, five zero bytes in the
  // other.
  Bytes seconds = reply;
  for (const std::uint8_t b : {0xD6, 0x9B, 0x7E, 0x81}) // 2014-01-30
    seconds.push_back(b);
  Seed("time_reply", "four-bytes", seconds);
  reply.insert(reply.end(), {0, 0, 0, 0, 0});
  Seed("time_reply", "five-bytes", reply);
  // The years include a zero, an over-long value, full-width digits with a suffix, and leading
  // zeros.
  for (const char *year : {"2014", "0", "99999", "２０14年", "0012"})
    Seed("year_box", std::string("year-") + year, Text(year));
}

} // namespace

int main(int argc, char **argv) {
  // Needs exactly one argument, the corpus folder; misuse exits with 2.
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds <corpus folder>\n");
    return 2;
  }
  out = argv[1];
  // The world is built first, so every seed uses the same keys and folders as the targets.
  const fuzz::World &world = fuzz::TheWorld();
  KeySeeds(world);
  FileSeeds(world);
  ArmourSeeds(world);
  RegistrySeeds(world);
  CommandLineSeeds();
  TimeSeeds();
  std::printf("seeds written to %s\n", out.c_str());
  return 0;
}
