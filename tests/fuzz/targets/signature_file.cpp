// The signature file (.qs) reader on arbitrary bytes, verified with the work key's table over a
// fixed signed file's digest.
#include "FileSteps.h"
#include "Md5.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace quil;
  constexpr std::string_view Signed = "signed file";
  const platform::Md5Digest digest =
      platform::Md5({reinterpret_cast<const std::uint8_t *>(Signed.data()), Signed.size()});
  fuzz::VerifySteps(fuzz::PutInput("data.txt.qs", data, size), digest);
  return 0;
}
