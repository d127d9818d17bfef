// Test-only makers of account certificates (.ID) and recommendation letters (.ca), made the way
// the system key's holder and a lawyer make them: a decoded record signed with QTK1.
#pragma once

#include "ComponentHost.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quil::test {

using Bytes = std::vector<std::uint8_t>;

// The development system key's private key (the public table ships as sys/sysk).
Bytes SystemPrivateKey();

// The five base-255 digits of an account number, most significant first.
std::array<std::uint8_t, 5> AccountDigits(std::uint64_t account);

struct CertificateFields {
  Bytes keyFingerprint; // the management key's (or the lawyer's key's)
  std::uint64_t account = 0;
  std::uint8_t yearByte = 0; // last valid year - 2000
  std::uint8_t lawyerFlag = 0;
};
Bytes DecodedCertificate(const CertificateFields &fields);

struct AssignmentFields {
  Bytes workFingerprint;
  std::uint64_t account = 0;
  std::uint8_t yearByte = 0, month = 12, day = 31;
};
Bytes DecodedAssignment(const AssignmentFields &fields);

// The MD5 of the opinion, the recommended account and its year byte.
Bytes DecodedStatement(const Bytes &opinion, std::uint64_t account, std::uint8_t yearByte);

// The raw record: QTK1(private key, decoded record).
Bytes Sign(const platform::ComponentObject &engine, const Bytes &privateKey, const Bytes &decoded);

// An 808-byte opinion: text in the ANSI code page, padded with blanks.
Bytes OpinionBytes(const std::string &text);

// A .ca file: the lawyer's raw certificate, the signed statement, the opinion.
Bytes Letter(const Bytes &lawyerCertificate, const Bytes &signedStatement, const Bytes &opinion);

} // namespace quil::test
