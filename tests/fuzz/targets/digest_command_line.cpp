// The digest tool's command-line path on arbitrary arguments (the input split at zero bytes):
// the line joined, read as a path and digested. The path is taken inside the world's scratch
// folder, which holds a few files, so that no input reaches the machine's own files.
#include "DigestTool.h"
#include "FuzzWorld.h"

#include <filesystem>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace quil;
  static const std::string folder = [] {
    std::string root = fuzz::TheWorld().scratch + "/command line";
    std::filesystem::create_directories(root);
    fuzz::PutFile(root + "/a b.txt", std::span(reinterpret_cast<const std::uint8_t *>("abc"), 3));
    fuzz::PutFile(root + "/empty", {});
    std::filesystem::create_directories(root + "/folder");
    return root + "/";
  }();
  const std::string input(reinterpret_cast<const char *>(data), size);
  std::vector<std::string> pieces{"MD5"};
  for (std::size_t from = 0;;) {
    const std::size_t end = input.find('\0', from);
    pieces.push_back(input.substr(from, end - from));
    if (end == std::string::npos)
      break;
    from = end + 1;
  }
  std::vector<const char *> arguments;
  for (const std::string &piece : pieces)
    arguments.push_back(piece.c_str());
  const std::string line = digest::CommandLineOf(arguments);
  // ".." could climb out of the folder.
  if (digest::CommandLineNamesFile(line) && line.find("..") == std::string::npos)
    digest::CommandLineDigest(folder + line);
  return 0;
}
