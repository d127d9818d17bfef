// The recommendation-letter loading (LoadLetterButton "装载荐函").
#pragma once

#include "KeyManagerWindow.h"

namespace quil::keys {

namespace LetterLoadingTexts {
inline constexpr const char *LetterFilter = "荐函  *.ca|*.ca";
inline constexpr const char *LetterTitle = "请选择你的律师推荐函";
inline constexpr const char *WorkKeyTitle = "请选择你的工作密钥";
inline constexpr const char *KeyDamaged = "您的密钥损坏！";
inline constexpr const char *LetterDamaged = "您的律师推荐信损坏，请重新索取";
inline constexpr const char *NotAWorkKey = "请先指定该公钥为工作密钥";
inline constexpr const char *CertificateDamaged = "账号证书损坏！";
inline constexpr const char *ManagementKeyDamaged =
    "该账户的管理密钥损坏！\r\n无法加载身份认证信息！";
inline constexpr const char *KeyWrong = "管理密钥选择错误，不匹配";
inline constexpr const char *AssignmentWrong = "工作密钥指定书错误\r\n无法加载身份认证信息！";
inline constexpr const char *LawyerCertificateDamaged = "律师推荐函损坏！";
inline constexpr const char *LawyerYearMismatch = "律师推荐函与工作密钥的有效期不匹配，无法加载！";
inline constexpr const char *LawyerKeyDamaged = "该律师的管理密钥损坏！\r\n无法加载身份认证信息！";
inline constexpr const char *StatementMismatch =
    "工作密钥与推荐书不匹配，\r\n无法加载身份认证信息！";
inline constexpr const char *LetterWrong = "推荐函错误，\r\n无法加载身份认证信息！";
inline constexpr const char *Done = "荐函装载完毕";
} // namespace LetterLoadingTexts

// Verifies a work key's account certificate and assignment, then a lawyer's recommendation letter
// (.ca), and copies the letter's 904 bytes into the work key's bytes 11096..11999, through the
// atomic writer.
void RunLetterLoading(KeyManagerWindow &window);

} // namespace quil::keys
