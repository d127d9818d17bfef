// The key check (CheckKeyButton "检查密钥").
#pragma once

#include "KeyManagerWindow.h"

namespace quil::keys {

// Texts of the key check.
namespace KeyCheckTexts {
inline constexpr const char *DialogFilter = "密钥文件|*.KEY";
inline constexpr const char *DialogTitle = "请选择需要查看的密钥";
inline constexpr const char *Damaged = "文件损坏";
inline constexpr const char *DamagedTail = "　　已经损坏！";
inline constexpr const char *RemarksHeader = "备注内容:\r\n\r\n";
inline constexpr const char *NoRemarks = "<空>";
inline constexpr const char *ChainKeyFilter = "*.KEY|*.KEY";
inline constexpr const char *CertificateDamaged = "账户证书损坏！\r\n无法核对身份认证信息！";
inline constexpr const char *ManagementKeyDamaged =
    "该账户的管理密钥损坏！\r\n无法核对身份认证信息！";
inline constexpr const char *ManagementKeyWrong = "管理密钥选择错误，不匹配";
inline constexpr const char *AssignmentWrong = "工作密钥指定书错误\r\n无法核对身份认证信息！";
inline constexpr const char *LawyerKeyDamaged = "见证律师的密钥文件损坏！";
inline constexpr const char *StatementDamaged = "律师见证文件损坏！";
inline constexpr const char *Rule = "---------------------------------------------";
} // namespace KeyCheckTexts

// Checks one key file chosen in the dialog and shows its report in view mode: the four tests,
// the report and remarks, the loaded key path, then the identity chain. Writes no file.
void RunKeyCheck(KeyManagerWindow &window);

} // namespace quil::keys
