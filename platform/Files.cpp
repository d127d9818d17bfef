#include "Files.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace quil::platform {
namespace {

[[noreturn]] void ThrowErrno(const std::string &what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// The longest name, in bytes, that a file in folder may have: the file system's own limit, never
// above NAME_MAX (FAT reports its limit of 255 UTF-16 units as a larger number of bytes).
std::size_t LongestName(const std::string &folder) {
  const long longest = pathconf(folder.c_str(), _PC_NAME_MAX);
  return longest > 0 && longest < NAME_MAX ? static_cast<std::size_t>(longest) : NAME_MAX;
}

// The temporary number attempt of path: ".<name>.<pid>.<attempt>" beside it. The name is cut short
// where the whole would be longer than longest, so that a temporary fits wherever the name itself
// does; the cut falls before a character, so that a UTF-8 name stays UTF-8.
std::string TemporaryName(const std::string &path, std::size_t longest, unsigned attempt) {
  const std::size_t start = path.find_last_of('/') + 1; // 0 without a folder
  std::string tail(1, '.');
  tail.append(std::to_string(getpid())).append(1, '.').append(std::to_string(attempt));
  std::size_t keep = path.size() - start;
  if (1 + keep + tail.size() > longest) {
    keep = longest > 1 + tail.size() ? longest - 1 - tail.size() : 0;
    while (keep > 0 && (static_cast<unsigned char>(path[start + keep]) & 0xC0) == 0x80)
      --keep;
  }
  return FolderOf(path) + "/." + path.substr(start, keep) + tail;
}

// Makes a new name in folder last through a power cut. A folder the user may write but not read
// cannot be opened to be flushed; a file system that cannot flush folders says EINVAL.
void SyncFolder(const std::string &folder, const std::string &what) {
  const FileDescriptor fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == EACCES)
      return;
    ThrowErrno(what);
  }
  if (fsync(fd.get()) != 0 && errno != EINVAL)
    ThrowErrno(what);
}

// Gives the open file fd the permissions mode; false, with errno set, when that fails. A file
// system that keeps no modes (FAT) refuses any change: with ENOSYS or EOPNOTSUPP (ENOTSUP) through
// FUSE, with EPERM in the kernel, where nothing else refuses a file's owner. That is no failure:
// the file shows the file system's modes, and the write goes on.
bool ChangeMode(int fd, mode_t mode) {
  if (fchmod(fd, mode) == 0)
    return true;
  const int error = errno;
  struct stat own {};
  if (error == ENOSYS || error == EOPNOTSUPP ||
      (error == EPERM && fstat(fd, &own) == 0 && own.st_uid == geteuid()))
    return true;
  errno = error;
  return false;
}

// A rename or an exchange refused for permission: in a folder where only a file's owner may
// rename it (sticky, as /tmp), another user's file cannot be replaced.
bool MayNotReplace() { return errno == EPERM || errno == EACCES; }

bool IsEmptyRegularFile(const std::string &path, struct stat &info) {
  return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0;
}

// The name to holds something: the file from (open as fd) takes it only when that is an empty
// regular file that we may replace (not another user's in a sticky folder). The two are exchanged
// in one call and what came out is looked at, so that a file filled in the meantime goes back under
// its name. The new file gets no more permissions than the empty one had. When the way back fails,
// the file that came out stays under the name from, and from is cleared so that no cleanup removes
// that file.
bool ReplaceEmptyFile(std::string &from, const std::string &to, int fd, const std::string &what) {
  struct stat existing {};
  if (!IsEmptyRegularFile(to, existing))
    return false;
  struct stat own {};
  if (fstat(fd, &own) != 0)
    ThrowErrno(what);
  const mode_t mode = own.st_mode & 07777;
  if (!ChangeMode(fd, mode & existing.st_mode) || fsync(fd) != 0)
    ThrowErrno(what);
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) != 0) {
    if (MayNotReplace()) {
      ChangeMode(fd, mode);
      return false;
    }
    if (errno != EINVAL && errno != ENOSYS)
      ThrowErrno(what);
    // A file system without the exchange: the test and the rename are two calls there.
    if (!IsEmptyRegularFile(to, existing)) {
      ChangeMode(fd, mode);
      return false;
    }
    if (rename(from.c_str(), to.c_str()) != 0) {
      if (!MayNotReplace())
        ThrowErrno(what);
      ChangeMode(fd, mode);
      return false;
    }
    return true;
  }
  struct stat displaced {};
  if (IsEmptyRegularFile(from, displaced)) {
    unlink(from.c_str());
    return true;
  }
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) != 0) {
    const int error = errno;
    from.clear();
    errno = error;
    ThrowErrno(what);
  }
  if (!ChangeMode(fd, mode))
    ThrowErrno(what);
  return false;
}

// Renames the named file from (open as fd) to to unless to holds anything but an empty regular
// file: the test and the rename are one system call.
bool RenameWithoutReplacing(std::string &from, const std::string &to, int fd,
                            const std::string &what) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno == EINVAL || errno == ENOSYS) {
    // A file system without the flag: a hard link fails on a taken name just as well. Without
    // hard links either, the test and the rename are two calls.
    if (link(from.c_str(), to.c_str()) == 0) {
      unlink(from.c_str());
      return true;
    }
    if (errno != EEXIST) {
      struct stat there {};
      if (lstat(to.c_str(), &there) != 0) {
        if (errno != ENOENT || rename(from.c_str(), to.c_str()) != 0)
          ThrowErrno(what);
        return true;
      }
      errno = EEXIST;
    }
  }
  if (errno != EEXIST)
    ThrowErrno(what);
  return ReplaceEmptyFile(from, to, fd, what);
}

} // namespace

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0)
    close(fd_);
}

FileDescriptor &FileDescriptor::operator=(FileDescriptor &&other) noexcept {
  if (this != &other) {
    if (fd_ >= 0)
      close(fd_);
    fd_ = other.release();
  }
  return *this;
}

int FileDescriptor::release() { return std::exchange(fd_, -1); }

// Has the disk write and keep a file's bytes on a thread of its own while the writer goes on, so
// that the writer never waits for the device (a full device queue holds up this thread only) and
// Commit's flush finds only the tail left. Hints only: Commit's flush writes whatever they have
// not, and reports every failure. The thread works on a descriptor of its own, so the writer may
// close its own at any time; it is a separate opening of the file, because each opening learns of
// a failed write once, and this thread's flushes must not take that news from Commit's.
class AtomicFileWriter::Writeback {
public:
  explicit Writeback(int fd)
      : fd_(open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC)),
        flushes_(fd_.get() >= 0), inline_(fd) {
    if (!flushes_) // without /proc: the same opening, so its writing is started only
      fd_ = FileDescriptor(fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (fd_.get() < 0)
      return; // no descriptor to spare: started on the writer's thread
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error &) { // no thread to be had (a process limit): as above
      fd_ = FileDescriptor(-1);
    }
  }
  ~Writeback() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable())
      thread_.join();
  }
  Writeback(const Writeback &) = delete;
  Writeback &operator=(const Writeback &) = delete;

  // Bytes from started to end are written: has the disk start on them.
  void Start(std::uint64_t started, std::uint64_t end) {
    if (!thread_.joinable()) {
      StartRange(inline_, started, end);
      return;
    }
    {
      std::lock_guard lock(mutex_);
      end_ = end;
    }
    wake_.notify_one();
  }

private:
  // Bytes between two flushes: each flush costs a journal commit, and leaves the disk's cache
  // this much for Commit.
  static constexpr std::uint64_t FlushStep = 32 << 20;

  static void StartRange(int fd, std::uint64_t from, std::uint64_t to) {
    sync_file_range(fd, static_cast<off_t>(from), static_cast<off_t>(to - from),
                    SYNC_FILE_RANGE_WRITE);
  }

  void Run() {
    std::uint64_t started = 0, flushed = 0;
    for (;;) {
      std::uint64_t end = 0;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stopping_ || end_ > started; });
        if (stopping_)
          return;
        end = end_;
      }
      StartRange(fd_.get(), started, end);
      started = end;
      if (flushes_ && started - flushed >= FlushStep) {
        fdatasync(fd_.get());
        flushed = started;
      }
    }
  }

  FileDescriptor fd_;
  bool flushes_;     // fd_ is an opening of its own
  const int inline_; // the writer's own descriptor, used only on the writer's thread
  std::mutex mutex_;
  std::condition_variable wake_;
  std::uint64_t end_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

template <class Create> void AtomicFileWriter::ClaimTemporaryName(Create create) {
  const std::size_t longest = LongestName(FolderOf(path_));
  for (unsigned attempt = 0;; ++attempt) {
    temp_ = TemporaryName(path_, longest, attempt);
    if (create(temp_))
      return;
    if (errno != EEXIST || attempt == 1000) {
      const int error = errno;
      temp_.clear();
      errno = error;
      ThrowErrno(path_);
    }
  }
}

AtomicFileWriter::AtomicFileWriter(std::string path, mode_t newMode)
    : path_(std::move(path)), fd_(-1) {
  // An unnamed file in the target's folder: a process killed while it writes leaves nothing. It
  // is named through /proc at commit, so without /proc the temporary is named from the start.
  // Both are made with newMode, so that open() applies the umask.
  if (access("/proc/self/fd", F_OK) == 0) {
    fd_ = FileDescriptor(open(FolderOf(path_).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, newMode));
    if (fd_.get() >= 0)
      return;
    // File systems (and kernels) without unnamed files: a named temporary too.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
      ThrowErrno(path_);
  }
  ClaimTemporaryName([&](const std::string &name) {
    fd_ = FileDescriptor(open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, newMode));
    return fd_.get() >= 0;
  });
}

AtomicFileWriter::~AtomicFileWriter() {
  if (fd_.get() >= 0 && !temp_.empty())
    unlink(temp_.c_str());
}

void AtomicFileWriter::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = pwrite(fd_.get(), data.data() + done, data.size() - done,
                             static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR)
        continue;
      ThrowErrno(path_);
    }
    done += static_cast<std::size_t>(n);
  }
  end_ = std::max<std::uint64_t>(end_, offset + data.size());
  // Have the disk write and keep what has piled up while more is written, so that Commit's flush
  // waits for the tail only.
  constexpr std::uint64_t WritebackStep = 8 << 20;
  if (end_ - writebackStarted_ >= WritebackStep) {
    if (!writeback_)
      writeback_ = std::make_unique<Writeback>(fd_.get());
    writeback_->Start(writebackStarted_, end_);
    writebackStarted_ = end_;
  }
}

void AtomicFileWriter::Append(std::span<const std::uint8_t> data) { WriteAt(end_, data); }

FileDescriptor AtomicFileWriter::Duplicate() const {
  FileDescriptor copy(fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
  if (copy.get() < 0)
    ThrowErrno(path_);
  return copy;
}

void AtomicFileWriter::AppendFrom(int source, std::uint64_t offset, std::uint64_t length) {
  std::vector<std::uint8_t> buffer(std::min<std::uint64_t>(length, 1 << 20));
  while (length > 0) {
    const std::span<std::uint8_t> piece(buffer.data(),
                                        std::min<std::uint64_t>(length, buffer.size()));
    ReadExactlyAt(source, offset, piece, path_); // a source that shrank under us fails with EIO
    Append(piece);
    offset += piece.size();
    length -= piece.size();
  }
}

template <class Step> auto AtomicFileWriter::Committing(Step step) {
  if (fd_.get() < 0)
    throw std::logic_error("AtomicFileWriter: committed twice");
  try {
    return step();
  } catch (...) {
    if (!temp_.empty())
      unlink(temp_.c_str());
    fd_ = FileDescriptor(-1);
    throw;
  }
}

void AtomicFileWriter::Commit() {
  Committing([&] {
    struct stat existing {};
    if (stat(path_.c_str(), &existing) == 0 && !ChangeMode(fd_.get(), existing.st_mode & 07777))
      ThrowErrno(path_);
    if (fsync(fd_.get()) != 0)
      ThrowErrno(path_);
    if (temp_.empty()) {
      if (LinkUnnamedFile(path_))
        return; // a new target: named at once
      NameTemporary();
    }
    Close();
    if (rename(temp_.c_str(), path_.c_str()) != 0)
      ThrowErrno(path_);
    temp_.clear();
    SyncFolder(FolderOf(path_), path_);
  });
}

bool AtomicFileWriter::CommitNew(const std::string &name) {
  return Committing([&] {
    if (fsync(fd_.get()) != 0)
      ThrowErrno(name);
    if (temp_.empty()) {
      if (LinkUnnamedFile(name))
        return true;
      struct stat existing {};
      if (!IsEmptyRegularFile(name, existing))
        return false;
      NameTemporary(); // the empty file is exchanged for a named one
    }
    if (!RenameWithoutReplacing(temp_, name, fd_.get(), name))
      return false;
    temp_.clear();
    Close();
    SyncFolder(FolderOf(name), name);
    return true;
  });
}

bool AtomicFileWriter::LinkUnnamedFile(const std::string &name) {
  // The link fails on a name that is there, whatever it is.
  if (linkat(AT_FDCWD, ("/proc/self/fd/" + std::to_string(fd_.get())).c_str(), AT_FDCWD,
             name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    if (errno != EEXIST)
      ThrowErrno(name);
    return false;
  }
  Close();
  SyncFolder(FolderOf(name), name);
  return true;
}

void AtomicFileWriter::Close() {
  if (close(fd_.release()) != 0)
    ThrowErrno(path_);
}

void AtomicFileWriter::NameTemporary() {
  const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
  // Held only until the rename that follows.
  ClaimTemporaryName([&](const std::string &name) {
    return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
  });
}

void WriteFileAtomic(const std::string &path, std::span<const std::uint8_t> data) {
  AtomicFileWriter writer(path);
  writer.Append(data);
  writer.Commit();
}

bool IsTaken(const std::string &path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && info.st_size != 0;
}

bool RenameToNewName(const std::string &from, const std::string &to) {
  const FileDescriptor fd(open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (fd.get() < 0)
    ThrowErrno(from);
  std::string source = from;
  if (!RenameWithoutReplacing(source, to, fd.get(), to))
    return false;
  SyncFolder(FolderOf(to), to);
  return true;
}

std::optional<std::uint64_t> RegularFileLength(const std::string &path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

FileDescriptor OpenRegularFile(const std::string &path) {
  // Non-blocking, so that a pipe in the file's place cannot hold the open.
  FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0)
    ThrowErrno(path);
  struct stat info {};
  if (fstat(fd.get(), &info) != 0)
    ThrowErrno(path);
  if (!S_ISREG(info.st_mode))
    throw std::system_error(S_ISDIR(info.st_mode) ? EISDIR : EINVAL, std::generic_category(), path);
  return fd;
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

void ReadExactlyAt(int fd, std::uint64_t offset, std::span<std::uint8_t> out,
                   const std::string &path) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n =
        pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      ThrowErrno(path);
    if (n == 0) {
      errno = EIO;
      ThrowErrno(path);
    }
    done += static_cast<std::size_t>(n);
  }
}

std::vector<std::uint8_t> ReadFileHead(const std::string &path, std::size_t limit) {
  const FileDescriptor fd = OpenRegularFile(path);
  std::vector<std::uint8_t> bytes(limit);
  bytes.resize(ReadFully(fd.get(), bytes, path));
  return bytes;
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
  // The kernel's record of the file mapped there: a library loaded through a descriptor's name in
  // /proc is known to the loader by that name only, which names another file once it is closed.
  if (FILE *maps = std::fopen("/proc/self/maps", "re")) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::string found;
    char *line = nullptr;
    std::size_t size = 0;
    while (getline(&line, &size, maps) > 0) {
      unsigned long from = 0, to = 0;
      int name = 0;
      if (std::sscanf(line, "%lx-%lx %*s %*s %*s %*s %n", &from, &to, &name) == 2 && name > 0 &&
          at >= from && at < to) {
        found = line + name;
        break;
      }
    }
    std::free(line);
    std::fclose(maps);
    if (!found.empty() && found.back() == '\n')
      found.pop_back();
    if (!found.empty() && found.front() == '/')
      return found;
  }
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

bool RemoveIfStillHolds(const std::string &path, int fd) {
  struct stat own {};
  if (fstat(fd, &own) != 0)
    ThrowErrno(path);
  struct stat named {};
  if (lstat(path.c_str(), &named) != 0) {
    if (errno == ENOENT || errno == ENOTDIR)
      return false;
    ThrowErrno(path);
  }
  if (named.st_dev != own.st_dev || named.st_ino != own.st_ino)
    return false;
  if (unlink(path.c_str()) != 0) {
    if (errno == ENOENT)
      return false;
    ThrowErrno(path);
  }
  return true;
}

} // namespace quil::platform
