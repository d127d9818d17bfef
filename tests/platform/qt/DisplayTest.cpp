// Whether a display can be reached, decided before any application object exists, and the three
// programs started without one: one line on standard error and an orderly end, never Qt's abort.
#include "Display.h"

#include "TestSupport.h"

#include <QProcess>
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
  static constexpr const char *Names[] = {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET",
                                          "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"};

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

  test::TempDir runtime;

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
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(bind(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0) << path;
    EXPECT_EQ(listen(fd_, 4), 0);
  }
  ~ListeningSocket() { close(fd_); }

private:
  int fd_;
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
      {"wayland on no socket", {{"QT_QPA_PLATFORM", "wayland"}}, false},
      {"WAYLAND_DISPLAY naming no socket", {{"WAYLAND_DISPLAY", "wayland-none"}}, false},
      {"a compositor's socket by name", {{"WAYLAND_DISPLAY", "wayland-test"}}, true},
      {"a compositor's socket by path",
       {{"QT_QPA_PLATFORM", "wayland-egl"}, {"WAYLAND_DISPLAY", compositor}},
       true},
      {"a socket handed down", {{"WAYLAND_SOCKET", "3"}}, true},
      {"offscreen needs no display", {{"QT_QPA_PLATFORM", "offscreen"}}, true},
      {"one platform of a list that needs none", {{"QT_QPA_PLATFORM", "xcb;minimal"}}, true},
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
  for (const char *display : {"", "dead"}) {
    for (const auto &p : programs) {
      SCOPED_TRACE(std::string(p.name) + (*display ? " on a display of no server" : ""));
      QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
      if (*display)
        variables.insert(QStringLiteral("DISPLAY"), QString::fromStdString(DeadXDisplay()));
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
