/*
 * Verifies a work key's identity block by walking a fixed chain of steps. The chain goes from the
 * account certificate to the management key it names, from the work-key assignment to the lawyer's
 * certificate, from the lawyer's key to the statement, and ends with the opinion text. Each raw
 * record is decoded with PublicTransform under a public table: the system's table for
 * certificates, and a located key's own table for the assignment and statement. The first failing
 * step ends the walk through stop, which records the step and fault. The outcome keeps whatever
 * account numbers and lines were gathered before that point. WalkRules picks the few tests and
 * dialog titles that differ between callers.
 */
#include "Identity.h"

#include "AnsiCodePage.h"
#include "Digests.h"
#include "Failures.h"
#include "Files.h"
#include "KeyFile.h"
#include "KeyFileLayout.h"
#include "KeySearch.h"
#include "SharedState.h"

#include <algorithm>
#include <numeric>

namespace quil::keys {
namespace {

using Span = std::span<const std::uint8_t>;
namespace L = KeyFileLayout;

// Sums into unsigned, so a zero result means every byte is zero; 48 bytes reach at most 12,240.
unsigned Sum(Span bytes) { return std::accumulate(bytes.begin(), bytes.end(), 0u); }

// A key named by a fingerprint: found by the key search, else chosen by the user when the walker
// asks. Empty when there is none.
std::string LocateKey(Span fingerprint, const WalkRules &rules, const std::string &title) {
  std::string path = FindKeyByFingerprint(fingerprint);
  // The chooser runs only when the search found nothing and a chooser is set; the key report sets
  // none, so a missing key ends as NotFound.
  if (path.empty() && rules.chooseKey)
    path = rules.chooseKey(title);
  return path;
}

enum class KeyState { Sound, NotFound, Invalid, Differs };

// The management key and the lawyer's key alike: the located key must pass CheckKeyFile and carry
// the named fingerprint. A key file that exists but cannot be read is a read failure of its path.
KeyState AcceptKey(const std::string &path, Span fingerprint, Bytes &keyFile) {
  if (path.empty())
    return KeyState::NotFound;
  // Invalid covers both a path that is not a usable file and a record failing its own tests; only
  // after that are the bytes read and the fingerprint compared.
  if (CheckKeyFileForReading(path) == KeyCheck::Invalid)
    return KeyState::Invalid;
  keyFile = ReadHeadOf(path, L::FileSize);
  if (keyFile.size() < L::FileSize)
    return KeyState::Invalid; // shrank since the check
  return SameBytes(FieldOf(Span(keyFile), L::KeyFingerprint), fingerprint) ? KeyState::Sound
                                                                           : KeyState::Differs;
}

// Maps each non-sound state to the fault reported for the step that located the key; Sound maps to
// None but callers stop only on other states.
ChainFault FaultOf(KeyState state) {
  switch (state) {
  case KeyState::NotFound:
    return ChainFault::NotFound;
  case KeyState::Invalid:
    return ChainFault::KeyInvalid;
  case KeyState::Differs:
    return ChainFault::FingerprintDiffers;
  case KeyState::Sound:
    break;
  }
  return ChainFault::None;
}

std::string KeyTitle(std::uint64_t account, const std::string &end) {
  return "请选择账号　" + std::to_string(account) + end;
}

// A certificate passes when its flag is at most 1 (exactly 1 for a lawyer) and the bytes after it
// are zero.
bool CertificateSound(Span c, bool lawyer) {
  const std::uint8_t flag = c[decoded::LawyerFlag.offset];
  return (lawyer ? flag == 1 : flag <= 1) && AllZero(FieldOf(c, decoded::AfterFlag));
}

} // namespace

// Folds the five account digits in base 255, most significant first; digits 0,0,0,1,2 give 1 × 255
// + 2 = 257.
std::uint64_t AccountNumber(Span record) {
  std::uint64_t n = 0;
  for (const std::uint8_t digit : FieldOf(record, decoded::Account))
    n = n * 255 + digit;
  return n;
}

std::string AccountLines(std::uint64_t account, Span assignment) {
  // The decoded year byte counts from 2000, and the same year is shown in both lines.
  const std::string year = std::to_string(2000 + assignment[decoded::Year.offset]);
  return "Quilmet账号：" + std::to_string(account) + "(" + year + ")\r\n" +
         "工作密钥的授权有效期截止到：" + year + "年" +
         std::to_string(assignment[decoded::EndMonth.offset]) + "月" +
         std::to_string(assignment[decoded::EndDay.offset]) + "日";
}

std::string LetterLines(std::uint64_t lawyerAccount, const std::string &opinion) {
  return "律师 " + std::to_string(lawyerAccount) + " 出具审核意见为：\r\n" + opinion;
}

WalkRules WalkRules::KeyCheck(std::function<std::string(const std::string &)> chooseKey) {
  WalkRules rules;
  rules.letterMayBeAbsent = true;
  rules.chooseKey = std::move(chooseKey);
  rules.lawyerKeyTitleEnd = "　的见证律师的密钥";
  return rules;
}

WalkRules WalkRules::KeyReport() { return WalkRules{}; }

WalkRules WalkRules::LetterLoading(std::function<std::string(const std::string &)> chooseKey) {
  WalkRules rules;
  rules.presenceByFirst48 = true;
  rules.yearWithinWorkKeyValidity = true;
  rules.statementFrom24 = true;
  rules.chooseKey = std::move(chooseKey);
  rules.lawyerKeyTitleEnd = "　的律师推荐人的管理密钥";
  rules.lawyerKeyTitleNamesLawyer = false;
  return rules;
}

ChainOutcome WalkIdentityChain(Span workKey, Span block, const WalkRules &rules) {
  ChainOutcome out;
  // Too-short input returns the default outcome, Presence with Absent, exactly like a block with
  // no presence mark.
  if (workKey.size() < L::FileSize || block.size() < identity::Size)
    return out; // nothing to verify
  const Span systemTable(Shared().SystemPublicTable);
  auto tableOf = [](const Bytes &key) { return FieldOf(Span(key), L::PublicTable); };
  // Returns a copy of out, so the account numbers and lines set by earlier steps travel with the
  // failure.
  auto stop = [&](ChainStep step, ChainFault fault) {
    out.step = step;
    out.fault = fault;
    return out;
  };

  // 0. Presence.
  const Span head =
      FieldOf(block, rules.presenceByFirst48 ? identity::Certificate : identity::PresenceMark);
  // The letter loading needs all 48 certificate bytes zero; the others need the 16 mark bytes to
  // sum to zero.
  if (rules.presenceByFirst48 ? AllZero(head) : Sum(head) == 0)
    return stop(ChainStep::Presence, ChainFault::Absent);

  // 1. Account certificate.
  const Bytes c = PublicTransform(systemTable, FieldOf(block, identity::Certificate));
  if (!CertificateSound(c, false))
    return stop(ChainStep::Certificate, ChainFault::Damaged);
  out.account = AccountNumber(c);

  // 2. Management key.
  const Span named = FieldOf(c, decoded::Fingerprint);
  Bytes management;
  const KeyState managementState =
      AcceptKey(LocateKey(named, rules, KeyTitle(out.account, "　的管理密钥")), named, management);
  if (managementState != KeyState::Sound)
    return stop(ChainStep::ManagementKey, FaultOf(managementState));

  // 3. Work-key assignment.
  const Bytes a = PublicTransform(tableOf(management), FieldOf(block, identity::Assignment));
  // The assignment must repeat the certificate's account and year, have zeros after its end date,
  // and name this very work key's fingerprint.
  if (!SameBytes(FieldOf(a, decoded::AccountAndYear), FieldOf(c, decoded::AccountAndYear)) ||
      !AllZero(FieldOf(a, decoded::AfterEnd)) ||
      !SameBytes(FieldOf(a, decoded::Fingerprint), FieldOf(workKey, L::KeyFingerprint)))
    return stop(ChainStep::Assignment, ChainFault::Damaged);
  out.accountLines = AccountLines(out.account, a);

  // 4. Letter present.
  if (rules.letterMayBeAbsent && Sum(FieldOf(block, identity::LawyerCertificate)) == 0)
    return stop(ChainStep::LetterPresence, ChainFault::Absent);

  // 5. Lawyer's account certificate.
  const Bytes lc = PublicTransform(systemTable, FieldOf(block, identity::LawyerCertificate));
  if (!CertificateSound(lc, true))
    return stop(ChainStep::LawyerCertificate, ChainFault::Damaged);
  // For example, a work key ValidUntil year byte of 10 accepts a lawyer's year byte of 9 or 10
  // under letter loading; otherwise the lawyer's year must equal the assignment's.
  const bool yearHolds = rules.yearWithinWorkKeyValidity
                             ? workKey[L::ValidUntil.offset] >= lc[decoded::Year.offset]
                             : lc[decoded::Year.offset] == a[decoded::Year.offset];
  if (!yearHolds)
    return stop(ChainStep::LawyerCertificate, ChainFault::Year);
  out.lawyerAccount = AccountNumber(lc);

  // 6. Lawyer's key.
  const Span lawyerNamed = FieldOf(lc, decoded::Fingerprint);
  // The dialog title names the lawyer's account, or the work key's account when
  // lawyerKeyTitleNamesLawyer is false.
  const std::uint64_t titled = rules.lawyerKeyTitleNamesLawyer ? out.lawyerAccount : out.account;
  Bytes lawyer;
  const KeyState lawyerState =
      AcceptKey(LocateKey(lawyerNamed, rules, KeyTitle(titled, rules.lawyerKeyTitleEnd)),
                lawyerNamed, lawyer);
  if (lawyerState != KeyState::Sound)
    return stop(ChainStep::LawyerKey, FaultOf(lawyerState));

  // 7. Statement.
  const Bytes s = PublicTransform(tableOf(lawyer), FieldOf(block, identity::Statement));
  if (!SameBytes(FieldOf(s, decoded::AccountAndYear), FieldOf(a, decoded::AccountAndYear)))
    return stop(ChainStep::Statement, ChainFault::AccountOrYear);
  // statementFrom24 tests bytes 24..47 (AfterEnd); otherwise bytes 22..47 (AfterYear) must be
  // zero.
  if (!AllZero(FieldOf(s, rules.statementFrom24 ? decoded::AfterEnd : decoded::AfterYear)))
    return stop(ChainStep::Statement, ChainFault::ZeroBytes);

  // 8. Opinion.
  const Span opinion = FieldOf(block, identity::Opinion);
  // The statement's 16-byte fingerprint field must equal the digest of the raw 808 opinion bytes,
  // blanks included, before any conversion.
  if (!SameBytes(DigestBytes(opinion), FieldOf(s, decoded::Fingerprint)))
    return stop(ChainStep::Opinion, ChainFault::DigestDiffers);

  // Blanks are trimmed only for display, after the digest has been checked.
  out.letterLines = LetterLines(out.lawyerAccount, TrimBlanks(platform::FromAnsiBytes(opinion)));
  return stop(ChainStep::Complete, ChainFault::None);
}

} // namespace quil::keys
