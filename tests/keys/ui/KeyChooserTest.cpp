/*
 * Drives the key chooser dialog against a key folder built in SetUp, checking what a keyword
 * lists, what the details pane shows and which path OK, the close box, browsing and the modal
 * entry point write into the caller's string. Each test calls Open first, because the helpers look
 * up child widgets by object name on the current chooser. ScriptedDialogs stands in for the
 * file-open dialog and message boxes: it queues answers and records what was shown. The last tests
 * run the readers on an oversized file in a memory-limited child process, and test
 * CollapseBlankRuns on its own.
 */
#include "KeyChooser.h"

#include "AnsiCodePage.h"
#include "Controls.h"
#include "KeyChooserLogic.h"
#include "KeyReport.h"
#include "KeySearch.h"
#include "KeysTestSupport.h"
#include "ScriptedDialogs.h"
#include "WindowTestSupport.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace quil::keys {
namespace {

namespace L = KeyFileLayout;
using quil::test::Find;

// The whole remarks field is blanked first so that no earlier bytes stay behind a shorter text.
// The ANSI bytes of remarks are then copied to its start without clipping, so the text must fit
// the field.
void SetRemarks(Bytes &key, const std::string &remarks) {
  std::fill_n(key.begin() + L::KeyRemarks.offset, L::KeyRemarks.size, L::Blank);
  const std::vector<std::uint8_t> ansi = platform::ToAnsiBytes(remarks);
  std::copy(ansi.begin(), ansi.end(), key.begin() + L::KeyRemarks.offset);
}

// A key folder with a valid key, an expired one in a sub-folder, a damaged one (offered with an
// empty report) and one too short to be offered.
class KeyChooserTest : public test::KeysTest {
protected:
  void SetUp() override {
    KeysTest::SetUp();
    Bytes valid = MakeKey(1);
    // The outer blanks are stored with the remarks; the details line and RemarksOf are expected to
    // show them trimmed.
    SetRemarks(valid, "  老朋友 Alice  ");
    Put("KEY/张三.KEY", valid);
    Bytes expired = MakeKey(2, "secret", {2013, 1, 1});
    SetRemarks(expired, "同事");
    Put("KEY/sub/old.key", expired);
    // All-zero bytes of full key size: the key is still listed, but its details hold only the
    // remarks line.
    Bytes damaged(L::FileSize, 0);
    SetRemarks(damaged, "secret word");
    Put("KEY/damaged.KEY", damaged);
    // Too short to be a key: the "short" case expects no match, even though the file name contains
    // the keyword.
    Put("KEY/short.KEY", Bytes(100, 1));
  }

  std::string Folder() const { return program.path().string(); }
  // This is the form in which the chooser is expected to hand back a listed key, with forward
  // slashes under Folder()/KEY/.
  std::string Full(const std::string &relative) const { return Folder() + "/KEY/" + relative; }

  // Replacing chooser destroys any previous window first. The form is given ChosenKeyPath, and the
  // tests read the chosen path back from that member.
  KeyChooserForm &Open() {
    chooser = std::make_unique<KeyChooserForm>(ChosenKeyPath, Folder(), dialogs);
    chooser->show();
    return *chooser;
  }
  void Type(const std::string &keyword) {
    // setText alone triggers the search: the tests read Listed() right after Type, with no key
    // events.
    Find<QLineEdit>(*chooser, "keyword")->setText(QString::fromStdString(keyword));
  }
  // Row texts in display order; the tests compare them with paths relative to KEY.
  QStringList Listed() {
    QStringList lines;
    auto *list = Find<QListWidget>(*chooser, "matches");
    for (int i = 0; i < list->count(); ++i)
      lines << list->item(i)->text();
    return lines;
  }
  std::string Details() { return Find<platform::MultiLineTextBox>(*chooser, "details")->Text(); }
  std::string PickedName() { return Find<QLineEdit>(*chooser, "pickedName")->text().toStdString(); }
  void Click(const char *button) {
    QTest::mouseClick(Find<QPushButton>(*chooser, button), Qt::LeftButton);
  }

  std::string ChosenKeyPath;
  quil::test::ScriptedDialogs dialogs;
  std::unique_ptr<KeyChooserForm> chooser;
};

TEST_F(KeyChooserTest, OpensWithThePromptAnEmptyListAndEmptyPanes) {
  KeyChooserForm &window = Open();
  EXPECT_EQ(window.windowTitle(), QStringLiteral("请选择接收方的密钥"));
  EXPECT_EQ(Find<QLineEdit>(window, "keyword")->text(), QStringLiteral("请输入用户关键字"));
  EXPECT_TRUE(Listed().isEmpty());
  EXPECT_EQ(Details(), "");
  EXPECT_EQ(PickedName(), "");
  EXPECT_EQ(Find<QPushButton>(window, "browse")->text(), QStringLiteral("浏览"));
  EXPECT_EQ(Find<QPushButton>(window, "ok")->text(), QStringLiteral("OK"));
}

TEST_F(KeyChooserTest, KeywordListsTheMatchingKeysInListOrder) {
  // The reports of the valid and expired keys hold their paths, and so contain this folder name.
  // The damaged key has no report, so this keyword separates keys with a report from the damaged
  // one.
  const std::string folderName = program.path().filename().string();
  // Matching ignores case and blanks at the keyword's ends, but not a doubled inner blank. The
  // remarks label is part of every searched line, so a keyword taken from it lists every offered
  // key.
  const struct {
    std::string keyword;
    QStringList expected;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"备注", {"damaged.KEY", "sub/old.key", "张三.KEY"}},
      {"alice", {"张三.KEY"}},
      {"  ALICE ", {"张三.KEY"}},
      {"老朋友 alice", {"张三.KEY"}},
      {"老朋友  alice", {}},
      {"SECRET WORD", {"damaged.KEY"}},
      {"同事", {"sub/old.key"}},
      // The report holds the key's path; a damaged key has no report.
      {folderName, {"sub/old.key", "张三.KEY"}},
      {"short", {}},
  };
  Open();
  // One window serves every case, so each keyword must rebuild the list from scratch rather than
  // narrow the previous result.
  for (const auto &c : cases) {
    Type(c.keyword);
    EXPECT_EQ(Listed(), c.expected) << "keyword \"" << c.keyword << "\"";
  }
}

TEST_F(KeyChooserTest, FirstMatchIsSelectedWithItsDetailsAndOkHandsItBack) {
  Open();
  Type("alice");
  const std::string report = DescribeKeyFile(Full("张三.KEY"));
  ASSERT_FALSE(report.empty());
  // Layout: the key's report, CR LF, the remarks label with a full-width blank, then the remarks
  // with their outer blanks trimmed.
  EXPECT_EQ(Details(), report + "\r\n备注内容：　老朋友 Alice");
  // pickedName stays empty when a row is chosen from the list; only browsing fills it.
  EXPECT_EQ(PickedName(), "");
  Click("ok");
  EXPECT_EQ(ChosenKeyPath, Full("张三.KEY"));
  // OK stores the selected row's full path and hides the dialog.
  EXPECT_FALSE(chooser->isVisible());
}

TEST_F(KeyChooserTest, ClickedLineIsTheOneHandedBack) {
  Open();
  Type("备注");
  // Changing the current row acts like a click: the details follow the row, and OK returns that
  // row's path.
  Find<QListWidget>(*chooser, "matches")->setCurrentRow(1);
  EXPECT_EQ(Details(), DescribeKeyFile(Full("sub/old.key")) + "\r\n备注内容：　同事");
  Find<QListWidget>(*chooser, "matches")->setCurrentRow(0);
  EXPECT_EQ(Details(), "\r\n备注内容：　secret word") << "a damaged key has no report";
  Click("ok");
  EXPECT_EQ(ChosenKeyPath, Full("damaged.KEY"));
}

TEST_F(KeyChooserTest, OkWithoutASelectionEmptiesTheStringAndStaysOpen) {
  Open();
  // The stale value shows that OK without a row clears the string, even though the dialog stays
  // open.
  ChosenKeyPath = "stale";
  Type("nothing matches this");
  Click("ok");
  EXPECT_EQ(ChosenKeyPath, "");
  EXPECT_TRUE(chooser->isVisible());
}

TEST_F(KeyChooserTest, CloseBoxHandsBackNothing) {
  Open();
  Type("alice");
  // A row was selected, yet the close box rejects the dialog and leaves the string empty.
  chooser->close();
  EXPECT_EQ(ChosenKeyPath, "");
  EXPECT_EQ(chooser->result(), QDialog::Rejected);
}

TEST_F(KeyChooserTest, KeyAddedAfterTheListWasBuiltIsNotOffered) {
  Open();
  Put("KEY/新.KEY", MakeKey(4));
  chooser.reset();
  // Even a window built after Put does not offer the new key among the results.
  Open();
  Type("备注");
  EXPECT_EQ(Listed(), QStringList({"damaged.KEY", "sub/old.key", "张三.KEY"}));
}

TEST_F(KeyChooserTest, BrowsedKeyShowsItsDetailsAndIsHandedBackWhenExpired) {
  Bytes key = MakeKey(3, "secret", {2013, 1, 1});
  SetRemarks(key, "  留言  ");
  const std::string path = Put("elsewhere/王五.KEY", key);
  Open();
  Type("备注");
  // The scripted file dialog returns path when browse asks for a file.
  dialogs.Answer(path);
  Click("browse");

  ASSERT_EQ(dialogs.Shown().size(), 1u);
  const platform::FileOpenRequest &request = dialogs.Shown()[0].file;
  EXPECT_EQ(request.FileName, "");
  // The dialog starts in the KEY folder, given with a trailing slash and no preset file name.
  EXPECT_EQ(request.InitDir, Folder() + "/KEY/");
  EXPECT_EQ(request.Filter, "*.KEY|*.KEY");
  EXPECT_EQ(request.DialogTitle, "请选择接收方的密钥");
  // Browsing empties the match list that the earlier keyword had filled.
  EXPECT_TRUE(Listed().isEmpty());
  const Bytes fingerprint(key.begin() + L::KeyFingerprint.offset,
                          key.begin() + L::KeyFingerprint.end());
  // Browse details differ from the search report: a file line, half-width colons, the fingerprint
  // in hex, and the remarks trimmed after the label.
  EXPECT_EQ(Details(), "密钥文件：" + path + "\r\n\r\n用户名称 : 张三\r\n\r\n　　密钥指纹： : " +
                           quil::test::ToHex(fingerprint) +
                           "\r\n\r\n　　用户的其他信息:女, 有效期到2013年1月1日, "
                           "出生/成立于1980年5月0日, 北京 x 备注五\r\n\r\n备注内容:留言");
  EXPECT_EQ(PickedName(), "王五.KEY");
  // Focus moves to OK, so Enter accepts the browsed key.
  EXPECT_EQ(chooser->focusWidget(), Find<QPushButton>(*chooser, "ok"));
  Click("ok");
  // An expired key is still handed back when it comes from browsing.
  EXPECT_EQ(ChosenKeyPath, path);
}

TEST_F(KeyChooserTest, CancelledOrInvalidBrowseShowsNothingAndSelectsNothing) {
  Bytes invalid = MakeKey(5);
  invalid[L::UserName.offset] ^= 1; // breaks the info digest
  const std::string invalidPath = Put("elsewhere/bad.KEY", invalid);
  // An empty answer stands for a cancelled dialog; the second pass browses to a key that fails its
  // digest. Both must clear the selection, details and picked name left by "alice", so OK has
  // nothing to return.
  for (const std::string &answer : {std::string(), invalidPath}) {
    Open();
    Type("alice");
    ASSERT_FALSE(Details().empty());
    dialogs.Answer(answer);
    Click("browse");
    EXPECT_TRUE(Listed().isEmpty()) << answer;
    EXPECT_EQ(Details(), "") << answer;
    EXPECT_EQ(PickedName(), "") << answer;
    Click("ok");
    EXPECT_TRUE(chooser->isVisible()) << "nothing selected: " << answer;
  }
  // Neither the cancel nor the invalid key shows a message box.
  EXPECT_EQ(dialogs.MessageTexts(), std::vector<std::string>{}) << "no message";
}

TEST_F(KeyChooserTest, ShownModallyItHandsTheChosenPathToTheCaller) {
  // ShowKeyChooser blocks until the dialog closes, so the lambda drives the modal window once it
  // appears, as a user would.
  quil::test::WhenModalShown([this](QWidget &modal) {
    ASSERT_EQ(modal.objectName(), QStringLiteral("KeyChooserForm"));
    Find<QLineEdit>(modal, "keyword")->setText(QStringLiteral("同事"));
    QTest::mouseClick(Find<QPushButton>(modal, "ok"), Qt::LeftButton);
  });
  ShowKeyChooser(ChosenKeyPath, Folder(), dialogs);
  EXPECT_EQ(ChosenKeyPath, Full("sub/old.key"));
}

// A key file of several GiB (sparse: it takes no room) is read only as far as the key goes, so
// the chooser's readers work in a process whose address space cannot grow by a GiB.
TEST_F(KeyChooserTest, HugeKeyFileIsReadOnlyAsFarAsTheKeyGoes) {
  const std::string path = Full("张三.KEY");
  // The file is extended to 4 GiB; its first bytes are still the valid key from SetUp.
  std::filesystem::resize_file(path, std::uintmax_t{4} << 30);
  const std::string remarks = "备注内容：　老朋友 Alice";
  const int code = quil::test::RunInChild([&] {
    // With 1 GiB of address space, reading the whole 4 GiB file into memory cannot succeed, so any
    // reader that tries fails its check.
    quil::test::LimitAddressSpace(std::size_t{1} << 30);
    // Each reader sets its own bit. For example, an exit code of 5 means the remarks (1) and the
    // browse details (4) both failed.
    int failures = 0;
    if (RemarksOf(path) != "老朋友 Alice")
      failures |= 1;
    const std::string search = ReportWithRemarks(path);
    if (!search.starts_with("密钥正常\r\n") || !search.ends_with(remarks))
      failures |= 2;
    const std::optional<std::string> details = BrowseDetails(path);
    if (!details || !details->ends_with("备注内容:老朋友 Alice"))
      failures |= 4;
    return failures;
  });
  EXPECT_EQ(code, 0) << "1: remarks, 2: search line, 4: browse details";
}

// For example, a run of 3 gives "a   b".
std::string BlanksBetween(std::size_t run) {
  std::string text = "a";
  text.append(run, ' ');
  text.push_back('b');
  return text;
}

TEST(CollapseBlankRuns, RunsUpTo278BlanksEndAsOneAnd279AsTwo) {
  // ASSERT stops at the first failing length, and the streamed run names it.
  for (std::size_t run = 1; run <= 278; ++run)
    ASSERT_EQ(CollapseBlankRuns(BlanksBetween(run)), "a b") << run;
  EXPECT_EQ(CollapseBlankRuns(BlanksBetween(279)), "a  b");
  // Text without a run of blanks comes back unchanged.
  EXPECT_EQ(CollapseBlankRuns("no runs"), "no runs");
}

} // namespace
} // namespace quil::keys
