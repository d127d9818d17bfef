// Whether a display can be reached, decided before any application object exists, and the three
// programs started without one: one line on standard error and an orderly end, never Qt's abort.
#include "Display.h"

#include "TestSupport.h"

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

namespace quil::platform {
namespace {

namespace fs = std::filesystem;

// Sets or clears the variables of a display for the test's length, and puts them back after.
class DisplayEnvironment {
public:
  static constexpr const char *Names[] = {"DISPLAY",          "WAYLAND_DISPLAY",
                                          "WAYLAND_SOCKET",   "QT_QPA_PLATFORM",
                                          "XDG_SESSION_TYPE", "QT_QPA_PLATFORM_PLUGIN_PATH",
                                          "XDG_RUNTIME_DIR"};

  DisplayEnvironment() {
    for (const char *name : Names) {
      const char *value = std::getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
    // A runtime folder with no compositor's socket in it.
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  }
  ~DisplayEnvironment() {
    for (std::size_t i = 0; i < std::size(Names); ++i)
      saved_[i] ? setenv(Names[i], saved_[i]->c_str(), 1) : unsetenv(Names[i]);
  }

  static void Set(const char *name, const std::string &value) { setenv(name, value.c_str(), 1); }

  // Short, as a real runtime folder is: a socket's path must fit the 108 bytes of sun_path, which
  // one under a long TMPDIR does not.
  test::TempDir runtime{"/tmp"};

private:
  std::vector<std::optional<std::string>> saved_;
};

// An X display number that no server on this machine serves.
std::string DeadXDisplay() {
  for (int n = 90;; ++n)
    if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) &&
        !fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
      return ":" + std::to_string(n);
}

// A socket listening at path, as a compositor's; closed with the object.
class ListeningSocket {
public:
  explicit ListeningSocket(const std::string &path) : fd_(socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    EXPECT_LT(path.size(), sizeof address.sun_path) << path;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(bind(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0) << path;
    EXPECT_EQ(listen(fd_, 4), 0);
  }
  ~ListeningSocket() { close(fd_); }

private:
  int fd_;
};

// Where Qt finds a Wayland platform plugin, which it does not have here.
const std::pair<const char *, std::string> WaylandPlugin{"QT_QPA_PLATFORM_PLUGIN_PATH",
                                                         QUILMET_FAKE_PLATFORM_FOLDER};

// An X server of one screen on a display number of its own while the object lives; none when
// Xvfb is not installed. The server takes a free number itself and tells it once it listens.
class OneScreenXServer {
public:
  OneScreenXServer() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty())
      return;
    // No reset when a client leaves: a connection made during one is refused.
    server_.start(program,
                  {QStringLiteral("-noreset"), QStringLiteral("-displayfd"), QStringLiteral("1"),
                   QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("320x240x24")});
    while (!server_.canReadLine() && server_.waitForReadyRead(10000)) {
    }
    const QByteArray number = server_.readLine().trimmed();
    if (number.isEmpty())
      Stop();
    else
      display_ = ":" + number.toStdString();
  }
  ~OneScreenXServer() { Stop(); }

  // ":N", or empty without a server.
  const std::string &Display() const { return display_; }

private:
  void Stop() {
    if (server_.state() == QProcess::NotRunning)
      return;
    server_.terminate();
    if (!server_.waitForFinished(5000))
      server_.kill();
    server_.waitForFinished();
  }

  QProcess server_;
  std::string display_;
};

struct Arguments {
  std::vector<std::string> strings;
  std::vector<char *> pointers;
  explicit Arguments(std::vector<std::string> list) : strings(std::move(list)) {
    strings.insert(strings.begin(), "program");
    for (std::string &text : strings)
      pointers.push_back(text.data());
    pointers.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(strings.size()); }
  char **argv() { return pointers.data(); }
};

TEST(DisplayTest, ChosenPlatformsComeFromTheCommandLineElseTheEnvironment) {
  const DisplayEnvironment environment;
  const struct {
    const char *variable; // QT_QPA_PLATFORM, or nullptr when unset
    std::vector<std::string> arguments;
    std::vector<std::string> platforms;
  } cases[] = {
      {nullptr, {}, {}},
      {"xcb", {}, {"xcb"}},
      {"wayland;xcb", {}, {"wayland", "xcb"}},
      {"OffScreen:fontengine=freetype", {}, {"offscreen"}},
      {"xcb", {"-platform", "vnc:size=800x600"}, {"vnc"}},
      {nullptr, {"file.txt", "--platform", "minimal"}, {"minimal"}},
      {nullptr, {"-platform"}, {}},
  };
  for (const auto &c : cases) {
    c.variable ? setenv("QT_QPA_PLATFORM", c.variable, 1) : unsetenv("QT_QPA_PLATFORM");
    Arguments arguments(c.arguments);
    EXPECT_EQ(ChosenPlatforms(arguments.argc(), arguments.argv()), c.platforms)
        << (c.variable ? c.variable : "(unset)");
  }
}

TEST(DisplayTest, ReachableOnlyWhenAChosenPlatformCanConnect) {
  const DisplayEnvironment environment;
  const std::string compositor = environment.runtime / "wayland-test";
  const ListeningSocket listening(compositor);
  const ListeningSocket standard(environment.runtime / "wayland-0");
  const struct {
    const char *name;
    std::vector<std::pair<const char *, std::string>> variables;
    bool reachable;
  } cases[] = {
      {"nothing set", {}, false},
      {"xcb without DISPLAY", {{"QT_QPA_PLATFORM", "xcb"}}, false},
      {"DISPLAY of no server", {{"DISPLAY", DeadXDisplay()}}, false},
      {"xcb on a DISPLAY of no server",
       {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", DeadXDisplay()}},
       false},
      {"wayland on no socket",
       {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", "none"}, WaylandPlugin},
       false},
      {"WAYLAND_DISPLAY naming no socket",
       {{"WAYLAND_DISPLAY", "wayland-none"}, WaylandPlugin},
       false},
      {"a compositor's socket by name", {{"WAYLAND_DISPLAY", "wayland-test"}, WaylandPlugin}, true},
      {"a compositor's socket and no Wayland plugin", {{"WAYLAND_DISPLAY", "wayland-test"}}, false},
      {"a compositor's socket by path",
       {{"QT_QPA_PLATFORM", "wayland-egl"}, {"WAYLAND_DISPLAY", compositor}, WaylandPlugin},
       true},
      {"a Wayland session on the usual socket",
       {{"XDG_SESSION_TYPE", "wayland"}, WaylandPlugin},
       true},
      {"the usual socket outside a Wayland session, where Qt tries only xcb",
       {WaylandPlugin},
       false},
      {"a socket handed down",
       {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_SOCKET", "3"}, WaylandPlugin},
       true},
      {"a socket handed down and no Wayland plugin",
       {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_SOCKET", "3"}},
       false},
      {"offscreen needs no display", {{"QT_QPA_PLATFORM", "offscreen"}}, true},
      {"one platform of a list that needs none", {{"QT_QPA_PLATFORM", "xcb;minimal"}}, true},
      {"a platform Qt has no plugin for", {{"QT_QPA_PLATFORM", "nosuch"}}, false},
  };
  for (const auto &c : cases) {
    for (const char *name : DisplayEnvironment::Names)
      if (std::strcmp(name, "XDG_RUNTIME_DIR") != 0)
        unsetenv(name);
    for (const auto &[name, value] : c.variables)
      DisplayEnvironment::Set(name, value);
    Arguments none({});
    EXPECT_EQ(DisplayReachable(none.argc(), none.argv()), c.reachable) << c.name;
  }
}

// DISPLAY names a screen as well as a server: Qt cannot start on a screen the server lacks.
TEST(DisplayTest, AnXServerIsReachableOnlyOnAScreenItHas) {
  const DisplayEnvironment environment;
  const OneScreenXServer server;
  if (server.Display().empty())
    GTEST_SKIP() << "no Xvfb here";
  const struct {
    const char *platform; // QT_QPA_PLATFORM, or nullptr when unset
    std::string display;
    bool reachable;
  } cases[] = {
      {nullptr, server.Display(), true},
      {nullptr, server.Display() + ".0", true},
      {nullptr, server.Display() + ".3", false},
      {"xcb", server.Display() + ".1", false},
      {"xcb;offscreen", server.Display() + ".3", true},
  };
  for (const auto &c : cases) {
    c.platform ? setenv("QT_QPA_PLATFORM", c.platform, 1) : unsetenv("QT_QPA_PLATFORM");
    DisplayEnvironment::Set("DISPLAY", c.display);
    Arguments none({});
    EXPECT_EQ(DisplayReachable(none.argc(), none.argv()), c.reachable)
        << c.display << " " << (c.platform ? c.platform : "");
  }
}

// The built programs, started as from a shell on a machine without a display.
TEST(DisplayTest, EachProgramWithoutADisplaySaysSoInOneLineAndEnds) {
  const DisplayEnvironment environment;
  const struct {
    const char *program;
    const char *name;
  } programs[] = {
      {QUILMET_MAIN_PROGRAM, "Quilmet"},
      {QUILMET_DIGEST_PROGRAM, "MD5"},
      {QUILMET_TIME_PROGRAM, "万年历"},
  };
  const std::string compositor = environment.runtime / "wayland-1";
  const ListeningSocket listening(compositor);
  const OneScreenXServer server;
  const struct {
    const char *name;
    std::vector<std::pair<QString, std::string>> variables;
  } conditions[] = {
      {"no display", {}},
      {"a display of no server", {{"DISPLAY", DeadXDisplay()}}},
      {"a compositor's socket and no Wayland plugin", {{"WAYLAND_DISPLAY", "wayland-1"}}},
      {"a screen the X server lacks", {{"DISPLAY", server.Display() + ".3"}}},
  };
  for (const auto &condition : conditions) {
    if (std::string_view(condition.name) == "a screen the X server lacks" &&
        server.Display().empty())
      continue; // no Xvfb here
    for (const auto &p : programs) {
      SCOPED_TRACE(std::string(p.name) + ", " + condition.name);
      QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
      for (const auto &[name, value] : condition.variables)
        variables.insert(name, QString::fromStdString(value));
      QProcess process;
      process.setProcessEnvironment(variables);
      process.start(QString::fromUtf8(p.program), {});
      ASSERT_TRUE(process.waitForFinished(30000));
      EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "no abort";
      EXPECT_EQ(process.exitCode(), NoDisplayStatus);
      EXPECT_EQ(process.readAllStandardError().toStdString(), NoDisplayMessage(p.name) + "\n");
    }
  }
  EXPECT_NE(NoDisplayStatus, 0);
  EXPECT_NE(NoDisplayMessage("MD5").find("README.md"), std::string::npos);
}

} // namespace
} // namespace quil::platform
