#include "TextWindow.h"

#include "CommandButton.h"
#include "Controls.h"
#include "Decoration.h"
#include "LongTextBox.h"
#include "MainWindowLogic.h"
#include "StartUp.h"
#include "TextArmour.h"
#include "Twips.h"
#include "Window.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QLabel>
#include <QScopeGuard>

#include <algorithm>

namespace quil::windows {
namespace {

using platform::PlatformColour;
using platform::SystemColour;

constexpr int WindowWidth = 9900;
constexpr int WindowHeight = 8115;

struct ButtonDesign {
  const char *objectName;
  platform::TwipsRect place;
};

// Command1 to Command6.
const ButtonDesign Buttons[6] = {
    {"Command1", {0, 0, 1455, 495}},    {"Command2", {1440, 0, 1455, 495}},
    {"Command3", {2880, 0, 1455, 495}}, {"Command4", {4320, 0, 1455, 495}},
    {"Command5", {5880, 0, 855, 4095}}, {"Command6", {5880, 4200, 855, 3855}},
};

// A tall button's caption: a sign, an empty line, five arrows, an empty line, a sign.
std::string TallCaption(const char *top, const char *arrow, const char *bottom) {
  std::string caption = std::string(top) + "\r\n";
  for (int i = 0; i < 5; ++i)
    caption += std::string("\r\n") + arrow;
  return caption + "\r\n\r\n" + bottom;
}

const char *const Captions[4] = {"文字加密", "文字解密", "文字签名", "验证签名"};
constexpr const char *InputPlaceholder =
    "请在此处输入待处理的数据\r\n也可以按右边的按钮将剪贴板当中的内容粘贴到此处";
constexpr const char *OutputPlaceholder =
    "系统处理的结果在此处输出\r\n也可以按右边的按键将此处的内容复制到剪贴板当中去";
constexpr const char *WindowCaption = "Quilmet——文本专用       征求意见版";

// The boxes hold armours: a font whose Latin signs are all as wide keeps the hex lines even, and
// laying out long hex lines is quicker without shaping, which only scripts that need it get.
QFont BoxFont(const QFont &windowFont) {
  QFont font(QStringLiteral("Noto Sans Mono CJK SC"), windowFont.pointSize());
  font.setStyleHint(QFont::TypeWriter, QFont::PreferNoShaping);
  return font;
}

// font, made smaller where needed so that every line of text fits width pixels.
QFont FittingFont(QFont font, const QString &text, int width) {
  constexpr int SmallestPointSize = 6;
  const QStringList lines = text.split(QLatin1Char('\n'));
  auto fits = [&] {
    const QFontMetrics metrics(font);
    return std::all_of(lines.begin(), lines.end(), [&](const QString &line) {
      return metrics.horizontalAdvance(line) <= width;
    });
  };
  while (!fits() && font.pointSize() > SmallestPointSize)
    font.setPointSize(font.pointSize() - 1);
  return font;
}

// Stirs the pool; a failing engine call must not end the program from a window event.
void Stir() { PoolTimerTick(); }

} // namespace

TextWindow::TextWindow(platform::Dialogs &dialogs, TextWindowLinks links, QWidget *parent)
    : QWidget(parent, Qt::Window), dialogs_(dialogs, *this), CommonDialog1(dialogs_),
      Operations(*this, dialogs_), links_(std::move(links)),
      Text5(new platform::MultiLineTextBox(this)), Text1(new platform::LongTextBox(this)),
      Text2(new platform::LongTextBox(this)), Image1(new QLabel(this)),
      Timer1_(new platform::IntervalTimer(this)) {
  setObjectName(QStringLiteral("TextWindow"));
  setAttribute(Qt::WA_DeleteOnClose);
  platform::SetUpFixedWindow(*this);
  platform::SetWindowSizeTwips(*this, WindowWidth, WindowHeight);
  LayOut();
  Timer1_->setObjectName(QStringLiteral("Timer1"));
  connect(Timer1_, &platform::IntervalTimer::Tick, this, &TextWindow::Timer1Tick);
  Timer1_->SetInterval(PoolTimerInterval);
  connect(Command[0], &QPushButton::clicked, this, [this] { Operations.TextEncrypt(); });
  connect(Command[1], &QPushButton::clicked, this, [this] { Operations.TextDecrypt(); });
  connect(Command[2], &QPushButton::clicked, this, [this] { Operations.TextSign(); });
  connect(Command[3], &QPushButton::clicked, this, [this] { Operations.TextVerify(); });
  connect(Command[4], &QPushButton::clicked, this, &TextWindow::Command5Click);
  connect(Command[5], &QPushButton::clicked, this, &TextWindow::Command6Click);
  // The window opens with the focus on the button row, so that no box shows selected.
  Command[0]->setFocus();
}

void TextWindow::LayOut() {
  const QColor buttonFace = QApplication::palette().color(QPalette::Active, QPalette::Button);
  for (int i = 0; i < 6; ++i) {
    auto *button = new platform::CommandButton(QString(), buttonFace, this);
    button->setObjectName(QString::fromLatin1(Buttons[i].objectName));
    platform::PlaceControl(*button, Buttons[i].place);
    Command[i] = button;
  }

  Text5->setObjectName(QStringLiteral("Text5"));
  platform::PlaceControl(*Text5, {0, 480, 5775, 450});
  Text5->setReadOnly(true);
  Text5->SetCentred();
  Text5->SetTightLines();
  // Two lines of the design font fill the box only without a border or margin.
  Text5->setFrameStyle(QFrame::NoFrame);
  Text5->document()->setDocumentMargin(0);
  Text5->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Selected whole when the user clicks into it, but never reached by the focus on its own.
  Text5->setFocusPolicy(Qt::ClickFocus);
  platform::SetBackColour(*Text5, PlatformColour(SystemColour::InactiveBorder));
  platform::SetForeColour(*Text5, PlatformColour(SystemColour::MenuText));

  Text1->setObjectName(QStringLiteral("Text1"));
  platform::PlaceControl(*Text1, {0, 960, 5775, 3135});
  Text2->setObjectName(QStringLiteral("Text2"));
  platform::PlaceControl(*Text2, {0, 4200, 5775, 3855});
  Text2->setReadOnly(true);
  for (platform::LongTextBox *box : {Text1, Text2})
    box->setFont(BoxFont(font()));

  Image1->setObjectName(QStringLiteral("Image1"));
  platform::PlaceControl(*Image1, {6720, 0, 3240, 8100});
  Image1->setScaledContents(true);
  Image1->lower();
  // The row's buttons stay whole above the banner, which overlaps their lower edge.
  for (QPushButton *button : Command)
    button->raise();
}

void TextWindow::Form_Load() {
  Stir();
  platform::CentreOnScreen(*this);
  show();
  const std::string folder = keys::Shared().ProgramFolder;
  platform::SetWindowIconFromProgramFolder(*this, folder);
  platform::ShowDecorationPicture(*Image1, folder);
  SetTexts();
  if (!keys::EngineSelfTest()) {
    dialogs_.ShowMessage(keys::SelfTestFailedText, TextMessages::Title);
    DisableButtons();
  }
}

void TextWindow::SetTexts() {
  const QString banner = platform::ToDisplayText(BannerText());
  Text5->setFont(FittingFont(font(), banner, Text5->width()));
  Text5->SetText(BannerText());
  for (int i = 0; i < 4; ++i)
    Command[i]->setText(QString::fromUtf8(Captions[i]));
  Command[4]->setText(platform::ToDisplayText(TallCaption("粘", "<------", "贴")));
  Command[5]->setText(platform::ToDisplayText(TallCaption("复", "------>", "制")));
  Text1->SetText(InputPlaceholder);
  Text2->SetText(OutputPlaceholder);
  setWindowTitle(QString::fromUtf8(WindowCaption));
}

void TextWindow::DisableButtons() {
  // A focused button that is disabled would hand the focus to a box, which would select itself.
  if (QWidget *focused = focusWidget())
    focused->clearFocus();
  for (QPushButton *button : Command)
    button->setEnabled(false);
}

std::string TextWindow::InputText() { return Text1->Text(); }

void TextWindow::SetOutputText(const std::string &text) { Text2->SetText(text); }

void TextWindow::ShowPasswordPrompt() {
  if (links_.ShowPasswordPrompt)
    links_.ShowPasswordPrompt(*this);
}

void TextWindow::ShowBusy(bool busy) {
  if (!busy)
    return QApplication::restoreOverrideCursor();
  QApplication::setOverrideCursor(Qt::BusyCursor);
  // The cursor reaches the screen with the window system's next round; the work that follows
  // may not give it one soon.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TextWindow::Command5Click() {
  // A long text takes a moment to go in, or out.
  ShowBusy(true);
  const auto ready = qScopeGuard([this] { ShowBusy(false); });
  Text1->SetDisplayText(QApplication::clipboard()->text());
  Stir();
}

void TextWindow::Command6Click() {
  ShowBusy(true);
  const auto ready = qScopeGuard([this] { ShowBusy(false); });
  QClipboard *clipboard = QApplication::clipboard();
  clipboard->clear();
  Stir();
  const std::string text = Text2->Text();
  clipboard->setText(platform::ToDisplayText(WithoutOutputHeaders(text)));
}

void TextWindow::Timer1Tick() { Stir(); }

void TextWindow::closeEvent(QCloseEvent *event) {
  if (Operations.Running()) {
    event->ignore();
    return;
  }
  event->accept();
  if (links_.ShowMainWindow)
    links_.ShowMainWindow();
}

} // namespace quil::windows
