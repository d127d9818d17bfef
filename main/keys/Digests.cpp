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
                BlockCipherStream::Direction direction) {
  if (data.empty())
    return {};
  Bytes work(data.begin(), data.end());
  BlockCipherStream(key, work.size(), direction).Process(work);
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
  return RunBlocks(key, data, BlockCipherStream::Direction::Encrypt);
}

Bytes DecryptBlocks(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) {
  return RunBlocks(key, data, BlockCipherStream::Direction::Decrypt);
}

BlockCipherStream::BlockCipherStream(std::span<const std::uint8_t> key, std::uint64_t length,
                                     Direction direction, std::size_t workers)
    : qtk3_(Engine().Bind("QTK3")), key_(BlockSize, 0), feedback_(BlockSize, 0), length_(length),
      direction_(direction) {
  const std::uint64_t count = length == 0 ? 0 : (length - 1) / BlockSize;
  if (count > 0 && key.size() < BlockSize)
    throw std::out_of_range("block cipher: key shorter than 256 bytes");
  // The engine zero-fills a key shorter than 256 bytes the same way.
  std::copy_n(key.begin(), std::min(key.size(), BlockSize), key_.begin());
  feedback_ = key_;
  if (count > 0)
    Shared().BlocksTotal = static_cast<std::int32_t>(count);
  if (workers == EveryCore)
    workers = count + 1 >= ParallelFromBlocks ? KeystreamWorkers::DefaultCount() : 0;
  if (direction == Direction::Decrypt && workers > 0)
    workers_ = std::make_unique<KeystreamWorkers>(qtk3_, workers);
}

BlockCipherStream::~BlockCipherStream() {
  workers_.reset(); // they read the key
  Wipe(key_);
  Wipe(feedback_);
}

void BlockCipherStream::Process(std::span<std::uint8_t> chunk) {
  if (chunk.size() > length_ - done_ ||
      (done_ + chunk.size() < length_ && chunk.size() % BlockSize != 0))
    throw std::invalid_argument("block cipher: chunk breaks a block");
  if (workers_)
    ProcessOnWorkers(chunk);
  else
    ProcessInTurn(chunk);
  done_ += chunk.size();
}

void BlockCipherStream::ProcessOnWorkers(std::span<std::uint8_t> chunk) {
  if (chunk.empty())
    return;
  SharedState &state = Shared();
  const std::uint64_t before = done_ / BlockSize;
  const bool counted = length_ > BlockSize;
  Bytes last;
  if (chunk.size() >= BlockSize)
    last.assign(chunk.end() - BlockSize, chunk.end());
  workers_->Decipher(chunk, before_, key_, [&](std::size_t blocks) {
    if (counted && before + blocks >= 1)
      state.BlocksDone = static_cast<std::int32_t>(before + blocks - 1);
  });
  before_ = std::move(last);
}

void BlockCipherStream::ProcessInTurn(std::span<std::uint8_t> chunk) {
  SharedState &state = Shared();
  const bool decrypt = direction_ == Direction::Decrypt;
  for (std::size_t at = 0; at < chunk.size(); at += BlockSize) {
    const std::uint64_t index = (done_ + at) / BlockSize;
    if (index > 0) {
      platform::PumpEvents();
      state.BlocksDone = static_cast<std::int32_t>(index);
    }
    const Bytes s = qtk3_.Call({&feedback_});
    const std::size_t width = std::min(BlockSize, chunk.size() - at);
    std::uint8_t *__restrict block = chunk.data() + at;
    std::uint8_t *__restrict feedback = feedback_.data();
    const std::uint8_t *__restrict key = key_.data();
    const std::uint8_t *__restrict stream = s.data();
    // The next step feeds back the ciphertext: the input when deciphering, the output otherwise.
    if (decrypt) {
      for (std::size_t j = 0; j < width; ++j) {
        const std::uint8_t c = block[j];
        feedback[j] = c ^ key[j];
        block[j] = c ^ stream[j];
      }
    } else {
      for (std::size_t j = 0; j < width; ++j) {
        block[j] ^= stream[j];
        feedback[j] = block[j] ^ key[j];
      }
    }
  }
}

} // namespace quil::keys
