// The key file check on arbitrary bytes.
#include "FuzzWorld.h"
#include "KeyFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace quil;
  keys::CheckKeyFile(fuzz::PutInput("张三.KEY", data, size));
  return 0;
}
