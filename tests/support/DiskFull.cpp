// The full disk of the writer tests. The writers write with pwrite, and this file's pwrite takes
// the C library's place in every test program that uses DiskFullAfter: the executable's own
// definition comes first for the program and for the shared libraries it loads.
#include "TestSupport.h"

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace quil::test {
namespace {

// Bytes that still fit on the disk; negative: no limit.
std::atomic<std::int64_t> room{-1};

ssize_t RealPwrite(int fd, const void *data, size_t count, off_t offset) {
  using Pwrite = ssize_t (*)(int, const void *, size_t, off_t);
  // The next definition: the C library's, or a sanitizer's that checks the buffer and calls it.
  static const auto next = reinterpret_cast<Pwrite>(dlsym(RTLD_NEXT, "pwrite"));
  if (next != nullptr)
    return next(fd, data, count, offset);
  return syscall(SYS_pwrite64, fd, data, count, offset);
}

} // namespace

DiskFullAfter::DiskFullAfter(std::uint64_t bytes) { room = static_cast<std::int64_t>(bytes); }

DiskFullAfter::~DiskFullAfter() { room = -1; }

} // namespace quil::test

// As a full disk: a write writes what still fits, and once nothing does it fails with ENOSPC.
extern "C" ssize_t pwrite(int fd, const void *data, size_t count, off_t offset) {
  using quil::test::room;
  std::int64_t left = room.load();
  while (left >= 0) {
    if (left == 0) {
      errno = ENOSPC;
      return -1;
    }
    const auto piece =
        static_cast<std::int64_t>(count) < left ? static_cast<std::int64_t>(count) : left;
    if (room.compare_exchange_weak(left, left - piece))
      return quil::test::RealPwrite(fd, data, static_cast<size_t>(piece), offset);
  }
  return quil::test::RealPwrite(fd, data, count, offset);
}
