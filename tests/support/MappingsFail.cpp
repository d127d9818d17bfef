// Memory run out, for the tests of failed allocations. The suite's large buffers (the slots of its
// file streams) are anonymous mappings, and this file's mmap takes the C library's place in every
// test program that uses LargeMappingsFail, as DiskFull.cpp's pwrite does.
#include "TestSupport.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace quil::test {
namespace {

// The smallest anonymous mapping that fails; 0: none does.
std::atomic<std::size_t> smallestFailing{0};

void *RealMmap(void *address, size_t length, int protection, int flags, int fd, off_t offset) {
  using Mmap = void *(*)(void *, size_t, int, int, int, off_t);
  static const auto next = reinterpret_cast<Mmap>(dlsym(RTLD_NEXT, "mmap"));
  if (next != nullptr)
    return next(address, length, protection, flags, fd, offset);
  return reinterpret_cast<void *>(
      syscall(SYS_mmap, address, length, protection, flags, fd, offset));
}

} // namespace

LargeMappingsFail::LargeMappingsFail(std::size_t bytes) { smallestFailing = bytes; }

LargeMappingsFail::~LargeMappingsFail() { smallestFailing = 0; }

} // namespace quil::test

// As when the address space is used up: a large anonymous mapping fails with ENOMEM.
extern "C" void *mmap(void *address, size_t length, int protection, int flags, int fd,
                      off_t offset) noexcept {
  const std::size_t smallest = quil::test::smallestFailing.load();
  if (smallest != 0 && (flags & MAP_ANONYMOUS) != 0 && length >= smallest) {
    errno = ENOMEM;
    return MAP_FAILED;
  }
  return quil::test::RealMmap(address, length, protection, flags, fd, offset);
}
