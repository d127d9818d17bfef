/*
 * Sets up what the keys tests share: the engine component, a fixed world and a fresh shared state.
 * The engine's ProgID is registered once per process, in a registry held in a temporary folder.
 * FixedWorld swaps in its clock, cursor and random source and puts the previous ones back when it
 * is destroyed. Fixture members are built before SetUp runs, so the fixed sources are already in
 * place when SetUp creates the engine and resets the shared state and key file list.
 */
#include "KeysTestSupport.h"

#include "KeySearch.h"
#include "Registry.h"
#include "SharedState.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace quil::keys::test {
namespace {

// The static TempDir lives until the process ends, and its being set marks registration as done.
// Later calls return early, so the variable is set and the ProgID registered only once.
void RegisterEngineOnce() {
  static std::unique_ptr<quil::test::TempDir> registryDir;
  if (registryDir)
    return;
  registryDir = std::make_unique<quil::test::TempDir>();
  const std::string registry = *registryDir / "components";
  // The last argument, 1, overwrites any inherited value, so the registration that follows goes to
  // this process's own folder.
  setenv("QUILMET_REGISTRY", registry.c_str(), 1);
  platform::RegisterProgId("Quilmet.QTK", std::string(QUILMET_SYS_DIR) + "/" + QUILMET_ENGINE_FILE);
}

} // namespace

platform::ComponentObject CreateEngine(bool loadTables) {
  RegisterEngineOnce();
  platform::ComponentObject engine = platform::ComponentObject::Create("quilmet.qtk");
  if (loadTables) {
    // The recorder lives only across the DllLoad call, which is where the notice box appears.
    quil::test::BoxRecorder notice;
    engine.CallVoid("DllLoad");
  }
  return engine;
}

// Cycles through the script and carries next_ over between fills. For example, an 8-byte script
// filling 10 bytes gives script bytes 0..7 then 0 and 1, leaving next_ at 2. last_ keeps a copy of
// the whole fill so tests can recompute what was mixed in.
void ScriptedRandom::Fill(std::span<std::uint8_t> out) {
  for (std::uint8_t &b : out) {
    b = script_[next_];
    next_ = (next_ + 1) % script_.size();
  }
  last_.assign(out.begin(), out.end());
}

// Scales value by 2^53, truncates it to an integer and shifts it into the top 53 bits, then stores
// it most significant byte first. For example, 0.5 gives 2^52 << 11 = 2^63, which is the byte 0x80
// followed by seven zero bytes.
Bytes GeneratorBytesFor(double value) {
  const auto bits = static_cast<std::uint64_t>(std::ldexp(value, 53)) << 11;
  Bytes bytes(8);
  for (int i = 0; i < 8; ++i)
    bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
  return bytes;
}

// The members clock, cursor and random are declared before the saved pointers, so they exist
// before their addresses are installed. Each Set call returns the source it replaces.
FixedWorld::FixedWorld(Bytes randomScript)
    : random(std::move(randomScript)), previousClock_(platform::SetClock(&clock)),
      previousCursor_(platform::SetCursorSource(&cursor)),
      previousRandom_(platform::SetRandomSource(&random)) {}

// Puts back the sources that were installed before this object. Copying is deleted, so this
// restore runs once per install.
FixedWorld::~FixedWorld() {
  platform::SetClock(previousClock_);
  platform::SetCursorSource(previousCursor_);
  platform::SetRandomSource(previousRandom_);
}

// InitSharedState runs first so it cannot wipe the engine and folder set after it. Clearing the
// key file list keeps keys found by an earlier test from being found again.
void KeysTest::SetUp() {
  InitSharedState();
  Shared().EngineObject = CreateEngine(loadTables_);
  Shared().ProgramFolder = program.path().string();
  KeyFiles().Clear();
}

void KeysTest::TearDown() {
  KeyFiles().Clear();
  InitSharedState();
}

// Byte i is seed*31 + i*7 + i/8, cut to 8 bits. For example, seed 1 at i = 9 gives 31 + 63 + 1 =
// 95.
Bytes KeysTest::PrivateKeyFrom(std::uint8_t seed) {
  Bytes key(256);
  for (std::size_t i = 0; i < key.size(); ++i)
    key[i] = static_cast<std::uint8_t>(seed * 31 + i * 7 + (i >> 3));
  return key;
}

HolderFields KeysTest::Holder(KeyDate validUntil) {
  HolderFields holder;
  holder.ValidUntil = validUntil;
  holder.BirthDate = {1980, 5, 0};
  holder.HolderKind = HolderFemale;
  holder.UserName = "张三";
  holder.OtherInfo = {"北京", "", "x", "", "  备注五  "};
  return holder;
}

Bytes KeysTest::MakeKey(std::uint8_t seed, const std::string &password, KeyDate validUntil) {
  return BuildKeyRecord(Holder(validUntil), PrivateKeyFrom(seed), password);
}

// Creates the parent folders so nested paths such as "KEY/账号/管理.KEY" work. An existing file is
// overwritten.
std::string KeysTest::Put(const std::string &relative, const Bytes &bytes) {
  const std::filesystem::path path = program.path() / relative;
  std::filesystem::create_directories(path.parent_path());
  quil::test::WriteFile(path.string(), bytes);
  return path.string();
}

} // namespace quil::keys::test
