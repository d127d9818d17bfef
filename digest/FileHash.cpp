/*
 * Computes a file's MD5 by streaming it through Md5Stream in fixed blocks. It reads exactly the
 * size that fstat reports on the opened descriptor, and pumps events after each block.
 */
#include "FileHash.h"

#include "DigestHex.h"
#include "Files.h"
#include "Hooks.h"
#include "Md5.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <system_error>

namespace quil::digest {

std::string HashFile(const std::string &path) {
  if (!platform::RegularFileLength(path))
    throw std::system_error(ENOENT, std::generic_category(), path);
  const platform::FileDescriptor file = platform::OpenRegularFile(path);
  struct stat info {};
  if (fstat(file.get(), &info) != 0)
    throw std::system_error(errno, std::generic_category(), path);

  std::array<std::uint8_t, HashFileBlockSize> block;
  platform::Md5Stream md5;
  // Bytes added after the fstat are never read. Example: a 70,000-byte file is read as 32,768,
  // then 32,768, then 4,464 bytes.
  for (auto left = static_cast<std::uint64_t>(info.st_size); left > 0;) {
    const std::size_t want = left < block.size() ? static_cast<std::size_t>(left) : block.size();
    if (platform::ReadFully(file.get(), std::span(block.data(), want), path) != want)
      throw std::system_error(EIO, std::generic_category(), path);
    md5.Update(std::span(block.data(), want));
    left -= want;
    // A large file takes seconds: the window that waits for it repaints meanwhile.
    platform::PumpEvents();
  }
  return BytesToHex(md5.Final());
}

} // namespace quil::digest
