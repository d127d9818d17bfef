// The time tool's window: the perpetual calendar of two dates above, the network time and the
// local clock below.
#pragma once

#include "Calendar.h"
#include "Clock.h"
#include "NetworkTime.h"
#include "qt/Dialogs.h"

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

class CalendarForm : public QWidget {
  Q_OBJECT
public:
  // programFolder: where the icon and the picture are (its sys). clock: read every second and set
  // on request. servers: asked for the time.
  CalendarForm(platform::WindowOwnedDialogs &dialogs, std::string programFolder,
               platform::SystemClock &clock, TimeServerList servers, QWidget *parent = nullptr);

  // The start-up: shows the window, checks the engine, builds the calendar and enters its
  // defaults, then the texts and the zone offset.
  void Open();

  // The calendar's handlers. Changed: the text of a year box changed; Chosen: an item of a list
  // was selected.
  void Year1Changed();
  void Year2Changed();
  void Year1Chosen();
  void Year2Chosen();
  void Month1Chosen();
  void Day1Chosen();
  void Month2Chosen();
  void Day2Chosen();

  // The network time's handlers.
  void FetchTime();
  // The clock is set at the next tick that holds a time.
  void RequestClockSet();
  void TimeReply(const QNetworkDatagram &datagram);
  // Every second: advances the network time, sets the clock when asked, shows both times.
  void ClockTick();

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

  platform::MultiLineTextBox *banner_;
  YearBox *year1_;
  QComboBox *month1_;
  QComboBox *day1_;
  platform::TextBox *weekday1_;
  platform::TextBox *dayCount_; // days between the dates
  YearBox *year2_;
  QComboBox *month2_;
  QComboBox *day2_;
  platform::TextBox *weekday2_;
  QLabel *columnCaptions_;
  platform::TextBox *networkTime_;
  QPushButton *fetchButton_;
  QPushButton *setClockButton_;
  platform::TextBox *localTime_;
  QLabel *picture_;
  platform::IntervalTimer *timer_;
  QUdpSocket *socket_;
  const DateControls Date1;
  const DateControls Date2;
};

} // namespace quil::timecal
