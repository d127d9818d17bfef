#include "Md5.h"
#include "Mixer.h"
#include "Qtk.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

namespace quil::engine {
namespace {

namespace fs = std::filesystem;
using test::BoxRecorder;
using test::TempDir;

// A folder standing for the library's own: a "library" file and whatever RND a test puts beside.
struct LibraryFolder {
  TempDir dir;
  std::string library = dir / "Quilcrypt.so";
  std::string rnd = dir / "RND";
  explicit LibraryFolder(Bytes libraryBytes = Bytes{'Q', 'L', 'I', 'B', 1, 2, 3}) {
    test::WriteFile(library, libraryBytes);
  }
};

TEST(DllLoad, ShowsTheRightsNoticeFirstAndBuildsPermutationsFromTheLibraryDigest) {
  LibraryFolder folder;
  Bytes dictionary(1000);
  for (std::size_t i = 0; i < dictionary.size(); ++i)
    dictionary[i] = static_cast<std::uint8_t>(i * 7 + 1);
  test::WriteFile(folder.rnd, dictionary);

  BoxRecorder boxes;
  QTK qtk(folder.library);
  qtk.DllLoad();
  ASSERT_EQ(boxes.boxes().size(), 1u) << "only the rights notice: the first byte is not 0";
  const platform::Md5Digest digest = platform::Md5(test::ReadFile(folder.library));
  EXPECT_EQ(qtk.Permutations(), DerivePermutations(digest));
  EXPECT_TRUE(std::equal(dictionary.begin(), dictionary.end(), qtk.Dictionary()));
  EXPECT_EQ(qtk.Dictionary()[dictionary.size()], 0) << "beyond a short file the table is zero";

  const PermutationSet first = qtk.Permutations();
  const Bytes firstDictionary(qtk.Dictionary(), qtk.Dictionary() + DictionarySize);
  qtk.DllLoad();
  EXPECT_EQ(boxes.boxes().size(), 2u) << "the notice again";
  EXPECT_EQ(qtk.Permutations(), first);
  EXPECT_TRUE(std::equal(firstDictionary.begin(), firstDictionary.end(), qtk.Dictionary()));
}

TEST(DllLoad, MissingDictionaryIsCreatedEmptyAndReported) {
  LibraryFolder folder;
  BoxRecorder boxes;
  QTK qtk(folder.library);
  qtk.DllLoad();
  ASSERT_TRUE(fs::exists(folder.rnd));
  EXPECT_EQ(fs::file_size(folder.rnd), 0u);
  ASSERT_EQ(boxes.boxes().size(), 2u);
  EXPECT_EQ(boxes.boxes()[1].text, DictionaryNotConfigured);
  EXPECT_EQ(boxes.boxes()[1].title, "Quilmet");
  EXPECT_EQ(boxes.boxes()[1].icon, platform::BoxIcon::None);
}

TEST(DllLoad, ShorterDictionaryLeavesZerosAfterAFullerOne) {
  LibraryFolder folder;
  BoxRecorder boxes;
  test::WriteFile(folder.rnd, Bytes(5000, 0xAB));
  QTK qtk(folder.library);
  qtk.DllLoad();
  test::WriteFile(folder.rnd, Bytes(10, 0xCD));
  qtk.DllLoad();
  EXPECT_EQ(qtk.Dictionary()[9], 0xCD);
  EXPECT_EQ(qtk.Dictionary()[10], 0);
  EXPECT_EQ(qtk.Dictionary()[4999], 0);
}

TEST(DllLoad, EmptyLibraryFileDrawsTheMessageAndUsesAZeroSeed) {
  LibraryFolder folder{Bytes{}};
  test::WriteFile(folder.rnd, Bytes(10, 1));
  BoxRecorder boxes;
  QTK qtk(folder.library);
  qtk.DllLoad();
  ASSERT_EQ(boxes.boxes().size(), 2u);
  EXPECT_EQ(boxes.boxes()[1].text, UnexpectedError);
  EXPECT_EQ(qtk.Permutations(), DerivePermutations({}));
}

TEST(DllLoad, PlatformErrorsComeBackAndLeaveTheInstanceUsable) {
  LibraryFolder folder;
  BoxRecorder boxes;
  QTK qtk(folder.library);

  fs::create_directory(folder.rnd); // a folder where the dictionary should be: unreadable
  EXPECT_THROW(qtk.DllLoad(), std::system_error);
  EXPECT_EQ(qtk.Permutations(), PermutationSet{}) << "nothing after the failure was built";
  fs::remove(folder.rnd);

  QTK orphan(folder.dir / "missing.so");
  test::WriteFile(folder.rnd, Bytes(10, 1));
  EXPECT_THROW(orphan.DllLoad(), std::system_error);
  EXPECT_EQ(orphan.QTK3({}).size(), 256u);

  qtk.DllLoad();
  EXPECT_NE(qtk.Permutations(), PermutationSet{});
}

} // namespace
} // namespace quil::engine
