/*
 * Deciphers cipher-feedback chunks in place on worker threads. Begin queues a Job split into
 * ranges of RangeBlocks blocks, first copying the ciphertext block before each range. Workers
 * claim ranges from the oldest job that has any left, decipher them outside mutex_, and signal
 * finished_ when a job's last range ends. FinishOldest waits for the front job while pumping
 * events, then removes it and rethrows any recorded error.
 */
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
  // At least one thread is tried, even for a count of 0; a failed start keeps the threads already
  // running, so Count() may be smaller.
  for (std::size_t i = 0; i < std::max<std::size_t>(count, 1); ++i) {
    try {
      threads_.emplace_back([this] { Work(); });
    } catch (...) {
      return; // the process may be at its thread limit: those started do the work
    }
  }
}

KeystreamWorkers::~KeystreamWorkers() {
  {
    std::lock_guard lock(mutex_);
    // Workers check stopping_ before claiming a range, so each ends its current range and returns,
    // even with jobs still queued.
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
  // For example, 8 cores give 7 threads, 2 give 2, and a count of 0 gives 1.
  const int cores = sched_getaffinity(0, sizeof cpus, &cpus) == 0
                        ? CPU_COUNT(&cpus)
                        : static_cast<int>(std::thread::hardware_concurrency());
  // With many cores one is left to the MD5 beside the workers; with one or two, every core works.
  return static_cast<std::size_t>(cores > 2 ? cores - 1 : std::max(cores, 1));
}

void KeystreamWorkers::Begin(std::span<std::uint8_t> chunk, std::span<const std::uint8_t> previous,
                             std::span<const std::uint8_t> key) {
  // Rounded up: 1000 bytes make 4 blocks, the last of 232 bytes; 100 blocks make 4 ranges.
  const std::size_t blocks = (chunk.size() + BlockSize - 1) / BlockSize;
  {
    std::lock_guard lock(mutex_);
    if (jobs_.empty()) { // a fresh start after an error
      failed_ = false;
      error_ = nullptr;
    }
    Job &job = jobs_.emplace_back();
    job.chunk = chunk;
    job.key = key.data();
    job.ranges = (blocks + RangeBlocks - 1) / RangeBlocks;
    job.firstHasBefore = !previous.empty();
    // Slot r holds block r*32-1, the last block of range r-1, copied before the notify so no
    // worker has deciphered it yet; slot 0 takes previous, which needs 256 bytes.
    job.befores.resize(job.ranges * BlockSize);
    if (job.firstHasBefore && job.ranges > 0)
      std::copy_n(previous.begin(), BlockSize, job.befores.begin());
    for (std::size_t r = 1; r < job.ranges; ++r)
      std::copy_n(chunk.begin() + static_cast<std::ptrdiff_t>((r * RangeBlocks - 1) * BlockSize),
                  BlockSize, job.befores.begin() + static_cast<std::ptrdiff_t>(r * BlockSize));
  }
  start_.notify_all();
}

void KeystreamWorkers::FinishOldest(const std::function<void(std::size_t)> &progress) {
  std::unique_lock lock(mutex_);
  // jobs_ must not be empty; the reference survives Begin appending, as a deque's emplace_back
  // keeps references to its elements.
  Job &job = jobs_.front();
  while (job.finished < job.ranges) {
    // The timeout runs the pump even without a notify, and workers go on while the lock is
    // dropped.
    finished_.wait_for(lock, std::chrono::milliseconds(platform::PumpIntervalMs));
    lock.unlock();
    platform::PumpEvents();
    progress(job.blocksDone.load());
    lock.lock();
  }
  const std::size_t done = job.blocksDone.load();
  jobs_.pop_front();
  // error_ stays until a Begin finds the queue empty, so every chunk finished after a failure
  // rethrows it.
  const std::exception_ptr error = failed_ ? error_ : nullptr;
  lock.unlock();
  progress(done);
  if (error)
    std::rethrow_exception(error);
}

void KeystreamWorkers::Decipher(std::span<std::uint8_t> chunk,
                                std::span<const std::uint8_t> previous,
                                std::span<const std::uint8_t> key,
                                const std::function<void(std::size_t)> &progress) {
  Begin(chunk, previous, key);
  FinishOldest(progress);
}

void KeystreamWorkers::Work() {
  for (;;) {
    Job *job = nullptr;
    std::size_t range = 0;
    {
      std::unique_lock lock(mutex_);
      const auto open = [&] {
        return std::find_if(jobs_.begin(), jobs_.end(),
                            [](const Job &j) { return j.claimed < j.ranges; });
      };
      start_.wait(lock, [&] { return stopping_ || open() != jobs_.end(); });
      if (stopping_)
        return;
      job = &*open();
      range = job->claimed++;
    }
    try {
      // A skipped range still counts as finished, so FinishOldest does not wait on it.
      if (!failed_)
        DecipherRange(*job, range);
    } catch (...) {
      std::lock_guard lock(mutex_);
      if (!failed_.exchange(true))
        error_ = std::current_exception();
    }
    std::lock_guard lock(mutex_);
    if (++job->finished == job->ranges)
      finished_.notify_all();
  }
}

// Back to front, so that the ciphertext block before each block is still there when it is read.
void KeystreamWorkers::DecipherRange(Job &job, std::size_t range) {
  const std::span<std::uint8_t> chunk = job.chunk;
  const std::uint8_t *key = job.key;
  const std::size_t first = range * RangeBlocks;
  const std::size_t end = std::min(first + RangeBlocks, (chunk.size() + BlockSize - 1) / BlockSize);
  platform::Bytes feedback(BlockSize);
  for (std::size_t i = end; i-- > first;) {
    // Blocks before i in this range are still ciphertext because the loop runs backwards. A
    // range's first block uses its befores copy, and the stream's first block uses the key alone.
    const std::uint8_t *before = i > first ? chunk.data() + (i - 1) * BlockSize
                                 : range > 0 || job.firstHasBefore
                                     ? job.befores.data() + range * BlockSize
                                     : nullptr;
    std::uint8_t *__restrict in = feedback.data();
    if (before == nullptr)
      std::copy_n(key, BlockSize, in);
    else
      for (std::size_t j = 0; j < BlockSize; ++j)
        in[j] = before[j] ^ key[j];
    const platform::Bytes stream = qtk3_.Call({&feedback});
    std::uint8_t *__restrict block = chunk.data() + i * BlockSize;
    const std::uint8_t *__restrict keystream = stream.data();
    // Only the last block may be short: with 1000 bytes, block 3 takes 232.
    const std::size_t width = std::min(BlockSize, chunk.size() - i * BlockSize);
    for (std::size_t j = 0; j < width; ++j)
      block[j] ^= keystream[j];
    job.blocksDone.fetch_add(1, std::memory_order_relaxed);
  }
  std::fill(feedback.begin(), feedback.end(), 0);
}

} // namespace quil::keys
