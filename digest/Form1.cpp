/*
 * Builds the digest window, lays out its controls in twips, and connects its buttons and the
 * expected-digest box to handlers. The handlers pass the boxes' texts through the DigestTool
 * functions and write the results back. Form_Load must run after construction: it fills the
 * captions and placeholders and, depending on the engine check and the command line, the first
 * file's name and digest. The file button fills the name and digest boxes, the compare button
 * writes its verdict into the input box, and the text button writes the input's digest into the
 * digest box.
 */
#include "Form1.h"

#include "CommandButton.h"
#include "Controls.h"
#include "Decoration.h"
#include "DigestTool.h"
#include "EnginePresence.h"
#include "Twips.h"
#include "Window.h"

#include <QLabel>

namespace quil::digest {
namespace {

using platform::PlatformColour;
using platform::SystemColour;

// Two lines of the window's 9-point font, Chinese included, need 450 twips (375 holds only one
// and a half); the banner reaches over the top of the picture beneath it.
constexpr int BannerHeight = 450;

// These two helpers convert between std::string and QString as UTF-8, for file names and digests.
QString ToQt(const std::string &text) { return QString::fromStdString(text); }
std::string FromQt(const QString &text) { return text.toStdString(); }

} // namespace

// Members are built in declaration order: dialogs_ first, then CommonDialog1 from it, then the
// controls. Each control is parented to this window, so Qt deletes it with the window.
Form1::Form1(platform::Dialogs &dialogs, std::string programFolder, QWidget *parent)
    : QWidget(parent), dialogs_(dialogs, *this), CommonDialog1(dialogs_),
      programFolder_(std::move(programFolder)), Text5(new platform::MultiLineTextBox(this)),
      Image1(new QLabel(this)), Text1(new platform::TextBox(this)),
      Command1(new platform::CommandButton({}, PlatformColour(SystemColour::ButtonFace), this)),
      Text2(new platform::TextBox(this)), Text3(new platform::TextBox(this)),
      Command3(new platform::CommandButton({}, PlatformColour(SystemColour::ButtonFace), this)),
      Text4(new platform::MultiLineTextBox(this)),
      Command4(new platform::CommandButton({}, PlatformColour(SystemColour::ButtonFace), this)) {
  setObjectName(QStringLiteral("Form1"));
  platform::SetUpFixedWindow(*this);
  platform::SetClientSizeTwips(*this, 6195, 5715);
  platform::SetWindowIconFromProgramFolder(*this, programFolder_);
  LayOutControls();
  platform::ShowDecorationPicture(*Image1, programFolder_);
  connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
  connect(Command3, &QPushButton::clicked, this, &Form1::Command3_Click);
  connect(Command4, &QPushButton::clicked, this, &Form1::Command4_Click);
  // Only edits of Text3 rerun the enabling rule. The connection is made before Form_Load, so
  // setting its placeholder there already runs the rule.
  connect(Text3, &QLineEdit::textChanged, this, &Form1::Text3_Change);
}

void Form1::LayOutControls() {
  Text5->setObjectName(QStringLiteral("Text5"));
  platform::PlaceControl(*Text5, {120, 0, 6015, BannerHeight});
  Text5->setReadOnly(true);
  Text5->SetCentred();
  Text5->SetTightLines();
  Text5->setFrameStyle(QFrame::NoFrame);
  Text5->document()->setDocumentMargin(0);
  Text5->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Text5->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The banner never takes the focus, so it never shows selected.
  Text5->setFocusPolicy(Qt::NoFocus);
  platform::SetBackColour(*Text5, PlatformColour(SystemColour::ButtonFace));

  Image1->setObjectName(QStringLiteral("Image1"));
  // The picture starts at 360 twips, beneath the banner's 450, and ends at 2460, above Text1 at
  // 2520.
  platform::PlaceControl(*Image1, {0, 360, 6240, 2100});
  Image1->setScaledContents(true);
  // A picture lies beneath the boxes it overlaps.
  Image1->lower();

  const struct {
    QWidget *control;
    const char *name;
    platform::TwipsRect place;
  } controls[] = {
      {Text1, "Text1", {0, 2520, 5055, 375}},
      {Command1, "Command1", {5160, 2640, 975, 495}},
      {Text2, "Text2", {0, 2880, 5055, 375}},
      {Text3, "Text3", {0, 3240, 5055, 375}},
      {Command3, "Command3", {5160, 3240, 975, 375}},
      {Text4, "Text4", {0, 3600, 5055, 2055}},
      {Command4, "Command4", {5160, 4440, 975, 375}},
  };
  for (const auto &c : controls) {
    c.control->setObjectName(QString::fromLatin1(c.name));
    platform::PlaceControl(*c.control, c.place);
  }
  Text1->setReadOnly(true);
  Text2->setReadOnly(true);
  // Text4 is a multi-line box: it is many lines high, and a pasted text keeps its line breaks.
  // The window opens with the focus on a button, so no box shows its text selected.
  Command1->setFocus();
}

void Form1::Form_Load(const std::string &commandLine) {
  Text5->SetText(BannerText());
  Command1->setText(QString::fromUtf8(FileDigestCaption));
  Command3->setText(QString::fromUtf8(CompareCaption));
  Command4->setText(QString::fromUtf8(TextDigestCaption));
  Text1->setText(QString::fromUtf8(FileNamePlaceholder));
  Text2->setText(QString::fromUtf8(DigestPlaceholder));
  // The placeholder is not 32 hex digits, so the rule disables the compare button.
  Text3->setText(QString::fromUtf8(ExpectedPlaceholder)); // runs the enabling rule
  Text4->SetText(InputPlaceholder);
  setWindowTitle(QString::fromUtf8(WindowCaption));

  // When the check's result is true, start-up ends here and the command line is never read.
  const auto engine = tools::EnginePresenceCheck(dialogs_);
  if (engine)
    return;
  if (CommandLineNamesFile(commandLine)) {
    Text1->setText(ToQt(commandLine));
    const std::optional<std::string> digest = CommandLineDigest(commandLine);
    // An empty file named on the command line keeps the digest placeholder, and start-up returns
    // before the compare button is disabled.
    if (!digest)
      return;
    Text2->setText(ToQt(*digest));
  }
  Command3->setEnabled(false);
}

void Form1::Command1_Click() {
  // The name is cleared first, so a cancelled dialog leaves it empty and the boxes unchanged.
  CommonDialog1.FileName.clear();
  CommonDialog1.InitDir = programFolder_;
  CommonDialog1.Filter = FileDialogFilter;
  CommonDialog1.DialogTitle = FileDialogTitle;
  CommonDialog1.ShowOpen();
  if (CommonDialog1.FileName.empty())
    return;
  Text1->setText(ToQt(CommonDialog1.FileName));
  Text2->setText(ToQt(FileDigest(CommonDialog1.FileName)));
}

void Form1::Command3_Click() {
  // The verdict replaces whatever text was in the input box.
  Text4->SetText(CompareVerdict(FromQt(Text2->text()), FromQt(Text3->text())));
}

void Form1::Command4_Click() { Text2->setText(ToQt(TextDigest(Text4->Text()))); }

void Form1::Text3_Change() {
  Command3->setEnabled(CompareEnabled(FromQt(Text3->text()), FromQt(Text2->text())));
}

} // namespace quil::digest
