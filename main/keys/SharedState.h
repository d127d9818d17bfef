// The main program's process-wide state and the routines around it: the entropy pool and its
// stirring, and the engine self-test that windows run while they load.
#pragma once

#include "Clock.h"
#include "ComponentHost.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace quil::keys {

using Bytes = platform::Bytes;

inline constexpr std::size_t PoolSize = 256;
inline constexpr std::size_t PublicTableSize = 39216;

struct SharedState {
  // The one engine instance; every engine call of the program goes to it by method name.
  std::optional<platform::ComponentObject> EngineObject;
  std::array<std::uint8_t, PublicTableSize> SystemPublicTable{};
  // Progress of EncryptBlocks / DecryptBlocks, in blocks (in larger units for a stream of 2^31
  // blocks or more, see ProgressCount); the callers set both back to 0.
  std::int32_t BlocksDone = 0;
  std::int32_t BlocksTotal = 0;
  // The source of every message key and new private key.
  Bytes EntropyPool;
  // Where the next stir writes; only ever 0..255, never reset during a run.
  int PoolIndex = 0;
  // Hand-over strings of the key chooser / key search and the password prompt: read once right
  // after the dialog or search returns, then emptied. Empty means cancelled or not found.
  std::string ChosenKeyPath;
  std::string EnteredPassword;
  // The cursor position the last stir read.
  platform::CursorPosition CursorRecord;
  // The folder of the running program; data paths are this folder plus a fixed text.
  std::string ProgramFolder;
};

SharedState &Shared();

// Shows the password prompt with showPrompt and takes the password its OK left in
// EnteredPassword, wiping that at once: a password entered before is never taken for this one,
// and no byte of one stays in the shared state. "" when the prompt was closed without one.
std::string PromptForPassword(const std::function<void()> &showPrompt);

// Gives every value its initial value: no engine, zero counters and table, a pool of 256 zero
// bytes at index 0, empty strings. ProgramFolder becomes the running executable's folder.
void InitSharedState();

// The engine object; throws std::logic_error when it is not set.
const platform::ComponentObject &Engine();

// Writes the generator's byte (asked with the clock's milliseconds) and the cursor's low bytes
// at PoolIndex, mixes fresh bytes of the operating system's random source into the pool and
// replaces the pool by its QTK3. Throws std::logic_error when the pool or the engine is missing;
// an engine error goes to the caller.
void StirEntropyPool();

// True when the engine's private and public transforms invert each other on zero data for the
// key of zeros. Engine errors are ignored: the failed step's value stays as it was.
bool EngineSelfTest();

// Overwrites secrets (private keys, password streams, message keys) before their memory is
// given back.
void Wipe(std::span<std::uint8_t> secret);
inline void Wipe(Bytes &secret) { Wipe(std::span<std::uint8_t>(secret)); }
// Overwrites a secret text's whole buffer, up to its capacity, and empties it.
void Wipe(std::string &secret);

// Secret bytes (a private key, a password stream) wiped when they go out of scope.
struct Secret {
  Bytes bytes;
  ~Secret() { Wipe(bytes); }
};

// A typed password, wiped when it goes out of scope.
struct Password {
  std::string text;
  ~Password() { Wipe(text); }
};

// The message shown by every window whose self-test failed.
inline constexpr const char *SelfTestFailedText =
    "Quilcrypt.dll与RND文件版本不匹配，Quilmet启动失败，请重新下载大包文件！";

} // namespace quil::keys
