// Deciphering on every core. In cipher feedback the keystream of block i is QTK3 of the
// ciphertext block before it XOR the key (of the key alone for the stream's first block), and all
// ciphertext is known beforehand, so every block can be deciphered on its own.
#pragma once

#include "ComponentHost.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace quil::keys {

class KeystreamWorkers {
public:
  // count threads calling qtk3, which must be safe to call from any thread; fewer when the
  // process cannot start that many (Count(), 0 when it could start none: then begin nothing).
  KeystreamWorkers(platform::BoundMethod qtk3, std::size_t count);
  // Stops the workers after the ranges they are on; every chunk begun must outlive them.
  ~KeystreamWorkers();
  KeystreamWorkers(const KeystreamWorkers &) = delete;
  KeystreamWorkers &operator=(const KeystreamWorkers &) = delete;

  // Starts deciphering chunk in place and returns at once: whole 256-byte blocks but a shorter
  // last one. previous is the ciphertext block before chunk (copied here), or empty when chunk
  // starts the stream; key is 256 bytes and must stay until the chunk is finished. Chunks are
  // taken in the order begun, a worker moving on to the next chunk while the others end the last
  // ranges of the one before, so that no worker waits for the slowest at every chunk.
  void Begin(std::span<std::uint8_t> chunk, std::span<const std::uint8_t> previous,
             std::span<const std::uint8_t> key);

  // Waits until the oldest chunk begun is deciphered; the calling thread runs the event pump
  // meanwhile and reports that chunk's blocks done so far to progress. After a worker's error the
  // workers skip what is left of every chunk begun, and this rethrows the error for each of them;
  // the chunks are then partly deciphered.
  void FinishOldest(const std::function<void(std::size_t)> &progress);

  // Begin and FinishOldest of one chunk, with no other chunk begun.
  void Decipher(std::span<std::uint8_t> chunk, std::span<const std::uint8_t> previous,
                std::span<const std::uint8_t> key,
                const std::function<void(std::size_t)> &progress);

  // The threads that work.
  std::size_t Count() const { return threads_.size(); }

  // Threads for the cores this process may use: one per core but the one the MD5 beside them
  // takes, or one per core when there are no more than two.
  static std::size_t DefaultCount();

private:
  // Blocks a worker takes at a time: small, so that the workers finish a chunk together even when
  // other programs slow some of them down.
  static constexpr std::size_t RangeBlocks = 32;

  struct Job {
    std::span<std::uint8_t> chunk;
    const std::uint8_t *key = nullptr;
    bool firstHasBefore = false;
    // The ciphertext block before each range, copied before any block is deciphered.
    std::vector<std::uint8_t> befores;
    std::size_t ranges = 0;
    std::size_t claimed = 0;  // ranges a worker has taken
    std::size_t finished = 0; // ranges done (or skipped after an error)
    std::atomic<std::size_t> blocksDone{0};
  };

  void Work();
  void DecipherRange(Job &job, std::size_t range);

  platform::BoundMethod qtk3_;
  std::vector<std::thread> threads_;

  std::mutex mutex_;
  std::condition_variable start_;
  std::condition_variable finished_;
  std::deque<Job> jobs_; // begun and not yet finished, oldest first
  bool stopping_ = false;
  std::atomic<bool> failed_{false};
  std::exception_ptr error_;
};

} // namespace quil::keys
