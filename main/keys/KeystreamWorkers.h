// Deciphering on every core. In cipher feedback the keystream of block i is QTK3 of the
// ciphertext block before it XOR the key (of the key alone for the stream's first block), and all
// ciphertext is known beforehand, so every block can be deciphered on its own.
#pragma once

#include "ComponentHost.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace quil::keys {

class KeystreamWorkers {
public:
  // count threads calling qtk3, which must be safe to call from any thread.
  KeystreamWorkers(platform::BoundMethod qtk3, std::size_t count);
  ~KeystreamWorkers();
  KeystreamWorkers(const KeystreamWorkers &) = delete;
  KeystreamWorkers &operator=(const KeystreamWorkers &) = delete;

  // Deciphers chunk in place: whole 256-byte blocks but a shorter last one. previous is the
  // ciphertext block before chunk, or empty when chunk starts the stream. key is 256 bytes. The
  // calling thread runs the event pump until the workers are done and reports the blocks done so
  // far to progress. The first worker's error is rethrown once all have stopped; chunk is then
  // partly deciphered.
  void Decipher(std::span<std::uint8_t> chunk, std::span<const std::uint8_t> previous,
                std::span<const std::uint8_t> key,
                const std::function<void(std::size_t)> &progress);

  // Threads for the cores this process may use: one per core but the one the MD5 beside them
  // takes, or one per core when there are no more than two.
  static std::size_t DefaultCount();

private:
  // Blocks a worker takes at a time: small, so that the workers finish a chunk together even when
  // other programs slow some of them down.
  static constexpr std::size_t RangeBlocks = 32;
  void Work();
  void DecipherRange(std::size_t range);

  platform::BoundMethod qtk3_;
  std::vector<std::thread> threads_;

  std::mutex mutex_;
  std::condition_variable start_;
  std::condition_variable finished_;
  std::uint64_t generation_ = 0; // one per chunk
  bool stopping_ = false;
  std::size_t running_ = 0;

  // The job of the current chunk, written before generation_ moves on.
  std::span<std::uint8_t> chunk_;
  const std::uint8_t *key_ = nullptr;
  bool firstHasBefore_ = false;
  // The ciphertext block before each range, copied before any block is deciphered.
  std::vector<std::uint8_t> befores_;
  std::size_t ranges_ = 0;
  std::atomic<std::size_t> nextRange_{0};
  std::atomic<std::size_t> blocksDone_{0};
  std::atomic<bool> failed_{false};
  std::exception_ptr error_;
};

} // namespace quil::keys
