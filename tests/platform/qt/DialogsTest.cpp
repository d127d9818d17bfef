/*
 * Tests the dialog layer: filter strings split into description and pattern pairs and into Qt name
 * filters, the scripted dialogs that record each box and answer in order, the hooks that route the
 * engine's boxes and event pump, the facades that tie each box to its asking window, and Qt's real
 * dialogs driven while they are modal. The Qt tests close each dialog from a callback handed to
 * WhenModalShown before the call that opens it, since that call does not return while the dialog
 * is open.
 */
#include "qt/Dialogs.h"
#include "ScriptedDialogs.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest-spi.h>
#include <iterator>
#include <optional>
#include <stdexcept>

namespace quil::platform {
namespace {

using test::ScriptedDialogs;
using test::ShownBox;

TEST(FilterTest, SplitsDescriptionPatternPairs) {
  // Each | separates description from pattern in turn; in the Qt form ; between patterns becomes a
  // space and a pattern of *.* becomes *, while an empty string or a lone description gives no
  // entries.
  struct Case {
    std::string filter;
    std::vector<FilterEntry> entries;
    QStringList qt;
  } cases[] = {
      {"密钥文件|*.KEY", {{"密钥文件", "*.KEY"}}, {QStringLiteral("密钥文件 (*.KEY)")}},
      {"证书文件  *.ID|*.ID",
       {{"证书文件  *.ID", "*.ID"}},
       {QStringLiteral("证书文件  *.ID (*.ID)")}},
      {"签名|*.qs|全部|*.qc;*.sc",
       {{"签名", "*.qs"}, {"全部", "*.qc;*.sc"}},
       {QStringLiteral("签名 (*.qs)"), QStringLiteral("全部 (*.qc *.sc)")}},
      {"*.*|*.*", {{"*.*", "*.*"}}, {QStringLiteral("*.* (*)")}},
      {"文件|*.qc;*.*", {{"文件", "*.qc;*.*"}}, {QStringLiteral("文件 (*.qc *)")}},
      {"", {}, {}},
      {"只有说明", {}, {}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ParseFilter(c.filter), c.entries) << c.filter;
    EXPECT_EQ(QtNameFilters(c.filter), c.qt) << c.filter;
  }
}

TEST(ScriptedDialogsTest, RecordsEveryBoxAndAnswersInOrder) {
  // Answers are queued in the order the boxes ask: the first for the input box, the empty one for
  // the file dialog, which it cancels.
  ScriptedDialogs dialogs;
  dialogs.Answer("旧口令").Answer("");
  dialogs.ShowMessage("出错了", "Quilmet", BoxIcon::Critical);
  EXPECT_EQ(dialogs.InputBox("请输入旧口令", "Quilmet", true), "旧口令");
  FileOpenDialog CommonDialog1(dialogs);
  CommonDialog1.FileName = "preset.KEY";
  CommonDialog1.InitDir = "/keys/";
  CommonDialog1.Filter = "*.KEY|*.KEY";
  CommonDialog1.DialogTitle = "请选择你的管理密钥";
  CommonDialog1.ShowOpen();
  EXPECT_EQ(CommonDialog1.FileName, "") << "a cancelled dialog empties FileName";

  // The file dialog's request is recorded as it was when opened, so the preset FileName shows here
  // though the dialog then emptied it.
  const auto &shown = dialogs.Shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].kind, ShownBox::Kind::Message);
  EXPECT_EQ(shown[0].text, "出错了");
  EXPECT_EQ(shown[0].title, "Quilmet");
  EXPECT_EQ(shown[0].icon, BoxIcon::Critical);
  EXPECT_EQ(shown[1].kind, ShownBox::Kind::Input);
  EXPECT_EQ(shown[1].text, "请输入旧口令");
  EXPECT_TRUE(shown[1].masked);
  EXPECT_EQ(shown[2].kind, ShownBox::Kind::FileOpen);
  EXPECT_EQ(shown[2].title, "请选择你的管理密钥");
  EXPECT_EQ(shown[2].file.FileName, "preset.KEY");
  EXPECT_EQ(shown[2].file.InitDir, "/keys/");
  EXPECT_EQ(shown[2].file.Filter, "*.KEY|*.KEY");
  EXPECT_EQ(dialogs.MessageTexts(), std::vector<std::string>{"出错了"});
  // Both queued answers were used up.
  EXPECT_EQ(dialogs.PendingAnswers(), 0u);
}

TEST(ScriptedDialogsTest, ABoxWithoutAScriptedAnswerFailsTheTest) {
  // Exactly one nonfatal failure mentioning no scripted answer must come out, so the box must also
  // still return an empty string.
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedDialogs dialogs;
        EXPECT_EQ(dialogs.InputBox("请输入", "Quilmet", false), "");
      },
      "no scripted answer");
}

TEST(ScriptedDialogsTest, RunsTheActionWhileABoxIsOpen) {
  ScriptedDialogs dialogs;
  std::vector<std::string> seen;
  // The action sees the box while it is shown, before ShowMessage returns.
  dialogs.WhileShown([&](const ShownBox &box) { seen.push_back(box.text); });
  dialogs.ShowMessage("加密成功", "Quilmet");
  EXPECT_EQ(seen, std::vector<std::string>{"加密成功"});
}

TEST(WindowHooksTest, EngineBoxesAndThePumpReachTheWindowsWhileInstalled) {
  // BoxRecorder catches boxes shown with no hooks installed; the block limits the hooks' lifetime,
  // after which boxes reach the recorder again.
  test::BoxRecorder headless;
  ScriptedDialogs dialogs;
  {
    WindowHooks hooks(dialogs);
    ShowMessageBox("引擎版权声明", "Quilcrypt", BoxIcon::Information);
    bool ran = false;
    // A zero-time timer only fires when events are processed, so ran turning true shows PumpEvents
    // runs pending events.
    QTimer::singleShot(0, [&] { ran = true; });
    PumpEvents();
    EXPECT_TRUE(ran) << "the pump runs pending window events";
  }
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].text, "引擎版权声明");
  EXPECT_EQ(dialogs.Shown()[0].title, "Quilcrypt");
  EXPECT_EQ(dialogs.Shown()[0].icon, BoxIcon::Information);
  EXPECT_TRUE(headless.boxes().empty());

  ShowMessageBox("之后", "Quilmet");
  EXPECT_EQ(headless.texts(), std::vector<std::string>{"之后"}) << "previous hook restored";
  EXPECT_EQ(dialogs.Shown().size(), 1u);
}

TEST(WindowDialogsTest, EveryBoxAWindowAsksForIsOwnedByIt) {
  ScriptedDialogs dialogs;
  QWidget main;
  QWidget text;
  WindowDialogs mainDialogs(dialogs, main);
  // The text window asks through the main window's facade, as it is handed on.
  WindowDialogs textDialogs(mainDialogs, text);
  // The first answer serves the text window's input box, the second is the path the file dialog
  // hands back.
  dialogs.Answer("口令").Answer("/keys/a.KEY");
  mainDialogs.ShowMessage("主窗口", "Quilmet");
  textDialogs.ShowMessage("文字窗口", "Quilmet");
  EXPECT_EQ(textDialogs.InputBox("请输入", "Quilmet", true), "口令");
  FileOpenDialog CommonDialog1(textDialogs);
  EXPECT_EQ(CommonDialog1.Open("/keys/", "*.KEY|*.KEY", "请选择"), "/keys/a.KEY");
  {
    // The engine's boxes come straight to the program's facade: no window asked for them.
    WindowHooks hooks(dialogs);
    ShowMessageBox("引擎", "Quilcrypt");
  }
  const std::vector<ShownBox> &shown = dialogs.Shown();
  ASSERT_EQ(shown.size(), 5u);
  // Boxes asked through a window's facade carry that window, even through the chained facade; the
  // engine's box, shown through the hooks, has no owner.
  const QWidget *owners[] = {&main, &text, &text, &text, nullptr};
  for (std::size_t i = 0; i < shown.size(); ++i)
    EXPECT_EQ(shown[i].owner, owners[i]) << i << ": " << shown[i].text;
  // Once every box has closed, no facade still holds an asking window.
  EXPECT_EQ(dialogs.AskingWindow(), nullptr);
  EXPECT_EQ(mainDialogs.AskingWindow(), nullptr);
}

TEST(WindowDialogsTest, TheAskingWindowIsForgottenWhenTheBoxFails) {
  // A facade whose message box throws, to show the asking window is cleared when the box leaves by
  // an exception too.
  struct Failing final : WindowOwnedDialogs {
    void ShowMessage(const MessageBoxRequest &) override { throw std::runtime_error("box"); }
    std::string InputBox(const std::string &, const std::string &, bool) override { return {}; }
    std::string ChooseFileToOpen(const FileOpenRequest &) override { return {}; }
  } failing;
  QWidget window;
  WindowDialogs windowDialogs(failing, window);
  EXPECT_THROW(windowDialogs.ShowMessage("x", "Quilmet"), std::runtime_error);
  EXPECT_EQ(failing.AskingWindow(), nullptr);
}

TEST(BoxOwnerTest, TheAskingWindowOnScreenElseTheWindowThatIsShownElseNone) {
  QWidget asking;
  // The control is a child of the asking window, so the owner found for it is that window.
  auto *control = new QWidget(&asking);
  QWidget other;
  const struct {
    const char *name;
    bool askingShown;
    bool otherShown;
    QWidget *askedBy;
    QWidget *owner;
  } cases[] = {
      {"asking window shown", true, true, &asking, &asking},
      {"asked by a control: its window", true, false, control, &asking},
      {"asking window hidden: the window on screen", false, true, &asking, &other},
      {"no asking window: the window on screen", false, true, nullptr, &other},
      {"no window on screen", false, false, &asking, nullptr},
  };
  for (const auto &c : cases) {
    // Each case sets both windows' visibility itself, so no case depends on the one before.
    asking.setVisible(c.askingShown);
    other.setVisible(c.otherShown);
    EXPECT_EQ(BoxOwner(c.askedBy), c.owner) << c.name;
  }
}

// Qt's own dialogs, driven while they are open.
class QtDialogsTest : public testing::Test {
protected:
  QtDialogs dialogs;
  test::TempDir folder;
};

TEST_F(QtDialogsTest, MessageBoxShowsTextTitleIconAndOk) {
  QString text, title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  // The callback reads the box while it is open and clicks Ok, which lets ShowMessage return.
  test::WhenModalShown([&](QWidget &modal) {
    auto *box = qobject_cast<QMessageBox *>(&modal);
    ASSERT_NE(box, nullptr);
    text = box->text();
    title = box->windowTitle();
    icon = box->icon();
    buttons = box->standardButtons();
    box->button(QMessageBox::Ok)->click();
  });
  dialogs.ShowMessage("程序正在设置运行所需的参数\r\n谢谢使用！", "Quilmet", BoxIcon::Critical);
  // The CRLF in the text shows as a single LF in the box.
  EXPECT_EQ(text, QStringLiteral("程序正在设置运行所需的参数\n谢谢使用！"));
  EXPECT_EQ(title, QStringLiteral("Quilmet"));
  EXPECT_EQ(icon, QMessageBox::Critical);
  EXPECT_EQ(buttons, QMessageBox::Ok);
}

// A dialog waits for the user: over a window busy with work that goes on after it, it shows the
// ordinary pointer while it is open, and the busy one comes back when it closes. Without a busy
// window nothing is set, so that text fields keep their own pointer.
TEST_F(QtDialogsTest, ADialogShowsTheOrdinaryPointerOverABusyWindow) {
  // One opener for each kind of dialog: the message box, the input box and the file dialog.
  const std::function<void()> open[] = {
      [&] { dialogs.ShowMessage("文件加密完成", "Quilmet"); },
      [&] { dialogs.InputBox("请输入", "Quilmet", true); },
      [&] {
        FileOpenDialog CommonDialog1(dialogs);
        CommonDialog1.InitDir = folder.path().string();
        CommonDialog1.ShowOpen();
      },
  };
  for (const bool busy : {true, false}) {
    for (std::size_t i = 0; i < std::size(open); ++i) {
      SCOPED_TRACE(testing::Message() << "dialog " << i << (busy ? ", busy window" : ""));
      if (busy)
        QApplication::setOverrideCursor(Qt::BusyCursor);
      std::optional<Qt::CursorShape> whileOpen; // nullopt: none set
      // The override cursor is read inside the callback, while the dialog is open, and the dialog
      // is then rejected.
      test::WhenModalShown([&](QWidget &modal) {
        if (const QCursor *cursor = QApplication::overrideCursor())
          whileOpen = cursor->shape();
        qobject_cast<QDialog *>(&modal)->reject();
      });
      open[i]();
      // Over a busy override the dialog puts the arrow on top while open; with none, it leaves the
      // override stack empty.
      EXPECT_EQ(whileOpen, busy ? std::optional(Qt::ArrowCursor) : std::nullopt);
      const QCursor *after = QApplication::overrideCursor();
      EXPECT_EQ(after ? std::optional(after->shape()) : std::nullopt,
                busy ? std::optional(Qt::BusyCursor) : std::nullopt);
      // The busy cursor is taken off after each case, so the next starts without an override.
      if (busy)
        QApplication::restoreOverrideCursor();
    }
  }
}

// Each of Qt's dialogs belongs to the window that asked for it; the box stands centred on it.
TEST_F(QtDialogsTest, DialogsAreOwnedByTheAskingWindowAndCentredOnIt) {
  QWidget window;
  window.setGeometry(40, 60, 600, 400);
  window.show();
  WindowDialogs windowDialogs(dialogs, window);
  std::vector<QWidget *> owners;
  QPoint boxCentre;
  // The owner is the modal's parent widget; only the message box's centre is measured, the other
  // two are rejected.
  auto close = [&](QWidget &modal) {
    owners.push_back(modal.parentWidget());
    if (auto *box = qobject_cast<QMessageBox *>(&modal)) {
      boxCentre = box->frameGeometry().center();
      box->button(QMessageBox::Ok)->click();
    } else {
      qobject_cast<QDialog *>(&modal)->reject();
    }
  };
  test::WhenModalShown(close);
  windowDialogs.ShowMessage("签名文件验证失败！", "Quilmet");
  test::WhenModalShown(close);
  windowDialogs.InputBox("请输入", "Quilmet", true);
  test::WhenModalShown(close);
  FileOpenDialog(windowDialogs).Open(folder.path().string(), "*.KEY|*.KEY", "请选择");
  EXPECT_EQ(owners, (std::vector<QWidget *>{&window, &window, &window}));
  const QPoint windowCentre = window.frameGeometry().center();
  // Four pixels of Manhattan distance allow for rounding when the box is centred.
  EXPECT_LE((boxCentre - windowCentre).manhattanLength(), 4)
      << "box centre " << boxCentre.x() << "," << boxCentre.y() << ", window centre "
      << windowCentre.x() << "," << windowCentre.y();
}

TEST_F(QtDialogsTest, MaskedInputBoxHandsBackTheTypedTextOrEmptyOnCancel) {
  QLineEdit::EchoMode echo = QLineEdit::Normal;
  QString shown;
  test::WhenModalShown([&](QWidget &modal) {
    auto *edit = modal.findChild<QLineEdit *>();
    ASSERT_NE(edit, nullptr);
    // The input box's line edit is where the text is typed; spaces at both ends check they are
    // handed back unchanged.
    echo = edit->echoMode();
    edit->setText(QStringLiteral(" 旧口令 "));
    shown = edit->displayText();
    qobject_cast<QDialog *>(&modal)->accept();
  });
  EXPECT_EQ(dialogs.InputBox("请输入旧口令", "Quilmet", true), " 旧口令 ");
  EXPECT_EQ(echo, QLineEdit::Password);
  // Five stars: the two spaces and the three characters are each masked.
  EXPECT_EQ(shown, QStringLiteral("*****"));

  test::WhenModalShown([](QWidget &modal) {
    modal.findChild<QLineEdit *>()->setText(QStringLiteral("typed"));
    qobject_cast<QDialog *>(&modal)->reject();
  });
  // Text typed before a cancel is not handed back.
  EXPECT_EQ(dialogs.InputBox("请输入", "Quilmet", false), "");
}

TEST_F(QtDialogsTest, FileDialogTakesItsPropertiesAndReturnsATypedMissingName) {
  QString title;
  QStringList filters;
  QString directory;
  test::WhenModalShown([&](QWidget &modal) {
    auto *dialog = qobject_cast<QFileDialog *>(&modal);
    ASSERT_NE(dialog, nullptr);
    title = dialog->windowTitle();
    filters = dialog->nameFilters();
    directory = dialog->directory().absolutePath();
    // The name is selected though no such file exists, and the result is still its full path under
    // InitDir.
    dialog->selectFile(QStringLiteral("没有的文件.KEY"));
    static_cast<QDialog *>(dialog)->accept();
  });
  FileOpenDialog CommonDialog1(dialogs);
  CommonDialog1.InitDir = folder.path().string();
  CommonDialog1.Filter = "密钥文件|*.KEY";
  CommonDialog1.DialogTitle = "请选择需要查看的密钥";
  CommonDialog1.ShowOpen();
  EXPECT_EQ(CommonDialog1.FileName, (folder.path() / "没有的文件.KEY").string());
  EXPECT_EQ(title, QStringLiteral("请选择需要查看的密钥"));
  EXPECT_EQ(filters, QStringList{QStringLiteral("密钥文件 (*.KEY)")});
  // The dialog opens in InitDir and shows the filter in its Qt form.
  EXPECT_EQ(directory, QString::fromStdString(folder.path().string()));
}

TEST_F(QtDialogsTest, CancelledFileDialogEmptiesFileName) {
  test::WriteFile(folder / "a.KEY", {1});
  test::WhenModalShown([](QWidget &modal) { qobject_cast<QDialog *>(&modal)->reject(); });
  FileOpenDialog CommonDialog1(dialogs);
  // A preset FileName naming an existing file does not survive the cancel.
  CommonDialog1.FileName = folder / "a.KEY";
  CommonDialog1.InitDir = folder.path().string();
  CommonDialog1.ShowOpen();
  EXPECT_EQ(CommonDialog1.FileName, "");
}

TEST_F(QtDialogsTest, FileDialogReturnsAnExistingChosenFile) {
  test::WriteFile(folder / "对方.KEY", {1});
  test::WhenModalShown([&](QWidget &modal) {
    auto *dialog = qobject_cast<QFileDialog *>(&modal);
    // Selecting by full path and accepting hands back that same path.
    dialog->selectFile(QString::fromStdString(folder / "对方.KEY"));
    static_cast<QDialog *>(dialog)->accept();
  });
  FileOpenDialog CommonDialog1(dialogs);
  CommonDialog1.InitDir = folder.path().string();
  CommonDialog1.Filter = "*.KEY|*.KEY";
  CommonDialog1.ShowOpen();
  EXPECT_EQ(CommonDialog1.FileName, folder / "对方.KEY");
}

} // namespace
} // namespace quil::platform
