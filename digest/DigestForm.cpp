#include "DigestForm.h"

#include "CommandButton.h"
#include "Controls.h"
#include "Decoration.h"
#include "DigestTool.h"
#include "EnginePresence.h"
#include "Hooks.h"
#include "Twips.h"
#include "Window.h"

#include <QApplication>
#include <QLabel>

namespace quil::digest {
namespace {

using platform::PlatformColour;
using platform::SystemColour;

// Two lines of the window's 9-point font, Chinese included, need 450 twips (375 holds only one
// and a half); the banner reaches over the top of the picture beneath it.
constexpr int BannerHeight = 450;

QString ToQt(const std::string &text) { return QString::fromStdString(text); }

// Window events but the user's input: the window repaints during a long digest, and what the
// user does meanwhile waits for its end, as the digest's steps expect.
void RepaintPending() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

// The busy cursor, and a message pump that repaints, while a file is digested.
class BusyDigesting {
public:
  BusyDigesting() : previousPump_(platform::SetPumpHook(&RepaintPending)) {
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // The file dialog leaves its remnants and the cursor reaches the screen only with the next
    // round of events; the first block may take longer than that.
    RepaintPending();
  }
  ~BusyDigesting() {
    platform::SetPumpHook(previousPump_);
    QApplication::restoreOverrideCursor();
  }
  BusyDigesting(const BusyDigesting &) = delete;
  BusyDigesting &operator=(const BusyDigesting &) = delete;

private:
  const platform::PumpHook previousPump_;
};
std::string FromQt(const QString &text) { return text.toStdString(); }

} // namespace

DigestForm::DigestForm(platform::WindowOwnedDialogs &dialogs, std::string programFolder,
                       QWidget *parent)
    : QWidget(parent), dialogs_(dialogs, *this), FileDialog(dialogs_),
      programFolder_(std::move(programFolder)), banner_(new platform::MultiLineTextBox(this)),
      picture_(new QLabel(this)), fileName_(new platform::TextBox(this)),
      fileDigestButton_(
          new platform::CommandButton({}, PlatformColour(SystemColour::ButtonFace), this)),
      digest_(new platform::TextBox(this)), expectedDigest_(new platform::TextBox(this)),
      compareButton_(
          new platform::CommandButton({}, PlatformColour(SystemColour::ButtonFace), this)),
      input_(new platform::MultiLineTextBox(this)),
      textDigestButton_(
          new platform::CommandButton({}, PlatformColour(SystemColour::ButtonFace), this)) {
  setObjectName(QStringLiteral("DigestForm"));
  platform::SetUpFixedWindow(*this);
  platform::SetClientSizeTwips(*this, 6195, 5715);
  platform::SetWindowIconFromProgramFolder(*this, programFolder_);
  LayOutControls();
  platform::ShowDecorationPicture(*picture_, programFolder_);
  connect(fileDigestButton_, &QPushButton::clicked, this, &DigestForm::DigestFile);
  connect(compareButton_, &QPushButton::clicked, this, &DigestForm::Compare);
  connect(textDigestButton_, &QPushButton::clicked, this, &DigestForm::DigestText);
  connect(expectedDigest_, &QLineEdit::textChanged, this, &DigestForm::ExpectedDigestChanged);
}

void DigestForm::LayOutControls() {
  banner_->setObjectName(QStringLiteral("banner"));
  platform::PlaceControl(*banner_, {120, 0, 6015, BannerHeight});
  platform::SetUpBanner(*banner_, PlatformColour(SystemColour::ButtonFace));
  // The banner never takes the focus, so it never shows selected.
  banner_->setFocusPolicy(Qt::NoFocus);

  picture_->setObjectName(QStringLiteral("picture"));
  platform::PlaceControlInside(*picture_, {0, 360, 6240, 2100});
  picture_->setScaledContents(true);
  // A picture lies beneath the boxes it overlaps.
  picture_->lower();

  platform::NameAndPlace({
      {fileName_, "fileName", {0, 2520, 5055, 375}},
      {fileDigestButton_, "fileDigestButton", {5160, 2640, 975, 495}},
      {digest_, "digest", {0, 2880, 5055, 375}},
      {expectedDigest_, "expectedDigest", {0, 3240, 5055, 375}},
      {compareButton_, "compareButton", {5160, 3240, 975, 375}},
      {input_, "input", {0, 3600, 5055, 2055}},
      {textDigestButton_, "textDigestButton", {5160, 4440, 975, 375}},
  });
  fileName_->setReadOnly(true);
  digest_->setReadOnly(true);
  // The input box is a multi-line box: it is many lines high, and a pasted text keeps its line
  // breaks. The window opens with the focus on a button, so no box shows its text selected.
  fileDigestButton_->setFocus();
}

void DigestForm::Open(const std::string &commandLine) {
  platform::ShowBannerText(*banner_, BannerText());
  fileDigestButton_->setText(QString::fromUtf8(FileDigestCaption));
  compareButton_->setText(QString::fromUtf8(CompareCaption));
  textDigestButton_->setText(QString::fromUtf8(TextDigestCaption));
  fileName_->setText(QString::fromUtf8(FileNamePlaceholder));
  digest_->setText(QString::fromUtf8(DigestPlaceholder));
  expectedDigest_->setText(QString::fromUtf8(ExpectedPlaceholder)); // runs the enabling rule
  input_->SetText(InputPlaceholder);
  setWindowTitle(QString::fromUtf8(WindowCaption));

  const auto engine = tools::EnginePresenceCheck(dialogs_);
  if (engine)
    return;
  if (CommandLineNamesFile(commandLine)) {
    fileName_->setText(ToQt(commandLine));
    const std::optional<std::string> digest = CommandLineDigest(commandLine);
    if (!digest)
      return;
    digest_->setText(ToQt(*digest));
  }
  compareButton_->setEnabled(false);
}

void DigestForm::DigestFile() {
  const std::string path = FileDialog.Open(programFolder_, FileDialogFilter, FileDialogTitle);
  if (path.empty())
    return;
  fileName_->setText(ToQt(path));
  const BusyDigesting busy;
  digest_->setText(ToQt(FileDigest(path)));
}

void DigestForm::Compare() {
  input_->SetText(CompareVerdict(FromQt(digest_->text()), FromQt(expectedDigest_->text())));
}

void DigestForm::DigestText() { digest_->setText(ToQt(TextDigest(input_->Text()))); }

void DigestForm::ExpectedDigestChanged() {
  compareButton_->setEnabled(
      CompareEnabled(FromQt(expectedDigest_->text()), FromQt(digest_->text())));
}

} // namespace quil::digest
