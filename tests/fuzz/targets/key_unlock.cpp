// Unlocking the private key of arbitrary key file bytes with the work key's password. Bytes past
// a key file's length are never read, so one byte more picks the password change's rule.
#include "FuzzWorld.h"
#include "KeyFile.h"
#include "KeyFileLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace quil;
  const fuzz::ByteSpan file(data, size);
  fuzz::TheWorld();
  const auto rule = size > keys::KeyFileLayout::FileSize ? keys::UnlockRule::OwnPublicTable
                                                         : keys::UnlockRule::StoredFingerprint;
  if (std::optional<keys::Bytes> key =
          keys::UnlockPrivateKey(file, fuzz::World::WorkPassword, rule))
    keys::Wipe(*key);
  return 0;
}
