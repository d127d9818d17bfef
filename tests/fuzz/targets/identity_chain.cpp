// The identity-chain walk on an arbitrary identity block in the world's work key. The first byte
// picks the walker (key check, key report, letter loading); a key the search does not find is
// "chosen" as the lawyer's key.
#include "FuzzWorld.h"
#include "Identity.h"
#include "KeyFileLayout.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace quil;
  namespace L = keys::KeyFileLayout;
  const fuzz::World &world = fuzz::TheWorld();
  if (size == 0)
    return 0;
  keys::Bytes block(data + 1, data + std::min(size, keys::identity::Size + 1));
  block.resize(keys::identity::Size, 0);
  keys::Bytes work = world.work;
  std::copy(block.begin(), block.end(), work.begin() + L::IdentityBlock.offset);
  const auto choose = [&](const std::string &) { return world.lawyerPath; };
  switch (data[0] % 3) {
  case 0:
    keys::WalkIdentityChain(work, block, keys::WalkRules::KeyCheck(choose));
    break;
  case 1:
    keys::WalkIdentityChain(work, block, keys::WalkRules::KeyReport());
    break;
  default: // the letter loading walks the work key's first 96 bytes with the letter given
    keys::WalkIdentityChain(world.work, block, keys::WalkRules::LetterLoading(choose));
    break;
  }
  return 0;
}
