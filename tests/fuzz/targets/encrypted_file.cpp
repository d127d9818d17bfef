// The encrypted file (.qc) reader on arbitrary bytes: length, head, unwrap with the work key,
// the deciphered body and its digest.
#include "FileSteps.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace quil;
  fuzz::DecryptSteps(fuzz::PutInput("data.qc", data, size));
  return 0;
}
