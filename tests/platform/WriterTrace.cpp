// Writes one file as its arguments say, for the test that records the writer's system calls:
// WriterTrace FOLDER commit|commit-new|rename [no-proc]. The file is FOLDER/out; rename renames
// FOLDER/from. no-proc hides /proc first, so that the writer names its temporary from the start.
#include "Files.h"

#include <sched.h>
#include <sys/mount.h>

#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

int main(int argc, char **argv) {
  if (argc < 3)
    return 2;
  const std::string folder = argv[1], how = argv[2], target = folder + "/out";
  if (argc > 3 && std::string(argv[3]) == "no-proc" &&
      (unshare(CLONE_NEWNS) != 0 ||
       mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
       mount("tmpfs", "/proc", "tmpfs", 0, "size=16k") != 0))
    return 77;
  try {
    if (how == "rename")
      return quil::platform::RenameToNewName(folder + "/from", target) ? 0 : 3;
    quil::platform::AtomicFileWriter writer(target);
    writer.Append(std::vector<std::uint8_t>(5000, 7));
    if (how == "commit-new")
      return writer.CommitNew(target) ? 0 : 3;
    writer.Commit();
    return 0;
  } catch (const std::system_error &error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 4;
  }
}
