// File decrypt on an arbitrary .qc file: length, head, the key by the fingerprint it names (else
// the work key, forced), the unlock, the deciphered body written out and its digest check.
#include "ScriptedOperations.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace quil;
  const fuzz::OperationInput input("data.qc", data, size);
  fuzz::ScriptedFileOperations run(input.Path());
  run.operations.FileDecrypt();
  return 0;
}
