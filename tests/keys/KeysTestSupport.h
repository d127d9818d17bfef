// Shared pieces of the keys tests: the engine created by name from the build, fixed clock,
// cursor and random source, and key files made for tests.
#pragma once

#include "Clock.h"
#include "ComponentHost.h"
#include "KeyFile.h"
#include "Random.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quil::keys::test {

using Bytes = platform::Bytes;

// The built engine, registered in a registry of this test process and created by its ProgID.
// With loadTables, DllLoad has run (its notice box is swallowed).
platform::ComponentObject CreateEngine(bool loadTables);

// Hands out a fixed script of bytes, over and over, and remembers the last fill.
class ScriptedRandom final : public platform::RandomSource {
public:
  explicit ScriptedRandom(Bytes script) : script_(std::move(script)) {}
  void SetScript(Bytes script) {
    script_ = std::move(script);
    next_ = 0;
  }
  void Fill(std::span<std::uint8_t> out) override;
  const Bytes &lastFill() const { return last_; }

private:
  Bytes script_;
  std::size_t next_ = 0;
  Bytes last_;
};

// The 8 bytes the generator turns into value (a multiple of 2^-53 in [0, 1)).
Bytes GeneratorBytesFor(double value);

class FixedClock final : public platform::Clock {
public:
  platform::LocalTime now{2014, 6, 14, 12, 0, 0, 500};
  platform::LocalTime Now() const override { return now; }
};

class FixedCursor final : public platform::CursorSource {
public:
  platform::CursorPosition position{0, 0};
  platform::CursorPosition Position() const override { return position; }
};

// Installs a fixed clock, cursor and random source for its lifetime.
class FixedWorld {
public:
  explicit FixedWorld(Bytes randomScript);
  ~FixedWorld();
  FixedWorld(const FixedWorld &) = delete;
  FixedWorld &operator=(const FixedWorld &) = delete;
  FixedClock clock;
  FixedCursor cursor;
  ScriptedRandom random;

private:
  platform::Clock *previousClock_;
  platform::CursorSource *previousCursor_;
  platform::RandomSource *previousRandom_;
};

// Fresh shared state with an engine (tables loaded when asked), the program folder in a temporary
// folder, an empty key file list and a clock fixed at 2014-06-14.
class KeysTest : public ::testing::Test {
protected:
  explicit KeysTest(bool loadTables = true) : loadTables_(loadTables) {}
  void SetUp() override;
  void TearDown() override;

  // A private key made from seed: 256 bytes.
  static Bytes PrivateKeyFrom(std::uint8_t seed);
  static HolderFields Holder(KeyDate validUntil = {2030, 1, 15});
  // A complete key record (see BuildKeyRecord).
  Bytes MakeKey(std::uint8_t seed, const std::string &password = "secret",
                KeyDate validUntil = {2030, 1, 15});
  // Writes bytes at program folder + "/" + relative, creating folders on the way; returns the path.
  std::string Put(const std::string &relative, const Bytes &bytes);

  quil::test::TempDir program;
  FixedWorld world{Bytes{1, 2, 3, 4, 5, 6, 7, 8}};

private:
  bool loadTables_;
};

} // namespace quil::keys::test
