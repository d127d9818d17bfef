// The key report: what a key file says about its key and holder, and the identity lines when
// its identity block verifies.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace quil::keys {

// The detail lines of a sound key file, shared with the key check: "　　密钥文件：" + path,
// fingerprint, valid-until date, holder and the other information (no line break after it).
std::string KeyDetailLines(const std::string &path, std::span<const std::uint8_t> key);

// "密钥正常" when the file name (after the last "/") begins with the trimmed user name, compared
// exactly; else "密钥正常，但文件名与用户名不匹配！".
std::string KeyStatusLine(const std::string &path, std::span<const std::uint8_t> key);

// The report of the key file at path, or "" when there is no such file, it is shorter than a key
// file or fails one of the key's own tests. Only the first 65,536 bytes of a key file (this one
// and those of its identity chain) are read. Errors reading a file that exists go to the caller.
std::string DescribeKeyFile(const std::string &path);

} // namespace quil::keys
