// The key file check on arbitrary bytes.
#include "FuzzWorld.h"
#include "KeyFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace quil;
  const std::string path = fuzz::TheWorld().scratch + "/张三.KEY";
  fuzz::PutFile(path, {data, size});
  keys::CheckKeyFile(path);
  return 0;
}
