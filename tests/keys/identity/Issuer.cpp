/*
 * Builds the signed records and letters used by the identity tests, in the form their issuers
 * produce. Each decoded record is 48 bytes: a 16-byte fingerprint or MD5 digest at 0, five
 * base-255 account digits at 16..20, a year byte at 21, and the record's own fields from 22 on.
 * Sign hands a private key and a decoded record to the engine's QTK1. Letter joins a signed lawyer
 * certificate, a signed statement and the opinion bytes, in that order.
 */
#include "Issuer.h"

#include "AnsiCodePage.h"
#include "Files.h"
#include "Md5.h"

#include <algorithm>
#include <stdexcept>

namespace quil::test {

Bytes SystemPrivateKey() {
  return platform::ReadWholeFile(QUILMET_FIXTURES_DIR "/system-private.key");
}

// Fills the digits from the last one up, most significant first. For example, 257 gives 0, 0, 0,
// 1, 2. Any account of 255^5 or more leaves a remainder and throws.
std::array<std::uint8_t, 5> AccountDigits(std::uint64_t account) {
  std::array<std::uint8_t, 5> digits{};
  for (int i = 4; i >= 0; --i) {
    digits[i] = static_cast<std::uint8_t>(account % 255);
    account /= 255;
  }
  if (account != 0)
    throw std::out_of_range("account number too large");
  return digits;
}

namespace {
void PutAccount(Bytes &record, std::uint64_t account, std::uint8_t yearByte) {
  const auto digits = AccountDigits(account);
  std::copy(digits.begin(), digits.end(), record.begin() + 16);
  record[21] = yearByte;
}
} // namespace

Bytes DecodedCertificate(const CertificateFields &fields) {
  Bytes record(48, 0);
  std::copy_n(fields.keyFingerprint.begin(), 16, record.begin());
  PutAccount(record, fields.account, fields.yearByte);
  record[22] = fields.lawyerFlag;
  return record;
}

Bytes DecodedAssignment(const AssignmentFields &fields) {
  Bytes record(48, 0);
  std::copy_n(fields.workFingerprint.begin(), 16, record.begin());
  PutAccount(record, fields.account, fields.yearByte);
  record[22] = fields.month;
  record[23] = fields.day;
  return record;
}

Bytes DecodedStatement(const Bytes &opinion, std::uint64_t account, std::uint8_t yearByte) {
  Bytes record(48, 0);
  // The digest covers all 808 padded opinion bytes, so a change in the padding also changes it.
  const platform::Md5Digest digest = platform::Md5(opinion);
  std::copy(digest.begin(), digest.end(), record.begin());
  PutAccount(record, account, yearByte);
  return record;
}

Bytes Sign(const platform::ComponentObject &engine, const Bytes &privateKey, const Bytes &decoded) {
  return engine.Call("QTK1", {&privateKey, &decoded});
}

Bytes OpinionBytes(const std::string &text) {
  Bytes bytes = platform::ToAnsiBytes(text);
  // Pads with spaces up to 808 bytes, or cuts a longer text down to 808 bytes.
  bytes.resize(808, 0x20);
  return bytes;
}

// The opinion goes last, after the certificate and the signed statement.
Bytes Letter(const Bytes &lawyerCertificate, const Bytes &signedStatement, const Bytes &opinion) {
  Bytes letter = lawyerCertificate;
  letter.insert(letter.end(), signedStatement.begin(), signedStatement.end());
  letter.insert(letter.end(), opinion.begin(), opinion.end());
  return letter;
}

} // namespace quil::test
