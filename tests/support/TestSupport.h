// Helpers shared by the tests: temporary folders, recorded message boxes, small file helpers.
#pragma once

#include "Hooks.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quil::test {

// A fresh folder under the system's temporary folder (or under base), removed with everything
// in it.
class TempDir {
public:
  TempDir();
  explicit TempDir(const std::filesystem::path &base);
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::filesystem::path &path() const { return path_; }
  std::string operator/(const std::string &name) const { return (path_ / name).string(); }

private:
  std::filesystem::path path_;
};

// Records every message box while alive instead of printing it.
class BoxRecorder {
public:
  BoxRecorder();
  ~BoxRecorder();
  const std::vector<platform::MessageBoxRequest> &boxes() const;
  std::vector<std::string> texts() const;
  void clear();

private:
  platform::MessageBoxHook previous_;
};

// While alive, the disk is full after bytes more bytes: a write that goes past them writes what
// still fits, and every write after it fails with ENOSPC, as on a real full disk. It counts the
// positioned writes (pwrite) of the whole program, the way the suite's writers write.
class DiskFullAfter {
public:
  explicit DiskFullAfter(std::uint64_t bytes);
  ~DiskFullAfter();
  DiskFullAfter(const DiskFullAfter &) = delete;
  DiskFullAfter &operator=(const DiskFullAfter &) = delete;
};

// While alive, every fchmod of the program fails with error: ENOSYS as FAT through FUSE says,
// EPERM as the kernel's FAT says, or a real failure such as EIO.
class ModeChangesFail {
public:
  explicit ModeChangesFail(int error);
  ~ModeChangesFail();
  ModeChangesFail(const ModeChangesFail &) = delete;
  ModeChangesFail &operator=(const ModeChangesFail &) = delete;
};

// While alive, the process is at its thread limit after starts more thread starts: every start
// after them fails with EAGAIN, as under a reached process limit (ulimit -u). NoLimit only counts
// the starts. It counts the pthread_create calls of the whole program, which std::thread makes.
class ThreadLimitAfter {
public:
  static constexpr std::size_t NoLimit = static_cast<std::size_t>(-1);
  explicit ThreadLimitAfter(std::size_t starts);
  ~ThreadLimitAfter();
  ThreadLimitAfter(const ThreadLimitAfter &) = delete;
  ThreadLimitAfter &operator=(const ThreadLimitAfter &) = delete;
  // The starts asked for since it was made, failed ones included.
  std::size_t StartsAsked() const;
};

// While alive, every anonymous mapping of at least bytes fails with ENOMEM, as when the address
// space is used up (ulimit -v): the large buffers cannot be had, small allocations still can. It
// counts the mmap calls of the whole program.
class LargeMappingsFail {
public:
  explicit LargeMappingsFail(std::size_t bytes);
  ~LargeMappingsFail();
  LargeMappingsFail(const LargeMappingsFail &) = delete;
  LargeMappingsFail &operator=(const LargeMappingsFail &) = delete;
};

// Sets an environment variable for its lifetime (nullptr: unset) and puts the old value back.
class ScopedVariable {
public:
  ScopedVariable(const char *name, const char *value);
  ~ScopedVariable();
  ScopedVariable(const ScopedVariable &) = delete;
  ScopedVariable &operator=(const ScopedVariable &) = delete;
  void Set(const char *value);

private:
  const char *name_;
  std::optional<std::string> old_;
};

std::vector<std::uint8_t> ReadFile(const std::string &path);
void WriteFile(const std::string &path, const std::vector<std::uint8_t> &bytes);
std::vector<std::uint8_t> Hex(const std::string &hex);
std::string ToHex(const std::vector<std::uint8_t> &bytes);

// Runs body in a forked child and gives its exit code: body's result, or 128 + the signal that
// ended it (an alarm after timeoutSeconds gives 128 + SIGALRM). Checks in body cannot reach the
// test; the exit code carries the result.
int RunInChild(const std::function<int()> &body, unsigned timeoutSeconds = 30);

// In a child: when running as root, becomes the user nobody, so that file modes apply; any other
// user keeps its own rights. Ends the child with code 120 when the change fails.
void DropRootRights();

// The user nobody's ids, the other user of the tests that drop root rights.
uid_t NobodyUid();
gid_t NobodyGid();

// In a child that runs as root: gives the child a fresh empty tmpfs at each of these folders
// (mode 1777, as /tmp has), seen by it alone, so that it can plant files where shared system
// folders are without touching the real ones; the build folder stays in sight even when it lies
// under one of them. False when the system allows no private mounts.
bool PrivateFolders(const std::vector<std::string> &folders);

// In a child: limits the address space to what the process maps now plus extraBytes, so that a
// large allocation fails at once instead of touching memory.
void LimitAddressSpace(std::size_t extraBytes);

// In a child: from now on every read of a file descriptor above 2 fails with EIO, as a failing
// disk would make it. False when the system cannot filter system calls.
bool FailFileReads();

} // namespace quil::test
