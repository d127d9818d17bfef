// The work-key assignment (AssignWorkKeyButton "指定工钥").
#pragma once

#include "KeyManagerWindow.h"

#include <cstdint>
#include <optional>
#include <span>

namespace quil::keys {

namespace WorkKeyAssignmentTexts {
inline constexpr const char *ManagementKeyTitle = "请选择你的管理密钥";
inline constexpr const char *CertificateFilter = "证书文件  *.ID|*.ID";
inline constexpr const char *CertificateTitle = "请选择你的账号证书";
inline constexpr const char *WorkKeyTitle = "请指定您的工作密钥";
inline constexpr const char *KeyDamaged = "您的密钥损坏！";
inline constexpr const char *KeyExpired = "密钥已经过期！";
inline constexpr const char *NoImport = "无法导入证书";
inline constexpr const char *NoAssignment = "无法被指定为工作密钥";
inline constexpr const char *CertificateDamaged = "证书损坏，请重新索取（免费）";
inline constexpr const char *CertificateMismatch = "无法指定工作密钥\r\n账号证书与管理密钥不匹配!";
inline constexpr const char *CertificateExpired = "证书已过有效期";
inline constexpr const char *ValidityMismatch = "工作密钥的有效期与证书不匹配！";
inline constexpr const char *WrongPassword = "您的管理密钥损坏，或者口令错误！";
} // namespace WorkKeyAssignmentTexts

// The authorisation end of a work key: year - 2000, month, day.
struct AuthorisationEnd {
  std::uint8_t year = 0;
  std::uint8_t month = 0;
  std::uint8_t day = 0;
};

// The earlier of the work key's ValidUntil (3 bytes) and 31 December of the certificate's last
// valid year; nothing when the key expires before that year.
std::optional<AuthorisationEnd> AuthorisationEndOf(std::span<const std::uint8_t> validUntil,
                                                   std::uint8_t certificateYear);

// Checks an account certificate (.ID) against the management key and the current year, checks
// the work key, signs a work-key assignment with the management key and writes the raw
// certificate and the assignment into the work key's bytes 11000..11095, through the atomic
// writer.
void RunWorkKeyAssignment(KeyManagerWindow &window);

} // namespace quil::keys
