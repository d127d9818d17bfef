#include "MainWindow.h"

#include "CommandButton.h"
#include "Controls.h"
#include "Decoration.h"
#include "MainWindowLogic.h"
#include "TextWindow.h"
#include "Twips.h"
#include "Window.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace quil::windows {
namespace {

using platform::PlatformColour;
using platform::SystemColour;

const QColor LightBlue(192, 192, 255);

struct ButtonDesign {
  const char *caption;
  bool lightBlue; // otherwise the inactive-border colour
};

// The command buttons, left to right.
const ButtonDesign Buttons[8] = {
    {"文件加密", true}, {"文件解密", true}, {"文件签名", false}, {"验证签名", false},
    {"加密签名", true}, {"解密验证", true}, {"密钥管理", false}, {"文字加密", false},
};
constexpr int ButtonWidth = 975;
constexpr int ButtonHeight = 495;

// The report box as laid out; a report taller than this box makes it and the window taller.
constexpr platform::TwipsRect ReportPlace = {0, 3140, 7815, 2655};
// The space between the report box and the window's lower edge.
constexpr int ReportMargin =
    ReportHeight - platform::FrameHeightTwips - (ReportPlace.top + ReportPlace.height);

} // namespace

MainWindow::MainWindow(platform::WindowOwnedDialogs &dialogs, MainWindowLinks links,
                       QWidget *parent)
    : QWidget(parent), dialogs_(dialogs, *this), fileDialog_(dialogs_), Operations(*this, dialogs_),
      links_(std::move(links)), banner_(new platform::MultiLineTextBox(this)),
      progressFrame_(new QFrame(this)), progressBar_(new QLabel(progressFrame_)),
      picture_(new QLabel(this)), report_(new platform::MultiLineTextBox(this)),
      progressTimer_(new platform::IntervalTimer(this)),
      poolTimer_(new platform::IntervalTimer(this)) {
  setObjectName(QStringLiteral("MainWindow"));
  platform::SetUpFixedWindow(*this);
  platform::SetForeColour(*this, PlatformColour(SystemColour::DarkShadow3D));
  setWindowTitle(QString::fromUtf8(StartingCaption));
  SetWindowHeight(NormalHeight);
  LayOutButtons();
  LayOutBoxes();
  progressTimer_->setObjectName(QStringLiteral("progressTimer"));
  poolTimer_->setObjectName(QStringLiteral("poolTimer"));
  connect(progressTimer_, &platform::IntervalTimer::Tick, this, &MainWindow::ProgressTimerTick);
  connect(poolTimer_, &platform::IntervalTimer::Tick, this, &MainWindow::PoolTimerTick);
  // The window opens with the focus on the button row, not on the banner (which would select it).
  buttons_[0]->setFocus();
  connect(buttons_[0], &QPushButton::clicked, this, [this] { Operations.FileEncrypt(); });
  connect(buttons_[1], &QPushButton::clicked, this, [this] { Operations.FileDecrypt(); });
  connect(buttons_[2], &QPushButton::clicked, this, [this] { Operations.FileSign(); });
  connect(buttons_[3], &QPushButton::clicked, this, [this] { Operations.FileVerify(); });
  connect(buttons_[4], &QPushButton::clicked, this, [this] { Operations.EncryptAndSign(); });
  connect(buttons_[5], &QPushButton::clicked, this, [this] { Operations.DecryptAndVerify(); });
  connect(buttons_[6], &QPushButton::clicked, this, &MainWindow::OpenKeyManager);
  connect(buttons_[7], &QPushButton::clicked, this, &MainWindow::OpenTextWindow);
}

void MainWindow::LayOutButtons() {
  for (int i = 0; i < 8; ++i) {
    auto *button = new platform::CommandButton(
        QString::fromUtf8(Buttons[i].caption),
        Buttons[i].lightBlue ? LightBlue : PlatformColour(SystemColour::InactiveBorder), this);
    button->setObjectName(QString::fromLatin1(MainWindowButtonNames[i]));
    platform::PlaceControl(*button, {i * ButtonWidth, 0, ButtonWidth, ButtonHeight});
    buttons_[i] = button;
  }
}

void MainWindow::LayOutBoxes() {
  banner_->setObjectName(QStringLiteral("banner"));
  platform::PlaceControl(*banner_, {0, 550, 7800, 450});
  platform::SetUpBanner(*banner_, PlatformColour(SystemColour::InactiveBorder));
  platform::SetForeColour(*banner_, PlatformColour(SystemColour::MenuText));
  // The banner never takes the focus, so it never shows selected: not when the window opens, nor
  // when DisableCommands takes the focus from the button row.
  banner_->setFocusPolicy(Qt::NoFocus);

  progressFrame_->setObjectName(QStringLiteral("progressFrame"));
  platform::PlaceControl(*progressFrame_, {0, 480, 7800, 480});
  progressFrame_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  progressFrame_->hide();
  progressBar_->setObjectName(QStringLiteral("progressBar"));
  platform::SetBackColour(*progressBar_, QColor(0, 0, 255));
  SetProgressWidth(0);

  picture_->setObjectName(QStringLiteral("picture"));
  platform::PlaceControl(*picture_, {0, 960, 7800, 2100});
  picture_->setScaledContents(true);
  // A picture lies beneath the boxes it overlaps: the banner's last 40 twips hold the lower
  // part of its second line.
  picture_->lower();

  report_->setObjectName(QStringLiteral("report"));
  platform::PlaceControl(*report_, ReportPlace);
  report_->setReadOnly(true);
  report_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Lines as high as the window font's (the fallback font for Chinese has taller ones), so that the
  // whole report fits in a window the screen holds.
  report_->SetTightLines();
  // A text box writes in the window text colour, not in the window's own fore colour.
  platform::SetForeColour(*report_, QApplication::palette().color(QPalette::Text));
  report_->hide();
}

MainWindow::~MainWindow() {
  if (busy_)
    QApplication::restoreOverrideCursor();
  delete textWindow_.data();
}

StartUpOutcome MainWindow::StartUp(const StartUpEnvironment &environment) {
  return RunStartUp(*this, dialogs_, environment);
}

void MainWindow::SetStartSize() {
  SetWindowHeight(NormalHeight);
  platform::PlaceControl(*report_, ReportPlace);
}

void MainWindow::SetIconFromProgramFolder(const std::string &programFolder) {
  platform::SetWindowIconFromProgramFolder(*this, programFolder);
  // The decoration picture lies in the same sys folder as the icon.
  platform::ShowDecorationPicture(*picture_, programFolder);
}

void MainWindow::CentreAndShow() {
  platform::CentreOnScreen(*this);
  show();
}

void MainWindow::LayOutButtonRow() {
  for (int i = 1; i < 8; ++i)
    platform::PlaceControl(*buttons_[i], {i * ButtonWidth, 0, ButtonWidth, ButtonHeight});
}

void MainWindow::SetCaption(const std::string &caption) {
  setWindowTitle(QString::fromStdString(caption));
}

void MainWindow::SetPoolTimerInterval(int milliseconds) { poolTimer_->SetInterval(milliseconds); }

void MainWindow::EndProgram() { close(); }

void MainWindow::DisableCommands() {
  for (QPushButton *button : buttons_)
    button->setEnabled(false);
}

void MainWindow::EnableCommands() {
  for (QPushButton *button : buttons_)
    button->setEnabled(true);
}

void MainWindow::SetWindowHeight(int twips) {
  platform::SetWindowSizeTwips(*this, MainWindowWidth, twips);
}

void MainWindow::ShowBanner() {
  HideProgressFrame();
  platform::PlaceControl(*banner_, {0, 550, 7800, 450});
  platform::ShowBannerText(*banner_, BannerText());
}

// While the progress bar shows, the work runs on: the busy cursor says so.
void MainWindow::ShowProgressFrame() {
  progressFrame_->show();
  banner_->hide();
  if (!busy_)
    QApplication::setOverrideCursor(Qt::BusyCursor);
  busy_ = true;
}

void MainWindow::HideProgressFrame() {
  progressFrame_->hide();
  banner_->show();
  if (busy_)
    QApplication::restoreOverrideCursor();
  busy_ = false;
}

void MainWindow::SetProgressWidth(int twips) {
  progressWidth_ = twips;
  // The full width reaches a little past the frame; the bar ends at the frame's edge.
  platform::PlaceControlInside(*progressBar_, {0, 120, twips, 310});
}

void MainWindow::SetProgressTimerInterval(int milliseconds) {
  progressTimer_->SetInterval(milliseconds);
}

void MainWindow::ShowReport(const std::string &text) {
  report_->show();
  report_->setEnabled(true);
  report_->SetText("");
  report_->SetText(text);
  FitReport();
}

void MainWindow::FitReport() {
  platform::PlaceControl(*report_, ReportPlace);
  const QRect place = report_->geometry();
  const int margin = platform::TwipsToPixelsY(*this, ReportMargin);
  // The report's lines at the width they have beside the scroll bar, inside the box's frame.
  const int frame = report_->frameWidth();
  QTextDocument &document = *report_->document();
  document.setTextWidth(place.width() - 2 * frame -
                        report_->verticalScrollBar()->sizeHint().width());
  const int needed = static_cast<int>(std::ceil(document.size().height())) + 2 * frame;
  int client = std::max(height(), place.top() + needed + margin);
  // A report too long for the screen scrolls in the tallest window the screen holds.
  const int frameHeight = isVisible() ? frameGeometry().height() - height()
                                      : platform::TwipsToPixelsY(*this, platform::FrameHeightTwips);
  const QRect area = screen() != nullptr ? screen()->availableGeometry() : QRect();
  if (area.isValid())
    client = std::max(height(), std::min(client, area.height() - frameHeight));
  setFixedHeight(client);
  report_->setGeometry(place.left(), place.top(), std::min(place.width(), width() - place.left()),
                       client - place.top() - margin);
  // A window that has grown past the screen's lower edge moves up.
  if (area.isValid() && y() + frameHeight + client > area.bottom() + 1)
    move(x(), std::max(area.top(), area.bottom() + 1 - frameHeight - client));
}

void MainWindow::ShowPasswordPrompt() {
  if (links_.ShowPasswordPrompt)
    links_.ShowPasswordPrompt(*this);
}

void MainWindow::ShowKeyChooser() {
  if (links_.ShowKeyChooser)
    links_.ShowKeyChooser();
}

void MainWindow::ProgressTimerTick() {
  if (!links_.ReadBlockProgress)
    return;
  const BlockProgress progress = links_.ReadBlockProgress();
  if (const auto width = ProgressBarWidth(progress.BlocksDone, progress.BlocksTotal))
    SetProgressWidth(*width);
}

void MainWindow::PoolTimerTick() {
  if (links_.StirEntropyPool)
    links_.StirEntropyPool();
}

// What the key manager and text window buttons do before they open their window in this one's
// place.
void MainWindow::HideForOtherWindow() {
  if (links_.StirEntropyPool)
    links_.StirEntropyPool();
  EnableCommands();
  SetWindowHeight(NormalHeight);
  hide();
}

void MainWindow::OpenKeyManager() {
  HideForOtherWindow();
  // The key manager shows this window again when it is closed.
  if (links_.ShowKeyManager)
    links_.ShowKeyManager();
}

void MainWindow::OpenTextWindow() {
  HideForOtherWindow();
  // A top-level window of its own, not one that belongs to this hidden window: so it counts as
  // open, and the program does not end while it is. Deleted when it closes, or at the latest with
  // this window.
  auto *textWindow = new TextWindow(dialogs_, {links_.ShowPasswordPrompt, [this] { show(); }});
  textWindow_ = textWindow;
  textWindow->Open();
}

} // namespace quil::windows
