/*
 * Checks the keys library's digests and block cipher against known values and against results
 * rebuilt here from the engine's QTK3 call. It covers the MD5 digest, the 256-byte Digest256, the
 * whole-array EncryptBlocks and DecryptBlocks, and BlockCipherStream fed in block-aligned chunks,
 * on worker threads and with failing engines or failing thread starts. The cipher functions write
 * the BlocksDone and BlocksTotal progress counters in Shared(), so each check sets them to known
 * values first and reads them afterwards. StirringPump stands in for the event pump to watch those
 * counters while a stream runs.
 */
#include "Digests.h"
#include "KeysTestSupport.h"

#include <gtest/gtest.h>

#include "Hooks.h"

#include <algorithm>
#include <stdexcept>

namespace quil::keys::test {
namespace {

using quil::test::ToHex;

class DigestsTest : public KeysTest {
protected:
  DigestsTest() : KeysTest(false) {}

  // Deterministic test bytes. The i >> 8 term shifts each 256-byte block by its index, so no block
  // repeats the one before it: with salt 3, byte 0 is 3 and byte 256 is (3328 + 3 + 1) mod 256 =
  // 4.
  static Bytes Pattern(std::size_t n, std::uint8_t salt) {
    Bytes data(n);
    for (std::size_t i = 0; i < n; ++i)
      data[i] = static_cast<std::uint8_t>(i * 13 + salt + (i >> 8));
    return data;
  }
  // Runs the engine's QTK3 call directly, so the tests can rebuild what Digest256 and the cipher
  // should give.
  static Bytes Qtk3(const Bytes &in) { return Engine().Call("QTK3", {&in}); }
};

TEST_F(DigestsTest, DigestBytesIsMd5AndRefusesEmptyData) {
  const Bytes abc{'a', 'b', 'c'};
  EXPECT_EQ(ToHex(DigestBytes(abc)), "900150983CD24FB0D6963F7D28E17F72");
  // Empty input is refused by both digests with std::out_of_range rather than digested.
  EXPECT_THROW(DigestBytes(Bytes{}), std::out_of_range);
  EXPECT_THROW(Digest256(Bytes{}), std::out_of_range);
}

TEST_F(DigestsTest, Digest256KnownValues) {
  const Bytes abc{'a', 'b', 'c'};
  const Bytes d = Digest256(abc);
  ASSERT_EQ(d.size(), 256u);
  // Only the first 16 of the 256 digest bytes are compared.
  EXPECT_EQ(ToHex(Bytes(d.begin(), d.begin() + 16)), "8218F95CEBC9003D85C3F41546935691");

  // 600 bytes make two full 256-byte blocks and a partial one of 88.
  Bytes counting(600);
  for (std::size_t i = 0; i < counting.size(); ++i)
    counting[i] = static_cast<std::uint8_t>(i % 256);
  const Bytes e = Digest256(counting);
  ASSERT_EQ(e.size(), 256u);
  EXPECT_EQ(ToHex(Bytes(e.begin(), e.begin() + 16)), "EA9A1ACBFF4793A2BA09F30615ECC0FB")
      << "both chaining steps use the last block";
}

TEST_F(DigestsTest, Digest256OfTwoBlocksChainsTheSecondBlockOnce) {
  // The digest is rebuilt as MD5 of the data followed by the data, zero-padded to 512 bytes. A
  // length of 241 gives 16 + 241 = 257 bytes, just into the second block, and 496 fills it
  // exactly.
  for (std::size_t n : {241u, 496u}) {
    const Bytes data = Pattern(n, 3);
    Bytes t = DigestBytes(data);
    t.insert(t.end(), data.begin(), data.end());
    t.resize(512, 0);
    // The second block is XORed with QTK3 of the first, then passed through QTK3 twice.
    const Bytes h = Qtk3(Bytes(t.begin(), t.begin() + 256));
    Bytes x(t.begin() + 256, t.end());
    for (std::size_t j = 0; j < 256; ++j)
      x[j] ^= h[j];
    EXPECT_EQ(Digest256(data), Qtk3(Qtk3(x))) << n;
  }
}

TEST_F(DigestsTest, RoundTripsAndProgressCounters) {
  struct Case {
    std::size_t n;
    std::int32_t total; // -1: the counters keep their values
  };
  // BlocksTotal is expected to be (n - 1) / 256, the blocks after the first: 257 and 512 give 1,
  // and 513 gives 2. Inputs of one block leave both counters as they were, which the -7 and -9
  // sentinels reveal.
  const Case cases[] = {{1, -1}, {255, -1}, {256, -1}, {257, 1}, {512, 1}, {513, 2}};
  const Bytes key = Pattern(256, 77);
  for (const Case &c : cases) {
    const Bytes plain = Pattern(c.n, 5);
    Shared().BlocksDone = -7;
    Shared().BlocksTotal = -9;
    const Bytes cipher = EncryptBlocks(key, plain);
    ASSERT_EQ(cipher.size(), c.n);
    EXPECT_NE(cipher, plain);
    if (c.total < 0) {
      EXPECT_EQ(Shared().BlocksDone, -7) << c.n;
      EXPECT_EQ(Shared().BlocksTotal, -9) << c.n;
    } else {
      EXPECT_EQ(Shared().BlocksDone, c.total) << c.n;
      EXPECT_EQ(Shared().BlocksTotal, c.total) << c.n;
    }
    // Zeroed before decrypting, so that a one-block case, which leaves the counters alone, reads 0
    // afterwards.
    Shared().BlocksDone = Shared().BlocksTotal = 0;
    EXPECT_EQ(DecryptBlocks(key, cipher), plain) << c.n;
    EXPECT_EQ(Shared().BlocksTotal, c.total < 0 ? 0 : c.total);
  }
}

TEST_F(DigestsTest, CiphertextFollowsTheFeedbackRule) {
  const Bytes key = Pattern(300, 9); // only the first 256 bytes count
  const Bytes plain = Pattern(700, 1);
  const Bytes cipher = EncryptBlocks(key, plain);
  // s0 = QTK3(key); s(i) = QTK3(C(i-1) XOR key).
  Bytes s = Qtk3(Bytes(key.begin(), key.begin() + 256));
  for (std::size_t i = 0; i < 3; ++i) {
    // Each output byte must be the plaintext byte XOR the keystream byte at the same position
    // within its block.
    for (std::size_t j = 0; j < 256 && i * 256 + j < plain.size(); ++j)
      ASSERT_EQ(cipher[i * 256 + j], plain[i * 256 + j] ^ s[j]) << i << " " << j;
    if ((i + 1) * 256 >= cipher.size())
      break; // the last, partial block feeds nothing back
    Bytes feedback(cipher.begin() + static_cast<std::ptrdiff_t>(i * 256),
                   cipher.begin() + static_cast<std::ptrdiff_t>(i * 256 + 256));
    for (std::size_t j = 0; j < 256; ++j)
      feedback[j] ^= key[j];
    s = Qtk3(feedback);
  }
  // Encrypting with only the first 256 key bytes gives the same ciphertext, so key bytes past 256
  // are ignored.
  EXPECT_EQ(EncryptBlocks(Bytes(key.begin(), key.begin() + 256), plain), cipher);
}

TEST_F(DigestsTest, StreamInChunksGivesTheWholeArrayResult) {
  const Bytes key = Pattern(256, 31);
  // 2404 bytes are nine full blocks and 100 bytes more, so ten blocks and a BlocksTotal of (2404 -
  // 1) / 256 = 9.
  const Bytes plain = Pattern(256 * 9 + 100, 3);
  const Bytes cipher = EncryptBlocks(key, plain);
  using Direction = BlockCipherStream::Direction;
  // Chunk sizes in blocks, the last chunk taking the rest.
  const std::vector<std::size_t> splits[] = {{1, 1, 1}, {4}, {2, 5}, {9}};
  for (const auto &split : splits) {
    for (const Direction direction : {Direction::Encrypt, Direction::Decrypt}) {
      Bytes work = direction == Direction::Encrypt ? plain : cipher;
      Shared().BlocksDone = Shared().BlocksTotal = 0;
      BlockCipherStream stream(key, work.size(), direction);
      EXPECT_EQ(Shared().BlocksTotal, 9) << "set before the first block";
      std::size_t at = 0;
      for (const std::size_t blocks : split) {
        stream.Process(std::span(work).subspan(at, blocks * 256));
        at += blocks * 256;
        // The first block is not counted: after 3 blocks BlocksDone is 2, and after the final
        // partial chunk it reaches 9.
        EXPECT_EQ(Shared().BlocksDone, static_cast<std::int32_t>(at / 256 - 1));
      }
      stream.Process(std::span(work).subspan(at));
      EXPECT_EQ(Shared().BlocksDone, 9);
      EXPECT_EQ(work, direction == Direction::Encrypt ? cipher : plain);
    }
  }
}

// Stirs the pool from the event pump, as the pool timer does while a long operation runs, and
// records BlocksDone as the progress bar would see it.
std::vector<std::int32_t> seenDone;
// Installed as the pump hook; seenDone must be cleared before each run it watches.
void StirringPump() {
  seenDone.push_back(Shared().BlocksDone);
  StirEntropyPool();
}

TEST_F(DigestsTest, DecryptionOnWorkersAgreesWithTheChainOnEveryBoundary) {
  const Bytes key = Pattern(256, 57);
  // Chunks are 64 blocks. The lengths sit on and around one block and one chunk, so every kind of
  // chunk edge is crossed.
  constexpr std::size_t Chunk = 64 * 256;
  const std::size_t lengths[] = {1,     255,       256,       257,           Chunk - 1,
                                 Chunk, Chunk + 1, 2 * Chunk, 5 * Chunk + 77};
  const platform::PumpHook previous = platform::SetPumpHook(&StirringPump);
  for (const std::size_t n : lengths) {
    const Bytes plain = Pattern(n, 21);
    const Bytes cipher = EncryptBlocks(key, plain);
    // Zero workers deciphers on the calling thread, and every other worker count must agree with
    // it byte for byte.
    for (const std::size_t workers :
         {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{8}}) {
      SCOPED_TRACE(testing::Message() << n << " bytes, " << workers << " workers");
      Shared().BlocksDone = Shared().BlocksTotal = 0;
      seenDone.clear();
      Bytes work = cipher;
      BlockCipherStream stream(key, n, BlockCipherStream::Direction::Decrypt, workers);
      for (std::size_t at = 0; at < n; at += Chunk)
        stream.Process(std::span(work).subspan(at, std::min(Chunk, n - at)));
      EXPECT_EQ(work, plain);
      EXPECT_EQ(Shared().BlocksDone, Shared().BlocksTotal);
      // (n - 1) / 256: 1 byte gives 0, Chunk + 1 gives 64, and 5 * Chunk + 77 gives 320.
      EXPECT_EQ(Shared().BlocksTotal, static_cast<std::int32_t>((n - 1) / 256));
      EXPECT_TRUE(std::is_sorted(seenDone.begin(), seenDone.end())) << "BlocksDone only rises";
    }
  }
  // The previous hook is put back so later tests pump as before.
  platform::SetPumpHook(previous);
  // 300 blocks span several chunks, which checks DecryptBlocks without a caller-made stream.
  EXPECT_EQ(DecryptBlocks(key, EncryptBlocks(key, Pattern(300 * 256, 4))), Pattern(300 * 256, 4))
      << "the whole-array form runs on the workers too";
}

TEST_F(DigestsTest, WorkersTakeLaterChunksBeforeTheEarlierAreFinished) {
  const Bytes key = Pattern(256, 57);
  constexpr std::size_t Chunk = 64 * 256;
  const std::size_t n = 5 * Chunk + 77;
  const Bytes plain = Pattern(n, 21);
  Bytes work = EncryptBlocks(key, plain);
  Shared().BlocksDone = Shared().BlocksTotal = 0;
  BlockCipherStream stream(key, n, BlockCipherStream::Direction::Decrypt, 3);
  // Ahead reports that workers started; the thread-limit test below shows it is false when none
  // could.
  ASSERT_TRUE(stream.Ahead());
  // Every chunk handed over before the first is waited for: each needs the ciphertext block
  // before it, which the workers may already have deciphered.
  for (std::size_t at = 0; at < n; at += Chunk)
    stream.Begin(std::span(work).subspan(at, std::min(Chunk, n - at)));
  for (std::size_t at = 0; at < n; at += Chunk) {
    // Chunks finish oldest first. After each one, BlocksDone is the number of blocks through the
    // chunk's end, less one: the last chunk ends at 81997 bytes, which is 321 blocks, so 320.
    stream.FinishOldest();
    EXPECT_EQ(Shared().BlocksDone,
              static_cast<std::int32_t>((std::min(at + Chunk, n) + 255) / 256 - 1));
  }
  EXPECT_EQ(work, plain);
}

TEST_F(DigestsTest, AnEngineErrorOnOneWorkerStopsTheDecryptionCleanly) {
  // A mixer library that fails on a planted input takes the engine's place for this test.
  Shared().EngineObject =
      platform::ComponentObject::CreateFromLibrary(FAULTY_MIXER_FILE, "Quilmet.QTK");
  const Bytes key(256, 0); // the engine's argument is then the ciphertext block before
  Bytes cipher = Pattern(300 * 256, 8);
  // Eight 0xEE bytes open block 151, which sits at index 150.
  std::fill_n(cipher.begin() + 150 * 256, 8, 0xEE); // block 151 fails
  for (const std::size_t workers : {std::size_t{0}, std::size_t{4}}) {
    Bytes work = cipher;
    BlockCipherStream stream(key, work.size(), BlockCipherStream::Direction::Decrypt, workers);
    // The engine's CallError reaches the caller whether the block was deciphered on the calling
    // thread or on a worker.
    EXPECT_THROW(stream.Process(work), platform::CallError) << workers << " workers";
  }
  // The same pattern without the planted bytes passes, so the throws above came from those bytes.
  Bytes fine = Pattern(300 * 256, 8);
  BlockCipherStream stream(key, fine.size(), BlockCipherStream::Direction::Decrypt, 4);
  EXPECT_NO_THROW(stream.Process(fine)) << "the planted failure is the only one";
}

// At the process's thread limit the deciphering goes on with the workers that started, or on the
// calling thread when none did: the first, a middle or the last start fails. In a child, with an
// alarm: a hang or an abort ends only the child.
TEST_F(DigestsTest, DecryptionGoesOnWithTheWorkersThatCouldStart) {
  const Bytes key = Pattern(256, 57);
  constexpr std::size_t Chunk = 64 * 256;
  const std::size_t n = 5 * Chunk + 77;
  const Bytes plain = Pattern(n, 21);
  const Bytes cipher = EncryptBlocks(key, plain);
  constexpr std::size_t Workers = 5;
  // Either no thread, two of five, or four of five may start; the start after those is the one
  // that fails.
  for (const std::size_t allowed : {std::size_t{0}, Workers / 2, Workers - 1}) {
    SCOPED_TRACE(testing::Message() << allowed << " of " << Workers << " workers start");
    // The child's exit code says which check failed; the last argument sets the child's alarm.
    const int code = quil::test::RunInChild(
        [&] {
          Shared().BlocksDone = Shared().BlocksTotal = 0;
          Bytes work = cipher;
          {
            const quil::test::ThreadLimitAfter limit(allowed);
            BlockCipherStream stream(key, n, BlockCipherStream::Direction::Decrypt, Workers);
            // Ahead must be true exactly when at least one worker started.
            if (stream.Ahead() != (allowed > 0))
              return 1;
            for (std::size_t at = 0; at < n; at += Chunk)
              stream.Process(std::span(work).subspan(at, std::min(Chunk, n - at)));
            // Exactly one more start than allowed must be asked for: the failed one, and none
            // after it.
            if (limit.StartsAsked() != allowed + 1)
              return 2;
          }
          if (work != plain)
            return 3;
          // BlocksDone must still reach BlocksTotal when fewer workers share the chunks.
          return Shared().BlocksDone == Shared().BlocksTotal ? 0 : 4;
        },
        20);
    EXPECT_EQ(code, 0) << "1: workers without a thread; 2: a start after the failed one; 3: wrong "
                          "plaintext; 4: progress; 142: hung; 134: aborted";
  }
}

// Past 2^31 blocks (512 GiB) the counters count in larger units: both stay positive and below
// 2^31, and the bar's share is the share of blocks done, up to its end.
TEST_F(DigestsTest, ProgressCountersHoldTheShareOfStreamsPastTwoToThe31Blocks) {
  // G is 2^30 blocks, so the totals straddle 2^31 and 2^32 blocks and reach 2^40.
  constexpr std::uint64_t G = std::uint64_t{1} << 30;
  for (const std::uint64_t total :
       {2 * G - 1, 2 * G, 2 * G + 1, 4 * G - 1, 4 * G, 4 * G + 1, 12 * G, 1024 * G}) {
    SCOPED_TRACE(total);
    Shared().BlocksTotal = 0;
    // The counters' total is set before any block, so no data is needed.
    const BlockCipherStream stream(Pattern(256, 1), total * BlockSize + 1,
                                   BlockCipherStream::Direction::Encrypt);
    // The total the stream wrote for the bar must be positive and must equal what ProgressCount
    // gives when all blocks are done.
    const std::int32_t counted = Shared().BlocksTotal;
    EXPECT_GT(counted, 0);
    EXPECT_EQ(counted, ProgressCount(total, total)) << "the bar reaches its end";
    for (const std::uint64_t done : {std::uint64_t{1}, total / 3, total / 2, total - 1, total}) {
      const std::int32_t shown = ProgressCount(done, total);
      EXPECT_GE(shown, 0) << done;
      EXPECT_LE(shown, counted) << done;
      // The bar's share may differ from the block share by at most one millionth; for example,
      // done = total / 2 must show about half of counted.
      EXPECT_NEAR(static_cast<double>(shown) / counted, static_cast<double>(done) / total, 1e-6)
          << done;
    }
  }
  // Below 2^31 blocks every block counts one.
  for (const std::uint64_t total : {std::uint64_t{9}, G, 2 * G - 1})
    EXPECT_EQ(ProgressCount(total - 1, total), static_cast<std::int32_t>(total - 1));
  // Reset so the large total does not carry into later tests.
  Shared().BlocksTotal = 0;
}

TEST_F(DigestsTest, StreamRefusesChunksThatBreakABlockOrRunPastTheEnd) {
  const Bytes key = Pattern(256, 31);
  Bytes data(600);
  BlockCipherStream stream(key, data.size(), BlockCipherStream::Direction::Encrypt);
  // 300 bytes end inside the second block and before the end of the data, so they are refused.
  EXPECT_THROW(stream.Process(std::span(data).first(300)), std::invalid_argument);
  // 512 bytes, two whole blocks, are accepted; only the chunk sizes matter here, not the buffer's
  // content.
  stream.Process(std::span(data).first(512));
  // Only 88 bytes remain, so a chunk of 100 would run past the declared size.
  EXPECT_THROW(stream.Process(std::span(data).first(100)), std::invalid_argument);
  stream.Process(std::span(data).first(88));
}

TEST_F(DigestsTest, OtherKeyShortKeyAndEmptyData) {
  const Bytes key = Pattern(256, 1);
  Bytes other = key;
  // Flipping one bit of the last key byte still gives output of the plaintext's length, but not
  // the plaintext.
  other[255] ^= 1;
  const Bytes plain = Pattern(1000, 2);
  const Bytes wrong = DecryptBlocks(other, EncryptBlocks(key, plain));
  EXPECT_EQ(wrong.size(), plain.size());
  EXPECT_NE(wrong, plain);

  // One block: a short key counts as zero-filled; more blocks: refused before any work.
  const Bytes shortKey(key.begin(), key.begin() + 100);
  Bytes zeroFilled = shortKey;
  zeroFilled.resize(256, 0);
  EXPECT_EQ(EncryptBlocks(shortKey, Bytes(plain.begin(), plain.begin() + 256)),
            EncryptBlocks(zeroFilled, Bytes(plain.begin(), plain.begin() + 256)));
  Shared().BlocksTotal = 0;
  EXPECT_THROW(EncryptBlocks(shortKey, plain), std::out_of_range);
  EXPECT_THROW(DecryptBlocks(shortKey, plain), std::out_of_range);
  // BlocksTotal still being 0 shows the refusal came before the counters were set.
  EXPECT_EQ(Shared().BlocksTotal, 0);

  Shared().BlocksDone = 3;
  // Empty data gives empty output and leaves BlocksDone untouched.
  EXPECT_TRUE(EncryptBlocks(key, Bytes{}).empty());
  EXPECT_TRUE(DecryptBlocks(key, Bytes{}).empty());
  EXPECT_EQ(Shared().BlocksDone, 3);
}

TEST(DigestsWithoutEngine, EngineCallsRaiseWhenNoEngineIsSet) {
  // Without the fixture, InitSharedState sets no engine, so only the engine-free MD5 works and
  // engine calls raise std::logic_error.
  InitSharedState();
  const Bytes data{1, 2, 3};
  EXPECT_EQ(DigestBytes(data).size(), 16u) << "MD5 needs no engine";
  EXPECT_THROW(Digest256(data), std::logic_error);
  EXPECT_THROW(EncryptBlocks(Bytes(256, 1), data), std::logic_error);
}

} // namespace
} // namespace quil::keys::test
