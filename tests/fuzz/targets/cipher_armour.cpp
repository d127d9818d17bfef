// Text decrypt on an arbitrary pasted text with the work key: the cipher armour reader, the
// unlock, the decryption and the output; the hex reader and the copy button's header removal on
// the same text.
#include "ScriptedOperations.h"
#include "TextArmour.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace quil;
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  windows::WithoutOutputHeaders(text);
  windows::ReadHexForm(windows::NormalisedText(text));
  fuzz::ScriptedTextOperations run(text);
  run.operations.TextDecrypt();
  return 0;
}
