// File systems that keep no modes (FAT), for the writer tests. The writers set a file's
// permissions with fchmod, and this file's fchmod takes the C library's place in every test program
// that uses ModeChangesFail, as DiskFull.cpp's pwrite does.
#include "TestSupport.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace quil::test {
namespace {

// The error every fchmod fails with; 0: none.
std::atomic<int> refusal{0};

int RealFchmod(int fd, mode_t mode) {
  using Fchmod = int (*)(int, mode_t);
  static const auto next = reinterpret_cast<Fchmod>(dlsym(RTLD_NEXT, "fchmod"));
  if (next != nullptr)
    return next(fd, mode);
  return static_cast<int>(syscall(SYS_fchmod, fd, mode));
}

} // namespace

ModeChangesFail::ModeChangesFail(int error) { refusal = error; }

ModeChangesFail::~ModeChangesFail() { refusal = 0; }

} // namespace quil::test

extern "C" int fchmod(int fd, mode_t mode) {
  if (const int error = quil::test::refusal.load()) {
    errno = error;
    return -1;
  }
  return quil::test::RealFchmod(fd, mode);
}
