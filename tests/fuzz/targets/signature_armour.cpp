// Text verify on an arbitrary pasted text with the work key as the signer's: the signature armour
// reader, the digest of the signed text, the hex reader of its signature and the verification.
#include "ScriptedOperations.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace quil;
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  fuzz::ScriptedTextOperations run(text);
  run.operations.TextVerify();
  return 0;
}
