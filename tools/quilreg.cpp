// Registers or unregisters a component library, like the platform's registration tool:
//
//   quilreg [/u] [/s] <library>
//
// /u calls DllUnregisterServer instead of DllRegisterServer; /s prints nothing. The exit code
// is 0 on success.
#include "Component.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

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
  // dlopen searches the library path for a bare name; resolve it as a file name instead.
  char resolved[PATH_MAX];
  if (realpath(library.c_str(), resolved) != nullptr)
    library = resolved;

  const char *entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  // dlopen would wait forever on a FIFO; only a regular file can be a library.
  struct stat info {};
  if (stat(library.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    if (!silent)
      std::fprintf(stderr, "quilreg: %s is no library file\n", library.c_str());
    return 3;
  }
  void *handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    if (!silent)
      std::fprintf(stderr, "quilreg: cannot load %s: %s\n", library.c_str(), dlerror());
    return 3;
  }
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
