// GenerateButton of the key manager window: the choice of its job, and key generation,
// the only maker of whole key files. Remarks saving and the speed test are units of their own.
#pragma once

#include "KeyManagerWindow.h"
#include "SharedState.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quil::keys {

namespace KeyGenerationTexts {
// Access words in PhotoDigestBox, compared with its whole text exactly.
inline constexpr const char *SpeedTestWord = "跑分";
inline constexpr const char *KeyTextWord = "自带密码";
inline constexpr const char *KeyFileWord = "读入档案";
inline constexpr const char *NoUserName = "请输入用户名!";
inline constexpr const char *UserNameTooLong = "用户名长度超过了一百个字节！";
inline constexpr const char *OtherInfoTooLong = "用户信息长度超过了100个字节!";
inline constexpr const char *OtherInfo5TooLong = "用户信息长度超过了465个字节!";
inline constexpr const char *NoKeyText = "请自带密码";
inline constexpr const char *NoKeyFile = "请读入档案";
inline constexpr const char *Done = "密钥制作完成";
} // namespace KeyGenerationTexts

// The click of GenerateButton: remarks saving when a key is loaded, nothing while GenerateButton is
// disabled, the speed test for "跑分" in PhotoDigestBox, key generation otherwise. A click while a
// generation of this window runs does nothing.
void RunGenerateOrSaveRemarks(KeyManagerWindow &window);

// Key generation (its steps): refusals, the record, the file in KEY. GenerateButton is
// disabled while it runs.
void RunKeyGeneration(KeyManagerWindow &window);

// The user name with every / \ * ? : < > | and double quote removed, then trimmed: the key
// file's name.
std::string CleanedName(std::string_view userName);

// PhotoDigest from PhotoDigestBox: 32 hexadecimal digits (either case) give 16 bytes, high nibble
// first; anything else gives 16 zero bytes.
std::array<std::uint8_t, 16> PhotoDigestFrom(std::string_view text);

// Key-from-file mode: Digest256 of the whole file at path, read in chunks in bounded memory (any
// size), with window events running between chunks; nothing when the file is missing, empty, no
// regular file, or cannot be opened and read to its end.
std::optional<Bytes> PrivateKeyFromFile(const std::string &path);

} // namespace quil::keys
