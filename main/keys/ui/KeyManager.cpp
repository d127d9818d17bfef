#include "KeyManager.h"

#include "Controls.h"
#include "Decoration.h"
#include "KeyCheckAction.h"
#include "KeyFile.h"
#include "KeyGeneration.h"
#include "LetterLoading.h"
#include "PasswordChange.h"
#include "PasswordPrompt.h"
#include "SharedState.h"
#include "Twips.h"
#include "Window.h"
#include "WorkKeyAssignment.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedLayout>

namespace quil::keys {
namespace {

using form3::Box;
using form3::Button;
using form3::List;
namespace Texts = KeyManagerTexts;
using platform::PlatformColour;
using platform::SystemColour;

QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

constexpr int ButtonWidth = 950;
constexpr int ButtonStep = ButtonWidth + 10;
constexpr int ButtonHeight = 520;

// The two date pickers: year, month and day lists with their items and defaults.
struct ListDesign {
  platform::TwipsRect place;
  int first;
  int last;
  int defaultNumber;
};
const ListDesign Lists[6] = {
    {{1080, 4560, 735, 300}, 1900, 2099, 1949}, {{1800, 4560, 615, 300}, 0, 12, 10},
    {{2400, 4560, 615, 300}, 0, 31, 1},         {{1080, 4920, 735, 300}, 2013, 2099, 2099},
    {{1800, 4920, 615, 300}, 1, 12, 12},        {{2400, 4920, 615, 300}, 1, 31, 31},
};

// Text1 to Text5 and Text7 in entry mode.
const platform::TwipsRect LineBoxes[7] = {
    {120, 960, 4575, 375},  {120, 1320, 4575, 375}, {120, 1680, 4575, 375},
    {120, 2040, 4575, 375}, {120, 2400, 4575, 375}, {},
    {120, 3720, 4575, 375},
};
constexpr platform::TwipsRect Text6Entry{120, 2760, 4575, 975};
constexpr platform::TwipsRect Text6View{120, 930, 4575, 2205};
constexpr platform::TwipsRect Text8Entry{120, 4080, 4575, 375};
constexpr platform::TwipsRect Text8View{120, 3200, 4575, 2000};

} // namespace

PasswordRemarksBox::PasswordRemarksBox(std::string prompt, QWidget *parent)
    : QWidget(parent), prompt_(std::move(prompt)), password_(new platform::TextBox(this)),
      remarks_(new platform::MultiLineTextBox(this)), pages_(new QStackedLayout(this)) {
  password_->setObjectName(QStringLiteral("Text8Password"));
  remarks_->setObjectName(QStringLiteral("Text8Remarks"));
  platform::SetPasswordMask(*password_);
  password_->setPlaceholderText(Q(prompt_));
  remarks_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  remarks_->setTabChangesFocus(true);
  pages_->setContentsMargins(0, 0, 0, 0);
  pages_->addWidget(password_);
  pages_->addWidget(remarks_);
  // Typing ends the prompt: from then on the box holds what was typed.
  connect(password_, &QLineEdit::textEdited, this, [this] { holdsPrompt_ = false; });
  SetMasked(true);
}

void PasswordRemarksBox::SetMasked(bool masked) {
  const std::string text = Text();
  masked_ = masked;
  pages_->setCurrentWidget(masked ? static_cast<QWidget *>(password_) : remarks_);
  setFocusProxy(pages_->currentWidget());
  SetText(text);
}

std::string PasswordRemarksBox::Text() const {
  if (!masked_)
    return remarks_->Text();
  return holdsPrompt_ ? prompt_ : password_->text().toStdString();
}

void PasswordRemarksBox::SetText(const std::string &text) {
  if (!masked_) {
    remarks_->SetText(text);
    return;
  }
  // The prompt stays readable: it shows as the cue of an empty box, never masked.
  holdsPrompt_ = text == prompt_;
  password_->setText(holdsPrompt_ ? QString() : Q(text));
}

Form3::Form3(platform::Dialogs &dialogs, std::string programFolder, std::function<void()> unloaded,
             QWidget *parent)
    : QWidget(parent), dialogs_(dialogs, *this), CommonDialog1(dialogs_),
      programFolder_(std::move(programFolder)), unloaded_(std::move(unloaded)),
      Text6(new platform::MultiLineTextBox(this)),
      Text8(new PasswordRemarksBox(Texts::PasswordPrompt, this)),
      Text9(new platform::MultiLineTextBox(this)), Label1(new QLabel(this)),
      Label2(new QLabel(this)), Line1(new QFrame(this)), Image1(new QLabel(this)),
      Timer1_(new platform::IntervalTimer(this)) {
  LayOut();
}

void Form3::LayOut() {
  setObjectName(QStringLiteral("Form3"));
  platform::SetUpFixedWindow(*this);
  platform::SetClientSizeTwips(*this, 7815, 5760);

  Image1->setObjectName(QStringLiteral("Image1"));
  platform::PlaceControl(*Image1, {4800, 0, 3000, 5820});
  Image1->setScaledContents(true);
  Line1->setObjectName(QStringLiteral("Line1"));
  Line1->setFrameShape(QFrame::VLine);
  Line1->setFrameShadow(QFrame::Plain);
  Line1->setGeometry(platform::TwipsToPixelsX(*this, 4800), 0, 1,
                     platform::TwipsToPixelsY(*this, 5760));

  for (int i = 0; i < 6; ++i) {
    Command[i] = new QPushButton(this);
    Command[i]->setObjectName(QStringLiteral("Command%1").arg(i + 1));
    Command[i]->setAutoDefault(false);
  }
  platform::PlaceControl(*Command[5], {120, 5280, 4335, 375});
  LayOutButtonRow();

  Text9->setObjectName(QStringLiteral("Text9"));
  platform::PlaceControl(*Text9, {120, 520, 4575, 450});
  Text9->setReadOnly(true);
  Text9->SetCentred();
  Text9->SetTightLines();
  Text9->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // As in the main window: two whole lines of the design font fit only without border or margin.
  Text9->setFrameStyle(QFrame::NoFrame);
  Text9->document()->setDocumentMargin(0);
  platform::SetBackColour(*Text9, PlatformColour(SystemColour::InactiveBorder));
  platform::SetForeColour(*Text9, PlatformColour(SystemColour::MenuText));

  for (int i = 0; i < 7; ++i) {
    if (i == 5) {
      LineText[i] = nullptr; // Text6 is multi-line
      continue;
    }
    LineText[i] = new platform::TextBox(this);
    LineText[i]->setObjectName(QStringLiteral("Text%1").arg(i + 1));
    platform::PlaceControl(*LineText[i], LineBoxes[i]);
  }
  Text6->setObjectName(QStringLiteral("Text6"));
  Text6->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Text6->setTabChangesFocus(true);
  platform::PlaceControl(*Text6, Text6Entry);
  Text8->setObjectName(QStringLiteral("Text8"));
  platform::PlaceControl(*Text8, Text8Entry);

  Label1->setObjectName(QStringLiteral("Label1"));
  Label2->setObjectName(QStringLiteral("Label2"));
  platform::PlaceControl(*Label1, {120, 4650, 975, 375});
  platform::PlaceControl(*Label2, {120, 5010, 975, 255});
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  for (int i = 0; i < 6; ++i) {
    Combo[i] = new QComboBox(this);
    Combo[i]->setObjectName(QStringLiteral("Combo%1").arg(i + 1));
    platform::PlaceControl(*Combo[i], Lists[i].place);
    // "2099" must fit 735 twips beside the arrow, as in the classic drop-down list.
    Combo[i]->setStyleSheet(QStringLiteral("QComboBox { padding: 0px 0px 0px 3px; }"
                                           "QComboBox::drop-down { width: 14px; }"));
    const List yearList = i < 3 ? form3::Combo1 : form3::Combo4;
    connect(Combo[i], &QComboBox::currentIndexChanged, this,
            [this, yearList] { DateFixUp(yearList); });
  }
  const platform::TwipsRect options[3] = {
      {3120, 4440, 495, 495}, {3720, 4440, 735, 495}, {3120, 4920, 1215, 255}};
  for (int i = 0; i < 3; ++i) {
    Option[i] = new QRadioButton(this);
    Option[i]->setObjectName(QStringLiteral("Option%1").arg(i + 1));
    platform::PlaceControl(*Option[i], options[i]);
  }
  Option[0]->setChecked(true);
  // The remarks editor of view mode lies above the two labels.
  Text8->raise();
  Line1->raise();

  Timer1_->setObjectName(QStringLiteral("Timer1"));
  connect(Timer1_, &platform::IntervalTimer::Tick, this, &Form3::Timer1Tick);
  connect(Command[0], &QPushButton::clicked, this, &Form3::Command1Click);
  connect(Command[1], &QPushButton::clicked, this, &Form3::Command2Click);
  connect(Command[2], &QPushButton::clicked, this, &Form3::Command3Click);
  connect(Command[3], &QPushButton::clicked, this, &Form3::Command4Click);
  connect(Command[4], &QPushButton::clicked, this, &Form3::Command5Click);
  connect(Command[5], &QPushButton::clicked, this, &Form3::Command6Click);
}

void Form3::LayOutButtonRow() {
  for (int i = 0; i < 5; ++i)
    platform::PlaceControl(*Command[i], {i * ButtonStep, 0, ButtonWidth, ButtonHeight});
}

void Form3::Form_Load() {
  // The button row.
  LayOutButtonRow();
  // A pool of 256 bytes, its contents kept, stirred.
  try {
    if (Shared().EntropyPool.size() != PoolSize)
      Shared().EntropyPool.resize(PoolSize, 0);
    StirEntropyPool();
  } catch (const std::exception &) {
  }
  // From here on a failing step is skipped. The icon and the decoration picture.
  platform::SetWindowIconFromProgramFolder(*this, programFolder_);
  platform::ShowDecorationPicture(*Image1, programFolder_);
  // Entry mode.
  Enable(form3::Command1, false);
  // The six lists and their defaults.
  FillLists();
  SelectDefaultDates();
  // The labels.
  Label1->setText(Q(Texts::BirthLabel));
  Label2->setText(Q(Texts::ValidUntilLabel));
  // The banner, its two lines whole in the box's width; the window's caption; the captions.
  const std::string banner = KeyManagerBanner();
  Text9->setFont(platform::FittingFont(font(), platform::ToDisplayText(banner), Text9->width()));
  Text9->SetText(banner);
  setWindowTitle(Q(Texts::Caption));
  const char *captions[6] = {"制作密钥", "检查密钥", "更改口令",
                             "指定工钥", "装载荐函", Texts::GenerateCaption};
  for (int i = 0; i < 6; ++i)
    Command[i]->setText(Q(captions[i]));
  Option[0]->setText(QStringLiteral("男"));
  Option[1]->setText(QStringLiteral("女"));
  Option[2]->setText(QStringLiteral("团体"));
  // The prompt texts.
  for (const Box box : {form3::Text1, form3::Text2, form3::Text3, form3::Text4, form3::Text5,
                        form3::Text6, form3::Text7, form3::Text8})
    SetText(box, PromptOf(box));
  // Centred, shown; the pool timer runs from here.
  platform::CentreOnScreen(*this);
  show();
  Timer1_->SetInterval(1000);
  // The first button that can take the focus, so that the first click into a box selects its
  // prompt (a box that had the focus from the start would take the click as a caret move).
  Command[1]->setFocus();
  // The engine self-test.
  if (!EngineSelfTest()) {
    Message(SelfTestFailedText);
    for (const Button button : {form3::Command1, form3::Command2, form3::Command6, form3::Command3})
      Enable(button, false);
  }
}

void Form3::FillLists() {
  for (int i = 0; i < 6; ++i) {
    const QSignalBlocker quiet(Combo[i]); // the first item would select itself
    Combo[i]->clear();
    for (int n = Lists[i].first; n <= Lists[i].last; ++n)
      Combo[i]->addItem(QString::number(n));
    Combo[i]->setCurrentIndex(-1);
  }
}

void Form3::SelectDefaultDates() {
  for (int i = 0; i < 6; ++i)
    SelectNumber(static_cast<List>(i + 1), Lists[i].defaultNumber);
}

void Form3::SelectNumber(List list, int number) {
  QComboBox &combo = *Combo[list - 1];
  const int index = combo.findText(QString::number(number));
  if (index >= 0)
    combo.setCurrentIndex(index);
}

void Form3::DateFixUp(List yearList) {
  const List dayList = static_cast<List>(yearList + 2);
  const auto day = FixedDay(ListNumber(yearList), ListNumber(static_cast<List>(yearList + 1)),
                            ListNumber(dayList));
  if (day)
    SelectNumber(dayList, *day); // runs the fix-up again
}

QWidget &Form3::BoxWidget(Box box) const {
  switch (box) {
  case form3::Text6:
    return *Text6;
  case form3::Text8:
    return *Text8;
  case form3::Text9:
    return *Text9;
  default:
    return *LineText[box - 1];
  }
}

std::string Form3::Text(Box box) const {
  switch (box) {
  case form3::Text6:
    return Text6->Text();
  case form3::Text8:
    return Text8->Text();
  case form3::Text9:
    return Text9->Text();
  default:
    return LineText[box - 1]->text().toStdString();
  }
}

void Form3::SetText(Box box, const std::string &text) {
  switch (box) {
  case form3::Text6:
    return Text6->SetText(text);
  case form3::Text8:
    return Text8->SetText(text);
  case form3::Text9:
    return Text9->SetText(text);
  default:
    LineText[box - 1]->setText(Q(text));
  }
}

bool Form3::Enabled(Button button) const { return Command[button - 1]->isEnabled(); }

void Form3::Enable(Button button, bool enabled) {
  QPushButton &control = *Command[button - 1];
  if (!enabled && focusWidget() == &control) {
    // Qt would hand the focus on to the next control, a box that then selects its whole text
    // (after Command6, the user name); the window holds it instead, so disabling moves no focus.
    setFocus(Qt::OtherFocusReason);
    focusHeldFor_ = &control;
  }
  control.setEnabled(enabled);
  if (enabled && focusHeldFor_ == &control) {
    focusHeldFor_ = nullptr;
    if (focusWidget() == this) // nobody took the focus meanwhile
      control.setFocus(Qt::OtherFocusReason);
  }
}

int Form3::ListNumber(List list) const {
  const QComboBox &combo = *Combo[list - 1];
  if (combo.currentIndex() < 0)
    return 0;
  bool number = false;
  const int value = combo.currentText().toInt(&number);
  return number ? value : 0;
}

int Form3::HolderKind() const {
  if (Option[0]->isChecked())
    return HolderMale;
  return Option[1]->isChecked() ? HolderFemale : HolderGroup;
}

void Form3::ShowEntryMode() {
  entryMode_ = true;
  // The two boxes; the entry boxes shown, Text6 unlocked.
  platform::PlaceControl(*Text6, Text6Entry);
  platform::PlaceControl(*Text8, Text8Entry);
  Text8->SetMasked(true);
  for (const Box box :
       {form3::Text1, form3::Text2, form3::Text3, form3::Text4, form3::Text5, form3::Text7})
    BoxWidget(box).show();
  Text6->setReadOnly(false);
  // Command6 generates; Command1 disabled.
  Command[5]->setText(Q(Texts::GenerateCaption));
  Enable(form3::Command6, true);
  Enable(form3::Command1, false);
  // Lists and options shown, the defaults selected.
  for (QComboBox *combo : Combo)
    combo->show();
  for (QRadioButton *option : Option)
    option->show();
  Label1->show();
  Label2->show();
  SelectDefaultDates();
  Option[0]->setChecked(true);
}

void Form3::ShowViewMode() {
  entryMode_ = false;
  Enable(form3::Command1, true);
  Enable(form3::Command6, false);
  platform::PlaceControl(*Text6, Text6View);
  platform::PlaceControl(*Text8, Text8View);
  Text8->SetMasked(false);
  for (const Box box :
       {form3::Text1, form3::Text2, form3::Text3, form3::Text4, form3::Text5, form3::Text7})
    BoxWidget(box).hide();
  Text6->setReadOnly(true);
  Command[5]->setText(Q(Texts::SaveRemarksCaption));
  Enable(form3::Command6, false);
  for (QComboBox *combo : Combo)
    combo->hide();
  for (QRadioButton *option : Option)
    option->hide();
  // The remarks editor covers the labels; the taller Chinese font would let the foot of
  // "有效期到" show below it, so they are hidden instead.
  Label1->hide();
  Label2->hide();
  SetText(form3::Text6, Texts::ResultsPlaceholder);
  SetText(form3::Text8, Texts::RemarksPlaceholder);
}

std::string Form3::ShowOpen(const std::string &initDir, const std::string &filter,
                            const std::string &title) {
  CommonDialog1.FileName.clear();
  CommonDialog1.InitDir = initDir;
  CommonDialog1.Filter = filter;
  CommonDialog1.DialogTitle = title;
  CommonDialog1.ShowOpen();
  return CommonDialog1.FileName;
}

void Form3::Message(const std::string &text) { dialogs_.ShowMessage(text, Texts::Title); }

std::string Form3::MaskedInputBox(const std::string &prompt) {
  return dialogs_.InputBox(prompt, Texts::Title, true);
}

void Form3::ShowPasswordPrompt() {
  keys::ShowPasswordPrompt(Shared().EnteredPassword, programFolder_, this);
}

void Form3::RunCommand(void (*command)(KeyManagerWindow &)) {
  struct Running {
    int &count;
    explicit Running(int &n) : count(++n) {}
    ~Running() { --count; }
  } running(commandsRunning_);
  command(*this);
}

void Form3::Command1Click() { RunCommand(RunEntryModeSwitch); }
void Form3::Command2Click() { RunCommand(RunKeyCheck); }
void Form3::Command3Click() { RunCommand(RunPasswordChange); }
void Form3::Command4Click() { RunCommand(RunWorkKeyAssignment); }
void Form3::Command5Click() { RunCommand(RunLetterLoading); }
void Form3::Command6Click() { RunCommand(RunCommand6); }

void Form3::Timer1Tick() {
  RunCommand([](KeyManagerWindow &) {
    try {
      StirEntropyPool();
    } catch (const std::exception &) {
    }
  });
}

void Form3::closeEvent(QCloseEvent *event) {
  if (commandsRunning_ > 0) {
    event->ignore();
    return;
  }
  // Unload: nothing is saved; the main window shows again.
  Timer1_->SetInterval(0);
  event->accept();
  if (unloaded_)
    unloaded_();
}

Form3 &OpenKeyManager(QWidget &mainWindow, platform::Dialogs &dialogs) {
  auto *window = new Form3(dialogs, Shared().ProgramFolder, [&mainWindow] { mainWindow.show(); });
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->Form_Load();
  return *window;
}

} // namespace quil::keys
