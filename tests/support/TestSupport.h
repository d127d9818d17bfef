// Helpers shared by the tests: temporary folders, recorded message boxes, small file helpers.
#pragma once

#include "Hooks.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quil::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::filesystem::path &path() const { return path_; }
  std::string operator/(const std::string &name) const { return (path_ / name).string(); }

private:
  std::filesystem::path path_;
};

// Records every message box while alive instead of printing it.
class BoxRecorder {
public:
  BoxRecorder();
  ~BoxRecorder();
  const std::vector<platform::MessageBoxRequest> &boxes() const;
  std::vector<std::string> texts() const;
  void clear();

private:
  platform::MessageBoxHook previous_;
};

std::vector<std::uint8_t> ReadFile(const std::string &path);
void WriteFile(const std::string &path, const std::vector<std::uint8_t> &bytes);
std::vector<std::uint8_t> Hex(const std::string &hex);
std::string ToHex(const std::vector<std::uint8_t> &bytes);

} // namespace quil::test
