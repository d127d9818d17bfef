// The binary interface between a component library and its hosts: what a library exports and
// what an instance offers. A host normally uses ComponentHost.h instead of this header.
//
// A component library exports four C symbols:
//   int DllGetClassObject(const char *progId, quil::platform::ClassFactory **factory);
//   int DllCanUnloadNow();      // ResultOk when no instance of the library lives
//   int DllRegisterServer();    // records the library's ProgIDs in the registry
//   int DllUnregisterServer();  // removes them
// Each returns ResultOk (0) on success, ResultFalse (1) for "no" and a negative value on failure.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Marks the exports of a component library.
#define QUIL_EXPORT extern "C" __attribute__((visibility("default")))

namespace quil::platform {

using Bytes = std::vector<std::uint8_t>;

inline constexpr int ResultOk = 0;
inline constexpr int ResultFalse = 1;
inline constexpr int ResultFail = -1;
inline constexpr int ResultClassNotAvailable = -2;

// Outcome of one call: a value (a byte array, or nothing for an empty result) or an error text;
// outOfMemory marks an error that is a failed allocation.
struct CallResult {
  std::optional<Bytes> value;
  bool failed = false;
  std::string error;
  bool outOfMemory = false;
};

// An instance, called by method name: IdOfName maps a name (any case) to an id once, and Invoke
// calls by id. Every argument is a byte array the method copies before use and never changes
// (nullptr counts as an empty array); every result is a new array owned by the caller. Invoke
// never throws: an error inside a method comes back in the result and the instance stays usable.
class Dispatch {
public:
  virtual int IdOfName(std::string_view name) const noexcept = 0; // -1 when unknown
  virtual CallResult Invoke(int id, std::span<const Bytes *const> args) noexcept = 0;
  // Ends the host's use of the instance; the library deletes it.
  virtual void Release() noexcept = 0;

protected:
  ~Dispatch() = default;
};

class ClassFactory {
public:
  // A fresh instance, or nullptr when none can be made.
  virtual Dispatch *CreateInstance() noexcept = 0;

protected:
  ~ClassFactory() = default;
};

using DllGetClassObjectFn = int (*)(const char *progId, ClassFactory **factory);
using DllStatusFn = int (*)();

} // namespace quil::platform
