// The component registry file on arbitrary bytes: the look-ups of the engine's ProgID (as the
// programs make it, in another case than registered) and of one that is not there.
#include "Registry.h"
#include "FuzzWorld.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace quil;
  static const std::string path = [] {
    std::string file = fuzz::TheWorld().scratch + "/components";
    setenv("QUILMET_REGISTRY", file.c_str(), 1); // the world's engine is created already
    return file;
  }();
  fuzz::PutFile(path, {data, size});
  platform::LookupProgId("quilmet.qtk");
  platform::LookupProgId("Other.Thing");
  return 0;
}
