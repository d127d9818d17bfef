#include "KeystreamWorkers.h"

#include "Hooks.h"

#include <sched.h>

#include <algorithm>
#include <chrono>

namespace quil::keys {
namespace {

constexpr std::size_t BlockSize = 256;

} // namespace

KeystreamWorkers::KeystreamWorkers(platform::BoundMethod qtk3, std::size_t count)
    : qtk3_(std::move(qtk3)) {
  for (std::size_t i = 0; i < std::max<std::size_t>(count, 1); ++i)
    threads_.emplace_back([this] { Work(); });
}

KeystreamWorkers::~KeystreamWorkers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  start_.notify_all();
  for (std::thread &thread : threads_)
    thread.join();
}

std::size_t KeystreamWorkers::DefaultCount() {
  // The cores this process may run on (taskset narrows them), not all the machine has.
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  const int cores = sched_getaffinity(0, sizeof cpus, &cpus) == 0
                        ? CPU_COUNT(&cpus)
                        : static_cast<int>(std::thread::hardware_concurrency());
  // With many cores one is left to the MD5 beside the workers; with one or two, every core works.
  return static_cast<std::size_t>(cores > 2 ? cores - 1 : std::max(cores, 1));
}

void KeystreamWorkers::Decipher(std::span<std::uint8_t> chunk,
                                std::span<const std::uint8_t> previous,
                                std::span<const std::uint8_t> key,
                                const std::function<void(std::size_t)> &progress) {
  const std::size_t blocks = (chunk.size() + BlockSize - 1) / BlockSize;
  if (blocks == 0)
    return;
  {
    std::lock_guard lock(mutex_);
    chunk_ = chunk;
    key_ = key.data();
    blocksDone_ = 0;
    failed_ = false;
    error_ = nullptr;
    ranges_ = (blocks + RangeBlocks - 1) / RangeBlocks;
    nextRange_ = 0;
    firstHasBefore_ = !previous.empty();
    befores_.resize(ranges_ * BlockSize);
    if (firstHasBefore_)
      std::copy_n(previous.begin(), BlockSize, befores_.begin());
    for (std::size_t r = 1; r < ranges_; ++r)
      std::copy_n(chunk.begin() + static_cast<std::ptrdiff_t>((r * RangeBlocks - 1) * BlockSize),
                  BlockSize, befores_.begin() + static_cast<std::ptrdiff_t>(r * BlockSize));
    running_ = threads_.size();
    ++generation_;
  }
  start_.notify_all();

  std::unique_lock lock(mutex_);
  while (running_ > 0) {
    finished_.wait_for(lock, std::chrono::milliseconds(platform::PumpIntervalMs));
    lock.unlock();
    platform::PumpEvents();
    progress(blocksDone_.load());
    lock.lock();
  }
  progress(blocksDone_.load());
  if (error_)
    std::rethrow_exception(error_);
}

void KeystreamWorkers::Work() {
  std::uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      start_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_)
        return;
      seen = generation_;
    }
    try {
      for (std::size_t range = nextRange_++; range < ranges_ && !failed_; range = nextRange_++)
        DecipherRange(range);
    } catch (...) {
      failed_ = true;
      std::lock_guard lock(mutex_);
      if (!error_)
        error_ = std::current_exception();
    }
    std::lock_guard lock(mutex_);
    if (--running_ == 0)
      finished_.notify_all();
  }
}

// Back to front, so that the ciphertext block before each block is still there when it is read.
void KeystreamWorkers::DecipherRange(std::size_t range) {
  const std::size_t first = range * RangeBlocks;
  const std::size_t end =
      std::min(first + RangeBlocks, (chunk_.size() + BlockSize - 1) / BlockSize);
  platform::Bytes feedback(BlockSize);
  for (std::size_t i = end; i-- > first;) {
    const std::uint8_t *before = i > first ? chunk_.data() + (i - 1) * BlockSize
                                 : range > 0 || firstHasBefore_
                                     ? befores_.data() + range * BlockSize
                                     : nullptr;
    for (std::size_t j = 0; j < BlockSize; ++j)
      feedback[j] = before == nullptr ? key_[j] : static_cast<std::uint8_t>(before[j] ^ key_[j]);
    const platform::Bytes stream = qtk3_.Call({&feedback});
    std::uint8_t *block = chunk_.data() + i * BlockSize;
    const std::size_t width = std::min(BlockSize, chunk_.size() - i * BlockSize);
    for (std::size_t j = 0; j < width; ++j)
      block[j] ^= stream[j];
    blocksDone_.fetch_add(1, std::memory_order_relaxed);
  }
  std::fill(feedback.begin(), feedback.end(), 0);
}

} // namespace quil::keys
