#include "ComponentHost.h"

#include "Registry.h"
#include "TrustedPath.h"

#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

namespace quil::platform {

namespace {

// The descriptor numbers whose names in /proc this process has given the loader. The loader keeps
// every name it was given for as long as the library stays loaded, and takes a name it knows for
// that library without looking at the file: a number is never named twice, so that a later file
// on the same number is not taken for a library loaded before.
std::mutex namedLock;
std::set<int> namedNumbers;

// A failed allocation in the method is the host's too, so that it is told as one.
void ThrowIfFailed(const CallResult &result, const std::string &name) {
  if (result.outOfMemory)
    throw std::bad_alloc();
  if (result.failed)
    throw CallError(name + ": " + result.error);
}

} // namespace

void *LoadCheckedLibrary(const TrustedFile &file) {
  const std::lock_guard lock(namedLock);
  FileDescriptor copy(-1);
  int number = file.fd.get();
  while (namedNumbers.contains(number)) {
    copy = FileDescriptor(fcntl(file.fd.get(), F_DUPFD_CLOEXEC, number + 1));
    if (copy.get() < 0)
      throw std::system_error(errno, std::generic_category(), "no descriptor to load it through");
    number = copy.get();
  }
  namedNumbers.insert(number);
  // The descriptor's name in /proc opens the file it holds, not what has the path now.
  void *library =
      dlopen(("/proc/self/fd/" + std::to_string(number)).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char *why = dlerror();
    throw std::runtime_error(why ? why : "unknown error");
  }
  return library;
}

CallResult BoundMethod::Invoke(std::initializer_list<const Bytes *> args) const {
  return target_->Invoke(id_, std::span<const Bytes *const>(args.begin(), args.size()));
}

Bytes BoundMethod::Call(std::initializer_list<const Bytes *> args) const {
  CallResult result = Invoke(args);
  ThrowIfFailed(result, name_);
  if (!result.value)
    throw CallError(name_ + ": no result");
  return std::move(*result.value);
}

void BoundMethod::CallVoid(std::initializer_list<const Bytes *> args) const {
  ThrowIfFailed(Invoke(args), name_);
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
  // The file is opened once, checked through its descriptor, and that very file is loaded, so
  // that no other file can take the name in between.
  std::optional<TrustedFile> file;
  try {
    file.emplace(OpenTrustedFile(libraryPath));
  } catch (const UntrustedPath &e) {
    throw CreationError(std::string("refusing the library: ") + e.what());
  } catch (const std::system_error &) {
    // Missing, no way to it, or no regular file (dlopen would wait forever on a FIFO).
    throw CreationError("no library file at " + libraryPath);
  }
  void *library = nullptr;
  try {
    library = LoadCheckedLibrary(*file);
  } catch (const std::exception &e) {
    throw CreationError("cannot load " + libraryPath + ": " + e.what());
  }
  file.reset();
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
