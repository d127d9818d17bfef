// The salt that the dictionary generator changes when a build's dictionary would start with 0.
#include "DictionarySalt.h"
#include "ComponentHost.h"
#include "Md5.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes BytesOf(const std::string &text) { return Bytes(text.begin(), text.end()); }

TEST(DictionarySalt, CountsUpWithCarry) {
  const std::string marker(DictionarySaltMarker);
  struct Case {
    std::string before, after;
  };
  // The eight decimal digits after the marker count up with the carry passing left, 99999999 wraps
  // to 00000000, and the bytes around the salt stay as they are.
  const Case cases[] = {{"00000000", "00000001"},
                        {"00000009", "00000010"},
                        {"12399999", "12400000"},
                        {"99999999", "00000000"}};
  for (const Case &c : cases) {
    Bytes library = BytesOf("ELF..." + marker + c.before + "...rest");
    BumpDictionarySalt(library);
    EXPECT_EQ(library, BytesOf("ELF..." + marker + c.after + "...rest")) << c.before;
  }
}

TEST(DictionarySalt, RefusesLibrariesWithoutOneWellFormedSalt) {
  const std::string marker(DictionarySaltMarker);
  // Refused inputs: no marker, two markers, a non-digit in the salt, and fewer than eight digits
  // after the marker.
  for (const std::string &text :
       {std::string("no salt here"), marker + "00000000" + marker + "00000000", marker + "0000x000",
        marker + "0000"}) {
    Bytes library = BytesOf(text);
    EXPECT_THROW(BumpDictionarySalt(library), std::runtime_error) << text;
  }
}

TEST(DictionarySalt, BuiltLibraryStaysLoadableWithAnotherDigest) {
  const std::string built = std::string(QUILMET_SYS_DIR) + "/" + QUILMET_ENGINE_FILE;
  Bytes library = quil::test::ReadFile(built);
  const quil::platform::Md5Digest before = quil::platform::Md5(library);
  BumpDictionarySalt(library);
  // A new salt gives the library file a new MD5, the digest from which DllLoad derives its
  // permutations.
  EXPECT_NE(quil::platform::Md5(library), before);

  quil::test::TempDir dir;
  const std::string copy = dir / QUILMET_ENGINE_FILE;
  quil::test::WriteFile(copy, library);
  // The bumped copy must still load as a component and answer QTK3 with 256 bytes.
  const auto engine = quil::platform::ComponentObject::CreateFromLibrary(copy, "Quilmet.QTK");
  const Bytes zero(256, 0);
  EXPECT_EQ(engine.Call("QTK3", {&zero}).size(), 256u);
}

} // namespace
