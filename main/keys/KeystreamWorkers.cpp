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
    : qtk3_(std::move(qtk3)), ranges_(std::max<std::size_t>(count, 1)) {
  for (std::size_t i = 0; i < ranges_.size(); ++i)
    threads_.emplace_back([this, i] { Work(i); });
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
  return cores > 2 ? static_cast<std::size_t>(cores - 1) : 1;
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
    // Contiguous ranges; the block before each range is copied now, before any is deciphered.
    const std::size_t count = ranges_.size();
    for (std::size_t i = 0; i < count; ++i) {
      Range &range = ranges_[i];
      range.first = blocks * i / count;
      range.end = blocks * (i + 1) / count;
      if (range.first == 0)
        range.before.assign(previous.begin(), previous.end());
      else
        range.before.assign(chunk.begin() +
                                static_cast<std::ptrdiff_t>((range.first - 1) * BlockSize),
                            chunk.begin() + static_cast<std::ptrdiff_t>(range.first * BlockSize));
    }
    running_ = count;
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

void KeystreamWorkers::Work(std::size_t index) {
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
      DecipherRange(ranges_[index]);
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
void KeystreamWorkers::DecipherRange(const Range &range) {
  platform::Bytes feedback(BlockSize);
  for (std::size_t i = range.end; i-- > range.first;) {
    if (failed_)
      return;
    const std::uint8_t *before = i == range.first
                                     ? (range.before.empty() ? nullptr : range.before.data())
                                     : chunk_.data() + (i - 1) * BlockSize;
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
