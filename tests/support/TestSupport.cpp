#include "TestSupport.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace quil::test {
namespace {
std::vector<platform::MessageBoxRequest> recorded;
void Record(const platform::MessageBoxRequest &box) { recorded.push_back(box); }
} // namespace

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quilmet-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

BoxRecorder::BoxRecorder() : previous_(platform::SetMessageBoxHook(&Record)) { recorded.clear(); }
BoxRecorder::~BoxRecorder() { platform::SetMessageBoxHook(previous_); }
const std::vector<platform::MessageBoxRequest> &BoxRecorder::boxes() const { return recorded; }
std::vector<std::string> BoxRecorder::texts() const {
  std::vector<std::string> texts;
  for (const auto &box : recorded)
    texts.push_back(box.text);
  return texts;
}
void BoxRecorder::clear() { recorded.clear(); }

std::vector<std::uint8_t> ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string &path, const std::vector<std::uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out)
    throw std::runtime_error("cannot write " + path);
}

std::vector<std::uint8_t> Hex(const std::string &hex) {
  std::vector<std::uint8_t> bytes;
  std::string digits;
  for (char c : hex)
    if (c != ' ')
      digits += c;
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return bytes;
}

std::string ToHex(const std::vector<std::uint8_t> &bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (std::uint8_t b : bytes) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

} // namespace quil::test
