/*
 * Turns a key file into a readable report. DescribeKeyFile gives "" for a missing, short or
 * unsound file. Otherwise it reads the file's fixed-size head and builds a status line and the
 * detail lines. In front of them it puts whatever the identity-chain walk verified: account and
 * letter lines when the walk completes, account lines alone when only the account verifies.
 */
#include "KeyReport.h"

#include "Digests.h"
#include "Files.h"
#include "Identity.h"
#include "KeyFile.h"
#include "KeyFileLayout.h"

#include <filesystem>

namespace quil::keys {
namespace {

namespace L = KeyFileLayout;
using Span = std::span<const std::uint8_t>;

std::string Number(int value) { return std::to_string(value); }

// Any kind other than 1 or 2 gives the third word.
std::string HolderWord(std::uint8_t kind) { return kind == 1 ? "男" : kind == 2 ? "女" : "团体"; }

} // namespace

std::string KeyDetailLines(const std::string &path, Span key) {
  const Span valid = FieldOf(key, L::ValidUntil);
  const Span birth = FieldOf(key, L::BirthDate);
  std::string lines = "　　密钥文件：" + path + "\r\n";
  lines += "　　密钥指纹：" + HexForm(FieldOf(key, L::KeyFingerprint)) + "\r\n";
  // Years are stored after 2000: bytes 25, 6, 30 read as 2025, month 6, day 30.
  lines += "　　有效期到：" + Number(2000 + valid[0]) + "年" + Number(valid[1]) + "月" +
           Number(valid[2]) + "日\r\n";
  // The birth year is stored after 1900, so a first byte of 85 gives 1985.
  lines += "　　用户信息：用户名称< " + FieldText(key, L::UserName) + " >," +
           HolderWord(key[L::HolderKind.offset]) + ", 出生/成立于" + Number(1900 + birth[0]) +
           "年" + Number(birth[1]) + "月" + Number(birth[2]) + "日\r\n";
  lines += "　　用户的其他信息:";
  for (const Field field :
       {L::OtherInfo1, L::OtherInfo2, L::OtherInfo3, L::OtherInfo4, L::OtherInfo5})
    lines += FieldText(key, field) + "; ";
  return lines;
}

std::string KeyStatusLine(const std::string &path, Span key) {
  // With no "/", find_last_of returns npos and npos + 1 wraps to 0, so the whole path is taken as
  // the name.
  const std::string name = path.substr(path.find_last_of('/') + 1);
  return name.starts_with(FieldText(key, L::UserName)) ? "密钥正常"
                                                       : "密钥正常，但文件名与用户名不匹配！";
}

std::string DescribeKeyFile(const std::string &path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error) ||
      std::filesystem::file_size(path, error) < L::FileSize)
    return "";
  const Bytes file = platform::ReadFileHead(path, L::FileSize); // nothing beyond it is used
  if (file.size() < L::FileSize)
    return ""; // shrank meanwhile
  const Span key(file);
  if (!KeyRecordSound(key))
    return "";

  const std::string report = KeyStatusLine(path, key) + "\r\n\r\n" + KeyDetailLines(path, key);
  const ChainOutcome chain =
      WalkIdentityChain(key, FieldOf(key, L::IdentityBlock), WalkRules::KeyReport());
  if (chain.Complete())
    return chain.accountLines + "\r\n" + chain.letterLines + "\r\n\r\n" + report;
  if (chain.AccountVerified())
    return chain.accountLines + "\r\n\r\n" + report;
  return report;
}

} // namespace quil::keys
