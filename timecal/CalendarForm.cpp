#include "CalendarForm.h"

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
// list's Chosen handler inside the caller.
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

CalendarForm::CalendarForm(platform::WindowOwnedDialogs &dialogs, std::string programFolder,
                           platform::SystemClock &clock, TimeServerList servers, QWidget *parent)
    : QWidget(parent), dialogs_(dialogs, *this), programFolder_(std::move(programFolder)),
      clock_(clock), servers_(std::move(servers)), banner_(new platform::MultiLineTextBox(this)),
      year1_(new YearBox(this)), month1_(new QComboBox(this)), day1_(new QComboBox(this)),
      weekday1_(new platform::TextBox(this)), dayCount_(new platform::TextBox(this)),
      year2_(new YearBox(this)), month2_(new QComboBox(this)), day2_(new QComboBox(this)),
      weekday2_(new platform::TextBox(this)), columnCaptions_(new QLabel(this)),
      networkTime_(new platform::TextBox(this)),
      fetchButton_(new platform::CommandButton({}, PlatformColour(SystemColour::ButtonFace), this)),
      setClockButton_(
          new platform::CommandButton({}, PlatformColour(SystemColour::ButtonFace), this)),
      localTime_(new platform::TextBox(this)), picture_(new QLabel(this)),
      timer_(new platform::IntervalTimer(this)),
      socket_(new QUdpSocket(this)), Date1{year1_, month1_, day1_, weekday1_}, Date2{year2_,
                                                                                     month2_, day2_,
                                                                                     weekday2_} {
  setObjectName(QStringLiteral("CalendarForm"));
  platform::SetUpFixedWindow(*this);
  platform::SetClientSizeTwips(*this, 6240, 3630);
  platform::SetWindowIconFromProgramFolder(*this, programFolder_);
  LayOutControls();
  platform::ShowDecorationPicture(*picture_, programFolder_);
  fetchButton_->setText(QString::fromUtf8(FetchCaption));
  setClockButton_->setText(QString::fromUtf8(SetClockCaption));
  ConnectHandlers();
  timer_->setObjectName(QStringLiteral("timer"));
  timer_->SetInterval(1000);
  socket_->setObjectName(QStringLiteral("socket"));
}

void CalendarForm::LayOutControls() {
  platform::NameAndPlace({
      {banner_, "banner", {120, 0, 6015, 495}},
      {year1_, "year1", {120, 480, 855, 300}},
      {month1_, "month1", {960, 480, 615, 300}},
      {day1_, "day1", {1560, 480, 615, 300}},
      {weekday1_, "weekday1", {2160, 480, 375, 270}},
      {dayCount_, "dayCount", {2640, 480, 975, 270}},
      {year2_, "year2", {3720, 480, 855, 300}},
      {month2_, "month2", {4560, 480, 615, 300}},
      {day2_, "day2", {5160, 480, 615, 300}},
      {weekday2_, "weekday2", {5760, 480, 375, 270}},
      {columnCaptions_, "columnCaptions", {120, 840, 6135, 255}},
      {networkTime_, "networkTime", {120, 1200, 2415, 375}},
      {fetchButton_, "fetchButton", {2520, 1200, 615, 375}},
      {setClockButton_, "setClockButton", {3120, 1200, 615, 375}},
      {localTime_, "localTime", {3720, 1200, 2415, 375}},
      {picture_, "picture", {0, 1560, 6240, 2100}},
  });

  // The platform's scroll-bar colour: the light grey of a scroll bar's track.
  platform::SetUpBanner(*banner_,
                        QApplication::palette().color(QPalette::Active, QPalette::Midlight),
                        platform::BannerBorder::Single);
  banner_->setFocusPolicy(Qt::NoFocus);

  for (QComboBox *list : Lists()) {
    // The boxes keep the size they are given, so their items are never measured, and the long
    // year lists lay out their items without measuring each one.
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    if (auto *view = qobject_cast<QListView *>(list->view()))
      view->setUniformItemSizes(true);
  }

  for (platform::TextBox *box : {dayCount_, weekday1_, weekday2_, networkTime_, localTime_}) {
    box->setReadOnly(true);
    box->setAlignment(Qt::AlignCenter);
  }
  platform::SetForeColour(*dayCount_, QColor(0, 0, 255));
  platform::SetBackColour(*dayCount_, QColor(192, 255, 255));

  // The font the layout was made for has blanks and digits half as wide as a Chinese character:
  // the column captions are counted in its blanks, and a year of five digits fits its box only
  // with its narrow digits.
  QFont halfWidth = font();
  halfWidth.setFamilies({QStringLiteral("Noto Sans Mono CJK SC")});
  halfWidth.setStyleHint(QFont::Monospace);
  columnCaptions_->setFont(halfWidth);
  for (QComboBox *list : Lists())
    list->setFont(halfWidth);

  picture_->setScaledContents(true);
  // A picture lies beneath the controls it overlaps.
  picture_->lower();
  // The window opens with the focus on the fetch button, so no box shows its text selected.
  fetchButton_->setFocus();
}

void CalendarForm::ConnectHandlers() {
  connect(year1_, &QComboBox::editTextChanged, this, &CalendarForm::Year1Changed);
  connect(year2_, &QComboBox::editTextChanged, this, &CalendarForm::Year2Changed);
  // A year chosen from a year box's list changes its text too: Changed runs, then Chosen; both
  // refresh the same date from the same texts.
  connect(year1_, &QComboBox::activated, this, &CalendarForm::Year1Chosen);
  connect(year2_, &QComboBox::activated, this, &CalendarForm::Year2Chosen);
  // A drop-down list's selection, by the user or by the code, runs its Chosen handler.
  connect(month1_, &QComboBox::currentIndexChanged, this, &CalendarForm::Month1Chosen);
  connect(day1_, &QComboBox::currentIndexChanged, this, &CalendarForm::Day1Chosen);
  connect(month2_, &QComboBox::currentIndexChanged, this, &CalendarForm::Month2Chosen);
  connect(day2_, &QComboBox::currentIndexChanged, this, &CalendarForm::Day2Chosen);

  connect(fetchButton_, &QPushButton::clicked, this, &CalendarForm::FetchTime);
  connect(setClockButton_, &QPushButton::clicked, this, &CalendarForm::RequestClockSet);
  connect(socket_, &QUdpSocket::readyRead, this, [this] {
    while (socket_->hasPendingDatagrams())
      TimeReply(socket_->receiveDatagram());
  });
}

std::array<QComboBox *, 6> CalendarForm::Lists() const {
  return {year1_, month1_, day1_, year2_, month2_, day2_};
}

void CalendarForm::Open() {
  show();
  const auto engine = tools::EnginePresenceCheck(dialogs_);
  DayTable = BuildDayTable();
  FillLists();

  year1_->setEditText(QStringLiteral("2000"));
  Select(*month1_, 1);
  Select(*day1_, 1);
  const platform::LocalTime today = clock_.Now();
  year2_->setEditText(QString::number(today.year));
  Select(*month2_, today.month);
  CalendarReady = true;
  Select(*day2_, today.day); // refreshes date 2: its weekday and the day count

  // 1 January 2000 was entered while the calendar was not ready yet.
  weekday1_->setText(QStringLiteral("6"));
  ShowDayCount();

  platform::ShowBannerText(*banner_, BannerText());
  columnCaptions_->setText(QString::fromUtf8(ColumnCaptions));
  setWindowTitle(QString::fromUtf8(WindowCaption));
  networkTime_->setText(QString::fromUtf8(NetTimePlaceholder));
  localTime_->setText(QString::fromUtf8(LocalTimePlaceholder));
  ComputeZoneOffset();

  // The timer runs from the window's creation; its ticks reach the window from here on, also when
  // the engine's message kept the start-up waiting.
  connect(timer_, &platform::IntervalTimer::Tick, this, &CalendarForm::ClockTick,
          Qt::UniqueConnection);
}

void CalendarForm::FillLists() {
  const QStringList years = Numbers(10000);
  year1_->addItems(years);
  year2_->addItems(years);
  month1_->addItems(Numbers(12));
  month2_->addItems(Numbers(12));
  day1_->addItems(Numbers(31));
  day2_->addItems(Numbers(31));
  // Filled lists show no item until one is selected.
  for (QComboBox *list : Lists())
    list->setCurrentIndex(-1);
}

void CalendarForm::Year1Changed() { RefreshDate(Date1, YearEvent::Changed, {year2_}); }
void CalendarForm::Year2Changed() { RefreshDate(Date2, YearEvent::Changed, {year1_}); }
void CalendarForm::Year1Chosen() { RefreshDate(Date1, YearEvent::Selected, {year2_}); }
void CalendarForm::Year2Chosen() { RefreshDate(Date2, YearEvent::Selected, {year1_}); }
void CalendarForm::Month1Chosen() { RefreshDate(Date1, YearEvent::Selected, {year1_, year2_}); }
void CalendarForm::Day1Chosen() { RefreshDate(Date1, YearEvent::Selected, {year1_, year2_}); }
void CalendarForm::Month2Chosen() { RefreshDate(Date2, YearEvent::Selected, {year1_, year2_}); }
void CalendarForm::Day2Chosen() { RefreshDate(Date2, YearEvent::Selected, {year1_, year2_}); }

// What a text, a filled-in year or a corrected day sets runs that control's handler inside this
// one; each run refreshes its date from the controls' texts as they are then.
void CalendarForm::RefreshDate(const DateControls &date, YearEvent event,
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
bool CalendarForm::CleanYearBox(QComboBox &box) {
  const QString text = box.currentText();
  const std::optional<std::string> cleaned = CleanYearText(text.toStdString());
  if (!cleaned)
    return false;
  if (ToQt(*cleaned) != text)
    box.setEditText(ToQt(*cleaned));
  return true;
}

std::optional<Date> CalendarForm::DateOf(const DateControls &date) const {
  const auto year = NumberOf(date.year->currentText().toStdString());
  const auto month = NumberOf(date.month->currentText().toStdString());
  const auto day = NumberOf(date.day->currentText().toStdString());
  if (!year || !month || !day)
    return std::nullopt;
  return Date{*year, static_cast<int>(*month), static_cast<int>(*day)};
}

void CalendarForm::ShowDayCount() {
  const std::optional<Date> date1 = DateOf(Date1);
  const std::optional<Date> date2 = DateOf(Date2);
  if (!date1 || !date2)
    return;
  if (const auto days = DayCount(DayTable, *date1, *date2))
    dayCount_->setText(QString::number(*days));
}

void CalendarForm::ComputeZoneOffset() {
  UtcRecord = clock_.UtcNow();
  ZoneOffset = ZoneOffsetOf(UtcRecord, clock_.Now());
}

void CalendarForm::FetchTime() {
  NetTime = 0;
  // One local port, chosen by the system at the first fetch, receives every reply.
  if (socket_->state() != QAbstractSocket::BoundState)
    socket_->bind(QHostAddress(QHostAddress::AnyIPv4), 0);
  const QByteArray payload = QByteArray::fromStdString(servers_.RequestPayload());
  // A send that fails is passed over; no reply is waited for.
  for (const std::string &address : servers_.Addresses())
    socket_->writeDatagram(payload, QHostAddress(ToQt(address)), servers_.Port());
}

void CalendarForm::TimeReply(const QNetworkDatagram &datagram) {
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

void CalendarForm::RequestClockSet() {
  if (NetTime != 0)
    ClockSetPending = true;
}

void CalendarForm::ClockTick() {
  if (NetTime != 0) {
    NetTime = NetTime + 1;
    setClockButton_->setEnabled(true);
    networkTime_->setText(ToQt(ClockText(DateTimeOfSeconds(NetTime - ZoneOffset))));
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
    setClockButton_->setEnabled(false);
  }
  localTime_->setText(ToQt(ClockText(clock_.Now())));
}

} // namespace quil::timecal
