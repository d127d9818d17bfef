// How the file operations name what they write: beside the input, under a default name, or under
// a name with a date-time stamp when the default one is taken.
#pragma once

#include "Files.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace quil::windows {

// The local date and time as the locale writes it (short date, one blank, long time), with every
// ":", "/" and "\" replaced by "-" and blanks at both ends removed: "2014-6-14 10-20-30".
std::string DateTimeStamp();

// base with stamp inserted before the file name's last "." (a "." in a folder name does not
// count), then suffix: "/d/report.doc" gives "/d/report T .doc" + suffix. A name without a "."
// gives base, a blank, the stamp, and, when suffix is not empty, a blank and suffix.
std::string StampedName(std::string_view base, std::string_view stamp, std::string_view suffix);

// Names the outputs of one operation. The stamp is made at the first name that needs one and
// kept for the operation's later names.
class OutputNamer {
public:
  // base + suffix, or the stamped name with suffix when that is taken.
  std::string Name(const std::string &base, std::string_view suffix);
  // Decryption's name: base itself, or base stamped without a suffix when that is taken.
  std::string DecryptedName(const std::string &base);

  // Gives the written file the name chosen for base and suffix (by Name, or by DecryptedName with
  // no suffix) or, when a file that is not empty has appeared under it since, the next free
  // stamped name: a file that appears while an operation runs is never replaced. Returns the name
  // the file got.
  std::string Commit(platform::AtomicFileWriter &file, const std::string &chosen,
                     const std::string &base, std::string_view suffix);
  // The same for a complete file at the path from, which is renamed.
  std::string Rename(const std::string &from, const std::string &chosen, const std::string &base,
                     std::string_view suffix);

private:
  std::string Stamped(const std::string &base, std::string_view suffix);
  std::string Place(const std::string &chosen, const std::string &base, std::string_view suffix,
                    const std::function<bool(const std::string &)> &put);
  std::optional<std::string> stamp_;
  std::set<std::string> refused_; // names a commit found taken, links included
};

} // namespace quil::windows
