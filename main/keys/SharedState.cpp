#include "SharedState.h"

#include "Random.h"
#include "RunningProgram.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace quil::keys {
namespace {

void PutAndAdvance(SharedState &state, std::uint8_t value) {
  state.EntropyPool[static_cast<std::size_t>(state.PoolIndex)] = value;
  state.PoolIndex = (state.PoolIndex + 1) % static_cast<int>(PoolSize);
}

} // namespace

SharedState &Shared() {
  static SharedState state;
  return state;
}

std::string PromptForPassword(const std::function<void()> &showPrompt) {
  std::string &entered = Shared().EnteredPassword;
  Wipe(entered);
  showPrompt();
  std::string password = std::move(entered);
  Wipe(entered); // a short password stays in the string's own buffer after the move
  return password;
}

void InitSharedState() {
  SharedState &state = Shared();
  state.EngineObject.reset();
  state.SystemPublicTable.fill(0);
  state.BlocksDone = 0;
  state.BlocksTotal = 0;
  state.EntropyPool.assign(PoolSize, 0);
  state.PoolIndex = 0;
  state.ChosenKeyPath.clear();
  Wipe(state.EnteredPassword);
  state.CursorRecord = {};
  state.ProgramFolder = platform::ProgramFolder();
}

const platform::ComponentObject &Engine() {
  const SharedState &state = Shared();
  if (!state.EngineObject)
    throw std::logic_error("EngineObject is not set");
  return *state.EngineObject;
}

void StirEntropyPool() {
  SharedState &state = Shared();
  if (state.EntropyPool.size() != PoolSize)
    throw std::logic_error("EntropyPool does not exist");
  const platform::BoundMethod qtk3 = Engine().Bind("QTK3");

  const int milliseconds = platform::LocalNow().millisecond;
  const double r = platform::NextGeneratorValue(milliseconds);
  // nearbyint rounds a half to the even neighbour in the default rounding mode.
  const auto v = static_cast<long>(std::nearbyint(r * 1000.0));
  PutAndAdvance(state, static_cast<std::uint8_t>(v & 255));

  state.CursorRecord = platform::CursorNow();
  PutAndAdvance(state, static_cast<std::uint8_t>(state.CursorRecord.x & 255));
  PutAndAdvance(state, static_cast<std::uint8_t>(state.CursorRecord.y & 255));

  // The bytes above can be guessed; fresh bytes from the operating system make the pool secret.
  std::array<std::uint8_t, PoolSize> fresh{};
  platform::FillRandom(fresh);
  for (std::size_t i = 0; i < PoolSize; ++i)
    state.EntropyPool[i] ^= fresh[i];
  Wipe(fresh);

  // The engine reads the pool after its pump pass: a stir nested there has mixed the pool
  // already, and this stir's result then replaces it. The engine holds on to the pool's buffer
  // across that pass, so a stir only ever overwrites the buffer and never replaces it.
  Bytes mixed = qtk3.Call({&state.EntropyPool});
  if (mixed.size() != PoolSize)
    throw std::runtime_error("QTK3: result of the wrong size");
  std::copy(mixed.begin(), mixed.end(), state.EntropyPool.begin());
  Wipe(mixed);
}

bool EngineSelfTest() {
  if (!Shared().EngineObject)
    return false;
  const platform::ComponentObject &engine = *Shared().EngineObject;
  const Bytes key(257, 0);
  std::optional<Bytes> table;
  Bytes block(48, 0);
  try {
    table = engine.Call("QuKey", {&key});
  } catch (const std::exception &) {
  }
  try {
    block = engine.Call("QTK1", {&key, &block});
  } catch (const std::exception &) {
  }
  try {
    // An absent table is passed as an empty array, as an unassigned array would be.
    const Bytes none;
    block = engine.Call("QTK2", {table ? &*table : &none, &block});
  } catch (const std::exception &) {
  }
  if (block.size() < 48)
    return false;
  for (std::size_t i = 0; i < 48; ++i)
    if (block[i] != 0)
      return false;
  return true;
}

void Wipe(std::span<std::uint8_t> secret) { OPENSSL_cleanse(secret.data(), secret.size()); }

void Wipe(std::string &secret) {
  // Up to the capacity: a text that was longer, or was moved away, leaves its bytes past the size.
  secret.resize(secret.capacity());
  Wipe(std::span(reinterpret_cast<std::uint8_t *>(secret.data()), secret.size()));
  secret.clear();
}

} // namespace quil::keys
