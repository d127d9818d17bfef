#include "Display.h"

#include "Files.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibrary>
#include <QPluginLoader>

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

// The same connection the xcb platform makes, through the X library it loads, to a screen the
// server has; when that library cannot be loaded here, a set DISPLAY has to do.
bool XServerReachable() {
  if (Environment("DISPLAY").empty())
    return false;
  void *xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
  if (xcb == nullptr)
    return true;
  using Connect = void *(*)(const char *, int *);
  using HasError = int (*)(void *);
  using GetSetup = const void *(*)(void *);
  using RootsLength = int (*)(const void *);
  using Disconnect = void (*)(void *);
  const auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
  const auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
  const auto getSetup = reinterpret_cast<GetSetup>(dlsym(xcb, "xcb_get_setup"));
  const auto rootsLength = reinterpret_cast<RootsLength>(dlsym(xcb, "xcb_setup_roots_length"));
  const auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
  bool reachable = true;
  if (connect != nullptr && hasError != nullptr && getSetup != nullptr && rootsLength != nullptr &&
      disconnect != nullptr) {
    int screen = 0;
    void *connection = connect(nullptr, &screen);
    // DISPLAY=:0.3 connects to a server of one screen, where Qt finds no screen to show on.
    reachable =
        hasError(connection) == 0 && screen >= 0 && screen < rootsLength(getSetup(connection));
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

// The folders where Qt looks for a platform's plugin: the one QT_QPA_PLATFORM_PLUGIN_PATH names,
// then "platforms" in each of its plugin folders.
QStringList PlatformPluginFolders() {
  QStringList folders;
  if (const QString direct = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH"); !direct.isEmpty())
    folders << direct;
  for (const QString &folder : QCoreApplication::libraryPaths())
    folders << folder + QStringLiteral("/platforms");
  return folders;
}

// Whether Qt has a plugin for the platform, found by the names in the plugins' metadata, as Qt
// finds it; the plugins are read, not loaded.
bool PlatformPluginPresent(const std::string &platform) {
  const QString name = QString::fromStdString(platform);
  for (const QString &folder : PlatformPluginFolders()) {
    const QDir dir(folder);
    for (const QString &file : dir.entryList(QDir::Files)) {
      const QString path = dir.filePath(file);
      if (!QLibrary::isLibrary(path))
        continue;
      const QJsonObject data = QPluginLoader(path).metaData();
      if (!data.value(QStringLiteral("IID"))
               .toString()
               .startsWith(
                   QStringLiteral("org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface")))
        continue;
      const QJsonArray keys =
          data.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("Keys")).toArray();
      for (const QJsonValue &key : keys)
        if (key.toString().compare(name, Qt::CaseInsensitive) == 0)
          return true;
    }
  }
  return false;
}

// The platforms Qt tries when none is chosen, in its order: wayland when the environment speaks
// of a Wayland session, then xcb.
std::vector<std::string> ImplicitPlatforms() {
  std::vector<std::string> platforms;
  if (std::getenv("WAYLAND_DISPLAY") != nullptr || Environment("XDG_SESSION_TYPE") == "wayland")
    platforms.push_back("wayland");
  platforms.push_back("xcb");
  return platforms;
}

// Qt tries the platforms in turn and goes on after one that cannot connect; without a plugin, a
// platform is passed over too.
bool PlatformReachable(const std::string &platform) {
  if (!PlatformPluginPresent(platform))
    return false;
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
  std::vector<std::string> platforms = ChosenPlatforms(argc, argv);
  if (platforms.empty())
    platforms = ImplicitPlatforms();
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
