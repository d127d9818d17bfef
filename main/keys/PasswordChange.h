// The password change (ChangePasswordButton "更改口令").
#pragma once

#include "KeyManagerWindow.h"

namespace quil::keys {

namespace PasswordChangeTexts {
inline constexpr const char *DialogFilter = "*.KEY|*.KEY";
inline constexpr const char *DialogTitle = "请选择需要修改密钥保护口令的密钥";
inline constexpr const char *Damaged = "密钥文件损坏，不能修改密钥！";
inline constexpr const char *OldPasswordPrompt = "请输入原来的密钥保护口令 (旧口令)";
inline constexpr const char *NewPasswordPrompt = "请输入新的密钥保护口令 (新口令)";
inline constexpr const char *WrongOldPassword = "旧口令错误，不能修改密钥！";
inline constexpr const char *Done = "OK";
} // namespace PasswordChangeTexts

// Re-protects one key file under a new password: only MaskedPrivateKey (bytes 10000..10255)
// changes, written through the atomic writer.
void RunPasswordChange(KeyManagerWindow &window);

} // namespace quil::keys
