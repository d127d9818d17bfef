/*
 * Builds the key manager window, a fixed-size layout in twips. On the left are a row of five
 * command buttons, a sixth wide button at the foot, the line boxes, the results box, a combined
 * password/remarks box, six date lists and three holder options; the picture fills the right side.
 * Open fills the texts, lists and defaults, shows the window, starts the pool timer and runs the
 * engine self-test. The commands drive the window through the KeyManagerWindow overrides, which
 * map the one-based manager:: enums to controls by subtracting one. ShowEntryMode and ShowViewMode
 * move, show and hide the same controls. Every click goes through RunCommand, whose counter makes
 * closeEvent refuse to close the window while a command runs.
 */
#include "KeyManager.h"

#include "Banner.h"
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

using manager::Box;
using manager::Button;
using manager::List;
namespace Texts = KeyManagerTexts;
using platform::PlatformColour;
using platform::SystemColour;

// Converts with the view's explicit size, so a view without a terminating NUL converts correctly
// and the Chinese texts decode as UTF-8.
QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

constexpr int ButtonWidth = 950;
// The 10-twip gap sets the spacing: button i starts at i * 960, so the fifth ends at 4 * 960 + 950
// = 4790, just left of the rule at 4800.
constexpr int ButtonStep = ButtonWidth + 10;
constexpr int ButtonHeight = 520;

// The two date pickers: year, month and day lists with their items and defaults.
struct ListDesign {
  // Position and size of the combo box in twips.
  platform::TwipsRect place;
  // first and last bound the numbers listed, both included: the birth year list holds 1900 to
  // 2099, that is 200 items.
  int first;
  int last;
  // The number SelectDefaultDates picks; it must lie between first and last, or SelectNumber
  // leaves the list unselected.
  int defaultNumber;
};
// Indexed by List value minus one, in the order of KeyManagerListNames: birth year, month, day,
// then valid year, month, day. Only the birth month and day lists start at 0.
const ListDesign Lists[6] = {
    {{1080, 4560, 735, 300}, 1900, 2099, 1949}, {{1800, 4560, 615, 300}, 0, 12, 10},
    {{2400, 4560, 615, 300}, 0, 31, 1},         {{1080, 4920, 735, 300}, 2013, 2099, 2099},
    {{1800, 4920, 615, 300}, 1, 12, 12},        {{2400, 4920, 615, 300}, 1, 31, 31},
};

// UserNameBox to OtherInfo4Box and PhotoDigestBox in entry mode.
const platform::TwipsRect LineBoxes[7] = {
    {120, 960, 4575, 375},  {120, 1320, 4575, 375}, {120, 1680, 4575, 375},
    {120, 2040, 4575, 375}, {120, 2400, 4575, 375}, {},
    {120, 3720, 4575, 375},
};
// In entry mode the results box sits between OtherInfo4Box (y 2400) and PhotoDigestBox (y 3720).
constexpr platform::TwipsRect ResultsEntryPlace{120, 2760, 4575, 975};
// In view mode the line boxes are hidden and the results box grows to span y 930 to 3135, above
// the remarks editor at 3200.
constexpr platform::TwipsRect ResultsViewPlace{120, 930, 4575, 2205};
constexpr platform::TwipsRect PasswordEntryPlace{120, 4080, 4575, 375};
constexpr platform::TwipsRect RemarksViewPlace{120, 3200, 4575, 2000};

} // namespace

// password_ and remarks_ are the two pages of pages_; only the current page is visible, and
// SetMasked chooses it.
PasswordRemarksBox::PasswordRemarksBox(std::string prompt, QWidget *parent)
    : QWidget(parent), prompt_(std::move(prompt)), password_(new platform::TextBox(this)),
      remarks_(new platform::MultiLineTextBox(this)), pages_(new QStackedLayout(this)) {
  password_->setObjectName(QStringLiteral("passwordEntry"));
  remarks_->setObjectName(QStringLiteral("remarksEditor"));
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
  // Read before masked_ changes, so the text comes from the page being left and is written into
  // the page now shown.
  const std::string text = Text();
  masked_ = masked;
  pages_->setCurrentWidget(masked ? static_cast<QWidget *>(password_) : remarks_);
  // Focusing the box then focuses whichever page is visible.
  setFocusProxy(pages_->currentWidget());
  SetText(text);
}

std::string PasswordRemarksBox::Text() const {
  if (!masked_)
    return remarks_->Text();
  // An untouched masked box returns the prompt itself although the line edit is empty.
  return holdsPrompt_ ? prompt_ : password_->text().toStdString();
}

void PasswordRemarksBox::SetText(const std::string &text) {
  if (!masked_) {
    remarks_->SetText(text);
    return;
  }
  // The prompt stays readable: it shows as the cue of an empty box, never masked.
  holdsPrompt_ = text == prompt_;
  // The prompt is shown through the placeholder text set in the constructor, so it never appears
  // as mask characters.
  password_->setText(holdsPrompt_ ? QString() : Q(text));
}

KeyManagerForm::KeyManagerForm(platform::WindowOwnedDialogs &dialogs, std::string programFolder,
                               std::function<void()> closed, QWidget *parent)
    : QWidget(parent), dialogs_(dialogs, *this), FileDialog(dialogs_),
      programFolder_(std::move(programFolder)), closed_(std::move(closed)),
      results_(new platform::MultiLineTextBox(this)),
      passwordRemarks_(new PasswordRemarksBox(Texts::PasswordPrompt, this)),
      banner_(new platform::MultiLineTextBox(this)), birthLabel_(new QLabel(this)),
      validUntilLabel_(new QLabel(this)), rule_(new QFrame(this)), picture_(new QLabel(this)),
      poolTimer_(new platform::IntervalTimer(this)) {
  LayOut();
}

void KeyManagerForm::LayOut() {
  setObjectName(QStringLiteral("KeyManagerForm"));
  platform::SetUpFixedWindow(*this);
  // The client area is 7815 × 5760 twips; everything left of x 4800 is controls and the right part
  // holds the picture.
  platform::SetClientSizeTwips(*this, 7815, 5760);

  picture_->setObjectName(QStringLiteral("picture"));
  platform::PlaceControlInside(*picture_, {4800, 0, 3000, 5820});
  picture_->setScaledContents(true);
  rule_->setObjectName(QStringLiteral("rule"));
  rule_->setFrameShape(QFrame::VLine);
  rule_->setFrameShadow(QFrame::Plain);
  // Placed in pixels rather than twips so that the line stays exactly one pixel wide across the
  // full client height.
  rule_->setGeometry(platform::TwipsToPixelsX(*this, 4800), 0, 1,
                     platform::TwipsToPixelsY(*this, 5760));

  // Five buttons go into the top row through LayOutButtonRow; the sixth, the generate /
  // save-remarks button, is placed alone at the foot.
  for (int i = 0; i < 6; ++i) {
    buttons_[i] = new QPushButton(this);
    buttons_[i]->setObjectName(QString::fromLatin1(KeyManagerButtonNames[i]));
    buttons_[i]->setAutoDefault(false);
  }
  platform::PlaceControl(*buttons_[5], {120, 5280, 4335, 375});
  LayOutButtonRow();

  banner_->setObjectName(QStringLiteral("banner"));
  platform::PlaceControl(*banner_, {120, 520, 4575, 450});
  platform::SetUpBanner(*banner_, PlatformColour(SystemColour::InactiveBorder));
  platform::SetForeColour(*banner_, PlatformColour(SystemColour::MenuText));

  for (int i = 0; i < 7; ++i) {
    if (i == 5) {
      // Slot 5 corresponds to ResultsBox (enum value 6), which is served by results_, so every box
      // accessor checks ResultsBox before indexing lineBoxes_.
      lineBoxes_[i] = nullptr; // results_ is multi-line
      continue;
    }
    lineBoxes_[i] = new platform::TextBox(this);
    lineBoxes_[i]->setObjectName(QString::fromLatin1(KeyManagerBoxNames[i]));
    platform::PlaceControl(*lineBoxes_[i], LineBoxes[i]);
  }
  results_->setObjectName(QStringLiteral("results"));
  results_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  results_->setTabChangesFocus(true);
  platform::PlaceControl(*results_, ResultsEntryPlace);
  passwordRemarks_->setObjectName(QStringLiteral("passwordOrRemarks"));
  platform::PlaceControl(*passwordRemarks_, PasswordEntryPlace);

  birthLabel_->setObjectName(QStringLiteral("birthLabel"));
  validUntilLabel_->setObjectName(QStringLiteral("validUntilLabel"));
  platform::PlaceControl(*birthLabel_, {120, 4650, 975, 375});
  platform::PlaceControl(*validUntilLabel_, {120, 5010, 975, 255});
  birthLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  validUntilLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  for (int i = 0; i < 6; ++i) {
    dateLists_[i] = new QComboBox(this);
    dateLists_[i]->setObjectName(QString::fromLatin1(KeyManagerListNames[i]));
    platform::PlaceControl(*dateLists_[i], Lists[i].place);
    // "2099" must fit 735 twips beside the arrow, as in the classic drop-down list.
    dateLists_[i]->setStyleSheet(QStringLiteral("QComboBox { padding: 0px 0px 0px 3px; }"
                                                "QComboBox::drop-down { width: 14px; }"));
    platform::ShowItemsWhole(*dateLists_[i]);
    // Lists 0 to 2 are the birth group and 3 to 5 the valid group; any change in a group runs the
    // fix-up with that group's year list.
    const List yearList = i < 3 ? manager::BirthYearList : manager::ValidYearList;
    connect(dateLists_[i], &QComboBox::currentIndexChanged, this,
            [this, yearList] { DateFixUp(yearList); });
  }
  const platform::TwipsRect options[3] = {
      {3120, 4440, 495, 495}, {3720, 4440, 735, 495}, {3120, 4920, 1215, 255}};
  for (int i = 0; i < 3; ++i) {
    holderKinds_[i] = new QRadioButton(this);
    holderKinds_[i]->setObjectName(QString::fromLatin1(KeyManagerOptionNames[i]));
    platform::PlaceControl(*holderKinds_[i], options[i]);
  }
  // The first option is checked by default; QRadioButton's auto-exclusivity keeps one checked
  // among the three siblings.
  holderKinds_[0]->setChecked(true);
  // The remarks editor of view mode lies above the two labels.
  passwordRemarks_->raise();
  // The picture is created after the rule and placed from the same x, so without raise it would
  // cover the one-pixel line.
  rule_->raise();

  poolTimer_->setObjectName(QStringLiteral("poolTimer"));
  connect(poolTimer_, &platform::IntervalTimer::Tick, this, &KeyManagerForm::PoolTimerTick);
  // The button order matches KeyManagerButtonNames: make, check, change password, assign work key,
  // load letter, generate.
  connect(buttons_[0], &QPushButton::clicked, this, &KeyManagerForm::MakeKeyClick);
  connect(buttons_[1], &QPushButton::clicked, this, &KeyManagerForm::CheckKeyClick);
  connect(buttons_[2], &QPushButton::clicked, this, &KeyManagerForm::ChangePasswordClick);
  connect(buttons_[3], &QPushButton::clicked, this, &KeyManagerForm::AssignWorkKeyClick);
  connect(buttons_[4], &QPushButton::clicked, this, &KeyManagerForm::LoadLetterClick);
  connect(buttons_[5], &QPushButton::clicked, this, &KeyManagerForm::GenerateClick);
}

void KeyManagerForm::LayOutButtonRow() {
  // Called again from Open, which re-places the row.
  for (int i = 0; i < 5; ++i)
    platform::PlaceControl(*buttons_[i], {i * ButtonStep, 0, ButtonWidth, ButtonHeight});
}

void KeyManagerForm::Open() {
  // The button row.
  LayOutButtonRow();
  // A pool of 256 bytes, its contents kept, stirred.
  try {
    // resize keeps the pool's existing bytes and only pads with zeros when the size differs; a
    // failure here is swallowed so the window still opens.
    if (Shared().EntropyPool.size() != PoolSize)
      Shared().EntropyPool.resize(PoolSize, 0);
    StirEntropyPool();
  } catch (const std::exception &) {
  }
  // From here on a failing step is skipped. The icon and the decoration picture.
  platform::SetWindowIconFromProgramFolder(*this, programFolder_);
  platform::ShowDecorationPicture(*picture_, programFolder_);
  // Entry mode.
  Enable(manager::MakeKeyButton, false);
  // The six lists and their defaults.
  FillLists();
  SelectDefaultDates();
  // The labels.
  birthLabel_->setText(Q(Texts::BirthLabel));
  validUntilLabel_->setText(Q(Texts::ValidUntilLabel));
  // The banner, its two lines whole in the box; the window's caption; the captions.
  platform::ShowBannerText(*banner_, BannerText());
  setWindowTitle(Q(Texts::Caption));
  const char *captions[6] = {"制作密钥", "检查密钥", "更改口令",
                             "指定工钥", "装载荐函", Texts::GenerateCaption};
  for (int i = 0; i < 6; ++i)
    buttons_[i]->setText(Q(captions[i]));
  holderKinds_[0]->setText(QStringLiteral("男"));
  holderKinds_[1]->setText(QStringLiteral("女"));
  holderKinds_[2]->setText(QStringLiteral("团体"));
  // The prompt texts.
  for (const Box box : {manager::UserNameBox, manager::OtherInfo1Box, manager::OtherInfo2Box,
                        manager::OtherInfo3Box, manager::OtherInfo4Box, manager::ResultsBox,
                        manager::PhotoDigestBox, manager::PasswordOrRemarksBox})
    SetText(box, PromptOf(box));
  // Centred, shown; the pool timer runs from here.
  platform::CentreOnScreen(*this);
  show();
  // From here PoolTimerTick stirs the pool on each tick; closeEvent sets the interval to 0.
  poolTimer_->SetInterval(1000);
  // The first button that can take the focus, so that the first click into a box selects its
  // prompt (a box that had the focus from the start would take the click as a caret move).
  buttons_[1]->setFocus();
  // The engine self-test.
  if (!EngineSelfTest()) {
    // Only four commands are disabled; assigning a work key and loading a letter stay available.
    Message(SelfTestFailedText);
    for (const Button button : {manager::MakeKeyButton, manager::CheckKeyButton,
                                manager::GenerateButton, manager::ChangePasswordButton})
      Enable(button, false);
  }
}

void KeyManagerForm::FillLists() {
  for (int i = 0; i < 6; ++i) {
    // clear and addItem would otherwise fire currentIndexChanged and run DateFixUp on half-filled
    // lists.
    const QSignalBlocker quiet(dateLists_[i]); // the first item would select itself
    dateLists_[i]->clear();
    for (int n = Lists[i].first; n <= Lists[i].last; ++n)
      dateLists_[i]->addItem(QString::number(n));
    // No item is selected, so ListNumber gives 0 until SelectDefaultDates runs.
    dateLists_[i]->setCurrentIndex(-1);
  }
}

void KeyManagerForm::SelectDefaultDates() {
  // The List enum is one-based: list i + 1 gets Lists[i].defaultNumber. Signals are not blocked
  // here, so each selection runs DateFixUp.
  for (int i = 0; i < 6; ++i)
    SelectNumber(static_cast<List>(i + 1), Lists[i].defaultNumber);
}

void KeyManagerForm::SelectNumber(List list, int number) {
  QComboBox &combo = *dateLists_[list - 1];
  // Matches the exact decimal text; a number outside the list's range gives -1 and leaves the
  // selection as it was.
  const int index = combo.findText(QString::number(number));
  if (index >= 0)
    combo.setCurrentIndex(index);
}

void KeyManagerForm::DateFixUp(List yearList) {
  // Relies on the enum order year, month, day: the month list is yearList + 1 and the day list
  // yearList + 2.
  const List dayList = static_cast<List>(yearList + 2);
  const auto day = FixedDay(ListNumber(yearList), ListNumber(static_cast<List>(yearList + 1)),
                            ListNumber(dayList));
  if (day)
    SelectNumber(dayList, *day); // runs the fix-up again
}

QWidget &KeyManagerForm::BoxWidget(Box box) const {
  switch (box) {
  case manager::ResultsBox:
    return *results_;
  case manager::PasswordOrRemarksBox:
    return *passwordRemarks_;
  case manager::BannerBox:
    return *banner_;
  default:
    // Only line boxes reach this branch; ResultsBox is handled above because lineBoxes_[5] is
    // null.
    return *lineBoxes_[box - 1];
  }
}

std::string KeyManagerForm::Text(Box box) const {
  switch (box) {
  case manager::ResultsBox:
    return results_->Text();
  case manager::PasswordOrRemarksBox:
    return passwordRemarks_->Text();
  case manager::BannerBox:
    return banner_->Text();
  default:
    return lineBoxes_[box - 1]->text().toStdString();
  }
}

void KeyManagerForm::SetText(Box box, const std::string &text) {
  switch (box) {
  case manager::ResultsBox:
    return results_->SetText(text);
  case manager::PasswordOrRemarksBox:
    return passwordRemarks_->SetText(text);
  case manager::BannerBox:
    return banner_->SetText(text);
  default:
    lineBoxes_[box - 1]->setText(Q(text));
  }
}

bool KeyManagerForm::Enabled(Button button) const { return buttons_[button - 1]->isEnabled(); }

void KeyManagerForm::Enable(Button button, bool enabled) {
  QPushButton &control = *buttons_[button - 1];
  // Example: after GenerateButton is clicked and disables itself, the window takes the focus and
  // remembers the button.
  if (!enabled && focusWidget() == &control) {
    // Qt would hand the focus on to the next control, a box that then selects its whole text
    // (after GenerateButton, the user name); the window holds it instead, so disabling moves no
    // focus.
    setFocus(Qt::OtherFocusReason);
    focusHeldFor_ = &control;
  }
  control.setEnabled(enabled);
  // The focus returns only to the button it was held for, and only if the window still has it.
  if (enabled && focusHeldFor_ == &control) {
    focusHeldFor_ = nullptr;
    if (focusWidget() == this) // nobody took the focus meanwhile
      control.setFocus(Qt::OtherFocusReason);
  }
}

int KeyManagerForm::ListNumber(List list) const {
  const QComboBox &combo = *dateLists_[list - 1];
  // No selection and a non-numeric item both give 0, and so does the item "0" of the birth month
  // and day lists, so the three cannot be told apart.
  if (combo.currentIndex() < 0)
    return 0;
  bool number = false;
  const int value = combo.currentText().toInt(&number);
  return number ? value : 0;
}

int KeyManagerForm::HolderKind() const {
  if (holderKinds_[0]->isChecked())
    return HolderMale;
  // If neither of the first two options is checked, the result is HolderGroup.
  return holderKinds_[1]->isChecked() ? HolderFemale : HolderGroup;
}

void KeyManagerForm::ShowEntryMode() {
  entryMode_ = true;
  // The two boxes; the entry boxes shown, results_ unlocked.
  platform::PlaceControl(*results_, ResultsEntryPlace);
  platform::PlaceControl(*passwordRemarks_, PasswordEntryPlace);
  passwordRemarks_->SetMasked(true);
  for (const Box box : {manager::UserNameBox, manager::OtherInfo1Box, manager::OtherInfo2Box,
                        manager::OtherInfo3Box, manager::OtherInfo4Box, manager::PhotoDigestBox})
    BoxWidget(box).show();
  results_->setReadOnly(false);
  // GenerateButton generates; MakeKeyButton disabled.
  buttons_[5]->setText(Q(Texts::GenerateCaption));
  Enable(manager::GenerateButton, true);
  Enable(manager::MakeKeyButton, false);
  // Lists and options shown, the defaults selected.
  for (QComboBox *combo : dateLists_)
    combo->show();
  for (QRadioButton *option : holderKinds_)
    option->show();
  birthLabel_->show();
  validUntilLabel_->show();
  // Each return to entry mode resets the dates to their defaults and the holder kind to the first
  // option.
  SelectDefaultDates();
  holderKinds_[0]->setChecked(true);
}

void KeyManagerForm::ShowViewMode() {
  entryMode_ = false;
  Enable(manager::MakeKeyButton, true);
  Enable(manager::GenerateButton, false);
  platform::PlaceControl(*results_, ResultsViewPlace);
  platform::PlaceControl(*passwordRemarks_, RemarksViewPlace);
  // Carries the password text into the remarks editor; the placeholder set at the end replaces it.
  passwordRemarks_->SetMasked(false);
  for (const Box box : {manager::UserNameBox, manager::OtherInfo1Box, manager::OtherInfo2Box,
                        manager::OtherInfo3Box, manager::OtherInfo4Box, manager::PhotoDigestBox})
    BoxWidget(box).hide();
  results_->setReadOnly(true);
  buttons_[5]->setText(Q(Texts::SaveRemarksCaption));
  Enable(manager::GenerateButton, false);
  for (QComboBox *combo : dateLists_)
    combo->hide();
  for (QRadioButton *option : holderKinds_)
    option->hide();
  // The remarks editor covers the labels; the taller Chinese font would let the foot of
  // "有效期到" show below it, so they are hidden instead.
  birthLabel_->hide();
  validUntilLabel_->hide();
  SetText(manager::ResultsBox, Texts::ResultsPlaceholder);
  SetText(manager::PasswordOrRemarksBox, Texts::RemarksPlaceholder);
}

std::string KeyManagerForm::ShowOpen(const std::string &initDir, const std::string &filter,
                                     const std::string &title) {
  return FileDialog.Open(initDir, filter, title);
}

void KeyManagerForm::Message(const std::string &text) { dialogs_.ShowMessage(text, Texts::Title); }

std::string KeyManagerForm::MaskedInputBox(const std::string &prompt) {
  // The third argument requests masked input from the dialogs facade.
  return dialogs_.InputBox(prompt, Texts::Title, true);
}

void KeyManagerForm::ShowPasswordPrompt() {
  // The prompt writes into Shared().EnteredPassword, which the caller empties before the call and
  // copies right after.
  keys::ShowPasswordPrompt(Shared().EnteredPassword, programFolder_, this);
}

void KeyManagerForm::RunCommand(void (*command)(KeyManagerWindow &)) {
  // The counter rises on construction and falls in the destructor, so a command that throws is
  // still uncounted. A command whose dialog lets another click run brings the count to 2.
  struct Running {
    int &count;
    explicit Running(int &n) : count(++n) {}
    ~Running() { --count; }
  } running(commandsRunning_);
  command(*this);
}

void KeyManagerForm::MakeKeyClick() { RunCommand(RunEntryModeSwitch); }
void KeyManagerForm::CheckKeyClick() { RunCommand(RunKeyCheck); }
void KeyManagerForm::ChangePasswordClick() { RunCommand(RunPasswordChange); }
void KeyManagerForm::AssignWorkKeyClick() { RunCommand(RunWorkKeyAssignment); }
void KeyManagerForm::LoadLetterClick() { RunCommand(RunLetterLoading); }
void KeyManagerForm::GenerateClick() { RunCommand(RunGenerateOrSaveRemarks); }

void KeyManagerForm::PoolTimerTick() {
  // A captureless lambda converts to the function pointer RunCommand takes; a failing stir is
  // ignored so the next tick tries again.
  RunCommand([](KeyManagerWindow &) {
    try {
      StirEntropyPool();
    } catch (const std::exception &) {
    }
  });
}

void KeyManagerForm::closeEvent(QCloseEvent *event) {
  if (commandsRunning_ > 0) {
    // Ignoring the event leaves the window open; the user can close it once the command has
    // returned.
    event->ignore();
    return;
  }
  // Closing saves nothing; the main window shows again.
  poolTimer_->SetInterval(0);
  event->accept();
  if (closed_)
    closed_();
}

KeyManagerForm &OpenKeyManager(QWidget &mainWindow, platform::WindowOwnedDialogs &dialogs) {
  auto *window =
      new KeyManagerForm(dialogs, Shared().ProgramFolder, [&mainWindow] { mainWindow.show(); });
  // Once a close is accepted, Qt deletes the form, so the returned reference is valid only until
  // then.
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->Open();
  return *window;
}

} // namespace quil::keys
