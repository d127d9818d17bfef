// A component standing in for the engine in tests of the block cipher's error paths: its only
// method, QTK3, mixes like the engine's but fails for an argument that starts with eight bytes
// 0xEE, so a test can plant the failure at a chosen block.
#include "Component.h"
#include "Mixer.h"

#include <algorithm>
#include <string_view>

using quil::platform::Bytes;
using quil::platform::CallResult;
using quil::platform::ClassFactory;
using quil::platform::Dispatch;

namespace {

class FaultyMixer final : public Dispatch {
public:
  int IdOfName(std::string_view name) const noexcept override { return name == "QTK3" ? 4 : -1; }

  CallResult Invoke(int id, std::span<const Bytes *const> args) noexcept override {
    if (id != 4 || args.size() != 1 || args[0] == nullptr)
      return {std::nullopt, true, "no such call"};
    const Bytes &in = *args[0];
    if (in.size() >= 8 && std::all_of(in.begin(), in.begin() + 8, [](auto b) { return b == 0xEE; }))
      return {std::nullopt, true, "planted failure"};
    const quil::engine::Block256 mixed = quil::engine::Mixed(in);
    return {Bytes(mixed.begin(), mixed.end()), false, {}};
  }

  void Release() noexcept override { delete this; }
};

class Factory final : public ClassFactory {
public:
  Dispatch *CreateInstance() noexcept override { return new FaultyMixer; }
} factory;

} // namespace

QUIL_EXPORT int DllGetClassObject(const char *, ClassFactory **out) {
  *out = &factory;
  return quil::platform::ResultOk;
}
