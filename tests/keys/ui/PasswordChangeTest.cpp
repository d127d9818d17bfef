// The password change (ChangePasswordButton) through the window: right, wrong, empty and equal
// passwords, the bytes that may change, longer files, damaged files, and writes that fail.
#include "AnsiCodePage.h"
#include "Digests.h"
#include "Files.h"
#include "KeyManagerSupport.h"

#include <sys/stat.h>

#include <filesystem>

namespace quil::keys::test {
namespace {

namespace L = KeyFileLayout;
namespace fs = std::filesystem;
using namespace manager;
using quil::test::ShownBox;

// Each test starts from key 1 protected by the old password and stored in the KEY folder; before
// holds those original bytes so that every check can compare the file on disk against them.
class PasswordChangeTest : public KeyManagerTest {
protected:
  void SetUp() override {
    KeyManagerTest::SetUp();
    // Key number 1 matters: the first test rebuilds the expected mask from PrivateKeyFrom(1),
    // which must be the same key.
    before = MakeKey(1, "旧口令");
    path = Put("KEY/张三.KEY", before);
  }

  // ChangePasswordButton with the file dialog and then the input boxes answered in turn.
  std::vector<std::string> Change(std::initializer_list<std::string> answers) {
    // Button 3 is the button pressed here; the answers are the chosen path, then the old password,
    // then the new one, and a shorter list stops the flow early. The result holds the texts of the
    // message boxes shown, e.g. {"OK"} on success and an empty vector when the flow ends silently.
    return PressAnswered(3, answers);
  }

  // Keeps only input boxes, so the file dialog and the closing message box are not counted; a
  // wrong old password therefore yields exactly one.
  std::vector<ShownBox> InputBoxes() const {
    std::vector<ShownBox> found;
    for (const ShownBox &box : dialogs.Shown())
      if (box.kind == ShownBox::Kind::Input)
        found.push_back(box);
    return found;
  }

  // Bytes outside MaskedPrivateKey are those of before.
  void ExpectOnlyTheMaskedKeyChanged(const Bytes &after) {
    // The size check comes first so that the loop can index both buffers; a file that grew or
    // shrank fails here instead of reading out of range.
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i)
      if (i < L::MaskedPrivateKey.offset || i >= L::MaskedPrivateKey.end()) {
        ASSERT_EQ(after[i], before[i]) << "byte " << i;
      }
  }

  bool Unlocks(const std::string &password) {
    // Reads the file again on every call, so the check is made against what is on disk now and not
    // against before.
    return UnlockPrivateKey(quil::test::ReadFile(path), password).has_value();
  }

  Bytes before;
  std::string path;
};

TEST_F(PasswordChangeTest, TheRightOldPasswordAndANewOneReprotectTheKey) {
  EXPECT_EQ(Change({path, "旧口令", "新口令 2"}), std::vector<std::string>{"OK"});
  ExpectOnlyTheMaskedKeyChanged(quil::test::ReadFile(path));
  EXPECT_TRUE(Unlocks("新口令 2"));
  EXPECT_FALSE(Unlocks("旧口令"));
  EXPECT_EQ(CheckKeyFile(path), KeyCheck::Valid);
  // The new masked key is the private key XOR Digest256 of the password's GBK bytes.
  const Bytes after = quil::test::ReadFile(path);
  // The loop reads 256 bytes of both privateKey and stream, and the message names the first index
  // k whose byte differs.
  const Bytes stream = Digest256(platform::ToAnsiBytes("新口令 2"));
  const Bytes privateKey = PrivateKeyFrom(1);
  for (std::size_t k = 0; k < 256; ++k)
    ASSERT_EQ(after[L::MaskedPrivateKey.offset + k], privateKey[k] ^ stream[k]) << k;

  // Index 0 is the file dialog because the flow opens it before anything else.
  const ShownBox &dialog = dialogs.Shown()[0];
  EXPECT_EQ(dialog.kind, ShownBox::Kind::FileOpen);
  EXPECT_EQ(dialog.file.FileName, "");
  EXPECT_EQ(dialog.file.InitDir, program.path().string() + "/KEY/");
  EXPECT_EQ(dialog.file.Filter, "*.KEY|*.KEY");
  EXPECT_EQ(dialog.file.DialogTitle, "请选择需要修改密钥保护口令的密钥");
  const std::vector<ShownBox> inputs = InputBoxes();
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_EQ(inputs[0].text, "请输入原来的密钥保护口令 (旧口令)");
  EXPECT_EQ(inputs[1].text, "请输入新的密钥保护口令 (新口令)");
  for (const ShownBox &input : inputs) {
    EXPECT_EQ(input.title, "Quilmet");
    EXPECT_TRUE(input.masked);
  }
  // back() is the final message box, the one whose text is OK.
  EXPECT_EQ(dialogs.Shown().back().title, "Quilmet");
  EXPECT_EQ(dialogs.Shown().back().icon, platform::BoxIcon::None);
}

TEST_F(PasswordChangeTest, AWrongOldPasswordChangesNothingAndAsksNoNewOne) {
  // The old password with one trailing blank is refused, so passwords are compared exactly as
  // typed and not trimmed.
  EXPECT_EQ(Change({path, "旧口令 "}), std::vector<std::string>{"旧口令错误，不能修改密钥！"});
  EXPECT_EQ(quil::test::ReadFile(path), before);
  // A single input box proves that the flow stopped before asking for the new password.
  EXPECT_EQ(InputBoxes().size(), 1u);
}

TEST_F(PasswordChangeTest, EmptyAnswersAndACancelledDialogEndSilently) {
  // These are the three points where the flow can stop: an empty path (a cancelled dialog), an
  // empty old password and an empty new password. None of them shows a message or writes the file.
  EXPECT_TRUE(Change({""}).empty());
  EXPECT_TRUE(Change({path, ""}).empty());
  EXPECT_TRUE(Change({path, "旧口令", ""}).empty());
  EXPECT_EQ(quil::test::ReadFile(path), before);
}

TEST_F(PasswordChangeTest, TheSamePasswordAgainKeepsEveryByte) {
  EXPECT_EQ(Change({path, "旧口令", "旧口令"}), std::vector<std::string>{"OK"});
  // With the same password the mask is unchanged, so every byte of the file comes out identical.
  EXPECT_EQ(quil::test::ReadFile(path), before);
}

TEST_F(PasswordChangeTest, BytesBeyondTheKeyPermissionsAndLinksAreKept) {
  // before is replaced by the lengthened contents, so ExpectOnlyTheMaskedKeyChanged also checks
  // the extra bytes. The change is made through link.KEY, so the write must reach the target file
  // while keeping the link, the mode and the folder's file list.
  before = LengthenWithLink(path);
  const std::string link = KeyPath("link.KEY");

  EXPECT_EQ(Change({link, "旧口令", "新"}), std::vector<std::string>{"OK"});
  ExpectOnlyTheMaskedKeyChanged(quil::test::ReadFile(path));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(KeyFolderFiles(), (std::set<std::string>{"link.KEY", "张三.KEY"}))
      << "no temporary is left";
}

TEST_F(PasswordChangeTest, DamagedFilesAreRefusedBeforeAnyPasswordIsAsked) {
  struct Damage {
    const char *what;
    std::size_t size;
    std::size_t offset;
    std::uint8_t value;
  };
  const Damage damages[] = {
      {"one byte short", L::FileSize - 1, 0, 'Q'},
      {"magic", L::FileSize, 3, '1'},
      {"byte 11 is 2", L::FileSize, 11, 2},
      {"bytes 10 and 11 are 2", L::FileSize, 10, 2},
  };
  for (const Damage &damage : damages) {
    SCOPED_TRACE(damage.what);
    // Every case starts again from the intact bytes: the file is resized first and then one byte
    // is set at an offset below the new size.
    Bytes file = before;
    file.resize(damage.size);
    file[damage.offset] = damage.value;
    // The fourth row needs two bytes set to 2; the table carries only one, so the second is set
    // here by matching the row's name.
    if (std::string(damage.what) == "bytes 10 and 11 are 2")
      file[11] = 2;
    quil::test::WriteFile(path, file);
    EXPECT_EQ(Change({path}), std::vector<std::string>{"密钥文件损坏，不能修改密钥！"});
    // A refused file must stay exactly as written, including the short one.
    EXPECT_EQ(quil::test::ReadFile(path), file);
  }
  // The input boxes are counted once, after all four cases, so none of the refusals asked for a
  // password.
  EXPECT_TRUE(InputBoxes().empty());
}

TEST_F(PasswordChangeTest, ADamagedFingerprintWithAnIntactTableStillPasses) {
  // Flipping every bit of the first fingerprint byte does not stop the change, and the result
  // unlocks under UnlockRule::OwnPublicTable.
  before[L::KeyFingerprint.offset] ^= 0xFF;
  quil::test::WriteFile(path, before);
  EXPECT_EQ(Change({path, "旧口令", "新"}), std::vector<std::string>{"OK"});
  ExpectOnlyTheMaskedKeyChanged(quil::test::ReadFile(path));
  EXPECT_TRUE(UnlockPrivateKey(quil::test::ReadFile(path), "新", UnlockRule::OwnPublicTable));
}

TEST_F(PasswordChangeTest, EveryClickForgetsTheLoadedKeyAndDisablesCommand6) {
  // CheckKey loads the key first, which sets LoadedKeyPath and enables button 6, so the click can
  // be seen to undo both.
  ASSERT_TRUE(CheckKey(path).empty());
  ASSERT_TRUE(Button(6)->isEnabled());
  ASSERT_FALSE(window->LoadedKeyPath.empty());
  // Even a cancelled dialog clears the loaded key path and disables button 6, while button 1 stays
  // enabled.
  EXPECT_TRUE(Change({""}).empty());
  EXPECT_EQ(window->LoadedKeyPath, "");
  EXPECT_FALSE(Button(6)->isEnabled());
  EXPECT_TRUE(Button(1)->isEnabled());
  EXPECT_FALSE(window->InEntryMode()) << "the layout does not change";

  // From entry mode as well; GenerateButton stays disabled until MakeKeyButton.
  Press(1);
  EXPECT_TRUE(Change({""}).empty());
  EXPECT_FALSE(Button(6)->isEnabled());
  EXPECT_TRUE(Button(1)->isEnabled());
  EXPECT_TRUE(window->InEntryMode());
  // The second press of button 1 re-enables button 6.
  Press(1);
  EXPECT_TRUE(Button(6)->isEnabled());
}

TEST_F(PasswordChangeTest, AMissingFileOrAFailedWriteIsToldWithoutOK) {
  const std::string missing = KeyPath("没有.KEY");
  EXPECT_EQ(Change({missing}),
            std::vector<std::string>{"无法读取文件：" + missing + "\r\n文件不存在"});
  EXPECT_FALSE(fs::exists(missing));

  const auto messages = [&] {
    // The disk-full guard lives only inside the lambda, so it ends before the checks below and
    // before the last Change, which must then succeed.
    const quil::test::DiskFullAfter full(1000);
    return Change({path, "旧口令", "新"});
  }();
  EXPECT_EQ(messages, std::vector<std::string>{"无法写入文件：" + path + "\r\n磁盘空间不足"});
  // A failed write leaves the original bytes and no temporary file behind.
  EXPECT_EQ(quil::test::ReadFile(path), before);
  EXPECT_EQ(KeyFolderFiles(), std::set<std::string>{"张三.KEY"}) << "no temporary is left";
  // The window goes on working.
  EXPECT_EQ(Change({path, "旧口令", "新"}), std::vector<std::string>{"OK"});
}

} // namespace
} // namespace quil::keys::test
