// File helpers shared by every writer and reader of the suite.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quil::platform {

// Owns an open file descriptor and closes it.
class FileDescriptor {
public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(const FileDescriptor &) = delete;
  FileDescriptor &operator=(const FileDescriptor &) = delete;
  int get() const { return fd_; }
  // Gives up ownership without closing.
  int release();

private:
  int fd_;
};

// Replaces (or creates) the file at path with data: the bytes go to a temporary file in the same
// folder, are flushed to disk and renamed over the target. A replaced file keeps its permissions.
// On failure throws std::system_error; the target is then as it was and no temporary is left.
void WriteFileAtomic(const std::string &path, std::span<const std::uint8_t> data);

// Reads from fd until out is full or the file ends; returns the number of bytes read. Throws
// std::system_error (naming path) on a read error.
std::size_t ReadFully(int fd, std::span<std::uint8_t> out, const std::string &path);

// Reads the whole file; throws std::system_error when it cannot be opened or read.
std::vector<std::uint8_t> ReadWholeFile(const std::string &path);

// The absolute path of the executable or shared library that contains address.
std::string ModulePathOf(const void *address);

// The folder part of a path ("/a/b/c" gives "/a/b").
std::string FolderOf(const std::string &path);

} // namespace quil::platform
