/*
 * Builds the modal key chooser and runs its search-and-pick flow. The constructor lays out the
 * controls, connects their signals and loads the path list, building one search line per path.
 * Typing in keyword_ runs Search, which lists the matching paths and selects the first one. That
 * selection fires ShowMatch, which shows the key's details and records its full path in
 * selectedKeyPath_. Browse fills the same fields from a file picked in the dialog. Confirm copies
 * selectedKeyPath_ into the caller's string and closes the window.
 */
#include "KeyChooser.h"

#include "Controls.h"
#include "Failures.h"
#include "KeyChooserLogic.h"
#include "Twips.h"
#include "Window.h"

#include <QListWidget>
#include <QPushButton>

namespace quil::keys {
namespace {

constexpr const char *Caption = "请选择接收方的密钥";
constexpr const char *KeywordPrompt = "请输入用户关键字";

QString Q(const std::string &text) { return QString::fromStdString(text); }

} // namespace

KeyChooserForm::KeyChooserForm(std::string &chosenKeyPath, const std::string &programFolder,
                               platform::WindowOwnedDialogs &dialogs, QWidget *parent)
    : platform::ModalWindow(parent), dialogs_(dialogs, *this), FileDialog(dialogs_),
      chosenKeyPath_(chosenKeyPath), programFolder_(programFolder),
      prefix_(KeyFolderOf(programFolder)), keyword_(new platform::TextBox(this)),
      matches_(new QListWidget(this)), pickedName_(new QLineEdit(this)),
      browse_(new QPushButton(this)), details_(new platform::MultiLineTextBox(this)),
      ok_(new QPushButton(this)) {
  LayOut();
  connect(keyword_, &QLineEdit::textChanged, this, &KeyChooserForm::Search);
  connect(matches_, &QListWidget::currentRowChanged, this, &KeyChooserForm::ShowMatch);
  connect(browse_, &QPushButton::clicked, this, &KeyChooserForm::Browse);
  connect(ok_, &QPushButton::clicked, this, &KeyChooserForm::Confirm);
  // Load runs after the connections, so setting the keyword prompt already fires Search.
  Load();
}

void KeyChooserForm::LayOut() {
  setObjectName(QStringLiteral("KeyChooserForm"));
  platform::SetUpFixedWindow(*this);
  // The rectangles below are left, top, width and height in twips: OK's 240 + 9855 = 10095 equals
  // the details box's 5160 + 4935.
  platform::SetClientSizeTwips(*this, 10155, 5355);
  keyword_->setObjectName(QStringLiteral("keyword"));
  platform::PlaceControl(*keyword_, {240, 120, 4695, 375});
  matches_->setObjectName(QStringLiteral("matches"));
  platform::PlaceControl(*matches_, {240, 600, 4695, 3480});
  pickedName_->setObjectName(QStringLiteral("pickedName"));
  platform::PlaceControl(*pickedName_, {240, 4200, 3735, 495});
  pickedName_->setReadOnly(true);
  browse_->setObjectName(QStringLiteral("browse"));
  platform::PlaceControl(*browse_, {4080, 4320, 975, 375});
  details_->setObjectName(QStringLiteral("details"));
  platform::PlaceControl(*details_, {5160, 120, 4935, 4575});
  details_->setReadOnly(true);
  details_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  ok_->setObjectName(QStringLiteral("ok"));
  // Across both columns, from the list's left edge to the details box's right edge.
  platform::PlaceControl(*ok_, {240, 4920, 9855, 375});
  ok_->setText(QStringLiteral("OK"));
  // Enter presses OK; with autoDefault off, focus on browse_ never makes it the default button
  // instead.
  ok_->setDefault(true);
  ok_->setAutoDefault(false);
  browse_->setAutoDefault(false);
}

void KeyChooserForm::Load() {
  ClearDetails();
  setWindowTitle(QString::fromUtf8(Caption));
  // The path list is still empty here, so this filter lists nothing.
  keyword_->setText(QString::fromUtf8(KeywordPrompt));
  browse_->setText(QStringLiteral("浏览"));
  platform::SetWindowIconFromProgramFolder(*this, programFolder_);
  platform::CentreOnScreen(*this);
  try {
    keyPaths_ = OfferedKeyPaths(prefix_);
  } catch (const std::exception &) {
    // A failed scan leaves no paths, so every search lists nothing.
    keyPaths_.clear();
  }
  searchLines_.clear();
  // Each key file is read once here, not on every keystroke; MatchingLines' indexes point into
  // both lists.
  for (const std::string &entry : keyPaths_)
    searchLines_.push_back(ReportWithRemarks(prefix_ + entry));
  keyword_->setFocus();
}

void KeyChooserForm::ClearDetails() {
  pickedName_->clear();
  details_->SetText("");
  selectedKeyPath_.clear();
}

void KeyChooserForm::Search() {
  ClearDetails();
  matches_->clear();
  if (keyPaths_.empty())
    return;
  // List items are entries relative to prefix_, not full paths.
  for (const std::size_t i : MatchingLines(searchLines_, keyword_->text().toStdString()))
    matches_->addItem(Q(keyPaths_[i]));
  if (matches_->count() > 0)
    matches_->setCurrentRow(0);
}

void KeyChooserForm::ShowMatch(int row) {
  ClearDetails();
  // Clearing the list reports row -1.
  if (row < 0)
    return;
  const std::string line = matches_->item(row)->text().toStdString();
  if (line.empty())
    return;
  details_->SetText(ReportWithRemarks(prefix_ + line));
  // Only a match shown here or a successful browse sets the path Confirm hands back.
  selectedKeyPath_ = prefix_ + line;
}

void KeyChooserForm::Browse() {
  matches_->clear();
  ClearDetails();
  const std::string picked = FileDialog.Open(prefix_, "*.KEY|*.KEY", Caption);
  if (picked.empty())
    return;
  std::optional<std::string> details;
  try {
    // A thrown read error is treated like an invalid key: no details and no selection.
    details = BrowseDetails(picked);
  } catch (const std::exception &) {
  }
  if (!details)
    return;
  details_->SetText(*details);
  selectedKeyPath_ = picked;
  // A path without '/' makes rfind return npos, and npos + 1 wraps to 0, so the whole path is
  // shown.
  pickedName_->setText(Q(picked.substr(picked.rfind('/') + 1)));
  ok_->setFocus();
}

void KeyChooserForm::Confirm() {
  // OK without a selection empties the caller's string and leaves the window open.
  if (selectedKeyPath_.empty()) {
    chosenKeyPath_.clear();
    return;
  }
  chosenKeyPath_ = selectedKeyPath_;
  accept();
}

void ShowKeyChooser(std::string &chosenKeyPath, const std::string &programFolder,
                    platform::WindowOwnedDialogs &dialogs, QWidget *parent) {
  // exec blocks until accept or the close box, and the form is destroyed on return.
  KeyChooserForm chooser(chosenKeyPath, programFolder, dialogs, parent);
  chooser.exec();
}

} // namespace quil::keys
