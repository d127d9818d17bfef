/*
 * Checks EnginePresenceCheck against a component registry kept in a temporary folder. A registered
 * engine library yields a value and shows no box. An id that is not registered, a library file
 * that is missing, or a file that is not a library yields no value and exactly one critical
 * message box with a fixed text and title. WindowHooks routes every box to the scripted dialogs,
 * so the tests count recorded boxes.
 */
#include "EnginePresence.h"

#include "Registry.h"
#include "ScriptedDialogs.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace quil::tools {
namespace {

using quil::test::ShownBox;

class EnginePresenceTest : public testing::Test {
protected:
  // Points the registry variable at this test's own temporary folder, replacing any value already
  // set (third argument 1).
  EnginePresenceTest() { setenv("QUILMET_REGISTRY", (temp / "components").c_str(), 1); }

  quil::test::TempDir temp;
  quil::test::ScriptedDialogs dialogs;
  // Every box of the engine (its rights notice, its errors) reaches the scripted dialogs.
  platform::WindowHooks hooks{dialogs};
};

TEST_F(EnginePresenceTest, RegisteredEngineIsCreatedWithoutAnyBox) {
  platform::RegisterProgId("Quilmet.QTK", std::string(QUILMET_SYS_DIR) + "/" + QUILMET_ENGINE_FILE);
  const auto engine = EnginePresenceCheck(dialogs);
  EXPECT_TRUE(engine.has_value());
  // DllLoad or DllRight would have shown the engine's rights notice.
  EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(EnginePresenceTest, EngineThatCannotBeCreatedIsToldInOneCriticalBox) {
  const std::string notALibrary = temp / "Quilcrypt.so";
  quil::test::WriteFile(notALibrary, {'n', 'o'});
  struct Case {
    const char *what;
    std::string registeredPath; // "" registers nothing
  } cases[] = {
      {"not registered", ""},
      {"library missing", temp / "gone.so"},
      {"not a library", notALibrary},
  };
  for (const Case &c : cases) {
    // A fresh recorder for each case, so the one-box count is not disturbed by boxes from earlier
    // cases.
    quil::test::ScriptedDialogs boxes;
    // Order matters: the empty case comes first, before any later case has registered the id in
    // this fixture's registry.
    if (!c.registeredPath.empty())
      platform::RegisterProgId("Quilmet.QTK", c.registeredPath);
    EXPECT_FALSE(EnginePresenceCheck(boxes).has_value()) << c.what;
    ASSERT_EQ(boxes.Shown().size(), 1u) << c.what;
    const ShownBox &box = boxes.Shown()[0];
    EXPECT_EQ(box.kind, ShownBox::Kind::Message) << c.what;
    EXPECT_EQ(box.text, "缺少Quilmet主程序的支持！") << c.what;
    EXPECT_EQ(box.title, "Quilmet") << c.what;
    EXPECT_EQ(box.icon, platform::BoxIcon::Critical) << c.what;
  }
}

} // namespace
} // namespace quil::tools
