// Writes the dictionary RND for an engine library as built: the cube root of every canonical
// digit, placed through the nine permutations that the library's own MD5 fixes.
//
//   rndgen <engine library> <RND to write>
//
// When the dictionary's first byte would be 0 (which the engine reports as a broken dictionary),
// the library's salt is changed in place and the dictionary made again.
#include "DictionarySalt.h"
#include "Files.h"
#include "Md5.h"
#include "Mixer.h"
#include "Scheme.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

int main(int argc, char **argv) {
  using namespace quil;
  if (argc != 3) {
    std::fprintf(stderr, "usage: rndgen <engine library> <RND to write>\n");
    return 2;
  }
  try {
    const std::string libraryPath = argv[1];
    std::vector<std::uint8_t> library = platform::ReadWholeFile(libraryPath);
    std::vector<std::uint8_t> dictionary(engine::DictionarySize);
    bool salted = false;
    for (;;) {
      std::fill(dictionary.begin(), dictionary.end(), std::uint8_t{0});
      engine::FillDictionary(engine::DerivePermutations(platform::Md5(library)), dictionary.data());
      if (dictionary[0] != 0)
        break;
      BumpDictionarySalt(library);
      salted = true;
    }
    if (salted)
      platform::WriteFileAtomic(libraryPath, library);
    platform::WriteFileAtomic(argv[2], dictionary);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "rndgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
