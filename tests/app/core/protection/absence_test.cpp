/*
 * Checks the chain that locks the program while the user is away, one stage at a time:
 * AbsenceWatch turns window, input and session events into the start of an absence, AppLock turns
 * such a start into a lock, and DesktopSessionWatch turns bus services into away reports. The
 * stages are not joined here; each test feeds its stage by hand and reads what comes out. Time
 * comes from a ManualClock that the tests advance, so limits are checked to the second, while the
 * bus tests also run the Qt event loop to let messages arrive.
 */
#include "app/core/absence_watch.h"
#include "app/core/app_lock.h"
#include "app/core/desktop_session_watch.h"
#include "app/core/secure_store.h"
#include "memory_lock_preferences.h"
#include "support/await_task.h"
#include "support/desktop_session_doubles.h"
#include "support/private_bus.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace norvel {
namespace {

using test::awaitTask;
using namespace std::chrono_literals;
using AwaySeconds = std::chrono::seconds;

// --- the absence -----------------------------------------------------------------------------

TEST(AbsenceWatch, CountsTheUsersAbsenceFromTheWindowAndTheSession) {
  // Wait moves the clock alone; the other steps each make one call on the watch.
  enum class Step { Inactive, Active, Input, SessionAway, SessionBack, Wait };
  struct Action {
    Step step;
    AwaySeconds value{0};  // the wait, or how long the session has been away
    // The absence's start after the step, in seconds from the sequence's start; none: not away.
    std::optional<int> awaySince;
  };
  struct Case {
    const char* name;
    std::vector<Action> actions;
  };
  // The earlier start wins. In the window and session case, the session reports 300 s of absence
  // at second 60, which puts its start at 60 - 300 = -240, before the window's 0. When the session
  // returns, the window's 0 is still there to fall back on.
  const Case cases[] = {
      {"another window becomes active, then the program again",
       {{Step::Inactive, {}, 0}, {Step::Wait, 30s, 0}, {Step::Active, {}, std::nullopt}}},
      {"input to the inactive window starts the absence anew",
       {{Step::Inactive, {}, 0},
        {Step::Wait, 20s, 0},
        {Step::Input, {}, 20},
        {Step::Wait, 5s, 20},
        {Step::Input, {}, 25}}},
      {"input to the active window is no absence", {{Step::Input, {}, std::nullopt}, {Step::Wait, 90s, std::nullopt}}},
      {"the session idle for two minutes while the program is active", {{Step::SessionAway, 120s, -120}}},
      {"the earlier of window and session counts; the session's return leaves the window's",
       {{Step::Inactive, {}, 0},
        {Step::Wait, 60s, 0},
        {Step::SessionAway, 300s, -240},
        {Step::SessionBack, {}, 0},
        {Step::Active, {}, std::nullopt}}},
      {"a session locked after being idle keeps the idle start",
       {{Step::SessionAway, 100s, -100}, {Step::Wait, 10s, -100}, {Step::SessionAway, 0s, -100}}},
      {"input ends the session's absence at once",
       {{Step::SessionAway, 0s, 0}, {Step::Wait, 5s, 0}, {Step::Input, {}, std::nullopt}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ManualClock clock;
    // Some cases expect a start before the sequence, as far back as -240 s, so the clock needs
    // time behind it first.
    clock.advance(1h);
    const Clock::Duration start = clock.sinceBoot();
    AbsenceWatch watch(clock);
    std::vector<std::optional<Clock::Duration>> reports;
    // Set before the first step, so that reports holds the changes of the whole sequence.
    watch.setListener([&](std::optional<Clock::Duration> since) { reports.push_back(since); });
    for (const Action& a : c.actions) {
      switch (a.step) {
        case Step::Inactive:
          watch.setWindowActive(false);
          break;
        case Step::Active:
          watch.setWindowActive(true);
          break;
        case Step::Input:
          watch.noteInput();
          break;
        case Step::SessionAway:
          watch.setSessionAway(true, a.value);
          break;
        case Step::SessionBack:
          watch.setSessionAway(false);
          break;
        case Step::Wait:
          clock.advance(a.value);
          break;
      }
      // The table gives offsets, the watch gives times since boot; no offset stays no absence.
      const std::optional<Clock::Duration> expected =
          a.awaySince ? std::optional<Clock::Duration>(start + AwaySeconds(*a.awaySince)) : std::nullopt;
      EXPECT_EQ(watch.awaySince(), expected) << "after step " << int(a.step);
    }
    // Every report is a change: the listener never hears the same start twice in a row.
    for (std::size_t i = 1; i < reports.size(); ++i) EXPECT_NE(reports[i], reports[i - 1]);
    // The last report must match the state asked for directly. With no report at all, as for input
    // to the active window, the watch must still say not away.
    EXPECT_EQ(reports.empty() ? std::nullopt : reports.back(), watch.awaySince());
  }
}

// --- the lock's timer ------------------------------------------------------------------------

struct AwayLock {
  // Declared before the lock, so it is destroyed after it; the lock acts on this clock's time.
  ManualClock clock;
  std::shared_ptr<AppLock> lock;
  explicit AwayLock(int minutes) {
    clock.advance(1h);
    auto prefs = std::make_shared<testing::MemoryLockPreferences>();
    lock =
        std::make_shared<AppLock>(std::make_shared<MemorySecureStore>(), prefs, clock, AppLock::initialState(*prefs));
    // The lock has to be on, since an absence does nothing to one that is off. Enabling leaves it
    // unlocked.
    awaitTask(lock->enable(QStringLiteral("123456")));
    lock->setAutoLock(minutes);
  }
  // Turns a length of absence into the start that setAway takes.
  Clock::Duration ago(Clock::Duration d) const { return clock.sinceBoot() - d; }
};

TEST(AppLock, LocksWhileTheUserIsStillAwayOnceTheChosenTimeHasPassed) {
  struct Case {
    const char* name;
    int minutes;
    AwaySeconds awayBefore;  // how long the user was away when the absence was told
    AwaySeconds unlockedAfter;
  };
  // The limit counts from the start of the absence, not from the call. With 5 minutes chosen and
  // 240 s already gone, 60 s remain: still open after 59 s, locked one second later.
  const Case cases[] = {
      {"the window left just now", 1, 0s, 59s},
      {"the session idle for four minutes already", 5, 240s, 59s},
      {"immediately", 0, 0s, 0s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AwayLock f(c.minutes);
    f.lock->setAway(f.ago(c.awayBefore));
    f.clock.advance(c.unlockedAfter);
    // With zero minutes there is no open stretch to look at, so the lock must already be closed.
    if (c.minutes > 0) {
      EXPECT_FALSE(f.lock->state().locked);
      f.clock.advance(1s);
    }
    EXPECT_TRUE(f.lock->state().locked);
  }
  AwayLock longAgo(5);
  // Ten minutes exceed the five chosen, and the clock is not advanced afterwards: setAway has to
  // lock by itself, without waiting for a timer.
  longAgo.lock->setAway(longAgo.ago(10min));
  EXPECT_TRUE(longAgo.lock->state().locked);
}

TEST(AppLock, AReturnStopsTheTimerAndALaterAbsenceCountsAfresh) {
  AwayLock f(1);
  f.lock->setAway(f.clock.sinceBoot());
  f.clock.advance(50s);
  // A touch of the inactive window: back, and away again from now.
  f.lock->setAway(f.clock.sinceBoot());
  // Now 100 s after the first start but 50 s after the second. Open here shows that the new start
  // replaced the old one; the 10 s below complete its minute.
  f.clock.advance(50s);
  EXPECT_FALSE(f.lock->state().locked);
  f.clock.advance(10s);
  EXPECT_TRUE(f.lock->state().locked);

  AwayLock back(1);
  back.lock->setAway(back.clock.sinceBoot());
  back.clock.advance(30s);
  back.lock->setAway(std::nullopt);
  back.clock.advance(10min);
  EXPECT_FALSE(back.lock->state().locked);
  // The return must leave no timer waiting on the clock.
  EXPECT_EQ(back.clock.pendingTimers(), 0u);

  // The session says the absence began earlier than the window did.
  AwayLock earlier(5);
  earlier.lock->setAway(earlier.clock.sinceBoot());
  earlier.clock.advance(60s);
  // The start moves back to four minutes ago, which leaves one of the five minutes. Counting from
  // the window's start would leave four, and the check after 60 s would fail.
  earlier.lock->setAway(earlier.ago(4min));
  EXPECT_FALSE(earlier.lock->state().locked);
  earlier.clock.advance(60s);
  EXPECT_TRUE(earlier.lock->state().locked);
}

TEST(AppLock, AShorterAutoLockTimeChosenWhileAwayCountsFromTheSameStart) {
  AwayLock f(5);
  f.lock->setAway(f.clock.sinceBoot());
  f.clock.advance(2min);
  // Two minutes have passed and one is now allowed, so the change itself must lock; the clock does
  // not move again.
  f.lock->setAutoLock(1);
  EXPECT_TRUE(f.lock->state().locked);
}

TEST(AppLock, AbsenceWithTheLockOffLocksNothing) {
  ManualClock clock;
  auto prefs = std::make_shared<testing::MemoryLockPreferences>();
  auto lock =
      std::make_shared<AppLock>(std::make_shared<MemorySecureStore>(), prefs, clock, AppLock::initialState(*prefs));
  // Zero minutes would lock at once if the lock were on, but enable is not called here.
  lock->setAutoLock(0);
  lock->setAway(clock.sinceBoot());
  clock.advance(1h);
  EXPECT_FALSE(lock->state().locked);
}

// --- the desktop session ---------------------------------------------------------------------

bool pumpBusUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
  QElapsedTimer timer;
  timer.start();
  // The condition is tested before the time limit, so one that already holds succeeds without
  // running the event loop.
  while (!condition()) {
    if (timer.elapsed() > timeoutMs) return false;
    // Bus messages are delivered by the event loop; a plain sleep would let no report through.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

using SessionReport = std::pair<bool, std::optional<Clock::Duration>>;

// A private bus with the session's services as the test sets them up, and a watch on it.
struct SessionBus {
  // Member order matters: services is made from this bus, and the watch, declared last, goes
  // first, before the clock and the reports its listener writes to.
  test::PrivateBus bus;
  QDBusConnection services = bus.connect(QStringLiteral("services"));
  ManualClock clock;
  std::vector<SessionReport> reports;
  std::unique_ptr<DesktopSessionWatch> watch;

  // Kept apart from construction so that a test can put services on the bus first. The listener
  // captures this, so the object must stay where it is once started.
  void start() {
    watch = std::make_unique<DesktopSessionWatch>(bus.connect(QStringLiteral("system")),
                                                  bus.connect(QStringLiteral("session")), clock);
    watch->setListener(
        [this](bool away, std::optional<Clock::Duration> awayFor) { reports.emplace_back(away, awayFor); });
    watch->start();
  }
  // Reports are not cleared between steps, so count is the total since the start, not the number
  // of new ones.
  bool reportsReach(std::size_t count) {
    return pumpBusUntil([&] { return reports.size() >= count; });
  }
  // The idle hint is a wall clock time in microseconds, unlike the time since boot used for
  // absences: milliseconds now, less the idle time, times 1000.
  qulonglong microsecondsAgo(AwaySeconds ago) const {
    return qulonglong(clock.wallMs() - std::chrono::duration_cast<std::chrono::milliseconds>(ago).count()) * 1000;
  }
};

TEST(DesktopSessionWatch, ReportsTheLoginSessionsIdleAndLockedHints) {
  SessionBus s;
  ASSERT_FALSE(s.bus.address().isEmpty());
  test::LoginManagerDouble login(s.services);
  ASSERT_TRUE(login.registered());
  // Set before the watch exists, so the first report must come from asking for the hint, not from
  // hearing it change.
  login.session.setIdle(true, s.microsecondsAgo(120s), false);
  s.start();

  ASSERT_TRUE(s.reportsReach(1));
  EXPECT_EQ(s.reports.back(), SessionReport(true, Clock::Duration(120s)));
  EXPECT_EQ(login.asked, QStringList{QStringLiteral("auto")});

  // Locked while idle: still away since the idle start, nothing new to tell.
  login.session.setLocked(true);
  // The idle hint ends but the lock remains, so the session is still away, and the time given
  // drops from 120 s to 0.
  login.session.setIdle(false, 0);
  ASSERT_TRUE(s.reportsReach(2));
  EXPECT_EQ(s.reports.back(), SessionReport(true, Clock::Duration(0)));
  login.session.setLocked(false);
  ASSERT_TRUE(s.reportsReach(3));
  EXPECT_EQ(s.reports.back(), SessionReport(false, std::nullopt));

  // Calls to lock and unlock the session are a second path beside the hints and must give the same
  // reports.
  login.session.lock();
  ASSERT_TRUE(s.reportsReach(4));
  EXPECT_EQ(s.reports.back(), SessionReport(true, Clock::Duration(0)));
  login.session.unlock();
  ASSERT_TRUE(s.reportsReach(5));
  EXPECT_EQ(s.reports.back(), SessionReport(false, std::nullopt));

  // Hints named without their values are read again.
  login.session.setIdle(true, s.microsecondsAgo(30s), false);
  login.session.invalidateAll();
  ASSERT_TRUE(s.reportsReach(6));
  EXPECT_EQ(s.reports.back(), SessionReport(true, Clock::Duration(30s)));
}

TEST(DesktopSessionWatch, ReportsTheScreenSaverWithTheIdleTimeItGives) {
  SessionBus s;
  ASSERT_FALSE(s.bus.address().isEmpty());
  test::ScreenSaverDouble saver(s.services);
  ASSERT_TRUE(saver.registered());
  saver.setActive(true, 300);
  s.start();
  // Already active when the watch starts: it asks.
  ASSERT_TRUE(pumpBusUntil(
      [&] { return !s.reports.empty() && s.reports.back() == SessionReport(true, Clock::Duration(300s)); }));

  // From here back() needs no check for emptiness, as reports do not shrink. Waiting for a value
  // instead of a count lets extra reports in between pass.
  saver.setActive(false);
  ASSERT_TRUE(pumpBusUntil([&] { return s.reports.back() == SessionReport(false, std::nullopt); }));
  saver.setActive(true, 60);
  ASSERT_TRUE(pumpBusUntil([&] { return s.reports.back() == SessionReport(true, Clock::Duration(60s)); }));
}

TEST(DesktopSessionWatch, ABusWithoutTheServicesOrNoBusAtAllReportsNothing) {
  SessionBus s;
  ASSERT_FALSE(s.bus.address().isEmpty());
  s.start();
  QElapsedTimer waited;
  waited.start();
  // The result is ignored: the condition is just that 300 ms have passed, to give an unwanted
  // report time to arrive.
  pumpBusUntil([&] { return waited.elapsed() > 300; });
  EXPECT_TRUE(s.reports.empty());

  ManualClock clock;
  // No connection was opened under this name, so start has to cope with buses that are not
  // connected.
  DesktopSessionWatch offline(QDBusConnection(QStringLiteral("not-connected")),
                              QDBusConnection(QStringLiteral("not-connected")), clock);
  bool reported = false;
  offline.setListener([&](bool, std::optional<Clock::Duration>) { reported = true; });
  offline.start();
  QCoreApplication::processEvents();
  EXPECT_FALSE(reported);
}

}  // namespace
}  // namespace norvel
