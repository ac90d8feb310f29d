// The media calendar of a chat against the TDLib stand-in, its calendar answers scripted per
// from_message_id as TDLib pages them (the days of the newest month or two before the message
// asked from), on the window's ManualClock (14 November 2023).

#include "app/features/chat/viewers/media_calendar.h"

#include "app/core/theme.h"
#include "app/features/chat/media_window.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/picture_cache.h"
#include "app/widgets/theme_style.h"
#include "support/log_capture.h"
#include "support/render_png.h"
#include "tdlib_ex/td_api.h"

#include <QDateTime>
#include <QDir>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <any>
#include <map>
#include <optional>

namespace norvel::testing::media_calendar_test {
namespace {

// Opens the calendar screen in a window whose calendar requests are answered from a table, then
// checks which pages it asks for and what months, totals and states it shows. A test fills `pages`
// and `failures`, keyed by the message asked from, calls `openCalendar`, and reads the screen once
// the requests have stopped. Scrolls and clicks follow, each settled before the next check. Helper
// functions of the calendar (month list, month totals, leading blanks, headings) are also called
// directly with small inputs. The last test renders the list and the other states to pictures.
constexpr std::int64_t kChat = 2;

// Noon local time of a day.
std::int32_t noon(int y, int m, int d) {
  // Noon keeps the moment twelve hours from either end of the day, so the date read back in local
  // time is the same day even where the clocks change. The cast matches the 32-bit dates of the
  // messages.
  return static_cast<std::int32_t>(QDateTime(QDate(y, m, d), QTime(12, 0)).toSecsSinceEpoch());
}

// The file id is the message id modulo 100000, because message ids made by `idOf` are too large
// for a comfortable 32-bit file id. For example, `idOf(9)` is 9437184 and gives file 37184.
Json photoMessage(std::int64_t id, std::int32_t date) {
  Json size = {{"@type", "photoSize"},
               {"type", "s"},
               {"photo", si::file({.id = static_cast<std::int32_t>(id % 100000), .size = 900})},
               {"width", 160},
               {"height", 120},
               {"progressive_sizes", Json::array()}};
  Json content = {
      {"@type", "messagePhoto"},
      {"photo",
       {{"@type", "photo"}, {"has_stickers", false}, {"minithumbnail", nullptr}, {"sizes", Json::array({size})}}},
      {"video", nullptr},
      {"caption", si::formattedText("")},
      {"show_caption_above_media", false},
      {"has_spoiler", false},
      {"is_secret", false}};
  return si::message({.id = id, .chatId = kChat, .senderUserId = 2, .date = date, .content = content});
}

// `count` is how many items the day holds, while just one message stands for it. A count above one
// is what puts a badge on the day.
Json day(std::int64_t id, std::int32_t date, int count = 1) {
  return {{"@type", "messageCalendarDay"}, {"total_count", count}, {"message", photoMessage(id, date)}};
}

// `total` is the count for the whole chat and is independent of the days on this page, so a page
// may hold two days and still report nine items.
Json calendar(std::vector<Json> days, int total) {
  return {{"@type", "messageCalendar"}, {"total_count", total}, {"days", days}};
}

// The calendar screen on a 420 × 800 window; `pages` answers getChatMessageCalendar by its
// from_message_id (an error when the value is a string: "400 CHAT_NOT_FOUND").
struct CalendarWindow : MediaWindow {
  // Key 0 is the first request. Each later key is the id the screen is expected to continue from,
  // which is how a test lays out a chain of pages.
  std::map<std::int64_t, Json> pages;
  // Looked up before `pages`, so one entry can make a scripted page fail, and clearing the map
  // lets the next try through.
  std::map<std::int64_t, std::string> failures;
  // The outer optional is set once the push has returned; the `any` inside holds what the page
  // closed with and may be empty.
  std::optional<std::any> result;
  // Set after `result`, so a test that sees true can read the result.
  bool closed = false;
  bool holdCalendar = false;  // the requests wait for an answer that never comes
  int total = 0;              // the total_count of the pages not scripted

  // The layout has no margins, so the screen gets the window's full size. How many pages are asked
  // without a scroll depends on that height.
  CalendarWindow() {
    MediaWindow::open();
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scope->rootNavigator());
    td.standIn().handle("getChatMessageCalendar", [this](int, const Json& request) -> std::optional<Json> {
      // Passes the request on to the rules set with `on`, so this flag needs a `hold` rule beside
      // it to keep the request waiting.
      if (holdCalendar) return std::nullopt;
      const std::int64_t from = request.value("from_message_id", std::int64_t{0});
      if (const auto f = failures.find(from); f != failures.end()) return si::error(400, f->second);
      if (const auto p = pages.find(from); p != pages.end()) return p->second;
      // A page nobody scripted is empty, which the screen takes as the end of the media.
      // Forgetting a page therefore shortens the list instead of hanging the test.
      return calendar({}, total);
    });
  }
  // Closes the window while the members here still exist. The base class is destroyed after them,
  // and both the handler and the coroutine use them through `this`.
  ~CalendarWindow() { close(); }

  MediaCalendarScreen* openCalendar(QSize size = {420, 800}) {
    // Sized and shown before the push, so the first layout of the screen already has the final
    // height and paging starts from it.
    window->resize(size);
    window->show();
    auto* screen = new MediaCalendarScreen(*container, kChat);
    // The lambda captures nothing and takes what it needs as parameters. Parameters are copied
    // into the coroutine's frame, while captures would be gone with the temporary lambda at the
    // first suspension.
    spawn(
        [](CalendarWindow* self, Navigator* navigator, QWidget* page) -> QCoro::Task<void> {
          auto pushing = navigator->push(page);
          self->result = co_await pushing;
          self->closed = true;
        }(this, scope->rootNavigator(), screen),
        "calendar");
    settleAll();
    return screen;
  }
  // The starting ids in the order they were asked, so comparing the whole vector checks both the
  // order and that no request was repeated.
  std::vector<std::int64_t> asked() const {
    std::vector<std::int64_t> out;
    for (const auto& r : td.standIn().requests(0, "getChatMessageCalendar")) {
      out.push_back(r.request.value("from_message_id", std::int64_t{0}));
    }
    return out;
  }
  // Until the requests stop: each page answered and laid out, the next one asked.
  void settleAll() {
    // Counts requests of all types, since thumbnails and totals are loaded as well. It stops after
    // three rounds in a row without a new request; one new request sets the count back to zero.
    // The limit of 60 rounds ends the loop even if the requests never stop, so a runaway loader
    // shows up in the checks that follow.
    std::size_t seen = td.standIn().requests().size();
    for (int quiet = 0, i = 0; quiet < 3 && i < 60; ++i) {
      settle();
      const std::size_t now = td.standIn().requests().size();
      quiet = now == seen ? quiet + 1 : 0;
      seen = now;
    }
  }
};

// Server message ids in TDLib are the server's number shifted left by 20 bits. A larger n is a
// newer message: `idOf(80)` is 83886080 and comes before `idOf(90)`.
std::int64_t idOf(int n) { return static_cast<std::int64_t>(n) << 20; }

// ---- loading ---------------------------------------------------------------------------------

TEST(MediaCalendar, AChatWithoutPhotosOrVideosShowsTheEmptyText) {
  CalendarWindow w;
  w.td.standIn()
      .on("getChatSparseMessagePositions")
      .answer({{"@type", "messagePositions"}, {"total_count", 0}, {"positions", Json::array()}});
  // No calendar page is scripted, so the first answer is empty with a total of 0.
  MediaCalendarScreen* screen = w.openCalendar();
  EXPECT_TRUE(screen->exhausted());
  EXPECT_EQ(screen->bodyState(), QStringLiteral("empty"));
  EXPECT_EQ(screen->bodyText(), stringsOf(screen).t(u"media_calendar_empty"));
  EXPECT_TRUE(screen->appBar()->subtitle().isEmpty()) << "no count without media";
  // An empty first page ends the loading at once; asking again would bring the same answer.
  EXPECT_EQ(w.asked().size(), 1u);
}

// The first answer fills less than the window: the next page is asked with no scroll at all,
// and the pages go on until the list reaches 400 px below the window; the rest on scrolling.
TEST(MediaCalendar, AFirstPageThatFitsTheWindowStillPagesOn) {
  CalendarWindow w;
  // Each page is keyed by the oldest id of the page before it: 80 leads to the second page, 60 to
  // the third and 50 to the last, empty one.
  w.pages[0] = calendar({day(idOf(90), noon(2023, 11, 10)), day(idOf(80), noon(2023, 11, 2))}, 9);
  w.pages[idOf(80)] = calendar({day(idOf(70), noon(2023, 10, 20)), day(idOf(60), noon(2023, 9, 3))}, 9);
  w.pages[idOf(60)] = calendar({day(idOf(50), noon(2023, 7, 1))}, 9);
  w.pages[idOf(50)] = calendar({}, 9);
  MediaCalendarScreen* screen = w.openCalendar();
  ASSERT_GE(w.asked().size(), 2u);
  EXPECT_EQ(w.asked()[1], idOf(80)) << "the second page without a scroll";
  EXPECT_FALSE(screen->exhausted());
  // The spinner row stays as long as more pages may come, even while no request is running.
  EXPECT_TRUE(screen->spinnerRowShown());
  QScrollBar* bar = screen->list()->verticalScrollBar();
  ASSERT_GE(bar->maximum(), MediaCalendarScreen::kPageAhead) << "the months reach below the window";
  // Each scroll to the bottom can bring in months and so move the bottom further down, hence the
  // loop. Four rounds are more than the pages left, so the loop ends through `exhausted()`.
  for (int i = 0; i < 4 && !screen->exhausted(); ++i) {
    bar->setValue(bar->maximum());
    w.settleAll();
  }
  EXPECT_EQ(w.asked(), (std::vector<std::int64_t>{0, idOf(80), idOf(60), idOf(50)}));
  EXPECT_TRUE(screen->exhausted()) << "the last page came back empty";
  EXPECT_FALSE(screen->spinnerRowShown());
  // August has no media in any page, yet it is counted, since the months run without gaps.
  EXPECT_EQ(screen->months().size(), 5u) << "November back to July";
  EXPECT_EQ(screen->appBar()->subtitle(), stringsOf(screen).count(u"media_count", 9));
}

TEST(MediaCalendar, AnAnswerThatDoesNotStepBackEndsTheLoading) {
  CalendarWindow w;
  w.pages[0] = calendar({day(idOf(90), noon(2023, 11, 10))}, 3);
  // TDLib answers the oldest page again, from the message asked from.
  w.pages[idOf(90)] = calendar({day(idOf(90), noon(2023, 11, 10))}, 3);
  MediaCalendarScreen* screen = w.openCalendar();
  // The second answer holds nothing older than `idOf(90)`. Going on from it would ask for the same
  // page forever, so loading stops here after two requests.
  EXPECT_EQ(w.asked(), (std::vector<std::int64_t>{0, idOf(90)}));
  EXPECT_TRUE(screen->exhausted());
  EXPECT_FALSE(screen->spinnerRowShown());
  // The repeated day must not add a second November.
  EXPECT_EQ(screen->model()->rowCount(), 1);
}

// The error of the first request is shown as the person's text, never as the exception's.
TEST(MediaCalendar, AFirstRequestThatFailsShowsTheUserFacingText) {
  // Created before the window, so that what is logged while opening is captured too.
  test::LogCapture log;
  CalendarWindow w;
  w.failures[0] = "CHAT_NOT_FOUND";
  MediaCalendarScreen* screen = w.openCalendar();
  EXPECT_EQ(screen->bodyState(), QStringLiteral("error"));
  EXPECT_FALSE(screen->bodyText().isEmpty());
  EXPECT_FALSE(screen->bodyText().contains(QStringLiteral("TdException")));
  EXPECT_FALSE(screen->bodyText().contains(QStringLiteral("getChatMessageCalendar")));
  EXPECT_EQ(screen->bodyText(), QStringLiteral("CHAT NOT FOUND")) << "the message, spaced, without a text of its own";
  EXPECT_TRUE(log.contains("TdException")) << "the raw form goes to the debug log";
  // The settling inside `openCalendar` gives a retry several rounds to appear, so a count of one
  // means none was made.
  EXPECT_EQ(w.asked().size(), 1u) << "no loop of retries";
}

// A failure after some days keeps the months and the spinner row; a layout does not ask again,
// a scroll does.
TEST(MediaCalendar, AFailureAfterSomeDaysKeepsTheMonthsAndAScrollRetries) {
  CalendarWindow w;
  std::vector<Json> recent;
  // Fourteen days from 14 back to 1 November, with ids from 199 down to 186, so the next page is
  // asked from `idOf(186)`.
  for (int d = 1; d <= 14; ++d) recent.push_back(day(idOf(200 - d), noon(2023, 11, 15 - d)));
  std::vector<Json> older;
  for (int m = 10; m >= 1; --m) older.push_back(day(idOf(150 - m), noon(2023, m, 5)));
  w.pages[0] = calendar(recent, 40);
  w.pages[idOf(186)] = calendar(older, 40);
  w.failures[idOf(140)] = "NETWORK_ERROR";
  MediaCalendarScreen* screen = w.openCalendar();
  ASSERT_GE(w.asked().size(), 2u);
  QScrollBar* bar = screen->list()->verticalScrollBar();
  // Whether the third request has already gone out depends on how far the months reach below the
  // window. If it has not, a scroll to the bottom brings it on.
  if (w.asked().size() == 2) {
    bar->setValue(bar->maximum());
    w.settleAll();
  }
  // The third request starts at `idOf(140)`, the lowest id among the second page's ten days, and
  // is the one scripted to fail.
  ASSERT_EQ(w.asked(), (std::vector<std::int64_t>{0, idOf(186), idOf(140)}));
  EXPECT_TRUE(screen->hasError());
  // With months already loaded, an error does not replace the list. The error text is for a
  // failure with nothing to show.
  EXPECT_EQ(screen->bodyState(), QStringLiteral("list"));
  EXPECT_EQ(screen->months().size(), 11u);
  EXPECT_TRUE(screen->spinnerRowShown());
  // A height changed by 10 pixels forces a new layout while the scroll position is left alone.
  screen->resize(screen->width(), screen->height() - 10);
  w.settleAll();
  EXPECT_EQ(w.asked().size(), 3u) << "a layout does not retry a failure";
  // With the failure gone, `idOf(140)` has no page of its own and gets the empty one, so the retry
  // also ends the loading.
  w.failures.clear();
  // One less than the maximum, because a scroll bar sends no change signal when it is set to the
  // value it already has, and it may be at the bottom.
  bar->setValue(bar->maximum() - 1);
  w.settleAll();
  ASSERT_EQ(w.asked().size(), 4u);
  EXPECT_EQ(w.asked().back(), idOf(140));
  EXPECT_TRUE(screen->exhausted());
  EXPECT_FALSE(screen->spinnerRowShown());
}

// ---- month totals ----------------------------------------------------------------------------

TEST(MediaCalendar, SparsePositionsSpanToTheNextSampleAndTheLastToTheTotal) {
  // Positions 1 and 40 in October, 90 in September, 120 media in all; given out of order.
  const auto positions = td_api::MessagePositions::fromJson(
      {{"@type", "messagePositions"},
       {"total_count", 120},
       {"positions",
        Json::array(
            {Json{{"@type", "messagePosition"}, {"position", 90}, {"message_id", 3}, {"date", noon(2023, 9, 2)}},
             Json{{"@type", "messagePosition"}, {"position", 1}, {"message_id", 1}, {"date", noon(2023, 10, 30)}},
             Json{{"@type", "messagePosition"}, {"position", 40}, {"message_id", 2}, {"date", noon(2023, 10, 3)}}})}});
  // Sorted by position, October gets 40 - 1 = 39 and 90 - 40 = 50, together 89, and September gets
  // 120 - 90 = 30. The keys are year times 100 plus month.
  EXPECT_EQ(calendarMonthTotals(*positions), (std::map<int, int>{{202310, 89}, {202309, 30}}));

  CalendarWindow w;
  w.pages[0] = calendar({day(idOf(9), noon(2023, 10, 30)), day(idOf(5), noon(2023, 9, 2))}, 120);
  w.td.standIn().on("getChatSparseMessagePositions").answer(positions->toJson());
  MediaCalendarScreen* screen = w.openCalendar();
  // The same totals through the screen, so the request, the parsing and the function are checked
  // together.
  EXPECT_EQ(screen->monthTotals(), (std::map<int, int>{{202310, 89}, {202309, 30}}));
  const auto request = w.td.standIn().lastRequest("getChatSparseMessagePositions")->request;
  EXPECT_EQ(request.value("limit", 0), 100);
}

TEST(MediaCalendar, FailedSparsePositionsLeaveTheMonthsWithoutTotals) {
  test::LogCapture log;
  CalendarWindow w;
  w.pages[0] = calendar({day(idOf(9), noon(2023, 10, 30))}, 1);
  w.td.standIn().on("getChatSparseMessagePositions").fail(400, "FILTER_NOT_SUPPORTED");
  MediaCalendarScreen* screen = w.openCalendar();
  // Totals are an extra: their failure goes to the log, and the list stays as it is.
  EXPECT_TRUE(screen->monthTotals().empty());
  EXPECT_TRUE(log.contains("sparse positions failed: "));
  EXPECT_EQ(screen->bodyState(), QStringLiteral("list"));
}

// ---- months and days -------------------------------------------------------------------------

TEST(MediaCalendar, MonthsWithoutMediaBetweenTwoWithMediaAreListed) {
  // The second argument is the oldest day written as year, month and day in one number. The result
  // runs from the current month back to that day's month, newest first, each as the first of the
  // month.
  EXPECT_EQ(calendarMonths(QDate(2023, 11, 14), 20230815),
            (std::vector<QDate>{QDate(2023, 11, 1), QDate(2023, 10, 1), QDate(2023, 9, 1), QDate(2023, 8, 1)}));
  // Starts on 29 February and crosses a new year, two places where stepping back month by month
  // could go wrong.
  EXPECT_EQ(calendarMonths(QDate(2024, 2, 29), 20231231),
            (std::vector<QDate>{QDate(2024, 2, 1), QDate(2024, 1, 1), QDate(2023, 12, 1)}));
  // Zero means no day is known yet, so there are no months to list.
  EXPECT_TRUE(calendarMonths(QDate(2023, 11, 14), 0).empty());

  CalendarWindow w;
  w.pages[0] = calendar({day(idOf(9), noon(2023, 11, 3)), day(idOf(5), noon(2023, 9, 2))}, 2);
  MediaCalendarScreen* screen = w.openCalendar();
  ASSERT_EQ(screen->model()->rowCount(), 3);
  const CalendarMonth& october = screen->model()->rowAt(1);
  EXPECT_EQ(october.first, QDate(2023, 10, 1));
  // A month without media still has a slot for each of its days, all null, so day numbers can be
  // drawn and looked up without a special case.
  EXPECT_EQ(october.days.size(), 31u);
  EXPECT_TRUE(std::all_of(october.days.begin(), october.days.end(), [](const auto& d) { return d == nullptr; }));
}

TEST(MediaCalendar, WeeksStartOnMonday) {
  struct Case {
    QDate first;
    int blanks;
  };
  // October 2023 starts on a Sunday, May 2023 on a Monday, November 2023 on a Wednesday.
  for (const Case c : {Case{QDate(2023, 10, 1), 6}, Case{QDate(2023, 5, 1), 0}, Case{QDate(2023, 11, 1), 2}}) {
    EXPECT_EQ(calendarLeadingBlanks(c.first), c.blanks) << c.first.toString(Qt::ISODate).toStdString();
    const QRect row(0, 0, 420, 600);
    const QRectF one = MediaCalendarDelegate::cellRect(row, c.first, 1);
    // Moving the first day back by the blanks gives a Monday (1 October 2023 less 6 days is 25
    // September), so day 1 of that made-up month lies in the leftmost column and serves as the
    // zero point.
    const QRectF monday = MediaCalendarDelegate::cellRect(row, c.first.addDays(-c.blanks), 1);
    // Each blank is one cell and one gap wide, so October's first day lies six such steps to the
    // right.
    EXPECT_NEAR(one.left() - monday.left(), c.blanks * (one.width() + MediaCalendarDelegate::kSpacing), 0.01);
  }
}

// A day of three items carries the badge "3" inside its cell, and a click on it closes the
// screen with that day's message.
TEST(MediaCalendar, ABusyDayShowsItsBadgeAndAClickReturnsItsMessage) {
  CalendarWindow w;
  w.pages[0] = calendar({day(idOf(9), noon(2023, 11, 8), 3), day(idOf(7), noon(2023, 11, 6), 1)}, 4);
  MediaCalendarScreen* screen = w.openCalendar();
  ASSERT_EQ(screen->model()->rowCount(), 1);
  CalendarListView* list = screen->list();
  // The row's rectangle is in viewport coordinates, so the cells computed from it fit both the
  // grabbed picture and the mouse clicks.
  const QRect row = list->visualRect(screen->model()->index(0));
  const QDate november(2023, 11, 1);
  const QRectF busy = MediaCalendarDelegate::cellRect(row, november, 8);
  const QRectF single = MediaCalendarDelegate::cellRect(row, november, 6);
  const QImage shot = list->viewport()->grab().toImage();
  const QColor badge = themeOf(screen).scheme.primary;
  // The badge's colour in the top-right corner of the busy cell, not in the single day's.
  const auto badgeIn = [&](const QRectF& cell) {
    // The grabbed picture is in device pixels while cells are in logical ones. At a ratio of 2 the
    // probe has to be doubled to hit the same spot.
    const double dpr = shot.devicePixelRatio();
    const QPointF probe(cell.right() - 6, cell.top() + 3);
    return QColor(shot.pixel((probe * dpr).toPoint())) == badge;
  };
  EXPECT_TRUE(badgeIn(busy));
  EXPECT_FALSE(badgeIn(single));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, busy.center().toPoint());
  w.settleAll();
  ASSERT_TRUE(w.closed);
  // A page closed by going back would also set `closed`, so the result must be shown to hold a
  // value before it is read.
  ASSERT_TRUE(w.result && w.result->has_value());
  // `std::any` gives its value back only for the exact type, so the screen has to close with a
  // `qint64` and not with another 64-bit integer type; otherwise the cast throws.
  EXPECT_EQ(std::any_cast<qint64>(*w.result), idOf(9));
}

TEST(MediaCalendar, AClickOnADayWithoutMediaDoesNothing) {
  CalendarWindow w;
  w.pages[0] = calendar({day(idOf(9), noon(2023, 11, 8))}, 1);
  MediaCalendarScreen* screen = w.openCalendar();
  const QRect row = screen->list()->visualRect(screen->model()->index(0));
  // Day 9 lies right beside the day with media, so a hit test that is off by one cell would close
  // the page and be noticed.
  QTest::mouseClick(screen->list()->viewport(), Qt::LeftButton, {},
                    MediaCalendarDelegate::cellRect(row, QDate(2023, 11, 1), 9).center().toPoint());
  w.settleAll();
  EXPECT_FALSE(w.closed);
}

TEST(MediaCalendar, MonthHeadingsAreTheLanguagesOwnYearAndMonth) {
  struct Case {
    const char* language;
    QString title;
  };
  // Russian separates the year from its abbreviation with a narrow no-break space, written as an
  // escape here because it cannot be told from a plain space by eye.
  for (const Case& c : {Case{"en", QStringLiteral("November 2023")}, Case{"ru", QStringLiteral("Ноябрь 2023\u202Fг.")},
                        Case{"uz", QStringLiteral("Noyabr, 2023")}}) {
    EXPECT_EQ(calendarMonthTitle(QDate(2023, 11, 1), QString::fromLatin1(c.language)), c.title) << c.language;
  }
}

// ---- pictures --------------------------------------------------------------------------------

// Two years of a chat's photos as a person sees them: gaps, busy days, bright pictures under the
// day numbers; and the loading, empty and error states; in the three languages, both
// brightnesses, at 420 and 1000 wide. The pictures go to media_calendar_pictures/.
TEST(MediaCalendarPictures, TwoYearsAndTheOtherStates) {
  const QString dir = QDir::current().absoluteFilePath(QStringLiteral("media_calendar_pictures"));
  // Changes the environment of the whole process, so tests that run later in the same process see
  // this folder too.
  qputenv("NORVEL_PNG_DIR", dir.toUtf8());
  MediaFiles files;
  std::vector<QString> pictures;
  const QColor tones[][2] = {{QColor(255, 250, 210), QColor(140, 200, 255)},
                             {QColor(250, 250, 250), QColor(255, 230, 120)},
                             {QColor(40, 90, 60), QColor(200, 240, 180)},
                             {QColor(255, 200, 200), QColor(255, 255, 255)}};
  for (int i = 0; i < 4; ++i)
    pictures.push_back(files.poster(QStringLiteral("p%1.jpg").arg(i), {320, 320}, tones[i][0], tones[i][1]));
  // Newest first: most days empty, every seventh day busy, three months without media.
  std::vector<Json> days;
  // Ids start high and go down by 8 for each day, so the list runs from newest to oldest as a real
  // answer would.
  std::int64_t id = idOf(5000);
  for (int back = 0; back < 24; ++back) {
    // Leaves out July and June 2023 and November 2022: two neighbouring empty months and a single
    // one.
    if (back == 4 || back == 5 || back == 12) continue;
    const QDate month = QDate(2023, 11, 1).addMonths(-back);
    // Steps back three to five days at a time, depending on the day and the month, so the filled
    // cells form no regular pattern.
    for (int d = month.daysInMonth(); d >= 1; d -= 3 + (d + back) % 3) {
      // Keeps November within the days before the window's clock, 14 November.
      if (back == 0 && d > 13) continue;
      // Busy days hold 2 to 10 items. For 20 October, d + back is 21, which divides by 7, so the
      // count is 2 + 20 % 9 = 4.
      Json entry = day(id, noon(month.year(), month.month(), d), (d + back) % 7 == 0 ? 2 + d % 9 : 1);
      const std::size_t which = static_cast<std::size_t>(d + back) % pictures.size();
      // Replaces the photo with a file already complete on disk, so no download has to be
      // scripted. Ids drop by 8 and 9973 is prime, so file ids would repeat only after 9973 days.
      entry["message"]["content"]["photo"]["sizes"][0]["photo"] =
          completeFile(static_cast<std::int32_t>(60'000 + id % 9973), 9000, pictures[which]);
      days.push_back(std::move(entry));
      id -= 8;
    }
  }
  for (const char* language : {"uz", "ru", "en"}) {
    for (const int width : {420, 1000}) {
      for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        const QString name = QStringLiteral("calendar_%1_%2_%3")
                                 .arg(QString::fromLatin1(language),
                                      brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                      QString::number(width));
        SCOPED_TRACE(name.toStdString());
        const QSize size(width, 800);
        const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
        // Called before `openCalendar`, so the screen is built with the theme and the language
        // instead of being changed afterwards.
        const auto dress = [&](CalendarWindow& w) {
          w.scope->setTheme(theme);
          w.scope->setStrings(Strings(QString::fromLatin1(language)));
          applyTheme(theme, w.window.get());
        };
        {
          CalendarWindow w;
          dress(w);
          w.pages[0] = calendar(days, 400);
          // The page after the scripted one is empty but still reports 400, so the count under the
          // title does not fall to zero.
          w.total = 400;
          // With a total of 400 these samples give November 22, October 127 and March 251; the
          // months between them get no total.
          w.td.standIn()
              .on("getChatSparseMessagePositions")
              .answer({{"@type", "messagePositions"},
                       {"total_count", 400},
                       {"positions", Json::array({Json{{"@type", "messagePosition"},
                                                       {"position", 1},
                                                       {"message_id", 9},
                                                       {"date", noon(2023, 11, 12)}},
                                                  Json{{"@type", "messagePosition"},
                                                       {"position", 23},
                                                       {"message_id", 8},
                                                       {"date", noon(2023, 10, 2)}},
                                                  Json{{"@type", "messagePosition"},
                                                       {"position", 150},
                                                       {"message_id", 7},
                                                       {"date", noon(2023, 3, 2)}}})}});
          MediaCalendarScreen* screen = w.openCalendar(size);
          // The thumbnails in sight, asked for by a paint and decoded off the UI thread.
          const auto picturesIn = [&] {
            (void)w.window->grab();
            const std::shared_ptr<PictureCache> pictures = w.container->read(pictureCacheProvider);
            (void)QTest::qWaitFor([&] { return pictures == nullptr || pictures->decodesRunning() == 0; }, 10000);
            // Decoded pictures may lead to further requests, so the window settles again before it
            // is rendered.
            w.settleAll();
          };
          picturesIn();
          ASSERT_FALSE(renderPng(w.window.get(), size, name + QStringLiteral("_list")).isNull());
          screen->list()->verticalScrollBar()->setValue(screen->list()->verticalScrollBar()->maximum() / 2);
          // Scrolling brings other days into sight whose thumbnails have not been painted yet, so
          // the wait is needed a second time.
          picturesIn();
          ASSERT_FALSE(renderPng(w.window.get(), size, name + QStringLiteral("_middle")).isNull());
        }
        {
          CalendarWindow w;
          dress(w);
          w.holdCalendar = true;
          // The flag makes the handler step aside and this rule keeps the request open, which
          // holds the screen in its loading state while it is rendered.
          w.td.standIn().on("getChatMessageCalendar").hold();
          w.openCalendar(size);
          ASSERT_FALSE(renderPng(w.window.get(), size, name + QStringLiteral("_loading")).isNull());
        }
        {
          CalendarWindow w;
          dress(w);
          w.openCalendar(size);
          ASSERT_FALSE(renderPng(w.window.get(), size, name + QStringLiteral("_empty")).isNull());
        }
        {
          CalendarWindow w;
          dress(w);
          w.failures[0] = "CHAT_NOT_FOUND";
          w.openCalendar(size);
          ASSERT_FALSE(renderPng(w.window.get(), size, name + QStringLiteral("_error")).isNull());
        }
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing::media_calendar_test
