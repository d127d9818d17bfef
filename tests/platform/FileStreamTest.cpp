/*
 * Tests the file helpers that the streaming code rests on. AtomicFileWriter builds its bytes apart
 * from the target and puts them in place only on Commit. It keeps the old file's mode, and it
 * leaves no trace when abandoned or when a write fails. StreamFileRange reads a byte range in
 * chunks and passes each chunk through the stages given: AfterRead, then Transform (or
 * BeginTransform and FinishTransform on another thread), then Sink and BesideSink. The tests check
 * stage order, the two sinks running at once, how long a chunk lives, the recorded times, running
 * without threads and stopping on failure. Md5Stream is checked against the one-shot Md5.
 */
#include "FileStream.h"
#include "Files.h"
#include "Md5.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace quil::platform {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Counts everything in a folder, so a leftover temporary beside the target shows up as a second
// entry.
std::size_t EntriesIn(const fs::path &folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
}

// The value depends on both the low and the high bits of the index, so the pattern does not repeat
// every 256 bytes: byte 0 is 0 and byte 256 is (1792 + 1) mod 256 = 1. A chunk copied to the wrong
// place then differs from the expected bytes.
Bytes Counting(std::size_t n) {
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
  return bytes;
}

TEST(AtomicFileWriter, PiecesAndAHeadWrittenLastGiveTheWholeFile) {
  test::TempDir dir;
  const std::string target = dir / "out.qc";
  // The old file is longer than the new one, so any of its bytes left past the new end would show
  // in the comparison below.
  test::WriteFile(target, Bytes(1000, 0xEE)); // an older, longer file
  chmod(target.c_str(), 0604);
  {
    AtomicFileWriter writer(target);
    // The four zero bytes hold the head's place; WriteAt fills them only after the body has been
    // appended.
    writer.Append(Bytes(4, 0)); // room for the head
    writer.Append(Bytes{5, 6});
    writer.Append(Bytes{7});
    writer.WriteAt(0, Bytes{1, 2, 3, 4});
    EXPECT_EQ(test::ReadFile(target), Bytes(1000, 0xEE)) << "nothing in place before Commit";
    writer.Commit();
  }
  EXPECT_EQ(test::ReadFile(target), (Bytes{1, 2, 3, 4, 5, 6, 7}));
  struct stat info {};
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  // Only the permission bits are compared; the mode kept is the old file's 0604.
  EXPECT_EQ(info.st_mode & 07777, 0604u);
  EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST(AtomicFileWriter, AWriteThatFailsHalfWayLeavesTheTargetAsItWas) {
  test::TempDir dir;
  const std::string target = dir / "data";
  test::WriteFile(target, Bytes{9, 9, 9});
  {
    // The first Append of 60 bytes stays within the 100 given to DiskFullAfter; the second would
    // bring the total to 120 and is expected to throw.
    const test::DiskFullAfter full(100);
    AtomicFileWriter writer(target);
    writer.Append(Bytes(60, 1));
    EXPECT_THROW(writer.Append(Bytes(60, 2)), std::system_error);
  }
  EXPECT_EQ(test::ReadFile(target), (Bytes{9, 9, 9}));
  // The writer went out of scope without Commit, so whatever it wrote must have gone with it.
  EXPECT_EQ(EntriesIn(dir.path()), 1u) << "the temporary is gone";

  // Never committed: no file appears at all.
  {
    AtomicFileWriter writer(dir / "new");
    writer.Append(Bytes{1});
  }
  EXPECT_FALSE(fs::exists(dir / "new"));
  EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST(AtomicFileWriter, AppendFromCopiesARangeOfAnotherFile) {
  test::TempDir dir;
  const Bytes source = Counting(3 << 20); // more than one copy buffer
  test::WriteFile(dir / "source", source);
  const FileDescriptor in = OpenRegularFile(dir / "source");
  AtomicFileWriter writer(dir / "copy");
  // The range starts at offset 5 and is size - 97 bytes long, so it ends 92 bytes before the
  // file's end. Hence the expected slice runs from begin + 5 to end - 92.
  writer.AppendFrom(in.get(), 5, source.size() - 97);
  writer.Commit();
  EXPECT_EQ(test::ReadFile(dir / "copy"), Bytes(source.begin() + 5, source.end() - 92));
  AtomicFileWriter past(dir / "past");
  // Starting at the last byte and asking for 2 needs one byte past the end of the file.
  EXPECT_THROW(past.AppendFrom(in.get(), source.size() - 1, 2), std::system_error)
      << "a source shorter than asked";
}

// Past a few MB the disk is set writing on a thread of the writer's own while more comes.
TEST(AtomicFileWriter, AFileOfManyWritebackStepsIsWholeOrNotThere) {
  test::TempDir dir;
  // The 21 MiB are appended as seven pieces of 3 MiB; std::min would only shorten a last piece
  // that did not divide evenly.
  const Bytes data = Counting(21 << 20);
  const auto writeInPieces = [&](AtomicFileWriter &writer) {
    for (std::size_t at = 0; at < data.size(); at += 3 << 20)
      writer.Append(std::span(data).subspan(at, std::min<std::size_t>(3 << 20, data.size() - at)));
  };
  test::WriteFile(dir / "out", Bytes{1, 2, 3});
  {
    AtomicFileWriter writer(dir / "out");
    writeInPieces(writer);
    // The first byte is rewritten after all the pieces, which may already have been handed to the
    // disk.
    writer.WriteAt(0, Bytes{9});
    writer.Commit();
    // The file is read right after Commit, while the writer still exists, so it must already be
    // complete under its name.
    EXPECT_EQ(test::ReadFile(dir / "out").size(), data.size()) << "in place at once";
  }
  Bytes expected = data;
  expected[0] = 9;
  EXPECT_EQ(test::ReadFile(dir / "out"), expected);

  {
    AtomicFileWriter abandoned(dir / "abandoned");
    writeInPieces(abandoned);
  }
  EXPECT_FALSE(fs::exists(dir / "abandoned"));
  EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST(OpenRegularFile, RefusesWhatIsNotARegularFile) {
  test::TempDir dir;
  EXPECT_THROW(OpenRegularFile(dir.path().string()), std::system_error);
  EXPECT_THROW(OpenRegularFile(dir / "missing"), std::system_error);
  // A folder has no regular-file length, so the result tests false.
  EXPECT_FALSE(RegularFileLength(dir.path().string()));
  test::WriteFile(dir / "f", Bytes(17));
  EXPECT_EQ(RegularFileLength(dir / "f"), 17u);
  EXPECT_EQ(ReadFileHead(dir / "f", 5).size(), 5u);
  // Asking for more than the file holds gives only the 17 bytes there are.
  EXPECT_EQ(ReadFileHead(dir / "f", 50).size(), 17u);
}

TEST(StreamFileRange, EveryStageSeesEveryChunkInOrder) {
  test::TempDir dir;
  const Bytes data = Counting(10'000);
  test::WriteFile(dir / "in", data);
  const FileDescriptor in = OpenRegularFile(dir / "in");
  // The range is 9900 bytes long. At 256 it splits into 38 full chunks and one of 172; at 1000
  // into 9 chunks and one of 900; at 1 MiB it is a single chunk.
  for (const std::size_t chunk : {std::size_t{256}, std::size_t{1000}, std::size_t{1} << 20}) {
    Bytes seenByReader, transformed;
    Md5Stream md5;
    StreamFileRange(in.get(), 100, data.size() - 100,
                    {.AfterRead =
                         [&](std::span<const std::uint8_t> c) {
                           // AfterRead is compared with the plain bytes, so it must see each chunk
                           // before Transform changes it in place.
                           seenByReader.insert(seenByReader.end(), c.begin(), c.end());
                         },
                     .Transform =
                         [&](std::span<std::uint8_t> c) {
                           for (auto &b : c)
                             b ^= 0x5A;
                         },
                     .Sink =
                         [&](std::span<const std::uint8_t> c) {
                           md5.Update(c);
                           // Sink is compared with the XORed bytes, so it runs after Transform,
                           // and the MD5 of what it receives must match.
                           transformed.insert(transformed.end(), c.begin(), c.end());
                         }},
                    chunk);
    Bytes expected(data.begin() + 100, data.end());
    EXPECT_EQ(seenByReader, expected) << "chunk " << chunk;
    for (auto &b : expected)
      b ^= 0x5A;
    EXPECT_EQ(transformed, expected) << "chunk " << chunk;
    EXPECT_EQ(md5.Final(), Md5(expected));
  }
}

TEST(StreamFileRange, TheTwoSinksTakeEachChunkAtTheSameTime) {
  test::TempDir dir;
  const Bytes data = Counting(40 * 256);
  test::WriteFile(dir / "in", data);
  const FileDescriptor in = OpenRegularFile(dir / "in");
  // Each sink waits, for every chunk, until the other holds it too: one thread for both would
  // never get past the first chunk.
  std::mutex mutex;
  std::condition_variable changed;
  std::uint64_t arrivals[2] = {0, 0};
  bool timedOut = false;
  // A rendezvous for one sink. It takes this sink's next chunk number, wakes the other sink, then
  // waits up to 10 s for the other's count to pass that number. For chunk 0, Sink sets arrivals[0]
  // to 1 and waits for arrivals[1] > 0. If both ran on one thread, the first call would wait out
  // the timeout.
  const auto meet = [&](int self) {
    std::unique_lock lock(mutex);
    const std::uint64_t chunk = arrivals[self]++;
    changed.notify_all();
    // The flag only ever turns on, so a timeout at any of the 40 chunks shows in the single check
    // below.
    timedOut = timedOut || !changed.wait_for(lock, std::chrono::seconds(10),
                                             [&] { return arrivals[1 - self] > chunk; });
  };
  Bytes written, digested;
  StreamFileRange(in.get(), 0, data.size(),
                  {.Sink =
                       [&](std::span<const std::uint8_t> c) {
                         meet(0);
                         written.insert(written.end(), c.begin(), c.end());
                       },
                   .BesideSink =
                       [&](std::span<const std::uint8_t> c) {
                         meet(1);
                         digested.insert(digested.end(), c.begin(), c.end());
                       }},
                  256);
  EXPECT_FALSE(timedOut);
  EXPECT_EQ(written, data);
  EXPECT_EQ(digested, data);
}

TEST(StreamFileRange, AChunkStaysUntilTheSlowerSinkIsDoneAndItsTimeIsCounted) {
  test::TempDir dir;
  const Bytes data = Counting(30 * 256);
  test::WriteFile(dir / "in", data);
  const FileDescriptor in = OpenRegularFile(dir / "in");
  for (const bool slowBeside : {true, false}) {
    SCOPED_TRACE(slowBeside);
    // The slower sink reads its chunk only after a pause, by when the reader would have refilled
    // the slot had it gone by the faster one.
    const auto into = [](Bytes &bytes, int pauseMs) {
      return [&bytes, pauseMs](std::span<const std::uint8_t> c) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        bytes.insert(bytes.end(), c.begin(), c.end());
      };
    };
    Bytes sunk, besideSunk;
    StreamFileRange(in.get(), 0, data.size(),
                    {.Sink = into(sunk, slowBeside ? 0 : 5),
                     .BesideSink = into(besideSunk, slowBeside ? 5 : 0)},
                    256);
    EXPECT_EQ(sunk, data);
    EXPECT_EQ(besideSunk, data);
    const StreamTimes times = LastStreamTimes();
    // The slow stage paused 5 ms for each of the 30 chunks, so at least 0.15 s of busy time must
    // be counted for it.
    const StageSeconds slow = slowBeside ? times.besideSink : times.sink;
    EXPECT_GE(slow.busy, 0.15) << "30 pauses of 5 ms";
    EXPECT_GE(times.read.waiting, 0.05) << "the reader waits for free slots";
  }
}

// A transform on a thread of its own, as the deciphering workers are: chunks handed over are done
// in order, one at a time.
class TransformElsewhere {
public:
  // worker_ is declared last, so the mutex, queue and counters are built before the thread starts
  // running Work.
  TransformElsewhere() : worker_([this] { Work(); }) {}
  // stopping_ is set under the lock so Work sees it in its wait predicate. Work returns without
  // taking chunks still queued.
  ~TransformElsewhere() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
  }
  // mostAhead_ records the largest number of chunks begun but not yet finished. For example,
  // begun_ 3 with finished_ 1 gives 2.
  void Begin(std::span<std::uint8_t> chunk) {
    std::lock_guard lock(mutex_);
    queued_.push_back(chunk);
    ++begun_;
    mostAhead_ = std::max(mostAhead_, begun_ - finished_);
    changed_.notify_all();
  }
  // There is one worker taking chunks first in, first out, so done_ counts chunks completed in
  // order. Finish waits for the oldest chunk not yet finished.
  void Finish() {
    std::unique_lock lock(mutex_);
    const std::size_t oldest = finished_;
    changed_.wait(lock, [&] { return done_ > oldest; });
    // The chunk counts as finished before the failure is thrown, so a failed transform is still
    // one that was waited for.
    ++finished_;
    if (oldest == failAt_)
      throw std::runtime_error("engine failed");
  }
  std::size_t begun_ = 0, finished_ = 0, mostAhead_ = 0;
  // SIZE_MAX matches no chunk index, so by default nothing fails.
  std::size_t failAt_ = SIZE_MAX; // the chunk whose transform fails

private:
  // The lock is released for the pause and the XOR, so Begin and Finish can run while a chunk is
  // being worked on.
  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stopping_ || !queued_.empty(); });
      if (stopping_)
        return;
      const std::span<std::uint8_t> chunk = queued_.front();
      queued_.pop_front();
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      for (auto &b : chunk)
        b ^= 0x5A;
      lock.lock();
      ++done_;
      changed_.notify_all();
    }
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::span<std::uint8_t>> queued_;
  std::size_t done_ = 0;
  bool stopping_ = false;
  std::thread worker_;
};

TEST(StreamFileRange, ATransformElsewhereTakesChunksAheadAndEachIsWaitedFor) {
  test::TempDir dir;
  // 50 full chunks of 256 bytes and a last chunk of 17 bytes, 51 in all, as the count of finished
  // chunks below expects.
  const Bytes data = Counting(50 * 256 + 17);
  test::WriteFile(dir / "in", data);
  const FileDescriptor in = OpenRegularFile(dir / "in");
  Bytes expected = data;
  for (auto &b : expected)
    b ^= 0x5A;
  {
    TransformElsewhere transform;
    Bytes written;
    StreamFileRange(in.get(), 0, data.size(),
                    {.BeginTransform = [&](std::span<std::uint8_t> c) { transform.Begin(c); },
                     .FinishTransform = [&] { transform.Finish(); },
                     .Sink =
                         [&](std::span<const std::uint8_t> c) {
                           written.insert(written.end(), c.begin(), c.end());
                         }},
                    256);
    EXPECT_EQ(written, expected);
    EXPECT_EQ(transform.finished_, 51u);
    EXPECT_EQ(transform.mostAhead_, TransformDepth) << "works on the next chunk meanwhile";
  }
  // A failing write, or a failing transform: the chunks handed over are all waited for before the
  // slots go away.
  for (const bool writeFails : {true, false}) {
    SCOPED_TRACE(writeFails);
    TransformElsewhere transform;
    // Index 3 is the fourth chunk; its Finish throws.
    transform.failAt_ = writeFails ? SIZE_MAX : 3;
    const StreamStages stages{
        .BeginTransform = [&](std::span<std::uint8_t> c) { transform.Begin(c); },
        .FinishTransform = [&] { transform.Finish(); },
        .Sink =
            [&](std::span<const std::uint8_t>) {
              if (writeFails)
                throw std::system_error(ENOSPC, std::generic_category());
            }};
    EXPECT_ANY_THROW(StreamFileRange(in.get(), 0, data.size(), stages, 256));
    EXPECT_GT(transform.begun_, writeFails ? 0u : 4u);
    // Every chunk handed to Begin was waited for through Finish before StreamFileRange returned,
    // whichever stage failed.
    EXPECT_EQ(transform.finished_, transform.begun_);
  }
}

// The threads of this process now.
std::size_t ThreadsNow() {
  // Linux lists one entry per thread of the process under /proc/self/task.
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator{}));
}

// At the process limit a thread cannot start: whichever start fails, the stages run in turn on
// the caller's thread and see everything, and no thread is left behind. In a child, with an alarm:
// a hang or an abort ends only the child.
TEST(StreamFileRange, WithoutAThreadToStartTheStagesRunInTurn) {
  test::TempDir dir;
  const Bytes data = Counting(10'000);
  test::WriteFile(dir / "in", data);
  const FileDescriptor in = OpenRegularFile(dir / "in");
  Bytes expected = data;
  for (auto &b : expected)
    b ^= 0x5A;
  // 0 when every stage saw every byte in order; the transform elsewhere needs its thread first.
  const auto run = [&](bool elsewhere, std::size_t allowedStarts) {
    // The worker thread is started before the limit applies, so only the streamer's own starts are
    // counted and limited.
    std::optional<TransformElsewhere> transform;
    if (elsewhere)
      transform.emplace();
    Bytes read, sunk, beside;
    const auto append = [](Bytes &to) {
      return [&to](std::span<const std::uint8_t> c) { to.insert(to.end(), c.begin(), c.end()); };
    };
    StreamStages stages{
        .AfterRead = append(read), .Sink = append(sunk), .BesideSink = append(beside)};
    if (elsewhere) {
      stages.BeginTransform = [&](std::span<std::uint8_t> c) { transform->Begin(c); };
      stages.FinishTransform = [&] { transform->Finish(); };
    } else {
      stages.Transform = [](std::span<std::uint8_t> c) {
        for (auto &b : c)
          b ^= 0x5A;
      };
    }
    // The count is taken before streaming, so a thread the streamer leaves running shows as a
    // difference afterwards.
    const std::size_t threads = ThreadsNow();
    std::size_t starts = 0;
    {
      const test::ThreadLimitAfter limit(allowedStarts);
      StreamFileRange(in.get(), 0, data.size(), stages, 1000);
      starts = limit.StartsAsked();
    }
    if (read != data || sunk != expected || beside != expected)
      return 1;
    if (ThreadsNow() != threads)
      return 2;
    // Without a limit: the reader and the two sinks.
    return allowedStarts != test::ThreadLimitAfter::NoLimit || starts == 3 ? 0 : 3;
  };
  for (const bool elsewhere : {false, true}) {
    // Unlimited, the run must start exactly three threads and pass every check, which makes the
    // limited runs below meaningful.
    ASSERT_EQ(run(elsewhere, test::ThreadLimitAfter::NoLimit), 0) << "the threads start";
    // The first, the second or the last of the three starts fails.
    for (const std::size_t allowed : {0u, 1u, 2u}) {
      SCOPED_TRACE(testing::Message()
                   << (elsewhere ? "elsewhere, " : "in place, ") << allowed << " threads start");
      EXPECT_EQ(test::RunInChild([&] { return run(elsewhere, allowed); }, 20), 0)
          << "1: a stage missed bytes, 2: a thread left, 3: not three starts; 134: aborted, 142: "
             "hung";
    }
  }
}

TEST(StreamFileRange, AFailingStageOrAShortFileStopsAllStages) {
  test::TempDir dir;
  test::WriteFile(dir / "in", Counting(5000));
  const FileDescriptor in = OpenRegularFile(dir / "in");
  // With empty stages the read alone must fail, because the file ends 1000 bytes short of the
  // range.
  EXPECT_THROW(StreamFileRange(in.get(), 0, 6000, {}, 256), std::system_error)
      << "the file is shorter than the range";

  int sunk = 0;
  EXPECT_THROW(
      StreamFileRange(
          in.get(), 0, 5000,
          {.Transform = [](std::span<std::uint8_t>) { throw std::runtime_error("engine failed"); },
           .Sink = [&](std::span<const std::uint8_t>) { ++sunk; }},
          256),
      std::runtime_error);
  // The transform throws on the first chunk, so no chunk may reach the sink.
  EXPECT_EQ(sunk, 0);

  int transformed = 0;
  EXPECT_THROW(StreamFileRange(in.get(), 0, 5000,
                               {.Transform = [&](std::span<std::uint8_t>) { ++transformed; },
                                .Sink =
                                    [](std::span<const std::uint8_t>) {
                                      throw std::system_error(ENOSPC, std::generic_category());
                                    }},
                               256),
               std::system_error);
  EXPECT_LE(transformed, 20) << "stops instead of running to the end";

  // A failing sink beside the write stops the write too.
  int written = 0;
  EXPECT_THROW(StreamFileRange(in.get(), 0, 5000,
                               {.Sink = [&](std::span<const std::uint8_t>) { ++written; },
                                .BesideSink =
                                    [](std::span<const std::uint8_t>) {
                                      throw std::runtime_error("digest failed");
                                    }},
                               256),
               std::runtime_error);
  // The 5000 bytes make 20 chunks of 256 (19 full and one of 136); the write may see at most half
  // of them.
  EXPECT_LE(written, 10) << "stops instead of running to the end";
}

TEST(Md5Stream, PiecesGiveTheDigestOfTheWhole) {
  const Bytes data = Counting(1000);
  Md5Stream md5;
  // The pieces are 1, 500 and 499 bytes, none of them a multiple of MD5's 64-byte block, so
  // partial blocks must carry over between Update calls.
  md5.Update(std::span(data).first(1));
  md5.Update(std::span(data).subspan(1, 500));
  md5.Update(std::span(data).subspan(501));
  EXPECT_EQ(md5.Final(), Md5(data));
  Md5Stream empty;
  const Md5Digest nothing = empty.Final();
  // The digest of zero bytes is MD5's well-known value for empty input.
  EXPECT_EQ(test::ToHex(Bytes(nothing.begin(), nothing.end())), "D41D8CD98F00B204E9800998ECF8427E");
}

} // namespace
} // namespace quil::platform
