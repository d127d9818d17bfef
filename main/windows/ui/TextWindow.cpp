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

namespace quil::windows {
namespace {

using platform::PlatformColour;
using platform::SystemColour;

// The client area the controls are laid out in.
constexpr int WindowWidth = 9900;
constexpr int WindowHeight = 8115;

// The places of the buttons in TextWindowButtonNames' order.
const platform::TwipsRect ButtonPlaces[6] = {
    {0, 0, 1455, 495},    {1440, 0, 1455, 495}, {2880, 0, 1455, 495},
    {4320, 0, 1455, 495}, {5880, 0, 855, 4095}, {5880, 4200, 855, 3855},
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

// Stirs the pool; a failing engine call must not end the program from a window event.
void Stir() { PoolTimerTick(); }

} // namespace

TextWindow::TextWindow(platform::WindowOwnedDialogs &dialogs, TextWindowLinks links,
                       QWidget *parent)
    : QWidget(parent, Qt::Window), dialogs_(dialogs, *this), fileDialog_(dialogs_),
      Operations(*this, dialogs_), links_(std::move(links)),
      banner_(new platform::MultiLineTextBox(this)), input_(new platform::LongTextBox(this)),
      output_(new platform::LongTextBox(this)), picture_(new QLabel(this)),
      poolTimer_(new platform::IntervalTimer(this)) {
  setObjectName(QStringLiteral("TextWindow"));
  setAttribute(Qt::WA_DeleteOnClose);
  platform::SetUpFixedWindow(*this);
  platform::SetClientSizeTwips(*this, WindowWidth, WindowHeight);
  LayOut();
  poolTimer_->setObjectName(QStringLiteral("poolTimer"));
  connect(poolTimer_, &platform::IntervalTimer::Tick, this, &TextWindow::PoolTimerTick);
  poolTimer_->SetInterval(PoolTimerInterval);
  connect(buttons_[0], &QPushButton::clicked, this, [this] { Operations.TextEncrypt(); });
  connect(buttons_[1], &QPushButton::clicked, this, [this] { Operations.TextDecrypt(); });
  connect(buttons_[2], &QPushButton::clicked, this, [this] { Operations.TextSign(); });
  connect(buttons_[3], &QPushButton::clicked, this, [this] { Operations.TextVerify(); });
  connect(buttons_[4], &QPushButton::clicked, this, &TextWindow::Paste);
  connect(buttons_[5], &QPushButton::clicked, this, &TextWindow::Copy);
  // The window opens with the focus on the button row, so that no box shows selected.
  buttons_[0]->setFocus();
}

void TextWindow::LayOut() {
  const QColor buttonFace = QApplication::palette().color(QPalette::Active, QPalette::Button);
  for (int i = 0; i < 6; ++i) {
    auto *button = new platform::CommandButton(QString(), buttonFace, this);
    button->setObjectName(QString::fromLatin1(TextWindowButtonNames[i]));
    platform::PlaceControl(*button, ButtonPlaces[i]);
    buttons_[i] = button;
  }

  banner_->setObjectName(QStringLiteral("banner"));
  platform::PlaceControl(*banner_, {0, 480, 5775, 450});
  platform::SetUpBanner(*banner_, PlatformColour(SystemColour::InactiveBorder));
  platform::SetForeColour(*banner_, PlatformColour(SystemColour::MenuText));
  // Selected whole when the user clicks into it, but never reached by the focus on its own.
  banner_->setFocusPolicy(Qt::ClickFocus);

  input_->setObjectName(QStringLiteral("input"));
  platform::PlaceControl(*input_, {0, 960, 5775, 3135});
  output_->setObjectName(QStringLiteral("output"));
  platform::PlaceControl(*output_, {0, 4200, 5775, 3855});
  output_->setReadOnly(true);
  for (platform::LongTextBox *box : {input_, output_})
    box->setFont(BoxFont(font()));

  picture_->setObjectName(QStringLiteral("picture"));
  platform::PlaceControlInside(*picture_, {6720, 0, 3240, 8100});
  picture_->setScaledContents(true);
  picture_->lower();
  // The row's buttons stay whole above the banner, which overlaps their lower edge.
  for (QPushButton *button : buttons_)
    button->raise();
}

void TextWindow::Open() {
  Stir();
  platform::CentreOnScreen(*this);
  show();
  const std::string folder = keys::Shared().ProgramFolder;
  platform::SetWindowIconFromProgramFolder(*this, folder);
  platform::ShowDecorationPicture(*picture_, folder);
  SetTexts();
  if (!keys::EngineSelfTest()) {
    dialogs_.ShowMessage(keys::SelfTestFailedText, TextMessages::Title);
    DisableButtons();
  }
}

void TextWindow::SetTexts() {
  platform::ShowBannerText(*banner_, BannerText());
  for (int i = 0; i < 4; ++i)
    buttons_[i]->setText(QString::fromUtf8(Captions[i]));
  buttons_[4]->setText(platform::ToDisplayText(TallCaption("粘", "<------", "贴")));
  buttons_[5]->setText(platform::ToDisplayText(TallCaption("复", "------>", "制")));
  input_->SetText(InputPlaceholder);
  output_->SetText(OutputPlaceholder);
  setWindowTitle(QString::fromUtf8(WindowCaption));
}

void TextWindow::DisableButtons() {
  // A focused button that is disabled would hand the focus to a box, which would select itself.
  if (QWidget *focused = focusWidget())
    focused->clearFocus();
  for (QPushButton *button : buttons_)
    button->setEnabled(false);
}

std::string TextWindow::InputText() { return input_->Text(); }

void TextWindow::SetOutputText(const std::string &text) { output_->SetText(text); }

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

void TextWindow::Paste() {
  // A long text takes a moment to go in, or out.
  ShowBusy(true);
  const auto ready = qScopeGuard([this] { ShowBusy(false); });
  input_->SetDisplayText(QApplication::clipboard()->text());
  Stir();
}

void TextWindow::Copy() {
  ShowBusy(true);
  const auto ready = qScopeGuard([this] { ShowBusy(false); });
  QClipboard *clipboard = QApplication::clipboard();
  clipboard->clear();
  Stir();
  const std::string text = output_->Text();
  clipboard->setText(platform::ToDisplayText(WithoutOutputHeaders(text)));
}

void TextWindow::PoolTimerTick() { Stir(); }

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
