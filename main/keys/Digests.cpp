/*
 * Provides hex output, MD5, the 256-byte Digest256 of whole or streamed data, and the QTK3
 * cipher-feedback block cipher. Digest256 and Digest256Stream both build block 0 (the MD5, then up
 * to 240 data bytes) and the zero-padded last block, then share ChainDigest256; the stream keeps
 * only MD5 state, the first bytes and a 256-byte ring. EncryptBlocks and DecryptBlocks run one
 * BlockCipherStream over a copy of the data. A stream enciphers block by block on the calling
 * thread, or for decryption hands chunks to KeystreamWorkers through Begin and FinishOldest; both
 * paths report progress through ProgressCount.
 */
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
  // Empty data returns before a stream exists, so no engine method is bound and no counter
  // changes.
  if (data.empty())
    return {};
  // The stream works in place, so it runs on a copy; with workers, Process still returns only
  // after the chunk is finished.
  Bytes work(data.begin(), data.end());
  BlockCipherStream(key, work.size(), direction).Process(work);
  return work;
}

} // namespace

std::string HexForm(std::span<const std::uint8_t> bytes) {
  // High nibble first: 0x3A becomes "3A".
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

namespace {

// The chain of Digest256 over t = MD5 ++ data, zero-padded to blocks 256-byte blocks: h =
// QTK3(block 0), then blocks - 1 times h = QTK3(last block XOR h), and the result is QTK3(h).
Bytes ChainDigest256(Bytes &block0, const Bytes &last, std::uint64_t blocks) {
  // The method is bound once and called blocks + 1 times; with one block the loop is skipped and
  // the result is QTK3(QTK3(block 0)).
  const platform::BoundMethod qtk3 = Engine().Bind("QTK3");
  Bytes h = qtk3.Call({&block0});
  Bytes block(BlockSize, 0);
  for (std::uint64_t r = 1; r < blocks; ++r) {
    for (std::size_t j = 0; j < BlockSize; ++j)
      block[j] = last[j] ^ h[j];
    // Each intermediate h is wiped before being replaced.
    Wipe(h);
    h = qtk3.Call({&block});
  }
  Bytes result = qtk3.Call({&h});
  // Passwords and key sources pass through here.
  Wipe(block);
  Wipe(h);
  return result;
}

constexpr std::size_t HeadSize = 16; // the MD5 in front of the data

std::uint64_t BlocksOf(std::uint64_t length) {
  // MD5 plus data, rounded up to blocks: 240 bytes give 1 block, 241 give 2, 300 give (300 + 16 +
  // 255) / 256 = 2.
  return (length + HeadSize + BlockSize - 1) / BlockSize;
}

// Where the last block of t begins, counted in the data (negative: inside the MD5).
std::int64_t LastBlockStart(std::uint64_t length) {
  // For 300 bytes the start is 256 - 16 = 240, so data bytes 240..299 fill the last block's first
  // 60 bytes; at 240 bytes or fewer it is -16 and block 0 is also the last block.
  return static_cast<std::int64_t>((BlocksOf(length) - 1) * BlockSize) -
         static_cast<std::int64_t>(HeadSize);
}

} // namespace

Bytes Digest256(std::span<const std::uint8_t> data) {
  RefuseEmpty(data, "Digest256");
  platform::Md5Digest head = platform::Md5(data);
  Bytes block0(BlockSize, 0);
  std::copy(head.begin(), head.end(), block0.begin());
  Wipe(head);
  std::copy_n(data.begin(), std::min(data.size(), BlockSize - HeadSize), block0.begin() + HeadSize);
  // With one block, last stays a copy of block 0; otherwise it is rebuilt from the data's tail,
  // zero-padded.
  Bytes last = block0;
  if (const std::int64_t start = LastBlockStart(data.size()); start >= 0) {
    std::fill(last.begin(), last.end(), 0);
    std::copy(data.begin() + start, data.end(), last.begin());
  }
  Bytes result = ChainDigest256(block0, last, BlocksOf(data.size()));
  Wipe(block0);
  Wipe(last);
  return result;
}

Digest256Stream::Digest256Stream() : tail_(BlockSize, 0) {}

Digest256Stream::~Digest256Stream() {
  Wipe(first_);
  Wipe(tail_);
}

void Digest256Stream::Update(std::span<const std::uint8_t> data) {
  md5_.Update(data);
  // first_ never exceeds 240 bytes, so wanted is 0 once it is full.
  const std::size_t wanted = BlockSize - HeadSize - first_.size();
  first_.insert(first_.end(), data.begin(), data.begin() + std::min(wanted, data.size()));
  // Only the last 256 bytes can reach the tail.
  const std::span<const std::uint8_t> recent = data.last(std::min(data.size(), BlockSize));
  // at is the absolute position of the first byte copied, and each byte goes to its position
  // modulo 256, so the ring always holds the last 256 bytes at their own positions.
  std::uint64_t at = length_ + (data.size() - recent.size());
  for (const std::uint8_t b : recent)
    tail_[at++ % BlockSize] = b;
  length_ += data.size();
}

Bytes Digest256Stream::Final() {
  if (length_ == 0)
    throw std::out_of_range("Digest256: empty data");
  platform::Md5Digest head = md5_.Final();
  Bytes block0(BlockSize, 0);
  std::copy(head.begin(), head.end(), block0.begin());
  Wipe(head);
  std::copy(first_.begin(), first_.end(), block0.begin() + HeadSize);
  Bytes last = block0;
  // The last block covers at most 256 positions, start..length_ - 1, all among the last 256 seen,
  // so the ring still holds each at i % 256.
  if (const std::int64_t start = LastBlockStart(length_); start >= 0) {
    std::fill(last.begin(), last.end(), 0);
    for (std::uint64_t i = static_cast<std::uint64_t>(start), k = 0; i < length_; ++i, ++k)
      last[k] = tail_[i % BlockSize];
  }
  Bytes result = ChainDigest256(block0, last, BlocksOf(length_));
  Wipe(block0);
  Wipe(last);
  return result;
}

std::int32_t ProgressCount(std::uint64_t blocks, std::uint64_t total) {
  // Below 2^31 blocks (512 GiB) every block counts one; past that a unit of several blocks keeps
  // both counters positive and below 2^31.
  const std::uint64_t unit = (total >> 31) + 1;
  // For total = 3 * 2^31 the unit is 4, so the total counts as 1,610,612,736.
  return static_cast<std::int32_t>(blocks / unit);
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
  // count is the blocks after the first: 513 bytes give 2, up to 256 bytes give 0, and only then
  // is a short key accepted, zero-filled.
  const std::uint64_t count = length == 0 ? 0 : (length - 1) / BlockSize;
  if (count > 0 && key.size() < BlockSize)
    throw std::out_of_range("block cipher: key shorter than 256 bytes");
  // The engine zero-fills a key shorter than 256 bytes the same way.
  std::copy_n(key.begin(), std::min(key.size(), BlockSize), key_.begin());
  // The first keystream is QTK3 of the all-zero initial block XOR key, that is of the key itself.
  feedback_ = key_;
  if (count > 0)
    Shared().BlocksTotal = ProgressCount(count, count);
  if (workers == EveryCore)
    workers = count + 1 >= ParallelFromBlocks ? KeystreamWorkers::DefaultCount() : 0;
  if (direction == Direction::Decrypt && workers > 0) {
    workers_ = std::make_unique<KeystreamWorkers>(qtk3_, workers);
    if (workers_->Count() == 0) // no thread could start: this thread deciphers
      workers_.reset();
  }
}

BlockCipherStream::~BlockCipherStream() {
  workers_.reset(); // they read the key
  Wipe(key_);
  Wipe(feedback_);
}

void BlockCipherStream::Check(std::span<std::uint8_t> chunk) const {
  // done_ never passes length_, so the subtraction cannot wrap; a chunk is refused when it runs
  // past the length, or ends before the stream's end holding a partial block.
  if (chunk.size() > length_ - done_ ||
      (done_ + chunk.size() < length_ && chunk.size() % BlockSize != 0))
    throw std::invalid_argument("block cipher: chunk breaks a block");
}

void BlockCipherStream::Process(std::span<std::uint8_t> chunk) {
  // Begun chunks finish in order, so with only Process calls the oldest one is this chunk.
  if (workers_) {
    Begin(chunk);
    FinishOldest();
    return;
  }
  Check(chunk);
  ProcessInTurn(chunk);
  done_ += chunk.size();
}

void BlockCipherStream::Begin(std::span<std::uint8_t> chunk) {
  Check(chunk);
  // The next chunk's first block feeds back this chunk's last ciphertext block: taken before the
  // workers overwrite it.
  Bytes last;
  // A chunk shorter than a block is the stream's last, so no later chunk needs its tail.
  if (chunk.size() >= BlockSize)
    last.assign(chunk.end() - BlockSize, chunk.end());
  workers_->Begin(chunk, before_, key_);
  // An empty chunk leaves before_ unchanged for the next chunk.
  if (!chunk.empty())
    before_ = std::move(last);
  // Records the blocks before this chunk, for FinishOldest's progress count.
  begun_.push_back(done_ / BlockSize);
  done_ += chunk.size();
}

void BlockCipherStream::FinishOldest() {
  const std::uint64_t before = begun_.front();
  begun_.pop_front();
  SharedState &state = Shared();
  const std::uint64_t total = (length_ - 1) / BlockSize;
  // blocks counts this chunk's finished blocks, so before + blocks - 1 is the blocks after the
  // stream's first, the same count ProcessInTurn reports.
  workers_->FinishOldest([&](std::size_t blocks) {
    if (total > 0 && before + blocks >= 1)
      state.BlocksDone = ProgressCount(before + blocks - 1, total);
  });
}

void BlockCipherStream::ProcessInTurn(std::span<std::uint8_t> chunk) {
  SharedState &state = Shared();
  const bool decrypt = direction_ == Direction::Decrypt;
  const std::uint64_t total = (length_ - 1) / BlockSize;
  for (std::size_t at = 0; at < chunk.size(); at += BlockSize) {
    // index counts across chunks: with done_ = 512 and at = 256 it is 3; the stream's first block
    // gets no pump pass or counter update.
    const std::uint64_t index = (done_ + at) / BlockSize;
    if (index > 0) {
      platform::PumpEvents();
      state.BlocksDone = ProgressCount(index, total);
    }
    // The feedback block already holds the previous ciphertext block XOR key.
    const Bytes s = qtk3_.Call({&feedback_});
    // Only the stream's last block can be short; feedback bytes past width keep old values, as no
    // block follows.
    const std::size_t width = std::min(BlockSize, chunk.size() - at);
    std::uint8_t *__restrict block = chunk.data() + at;
    std::uint8_t *__restrict feedback = feedback_.data();
    const std::uint8_t *__restrict key = key_.data();
    const std::uint8_t *__restrict stream = s.data();
    // The next step feeds back the ciphertext: the input when deciphering, the output otherwise.
    if (decrypt) {
      for (std::size_t j = 0; j < width; ++j) {
        // The ciphertext byte is saved before the block is overwritten in place.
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
