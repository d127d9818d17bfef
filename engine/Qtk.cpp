#include "Qtk.h"

#include "Files.h"
#include "Hooks.h"
#include "Md5.h"
#include "QuilmetSettings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

namespace quil::engine {
namespace {

[[noreturn]] void ThrowErrno(const std::string &what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Reads RND into buffer; a missing file is created empty. True only for a dictionary at all: a
// regular file of exactly size bytes. Anything else leaves buffer zero, since a partial
// dictionary passes the self-test yet gives wrong private transforms for some keys.
bool ReadDictionaryFile(const std::string &path, std::uint8_t *buffer, std::size_t size) {
  // Non-blocking: a FIFO in its place must not hang the load.
  constexpr int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
  int opened = open(path.c_str(), flags);
  if (opened < 0 && errno == ENOENT)
    opened = open(path.c_str(), flags | O_CREAT, 0666);
  const platform::FileDescriptor fd(opened);
  if (fd.get() < 0)
    ThrowErrno(path);
  struct stat info {};
  if (fstat(fd.get(), &info) != 0)
    ThrowErrno(path);
  if (S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) == size &&
      platform::ReadFully(fd.get(), {buffer, size}, path) == size)
    return true;
  std::fill(buffer, buffer + size, std::uint8_t{0});
  return false;
}

} // namespace

QTK::QTK(std::string libraryPath)
    // calloc maps fresh zero pages: the table costs nothing until DllLoad fills it.
    : libraryPath_(std::move(libraryPath)),
      RndDictionary(static_cast<std::uint8_t *>(std::calloc(DictionarySize, 1))) {
  if (!RndDictionary)
    throw std::bad_alloc();
}

Block256 QTK::MixCall(Block256 b) {
  platform::PumpEvents();
  Mix(b);
  return b;
}

Bytes QTK::QTK3(const Bytes &QTK3_in) {
  // The argument is read after the pump pass: an event handler may replace it meanwhile.
  platform::PumpEvents();
  Block256 b = FirstBlock(QTK3_in);
  Mix(b);
  return Bytes(b.begin(), b.end());
}

KeyStream QTK::MakeKeyStream(const Block256 &key) {
  KeyStream s{};
  Block256 iterate = key;
  for (int t = 0; t < StreamIterates; ++t) {
    iterate = MixCall(iterate);
    std::copy(iterate.begin(), iterate.end(), s.begin() + IterateSize * t);
  }
  return s;
}

// The key is copied on entry, before the first pump pass of its stream.
Bytes QTK::QuKey(const Bytes &QuKey_in) {
  return BuildPublicTable(MakeKeyStream(FirstBlock(QuKey_in)));
}

Bytes QTK::QTK2(const Bytes &QTK2_in1, const Bytes &QTK2_in2) {
  const DigitBlockBytes out = ApplyPublicTable(QTK2_in1, ReadDigits(QTK2_in2));
  return Bytes(out.begin(), out.end());
}

Bytes QTK::QTK1(const Bytes &QTK1_in1, const Bytes &QTK1_in2) {
  const Digits block = ReadDigits(QTK1_in2);
  const DigitBlockBytes out = ApplyPrivateTransform(MakeKeyStream(FirstBlock(QTK1_in1)), PermTable,
                                                    RndDictionary.get(), block);
  return Bytes(out.begin(), out.end());
}

void QTK::ForSale() { platform::ShowMessageBox(settings::SaleText, settings::SaleTitle); }

void QTK::DllRight() { platform::ShowMessageBox(settings::RightsText, settings::RightsTitle); }

void QTK::DllLoad() {
  DllRight();
  const bool whole = ReadDictionaryFile(platform::FolderOf(libraryPath_) + "/RND",
                                        RndDictionary.get(), DictionarySize);
  if (!whole || RndDictionary[0] == 0)
    platform::ShowMessageBox(DictionaryNotConfigured, EngineTitle);
  Block256 seed = FirstBlock(DigestFile(libraryPath_));
  for (Block256 &p : PermTable) {
    seed = BuildPermutation(seed);
    p = seed;
  }
}

Bytes QTK::DigestFile(const std::string &path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0)
    ThrowErrno(path);
  if (!S_ISREG(info.st_mode)) // nothing to digest, and a FIFO would block the read
    throw std::system_error(ENOENT, std::generic_category(), path);
  if (info.st_size == 0) {
    platform::ShowMessageBox(UnexpectedError, EngineTitle);
    return {};
  }
  const platform::Md5Digest digest = platform::Md5(platform::ReadWholeFile(path));
  return Bytes(digest.begin(), digest.end());
}

Block256 QTK::BuildPermutation(const Block256 &input) {
  return FirstAppearancePermutation(MixCall(input));
}

} // namespace quil::engine
