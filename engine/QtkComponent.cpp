// The engine as a component: class factory, call by name, and the four library exports.
#include "Component.h"
#include "Files.h"
#include "Qtk.h"
#include "QuilcryptProgId.h"
#include "Registry.h"

#include <array>
#include <atomic>
#include <exception>
#include <new>
#include <stdexcept>

using quil::platform::Bytes;
using quil::platform::CallResult;
using quil::platform::ClassFactory;
using quil::platform::Dispatch;

// The dictionary generator rewrites the digits after the marker when this build's digest would
// give a dictionary whose first byte is 0, which the engine reports as a broken dictionary.
QUIL_EXPORT __attribute__((used)) const char QuilcryptDictionarySalt[] =
    "QUILCRYPT-DICTIONARY-SALT:00000000";

// Declared ahead so that LibraryPath can take its address and ask which module contains it.
QUIL_EXPORT int DllGetClassObject(const char *progId, ClassFactory **factory);

namespace quil::engine {
namespace {

// Rises in each QtkInstance constructor and falls in its destructor; DllCanUnloadNow reads it.
std::atomic<int> liveInstances{0};

// arity is the exact argument count that Invoke demands for the method.
struct MethodEntry {
  const char *name;
  std::size_t arity;
};

// Interface slots 1..7 are the method ids.
constexpr std::array<MethodEntry, 7> Methods{{{"QTK2", 2},
                                              {"QTK1", 2},
                                              {"QuKey", 1},
                                              {"QTK3", 1},
                                              {"ForSale", 0},
                                              {"DllRight", 0},
                                              {"DllLoad", 0}}};

std::string LibraryPath() {
  return platform::ModulePathOf(reinterpret_cast<const void *>(&DllGetClassObject));
}

class QtkInstance final : public Dispatch {
public:
  explicit QtkInstance(std::string libraryPath) : qtk_(std::move(libraryPath)) { ++liveInstances; }

  // Case is ignored: "qtk1" gives 2, and an unknown name gives -1.
  int IdOfName(std::string_view name) const noexcept override {
    for (std::size_t i = 0; i < Methods.size(); ++i)
      if (platform::EqualsIgnoringCase(name, Methods[i].name))
        return static_cast<int>(i) + 1;
    return -1;
  }

  // Every exception is caught and returned in the result with no value set, so none crosses the
  // noexcept boundary.
  CallResult Invoke(int id, std::span<const Bytes *const> args) noexcept override {
    CallResult result;
    try {
      // The id and argument count are checked before any call; for example, id 3 with two
      // arguments fails.
      if (id < 1 || id > static_cast<int>(Methods.size()))
        throw std::invalid_argument("no method with this id");
      if (args.size() != Methods[id - 1].arity)
        throw std::invalid_argument(std::string("wrong number of arguments for ") +
                                    Methods[id - 1].name);
      static const Bytes none;
      // A null argument pointer is read as empty bytes.
      auto arg = [&](std::size_t i) -> const Bytes & { return args[i] ? *args[i] : none; };
      switch (id) {
      case 1:
        result.value = qtk_.QTK2(arg(0), arg(1));
        break;
      case 2:
        result.value = qtk_.QTK1(arg(0), arg(1));
        break;
      case 3:
        result.value = qtk_.QuKey(arg(0));
        break;
      case 4:
        result.value = qtk_.QTK3(arg(0));
        break;
      case 5:
        qtk_.ForSale();
        break;
      case 6:
        qtk_.DllRight();
        break;
      case 7:
        qtk_.DllLoad();
        break;
      }
    } catch (const std::bad_alloc &) {
      // The out-of-memory case alone passes a fourth field of true.
      result = CallResult{std::nullopt, true, "out of memory", true};
    } catch (const std::exception &e) {
      result = CallResult{std::nullopt, true, e.what()};
    } catch (...) {
      result = CallResult{std::nullopt, true, "unknown error"};
    }
    return result;
  }

  // The destructor is private, so Release is the only way an instance ends.
  void Release() noexcept override { delete this; }

private:
  ~QtkInstance() { --liveInstances; }
  QTK qtk_;
};

class QtkFactory final : public ClassFactory {
public:
  Dispatch *CreateInstance() noexcept override {
    try {
      // Any exception, including the bad_alloc from the QTK constructor, yields nullptr.
      return new QtkInstance(LibraryPath());
    } catch (...) {
      return nullptr;
    }
  }
};

// One factory object serves every request; its address is handed out and it is never freed.
QtkFactory factory;

} // namespace
} // namespace quil::engine

QUIL_EXPORT int DllGetClassObject(const char *progId, ClassFactory **factory) {
  using namespace quil;
  // A null out-pointer fails at once. Otherwise the pointer is cleared first, so a failed lookup
  // leaves nullptr behind.
  if (factory == nullptr)
    return platform::ResultFail;
  *factory = nullptr;
  // The ProgId match ignores case.
  if (progId == nullptr || !platform::EqualsIgnoringCase(progId, engine::ProgId))
    return platform::ResultClassNotAvailable;
  *factory = &engine::factory;
  return platform::ResultOk;
}

QUIL_EXPORT int DllCanUnloadNow() {
  // Unloading is allowed only while no instance lives.
  return quil::engine::liveInstances == 0 ? quil::platform::ResultOk : quil::platform::ResultFalse;
}

QUIL_EXPORT int DllRegisterServer() {
  try {
    // Registers ProgId with this library's own path, as found by LibraryPath.
    quil::platform::RegisterProgId(quil::engine::ProgId, quil::engine::LibraryPath());
    return quil::platform::ResultOk;
  } catch (...) {
    return quil::platform::ResultFail;
  }
}

QUIL_EXPORT int DllUnregisterServer() {
  try {
    quil::platform::UnregisterProgId(quil::engine::ProgId);
    return quil::platform::ResultOk;
  } catch (...) {
    return quil::platform::ResultFail;
  }
}
