#include "app/features/settings/auto_delete_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/theme.h"
#include "app/features/settings/settings_destinations.h"
#include "app/routes/settings.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/destinations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/widget_fixture.h"
#include "support/render_png.h"
#include "support/stand_in_accounts.h"

#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>

namespace norvel::testing {
namespace {

namespace si = stand_in;
using test::StandInAccounts;

// Seconds in a day, the unit in which the timer travels.
constexpr std::int64_t kDay = 86400;

// The account's timer as the stand-in keeps it: read by get, written by set (unless told to
// refuse it).
struct ServerTimer {
  std::int64_t seconds = 0;
  bool refuseSet = false;
  bool refuseGet = false;
  // Holds the attempted values in order, refused ones included.
  std::vector<std::int64_t> sets;

  // The handlers capture `this`, so the object must stay at its address while requests can arrive.
  // They read the flags when a request comes in, which lets a test flip `refuseSet` after the page
  // is open.
  void install(si::TdStandIn& standIn) {
    standIn.handle("getDefaultMessageAutoDeleteTime", [this](int, const si::Json&) -> std::optional<si::Json> {
      if (refuseGet) return si::Json{{"@type", "error"}, {"code", 500}, {"message", "INTERNAL"}};
      return si::Json{{"@type", "messageAutoDeleteTime"}, {"time", seconds}};
    });
    standIn.handle("setDefaultMessageAutoDeleteTime", [this](int, const si::Json& request) -> std::optional<si::Json> {
      const std::int64_t time = request["message_auto_delete_time"]["time"].get<std::int64_t>();
      // Recorded before the refusal is decided, so a test can see what was sent even when it
      // fails.
      sets.push_back(time);
      if (refuseSet) return si::Json{{"@type", "error"}, {"code", 400}, {"message", "TTL_PERIOD_INVALID"}};
      // Reached on success alone; a refused set leaves the old value for the next get.
      seconds = time;
      return si::Json{{"@type", "ok"}};
    });
  }
};

struct WindowOptions {
  const char* language = "en";
  bool dark = false;
  // False makes the server answer the read with an error from the start.
  bool readable = true;
};

// Wraps the typed push in a task without a result so that it can be spawned. It stays suspended
// until the push completes, and the pushed page's answer is dropped.
QCoro::Task<void> pushed(Navigator* navigator, QWidget* page) {
  auto pushing = navigator->push<bool>(page);
  co_await pushing;
}

// The page on a signed-in stand-in account, in a window as the root view builds one.
struct AutoDeleteWindow {
  StandInAccounts td;
  ServerTimer server;
  std::shared_ptr<TelegramAccount> account;
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  AppScope* scope = nullptr;
  Navigator* navigator = nullptr;
  SnackBarHost* snacks = nullptr;
  // Dangles once its route is removed and the page deleted; a test that removes it must hold a
  // QPointer instead.
  AutoDeleteScreen* page = nullptr;

  explicit AutoDeleteWindow(std::int64_t seconds, WindowOptions options = {}) {
    // Set before the page exists, because opening it triggers the first read.
    server.seconds = seconds;
    server.refuseGet = !options.readable;
    const bool dark = options.dark;
    const char* language = options.language;
    si::ScriptedAccount script;
    script.me = si::user({.id = 1, .firstName = "Me", .online = true});
    account = td.startSignedIn(script);
    // Installed before the page is opened, so that its first read is answered from `server`.
    server.install(StandInAccounts::standIn());
    container = std::make_unique<ProviderContainer>(std::vector<Override>{accountProvider.overrideWithValue(account)});
    scope = new AppScope(window.get(), *container, td.clock);
    const Theme theme =
        buildTheme(dark ? Brightness::Dark : Brightness::Light, QColor::fromRgba(0xFF0B7A75u), {}, false);
    applyTheme(theme, window.get());
    scope->setTheme(theme);
    scope->setStrings(Strings(QString::fromLatin1(language)));
    navigator = new Navigator;
    navigator->setHome(new QWidget);
    scope->setRootNavigator(navigator);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(navigator);
    snacks = new SnackBarHost(window.get(), td.clock);
    scope->setSnackBarHost(snacks);
    window->resize(420, 760);
    window->show();
    page = new AutoDeleteScreen(*container, navigator);
    spawn(pushed(navigator, page), "open the page");
    settle();
  }
  // The page and the other widgets use the container, and the container holds the account, so they
  // are released in that order.
  ~AutoDeleteWindow() {
    window.reset();
    container.reset();
    account.reset();
  }

  void settle() {
    StandInAccounts::settle();
    spinEvents();
  }
  // Which radio rows are marked, in order.
  std::vector<bool> marks() const {
    std::vector<bool> out;
    // A row counts when it is both on and visible, so the hidden extra row gives false even if it
    // were on. A 7-day timer gives {false, false, true, false, false}.
    for (SettingsRow* row : page->timerRows()) out.push_back(row->isOn() && row->isVisible());
    return out;
  }
  // Counts from the start of the log, the read on opening included, so tests compare against a
  // count taken earlier.
  int reads() const {
    return static_cast<int>(StandInAccounts::standIn().requests(0, "getDefaultMessageAutoDeleteTime").size());
  }
  QString t(QStringView key) const { return Strings(QStringLiteral("en")).t(key); }
};

// Weeks are used just for exact multiples of 7: 14 days are "2 weeks" but 8 stay "8 days". From 30
// days on, months of 30 days are counted and the rest dropped, so 31 days are "1 month" and 364
// are "12 months" (364 / 30 = 12.1). At 365 days the label turns to years.
TEST(AutoDeleteLabel, ReadsThePeriodInTheLargestWholeUnit) {
  struct Case {
    std::int64_t days;
    const char* language;
    const char* text;
  };
  const Case cases[] = {
      {1, "en", "1 day"},       {2, "en", "2 days"},   {6, "en", "6 days"},    {7, "en", "1 week"},
      {8, "en", "8 days"},      {14, "en", "2 weeks"}, {21, "en", "3 weeks"},  {29, "en", "29 days"},
      {30, "en", "1 month"},    {31, "en", "1 month"}, {60, "en", "2 months"}, {180, "en", "6 months"},
      {364, "en", "12 months"}, {365, "en", "1 year"}, {730, "en", "2 years"}, {180, "ru", "6 мес."},
      {365, "ru", "1 год"},     {14, "uz", "2 hafta"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(autoDeleteLabel(c.days * kDay, Strings(QString::fromLatin1(c.language))), QString::fromUtf8(c.text))
        << c.days << " days in " << c.language;
  }
  // Part of a day does not count.
  EXPECT_EQ(autoDeleteLabel(2 * kDay - 1, Strings(QStringLiteral("en"))), QStringLiteral("1 day"));
}

// Rows 0 to 3 are the fixed choices: off, 1 day, 1 week, 1 month. Row 4 is hidden unless the timer
// matches none of them, as with 14 days.
TEST(AutoDeleteScreen, MarksTheLoadedTimerAndAddsARowForOneThatIsNoFixedChoice) {
  {
    AutoDeleteWindow w(7 * kDay);
    EXPECT_EQ(w.marks(), (std::vector<bool>{false, false, true, false, false}));
    EXPECT_EQ(w.page->timerRows()[0]->title(), w.t(u"state_off"));
    EXPECT_EQ(w.page->timerRows()[3]->title(), QStringLiteral("After 1 month"));
    EXPECT_TRUE(w.page->timerRows()[4]->isHidden());
  }
  {
    AutoDeleteWindow w(14 * kDay);
    EXPECT_EQ(w.marks(), (std::vector<bool>{false, false, false, false, true}));
    EXPECT_EQ(w.page->timerRows()[4]->title(), QStringLiteral("After 2 weeks"));
  }
}

// Off is sent as 0 seconds. The mark moves to row 0 because the read that follows the set returns
// 0.
TEST(AutoDeleteScreen, ChoosingARowSendsItsSecondsAndReadsTheTimerBack) {
  AutoDeleteWindow w(7 * kDay);
  const int readsBefore = w.reads();
  QTest::mouseClick(w.page->timerRows()[0], Qt::LeftButton);
  w.settle();
  EXPECT_EQ(w.server.sets, (std::vector<std::int64_t>{0}));
  EXPECT_EQ(w.reads(), readsBefore + 1);
  EXPECT_EQ(w.marks(), (std::vector<bool>{true, false, false, false, false}));
}

// The server keeps 1 day, so the read after the refusal brings the mark back to row 1.
TEST(AutoDeleteScreen, ARefusedTimerIsShownAsAnErrorAndTheOldOneStaysMarked) {
  AutoDeleteWindow w(kDay);
  w.server.refuseSet = true;
  const int readsBefore = w.reads();
  QTest::mouseClick(w.page->timerRows()[3], Qt::LeftButton);
  w.settle();
  // The month row sends 31 days, 2678400 seconds, although the label already reads "1 month" from
  // 30.
  EXPECT_EQ(w.server.sets, (std::vector<std::int64_t>{31 * kDay}));
  EXPECT_EQ(w.reads(), readsBefore + 1) << "the timer is read again after a failure too";
  EXPECT_EQ(w.marks(), (std::vector<bool>{false, true, false, false, false}));
  EXPECT_FALSE(w.snacks->currentText().isEmpty()) << "the failure is shown";
}

// A failed read must not look like a timer that is off, so row 0 stays unmarked too.
TEST(AutoDeleteScreen, ATimerThatCannotBeReadMarksNoRow) {
  AutoDeleteWindow w(7 * kDay, {.readable = false});
  EXPECT_EQ(w.marks(), (std::vector<bool>{false, false, false, false, false}));
}

// The modal option list's row with `text`.
QAbstractButton* option(Navigator* navigator, const QString& text) {
  // Without a modal on top there is no option list, so a non-null result also proves that the list
  // opened.
  if (!navigator->topIsModal()) return nullptr;
  for (auto* b : navigator->top()->findChildren<QAbstractButton*>()) {
    if (b->text() == text) return b;
  }
  return nullptr;
}

// 14 days is no fixed choice, so after the read back it shows up in the extra row, index 4, with
// 1209600 seconds sent.
TEST(AutoDeleteScreen, ALongerPeriodIsPickedFromTheCustomListAndSentInSeconds) {
  AutoDeleteWindow w(0);
  QTest::mouseClick(w.page->customRow(), Qt::LeftButton);
  w.settle();
  QAbstractButton* twoWeeks = option(w.navigator, QStringLiteral("2 weeks"));
  ASSERT_NE(twoWeeks, nullptr);
  EXPECT_NE(option(w.navigator, QStringLiteral("1 year")), nullptr);
  QTest::mouseClick(twoWeeks, Qt::LeftButton);
  w.settle();
  EXPECT_EQ(w.server.sets, (std::vector<std::int64_t>{14 * kDay}));
  EXPECT_EQ(w.marks(), (std::vector<bool>{false, false, false, false, true}));
  EXPECT_EQ(w.page->timerRows()[4]->title(), QStringLiteral("After 2 weeks"));
}

TEST(AutoDeleteScreen, APeriodPickedAfterThePageClosedIsNotSent) {
  AutoDeleteWindow w(0);
  QTest::mouseClick(w.page->customRow(), Qt::LeftButton);
  w.settle();
  QAbstractButton* oneYear = option(w.navigator, QStringLiteral("1 year"));
  ASSERT_NE(oneYear, nullptr);
  // `w.page` is a plain pointer and can't be tested once the page is gone; the QPointer turns null
  // on deletion.
  QPointer<QWidget> page(w.page);
  // The page goes from under the open list (a switch of account, say).
  ASSERT_TRUE(w.navigator->removeRoute(w.page));
  w.settle();
  ASSERT_FALSE(isStillShown(page));
  // Searched for again and not taken from `oneYear`, to show that the list is still the top modal
  // after the removal.
  QAbstractButton* still = option(w.navigator, QStringLiteral("1 year"));
  ASSERT_NE(still, nullptr) << "the list stays open over the closed page";
  QTest::mouseClick(still, Qt::LeftButton);
  w.settle();
  // The pick itself goes through, but its continuation must notice that the page has closed before
  // it sends anything.
  EXPECT_TRUE(w.server.sets.empty());
}

// The page is made but never pushed, so the test owns it. `built` is declared after `w` and is
// therefore destroyed first, while the container still exists.
TEST(AutoDeleteScreen, OpensByItsNameFromTheDestinationTable) {
  AutoDeleteWindow w(0);
  DestinationTable table;
  addSettingsDestinations(table);
  ASSERT_TRUE(table.contains(QString::fromLatin1(routes::settings::AutoDelete::kName)));
  std::unique_ptr<QWidget> built(table.makePage(*w.container, w.navigator, routes::settings::AutoDelete{}));
  EXPECT_NE(dynamic_cast<AutoDeleteScreen*>(built.get()), nullptr);
}

// Renders 12 pictures: three languages, two themes and two widths. A timer of 14 days makes the
// extra row part of them.
TEST(AutoDeleteScreen, Pictures) {
  for (const char* language : {"uz", "ru", "en"}) {
    for (bool dark : {false, true}) {
      AutoDeleteWindow w(14 * kDay, {.language = language, .dark = dark});
      for (QSize size : {QSize(380, 720), QSize(1100, 760)}) {
        w.window->resize(size);
        // The resize has to be laid out before the picture is taken.
        w.settle();
        const QImage picture =
            renderPng(w.window.get(), size,
                      QStringLiteral("auto_delete_%1_%2_%3").arg(language, dark ? "dark" : "light").arg(size.width()));
        // `size` is in logical pixels and the picture in device pixels: at a ratio of 2, 380 x 720
        // becomes 760 x 1440.
        EXPECT_EQ(picture.size(), size * picture.devicePixelRatio());
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
