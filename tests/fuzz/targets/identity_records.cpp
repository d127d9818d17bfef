// The account certificate (.ID) and the lawyer's letter (.ca) as the work-key assignment and the
// letter loading read them, on arbitrary bytes. The first byte picks the file; the rest is its
// content. The work key they patch is laid anew each time.
#include "FuzzWorld.h"
#include "LetterLoading.h"
#include "WorkKeyAssignment.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace quil;
  const fuzz::World &world = fuzz::TheWorld();
  if (size == 0)
    return 0;
  const std::string work = world.scratch + "/work.KEY";
  fuzz::PutFile(work, world.work);
  fuzz::ScriptedKeyManager window;
  if (data[0] % 2 == 0) {
    window.paths = {world.managementPath, fuzz::PutInput("账号.ID", data + 1, size - 1), work};
    window.password = fuzz::World::ManagementPassword;
    keys::RunWorkKeyAssignment(window);
  } else {
    window.paths = {fuzz::PutInput("推荐.ca", data + 1, size - 1), work};
    keys::RunLetterLoading(window);
  }
  return 0;
}
