// File helpers shared by every writer and reader of the suite.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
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
  FileDescriptor(FileDescriptor &&other) noexcept : fd_(other.release()) {}
  FileDescriptor &operator=(FileDescriptor &&other) noexcept;
  int get() const { return fd_; }
  // Gives up ownership without closing.
  int release();

private:
  int fd_;
};

// A file written in pieces: the bytes go to an unnamed file in the target's folder (O_TMPFILE),
// and Commit flushes it to disk and gives it the target's name: a link straight to the target
// when there is none yet, else a link to a temporary name beside it and a rename over the target.
// So the target is either as it was or wholly new, and a process killed while it writes leaves no
// file behind; only a kill between that link and the rename leaves the complete new file under
// the temporary name ".<name>.<pid>.<n>". On file systems without unnamed files (or without /proc,
// through which the file is named) the temporary ".<name>.XXXXXX" is named from the start. A
// replaced file keeps its permissions. Destroyed without Commit, the writer leaves the target as it
// was and no temporary. Every failure throws std::system_error naming the target.
class AtomicFileWriter {
public:
  explicit AtomicFileWriter(std::string path);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter &) = delete;
  AtomicFileWriter &operator=(const AtomicFileWriter &) = delete;

  // Writes data after the furthest byte written so far.
  void Append(std::span<const std::uint8_t> data);
  // Writes data at offset; a gap before it reads as zero bytes.
  void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data);
  // Appends length bytes of the open file source, from offset on.
  void AppendFrom(int source, std::uint64_t offset, std::uint64_t length);
  // Puts the file in place. The writer is finished afterwards, whatever the outcome.
  void Commit();

  const std::string &Path() const { return path_; }

private:
  // Names the committed unnamed file: true when it took the target's name at once; false when it
  // took a temporary name (temp_) for the rename.
  bool NameUnnamedFile();

  std::string path_;
  std::string temp_; // the temporary's name; empty while the file has none
  FileDescriptor fd_;
  std::uint64_t end_ = 0;
  std::uint64_t writebackStarted_ = 0; // bytes handed to the disk ahead of Commit
  class Writeback;
  std::unique_ptr<Writeback> writeback_; // made at the first handing over
};

// Appends data to the existing file at path and flushes it to disk. Throws std::system_error; the
// file may then hold part of data.
void AppendToFile(const std::string &path, std::span<const std::uint8_t> data);

// Replaces (or creates) the file at path with data through an AtomicFileWriter.
void WriteFileAtomic(const std::string &path, std::span<const std::uint8_t> data);

// A fault for the tests of writers: after limit more bytes have been written by AtomicFileWriter,
// every further write fails with "no space left on device". nullopt: no fault.
void InjectWriteFaultAfter(std::optional<std::uint64_t> limit);

// The length of the file at path (links followed), or nullopt when there is none or it is not a
// regular file.
std::optional<std::uint64_t> RegularFileLength(const std::string &path);

// Opens a regular file for reading; throws std::system_error when that fails or path names
// something else (a folder, a pipe), so that a read can never block.
FileDescriptor OpenRegularFile(const std::string &path);

// Reads from fd until out is full or the file ends; returns the number of bytes read. Throws
// std::system_error (naming path) on a read error.
std::size_t ReadFully(int fd, std::span<std::uint8_t> out, const std::string &path);

// Reads the first limit bytes of a regular file (fewer when it is shorter); throws
// std::system_error when it cannot be opened or read, or is not a regular file.
std::vector<std::uint8_t> ReadFileHead(const std::string &path, std::size_t limit);

// Reads the whole file; throws std::system_error when it cannot be opened or read.
std::vector<std::uint8_t> ReadWholeFile(const std::string &path);

// The absolute path of the executable or shared library that contains address.
std::string ModulePathOf(const void *address);

// The folder part of a path ("/a/b/c" gives "/a/b").
std::string FolderOf(const std::string &path);

} // namespace quil::platform
