#include "FileStream.h"

#include "Files.h"
#include "Hooks.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace quil::platform {
namespace {

// Chunks in flight: one for each stage and two to spare, so that a write that stalls for a moment
// does not hold up the reading and the transform.
constexpr std::size_t Slots = 6;

using Clock = std::chrono::steady_clock;

thread_local StreamTimes lastTimes;

// Adds the seconds from its making to its end to a stage's count.
class Timed {
public:
  explicit Timed(double &seconds) : seconds_(seconds), start_(Clock::now()) {}
  ~Timed() { seconds_ += std::chrono::duration<double>(Clock::now() - start_).count(); }
  Timed(const Timed &) = delete;
  Timed &operator=(const Timed &) = delete;

private:
  double &seconds_;
  Clock::time_point start_;
};

// The memory of the slots, in one mapping that may take huge pages: memory new to the process
// costs a page fault for every 4 KB page touched first, about a tenth of a second for the
// decryption's slots, but one fault for every 2 MB page.
class SlotMemory {
public:
  explicit SlotMemory(std::size_t bytes) : bytes_(bytes) {
    memory_ = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory_ == MAP_FAILED)
      throw std::bad_alloc();
    madvise(memory_, bytes_, MADV_HUGEPAGE); // a hint: without huge pages, small ones
  }
  ~SlotMemory() { munmap(memory_, bytes_); }
  SlotMemory(const SlotMemory &) = delete;
  SlotMemory &operator=(const SlotMemory &) = delete;
  std::uint8_t *Data() const { return static_cast<std::uint8_t *>(memory_); }

private:
  std::size_t bytes_;
  void *memory_;
};

class Pipeline {
public:
  Pipeline(int fd, std::uint64_t offset, std::uint64_t length, const StreamStages &stages,
           std::size_t chunkSize)
      : fd_(fd), offset_(offset), length_(length), stages_(stages), chunkSize_(chunkSize),
        chunks_((length + chunkSize - 1) / chunkSize),
        slotSize_(static_cast<std::size_t>(std::min<std::uint64_t>(chunkSize, length))),
        slots_(Slots * slotSize_) {
    // A stage that is not there has passed every chunk.
    if (!stages_.Sink)
      sunk_ = chunks_;
    if (!stages_.BesideSink)
      besideSunk_ = chunks_;
  }

  void Run() {
    std::vector<std::thread> threads;
    if (StartThreads(threads)) {
      Guard([this] { TransformAll(); });
      for (std::thread &thread : threads)
        thread.join();
    } else {
      Guard([this] { RunInTurn(); });
    }
    lastTimes = times_;
    if (error_)
      std::rethrow_exception(error_);
  }

private:
  std::size_t SizeOf(std::uint64_t chunk) const {
    return static_cast<std::size_t>(
        std::min<std::uint64_t>(chunkSize_, length_ - chunk * chunkSize_));
  }
  std::span<std::uint8_t> Chunk(std::uint64_t chunk) {
    return {slots_.Data() + chunk % Slots * slotSize_, SizeOf(chunk)};
  }

  // Runs a stage; its error stops every stage.
  template <typename Stage> void Guard(Stage stage) {
    try {
      stage();
    } catch (...) {
      std::lock_guard lock(mutex_);
      if (!error_)
        error_ = std::current_exception();
      changed_.notify_all();
    }
  }

  // Waits under lock until ready() or an error; false on an error.
  template <typename Ready> bool Await(std::unique_lock<std::mutex> &lock, Ready ready) {
    changed_.wait(lock, [&] { return error_ || ready(); });
    return !error_;
  }

  void Advance(std::uint64_t &counter) {
    std::lock_guard lock(mutex_);
    ++counter;
    changed_.notify_all();
  }

  // A slot is free again once both sinks are done with its chunk; without sinks, once the
  // transform is.
  std::uint64_t Done() const { return std::min({transformed_, sunk_, besideSunk_}); }

  // Starts the sinks, which stay idle until a chunk is transformed, and then the reader. When a
  // thread cannot start (the process may be at its limit), the sinks started are stopped and
  // joined before any stage has seen a chunk: false, and no thread is left.
  bool StartThreads(std::vector<std::thread> &threads) {
    try {
      if (stages_.Sink)
        threads.emplace_back(
            [this] { Guard([this] { SinkAll(stages_.Sink, sunk_, times_.sink); }); });
      if (stages_.BesideSink)
        threads.emplace_back([this] {
          Guard([this] { SinkAll(stages_.BesideSink, besideSunk_, times_.besideSink); });
        });
      threads.emplace_back([this] { Guard([this] { ReadAll(); }); });
      return true;
    } catch (...) {
      {
        std::lock_guard lock(mutex_);
        error_ = std::current_exception(); // stops the sinks
      }
      changed_.notify_all();
      for (std::thread &thread : threads)
        thread.join();
      threads.clear();
      error_ = nullptr; // no stage has failed
      return false;
    }
  }

  // Every stage on the caller's thread, one chunk after the other, when the threads could not
  // start: slower, but the result is the same.
  void RunInTurn() {
    for (std::uint64_t chunk = 0; chunk < chunks_; ++chunk) {
      const std::span<std::uint8_t> data = Chunk(chunk);
      ReadChunk(chunk);
      if (stages_.BeginTransform) {
        stages_.BeginTransform(data);
        stages_.FinishTransform();
      } else if (stages_.Transform) {
        stages_.Transform(data);
      }
      PumpEvents();
      if (stages_.Sink)
        stages_.Sink(data);
      if (stages_.BesideSink)
        stages_.BesideSink(data);
    }
  }

  void ReadAll() {
    for (std::uint64_t chunk = 0; chunk < chunks_; ++chunk) {
      {
        const Timed waiting(times_.read.waiting);
        std::unique_lock lock(mutex_);
        if (!Await(lock, [&] { return chunk - Done() < Slots; }))
          return;
      }
      {
        const Timed busy(times_.read.busy);
        ReadChunk(chunk);
      }
      Advance(read_);
    }
  }

  // Reads chunk into its slot and hands it to AfterRead.
  void ReadChunk(std::uint64_t chunk) {
    const std::span<std::uint8_t> out = Chunk(chunk);
    ReadExactlyAt(fd_, offset_ + chunk * chunkSize_, out, "read");
    if (stages_.AfterRead)
      stages_.AfterRead(out);
  }

  void TransformAll() {
    if (stages_.BeginTransform) {
      TransformAhead();
      return;
    }
    for (std::uint64_t chunk = 0; chunk < chunks_; ++chunk) {
      if (!AwaitRead(chunk))
        return;
      if (stages_.Transform) {
        const Timed busy(times_.transform.busy);
        stages_.Transform(Chunk(chunk));
      }
      PumpEvents();
      Advance(transformed_);
    }
  }

  // Hands every chunk read to the transform, up to TransformDepth ahead of the oldest not yet
  // done, and waits for the oldest when no more can be handed over.
  void TransformAhead() {
    std::uint64_t begun = 0, finished = 0;
    try {
      while (finished < chunks_) {
        while (begun < chunks_ && begun - finished < TransformDepth &&
               (begun == finished ? AwaitRead(begun) : IsRead(begun))) {
          stages_.BeginTransform(Chunk(begun));
          ++begun;
        }
        if (begun == finished)
          return; // another stage failed
        {
          const Timed busy(times_.transform.busy);
          ++finished; // waited for also when it fails
          stages_.FinishTransform();
        }
        PumpEvents();
        Advance(transformed_);
      }
    } catch (...) {
      FinishQuietly(finished, begun);
      throw;
    }
    FinishQuietly(finished, begun);
  }

  // Waits for the chunks handed to the transform from finished to begun, after a failure.
  void FinishQuietly(std::uint64_t finished, std::uint64_t begun) {
    for (; finished < begun; ++finished) {
      try {
        stages_.FinishTransform();
      } catch (...) { // the first error is the one told
      }
    }
  }

  bool IsRead(std::uint64_t chunk) {
    std::lock_guard lock(mutex_);
    return !error_ && chunk < read_;
  }

  // Waits for chunk to be read, running the event pump so that the window stays live while the
  // disk is slow; false on an error.
  bool AwaitRead(std::uint64_t chunk) {
    const Timed waiting(times_.transform.waiting);
    for (;;) {
      std::unique_lock lock(mutex_);
      if (error_)
        return false;
      if (chunk < read_)
        return true;
      changed_.wait_for(lock, std::chrono::milliseconds(PumpIntervalMs));
      lock.unlock();
      PumpEvents();
    }
  }

  void SinkAll(const std::function<void(std::span<const std::uint8_t>)> &sink,
               std::uint64_t &counter, StageSeconds &times) {
    for (std::uint64_t chunk = 0; chunk < chunks_; ++chunk) {
      {
        const Timed waiting(times.waiting);
        std::unique_lock lock(mutex_);
        if (!Await(lock, [&] { return chunk < transformed_; }))
          return;
      }
      {
        const Timed busy(times.busy);
        sink(Chunk(chunk));
      }
      Advance(counter);
    }
  }

  const int fd_;
  const std::uint64_t offset_;
  const std::uint64_t length_;
  const StreamStages &stages_;
  const std::size_t chunkSize_;
  const std::uint64_t chunks_;
  const std::size_t slotSize_;
  SlotMemory slots_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t read_ = 0;        // chunks read
  std::uint64_t transformed_ = 0; // chunks through the transform
  std::uint64_t sunk_ = 0;        // chunks through Sink
  std::uint64_t besideSunk_ = 0;  // chunks through BesideSink
  std::exception_ptr error_;
  StreamTimes times_; // each stage writes its own
};

} // namespace

StreamTimes LastStreamTimes() { return lastTimes; }

void StreamFileRange(int fd, std::uint64_t offset, std::uint64_t length, const StreamStages &stages,
                     std::size_t chunkSize) {
  lastTimes = {};
  if (length == 0)
    return;
  Pipeline(fd, offset, length, stages, chunkSize).Run();
}

} // namespace quil::platform
