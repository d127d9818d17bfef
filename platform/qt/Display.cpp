#include "Display.h"

#include "Files.h"

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quil::platform {
namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string Environment(const char *name) {
  const char *value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// The same connection the xcb platform makes, through the X library it loads; when that library
// cannot be loaded here, a set DISPLAY has to do.
bool XServerReachable() {
  if (Environment("DISPLAY").empty())
    return false;
  void *xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
  if (xcb == nullptr)
    return true;
  using Connect = void *(*)(const char *, int *);
  using HasError = int (*)(void *);
  using Disconnect = void (*)(void *);
  const auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
  const auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
  const auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
  bool reachable = true;
  if (connect != nullptr && hasError != nullptr && disconnect != nullptr) {
    void *connection = connect(nullptr, nullptr);
    reachable = hasError(connection) == 0;
    disconnect(connection);
  }
  dlclose(xcb);
  return reachable;
}

// A compositor listens on WAYLAND_DISPLAY (default wayland-0), a path of its own or a name in
// XDG_RUNTIME_DIR; a socket handed down in WAYLAND_SOCKET is taken as it is.
bool WaylandReachable() {
  if (!Environment("WAYLAND_SOCKET").empty())
    return true;
  std::string path = Environment("WAYLAND_DISPLAY");
  if (path.empty())
    path = "wayland-0";
  if (path.front() != '/') {
    const std::string runtime = Environment("XDG_RUNTIME_DIR");
    if (runtime.empty() || runtime.front() != '/')
      return false;
    path = runtime + "/" + path;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path)
    return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const FileDescriptor fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  return fd.get() >= 0 &&
         connect(fd.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
}

bool PlatformReachable(const std::string &platform) {
  if (platform == "xcb")
    return XServerReachable();
  if (platform.starts_with("wayland"))
    return WaylandReachable();
  return true;
}

} // namespace

std::vector<std::string> ChosenPlatforms(int argc, char **argv) {
  std::string list = Environment("QT_QPA_PLATFORM");
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string_view argument = argv[i];
    // Qt reads its own options with one dash or two.
    if (argument == "-platform" || argument == "--platform")
      list = argv[i + 1];
  }
  std::vector<std::string> platforms;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t end = std::min(list.find(';', start), list.size());
    // Options follow the name after a colon: "xcb:option=value".
    const std::string entry = list.substr(start, end - start);
    if (std::string name = Lower(entry.substr(0, entry.find(':'))); !name.empty())
      platforms.push_back(std::move(name));
    start = end + 1;
  }
  return platforms;
}

bool DisplayReachable(int argc, char **argv) {
  const std::vector<std::string> platforms = ChosenPlatforms(argc, argv);
  if (platforms.empty())
    return XServerReachable() || WaylandReachable();
  return std::any_of(platforms.begin(), platforms.end(), PlatformReachable);
}

std::string NoDisplayMessage(std::string_view program) {
  return std::string(program) +
         ": needs a graphical display and found none (no X server or Wayland compositor to "
         "connect to); README.md, \"A display is needed\", shows how to run it under Xvfb.";
}

void RequireDisplay(std::string_view program, int argc, char **argv) {
  if (DisplayReachable(argc, argv))
    return;
  std::fprintf(stderr, "%s\n", NoDisplayMessage(program).c_str());
  std::exit(NoDisplayStatus);
}

} // namespace quil::platform
