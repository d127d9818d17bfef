// The identity block of a work key: its records, the verification chain that the key check, the
// key report and the letter loading walk, and the account and letter lines they show.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace quil::keys {

using Bytes = std::vector<std::uint8_t>;

// Positions inside the 1,000-byte identity block (key-file bytes 11000..11999).
namespace identity {
inline constexpr std::size_t Certificate = 0;        // raw account certificate, 48 bytes
inline constexpr std::size_t Assignment = 48;        // raw work-key assignment, 48 bytes
inline constexpr std::size_t Letter = 96;            // the recommendation letter, 904 bytes:
inline constexpr std::size_t LawyerCertificate = 96; //   raw lawyer's account certificate
inline constexpr std::size_t Statement = 144;        //   raw lawyer's statement
inline constexpr std::size_t Opinion = 192;          //   the opinion text
inline constexpr std::size_t OpinionSize = 808;
inline constexpr std::size_t LetterSize = 904;
inline constexpr std::size_t Size = 1000;
inline constexpr std::size_t RecordSize = 48;
} // namespace identity

// Fields of the decoded 48-byte records (the QTK2 result of a raw record).
namespace decoded {
inline constexpr std::size_t Fingerprint = 0;     // 16 bytes: the key the record names
inline constexpr std::size_t Account = 16;        // 5 base-255 digits, most significant first
inline constexpr std::size_t AccountAndYear = 16; // with the year byte: 6 bytes
inline constexpr std::size_t Year = 21;           // year - 2000
inline constexpr std::size_t LawyerFlag = 22;     // certificates: 0 account, 1 lawyer
inline constexpr std::size_t EndMonth = 22;       // assignment: authorisation end
inline constexpr std::size_t EndDay = 23;
} // namespace decoded

// b16 x 255^4 + ... + b20, exact up to 1,082,448,806,655.
std::uint64_t AccountNumber(std::span<const std::uint8_t> decodedRecord);

// "Quilmet账号：N(Y)" CR LF "工作密钥的授权有效期截止到：Y年M月D日" from the decoded assignment.
std::string AccountLines(std::uint64_t account, std::span<const std::uint8_t> assignment);
// "律师 N 出具审核意见为：" CR LF + the opinion.
std::string LetterLines(std::uint64_t lawyerAccount, const std::string &opinion);

enum class ChainStep {
  Presence,          // 0: is there a block at all
  Certificate,       // 1: the account certificate
  ManagementKey,     // 2
  Assignment,        // 3: the work-key assignment
  LetterPresence,    // 4
  LawyerCertificate, // 5
  LawyerKey,         // 6
  Statement,         // 7
  Opinion,           // 8
  Complete,          // 9: everything verified
};

enum class ChainFault {
  None,               // the walk completed
  Absent,             // no block (step 0) or no letter (step 4)
  Damaged,            // a flag or zero-byte test of a certificate, or an assignment test
  Year,               // the lawyer's certificate's year
  NotFound,           // no key found, and nobody chose one
  KeyInvalid,         // CheckKeyFile gave 0
  FingerprintDiffers, // a chosen key is not the one named
  AccountOrYear,      // the statement names another account or year
  ZeroBytes,          // the statement's zero bytes
  DigestDiffers,      // the opinion's digest
};

struct ChainOutcome {
  ChainStep step = ChainStep::Presence; // where the walk ended
  ChainFault fault = ChainFault::Absent;
  std::uint64_t account = 0;       // from step 1 on
  std::uint64_t lawyerAccount = 0; // from step 5 on
  std::string accountLines;        // from step 3 on
  std::string letterLines;         // when complete

  bool AccountVerified() const { return step > ChainStep::Assignment; }
  bool Complete() const { return step == ChainStep::Complete; }
};

// How one walker walks the chain.
struct WalkRules {
  // Step 0: the key check and the key report look at block bytes 0..15 (their sum); the letter
  // loading at bytes 0..47 (all zero).
  bool presenceByFirst48 = false;
  // Step 4: the key check has no letter when block bytes 96..143 sum to 0.
  bool letterMayBeAbsent = false;
  // Step 5: the letter loading tests the work key's ValidUntil year against the lawyer's; the
  // others want the lawyer's year equal to the assignment's.
  bool yearWithinWorkKeyValidity = false;
  // Step 7: the letter loading tests statement bytes 24..47 only; the others 22..47.
  bool statementFrom24 = false;
  // Asked for a key that the search did not find; gets the dialog title and returns the chosen
  // path, or "" when cancelled. Unset: the walk ends there (the key report asks nobody).
  std::function<std::string(const std::string &title)> chooseKey;
  // Dialog title ending for the lawyer's key, and whether the title names the lawyer's account
  // (key check) or the work key's (letter loading).
  std::string lawyerKeyTitleEnd;
  bool lawyerKeyTitleNamesLawyer = true;

  static WalkRules KeyCheck(std::function<std::string(const std::string &)> chooseKey);
  static WalkRules KeyReport();
  static WalkRules LetterLoading(std::function<std::string(const std::string &)> chooseKey);
};

// Walks the chain for work key file bytes workKey (65,536 bytes) and the identity block to
// verify (1,000 bytes: the key's own, or its first 96 bytes with a letter from a file). Reads
// other key files; never writes one. Errors reading a key file that exists go to the caller.
ChainOutcome WalkIdentityChain(std::span<const std::uint8_t> workKey,
                               std::span<const std::uint8_t> block, const WalkRules &rules);

} // namespace quil::keys
