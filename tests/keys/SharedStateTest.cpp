/*
 * Tests stirring of the shared entropy pool, the password prompt's handling of the shared entry,
 * and the engine self-test. StirTest fixes the generator value, cursor and fresh bytes through
 * FixedWorld, then recomputes each expected pool independently. A stir writes three bytes at the
 * pool index, XORs in 256 fresh bytes and passes the pool through the engine's QTK3. The tests
 * without a fixture work on Shared() directly and reset it with InitSharedState.
 */
#include "SharedState.h"
#include "Hooks.h"
#include "KeysTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string_view>

namespace quil::keys::test {
namespace {

// Stirs with a generator value of 0.5 (byte 500 & 255 = 244), a cursor at (0x1234, -3) (bytes 34
// and FD) and scripted fresh bytes.
class StirTest : public KeysTest {
protected:
  // Tables are not loaded: the stir tests need only the engine's QTK3, not DllLoad.
  StirTest() : KeysTest(false) {}
  void SetUp() override {
    KeysTest::SetUp();
    // The script holds 8 generator bytes followed by 256 fresh bytes (i*7+1, cut to 8 bits), so
    // one stir uses it up exactly.
    Bytes script = GeneratorBytesFor(0.5);
    for (int i = 0; i < 256; ++i)
      script.push_back(static_cast<std::uint8_t>(i * 7 + 1));
    world.random.SetScript(script);
    // The low bytes 0x34 of 0x1234 and 0xFD of -3 are the second and third bytes a stir writes.
    world.cursor.position = {0x1234, -3};
  }

  // What one stir must make of pool: three bytes at index, the fresh bytes mixed in, QTK3.
  Bytes Expected(Bytes pool, int index, std::uint8_t first) {
    pool[static_cast<std::size_t>(index)] = first;
    pool[static_cast<std::size_t>((index + 1) % 256)] = 0x34;
    pool[static_cast<std::size_t>((index + 2) % 256)] = 0xFD;
    // The last fill of a stir is the 256 fresh bytes; the 8 generator bytes were drawn by an
    // earlier fill.
    const Bytes &fresh = world.random.lastFill();
    EXPECT_EQ(fresh.size(), 256u);
    for (std::size_t i = 0; i < 256; ++i)
      pool[i] ^= fresh[i];
    // Uses the same engine call the stir uses, so the test checks the order of the steps rather
    // than the transform itself.
    return Engine().Call("QTK3", {&pool});
  }
};

// The index moves by 3 per stir: 0, 3, 6, then 9. After 85 stirs it is 255, and the 86th stir
// writes at 255, 0 and 1, leaving (255+3) % 256 = 2.
TEST_F(StirTest, ThreeStirsWritePositionsZeroToEightThenTheIndexWrapsAtTheEightySixth) {
  for (int stir = 0; stir < 3; ++stir) {
    const Bytes before = Shared().EntropyPool;
    StirEntropyPool();
    // The generator value 0.5 becomes 500, whose low byte is 500 & 255 = 244.
    EXPECT_EQ(Shared().EntropyPool, Expected(before, 3 * stir, 244)) << "stir " << stir;
  }
  EXPECT_EQ(Shared().PoolIndex, 9);

  for (int stir = 3; stir < 85; ++stir)
    StirEntropyPool();
  ASSERT_EQ(Shared().PoolIndex, 255);
  const Bytes before = Shared().EntropyPool;
  StirEntropyPool();
  EXPECT_EQ(Shared().EntropyPool, Expected(before, 255, 244)) << "writes 255, 0 and 1";
  EXPECT_EQ(Shared().PoolIndex, 2);
  EXPECT_EQ(Shared().CursorRecord.x, 0x1234);
}

TEST_F(StirTest, ZeroMillisecondsReuseTheGeneratorsLastValue) {
  Bytes script = GeneratorBytesFor(0.25); // 250
  // Padding to 8+256 bytes of 0x5A makes the second stir's share of the script start at the second
  // generator value.
  script.resize(8 + 256, 0x5A);
  const Bytes second = GeneratorBytesFor(0.999999999); // would give 1000 & 255 = 232
  script.insert(script.end(), second.begin(), second.end());
  script.resize(2 * (8 + 256), 0xA5);
  world.random.SetScript(script);

  world.clock.now.millisecond = 1;
  Bytes before = Shared().EntropyPool;
  StirEntropyPool();
  EXPECT_EQ(Shared().EntropyPool, Expected(before, 0, 250));

  world.clock.now.millisecond = 0;
  before = Shared().EntropyPool;
  StirEntropyPool();
  // Expecting 250 again at index 3 shows that the second generator value, which would give 232,
  // did not reach the pool.
  EXPECT_EQ(Shared().EntropyPool, Expected(before, 3, 250)) << "the value before, again";
}

TEST_F(StirTest, GeneratorValuesRoundToTheNearestThousandth) {
  struct Case {
    double r;
    std::uint8_t byte;
  };
  // Each value is scaled by 1000 and rounded. For example, 0.2554 gives 255.4, which rounds to
  // 255; 0.2556 gives 256, whose low byte is 0; 0.9996 gives 1000, whose low byte is 232.
  const Case cases[] = {{0.0, 0}, {0.2554, 255}, {0.2556, 0}, {0.9996, 232}};
  int index = 0;
  for (const Case &c : cases) {
    Bytes script = GeneratorBytesFor(c.r);
    script.resize(8 + 256, 0x11);
    world.random.SetScript(script);
    const Bytes before = Shared().EntropyPool;
    StirEntropyPool();
    EXPECT_EQ(Shared().EntropyPool, Expected(before, index, c.byte)) << c.r;
    // The pool is not reset between cases, so each case writes three bytes past the one before.
    index += 3;
  }
}

TEST_F(StirTest, TheFreshBytesOfTheRandomSourceChangeThePool) {
  StirEntropyPool();
  const Bytes withScript = Shared().EntropyPool;
  // Resetting and recreating the engine returns the pool and index to the state the first stir
  // saw. Only fresh byte 100 differs, by one bit.
  InitSharedState();
  Shared().EngineObject = CreateEngine(false);
  Bytes other = world.random.lastFill();
  Bytes script = GeneratorBytesFor(0.5);
  other[100] ^= 1;
  script.insert(script.end(), other.begin(), other.end());
  world.random.SetScript(script);
  StirEntropyPool();
  EXPECT_NE(Shared().EntropyPool, withScript) << "same clock, cursor and generator";
}

TEST_F(StirTest, AStirNestedInTheEnginesPumpPassIsReplacedByTheOuterResult) {
  // The hook lambda captures nothing, so it reaches its flag and result through statics. nestedRan
  // stops the nested stir from stirring again.
  static bool nestedRan;
  static Bytes nestedResult;
  nestedRan = false;
  const platform::PumpHook previous = platform::SetPumpHook([] {
    if (nestedRan)
      return;
    nestedRan = true;
    StirEntropyPool();
    nestedResult = Shared().EntropyPool;
  });
  StirEntropyPool();
  // The previous hook is put back before any assertion can end the test early.
  platform::SetPumpHook(previous);
  ASSERT_TRUE(nestedRan);
  // An index of 6 means both stirs wrote their three bytes: the outer one at 0..2 and the nested
  // one at 3..5.
  EXPECT_EQ(Shared().PoolIndex, 6);
  // The final pool is QTK3 applied to the pool the nested stir left.
  EXPECT_EQ(Shared().EntropyPool, Engine().Call("QTK3", {&nestedResult}));
}

TEST_F(StirTest, StirWithoutEngineOrPoolRaises) {
  Shared().EntropyPool.clear();
  EXPECT_THROW(StirEntropyPool(), std::logic_error);
  InitSharedState();
  // After a reset the pool is 256 zero bytes but there is no engine, so the stir still fails.
  EXPECT_EQ(Shared().EntropyPool, Bytes(256, 0));
  EXPECT_THROW(StirEntropyPool(), std::logic_error);
  EXPECT_EQ(Shared().PoolIndex, 0) << "nothing written before the failure";
}

TEST(PromptForPassword, TakesOnlyWhatThisPromptLeftAndEmptiesIt) {
  Shared().EnteredPassword = "earlier";
  // The callable stands in for the dialog. An entry left from before the prompt is dropped, not
  // returned.
  EXPECT_EQ(PromptForPassword([] {}), "") << "closed without OK: an earlier entry is not taken";
  EXPECT_EQ(PromptForPassword([] { Shared().EnteredPassword = "pass word"; }), "pass word");
  EXPECT_TRUE(Shared().EnteredPassword.empty());
}

// Every byte of the shared string's buffer, up to its capacity, is zero.
bool BufferIsWiped(const std::string &text) {
  // The view spans the whole allocation, so bytes between size and capacity are checked too.
  return std::string_view(text.data(), text.capacity()).find_first_not_of('\0') ==
         std::string_view::npos;
}

// A password of up to 15 characters lives in the string's own buffer, a longer one on the heap:
// neither the taken password nor an earlier entry stays behind in the shared string.
TEST(PromptForPassword, LeavesNoByteOfAPasswordInTheSharedString) {
  // The lengths 2, 15 and 30 cover a short string, the longest short string and a heap buffer.
  for (const std::string typed : {"pw", "fifteen chars!!", "a password longer than fifteen"}) {
    SCOPED_TRACE(typed);
    EXPECT_EQ(PromptForPassword([&] { Shared().EnteredPassword = typed; }), typed);
    EXPECT_TRUE(Shared().EnteredPassword.empty());
    EXPECT_TRUE(BufferIsWiped(Shared().EnteredPassword)) << "after the password was taken";

    Shared().EnteredPassword = typed; // left by an earlier prompt
    EXPECT_EQ(PromptForPassword([] {}), "");
    EXPECT_TRUE(BufferIsWiped(Shared().EnteredPassword)) << "after an earlier entry was dropped";
  }
  Shared().EnteredPassword = "secret";
  InitSharedState();
  EXPECT_TRUE(BufferIsWiped(Shared().EnteredPassword)) << "after the state was set up anew";

  std::string shortened = "a long secret that was cut short later";
  // Shrinking keeps the capacity and leaves the old characters past the new size, so Wipe has to
  // clear those as well.
  shortened.resize(3);
  Wipe(shortened);
  EXPECT_TRUE(shortened.empty());
  EXPECT_TRUE(BufferIsWiped(shortened)) << "past the size as well";
}

TEST(EngineSelfTest, PassesWithLoadedTablesAndFailsOtherwise) {
  InitSharedState();
  EXPECT_FALSE(EngineSelfTest()) << "no engine";
  Shared().EngineObject = CreateEngine(false);
  EXPECT_FALSE(EngineSelfTest()) << "tables not loaded";
  Shared().EngineObject = CreateEngine(true);
  EXPECT_TRUE(EngineSelfTest());
  EXPECT_TRUE(EngineSelfTest()) << "on every call";
  // Resets at the end so the loaded engine does not carry over into later tests.
  InitSharedState();
}

} // namespace
} // namespace quil::keys::test
