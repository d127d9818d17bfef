// File verify on an arbitrary .qs file beside a fixed signed file: length, the signer's key by the
// fingerprint it names (else the work key), the signed file's digest, the verification and the
// signer key's report.
#include "ScriptedOperations.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace quil;
  constexpr std::string_view Signed = "signed file";
  const fuzz::OperationInput input("data.txt.qs", data, size);
  input.PutBeside("data.txt",
                  {reinterpret_cast<const std::uint8_t *>(Signed.data()), Signed.size()});
  fuzz::ScriptedFileOperations run(input.Path());
  run.operations.FileVerify();
  return 0;
}
