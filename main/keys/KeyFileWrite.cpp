/*
 * Patches one range of an existing key file and writes new key files, both through
 * platform::AtomicFileWriter. PatchKeyFile resolves the path, checks write access, reads the first
 * 65,536 bytes, overlays the new bytes, then streams that head and the original's remaining bytes
 * into the writer before committing. WriteNewKeyFile names the file with NewKeyFilePath and
 * retries with further names whenever CommitNew declines one.
 */
#include "KeyFileWrite.h"

#include "Failures.h"
#include "Files.h"
#include "KeyFileLayout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace quil::keys {
namespace {

namespace L = KeyFileLayout;

[[noreturn]] void Fail(int error, const std::string &path) {
  throw std::system_error(error, std::generic_category(), path);
}

} // namespace

void PatchKeyFile(const std::string &path, std::size_t offset,
                  std::span<const std::uint8_t> bytes) {
  // The bound is the key file size, not a field: offset 10336 with 664 remark bytes ends at 11000
  // and passes.
  if (offset + bytes.size() > L::FileSize)
    throw std::invalid_argument("PatchKeyFile: range beyond the key");
  char resolved[PATH_MAX];
  // Working on the resolved target makes the writer replace the file a link points at, not the
  // link itself.
  if (realpath(path.c_str(), resolved) == nullptr)
    Fail(errno, path);
  const std::string target = resolved;
  {
    // A key the user may not write is refused, not replaced by a file of the writer's own.
    const platform::FileDescriptor probe(open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK));
    if (probe.get() < 0)
      Fail(errno, path);
  }
  const platform::FileDescriptor in = platform::OpenRegularFile(target);
  struct stat info {};
  if (fstat(in.get(), &info) != 0)
    Fail(errno, path);
  const auto length = static_cast<std::uint64_t>(info.st_size);
  std::vector<std::uint8_t> head(L::FileSize);
  // The length is read first so that bytes past 65,535 can be copied later; a shorter file or a
  // short read fails with EIO.
  if (length < L::FileSize || platform::ReadFully(in.get(), head, path) < head.size())
    Fail(EIO, path);
  std::copy(bytes.begin(), bytes.end(), head.begin() + static_cast<std::ptrdiff_t>(offset));

  platform::AtomicFileWriter writer(target);
  writer.Append(head);
  // Copies everything from offset 65,536 of the still-open original, so bytes beyond the key
  // survive the patch.
  writer.AppendFrom(in.get(), L::FileSize, length - L::FileSize);
  writer.Commit();
}

void PatchKeyRange(const std::string &path, std::size_t offset,
                   std::span<const std::uint8_t> bytes) {
  Writing(path, [&] { PatchKeyFile(path, offset, bytes); });
}

std::string NewKeyFilePath(const std::string &keyFolder, const std::string &cleanedName,
                           const std::string &stamp, const std::set<std::string> &refused) {
  const auto taken = [&](const std::string &path) {
    return platform::IsTaken(path) || refused.contains(path);
  };
  const std::string base = keyFolder + cleanedName;
  if (!taken(base + ".KEY"))
    return base + ".KEY";
  // For name "Bob" and stamp S: "Bob  S  .KEY", then "Bob  S (2)  .KEY", "Bob  S (3)  .KEY".
  std::string path = base + "  " + stamp + "  .KEY";
  for (int n = 2; taken(path); ++n)
    path = base + "  " + stamp + " (" + std::to_string(n) + ")  .KEY";
  return path;
}

std::string WriteNewKeyFile(const std::string &keyFolder, const std::string &cleanedName,
                            const std::string &stamp, std::span<const std::uint8_t> record) {
  // The name is only tested here and may be taken by commit time, which the loop below handles.
  const std::string chosen = NewKeyFilePath(keyFolder, cleanedName, stamp);
  return Writing(chosen, [&] {
    // Private keys are masked by a password only: no one else may copy them to guess it.
    platform::AtomicFileWriter writer(chosen, 0600);
    writer.Append(record);
    std::set<std::string> refused;
    for (std::string path = chosen;;
         path = NewKeyFilePath(keyFolder, cleanedName, stamp, refused)) {
      if (writer.CommitNew(path))
        return path;
      // After 1000 refused names the write gives up with EEXIST under the first chosen path.
      if (refused.size() == 1000) // names taken under our hands time after time
        throw WriteFailure(chosen, EEXIST);
      refused.insert(path);
    }
  });
}

} // namespace quil::keys
