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

Form99::Form99(std::string &chosenKeyPath, const std::string &programFolder,
               platform::Dialogs &dialogs, QWidget *parent)
    : platform::ModalWindow(parent), dialogs_(dialogs, *this), CommonDialog1(dialogs_),
      chosenKeyPath_(chosenKeyPath), programFolder_(programFolder),
      prefix_(KeyFolderOf(programFolder)), Text1(new platform::TextBox(this)),
      List1(new QListWidget(this)), Text2(new QLineEdit(this)), Command1(new QPushButton(this)),
      Text3(new platform::MultiLineTextBox(this)), Command2(new QPushButton(this)) {
  LayOut();
  connect(Text1, &QLineEdit::textChanged, this, &Form99::Text1Change);
  connect(List1, &QListWidget::currentRowChanged, this, &Form99::List1Click);
  connect(Command1, &QPushButton::clicked, this, &Form99::Command1Click);
  connect(Command2, &QPushButton::clicked, this, &Form99::Command2Click);
  Load();
}

void Form99::LayOut() {
  setObjectName(QStringLiteral("Form99"));
  platform::SetUpFixedWindow(*this);
  platform::SetClientSizeTwips(*this, 10155, 5355);
  Text1->setObjectName(QStringLiteral("Text1"));
  platform::PlaceControl(*Text1, {240, 120, 4695, 375});
  List1->setObjectName(QStringLiteral("List1"));
  platform::PlaceControl(*List1, {240, 600, 4695, 3480});
  Text2->setObjectName(QStringLiteral("Text2"));
  platform::PlaceControl(*Text2, {240, 4200, 3735, 495});
  Text2->setReadOnly(true);
  Command1->setObjectName(QStringLiteral("Command1"));
  platform::PlaceControl(*Command1, {4080, 4320, 975, 375});
  Text3->setObjectName(QStringLiteral("Text3"));
  platform::PlaceControl(*Text3, {5160, 120, 4935, 4575});
  Text3->setReadOnly(true);
  Text3->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Command2->setObjectName(QStringLiteral("Command2"));
  platform::PlaceControl(*Command2, {240, 4920, 10815, 375});
  Command2->setText(QStringLiteral("OK"));
  Command2->setDefault(true);
  Command2->setAutoDefault(false);
  Command1->setAutoDefault(false);
}

void Form99::Load() {
  ClearDetails();
  setWindowTitle(QString::fromUtf8(Caption));
  // The path list is still empty here, so this filter lists nothing.
  Text1->setText(QString::fromUtf8(KeywordPrompt));
  Command1->setText(QStringLiteral("浏览"));
  platform::SetWindowIconFromProgramFolder(*this, programFolder_);
  platform::CentreOnScreen(*this);
  try {
    List2 = OfferedKeyPaths(prefix_);
  } catch (const std::exception &) {
    List2.clear();
  }
  List3.clear();
  for (const std::string &entry : List2)
    List3.push_back(ReportWithRemarks(prefix_ + entry));
  Text1->setFocus();
}

void Form99::ClearDetails() {
  Text2->clear();
  Text3->SetText("");
  selectedKeyPath_.clear();
}

void Form99::Text1Change() {
  ClearDetails();
  List1->clear();
  if (List2.empty())
    return;
  for (const std::size_t i : MatchingLines(List3, Text1->text().toStdString()))
    List1->addItem(Q(List2[i]));
  if (List1->count() > 0)
    List1->setCurrentRow(0);
}

void Form99::List1Click(int row) {
  ClearDetails();
  if (row < 0)
    return;
  const std::string line = List1->item(row)->text().toStdString();
  if (line.empty())
    return;
  Text3->SetText(ReportWithRemarks(prefix_ + line));
  selectedKeyPath_ = prefix_ + line;
}

void Form99::Command1Click() {
  List1->clear();
  ClearDetails();
  CommonDialog1.FileName.clear();
  CommonDialog1.InitDir = prefix_;
  CommonDialog1.Filter = "*.KEY|*.KEY";
  CommonDialog1.DialogTitle = Caption;
  CommonDialog1.ShowOpen();
  const std::string picked = CommonDialog1.FileName;
  if (picked.empty())
    return;
  std::optional<std::string> details;
  try {
    details = BrowseDetails(picked);
  } catch (const std::exception &) {
  }
  if (!details)
    return;
  Text3->SetText(*details);
  selectedKeyPath_ = picked;
  Text2->setText(Q(picked.substr(picked.rfind('/') + 1)));
  Command2->setFocus();
}

void Form99::Command2Click() {
  if (selectedKeyPath_.empty()) {
    chosenKeyPath_.clear();
    return;
  }
  chosenKeyPath_ = selectedKeyPath_;
  accept();
}

void ShowKeyChooser(std::string &chosenKeyPath, const std::string &programFolder,
                    platform::Dialogs &dialogs, QWidget *parent) {
  Form99 chooser(chosenKeyPath, programFolder, dialogs, parent);
  chooser.exec();
}

} // namespace quil::keys
