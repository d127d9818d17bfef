// The key report on arbitrary bytes: the key's own tests, then its identity chain against the
// keys in the world's KEY folder.
#include "FuzzWorld.h"
#include "KeyReport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace quil;
  keys::DescribeKeyFile(fuzz::PutInput("张三.KEY", data, size));
  return 0;
}
