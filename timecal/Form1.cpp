#include "Form1.h"

#include "CommandButton.h"
#include "Controls.h"
#include "Decoration.h"
#include "EnginePresence.h"
#include "TimeTool.h"
#include "Twips.h"
#include "Window.h"
#include "YearBox.h"

#include <QApplication>
#include <QComboBox>
#include <QHostAddress>
#include <QLabel>
#include <QListView>
#include <QNetworkDatagram>
#include <QUdpSocket>

namespace quil::timecal {
namespace {

using platform::PlatformColour;
using platform::SystemColour;

QString ToQt(const std::string &text) { return QString::fromStdString(text); }

// Selects the item with that text, as setting a drop-down list's text does; this runs the
// list's Click handler inside the caller.
void Select(QComboBox &list, int number) {
  list.setCurrentIndex(list.findText(QString::number(number)));
}

QStringList Numbers(int last) {
  QStringList numbers;
  numbers.reserve(last);
  for (int n = 1; n <= last; ++n)
    numbers.append(QString::number(n));
  return numbers;
}

} // namespace

Form1::Form1(platform::Dialogs &dialogs, std::string programFolder, platform::SystemClock &clock,
             TimeServerList servers, QWidget *parent)
    : QWidget(parent), dialogs_(dialogs, *this), programFolder_(std::move(programFolder)),
      clock_(clock), servers_(std::move(servers)), Text4(new platform::MultiLineTextBox(this)),
      Combo1(new YearBox(this)), Combo2(new QComboBox(this)), Combo3(new QComboBox(this)),
      Text2(new platform::TextBox(this)), Text1(new platform::TextBox(this)),
      Combo4(new YearBox(this)), Combo5(new QComboBox(this)), Combo6(new QComboBox(this)),
      Text3(new platform::TextBox(this)), Label1(new QLabel(this)),
      Text5(new platform::TextBox(this)),
      Command1(new platform::CommandButton({}, PlatformColour(SystemColour::ButtonFace), this)),
      Command2(new platform::CommandButton({}, PlatformColour(SystemColour::ButtonFace), this)),
      Text6(new platform::TextBox(this)), Image1(new QLabel(this)),
      Timer1(new platform::IntervalTimer(this)),
      Winsock1(new QUdpSocket(this)), Date1{Combo1, Combo2, Combo3, Text2}, Date2{Combo4, Combo5,
                                                                                  Combo6, Text3} {
  setObjectName(QStringLiteral("Form1"));
  platform::SetUpFixedWindow(*this);
  platform::SetWindowSizeTwips(*this, 6240, 3630);
  platform::SetWindowIconFromProgramFolder(*this, programFolder_);
  LayOutControls();
  platform::ShowDecorationPicture(*Image1, programFolder_);
  Command1->setText(QString::fromUtf8(FetchCaption));
  Command2->setText(QString::fromUtf8(SetClockCaption));
  ConnectHandlers();
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->SetInterval(1000);
  Winsock1->setObjectName(QStringLiteral("Winsock1"));
}

void Form1::LayOutControls() {
  const struct {
    QWidget *control;
    const char *name;
    platform::TwipsRect place;
  } controls[] = {
      {Text4, "Text4", {120, 0, 6015, 495}},
      {Combo1, "Combo1", {120, 480, 855, 300}},
      {Combo2, "Combo2", {960, 480, 615, 300}},
      {Combo3, "Combo3", {1560, 480, 615, 300}},
      {Text2, "Text2", {2160, 480, 375, 270}},
      {Text1, "Text1", {2640, 480, 975, 270}},
      {Combo4, "Combo4", {3720, 480, 855, 300}},
      {Combo5, "Combo5", {4560, 480, 615, 300}},
      {Combo6, "Combo6", {5160, 480, 615, 300}},
      {Text3, "Text3", {5760, 480, 375, 270}},
      {Label1, "Label1", {120, 840, 6135, 255}},
      {Text5, "Text5", {120, 1200, 2415, 375}},
      {Command1, "Command1", {2520, 1200, 615, 375}},
      {Command2, "Command2", {3120, 1200, 615, 375}},
      {Text6, "Text6", {3720, 1200, 2415, 375}},
      {Image1, "Image1", {0, 1560, 6240, 2100}},
  };
  for (const auto &c : controls) {
    c.control->setObjectName(QString::fromLatin1(c.name));
    platform::PlaceControl(*c.control, c.place);
  }

  Text4->setReadOnly(true);
  Text4->SetCentred();
  Text4->SetTightLines();
  Text4->document()->setDocumentMargin(0);
  Text4->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Text4->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Text4->setFocusPolicy(Qt::NoFocus);
  // The platform's scroll-bar colour: the light grey of a scroll bar's track.
  platform::SetBackColour(*Text4,
                          QApplication::palette().color(QPalette::Active, QPalette::Midlight));

  for (QComboBox *list : Lists()) {
    // The boxes keep the size they are given, so their items are never measured, and the long
    // year lists lay out their items without measuring each one.
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    if (auto *view = qobject_cast<QListView *>(list->view()))
      view->setUniformItemSizes(true);
  }

  for (platform::TextBox *box : {Text1, Text2, Text3, Text5, Text6}) {
    box->setReadOnly(true);
    box->setAlignment(Qt::AlignCenter);
  }
  platform::SetForeColour(*Text1, QColor(0, 0, 255));
  platform::SetBackColour(*Text1, QColor(192, 255, 255));

  // The font the layout was made for has blanks and digits half as wide as a Chinese character:
  // the column captions are counted in its blanks, and a year of five digits fits its box only
  // with its narrow digits.
  QFont halfWidth = font();
  halfWidth.setFamilies({QStringLiteral("Noto Sans Mono CJK SC")});
  halfWidth.setStyleHint(QFont::Monospace);
  Label1->setFont(halfWidth);
  for (QComboBox *list : Lists())
    list->setFont(halfWidth);

  Image1->setScaledContents(true);
  // A picture lies beneath the controls it overlaps.
  Image1->lower();
  // The window opens with the focus on the fetch button, so no box shows its text selected.
  Command1->setFocus();
}

void Form1::ConnectHandlers() {
  connect(Combo1, &QComboBox::editTextChanged, this, &Form1::Combo1_Change);
  connect(Combo4, &QComboBox::editTextChanged, this, &Form1::Combo4_Change);
  // A year chosen from a year box's list changes its text too: Change runs, then Click; both
  // refresh the same date from the same texts.
  connect(Combo1, &QComboBox::activated, this, &Form1::Combo1_Click);
  connect(Combo4, &QComboBox::activated, this, &Form1::Combo4_Click);
  // A drop-down list's selection, by the user or by the code, is its Click.
  connect(Combo2, &QComboBox::currentIndexChanged, this, &Form1::Combo2_Click);
  connect(Combo3, &QComboBox::currentIndexChanged, this, &Form1::Combo3_Click);
  connect(Combo5, &QComboBox::currentIndexChanged, this, &Form1::Combo5_Click);
  connect(Combo6, &QComboBox::currentIndexChanged, this, &Form1::Combo6_Click);

  connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
  connect(Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
  connect(Winsock1, &QUdpSocket::readyRead, this, [this] {
    while (Winsock1->hasPendingDatagrams())
      Winsock1_DataArrival(Winsock1->receiveDatagram());
  });
}

std::array<QComboBox *, 6> Form1::Lists() const {
  return {Combo1, Combo2, Combo3, Combo4, Combo5, Combo6};
}

void Form1::Form_Load() {
  show();
  const auto engine = tools::EnginePresenceCheck(dialogs_);
  DayTable = BuildDayTable();
  FillLists();

  Combo1->setEditText(QStringLiteral("2000"));
  Select(*Combo2, 1);
  Select(*Combo3, 1);
  const platform::LocalTime today = clock_.Now();
  Combo4->setEditText(QString::number(today.year));
  Select(*Combo5, today.month);
  CalendarReady = true;
  Select(*Combo6, today.day); // refreshes date 2: its weekday and the day count

  // 1 January 2000 was entered while the calendar was not ready yet.
  Text2->setText(QStringLiteral("6"));
  ShowDayCount();

  Text4->SetText(BannerText());
  Label1->setText(QString::fromUtf8(ColumnCaptions));
  setWindowTitle(QString::fromUtf8(WindowCaption));
  Text5->setText(QString::fromUtf8(NetTimePlaceholder));
  Text6->setText(QString::fromUtf8(LocalTimePlaceholder));
  ComputeZoneOffset();

  // The timer runs from the window's creation; its ticks reach the window from here on, also when
  // the engine's message kept the start-up waiting.
  connect(Timer1, &platform::IntervalTimer::Tick, this, &Form1::Timer1_Timer, Qt::UniqueConnection);
}

void Form1::FillLists() {
  const QStringList years = Numbers(10000);
  Combo1->addItems(years);
  Combo4->addItems(years);
  Combo2->addItems(Numbers(12));
  Combo5->addItems(Numbers(12));
  Combo3->addItems(Numbers(31));
  Combo6->addItems(Numbers(31));
  // Filled lists show no item until one is selected.
  for (QComboBox *list : Lists())
    list->setCurrentIndex(-1);
}

void Form1::Combo1_Change() { RefreshDate(Date1, YearEvent::Changed, {Combo4}); }
void Form1::Combo4_Change() { RefreshDate(Date2, YearEvent::Changed, {Combo1}); }
void Form1::Combo1_Click() { RefreshDate(Date1, YearEvent::Selected, {Combo4}); }
void Form1::Combo4_Click() { RefreshDate(Date2, YearEvent::Selected, {Combo1}); }
void Form1::Combo2_Click() { RefreshDate(Date1, YearEvent::Selected, {Combo1, Combo4}); }
void Form1::Combo3_Click() { RefreshDate(Date1, YearEvent::Selected, {Combo1, Combo4}); }
void Form1::Combo5_Click() { RefreshDate(Date2, YearEvent::Selected, {Combo1, Combo4}); }
void Form1::Combo6_Click() { RefreshDate(Date2, YearEvent::Selected, {Combo1, Combo4}); }

// What a text, a filled-in year or a corrected day sets runs that control's handler inside this
// one; each run refreshes its date from the controls' texts as they are then.
void Form1::RefreshDate(const DateControls &date, YearEvent event,
                        std::initializer_list<QComboBox *> yearBoxesToFill) {
  if (!CalendarReady)
    return;
  for (QComboBox *box : yearBoxesToFill)
    if (box->currentText().isEmpty())
      box->setEditText(QStringLiteral("1"));
  if (event == YearEvent::Changed && !CleanYearBox(*date.year))
    return;
  if (const std::optional<Date> shown = DateOf(date)) {
    if (const auto k = FindDayIndex(DayTable, shown->year, shown->month, shown->day))
      date.weekday->setText(QString::number(DayTable[static_cast<std::size_t>(*k)].weekday));
    if (const std::optional<int> day = DayCorrection(shown->year, shown->month, shown->day)) {
      Select(*date.day, *day);
      return;
    }
  }
  ShowDayCount();
}

// False when the box is empty.
bool Form1::CleanYearBox(QComboBox &box) {
  const QString text = box.currentText();
  const std::optional<std::string> cleaned = CleanYearText(text.toStdString());
  if (!cleaned)
    return false;
  if (ToQt(*cleaned) != text)
    box.setEditText(ToQt(*cleaned));
  return true;
}

std::optional<Date> Form1::DateOf(const DateControls &date) const {
  const auto year = NumberOf(date.year->currentText().toStdString());
  const auto month = NumberOf(date.month->currentText().toStdString());
  const auto day = NumberOf(date.day->currentText().toStdString());
  if (!year || !month || !day)
    return std::nullopt;
  return Date{*year, static_cast<int>(*month), static_cast<int>(*day)};
}

void Form1::ShowDayCount() {
  const std::optional<Date> date1 = DateOf(Date1);
  const std::optional<Date> date2 = DateOf(Date2);
  if (!date1 || !date2)
    return;
  if (const auto days = DayCount(DayTable, *date1, *date2))
    Text1->setText(QString::number(*days));
}

void Form1::ComputeZoneOffset() {
  UtcRecord = clock_.UtcNow();
  ZoneOffset = ZoneOffsetOf(UtcRecord, clock_.Now());
}

void Form1::Command1_Click() {
  NetTime = 0;
  // One local port, chosen by the system at the first fetch, receives every reply.
  if (Winsock1->state() != QAbstractSocket::BoundState)
    Winsock1->bind(QHostAddress(QHostAddress::AnyIPv4), 0);
  const QByteArray payload = QByteArray::fromStdString(servers_.RequestPayload());
  // A send that fails is passed over; no reply is waited for.
  for (const std::string &address : servers_.Addresses())
    Winsock1->writeDatagram(payload, QHostAddress(ToQt(address)), servers_.Port());
}

void Form1::Winsock1_DataArrival(const QNetworkDatagram &datagram) {
  const QByteArray bytes = datagram.data();
  if (NetTime != 0)
    return;
  bool ipv4 = false;
  const quint32 sender = datagram.senderAddress().toIPv4Address(&ipv4);
  if (!ipv4 || datagram.senderPort() < 0 ||
      !servers_.IsServer(sender, static_cast<std::uint16_t>(datagram.senderPort())))
    return;
  const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.constData());
  if (const std::optional<double> seconds =
          ReplySeconds({data, static_cast<std::size_t>(bytes.size())}))
    NetTime = *seconds;
}

void Form1::Command2_Click() {
  if (NetTime != 0)
    ClockSetPending = true;
}

void Form1::Timer1_Timer() {
  if (NetTime != 0) {
    NetTime = NetTime + 1;
    Command2->setEnabled(true);
    Text5->setText(ToQt(ClockText(DateTimeOfSeconds(NetTime - ZoneOffset))));
    if (ClockSetPending) {
      ClockSetPending = false;
      // The millisecond stays as the start-up's reading left it.
      const platform::LocalTime utc = DateTimeOfSeconds(NetTime);
      UtcRecord.year = utc.year;
      UtcRecord.month = utc.month;
      UtcRecord.day = utc.day;
      UtcRecord.hour = utc.hour;
      UtcRecord.minute = utc.minute;
      UtcRecord.second = utc.second;
      // A refusal, such as for want of the privilege, is passed over without a word.
      clock_.SetUtc(UtcRecord);
    }
  } else {
    Command2->setEnabled(false);
  }
  Text6->setText(ToQt(ClockText(clock_.Now())));
}

} // namespace quil::timecal
