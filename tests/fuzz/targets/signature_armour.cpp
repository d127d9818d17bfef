// The signature armour reader and the hex reader of its signature on an arbitrary pasted text,
// verified with the work key's table.
#include "Digests.h"
#include "FuzzWorld.h"
#include "KeyFile.h"
#include "MessageKey.h"
#include "TextArmour.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace quil;
  namespace L = keys::KeyFileLayout;
  const fuzz::World &world = fuzz::TheWorld();
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  const auto armour = windows::SignatureArmourReader::Read(text);
  if (!armour)
    return 0;
  const keys::Bytes digest = keys::DigestBytes(armour->SignedBytes());
  if (const auto signature = armour->Signature()) {
    const keys::Bytes decoded = keys::PublicTransform(
        keys::FieldOf(fuzz::ByteSpan(world.work), L::PublicTable), *signature);
    (void)(decoded == windows::MakeSignatureBlock(
                          digest, keys::FieldOf(fuzz::ByteSpan(world.work), L::KeyFingerprint)));
  }
  return 0;
}
