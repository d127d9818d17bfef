// The key report on arbitrary bytes: the key's own tests, then its identity chain against the
// keys in the world's KEY folder.
#include "FuzzWorld.h"
#include "KeyReport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace quil;
  const std::string path = fuzz::TheWorld().scratch + "/张三.KEY";
  fuzz::PutFile(path, {data, size});
  keys::DescribeKeyFile(path);
  return 0;
}
