/*
 * Tests the digest tool's window against its design: control places in twips, start-up texts, the
 * missing-engine message, file and text digests, the busy cursor while a file is read, and the
 * compare button and verdict. Each test builds a DigestForm over a temporary program folder and a
 * temporary registry. ScriptedDialogs records every box shown and answers the file dialogs. The
 * engine counts as present only after RegisterEngine.
 */
#include "DigestForm.h"

#include "Controls.h"
#include "DigestHex.h"
#include "DigestTestSupport.h"
#include "DigestTool.h"
#include "FileHash.h"
#include "QuilmetSettings.h"
#include "Registry.h"
#include "ScriptedDialogs.h"
#include "TestSupport.h"
#include "Twips.h"
#include "WindowTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>
#include <filesystem>

namespace quil::digest {
namespace {

namespace fs = std::filesystem;
using quil::test::Find;
using quil::test::ShownBox;
using test::OpenSslMd5Hex;
using test::PatternBytes;

// The build's folder; joined with QUILMET_ENGINE_FILE, it gives the path that RegisterEngine
// registers.
const std::string BuiltSys = QUILMET_SYS_DIR;

// The tool in a temporary program folder with a temporary registry; the engine is registered
// only when a test asks.
class DigestFormTest : public testing::Test {
protected:
  // Members are built in declaration order: temp, then folder from it, then dialogs, then the
  // window over both. The sys folder and the registry variable are made only afterwards, in the
  // body, so they are in place by the time a test calls Open.
  DigestFormTest() : folder((temp.path() / "Quilmet").string()), window(dialogs, folder) {
    fs::create_directories(folder + "/sys");
    // Pointing QUILMET_REGISTRY into the temporary folder gives each test an empty registry of its
    // own; the last argument overwrites a value left by an earlier test.
    setenv("QUILMET_REGISTRY", (temp / "components").c_str(), 1);
  }

  void RegisterEngine() {
    // Once this registration exists, Open treats the engine as present.
    platform::RegisterProgId("Quilmet.QTK", BuiltSys + "/" + QUILMET_ENGINE_FILE);
  }
  std::string Write(const std::string &name, const std::vector<std::uint8_t> &bytes) {
    const std::string path = temp / name;
    quil::test::WriteFile(path, bytes);
    return path;
  }

  platform::TextBox *Box(const char *name) { return Find<platform::TextBox>(window, name); }
  std::string TextOf(const char *name) { return Box(name)->text().toStdString(); }
  std::string InputText() { return Find<platform::MultiLineTextBox>(window, "input")->Text(); }
  QPushButton *Button(const char *name) { return Find<QPushButton>(window, name); }

  // The file digest with the file dialog answering path ("" cancels).
  void DigestFile(const std::string &path) {
    // The answer is queued before the click because the click shows the file dialog and acts on
    // its answer before it returns.
    dialogs.Answer(path);
    Button("fileDigestButton")->click();
  }
  // Types into the expected-digest box as a user does: its old text is replaced.
  void TypeExpected(const std::string &text) {
    // Clearing first and then typing key by key makes the form see the same edits a user's typing
    // makes.
    Box("expectedDigest")->clear();
    QTest::keyClicks(Box("expectedDigest"), QString::fromStdString(text));
  }

  quil::test::TempDir temp;
  const std::string folder;
  quil::test::ScriptedDialogs dialogs;
  DigestForm window;
};

TEST_F(DigestFormTest, ControlsStandWhereTheDesignPutsThem) {
  RegisterEngine();
  window.Open("");
  // Each case is the design's twips rectangle for one control, found by its object name.
  struct Case {
    const char *name;
    platform::TwipsRect twips;
  } cases[] = {
      {"picture", {0, 360, 6195, 2100}}, // to the window's right edge
      {"fileName", {0, 2520, 5055, 375}},
      {"fileDigestButton", {5160, 2640, 975, 495}},
      {"digest", {0, 2880, 5055, 375}},
      {"expectedDigest", {0, 3240, 5055, 375}},
      {"compareButton", {5160, 3240, 975, 375}},
      {"input", {0, 3600, 5055, 2055}},
      {"textDigestButton", {5160, 4440, 975, 375}},
      // Two lines of the window's font need 450 twips.
      {"banner", {120, 0, 6015, 450}},
  };
  for (const Case &c : cases) {
    auto *control = Find<QWidget>(window, c.name);
    ASSERT_NE(control, nullptr);
    // The expected pixels come from converting the edges, as PlaceControl does, so the check holds
    // at any logical DPI.
    const int left = platform::TwipsToPixelsX(window, c.twips.left);
    const int top = platform::TwipsToPixelsY(window, c.twips.top);
    EXPECT_EQ(control->geometry(),
              QRect(left, top,
                    platform::TwipsToPixelsX(window, c.twips.left + c.twips.width) - left,
                    platform::TwipsToPixelsY(window, c.twips.top + c.twips.height) - top))
        << c.name;
  }
  // The client area's width and height are each converted on their own, as SetClientSizeTwips
  // does.
  EXPECT_EQ(window.size(),
            QSize(platform::TwipsToPixelsX(window, 6195), platform::TwipsToPixelsY(window, 5715)));
  // The banner lies in front of the picture where they overlap.
  QWidget *banner = Find<QWidget>(window, "banner");
  // The point (3000, 400) twips lies in both the banner (rows 0 to 450) and the picture (rows 360
  // to 2460), so childAt shows which of the two is in front.
  QWidget *front =
      window.childAt(platform::TwipsToPixelsX(window, 3000), platform::TwipsToPixelsY(window, 400));
  // The point may fall on a widget inside the banner rather than on the banner itself, hence the
  // ancestor check.
  EXPECT_TRUE(front == banner || banner->isAncestorOf(front));
}

TEST_F(DigestFormTest, StartUpSetsCaptionsPlaceholdersAndBanner) {
  RegisterEngine();
  window.Open("");
  // The blanks are counted separately as well, so a wrong gap is reported as such and not only as
  // a differing title.
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Quilmet           MD5"));
  EXPECT_EQ(window.windowTitle().count(QLatin1Char(' ')), 11);
  EXPECT_EQ(Button("fileDigestButton")->text(), QStringLiteral("文件MD5"));
  EXPECT_EQ(Button("compareButton")->text(), QStringLiteral("对比MD5"));
  EXPECT_EQ(Button("textDigestButton")->text(), QStringLiteral("文字MD5"));
  EXPECT_EQ(TextOf("fileName"), "此处显示文件名");
  EXPECT_EQ(TextOf("digest"), "此处显示计算出来的MD5");
  EXPECT_EQ(TextOf("expectedDigest"), "此处输入要比对的MD5");
  EXPECT_EQ(InputText(), "此处输入要计算MD5的文字");
  EXPECT_TRUE(Box("fileName")->isReadOnly());
  EXPECT_TRUE(Box("digest")->isReadOnly());
  EXPECT_FALSE(Box("expectedDigest")->isReadOnly());
  EXPECT_FALSE(Find<QTextEdit>(window, "input")->isReadOnly());

  auto *banner = Find<platform::MultiLineTextBox>(window, "banner");
  // The banner holds BannerText() as two paragraphs, each centred, and takes neither edits nor
  // focus.
  EXPECT_EQ(banner->Text(), BannerText());
  EXPECT_EQ(banner->document()->blockCount(), 2);
  for (QTextBlock line = banner->document()->begin(); line.isValid(); line = line.next())
    EXPECT_EQ(line.blockFormat().alignment(), Qt::AlignHCenter);
  EXPECT_TRUE(banner->isReadOnly());
  EXPECT_EQ(banner->focusPolicy(), Qt::NoFocus);
}

TEST_F(DigestFormTest, WithTheEngineRegisteredTheCommandLineIsIgnoredAndNothingIsSaid) {
  // With the engine registered, Open leaves the file on the command line alone: no box is shown,
  // the placeholders stay, and the compare button stays off.
  RegisterEngine();
  const std::string path = Write("file.bin", PatternBytes(100));
  window.Open(path);
  EXPECT_TRUE(dialogs.Shown().empty());
  EXPECT_EQ(TextOf("fileName"), FileNamePlaceholder);
  EXPECT_EQ(TextOf("digest"), DigestPlaceholder);
  EXPECT_FALSE(Button("compareButton")->isEnabled());
}

TEST_F(DigestFormTest, WithTheEngineMissingTheMessageShowsOnceAndTheCommandLineIsDigested) {
  // One byte past a block, so the file needs a second block of one byte.
  const std::vector<std::uint8_t> bytes = PatternBytes(HashFileBlockSize + 1);
  const std::string file = Write("file.bin", bytes);
  const std::string empty = Write("empty.bin", {});
  // For each command line, this is what the file name and digest boxes then hold. "abc" is too
  // short to name a file. An empty file leaves the digest placeholder. A missing path or a folder
  // gives UnreadableText.
  struct Case {
    std::string commandLine;
    std::string fileNameBox;
    std::string digestBox;
  } cases[] = {
      {"", FileNamePlaceholder, DigestPlaceholder},
      {"abc", FileNamePlaceholder, DigestPlaceholder},
      {file, file, OpenSslMd5Hex(bytes)},
      {empty, empty, DigestPlaceholder},
      {temp / "missing.bin", temp / "missing.bin", UnreadableText},
      {temp.path().string(), temp.path().string(), UnreadableText},
  };
  for (const Case &c : cases) {
    // A new form and a new recorder for each case, so the box count is that of one Open alone.
    quil::test::ScriptedDialogs boxes;
    DigestForm tool(boxes, folder);
    tool.Open(c.commandLine);
    // There is exactly one box whatever the command line; an unreadable file adds no box of its
    // own.
    ASSERT_EQ(boxes.Shown().size(), 1u) << c.commandLine;
    EXPECT_EQ(boxes.Shown()[0].text, "缺少Quilmet主程序的支持！");
    EXPECT_EQ(boxes.Shown()[0].icon, platform::BoxIcon::Critical);
    EXPECT_EQ(boxes.Shown()[0].owner, &tool) << "the tool's window asked for it";
    EXPECT_EQ(Find<QLineEdit>(tool, "fileName")->text().toStdString(), c.fileNameBox)
        << c.commandLine;
    EXPECT_EQ(Find<QLineEdit>(tool, "digest")->text().toStdString(), c.digestBox) << c.commandLine;
    EXPECT_FALSE(Find<QPushButton>(tool, "compareButton")->isEnabled()) << c.commandLine;
    EXPECT_EQ(tool.windowTitle(), QString::fromUtf8(WindowCaption)) << "the tool stays usable";
  }
}

TEST_F(DigestFormTest, FileDigestAsksInTheProgramFolderAndShowsTheDigest) {
  RegisterEngine();
  window.Open("");
  // A file of exactly one block.
  const std::vector<std::uint8_t> bytes = PatternBytes(HashFileBlockSize);
  const std::string file = Write("block.bin", bytes);
  DigestFile(file);
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  const ShownBox &box = dialogs.Shown()[0];
  EXPECT_EQ(box.kind, ShownBox::Kind::FileOpen);
  // The file dialog starts in the program folder with no file name and an all-files filter, and is
  // owned by the window.
  EXPECT_EQ(box.file.FileName, "");
  EXPECT_EQ(box.file.InitDir, folder);
  EXPECT_EQ(box.file.Filter, "*.*|*.*");
  EXPECT_EQ(box.file.DialogTitle, "请选择需要计算MD5的文件");
  EXPECT_EQ(box.owner, &window);
  EXPECT_EQ(TextOf("fileName"), file);
  EXPECT_EQ(TextOf("digest"), OpenSslMd5Hex(bytes));

  // Cancelling changes nothing.
  DigestFile("");
  EXPECT_EQ(TextOf("fileName"), file);
  EXPECT_EQ(TextOf("digest"), OpenSslMd5Hex(bytes));
}

TEST_F(DigestFormTest, FileThatCannotBeDigestedNeverKeepsTheEarlierDigest) {
  RegisterEngine();
  window.Open("");
  const std::vector<std::uint8_t> bytes = PatternBytes(HashFileBlockSize + 1);
  const std::string big = temp / "big.bin";
  // A sparse file of exactly FileSizeLimit bytes already counts as too big.
  test::MakeSparseFile(big, FileSizeLimit);
  fs::create_directory(temp / "folder");
  // An empty file gives EmptyDigest, the file at the limit gives TooBigText, and a missing path or
  // a folder gives UnreadableText.
  struct Case {
    std::string path;
    std::string digestBox;
  } cases[] = {
      {Write("empty.bin", {}), EmptyDigest},
      {big, TooBigText},
      {temp / "missing.bin", UnreadableText},
      {temp / "folder", UnreadableText},
  };
  const std::string good = Write("good.bin", bytes);
  // Each case follows a good digest, so a case that kept the earlier result would show that digest
  // instead of its own text.
  for (const Case &c : cases) {
    DigestFile(good);
    ASSERT_EQ(TextOf("digest"), OpenSslMd5Hex(bytes));
    DigestFile(c.path);
    // The file name box takes the chosen path even when no digest comes of it.
    EXPECT_EQ(TextOf("fileName"), c.path);
    EXPECT_EQ(TextOf("digest"), c.digestBox) << c.path;
  }
}

// A large file takes seconds: the window shows the busy cursor and repaints while it is digested,
// and the arrow comes back afterwards, whatever the outcome.
TEST_F(DigestFormTest, FileDigestShowsTheBusyCursorAndLetsTheWindowRepaint) {
  RegisterEngine();
  window.Open("");
  window.show();
  const std::vector<std::uint8_t> bytes = PatternBytes(512 * HashFileBlockSize + 7); // 16 MiB
  const std::string large = Write("large.bin", bytes);
  const std::string big = temp / "big.bin";
  test::MakeSparseFile(big, FileSizeLimit);
  // A large readable file, then two files that are turned away without being read.
  struct Case {
    std::string path;
    std::string digestBox;
    bool hashed; // the file is read, long enough for the window's events to run meanwhile
  } cases[] = {
      {large, OpenSslMd5Hex(bytes), true},
      {temp / "missing.bin", UnreadableText, false},
      {big, TooBigText, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    // A timer stands for the window's painting: it runs only when the window's events do.
    std::vector<Qt::CursorShape> cursors;
    std::vector<bool> digestShown;
    QTimer events;
    // With interval 0, the timer fires on each pass of the event loop, so its ticks count the
    // passes made while DigestFile runs.
    events.setInterval(0);
    QObject::connect(&events, &QTimer::timeout, [&] {
      // No override cursor counts as the arrow, so a tick taken while the arrow shows fails the
      // BusyCursor check.
      const QCursor *cursor = QApplication::overrideCursor();
      cursors.push_back(cursor ? cursor->shape() : Qt::ArrowCursor);
      digestShown.push_back(TextOf("digest") == c.digestBox);
    });
    // No case expects this text, so every tick taken before the result arrives records false.
    Box("digest")->setText(QStringLiteral("earlier"));
    // The timer runs only around DigestFile, so every tick it records falls inside the digest.
    events.start();
    DigestFile(c.path);
    events.stop();
    EXPECT_EQ(TextOf("digest"), c.digestBox);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the arrow is back";
    // Even the cases that read nothing must let the window's events run at least once.
    ASSERT_FALSE(cursors.empty()) << "the window's events ran";
    for (const Qt::CursorShape shape : cursors)
      EXPECT_EQ(shape, Qt::BusyCursor);
    if (c.hashed) {
      // Passes of events between the blocks, not only the one before the first.
      EXPECT_GE(std::count(digestShown.begin(), digestShown.end(), false), 2);
    }
  }
}

TEST_F(DigestFormTest, TextDigestUsesTheGbkBytesAndLeavesTheFileNameAlone) {
  RegisterEngine();
  window.Open("");
  auto *input = Find<platform::MultiLineTextBox>(window, "input");
  // The empty text gives EmptyDigest. The file name box keeps its placeholder throughout, since a
  // text digest names no file.
  struct Case {
    const char *typed;
    std::string digest;
  } cases[] = {
      {"", EmptyDigest},
      {"中文", OpenSslMd5Hex({0xD6, 0xD0, 0xCE, 0xC4})},
      {"a\r\nb", OpenSslMd5Hex({'a', '\r', '\n', 'b'})},
  };
  for (const Case &c : cases) {
    input->SetText(c.typed);
    Button("textDigestButton")->click();
    EXPECT_EQ(TextOf("digest"), c.digest) << c.typed;
    EXPECT_EQ(TextOf("fileName"), FileNamePlaceholder);
  }
}

TEST_F(DigestFormTest, CompareVerdictReplacesTheInputText) {
  RegisterEngine();
  window.Open("");
  auto *input = Find<platform::MultiLineTextBox>(window, "input");
  input->SetText("");
  // This is the lower-case MD5 of no bytes, so typing it matches the digest box and turns the
  // button on.
  Button("textDigestButton")->click(); // the digest of empty input
  TypeExpected("d41d8cd98f00b204e9800998ecf8427e");
  ASSERT_TRUE(Button("compareButton")->isEnabled());
  // The input no longer matches the digest shown, yet the verdict succeeds, because it compares
  // only the digest box with the expected box.
  input->SetText("some text the user typed");
  Button("compareButton")->click();
  EXPECT_EQ(InputText(), "比对成功，MD5值相同！");

  // A new digest leaves the button as it was; the verdict is then a failure.
  input->SetText("abc");
  // The digest of "abc" differs from the expected digest; the button is not re-evaluated, so it
  // stays on and the verdict is a failure.
  Button("textDigestButton")->click();
  ASSERT_TRUE(Button("compareButton")->isEnabled());
  Button("compareButton")->click();
  EXPECT_EQ(InputText(), "比对失败，MD5值不同！");
}

TEST_F(DigestFormTest, CompareButtonFollowsTheExpectedDigestBoxOnly) {
  RegisterEngine();
  window.Open("");
  QPushButton *compare = Button("compareButton");
  EXPECT_FALSE(compare->isEnabled()) << "right after start-up";

  const std::string digest = OpenSslMd5Hex(PatternBytes(10));
  // The rule also needs the digest box to hold a digest, and right now that box holds its
  // placeholder.
  TypeExpected(digest);
  EXPECT_FALSE(compare->isEnabled()) << "the digest box holds its placeholder";

  DigestFile(Write("ten.bin", PatternBytes(10)));
  EXPECT_FALSE(compare->isEnabled()) << "a new digest does not run the rule";

  // Lower case matches. A 31-digit box, a 33-digit box, and an empty box do not.
  struct Step {
    std::string typed;
    bool enabled;
  } steps[] = {
      {QString::fromStdString(digest).toLower().toStdString(), true},
      {digest.substr(0, 31), false},
      {digest, true},
      {digest + "0", false},
      {"", false},
  };
  for (const Step &s : steps) {
    TypeExpected(s.typed);
    EXPECT_EQ(compare->isEnabled(), s.enabled) << s.typed;
  }

  // The digest box then holds TooBigText, so even a well-formed 32-digit digest leaves the button
  // off.
  test::MakeSparseFile(temp / "big.bin", FileSizeLimit);
  DigestFile(temp / "big.bin");
  TypeExpected(digest);
  EXPECT_FALSE(compare->isEnabled()) << "The file is too big! in the digest box";
}

} // namespace
} // namespace quil::digest
