// Unlocking the private key of arbitrary key file bytes with the work key's password, under both
// rules.
#include "FuzzWorld.h"
#include "KeyFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace quil;
  using fuzz::World;
  const fuzz::ByteSpan file(data, size);
  fuzz::TheWorld();
  for (const auto rule : {keys::UnlockRule::StoredFingerprint, keys::UnlockRule::OwnPublicTable})
    if (std::optional<keys::Bytes> key = keys::UnlockPrivateKey(file, World::WorkPassword, rule))
      keys::Wipe(*key);
  return 0;
}
