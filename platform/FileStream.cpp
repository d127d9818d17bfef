#include "FileStream.h"

#include "Hooks.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace quil::platform {
namespace {

// Chunks in flight: enough for each stage to have one while the next is being read.
constexpr std::size_t Slots = 4;

class Pipeline {
public:
  Pipeline(int fd, std::uint64_t offset, std::uint64_t length, const StreamStages &stages,
           std::size_t chunkSize)
      : fd_(fd), offset_(offset), length_(length), stages_(stages), chunkSize_(chunkSize),
        chunks_((length + chunkSize - 1) / chunkSize) {
    for (auto &slot : slots_)
      slot.resize(static_cast<std::size_t>(std::min<std::uint64_t>(chunkSize, length)));
  }

  void Run() {
    std::thread reader([this] { Guard([this] { ReadAll(); }); });
    std::thread sink;
    if (stages_.Sink)
      sink = std::thread([this] { Guard([this] { SinkAll(); }); });
    Guard([this] { TransformAll(); });
    reader.join();
    if (sink.joinable())
      sink.join();
    if (error_)
      std::rethrow_exception(error_);
  }

private:
  std::size_t SizeOf(std::uint64_t chunk) const {
    return static_cast<std::size_t>(
        std::min<std::uint64_t>(chunkSize_, length_ - chunk * chunkSize_));
  }
  std::span<std::uint8_t> Chunk(std::uint64_t chunk) {
    return {slots_[chunk % Slots].data(), SizeOf(chunk)};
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

  void ReadAll() {
    for (std::uint64_t chunk = 0; chunk < chunks_; ++chunk) {
      {
        std::unique_lock lock(mutex_);
        if (!Await(lock, [&] { return chunk - done_ < Slots; }))
          return;
      }
      const std::span<std::uint8_t> out = Chunk(chunk);
      std::size_t got = 0;
      while (got < out.size()) {
        const ssize_t n = pread(fd_, out.data() + got, out.size() - got,
                                static_cast<off_t>(offset_ + chunk * chunkSize_ + got));
        if (n < 0 && errno == EINTR)
          continue;
        if (n < 0)
          throw std::system_error(errno, std::generic_category(), "read");
        if (n == 0) // the file is shorter than it was
          throw std::system_error(EIO, std::generic_category(), "read");
        got += static_cast<std::size_t>(n);
      }
      if (stages_.AfterRead)
        stages_.AfterRead(out);
      Advance(read_);
    }
  }

  void TransformAll() {
    for (std::uint64_t chunk = 0; chunk < chunks_; ++chunk) {
      for (;;) {
        std::unique_lock lock(mutex_);
        if (error_)
          return;
        if (chunk < read_)
          break;
        // Keep the window live while the disk is slow.
        changed_.wait_for(lock, std::chrono::milliseconds(PumpIntervalMs));
        lock.unlock();
        PumpEvents();
      }
      if (stages_.Transform)
        stages_.Transform(Chunk(chunk));
      PumpEvents();
      Advance(transformed_);
      if (!stages_.Sink)
        Advance(done_);
    }
  }

  void SinkAll() {
    for (std::uint64_t chunk = 0; chunk < chunks_; ++chunk) {
      {
        std::unique_lock lock(mutex_);
        if (!Await(lock, [&] { return chunk < transformed_; }))
          return;
      }
      stages_.Sink(Chunk(chunk));
      Advance(done_);
    }
  }

  const int fd_;
  const std::uint64_t offset_;
  const std::uint64_t length_;
  const StreamStages &stages_;
  const std::size_t chunkSize_;
  const std::uint64_t chunks_;
  std::vector<std::uint8_t> slots_[Slots];

  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t read_ = 0;        // chunks read
  std::uint64_t transformed_ = 0; // chunks through the transform
  std::uint64_t done_ = 0;        // chunks whose slot is free again
  std::exception_ptr error_;
};

} // namespace

void StreamFileRange(int fd, std::uint64_t offset, std::uint64_t length, const StreamStages &stages,
                     std::size_t chunkSize) {
  if (length == 0)
    return;
  Pipeline(fd, offset, length, stages, chunkSize).Run();
}

} // namespace quil::platform
