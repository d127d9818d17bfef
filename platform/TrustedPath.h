// Where the suite may trust what it reads, loads and locks: a place that only this user and root
// can change. The rule is the one ssh applies to its files: the file and every folder on the way
// to it belong to this user or root, and neither group nor others may write them. A folder of
// root with the sticky bit (such as /tmp) is the one exception: everyone may add to it, but no one
// can remove or rename what others put there. A symbolic link on the way is followed only when it
// belongs to this user or root, as the kernel's protected links allow.
#pragma once

#include "Files.h"

#include <string>
#include <system_error>

namespace quil::platform {

// The home folder: $HOME when it names an absolute path, else the password database's entry for
// the real user. Empty when neither gives an absolute path.
std::string HomeFolder();

// A path that fails the check; what() says which file or folder and why.
class UntrustedPath : public std::system_error {
public:
  explicit UntrustedPath(const std::string &message);
  const char *what() const noexcept override { return message_.c_str(); }

private:
  std::string message_;
};

// The absolute path that path leads to, with every symbolic link followed, once each folder on
// the way (also those a link leads through), each link and the file or folder at the end, when it
// exists, have passed the check. A path whose last parts are missing leads to where they would be
// made; the missing parts are not checked. Throws UntrustedPath, or std::system_error when the
// path cannot be followed (a loop of links, a file where a folder should be, no right to look).
std::string ResolveTrusted(const std::string &path);

// ResolveTrusted for a folder that is made, with the folders missing on the way to it, with mode
// 0700 when missing: one at a time, each in a folder that has just passed the check, and the
// check runs again after each.
std::string MakeTrustedFolder(const std::string &path);

// A regular file opened for reading, and the absolute path it was opened at.
struct TrustedFile {
  FileDescriptor fd;
  std::string path;
};

// Opens the file at path once every part of the path is there and has passed the check, and
// checks the file through the descriptor: what is read or loaded from it is what was checked.
// Throws UntrustedPath; std::system_error with ENOENT when a part is missing, EINVAL (EISDIR)
// when it is no regular file, or the error of the open.
TrustedFile OpenTrustedFile(const std::string &path);

} // namespace quil::platform
