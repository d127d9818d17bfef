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
    const std::string certificate = world.scratch + "/账号.ID";
    fuzz::PutFile(certificate, {data + 1, size - 1});
    window.paths = {world.managementPath, certificate, work};
    window.password = fuzz::World::ManagementPassword;
    keys::RunWorkKeyAssignment(window);
  } else {
    const std::string letter = world.scratch + "/推荐.ca";
    fuzz::PutFile(letter, {data + 1, size - 1});
    window.paths = {letter, work};
    keys::RunLetterLoading(window);
  }
  return 0;
}
