#include "ComponentHost.h"

#include "Registry.h"
#include "TrustedPath.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <system_error>
#include <utility>
#include <vector>

namespace quil::platform {

CallResult BoundMethod::Invoke(std::initializer_list<const Bytes *> args) const {
  return target_->Invoke(id_, std::span<const Bytes *const>(args.begin(), args.size()));
}

Bytes BoundMethod::Call(std::initializer_list<const Bytes *> args) const {
  CallResult result = Invoke(args);
  if (result.failed)
    throw CallError(name_ + ": " + result.error);
  if (!result.value)
    throw CallError(name_ + ": no result");
  return std::move(*result.value);
}

void BoundMethod::CallVoid(std::initializer_list<const Bytes *> args) const {
  CallResult result = Invoke(args);
  if (result.failed)
    throw CallError(name_ + ": " + result.error);
}

ComponentObject ComponentObject::Create(std::string_view progId) {
  std::optional<std::string> path;
  try {
    path = LookupProgId(progId);
  } catch (const std::system_error &e) {
    throw CreationError(std::string("cannot read the registry: ") + e.what());
  }
  if (!path)
    throw CreationError("component not registered: " + std::string(progId));
  return CreateFromLibrary(*path, progId);
}

ComponentObject ComponentObject::CreateFromLibrary(const std::string &libraryPath,
                                                   std::string_view progId) {
  // Loading runs the library's code: it must come from a place only this user and root control.
  std::string trusted;
  try {
    trusted = ResolveTrusted(libraryPath);
  } catch (const UntrustedPath &e) {
    throw CreationError(std::string("refusing the library: ") + e.what());
  } catch (const std::system_error &) {
    throw CreationError("no library file at " + libraryPath);
  }
  // dlopen would wait forever on a FIFO; only a regular file can be a library.
  struct stat info {};
  if (lstat(trusted.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    throw CreationError("no library file at " + libraryPath);
  void *library = dlopen(trusted.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char *why = dlerror();
    throw CreationError("cannot load " + libraryPath + ": " + (why ? why : "unknown error"));
  }
  auto getClassObject = reinterpret_cast<DllGetClassObjectFn>(dlsym(library, "DllGetClassObject"));
  ClassFactory *factory = nullptr;
  Dispatch *instance = nullptr;
  const std::string id(progId);
  if (getClassObject != nullptr && getClassObject(id.c_str(), &factory) == ResultOk &&
      factory != nullptr)
    instance = factory->CreateInstance();
  if (instance == nullptr) {
    dlclose(library);
    throw CreationError("no class " + id + " in " + libraryPath);
  }
  return ComponentObject(library, instance);
}

ComponentObject::ComponentObject(ComponentObject &&other) noexcept
    : library_(std::exchange(other.library_, nullptr)),
      instance_(std::exchange(other.instance_, nullptr)) {}

ComponentObject &ComponentObject::operator=(ComponentObject &&other) noexcept {
  if (this != &other) {
    Reset();
    library_ = std::exchange(other.library_, nullptr);
    instance_ = std::exchange(other.instance_, nullptr);
  }
  return *this;
}

ComponentObject::~ComponentObject() { Reset(); }

void ComponentObject::Reset() noexcept {
  if (instance_ != nullptr)
    instance_->Release();
  if (library_ != nullptr)
    dlclose(library_);
  instance_ = nullptr;
  library_ = nullptr;
}

BoundMethod ComponentObject::Bind(std::string_view methodName) const {
  if (instance_ == nullptr)
    throw CallError("no instance");
  const int id = instance_->IdOfName(methodName);
  if (id < 0)
    throw CallError("unknown method: " + std::string(methodName));
  return BoundMethod(instance_, id, std::string(methodName));
}

Bytes ComponentObject::Call(std::string_view methodName,
                            std::initializer_list<const Bytes *> args) const {
  return Bind(methodName).Call(args);
}

void ComponentObject::CallVoid(std::string_view methodName) const { Bind(methodName).CallVoid(); }

} // namespace quil::platform
