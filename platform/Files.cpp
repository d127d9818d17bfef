#include "Files.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <system_error>
#include <utility>

namespace quil::platform {
namespace {

[[noreturn]] void ThrowErrno(const std::string &what) {
  throw std::system_error(errno, std::generic_category(), what);
}

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

} // namespace

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0)
    close(fd_);
}

int FileDescriptor::release() { return std::exchange(fd_, -1); }

void WriteFileAtomic(const std::string &path, std::span<const std::uint8_t> data) {
  const std::string folder = FolderOf(path);
  const std::string name = path.substr(path.find_last_of('/') + 1);
  std::string temp = folder + "/." + name + ".XXXXXX";
  FileDescriptor fd(mkstemp(temp.data()));
  if (fd.get() < 0)
    ThrowErrno(path);
  try {
    struct stat existing {};
    const mode_t mode =
        stat(path.c_str(), &existing) == 0 ? existing.st_mode & 07777 : 0666 & ~CurrentUmask();
    if (fchmod(fd.get(), mode) != 0)
      ThrowErrno(path);
    std::size_t done = 0;
    while (done < data.size()) {
      const ssize_t n = write(fd.get(), data.data() + done, data.size() - done);
      if (n < 0) {
        if (errno == EINTR)
          continue;
        ThrowErrno(path);
      }
      done += static_cast<std::size_t>(n);
    }
    if (fsync(fd.get()) != 0 || close(fd.release()) != 0)
      ThrowErrno(path);
    if (rename(temp.c_str(), path.c_str()) != 0)
      ThrowErrno(path);
  } catch (...) {
    unlink(temp.c_str());
    throw;
  }
}

std::size_t ReadFully(int fd, std::span<std::uint8_t> out, const std::string &path) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = read(fd, out.data() + done, out.size() - done);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      ThrowErrno(path);
    }
    if (n == 0)
      break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::vector<std::uint8_t> ReadWholeFile(const std::string &path) {
  FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0)
    ThrowErrno(path);
  struct stat info {};
  if (fstat(fd.get(), &info) != 0)
    ThrowErrno(path);
  if (S_ISDIR(info.st_mode))
    throw std::system_error(EISDIR, std::generic_category(), path);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
  const std::size_t done = ReadFully(fd.get(), bytes, path); // short if the file shrank
  bytes.resize(done);
  return bytes;
}

std::string ModulePathOf(const void *address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr)
    throw std::system_error(ENOENT, std::generic_category(), "module of address");
  char resolved[PATH_MAX];
  if (realpath(info.dli_fname, resolved) == nullptr)
    ThrowErrno(info.dli_fname);
  return resolved;
}

std::string FolderOf(const std::string &path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  if (slash == 0)
    return "/";
  return path.substr(0, slash);
}

} // namespace quil::platform
