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

namespace quil::windows {
namespace {

using platform::PlatformColour;
using platform::SystemColour;

const QColor LightBlue(192, 192, 255);

struct ButtonDesign {
  const char *caption;
  bool lightBlue; // otherwise the inactive-border colour
};

// Command1 to Command8, left to right.
const ButtonDesign Buttons[8] = {
    {"文件加密", true}, {"文件解密", true}, {"文件签名", false}, {"验证签名", false},
    {"加密签名", true}, {"解密验证", true}, {"密钥管理", false}, {"文字加密", false},
};
constexpr int ButtonWidth = 975;
constexpr int ButtonHeight = 495;

} // namespace

MainWindow::MainWindow(platform::Dialogs &dialogs, MainWindowLinks links, QWidget *parent)
    : QWidget(parent), dialogs_(dialogs, *this), CommonDialog1(dialogs_),
      Operations(*this, dialogs_), links_(std::move(links)),
      Text1(new platform::MultiLineTextBox(this)), Frame1(new QFrame(this)),
      Label1(new QLabel(Frame1)), Image1(new QLabel(this)),
      Text2(new platform::MultiLineTextBox(this)), Timer1_(new platform::IntervalTimer(this)),
      Timer2_(new platform::IntervalTimer(this)) {
  setObjectName(QStringLiteral("MainWindow"));
  platform::SetUpFixedWindow(*this);
  platform::SetForeColour(*this, PlatformColour(SystemColour::DarkShadow3D));
  setWindowTitle(QString::fromUtf8(StartingCaption));
  SetWindowHeight(NormalHeight);
  LayOutButtons();
  LayOutBoxes();
  Timer1_->setObjectName(QStringLiteral("Timer1"));
  Timer2_->setObjectName(QStringLiteral("Timer2"));
  connect(Timer1_, &platform::IntervalTimer::Tick, this, &MainWindow::Timer1Tick);
  connect(Timer2_, &platform::IntervalTimer::Tick, this, &MainWindow::Timer2Tick);
  // The window opens with the focus on the button row, not on the banner (which would select it).
  Command[0]->setFocus();
  connect(Command[0], &QPushButton::clicked, this, [this] { Operations.FileEncrypt(); });
  connect(Command[1], &QPushButton::clicked, this, [this] { Operations.FileDecrypt(); });
  connect(Command[2], &QPushButton::clicked, this, [this] { Operations.FileSign(); });
  connect(Command[3], &QPushButton::clicked, this, [this] { Operations.FileVerify(); });
  connect(Command[4], &QPushButton::clicked, this, [this] { Operations.EncryptAndSign(); });
  connect(Command[5], &QPushButton::clicked, this, [this] { Operations.DecryptAndVerify(); });
  connect(Command[6], &QPushButton::clicked, this, &MainWindow::Command7Click);
  connect(Command[7], &QPushButton::clicked, this, &MainWindow::Command8Click);
}

void MainWindow::LayOutButtons() {
  for (int i = 0; i < 8; ++i) {
    auto *button = new platform::CommandButton(
        QString::fromUtf8(Buttons[i].caption),
        Buttons[i].lightBlue ? LightBlue : PlatformColour(SystemColour::InactiveBorder), this);
    button->setObjectName(QStringLiteral("Command%1").arg(i + 1));
    platform::PlaceControl(*button, {i * ButtonWidth, 0, ButtonWidth, ButtonHeight});
    Command[i] = button;
  }
}

void MainWindow::LayOutBoxes() {
  Text1->setObjectName(QStringLiteral("Text1"));
  platform::PlaceControl(*Text1, {0, 550, 7800, 450});
  Text1->setReadOnly(true);
  Text1->SetCentred();
  Text1->SetTightLines();
  // Two lines of the design font fill the box only without a border or margin.
  Text1->setFrameStyle(QFrame::NoFrame);
  Text1->document()->setDocumentMargin(0);
  Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The banner never takes the focus, so it never shows selected: not when the window opens, nor
  // when TAB1 takes the focus from the button row.
  Text1->setFocusPolicy(Qt::NoFocus);
  platform::SetBackColour(*Text1, PlatformColour(SystemColour::InactiveBorder));
  platform::SetForeColour(*Text1, PlatformColour(SystemColour::MenuText));

  Frame1->setObjectName(QStringLiteral("Frame1"));
  platform::PlaceControl(*Frame1, {0, 480, 7800, 480});
  Frame1->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  Frame1->hide();
  Label1->setObjectName(QStringLiteral("Label1"));
  platform::SetBackColour(*Label1, QColor(0, 0, 255));
  SetProgressWidth(0);

  Image1->setObjectName(QStringLiteral("Image1"));
  platform::PlaceControl(*Image1, {0, 960, 7800, 2100});
  Image1->setScaledContents(true);
  // A picture lies beneath the boxes it overlaps: the banner's last 40 twips hold the lower
  // part of its second line.
  Image1->lower();

  Text2->setObjectName(QStringLiteral("Text2"));
  platform::PlaceControl(*Text2, {0, 3140, 7815, 2655});
  Text2->setReadOnly(true);
  Text2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // A text box writes in the window text colour, not in the window's own fore colour.
  platform::SetForeColour(*Text2, QApplication::palette().color(QPalette::Text));
  Text2->hide();
}

MainWindow::~MainWindow() { delete textWindow_.data(); }

StartUpOutcome MainWindow::Form_Load(const StartUpEnvironment &environment) {
  return RunStartUp(*this, environment);
}

void MainWindow::SetStartSize() {
  SetWindowHeight(NormalHeight);
  platform::PlaceControl(*Text2, {0, 3140, 7815, 2655});
}

void MainWindow::SetIconFromProgramFolder(const std::string &programFolder) {
  platform::SetWindowIconFromProgramFolder(*this, programFolder);
  // The decoration picture lies in the same sys folder as the icon.
  platform::ShowDecorationPicture(*Image1, programFolder);
}

void MainWindow::CentreAndShow() {
  platform::CentreOnScreen(*this);
  show();
}

void MainWindow::LayOutButtonRow() {
  for (int i = 1; i < 8; ++i)
    platform::PlaceControl(*Command[i], {i * ButtonWidth, 0, ButtonWidth, ButtonHeight});
}

void MainWindow::SetCaption(const std::string &caption) {
  setWindowTitle(QString::fromStdString(caption));
}

void MainWindow::SetPoolTimerInterval(int milliseconds) { Timer2_->SetInterval(milliseconds); }

void MainWindow::Unload() { close(); }

void MainWindow::TAB1() {
  for (QPushButton *button : Command)
    button->setEnabled(false);
}

void MainWindow::TAB2() {
  for (QPushButton *button : Command)
    button->setEnabled(true);
}

void MainWindow::SetWindowHeight(int twips) {
  platform::SetWindowSizeTwips(*this, MainWindowWidth, twips);
}

void MainWindow::ShowBanner() {
  HideProgressFrame();
  platform::PlaceControl(*Text1, {0, 550, 7800, 450});
  Text1->SetText(BannerText());
}

void MainWindow::ShowProgressFrame() {
  Frame1->show();
  Text1->hide();
}

void MainWindow::HideProgressFrame() {
  Frame1->hide();
  Text1->show();
}

void MainWindow::SetProgressWidth(int twips) {
  progressWidth_ = twips;
  platform::PlaceControl(*Label1, {0, 120, twips, 310});
}

void MainWindow::SetProgressTimerInterval(int milliseconds) { Timer1_->SetInterval(milliseconds); }

void MainWindow::ShowReport(const std::string &text) {
  Text2->show();
  Text2->setEnabled(true);
  Text2->SetText("");
  Text2->SetText(text);
}

void MainWindow::ShowPasswordPrompt() {
  if (links_.ShowPasswordPrompt)
    links_.ShowPasswordPrompt(*this);
}

void MainWindow::ShowKeyChooser() {
  if (links_.ShowKeyChooser)
    links_.ShowKeyChooser();
}

void MainWindow::Timer1Tick() {
  if (!links_.ReadBlockProgress)
    return;
  const BlockProgress progress = links_.ReadBlockProgress();
  if (const auto width = ProgressBarWidth(progress.BlocksDone, progress.BlocksTotal))
    SetProgressWidth(*width);
}

void MainWindow::Timer2Tick() {
  if (links_.StirEntropyPool)
    links_.StirEntropyPool();
}

// What Command7 and Command8 do before they open their window in this one's place.
void MainWindow::HideForOtherWindow() {
  if (links_.StirEntropyPool)
    links_.StirEntropyPool();
  TAB2();
  SetWindowHeight(NormalHeight);
  hide();
}

void MainWindow::Command7Click() {
  HideForOtherWindow();
  // The key manager shows this window again when it is closed.
  if (links_.ShowKeyManager)
    links_.ShowKeyManager();
}

void MainWindow::Command8Click() {
  HideForOtherWindow();
  // A top-level window of its own, not one that belongs to this hidden window: so it counts as
  // open, and the program does not end while it is. Deleted when it closes, or at the latest with
  // this window.
  auto *textWindow = new TextWindow(dialogs_, {links_.ShowPasswordPrompt, [this] { show(); }});
  textWindow_ = textWindow;
  textWindow->Form_Load();
}

} // namespace quil::windows
