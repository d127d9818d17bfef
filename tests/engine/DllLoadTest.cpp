/*
 * Tests QTK::DllLoad with a temporary folder standing for the library's own. The rights notice box
 * comes first, and the permutations come from the MD5 of the library file. The RND file beside the
 * library is loaded as the dictionary only when it is exactly DictionarySize bytes. A missing,
 * odd-sized or non-regular RND, or one whose first byte is 0, draws a second box saying that the
 * dictionary is not configured. BoxRecorder captures each load's boxes, and sparse files keep the
 * large dictionaries cheap to write. Platform errors are expected as std::system_error and leave
 * the instance usable.
 */
#include "Md5.h"
#include "Mixer.h"
#include "Qtk.h"
#include "QuilmetSettings.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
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
  // The default library bytes are non-empty; an empty library file draws UnexpectedError, as a
  // later test shows.
  explicit LibraryFolder(Bytes libraryBytes = Bytes{'Q', 'L', 'I', 'B', 1, 2, 3}) {
    test::WriteFile(library, libraryBytes);
  }
};

// A file of size bytes that begins with head and holds zeros after it, without writing them.
void WriteSparse(const std::string &path, const Bytes &head, std::size_t size) {
  test::WriteFile(path, head);
  fs::resize_file(path, size);
}

TEST(DllLoad, ShowsTheRightsNoticeFirstAndBuildsPermutationsFromTheLibraryDigest) {
  LibraryFolder folder;
  Bytes dictionary(1000);
  for (std::size_t i = 0; i < dictionary.size(); ++i)
    dictionary[i] = static_cast<std::uint8_t>(i * 7 + 1);
  // Only the first 1000 bytes are non-zero, and byte 0 is 0·7 + 1 = 1, so the dictionary counts as
  // configured.
  WriteSparse(folder.rnd, dictionary, DictionarySize);

  BoxRecorder boxes;
  QTK qtk(folder.library);
  qtk.DllLoad();
  ASSERT_EQ(boxes.boxes().size(), 1u) << "only the rights notice: the first byte is not 0";
  const platform::Md5Digest digest = platform::Md5(test::ReadFile(folder.library));
  EXPECT_EQ(qtk.Permutations(), DerivePermutations(digest));
  EXPECT_TRUE(std::equal(dictionary.begin(), dictionary.end(), qtk.Dictionary()));

  const PermutationSet first = qtk.Permutations();
  const Bytes firstDictionary(qtk.Dictionary(), qtk.Dictionary() + DictionarySize);
  // A second load shows the notice again and yields the same permutations and dictionary.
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
  // A missing RND is created as an empty file; the second box is the not-configured message, with
  // title Quilmet and no icon.
  ASSERT_TRUE(fs::exists(folder.rnd));
  EXPECT_EQ(fs::file_size(folder.rnd), 0u);
  ASSERT_EQ(boxes.boxes().size(), 2u);
  EXPECT_EQ(boxes.boxes()[1].text, DictionaryNotConfigured);
  EXPECT_EQ(boxes.boxes()[1].title, "Quilmet");
  EXPECT_EQ(boxes.boxes()[1].icon, platform::BoxIcon::None);
}

// Only a file of exactly 50,331,648 bytes is a dictionary; any other size draws the message of a
// first byte 0 and leaves the dictionary zero, whatever an earlier load put there.
TEST(DllLoad, DictionaryOfAnyOtherSizeIsBroken) {
  struct Case {
    const char *name;
    std::size_t size;
    std::uint8_t first;
    bool broken;
  };
  const Case cases[] = {
      {"whole", DictionarySize, 0xAB, false}, {"whole with first byte 0", DictionarySize, 0, true},
      {"truncated", 50'000'000, 0xAB, true},  {"one byte longer", DictionarySize + 1, 0xAB, true},
      {"ten bytes", 10, 0xAB, true},
  };
  LibraryFolder folder;
  for (const Case &c : cases) {
    // Each case starts from an instance that has loaded a whole dictionary of 0xCD bytes, so a
    // case that does not load must clear it to zero rather than keep the old bytes.
    WriteSparse(folder.rnd, Bytes(5000, 0xCD), DictionarySize);
    QTK qtk(folder.library);
    {
      // The first load's boxes go to a recorder of their own and are not counted.
      BoxRecorder quiet;
      qtk.DllLoad();
    }
    Bytes head(5000, 0xAB);
    head[0] = c.first;
    WriteSparse(folder.rnd, head, c.size);
    BoxRecorder boxes;
    qtk.DllLoad();
    const std::vector<std::string> expected =
        c.broken ? std::vector<std::string>{settings::RightsText, DictionaryNotConfigured}
                 : std::vector<std::string>{settings::RightsText};
    EXPECT_EQ(boxes.texts(), expected) << c.name;
    // Only the exact size loads: the whole file with first byte 0 is loaded (byte 9 is 0xAB) and
    // is still reported.
    const bool loaded = c.size == DictionarySize;
    EXPECT_EQ(qtk.Dictionary()[0], loaded ? c.first : 0) << c.name;
    EXPECT_EQ(qtk.Dictionary()[9], loaded ? 0xAB : 0) << c.name;
    EXPECT_EQ(qtk.Dictionary()[4999], loaded ? 0xAB : 0) << c.name;
    EXPECT_NE(qtk.Permutations(), PermutationSet{}) << c.name << ": loading goes on";
  }
}

// A FIFO or a folder in place of RND is a broken dictionary too, and must not block the load.
TEST(DllLoad, DictionaryThatIsNoRegularFileIsBrokenWithoutBlocking) {
  for (const char *kind : {"fifo", "folder"}) {
    LibraryFolder folder;
    if (std::string(kind) == "fifo")
      ASSERT_EQ(mkfifo(folder.rnd.c_str(), 0600), 0);
    else
      fs::create_directory(folder.rnd);
    // Runs in a child with a 10-second limit, because opening a FIFO for reading blocks until a
    // writer opens it.
    const int code = test::RunInChild(
        [&] {
          BoxRecorder boxes;
          QTK qtk(folder.library);
          qtk.DllLoad();
          const bool told =
              boxes.texts().size() == 2 && boxes.texts()[1] == DictionaryNotConfigured;
          return told && qtk.Dictionary()[0] == 0 ? 0 : 1;
        },
        10);
    EXPECT_EQ(code, 0) << kind << " (" << 128 + SIGALRM << " means it blocked)";
  }
}

TEST(DllLoad, EmptyLibraryFileDrawsTheMessageAndUsesAZeroSeed) {
  // An empty library file does not stop the load: the second box is UnexpectedError, and the
  // permutations equal DerivePermutations({}).
  LibraryFolder folder{Bytes{}};
  WriteSparse(folder.rnd, Bytes(10, 1), DictionarySize);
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

  fs::create_symlink(folder.rnd, folder.rnd); // a link to itself cannot be opened
  EXPECT_THROW(qtk.DllLoad(), std::system_error);
  // DllLoad stopped at the RND failure, so the permutations keep their default value.
  EXPECT_EQ(qtk.Permutations(), PermutationSet{}) << "nothing after the failure was built";
  fs::remove(folder.rnd);

  // A library path that does not exist also throws, yet QTK3 still answers with 256 bytes on that
  // instance.
  QTK orphan(folder.dir / "missing.so");
  test::WriteFile(folder.rnd, Bytes(10, 1));
  EXPECT_THROW(orphan.DllLoad(), std::system_error);
  EXPECT_EQ(orphan.QTK3({}).size(), 256u);

  // With the looping link removed, the same instance loads normally and builds its permutations.
  qtk.DllLoad();
  EXPECT_NE(qtk.Permutations(), PermutationSet{});
}

} // namespace
} // namespace quil::engine
