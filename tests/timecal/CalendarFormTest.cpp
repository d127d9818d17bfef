#include "CalendarForm.h"

#include "Controls.h"
#include "QuilmetSettings.h"
#include "Registry.h"
#include "ScriptedDialogs.h"
#include "TestSupport.h"
#include "TimeTestSupport.h"
#include "TimeTool.h"
#include "Twips.h"
#include "WindowTestSupport.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QUdpSocket>

#include <chrono>
#include <filesystem>
#include <memory>

// QStrings in the failure messages.
inline void PrintTo(const QString &text, std::ostream *out) {
  *out << '"' << text.toStdString() << '"';
}

namespace quil::timecal {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using quil::test::Find;
using test::FakeClock;
using test::LoopbackTimeServer;
using test::TimeReply;

const std::string BuiltSys = QUILMET_SYS_DIR;

// 3,600,000,000 seconds since 1900: 2014-01-29 16:00:00 UTC.
constexpr std::uint32_t Reply2014 = 3600000000u;

// The weekday and the days between two dates by the standard library's calendar.
QString WeekdayOf(int y, int m, int d) {
  return QString::number(weekday{sys_days{year{y} / m / d}}.c_encoding());
}
QString DaysBetween(int y1, int m1, int d1, int y2, int m2, int d2) {
  const auto n = (sys_days{year{y2} / m2 / d2} - sys_days{year{y1} / m1 / d1}).count();
  return QString::number(n < 0 ? -n : n);
}

// The tool in a temporary program folder with a temporary registry, its clock at 2026-12-13
// 01:00:00.789 in a zone of UTC+8, asking ten loopback addresses of which the first answers.
// Its timer is stopped: the tests tick it themselves.
class TimeToolTest : public testing::Test {
protected:
  TimeToolTest() {
    fs::create_directories(folder + "/sys");
    setenv("QUILMET_REGISTRY", (temp / "components").c_str(), 1);
    window = NewWindow(dialogs);
  }

  std::unique_ptr<CalendarForm> NewWindow(platform::WindowOwnedDialogs &boxes) {
    auto tool = std::make_unique<CalendarForm>(boxes, folder, clock, LoopbackList(server.Port()));
    Find<platform::IntervalTimer>(*tool, "timer")->SetInterval(0);
    return tool;
  }
  static TimeServerList LoopbackList(quint16 port) {
    std::vector<std::string> addresses;
    for (int i = 1; i <= 10; ++i)
      addresses.push_back("127.0.0." + std::to_string(i));
    return {addresses, port};
  }
  void RegisterEngine() {
    platform::RegisterProgId("Quilmet.QTK", BuiltSys + "/" + QUILMET_ENGINE_FILE);
  }
  void Load() {
    RegisterEngine();
    window->Open();
  }

  QComboBox *Combo(const char *name) { return Find<QComboBox>(*window, name); }
  QString TextOf(const char *name) { return Find<QLineEdit>(*window, name)->text(); }
  QPushButton *Button(const char *name) { return Find<QPushButton>(*window, name); }
  QUdpSocket *Socket() { return Find<QUdpSocket>(*window, "socket"); }
  void Tick() { emit Find<platform::IntervalTimer>(*window, "timer")->Tick(); }

  // Deletes the year box's text and types text into it, key by key.
  void TypeYear(const char *box, const QString &text) {
    Combo(box)->lineEdit()->clear();
    QTest::keyClicks(Combo(box)->lineEdit(), text);
  }
  // Replaces the year box's whole text with text in one edit, as pasting does.
  void PasteYear(const char *box, const QString &text) {
    Combo(box)->lineEdit()->selectAll();
    Combo(box)->lineEdit()->insert(text);
  }
  // The ways a user puts a whole text into a year box at once, each over the box's text.
  enum class Paste { CtrlV, ShiftInsert, ContextMenu, Drop };
  void PasteThrough(Paste way, const char *box, const QString &text) {
    QLineEdit *edit = Combo(box)->lineEdit();
    QApplication::clipboard()->setText(text);
    edit->selectAll();
    switch (way) {
    case Paste::CtrlV:
      QTest::keyClick(Combo(box), Qt::Key_V, Qt::ControlModifier);
      break;
    case Paste::ShiftInsert:
      QTest::keyClick(Combo(box), Qt::Key_Insert, Qt::ShiftModifier);
      break;
    case Paste::ContextMenu: {
      QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(2, 2),
                              edit->mapToGlobal(QPoint(2, 2)));
      QApplication::sendEvent(edit, &click);
      auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
      ASSERT_NE(menu, nullptr) << "no context menu";
      const QList<QAction *> actions = menu->actions();
      const auto paste = std::find_if(actions.begin(), actions.end(), [](QAction *action) {
        return action->text().startsWith(QStringLiteral("&Paste"));
      });
      ASSERT_NE(paste, actions.end()) << "no Paste in the context menu";
      (*paste)->trigger();
      menu->close();
      break;
    }
    case Paste::Drop: {
      edit->clear();
      QMimeData data;
      data.setText(text);
      const QPoint at(2, edit->height() / 2);
      QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
      QApplication::sendEvent(edit, &enter);
      QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
      QApplication::sendEvent(edit, &drop);
      break;
    }
    }
  }
  // Selects the item of a drop-down list, as a user's choice or the code does.
  void Select(const char *list, int number) {
    Combo(list)->setCurrentIndex(Combo(list)->findText(QString::number(number)));
  }
  void SetDate1(int y, int m, int d) {
    Combo("year1")->setEditText(QString::number(y));
    Select("day1", 1);
    Select("month1", m);
    Select("day1", d);
  }

  // Runs send, then waits (5 s at most) until the tool has taken every datagram that arrived.
  void Deliver(const std::function<void()> &send) {
    QSignalSpy arrived(Socket(), &QUdpSocket::readyRead);
    send();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return arrived.count() > 0 && !Socket()->hasPendingDatagrams(); }, 5000))
        << "no datagram reached the tool";
  }
  void FetchAnswered() {
    Deliver([&] { Button("fetchButton")->click(); });
  }

  quil::test::TempDir temp;
  const std::string folder = (temp.path() / "Quilmet").string();
  quil::test::ScriptedDialogs dialogs;
  FakeClock clock{{2026, 12, 12, 17, 0, 0, 789}, hours{8}};
  LoopbackTimeServer server{QStringLiteral("127.0.0.1")};
  std::unique_ptr<CalendarForm> window;
};

TEST_F(TimeToolTest, ControlsStandWhereTheDesignPutsThem) {
  ASSERT_TRUE(server.IsBound());
  Load();
  struct Case {
    const char *name;
    platform::TwipsRect twips;
  } cases[] = {
      {"banner", {120, 0, 6015, 495}},           {"year1", {120, 480, 855, 300}},
      {"month1", {960, 480, 615, 300}},          {"day1", {1560, 480, 615, 300}},
      {"weekday1", {2160, 480, 375, 270}},       {"dayCount", {2640, 480, 975, 270}},
      {"year2", {3720, 480, 855, 300}},          {"month2", {4560, 480, 615, 300}},
      {"day2", {5160, 480, 615, 300}},           {"weekday2", {5760, 480, 375, 270}},
      {"columnCaptions", {120, 840, 6120, 255}}, {"networkTime", {120, 1200, 2415, 375}},
      {"fetchButton", {2520, 1200, 615, 375}},   {"setClockButton", {3120, 1200, 615, 375}},
      {"localTime", {3720, 1200, 2415, 375}},    {"picture", {0, 1560, 6240, 2070}},
  }; // the caption line and the picture end at the window's edges
  for (const Case &c : cases) {
    auto *control = Find<QWidget>(*window, c.name);
    ASSERT_NE(control, nullptr);
    const int left = platform::TwipsToPixelsX(*window, c.twips.left);
    const int top = platform::TwipsToPixelsY(*window, c.twips.top);
    EXPECT_EQ(control->geometry(),
              QRect(left, top,
                    platform::TwipsToPixelsX(*window, c.twips.left + c.twips.width) - left,
                    platform::TwipsToPixelsY(*window, c.twips.top + c.twips.height) - top))
        << c.name;
  }
  // 6240 x 3630 twips inside the frame.
  EXPECT_EQ(window->size(), QSize(platform::TwipsToPixelsX(*window, 6240),
                                  platform::TwipsToPixelsY(*window, 3630)));

  EXPECT_TRUE(Combo("year1")->isEditable());
  EXPECT_TRUE(Combo("year2")->isEditable());
  for (const char *list : {"month1", "day1", "month2", "day2"})
    EXPECT_FALSE(Combo(list)->isEditable()) << list;
  struct Items {
    const char *list;
    int count;
  } items[] = {{"year1", 10000}, {"year2", 10000}, {"month1", 12},
               {"month2", 12},   {"day1", 31},     {"day2", 31}};
  for (const Items &i : items) {
    ASSERT_EQ(Combo(i.list)->count(), i.count) << i.list;
    EXPECT_EQ(Combo(i.list)->itemText(0), "1") << i.list;
    EXPECT_EQ(Combo(i.list)->itemText(i.count - 1), QString::number(i.count)) << i.list;
  }
  for (const char *box : {"dayCount", "weekday1", "weekday2", "networkTime", "localTime"}) {
    EXPECT_TRUE(Find<QLineEdit>(*window, box)->isReadOnly()) << box;
    EXPECT_EQ(Find<QLineEdit>(*window, box)->alignment(), Qt::AlignCenter) << box;
  }
  const QPalette count = Find<QLineEdit>(*window, "dayCount")->palette();
  EXPECT_EQ(count.color(QPalette::Text), QColor(0, 0, 255));
  EXPECT_EQ(count.color(QPalette::Base), QColor(192, 255, 255));

  // The tests stopped the timer; a new window's runs every second.
  quil::test::ScriptedDialogs boxes;
  CalendarForm fresh(boxes, folder, clock, LoopbackList(server.Port()));
  EXPECT_EQ(Find<platform::IntervalTimer>(fresh, "timer")->Interval(), 1000);
}

TEST_F(TimeToolTest, StartUpShowsBothDatesTheirWeekdaysAndTheDaysBetween) {
  Load();
  EXPECT_TRUE(dialogs.Shown().empty());
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(Combo("year1")->currentText(), "2000");
  EXPECT_EQ(Combo("month1")->currentText(), "1");
  EXPECT_EQ(Combo("day1")->currentText(), "1");
  EXPECT_EQ(TextOf("weekday1"), "6");
  // The local date, in UTC still the 12th.
  EXPECT_EQ(Combo("year2")->currentText(), "2026");
  EXPECT_EQ(Combo("month2")->currentText(), "12");
  EXPECT_EQ(Combo("day2")->currentText(), "13");
  EXPECT_EQ(TextOf("weekday2"), "0");
  EXPECT_EQ(TextOf("dayCount"), "9843");

  EXPECT_EQ(TextOf("networkTime"), "网络时间");
  EXPECT_EQ(TextOf("localTime"), "本地时间");
  EXPECT_EQ(Button("fetchButton")->text(), "取时");
  EXPECT_EQ(Button("setClockButton")->text(), "对时");
  EXPECT_TRUE(Button("setClockButton")->isEnabled()) << "until the first tick";
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Quilmet") + QString(19, ' ') + "万年历");
  const QString captions = Find<QLabel>(*window, "columnCaptions")->text();
  EXPECT_EQ(captions, QString::fromUtf8(ColumnCaptions));
  // The blanks before each caption, in their order.
  QStringList runs;
  for (const QString &run : captions.split(QRegularExpression("[^ ]+"), Qt::SkipEmptyParts))
    runs.append(QString::number(run.size()));
  EXPECT_EQ(runs.join(','), "3,6,4,4,4,2,6,6,4,4");
  EXPECT_EQ(captions.simplified(), "年 月 日 星期 天 数 年 月 日 星期");

  auto *banner = Find<platform::MultiLineTextBox>(*window, "banner");
  EXPECT_EQ(banner->Text(), std::string(settings::ProductRightsLine) + "\r\n" +
                                settings::WebAddress + "\u3000\u3000\u3000\u3000" +
                                settings::ContactAddress);
  EXPECT_EQ(banner->document()->blockCount(), 2);
  for (QTextBlock line = banner->document()->begin(); line.isValid(); line = line.next()) {
    EXPECT_EQ(line.blockFormat().alignment(), Qt::AlignHCenter);
    EXPECT_EQ(line.layout()->lineCount(), 1) << "each line fits the box's width";
  }
  EXPECT_TRUE(banner->isReadOnly());
}

TEST_F(TimeToolTest, StartedOnTheFirstOfAMonthDate2IsShownToo) {
  RegisterEngine();
  // Local 2027-01-01 00:30 in UTC+8: the lists start with no item selected, so selecting the day
  // "1" is a selection that refreshes date 2.
  FakeClock newYear({2026, 12, 31, 16, 30, 0, 0}, hours{8});
  quil::test::ScriptedDialogs boxes;
  CalendarForm tool(boxes, folder, newYear, LoopbackList(server.Port()));
  tool.Open();
  EXPECT_EQ(Find<QComboBox>(tool, "year2")->currentText(), "2027");
  EXPECT_EQ(Find<QComboBox>(tool, "month2")->currentText(), "1");
  EXPECT_EQ(Find<QComboBox>(tool, "day2")->currentText(), "1");
  EXPECT_EQ(Find<QLineEdit>(tool, "weekday2")->text(), WeekdayOf(2027, 1, 1));
  EXPECT_EQ(Find<QLineEdit>(tool, "dayCount")->text(), DaysBetween(2000, 1, 1, 2027, 1, 1));
}

TEST_F(TimeToolTest, WithTheEngineMissingTheMessageComesFirstAndTheToolThenWorksInFull) {
  bool visible = false;
  int yearsListed = -1;
  dialogs.WhileShown([&](const quil::test::ShownBox &) {
    visible = window->isVisible();
    yearsListed = Combo("year1")->count();
    // A tick while the box is open does not reach the window before its start-up has ended.
    Tick();
  });
  window->Open();
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].text, "缺少Quilmet主程序的支持！");
  EXPECT_EQ(dialogs.Shown()[0].title, "Quilmet");
  EXPECT_EQ(dialogs.Shown()[0].icon, platform::BoxIcon::Critical);
  EXPECT_EQ(dialogs.Shown()[0].owner, window.get()) << "the window asked for it";
  EXPECT_TRUE(visible) << "the window is shown first";
  EXPECT_EQ(yearsListed, 0) << "the message comes before the calendar is built";
  EXPECT_EQ(TextOf("localTime"), "本地时间");
  EXPECT_TRUE(Button("setClockButton")->isEnabled());

  EXPECT_EQ(TextOf("dayCount"), "9843");
  TypeYear("year1", "2001");
  EXPECT_EQ(TextOf("weekday1"), "1");
  EXPECT_EQ(TextOf("dayCount"), DaysBetween(2001, 1, 1, 2026, 12, 13));
  Tick();
  EXPECT_EQ(TextOf("localTime"), "2026-12-13  01:00:00");
  EXPECT_EQ(dialogs.Shown().size(), 1u) << "the only message the tool ever shows";
}

TEST_F(TimeToolTest, NothingHappensBeforeTheCalendarIsReady) {
  Combo("year1")->setEditText("2a0b2");
  EXPECT_EQ(Combo("year1")->currentText(), "2a0b2") << "not cleaned";
  EXPECT_EQ(Combo("year2")->currentText(), "") << "not filled in";
  EXPECT_EQ(TextOf("weekday1"), "");
  EXPECT_EQ(TextOf("dayCount"), "");
}

TEST_F(TimeToolTest, EnteredYearsAreCleanedAndCountAsTheirNumber) {
  Load();
  struct Case {
    const char *entered;
    bool keyByKey; // else pasted in one edit
    const char *kept;
    int year;
  } cases[] = {
      {"2a0b2", true, "202", 202},
      {"abc", true, "1", 1},
      {"12345", true, "10000", 10000},
      {"0", true, "1", 1},
      // Each key is cleaned as it comes: the first 0 already becomes 1.
      {"000", true, "100", 100},
      {"000", false, "1", 1},
      {"0012", false, "0012", 12},
      {"２０２６年", false, "1", 1},
  };
  for (const Case &c : cases) {
    if (c.keyByKey)
      TypeYear("year1", c.entered);
    else
      PasteYear("year1", QString::fromUtf8(c.entered));
    EXPECT_EQ(Combo("year1")->currentText(), c.kept) << c.entered;
    EXPECT_EQ(TextOf("weekday1"), WeekdayOf(c.year, 1, 1)) << c.entered;
    EXPECT_EQ(TextOf("dayCount"), DaysBetween(c.year, 1, 1, 2026, 12, 13)) << c.entered;
  }
  // 31 December 10000 is a Sunday.
  TypeYear("year2", "10000");
  Select("day2", 31);
  EXPECT_EQ(TextOf("weekday2"), "0");
}

TEST_F(TimeToolTest, APastedYearCountsWholeHoweverLongItsText) {
  Load();
  const int limit = Combo("year1")->lineEdit()->maxLength();
  ASSERT_EQ(limit, 32767);
  struct Case {
    const char *what;
    QString pasted;
    QString kept;
    int year;
  } cases[] = {
      // More than 18 digits, all but four of them leading zeros.
      {"22 digits", "0000000000000000002001", "0000000000000000002001", 2001},
      {"a year after 40,000 letters", QString(40000, 'x') + "1999", "1999", 1999},
      // Leading zeros beyond the limit give way; the year stays.
      {"a year after 40,000 zeros", QString(40000, '0') + "1996", QString(limit - 4, '0') + "1996",
       1996},
      {"40,000 nines", QString(40000, '9'), "10000", 10000},
      {"40,004 letters", QString(40004, 'x'), "1", 1},
      {"a short text", "公元2001年", "2001", 2001},
  };
  for (Paste way : {Paste::CtrlV, Paste::ShiftInsert, Paste::ContextMenu, Paste::Drop})
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << ", way " << static_cast<int>(way));
      SetDate1(2000, 2, 29);
      ASSERT_EQ(Combo("day1")->currentText(), "29");
      PasteThrough(way, "year1", c.pasted);
      const QString kept = Combo("year1")->currentText();
      EXPECT_TRUE(kept == c.kept) << kept.size() << " characters: " << kept.left(8).toStdString()
                                  << "..." << kept.right(8).toStdString();
      const int day = c.year % 4 == 0 && (c.year % 100 != 0 || c.year % 400 == 0) ? 29 : 28;
      EXPECT_EQ(Combo("day1")->currentText(), QString::number(day));
      EXPECT_EQ(TextOf("weekday1"), WeekdayOf(c.year, 2, day));
      EXPECT_EQ(TextOf("dayCount"), DaysBetween(c.year, 2, day, 2026, 12, 13));
    }
  // Zeros typed in front of a year, key by key, leave it that year for the next refresh too.
  SetDate1(2001, 2, 28);
  Combo("year1")->lineEdit()->home(false);
  QTest::keyClicks(Combo("year1")->lineEdit(), QString(18, '0'));
  EXPECT_EQ(Combo("year1")->currentText(), "0000000000000000002001");
  Select("month1", 4);
  EXPECT_EQ(TextOf("weekday1"), WeekdayOf(2001, 4, 28));
  EXPECT_EQ(TextOf("dayCount"), DaysBetween(2001, 4, 28, 2026, 12, 13));
}

TEST_F(TimeToolTest, DeletingAYearChangesNothingOnItsDate) {
  Load();
  TypeYear("year1", "2001");
  const QString weekday = TextOf("weekday1");
  const QString days = TextOf("dayCount");
  Combo("year1")->lineEdit()->clear();
  EXPECT_EQ(Combo("year1")->currentText(), "");
  EXPECT_EQ(TextOf("weekday1"), weekday);
  EXPECT_EQ(TextOf("dayCount"), days);
  EXPECT_EQ(Combo("year2")->currentText(), "2026");

  // With the other year box empty too, that box gets "1"; its own change handler then fills in this
  // one, which the handlers nest into.
  Combo("year2")->lineEdit()->clear();
  EXPECT_EQ(Combo("year1")->currentText(), "1");
  EXPECT_EQ(Combo("year2")->currentText(), "1");
  EXPECT_EQ(TextOf("weekday1"), WeekdayOf(1, 1, 1));
  EXPECT_EQ(TextOf("weekday2"), WeekdayOf(1, 12, 13));
  EXPECT_EQ(TextOf("dayCount"), DaysBetween(1, 1, 1, 1, 12, 13));
}

TEST_F(TimeToolTest, AYearBoxsListStepsOnFromTheYearInTheBox) {
  Load();
  // The start-up wrote "2000" as text; the list opens there, and nothing runs for that.
  auto *years = Combo("year1");
  years->showPopup();
  EXPECT_EQ(years->view()->currentIndex().row(), 1999);
  years->hidePopup();
  EXPECT_EQ(years->currentText(), "2000");
  EXPECT_EQ(TextOf("weekday1"), "6");

  // A year chosen from the list with the arrow key refreshes its date.
  years->setFocus();
  QTest::keyClick(years, Qt::Key_Down);
  EXPECT_EQ(years->currentText(), "2001");
  EXPECT_EQ(TextOf("weekday1"), "1");
  EXPECT_EQ(TextOf("dayCount"), DaysBetween(2001, 1, 1, 2026, 12, 13));

  PasteYear("year1", "1999");
  QTest::keyClick(years, Qt::Key_Up);
  EXPECT_EQ(years->currentText(), "1998");
  EXPECT_EQ(TextOf("weekday1"), WeekdayOf(1998, 1, 1));
}

TEST_F(TimeToolTest, DaysAMonthLacksAreCorrectedThroughTheDayListsOwnHandler) {
  Load();
  struct Case {
    int year, month, day, shownDay;
  } cases[] = {
      {1900, 2, 29, 28}, {2000, 2, 29, 29}, {2001, 2, 30, 28},
      {2026, 4, 31, 30}, {2026, 3, 31, 31}, {2000, 2, 31, 29},
  };
  for (const Case &c : cases) {
    SetDate1(c.year, c.month, c.day);
    EXPECT_EQ(Combo("day1")->currentText(), QString::number(c.shownDay)) << c.year << c.month;
    EXPECT_EQ(TextOf("weekday1"), WeekdayOf(c.year, c.month, c.shownDay)) << c.year << c.month;
    EXPECT_EQ(TextOf("dayCount"), DaysBetween(c.year, c.month, c.shownDay, 2026, 12, 13))
        << c.year << c.month;
  }

  // 30 February 2001 shows the weekday of the day it is found at (30 March), then of 29 (29
  // March), and the day count only once 28 February is reached.
  SetDate1(2001, 2, 1);
  QStringList shown;
  int counts = 0;
  QObject::connect(Find<QLineEdit>(*window, "weekday1"), &QLineEdit::textChanged,
                   [&](const QString &text) { shown.append(text); });
  QObject::connect(Find<QLineEdit>(*window, "dayCount"), &QLineEdit::textChanged,
                   [&](const QString &) { ++counts; });
  Select("day1", 30);
  EXPECT_EQ(shown,
            QStringList({WeekdayOf(2001, 3, 30), WeekdayOf(2001, 3, 29), WeekdayOf(2001, 2, 28)}));
  EXPECT_EQ(counts, 1);
}

TEST_F(TimeToolTest, AnEmptyYearBoxIsFilledAndItsDateRefreshedBeforeTheHandlerGoesOn) {
  Load();
  Combo("year2")->lineEdit()->clear();
  QStringList order;
  for (const char *box : {"dayCount", "weekday1", "weekday2"})
    QObject::connect(Find<QLineEdit>(*window, box), &QLineEdit::textChanged,
                     [&order, box](const QString &text) { order.append(box + (":" + text)); });
  Select("day1", 2);
  EXPECT_EQ(Combo("year2")->currentText(), "1");
  // Date 2 with the year 1 first, then date 1 (whose day list already shows the new day), whose
  // day count is the same again.
  EXPECT_EQ(order, QStringList({"weekday2:" + WeekdayOf(1, 12, 13),
                                "dayCount:" + DaysBetween(2000, 1, 2, 1, 12, 13),
                                "weekday1:" + WeekdayOf(2000, 1, 2)}));
}

TEST_F(TimeToolTest, FetchAsksEveryServerOnceFromOneLocalPort) {
  // Servers on all ten addresses, at the port of the first.
  std::vector<std::unique_ptr<LoopbackTimeServer>> others;
  for (int i = 2; i <= 10; ++i) {
    others.push_back(
        std::make_unique<LoopbackTimeServer>(QStringLiteral("127.0.0.%1").arg(i), server.Port()));
    ASSERT_TRUE(others.back()->IsBound()) << i;
  }
  Load();
  std::vector<const LoopbackTimeServer *> all{&server};
  for (const auto &other : others)
    all.push_back(other.get());
  for (std::size_t fetches = 1; fetches <= 2; ++fetches) {
    Button("fetchButton")->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return std::all_of(all.begin(), all.end(),
                             [&](auto *s) { return s->Requests().size() == fetches; });
        },
        5000));
    for (const LoopbackTimeServer *s : all) {
      const auto &request = s->Requests().back();
      EXPECT_EQ(request.payload, "127.0.0.2");
      EXPECT_EQ(request.fromPort, Socket()->localPort());
    }
  }
  EXPECT_NE(Socket()->localPort(), 0);
}

TEST_F(TimeToolTest, TheFirstValidReplyShowsAtEachTickAsLocalTime) {
  Load();
  server.SetReplies({TimeReply(Reply2014), TimeReply(Reply2014 + 3600)});
  FetchAnswered();
  EXPECT_EQ(TextOf("networkTime"), "网络时间") << "until the next tick";
  Tick();
  EXPECT_EQ(TextOf("networkTime"), "2014-01-30  00:00:01") << "the second reply is dropped";
  EXPECT_TRUE(Button("setClockButton")->isEnabled());
  EXPECT_EQ(TextOf("localTime"), "2026-12-13  01:00:00");
  Tick();
  EXPECT_EQ(TextOf("networkTime"), "2014-01-30  00:00:02");

  // A new fetch starts over: the box keeps its text until the next valid reply.
  server.SetReplies({TimeReply(0xFFFFFFFFu)});
  FetchAnswered();
  server.SetReplies({});
  Tick();
  EXPECT_EQ(TextOf("networkTime"), "2036-02-07  14:28:16");
}

TEST_F(TimeToolTest, RepliesOfAnotherSizeOrSenderAndZeroTimesAreDropped) {
  LoopbackTimeServer otherPort(QStringLiteral("127.0.0.1"));
  LoopbackTimeServer otherAddress(QStringLiteral("127.0.0.11"), server.Port());
  ASSERT_TRUE(otherPort.IsBound());
  ASSERT_TRUE(otherAddress.IsBound());
  struct Case {
    const char *what;
    LoopbackTimeServer *from;
    QByteArray reply;
  } cases[] = {
      {"3 bytes", &server, QByteArray::fromHex("D693A4")},
      {"5 bytes", &server, QByteArray::fromHex("D693A40000")},
      {"four zero bytes", &server, QByteArray::fromHex("00000000")},
      {"from another port", &otherPort, TimeReply(Reply2014)},
      {"from an address not listed", &otherAddress, TimeReply(Reply2014)},
  };
  RegisterEngine();
  for (const Case &c : cases) {
    quil::test::ScriptedDialogs boxes;
    window = NewWindow(boxes);
    window->Open();
    Button("fetchButton")->click();
    const quint16 toolPort = Socket()->localPort();
    Deliver([&] { c.from->SendTo(c.reply, QHostAddress::LocalHost, toolPort); });
    Tick();
    EXPECT_EQ(TextOf("networkTime"), "网络时间") << c.what;
    EXPECT_FALSE(Button("setClockButton")->isEnabled()) << c.what;
    // The way stays free for a valid reply.
    Deliver([&] { server.SendTo(TimeReply(Reply2014), QHostAddress::LocalHost, toolPort); });
    Tick();
    EXPECT_EQ(TextOf("networkTime"), "2014-01-30  00:00:01") << c.what;
  }
}

TEST_F(TimeToolTest, SetClockRequestIsCarriedOutAtTheNextTickThatHoldsATime) {
  Load();
  // Pressed before any time is held: no effect at any later tick.
  Button("setClockButton")->click();
  server.SetReplies({TimeReply(Reply2014)});
  FetchAnswered();
  Tick();
  Tick();
  EXPECT_TRUE(clock.Settings().empty());

  // Pressed while a time is held: the next tick sets the UTC of the advanced time, with the
  // millisecond of the start-up's reading, and the local box already shows the new clock.
  Button("setClockButton")->click();
  Tick();
  ASSERT_EQ(clock.Settings().size(), 1u);
  const platform::LocalTime set = clock.Settings()[0];
  EXPECT_EQ(ClockText(set), "2014-01-29  16:00:03");
  EXPECT_EQ(set.millisecond, 789);
  EXPECT_EQ(TextOf("networkTime"), "2014-01-30  00:00:03");
  EXPECT_EQ(TextOf("localTime"), "2014-01-30  00:00:03");
  Tick();
  EXPECT_EQ(clock.Settings().size(), 1u) << "one request, one setting";

  // A request waits across a new fetch until a time is held again.
  Button("setClockButton")->click();
  server.SetReplies({});
  Button("fetchButton")->click();
  Tick();
  EXPECT_FALSE(Button("setClockButton")->isEnabled());
  EXPECT_EQ(TextOf("networkTime"), "2014-01-30  00:00:04") << "kept until a time arrives";
  EXPECT_EQ(clock.Settings().size(), 1u);
  const quint16 toolPort = Socket()->localPort();
  Deliver([&] { server.SendTo(TimeReply(0xFFFFFFFFu), QHostAddress::LocalHost, toolPort); });
  Tick();
  ASSERT_EQ(clock.Settings().size(), 2u);
  EXPECT_EQ(ClockText(clock.Settings()[1]), "2036-02-07  06:28:16");
}

} // namespace
} // namespace quil::timecal
