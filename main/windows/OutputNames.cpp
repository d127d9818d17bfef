/*
 * Picks the names that one operation's outputs get: the default name while it is free, or else a
 * name with a date-time stamp made once per namer and reused. Commit and Rename both go through
 * Place, which tries the chosen name and, each time the file cannot be put there, records that
 * name as refused and asks Stamped for the next one. Stamped counts past taken and refused names
 * alike, so one operation never hands out the same stamped name twice.
 */
#include "OutputNames.h"

#include "DateTimeStamp.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace quil::windows {

// Key generation names its stamped key files with the same stamp.
std::string DateTimeStamp() { return keys::DateTimeStamp(); }

std::string StampedName(std::string_view base, std::string_view stamp, std::string_view suffix) {
  const std::size_t slash = base.find_last_of('/');
  const std::size_t dot = base.find_last_of('.');
  std::string name;
  // The dot counts only after the last slash: "/d.x/report" has its dot at 2 and slash at 4, so it
  // gives "/d.x/report T".
  if (dot == std::string_view::npos || (slash != std::string_view::npos && slash > dot)) {
    name.append(base).append(" ").append(stamp);
    if (!suffix.empty())
      name.append(" ").append(suffix);
  } else {
    name.append(base.substr(0, dot)).append(" ").append(stamp).append(" ");
    name.append(base.substr(dot)).append(suffix);
  }
  return name;
}

std::string OutputNamer::Name(const std::string &base, std::string_view suffix) {
  const std::string name = base + std::string(suffix);
  // The name is only checked for being free at this moment; Commit or Rename handles a file that
  // turns up later.
  return platform::IsTaken(name) ? Stamped(base, suffix) : name;
}

std::string OutputNamer::DecryptedName(const std::string &base) {
  return platform::IsTaken(base) ? Stamped(base, "") : base;
}

std::string OutputNamer::Stamped(const std::string &base, std::string_view suffix) {
  if (!stamp_)
    stamp_ = DateTimeStamp();
  // A second output within the same second must not replace the first: count on.
  std::string name = StampedName(base, *stamp_, suffix);
  // The counted names run "T (2)", "T (3)" and on; a refused name is skipped even if it has become
  // free since.
  for (int n = 2; platform::IsTaken(name) || refused_.contains(name); ++n)
    name = StampedName(base, *stamp_ + " (" + std::to_string(n) + ")", suffix);
  return name;
}

std::string OutputNamer::Commit(platform::AtomicFileWriter &file, const std::string &chosen,
                                const std::string &base, std::string_view suffix) {
  return Place(chosen, base, suffix, [&](const std::string &name) { return file.CommitNew(name); });
}

std::string OutputNamer::Rename(const std::string &from, const std::string &chosen,
                                const std::string &base, std::string_view suffix) {
  return Place(chosen, base, suffix,
               [&](const std::string &name) { return platform::RenameToNewName(from, name); });
}

std::string OutputNamer::Place(const std::string &chosen, const std::string &base,
                               std::string_view suffix,
                               const std::function<bool(const std::string &)> &put) {
  std::string name = chosen;
  // put gives false when the name is taken; after 1000 refused names the loop throws EEXIST with
  // the chosen name.
  for (int attempt = 0; !put(name); ++attempt) {
    // Names that keep being taken under our hands: give up rather than run on.
    if (attempt == 1000)
      throw std::system_error(EEXIST, std::generic_category(), chosen);
    refused_.insert(name);
    name = Stamped(base, suffix);
  }
  return name;
}

} // namespace quil::windows
