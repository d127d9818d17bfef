#include "KeyGeneration.h"

#include "AnsiCodePage.h"
#include "DateTimeStamp.h"
#include "Digests.h"
#include "Files.h"
#include "Hooks.h"
#include "KeyFile.h"
#include "KeyFileLayout.h"
#include "KeyFileWrite.h"
#include "RemarksSaving.h"
#include "SharedState.h"
#include "SpeedTest.h"

#include <algorithm>
#include <system_error>

namespace quil::keys {
namespace {

using namespace manager;
namespace T = KeyGenerationTexts;

constexpr std::size_t NameLimit = 100;
constexpr std::size_t OtherInfoLimit = 100;
constexpr std::size_t OtherInfo5Limit = 465;
// Key-from-file mode reads its source in pieces of this size.
constexpr std::size_t ChunkSize = 1 << 20;

// A refusal of the entries: its message ends the click, before anything is written.
struct Refusal {
  std::string text;
};

std::size_t AnsiLength(std::string_view text) { return platform::ToAnsiBytes(text).size(); }

// GenerateButton disabled for the run; enabled again at the end unless another command changed the
// window meanwhile (a key check or password change leaves MakeKeyButton enabled and sets
// GenerateButton itself; MakeKeyButton enables GenerateButton as it switches back to entry mode).
class GenerationRun {
public:
  explicit GenerationRun(KeyManagerWindow &window) : window_(window) {
    window_.KeyGenerationRunning = true;
    window_.Enable(GenerateButton, false);
  }
  ~GenerationRun() {
    window_.KeyGenerationRunning = false;
    if (!window_.Enabled(MakeKeyButton))
      window_.Enable(GenerateButton, true);
  }
  GenerationRun(const GenerationRun &) = delete;
  GenerationRun &operator=(const GenerationRun &) = delete;

private:
  KeyManagerWindow &window_;
};

bool HoldsPrompt(const KeyManagerWindow &window, Box box) {
  return window.Text(box) == PromptOf(box);
}

KeyDate DateOf(const KeyManagerWindow &window, List year, List month, List day) {
  return {window.ListNumber(year), window.ListNumber(month), window.ListNumber(day)};
}

// The holder record from the entry boxes, or the refusal of the first entry that does not fit.
HolderFields HolderFromEntries(const KeyManagerWindow &window, std::string &cleanedName,
                               std::string &password) {
  HolderFields holder;
  // The user name: the cleaned name names the file, the trimmed text is stored.
  if (HoldsPrompt(window, UserNameBox))
    throw Refusal{KeyManagerTexts::UserNamePrompt};
  cleanedName = CleanedName(window.Text(UserNameBox));
  if (cleanedName.empty())
    throw Refusal{T::NoUserName};
  if (AnsiLength(cleanedName) > NameLimit)
    throw Refusal{T::UserNameTooLong};
  holder.UserName = TrimBlanks(window.Text(UserNameBox));
  if (AnsiLength(holder.UserName) > NameLimit)
    throw Refusal{T::UserNameTooLong};
  // A password box that still holds its prompt is refused before the other boxes are read.
  if (HoldsPrompt(window, PasswordOrRemarksBox))
    throw Refusal{KeyManagerTexts::PasswordPrompt};
  // Other information 1 to 4, trimmed; the first box over the limit ends the run.
  const Box boxes[4] = {OtherInfo1Box, OtherInfo2Box, OtherInfo3Box, OtherInfo4Box};
  for (std::size_t i = 0; i < 4; ++i) {
    std::string info = HoldsPrompt(window, boxes[i]) ? "" : TrimBlanks(window.Text(boxes[i]));
    if (info.empty())
      info.assign(1, ' ');
    if (AnsiLength(info) > OtherInfoLimit)
      throw Refusal{T::OtherInfoTooLong};
    holder.OtherInfo[i] = info;
  }
  // Other information 5, untrimmed; never the key text or path of a key-source mode.
  const std::string access = window.Text(PhotoDigestBox);
  std::string info5 =
      HoldsPrompt(window, ResultsBox) || access == T::KeyTextWord || access == T::KeyFileWord
          ? ""
          : window.Text(ResultsBox);
  if (info5.empty())
    info5.assign(1, ' '); // (assign: GCC 12 warns wrongly about = " ")
  if (AnsiLength(info5) > OtherInfo5Limit)
    throw Refusal{T::OtherInfo5TooLong};
  holder.OtherInfo[4] = info5;
  // Dates and HolderKind (the header is written with the record).
  holder.BirthDate = DateOf(window, BirthYearList, BirthMonthList, BirthDayList);
  holder.ValidUntil = DateOf(window, ValidYearList, ValidMonthList, ValidDayList);
  holder.HolderKind = static_cast<std::uint8_t>(window.HolderKind());
  // The password, exactly as typed.
  password = window.Text(PasswordOrRemarksBox);
  if (password.empty())
    throw Refusal{KeyManagerTexts::PasswordPrompt};
  // The photo digest, or zeros when PhotoDigestBox holds no 32 hexadecimal digits.
  holder.PhotoDigest = PhotoDigestFrom(access);
  return holder;
}

// The key-source modes replace the private key taken from the pool by the digest of the key text
// or of the key source file.
void ApplyKeySource(const KeyManagerWindow &window, Bytes &privateKey) {
  const std::string access = window.Text(PhotoDigestBox);
  if (access == T::KeyTextWord) {
    Password text{window.Text(ResultsBox)};
    if (text.text.empty())
      throw Refusal{T::NoKeyText};
    Secret ansi{platform::ToAnsiBytes(text.text)};
    Wipe(privateKey);
    privateKey = Digest256(ansi.bytes);
  } else if (access == T::KeyFileWord) {
    const std::string path = window.Text(ResultsBox);
    std::optional<Bytes> fromFile = path.empty() ? std::nullopt : PrivateKeyFromFile(path);
    if (!fromFile)
      throw Refusal{T::NoKeyFile};
    Wipe(privateKey);
    privateKey = std::move(*fromFile);
  }
}

void GenerateKey(KeyManagerWindow &window) {
  std::string cleanedName;
  Password password;
  const HolderFields holder = HolderFromEntries(window, cleanedName, password.text);
  // The key is the pool as it stands between two stirs.
  StirEntropyPool();
  Secret privateKey{Shared().EntropyPool};
  StirEntropyPool();
  ApplyKeySource(window, privateKey.bytes);
  // The record: MaskedPrivateKey, PublicTable, KeyFingerprint, InfoDigest,
  // SelfSignature and blank remarks.
  const Bytes record = BuildKeyRecord(holder, privateKey.bytes, password.text);
  // The file: the default name when it is free, else the stamped name (a free variant of it),
  // never over a key that appeared meanwhile.
  WriteNewKeyFile(KeyFolder(), cleanedName, DateTimeStamp(), record);
  window.Message(T::Done);
}

} // namespace

std::string CleanedName(std::string_view userName) {
  std::string name(userName);
  for (const char removed : {'/', '\\', '*', '?', ':', '<', '>', '|', '"'})
    std::erase(name, removed);
  return TrimBlanks(name);
}

std::array<std::uint8_t, 16> PhotoDigestFrom(std::string_view text) {
  std::array<std::uint8_t, 16> digest{};
  if (text.empty())
    return digest;
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
  const Bytes ansi = platform::ToAnsiBytes(upper);
  if (ansi.size() != 32)
    return digest;
  std::array<std::uint8_t, 32> values{};
  for (std::size_t i = 0; i < 32; ++i) {
    const std::uint8_t c = ansi[i];
    if (c >= '0' && c <= '9')
      values[i] = static_cast<std::uint8_t>(c - '0');
    else if (c >= 'A' && c <= 'F')
      values[i] = static_cast<std::uint8_t>(c - 'A' + 10);
    else
      return digest; // a partly converted digest is never stored
  }
  for (std::size_t k = 0; k < 16; ++k)
    digest[k] = static_cast<std::uint8_t>(16 * values[2 * k] + values[2 * k + 1]);
  return digest;
}

std::optional<Bytes> PrivateKeyFromFile(const std::string &path) {
  try {
    const platform::FileDescriptor in = platform::OpenRegularFile(path);
    Digest256Stream digest;
    Secret chunk{Bytes(ChunkSize)};
    std::uint64_t total = 0;
    for (;;) {
      const std::size_t n = platform::ReadFully(in.get(), chunk.bytes, path);
      if (n == 0)
        break;
      digest.Update(std::span(chunk.bytes).first(n));
      total += n;
      platform::PumpEvents();
    }
    if (total == 0)
      return std::nullopt;
    return digest.Final();
  } catch (const std::system_error &) {
    return std::nullopt;
  }
}

void RunKeyGeneration(KeyManagerWindow &window) {
  const GenerationRun run(window);
  try {
    GenerateKey(window);
  } catch (const Refusal &refusal) {
    window.Message(refusal.text);
  } catch (...) {
    TellFailure(window);
  }
}

void RunGenerateOrSaveRemarks(KeyManagerWindow &window) {
  if (window.KeyGenerationRunning)
    return;
  // The pool is stirred on every click, whichever job follows.
  try {
    StirEntropyPool();
  } catch (...) {
    return TellFailure(window);
  }
  // Remarks saving for a loaded key; nothing while GenerateButton is disabled; the speed test for
  // its access word; else key generation.
  if (!window.LoadedKeyPath.empty())
    return RunRemarksSaving(window);
  if (!window.Enabled(GenerateButton))
    return;
  if (window.Text(PhotoDigestBox) == T::SpeedTestWord) {
    RunSpeedTest(window);
    return;
  }
  RunKeyGeneration(window);
}

} // namespace quil::keys
