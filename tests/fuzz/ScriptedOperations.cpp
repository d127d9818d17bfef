/*
 * Answers the fuzz targets' file dialogs and keeps each run's input files in one folder under the
 * world's scratch folder. The folder is made on first use and emptied when an OperationInput ends,
 * so files written beside one input are gone before the next run.
 */
#include "ScriptedOperations.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

namespace quil::fuzz {
namespace {

namespace fs = std::filesystem;

// Takes the pattern by value so it can be lower-cased in place. Only a whole pattern equal to
// *.key matches: *.KEY does, and *.key;*.txt does not.
bool IsKeyPattern(std::string pattern) {
  std::ranges::transform(pattern, pattern.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return pattern == "*.key";
}

// Made once a process inside the world's temporary folder, which only this process uses.
const fs::path &OperationsFolder() {
  // The lambda runs once, on the first call, so the folder is created once and every later call
  // returns the same path.
  static const fs::path folder = [] {
    const fs::path made = fs::path(TheWorld().scratch) / "operations";
    fs::create_directories(made);
    return made;
  }();
  return folder;
}

} // namespace

std::string TargetDialogs::ChooseFileToOpen(const platform::FileOpenRequest &request) {
  const std::vector<platform::FilterEntry> filters = platform::ParseFilter(request.Filter);
  const bool asksForKey = std::ranges::any_of(
      filters, [](const platform::FilterEntry &entry) { return IsKeyPattern(entry.pattern); });
  // A filter with a key pattern gets the work key's path, and every other request gets this run's
  // input.
  return asksForKey ? TheWorld().workPath : input_;
}

OperationInput::OperationInput(const std::string &name, const std::uint8_t *data, std::size_t size)
    : path_((OperationsFolder() / name).string()) {
  PutFile(path_, {data, size});
}

OperationInput::~OperationInput() {
  std::error_code ignored;
  // Paths are gathered first and removed afterwards, so the folder is not changed while it is
  // being iterated. Errors are ignored, and subfolders go with remove_all.
  std::vector<fs::path> written;
  for (const fs::directory_entry &entry : fs::directory_iterator(OperationsFolder(), ignored))
    written.push_back(entry.path());
  for (const fs::path &path : written)
    fs::remove_all(path, ignored);
}

void OperationInput::PutBeside(const std::string &name, std::span<const std::uint8_t> bytes) const {
  PutFile((OperationsFolder() / name).string(), bytes);
}

} // namespace quil::fuzz
