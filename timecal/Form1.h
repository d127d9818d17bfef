// The time tool's window: the perpetual calendar of two dates above, the network time and the
// local clock below.
#pragma once

#include "Calendar.h"
#include "Clock.h"
#include "Dialogs.h"
#include "NetworkTime.h"

#include <QWidget>
#include <array>
#include <initializer_list>
#include <optional>
#include <string>

class QComboBox;
class QLabel;
class QNetworkDatagram;
class QPushButton;
class QUdpSocket;

namespace quil::platform {
class IntervalTimer;
class MultiLineTextBox;
class TextBox;
} // namespace quil::platform

namespace quil::timecal {

class YearBox;

class Form1 : public QWidget {
  Q_OBJECT
public:
  // programFolder: where the icon and the picture are (its sys). clock: read every second and set
  // on request. servers: asked for the time.
  Form1(platform::Dialogs &dialogs, std::string programFolder, platform::SystemClock &clock,
        TimeServerList servers, QWidget *parent = nullptr);

  // The start-up: shows the window, checks the engine, builds the calendar and enters its
  // defaults, then the texts and the zone offset.
  void Form_Load();

  // The calendar's handlers. Change: the text of a year box changed; Click: an item of a list
  // was selected.
  void Combo1_Change();
  void Combo4_Change();
  void Combo1_Click();
  void Combo4_Click();
  void Combo2_Click();
  void Combo3_Click();
  void Combo5_Click();
  void Combo6_Click();

  // The network time's handlers.
  void Command1_Click(); // fetch
  void Command2_Click(); // set the clock
  void Winsock1_DataArrival(const QNetworkDatagram &datagram);
  void Timer1_Timer();

private:
  // The controls of one date.
  struct DateControls {
    QComboBox *year;
    QComboBox *month;
    QComboBox *day;
    platform::TextBox *weekday;
  };
  enum class YearEvent { Changed, Selected };

  void LayOutControls();
  std::array<QComboBox *, 6> Lists() const;
  void ConnectHandlers();
  void FillLists();
  void RefreshDate(const DateControls &date, YearEvent event,
                   std::initializer_list<QComboBox *> yearBoxesToFill);
  bool CleanYearBox(QComboBox &box);
  std::optional<Date> DateOf(const DateControls &date) const;
  void ShowDayCount();
  void ComputeZoneOffset();

  platform::WindowDialogs dialogs_;
  const std::string programFolder_;
  platform::SystemClock &clock_;
  const TimeServerList servers_;

  timecal::DayTable DayTable;
  bool CalendarReady = false;
  double NetTime = 0;
  double ZoneOffset = 0;
  bool ClockSetPending = false;
  // The UTC record: read at start-up, and carrying the new time to the clock.
  platform::LocalTime UtcRecord;

  platform::MultiLineTextBox *Text4; // banner
  YearBox *Combo1;
  QComboBox *Combo2;
  QComboBox *Combo3;
  platform::TextBox *Text2;
  platform::TextBox *Text1; // days between the dates
  YearBox *Combo4;
  QComboBox *Combo5;
  QComboBox *Combo6;
  platform::TextBox *Text3;
  QLabel *Label1;
  platform::TextBox *Text5; // network time
  QPushButton *Command1;
  QPushButton *Command2;
  platform::TextBox *Text6; // local time
  QLabel *Image1;
  platform::IntervalTimer *Timer1;
  QUdpSocket *Winsock1;
  const DateControls Date1;
  const DateControls Date2;
};

} // namespace quil::timecal
