// Streams a range of a file through stages that run side by side, in bounded memory: a reader
// thread, the caller's thread and up to two sink threads. Every chunk passes the stages in order;
// the two sinks take the same chunk at the same time.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace quil::platform {

struct StreamStages {
  // On the reader thread, right after a chunk was read (for example a digest of the input).
  std::function<void(std::span<const std::uint8_t>)> AfterRead = {};
  // On the caller's thread, in place (for example the block cipher, which pumps events).
  std::function<void(std::span<std::uint8_t>)> Transform = {};
  // In place of Transform, a transform that works elsewhere (for example on worker threads) on up
  // to TransformDepth chunks at once: BeginTransform hands it a chunk and returns at once, and
  // FinishTransform waits on the caller's thread (where it may run the event pump) until the
  // oldest chunk handed over is done. Every chunk handed over is waited for, also when a stage
  // fails.
  std::function<void(std::span<std::uint8_t>)> BeginTransform = {};
  std::function<void()> FinishTransform = {};
  // On a thread of its own, after the transform (for example the write of the output).
  std::function<void(std::span<const std::uint8_t>)> Sink = {};
  // On another thread, after the transform and beside Sink, which it must not change the chunk
  // for (for example a digest of the output while Sink writes it).
  std::function<void(std::span<const std::uint8_t>)> BesideSink = {};
};

inline constexpr std::size_t StreamChunkSize = 1 << 20;
inline constexpr std::size_t TransformDepth = 2;

// Passes length bytes of fd from offset through the stages, in chunks of chunkSize bytes (the
// last may be shorter). Empty stages are skipped. While the caller's thread waits for the reader
// it runs the event pump, so the window stays live on a slow disk. The first error of any stage
// (a read error, or the file shorter than length, as std::system_error) stops all of them and is
// rethrown here once the threads have ended. When a thread cannot start (the process is at its
// limit), every stage runs in turn on the caller's thread instead.
void StreamFileRange(int fd, std::uint64_t offset, std::uint64_t length, const StreamStages &stages,
                     std::size_t chunkSize = StreamChunkSize);

// Seconds a stage spent at its work, and waiting for the stage before it (the reader: for a free
// slot).
struct StageSeconds {
  double busy = 0;
  double waiting = 0;
};
struct StreamTimes {
  StageSeconds read, transform, sink, besideSink;
};

// The stage times of the last StreamFileRange that ran on the calling thread, for benchmarks.
StreamTimes LastStreamTimes();

} // namespace quil::platform
