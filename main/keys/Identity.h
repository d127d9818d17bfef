// The identity block of a work key: its records, the verification chain that the key check, the
// key report and the letter loading walk, and the account and letter lines they show.
#pragma once

#include "KeyFileLayout.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace quil::keys {

using Bytes = std::vector<std::uint8_t>;

// Regions of the 1,000-byte identity block (the key file's IdentityBlock).
namespace identity {
inline constexpr std::size_t Size = 1000;
inline constexpr std::size_t RecordSize = 48;
inline constexpr Field Certificate{0, RecordSize};                // raw account certificate
inline constexpr Field Assignment{Certificate.end(), RecordSize}; // raw work-key assignment
// The recommendation letter, loaded from a file of its own: the lawyer's raw account
// certificate, the lawyer's raw statement and the opinion text.
inline constexpr Field Letter{Assignment.end(), Size - Assignment.end()};
inline constexpr Field LawyerCertificate{Letter.offset, RecordSize};
inline constexpr Field Statement{LawyerCertificate.end(), RecordSize};
inline constexpr Field Opinion{Statement.end(), Size - Statement.end()};
// The bytes whose sum tells the key check and the key report that a block is there.
inline constexpr Field PresenceMark{0, 16};
static_assert(Letter.size == 904 && Opinion.size == 808);
static_assert(Size == KeyFileLayout::IdentityBlock.size);
} // namespace identity

// Fields of the decoded 48-byte records (the QTK2 result of a raw record).
namespace decoded {
inline constexpr Field Fingerprint{0, 16};    // the key named; a statement's: the opinion's MD5
inline constexpr Field Account{16, 5};        // base-255 digits, most significant first
inline constexpr Field AccountAndYear{16, 6}; // the account with the year byte
inline constexpr Field Year{21, 1};           // year - 2000
inline constexpr Field LawyerFlag{22, 1};     // certificates: 0 account, 1 lawyer
inline constexpr Field EndMonth{22, 1};       // assignment: authorisation end
inline constexpr Field EndDay{23, 1};
// What follows the year, the flag and the authorisation end: zero where a record holds nothing.
inline constexpr Field AfterYear{Year.end(), identity::RecordSize - Year.end()};
inline constexpr Field AfterFlag{LawyerFlag.end(), identity::RecordSize - LawyerFlag.end()};
inline constexpr Field AfterEnd{EndDay.end(), identity::RecordSize - EndDay.end()};
static_assert(Fingerprint.size == KeyFileLayout::KeyFingerprint.size);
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
