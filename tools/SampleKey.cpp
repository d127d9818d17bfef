/*
 * Writes a key record for the given user and password under folder/KEY, built from fixed dates and
 * a fixed private-key byte pattern.
 */
#include "SampleKey.h"

#include "Files.h"
#include "KeyFile.h"

namespace quil::tools {

std::string WriteSampleKey(const std::filesystem::path &folder, const std::string &fileName,
                           const std::string &userName, const std::string &password) {
  keys::HolderFields holder;
  holder.ValidUntil = {2099, 12, 31};
  holder.BirthDate = {1980, 1, 1};
  holder.UserName = userName;
  keys::Bytes privateKey(256);
  // The bytes run 11, 48, 85, ... and wrap at 256.
  for (std::size_t i = 0; i < privateKey.size(); ++i)
    privateKey[i] = static_cast<std::uint8_t>(i * 37 + 11);
  const std::filesystem::path path = folder / "KEY" / fileName;
  // This succeeds quietly when KEY already exists.
  std::filesystem::create_directories(path.parent_path());
  platform::WriteFileAtomic(path.string(), keys::BuildKeyRecord(holder, privateKey, password));
  return path.string();
}

} // namespace quil::tools
