// Registers or unregisters a component library, like the platform's registration tool:
//
//   quilreg [/u] [/s] <library>
//
// /u calls DllUnregisterServer instead of DllRegisterServer; /s prints nothing but a refusal of a
// registry or library that cannot be trusted, which is never silent. The exit code is 0 on
// success.
#include "Component.h"
#include "ComponentHost.h"
#include "Registry.h"
#include "TrustedPath.h"

#include <dlfcn.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

int main(int argc, char **argv) {
  bool unregister = false;
  bool silent = false;
  int libraries = 0;
  std::string library;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "/u" || arg == "/U" || arg == "-u")
      unregister = true;
    else if (arg == "/s" || arg == "/S" || arg == "-s")
      silent = true;
    else
      library = arg, ++libraries;
  }
  if (libraries != 1) {
    if (!silent)
      std::fprintf(stderr, "usage: quilreg [/u] [/s] <library>\n");
    return 2;
  }
  // The library's own registration would fail on such a registry without saying why.
  try {
    quil::platform::ResolveTrusted(quil::platform::RegistryPath());
  } catch (const quil::platform::UntrustedPath &e) {
    std::fprintf(stderr, "quilreg: refusing the registry: %s\n", e.what());
    return 6;
  } catch (const std::system_error &e) {
    if (!silent)
      std::fprintf(stderr, "quilreg: cannot use the registry: %s\n", e.what());
    return 6;
  }
  // Loading runs the library's code, so it must pass the same check as when a host creates it,
  // and the file checked is the file loaded.
  std::optional<quil::platform::TrustedFile> file;
  try {
    file.emplace(quil::platform::OpenTrustedFile(library));
    library = file->path;
  } catch (const quil::platform::UntrustedPath &e) {
    std::fprintf(stderr, "quilreg: refusing the library: %s\n", e.what());
    return 3;
  } catch (const std::system_error &) {
    // Missing, no way to it, or no regular file (dlopen would wait forever on a FIFO).
    if (!silent)
      std::fprintf(stderr, "quilreg: %s is no library file\n", library.c_str());
    return 3;
  }

  const char *entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  void *handle = nullptr;
  try {
    handle = quil::platform::LoadCheckedLibrary(*file);
  } catch (const std::exception &e) {
    if (!silent)
      std::fprintf(stderr, "quilreg: cannot load %s: %s\n", library.c_str(), e.what());
    return 3;
  }
  file.reset();
  auto call = reinterpret_cast<quil::platform::DllStatusFn>(dlsym(handle, entry));
  if (call == nullptr) {
    if (!silent)
      std::fprintf(stderr, "quilreg: %s has no %s\n", library.c_str(), entry);
    dlclose(handle);
    return 4;
  }
  const int status = call();
  dlclose(handle);
  if (status != quil::platform::ResultOk) {
    if (!silent)
      std::fprintf(stderr, "quilreg: %s in %s failed (%d)\n", entry, library.c_str(), status);
    return 5;
  }
  if (!silent)
    std::printf("%s in %s succeeded.\n", entry, library.c_str());
  return 0;
}
