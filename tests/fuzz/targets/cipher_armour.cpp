// The cipher armour reader and the hex reader on an arbitrary pasted text, then the text
// decryption with the work key; the copy button's header removal on the same text.
#include "AnsiCodePage.h"
#include "Digests.h"
#include "FuzzWorld.h"
#include "MessageKey.h"
#include "TextArmour.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace quil;
  const fuzz::World &world = fuzz::TheWorld();
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  windows::WithoutOutputHeaders(text);
  windows::ReadHexForm(windows::NormalisedText(text));
  if (const auto armour = windows::ReadCipherArmour(text)) {
    keys::Secret messageKey{
        windows::UnwrapMessageKey(armour->WrappedMessageKey, world.workPrivateKey)};
    const keys::Bytes plain = keys::DecryptBlocks(messageKey.bytes, armour->Body);
    windows::PlainTextOutput(platform::FromAnsiBytes(plain));
  }
  return 0;
}
