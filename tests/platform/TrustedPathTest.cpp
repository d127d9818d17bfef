// The trust check of the places the suite reads, loads and locks in, against another local user
// (nobody) who may add to a shared folder such as /tmp.
#include "TrustedPath.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace quil::platform {
namespace {

namespace fs = std::filesystem;

// A folder of root's with the sticky bit, as /tmp is, beside a folder of root's own.
class LinksOnTheWay : public ::testing::Test {
protected:
  void SetUp() override {
    if (geteuid() != 0)
      GTEST_SKIP() << "needs root, to give a link to a second user (nobody)";
    ASSERT_EQ(chmod(shared.path().c_str(), 01777), 0);
    test::WriteFile(mine / "file", {'x'});
  }

  // A link at shared/name to target, belonging to owner.
  std::string Link(const std::string &name, const std::string &target, uid_t owner) {
    const std::string link = shared / name;
    fs::create_symlink(target, link);
    EXPECT_EQ(lchown(link.c_str(), owner, owner == 0 ? 0 : test::NobodyGid()), 0);
    return link;
  }

  test::TempDir shared, mine;
};

// A link is followed only when it is root's (here: the user's own): nobody's link could lead a
// lookup, a registration or a lock folder anywhere he likes.
TEST_F(LinksOnTheWay, AreFollowedOnlyWhenTheyBelongToTheUserOrRoot) {
  struct Case {
    const char *name;
    std::string target; // where the link leads
    std::string below;  // what the path names below the link
    std::string leadsTo;
  };
  const Case cases[] = {
      {"a link to a file", mine / "file", "", mine / "file"},
      {"a link to a folder on the way", mine.path().string(), "/file", mine / "file"},
      {"a dangling link", mine / "new", "", mine / "new"},
      {"a dangling link on the way", mine / "gone", "/file", mine / "gone/file"},
  };
  for (const uid_t owner : {uid_t{0}, test::NobodyUid()}) {
    for (const Case &c : cases) {
      const std::string path = Link("link", c.target, owner) + c.below;
      if (owner == 0) {
        EXPECT_EQ(ResolveTrusted(path), c.leadsTo) << c.name << ", root's";
      } else {
        EXPECT_THROW(ResolveTrusted(path), UntrustedPath) << c.name << ", nobody's";
      }
      fs::remove(shared / "link");
    }
  }
}

// The lock folders are made this way: nothing may be made through nobody's link, while a folder
// made through root's own link lands where it leads.
TEST_F(LinksOnTheWay, NoFolderIsMadeThroughAnotherUsersLink) {
  for (const uid_t owner : {uid_t{0}, test::NobodyUid()}) {
    const std::string way = Link("way", mine.path().string(), owner);
    if (owner == 0) {
      EXPECT_EQ(MakeTrustedFolder(way + "/lock/quilmet"), mine / "lock/quilmet");
      EXPECT_TRUE(fs::is_directory(mine / "lock/quilmet"));
    } else {
      EXPECT_THROW(MakeTrustedFolder(way + "/other/quilmet"), UntrustedPath);
      EXPECT_FALSE(fs::exists(mine / "other")) << "made through nobody's link";
    }
    fs::remove(way);
  }
}

} // namespace
} // namespace quil::platform
