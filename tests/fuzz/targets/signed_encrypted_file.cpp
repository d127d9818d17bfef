// Decrypt and verify on an arbitrary .sc file: its split into the two parts, written through the
// atomic writer, then the decryption of the one and the verification of the other against the
// plaintext.
#include "ScriptedOperations.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace quil;
  const fuzz::OperationInput input("data.sc", data, size);
  fuzz::ScriptedFileOperations run(input.Path());
  run.operations.DecryptAndVerify();
  return 0;
}
