// File helpers shared by every writer and reader of the suite.
#pragma once

#include <sys/types.h>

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
// and a commit flushes it to disk, gives it its name and flushes the folder, so that the name
// survives a power cut too. So a target is either as it was or wholly new, and a process killed
// while it writes leaves no file behind. On file systems without unnamed files (or without /proc,
// through which the file is named) the temporary ".<name>.<pid>.<n>" is named from the start; its
// name part is cut short (at a character's start) where the whole would not fit in the folder, so
// that a temporary fits wherever the target's name does. A new file gets newMode less the umask, as
// open() gives it (the umask is never changed). On a file system that keeps no modes (FAT), where
// setting them fails, the file is written without them.
// Destroyed without a commit, the writer leaves the target as it was and no temporary. Every
// failure throws std::system_error naming the target.
class AtomicFileWriter {
public:
  explicit AtomicFileWriter(std::string path, mode_t newMode = 0666);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter &) = delete;
  AtomicFileWriter &operator=(const AtomicFileWriter &) = delete;

  // Writes data after the furthest byte written so far.
  void Append(std::span<const std::uint8_t> data);
  // Writes data at offset; a gap before it reads as zero bytes.
  void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data);
  // Appends length bytes of the open file source, from offset on.
  void AppendFrom(int source, std::uint64_t offset, std::uint64_t length);
  // Puts the file in place of the target, replacing what is there (a rewrite: a replaced file
  // keeps its permissions). A link straight to the target when there is none yet, else a link to a
  // temporary name beside it and a rename over the target: only a kill between those two leaves
  // the complete new file under the temporary name. The writer is finished afterwards, whatever
  // the outcome.
  void Commit();
  // Puts the file in place as a new file under name, a name in the target's folder, and never over
  // a file that holds anything: true when it took the name, which was free or held an empty
  // regular file (replaced; the new file then gets no more permissions than that file had). False
  // when anything else is there by now, or an empty file that may not be replaced (another user's
  // in a sticky folder such as /tmp); nothing changed, and the writer waits for another name.
  // The test and the naming are one system call, so a file that appears meanwhile is never lost.
  bool CommitNew(const std::string &name);

  const std::string &Path() const { return path_; }
  // Another descriptor of the file being written, taken before the commit and open after it: the
  // file can be read, and told apart from whatever its name holds later, through it. Throws
  // std::system_error.
  FileDescriptor Duplicate() const;

private:
  // Runs a commit's step: a writer commits once, and a step that throws removes the temporary and
  // finishes the writer.
  template <class Step> auto Committing(Step step);
  // Gives the unnamed file the name, flushed with its folder; false when the name is taken.
  bool LinkUnnamedFile(const std::string &name);
  // Gives the unnamed file the temporary name temp_ beside the target.
  void NameTemporary();
  // Sets temp_ to the first free temporary name beside the target that create(name) makes, which
  // fails with EEXIST while the name is taken; throws on any other failure.
  template <class Create> void ClaimTemporaryName(Create create);
  // Closes the file once it has its name; a failed close throws.
  void Close();

  std::string path_;
  std::string temp_; // the temporary's name; empty while the file has none
  FileDescriptor fd_;
  std::uint64_t end_ = 0;
  std::uint64_t writebackStarted_ = 0; // bytes handed to the disk ahead of Commit
  class Writeback;
  std::unique_ptr<Writeback> writeback_; // made at the first handing over
};

// Replaces (or creates) the file at path with data through an AtomicFileWriter.
void WriteFileAtomic(const std::string &path, std::span<const std::uint8_t> data);

// A name is taken when anything of that name exists and is not empty: a folder counts, since
// nothing can be written over it; an empty file may be (a commit that finds it may not, as another
// user's in a sticky folder, refuses the name then). Testing it creates nothing.
bool IsTaken(const std::string &path);

// Renames the file at from to to, in the same folder, and flushes the folder; as
// AtomicFileWriter::CommitNew, never over a file that holds anything: false when to holds anything
// but an empty regular file that may be replaced, and then nothing changed.
bool RenameToNewName(const std::string &from, const std::string &to);

// The length of the file at path (links followed), or nullopt when there is none or it is not a
// regular file.
std::optional<std::uint64_t> RegularFileLength(const std::string &path);

// Opens a regular file for reading; throws std::system_error when that fails or path names
// something else (a folder, a pipe), so that a read can never block.
FileDescriptor OpenRegularFile(const std::string &path);

// Reads from fd until out is full or the file ends; returns the number of bytes read. Throws
// std::system_error (naming path) on a read error.
std::size_t ReadFully(int fd, std::span<std::uint8_t> out, const std::string &path);

// Fills out from fd at offset. Throws std::system_error (naming path) on a read error, and with
// EIO when the file ends sooner (it shrank since it was measured).
void ReadExactlyAt(int fd, std::uint64_t offset, std::span<std::uint8_t> out,
                   const std::string &path);

// Reads the first limit bytes of a regular file (fewer when it is shorter); throws
// std::system_error when it cannot be opened or read, or is not a regular file.
std::vector<std::uint8_t> ReadFileHead(const std::string &path, std::size_t limit);

// Reads the whole file; throws std::system_error when it cannot be opened or read.
std::vector<std::uint8_t> ReadWholeFile(const std::string &path);

// The absolute path of the executable or shared library that contains address.
std::string ModulePathOf(const void *address);

// The folder part of a path ("/a/b/c" gives "/a/b").
std::string FolderOf(const std::string &path);

// Files written earlier in a run and removed again by name: a name may hold another's file by
// then.

// Removes the name path when it still holds the file open as fd (the same file; a symbolic link
// to it is not) and leaves it alone otherwise; true when it was removed. A failed removal throws
// std::system_error.
bool RemoveIfStillHolds(const std::string &path, int fd);

} // namespace quil::platform
