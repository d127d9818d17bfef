#include "Digests.h"

#include "Hooks.h"
#include "Md5.h"

#include <algorithm>
#include <stdexcept>

namespace quil::keys {
namespace {

void RefuseEmpty(std::span<const std::uint8_t> data, const char *routine) {
  if (data.empty())
    throw std::out_of_range(std::string(routine) + ": empty data");
}

Bytes RunBlocks(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data,
                bool decrypt) {
  const std::size_t n = data.size();
  if (n == 0)
    return {};
  const std::size_t count = (n - 1) / BlockSize;
  if (count > 0 && key.size() < BlockSize)
    throw std::out_of_range("block cipher: key shorter than 256 bytes");
  const platform::BoundMethod qtk3 = Engine().Bind("QTK3");

  Bytes work((count + 1) * BlockSize, 0);
  std::copy(data.begin(), data.end(), work.begin());
  // The engine's argument: first the key itself, then C(i - 1) XOR key. The engine zero-fills a
  // key shorter than 256 bytes the same way.
  Bytes feedback(BlockSize, 0);
  std::copy_n(key.begin(), std::min(key.size(), BlockSize), feedback.begin());

  SharedState &state = Shared();
  if (count > 0)
    state.BlocksTotal = static_cast<std::int32_t>(count);
  for (std::size_t i = 0; i <= count; ++i) {
    if (i > 0) {
      platform::PumpEvents();
      state.BlocksDone = static_cast<std::int32_t>(i);
    }
    const Bytes s = qtk3.Call({&feedback});
    std::uint8_t *block = work.data() + i * BlockSize;
    if (i == count) {
      for (std::size_t j = 0; j < BlockSize; ++j)
        block[j] ^= s[j];
    } else if (decrypt) {
      // The next step feeds back the received ciphertext, taken before it is overwritten.
      for (std::size_t j = 0; j < BlockSize; ++j) {
        const std::uint8_t c = block[j];
        feedback[j] = c ^ key[j];
        block[j] = c ^ s[j];
      }
    } else {
      for (std::size_t j = 0; j < BlockSize; ++j) {
        block[j] ^= s[j];
        feedback[j] = block[j] ^ key[j];
      }
    }
  }
  Wipe(feedback);
  work.resize(n);
  return work;
}

} // namespace

std::string HexForm(std::span<const std::uint8_t> bytes) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(2 * bytes.size());
  for (std::uint8_t b : bytes) {
    text += Digits[b >> 4];
    text += Digits[b & 15];
  }
  return text;
}

Bytes DigestBytes(std::span<const std::uint8_t> data) {
  RefuseEmpty(data, "DigestBytes");
  const platform::Md5Digest digest = platform::Md5(data);
  return Bytes(digest.begin(), digest.end());
}

Bytes Digest256(std::span<const std::uint8_t> data) {
  RefuseEmpty(data, "Digest256");
  const platform::Md5Digest head = platform::Md5(data);
  const std::size_t blocks = (data.size() + head.size() + BlockSize - 1) / BlockSize;
  Bytes t(blocks * BlockSize, 0);
  std::copy(head.begin(), head.end(), t.begin());
  std::copy(data.begin(), data.end(), t.begin() + head.size());
  const platform::BoundMethod qtk3 = Engine().Bind("QTK3");

  Bytes block(t.begin(), t.begin() + BlockSize);
  Bytes h = qtk3.Call({&block});
  const std::uint8_t *last = t.data() + (blocks - 1) * BlockSize;
  for (std::size_t r = 1; r < blocks; ++r) {
    for (std::size_t j = 0; j < BlockSize; ++j)
      block[j] = last[j] ^ h[j];
    Wipe(h);
    h = qtk3.Call({&block});
  }
  Bytes result = qtk3.Call({&h});
  // Passwords and key sources pass through here.
  Wipe(t);
  Wipe(block);
  Wipe(h);
  return result;
}

Bytes EncryptBlocks(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) {
  return RunBlocks(key, data, false);
}

Bytes DecryptBlocks(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) {
  return RunBlocks(key, data, true);
}

} // namespace quil::keys
