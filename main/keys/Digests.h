// Digests and the block cipher of the main program: MD5 of byte arrays, the 256-byte digest
// chained through QTK3, and the 256-byte cipher-feedback block cipher.
#pragma once

#include "KeystreamWorkers.h"
#include "Md5.h"
#include "SharedState.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>

namespace quil::keys {

inline constexpr std::size_t BlockSize = 256;

// Hex form: every byte as two upper-case hexadecimal digits, high nibble first, no separators.
std::string HexForm(std::span<const std::uint8_t> bytes);

// MD5 of data (16 bytes). Throws std::out_of_range for empty data.
Bytes DigestBytes(std::span<const std::uint8_t> data);

// 256-byte digest: MD5 of data, then data, zero-padded to whole 256-byte blocks; h = QTK3(block
// 0), then B - 1 times h = QTK3(last block XOR h), and the result is QTK3(h). Every chaining step
// uses the last block: stored key files depend on it. Throws std::out_of_range for empty data.
Bytes Digest256(std::span<const std::uint8_t> data);

// Digest256 of data that arrives in pieces, in bounded memory (a file read in chunks): the chain
// needs only the MD5 of all the data, its first 240 bytes and its last block, so the stream keeps
// the MD5's state, the first 240 bytes and the last 256 bytes seen. Update in order, then Final
// once; Final gives exactly Digest256 of all the pieces together, and throws std::out_of_range
// when there were no bytes.
class Digest256Stream {
public:
  Digest256Stream();
  ~Digest256Stream();
  Digest256Stream(const Digest256Stream &) = delete;
  Digest256Stream &operator=(const Digest256Stream &) = delete;
  void Update(std::span<const std::uint8_t> data);
  Bytes Final();

private:
  platform::Md5Stream md5_;
  Bytes first_; // up to 240 bytes
  Bytes tail_;  // a ring of the last 256 bytes
  std::uint64_t length_ = 0;
};

// Cipher feedback over 256-byte blocks with F(x) = QTK3(x XOR key) and an all-zero initial block;
// the output is exactly as long as data. Only the first 256 key bytes count; with more than one
// block a shorter key throws std::out_of_range. With more than one block, BlocksTotal becomes the
// number of blocks after the first and BlocksDone runs 1..BlocksTotal, one event-pump pass before
// each of those blocks. Empty data gives empty output, with no engine call and no counter change.
Bytes EncryptBlocks(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data);
Bytes DecryptBlocks(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data);

// The progress counter for blocks of total blocks, as BlocksDone and BlocksTotal hold it: the
// count itself below 2^31 blocks, and past that in units of several blocks, so that a stream of
// 512 GiB or more keeps both counters positive and the bar's share right.
std::int32_t ProgressCount(std::uint64_t blocks, std::uint64_t total);

// The same block cipher over data that arrives in chunks, in place, so that a file never has to
// be in memory whole: the chunks of one stream, in order, give exactly the bytes EncryptBlocks or
// DecryptBlocks gives for all of them. Every chunk but the last must hold a whole number of
// 256-byte blocks. Encryption is one chain on the calling thread, with an event-pump pass before
// every block after the first. Decryption runs on worker threads (every keystream depends on
// ciphertext only) while the calling thread pumps events; BlocksDone rises to BlocksTotal as
// blocks are done. With no worker thread to be had, the calling thread deciphers.
class BlockCipherStream {
public:
  enum class Direction { Encrypt, Decrypt };
  // Worker threads of decryption: one per core but one, or none at all (the calling thread
  // deciphers) for data of fewer than ParallelFromBlocks blocks.
  static constexpr std::size_t EveryCore = static_cast<std::size_t>(-1);
  static constexpr std::uint64_t ParallelFromBlocks = 64;
  // length: the bytes the whole stream will hold. Throws like EncryptBlocks for a short key.
  BlockCipherStream(std::span<const std::uint8_t> key, std::uint64_t length, Direction direction,
                    std::size_t workers = EveryCore);
  ~BlockCipherStream();
  BlockCipherStream(const BlockCipherStream &) = delete;
  BlockCipherStream &operator=(const BlockCipherStream &) = delete;

  // Throws std::invalid_argument for a chunk that breaks a block or runs past the length.
  void Process(std::span<std::uint8_t> chunk);

  // Decryption on workers, where the workers may take the next chunk before the last is done:
  // Begin starts on a chunk (checked as by Process) and returns at once; FinishOldest waits,
  // running the event pump, until the oldest chunk begun is done. Only when Ahead().
  bool Ahead() const { return workers_ != nullptr; }
  void Begin(std::span<std::uint8_t> chunk);
  void FinishOldest();

private:
  void Check(std::span<std::uint8_t> chunk) const;
  void ProcessInTurn(std::span<std::uint8_t> chunk);

  platform::BoundMethod qtk3_;
  Bytes key_;
  Bytes feedback_; // the engine's argument: the key, then C(i - 1) XOR key
  Bytes before_;   // on workers: the last ciphertext block of the chunks so far
  std::uint64_t length_;
  std::uint64_t done_ = 0;
  std::deque<std::uint64_t> begun_; // on workers: the blocks before each chunk not yet finished
  Direction direction_;
  std::unique_ptr<KeystreamWorkers> workers_;
};

} // namespace quil::keys
