// Creating components by ProgID and calling them by method name.
//
//   auto engine = quil::platform::ComponentObject::Create("quilmet.qtk");
//   auto qtk3 = engine.Bind("QTK3");           // name to id once
//   quil::platform::Bytes out = qtk3.Call({&in});
//
// Creation throws CreationError and calls throw CallError; both leave the host usable.
#pragma once

#include "Component.h"
#include "TrustedPath.h"

#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>

namespace quil::platform {

class CreationError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class CallError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class ComponentObject;

// Loads the library file opened and checked by OpenTrustedFile through its descriptor, so that
// what runs is the file checked, whatever holds its name by now. Gives dlopen's handle; throws
// std::runtime_error saying why it cannot be loaded. The descriptor may be closed once it returns.
void *LoadCheckedLibrary(const TrustedFile &file);

// A method of one instance, bound by name.
class BoundMethod {
public:
  // Calls the method; the result must be a byte array.
  Bytes Call(std::initializer_list<const Bytes *> args) const;
  // Calls a method that returns nothing (an empty result is also accepted from others).
  void CallVoid(std::initializer_list<const Bytes *> args = {}) const;
  CallResult Invoke(std::initializer_list<const Bytes *> args) const;

private:
  friend class ComponentObject;
  BoundMethod(Dispatch *target, int id, std::string name)
      : target_(target), id_(id), name_(std::move(name)) {}
  Dispatch *target_;
  int id_;
  std::string name_;
};

class ComponentObject {
public:
  // Looks the ProgID up in the registry (without regard to case), loads the library and asks its
  // class factory for a fresh instance. A registry that cannot be read or trusted, a path that
  // names no regular file (or has a missing part), a library that cannot be trusted
  // (TrustedPath.h) and a file that is no such library all throw CreationError.
  static ComponentObject Create(std::string_view progId);
  // The same for a library named directly, without the registry.
  static ComponentObject CreateFromLibrary(const std::string &libraryPath, std::string_view progId);

  ComponentObject(ComponentObject &&other) noexcept;
  ComponentObject &operator=(ComponentObject &&other) noexcept;
  ~ComponentObject();

  // Throws CallError when the instance has no method of that name.
  BoundMethod Bind(std::string_view methodName) const;

  // Convenience for one-off calls: binds and calls.
  Bytes Call(std::string_view methodName, std::initializer_list<const Bytes *> args) const;
  void CallVoid(std::string_view methodName) const;

private:
  ComponentObject(void *library, Dispatch *instance) : library_(library), instance_(instance) {}
  void Reset() noexcept;
  void *library_ = nullptr;
  Dispatch *instance_ = nullptr;
};

} // namespace quil::platform
