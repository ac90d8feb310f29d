/*
 * Drives the app lock through a whole window: tests build a LockWindow, press keys on the pad of
 * its lock screen, and read the outcome from the lock's state, the gate and the navigator. A test
 * that starts locked passes a preparation function, which writes the PIN into the preferences and
 * the secure store before the window is opened over those same stores. Lock times are reached by
 * advancing the manual clock, while PIN checks and bus signals finish on the real event loop and
 * so are awaited with waitFor. The later tests open the PIN entry page directly and through
 * checkCurrentPasscode, and compare rendered themes.
 */
#include "app/features/lock/check_current_passcode.h"
#include "app/features/lock/lock_screen.h"
#include "app/features/lock/pin_entry_screen.h"
#include "app/features/lock/pin_pad.h"
#include "app/widgets/feedback.h"
#include "lock_fixture.h"
#include "support/desktop_session_doubles.h"
#include "support/private_bus.h"

#include "app/state/account_slots.h"
#include "app/state/providers.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QLabel>

#include <gtest/gtest.h>

#include <map>

namespace norvel::testing {
namespace {

using namespace std::chrono_literals;

// A lock that was switched on with `pin` in an earlier run of the program.
std::function<void(LockWindow&)> lockedWith(QString pin) {
  // The PIN is captured by value because the function outlives this call: LockWindow runs it from
  // its constructor, before open().
  return [pin](LockWindow& w) {
    // A short-lived container over the window's own stores and clock. It is gone when the function
    // returns, so the window's container can learn of the PIN only from what was written to the
    // stores.
    ProviderContainer setup({sharedPreferencesProvider.overrideWithValue(w.prefs),
                             clockProvider.overrideWithValue(&w.clock),
                             secureStoreProvider.overrideWithValue(w.store)});
    // Waited for to its end, since the window is built right after the preparation and has to find
    // the lock already switched on.
    test::awaitTask(setup.notifier(appLockProvider).enable(pin));
  };
}

// Needs a covered window, as pad() does: lockScreen() is null while the gate shows the navigator.
// Both look the screen up anew, so they also reach the one a later lock brings.
QString title(LockWindow& w) { return w.gate->lockScreen()->pad()->titleLabel()->text(); }
PinPad* pad(LockWindow& w) { return w.gate->lockScreen()->pad(); }

TEST(AppLockGate, CoversTheWindowWhileLockedAndUncoversItForTheRightPin) {
  LockWindow w(false, lockedWith("123456"));
  ASSERT_NE(w.gate->lockScreen(), nullptr);
  EXPECT_FALSE(w.navigator->isVisible());
  EXPECT_EQ(title(w), w.strings().t(u"passcode_enter"));
  EXPECT_EQ(pad(w)->inputs().digits, 6);

  // The sixth digit submits by itself; there is no confirming key. The check runs PBKDF2 on a
  // worker, so the screen is still there for a while after the last click.
  typeDigits(pad(w), "123456");
  ASSERT_TRUE(w.waitFor([&] { return w.gate->lockScreen() == nullptr; }));
  spinEvents();
  EXPECT_TRUE(w.navigator->isVisible());
  EXPECT_FALSE(w.state().locked);
}

TEST(AppLockGate, AWindowWithoutTheLockIsNeverCovered) {
  LockWindow w;
  EXPECT_EQ(w.gate->lockScreen(), nullptr);
  EXPECT_TRUE(w.navigator->isVisible());
  // Without a stored PIN the request to lock has no effect: a cover would come with no PIN that
  // could take it away.
  w.lock().lockNow();
  spinEvents();
  EXPECT_EQ(w.gate->lockScreen(), nullptr);
}

TEST(AppLockGate, LocksOnceTheUserHasBeenAwayForTheChosenTime) {
  struct Case {
    const char* name;
    Qt::ApplicationState away;
  };
  const Case cases[] = {
      {"hidden", Qt::ApplicationHidden},
      {"suspended", Qt::ApplicationSuspended},
      {"another program's window is the active one", Qt::ApplicationInactive},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new window for each state, so that no absence left by the case before can decide this one.
    LockWindow w(false, lockedWith("123456"));
    typeDigits(pad(w), "123456");
    ASSERT_TRUE(w.waitFor([&] { return !w.state().locked; }));
    w.gate->applicationStateChanged(c.away);
    // No test step chose a time, so the limit in force is one minute: 59 s away followed by a
    // return leave the window open.
    w.clock.advance(59s);
    w.gate->applicationStateChanged(Qt::ApplicationActive);
    spinEvents();
    EXPECT_EQ(w.gate->lockScreen(), nullptr);
    // The return forgot the absence: a new one counts from its own start, and the lock comes
    // while the user is still away.
    w.gate->applicationStateChanged(c.away);
    // By now 118 s have passed since the first absence began, well over the minute, and the window
    // must still be open. The next second brings the second absence to 60 s.
    w.clock.advance(59s);
    EXPECT_FALSE(w.state().locked);
    w.clock.advance(1s);
    spinEvents();
    EXPECT_NE(w.gate->lockScreen(), nullptr);
    EXPECT_FALSE(w.navigator->isVisible());
  }
}

TEST(AppLockGate, InputToTheInactiveWindowIsTheUsersPresence) {
  LockWindow w(false, lockedWith("123456"));
  typeDigits(pad(w), "123456");
  ASSERT_TRUE(w.waitFor([&] { return !w.state().locked; }));
  w.gate->applicationStateChanged(Qt::ApplicationInactive);
  w.clock.advance(50s);
  // The user scrolls the window without activating it: still here.
  QTest::mouseMove(w.home, QPoint(20, 20));
  spinEvents();
  // The mouse moved at 50 s, so at 100 s only 50 s count. Ten more make the full minute and lock
  // the window.
  w.clock.advance(50s);
  EXPECT_FALSE(w.state().locked);
  w.clock.advance(10s);
  spinEvents();
  EXPECT_TRUE(w.state().locked);
}

// A desktop of its own on a private bus: the login manager and the screen saver, and the
// session watches on it.
struct DesktopDoubles {
  // Stands first because the members below are built from it, in this order, and destroyed in
  // reverse: the doubles and their connection go before the bus does.
  test::PrivateBus bus;
  QDBusConnection services = bus.connect(QStringLiteral("services"));
  test::LoginManagerDouble login{services};
  test::ScreenSaverDouble saver{services};

  // Tests assert this before anything else, so that a bus that did not start or a service name
  // that was not taken shows up as such and not as a lock that failed to come.
  bool ready() const { return !bus.address().isEmpty() && login.registered() && saver.registered(); }
  // The one private bus plays both the system bus and the session bus, so the watch hears the
  // doubles and not the services of the machine the test runs on.
  std::unique_ptr<DesktopSessionWatch> watch(Clock& clock) {
    return std::make_unique<DesktopSessionWatch>(bus.connect(QStringLiteral("system")),
                                                 bus.connect(QStringLiteral("session")), clock);
  }
};

TEST(AppLockGate, TheDesktopSessionsIdleOrLockedStateCountsAsAbsence) {
  // Declared before the window and so destroyed after it: makeSession keeps a reference to this
  // object, and the gate's watch works over its bus.
  DesktopDoubles desktop;
  ASSERT_TRUE(desktop.ready());
  test::LoginManagerDouble& login = desktop.login;
  test::ScreenSaverDouble& saver = desktop.saver;
  LockWindow w(false, [&](LockWindow& lw) {
    // The preparation is the place for makeSession too, because open() calls it while building the
    // gate. Set after the constructor, it would take effect at the next open().
    lockedWith("123456")(lw);
    lw.makeSession = [&desktop](Clock& clock) { return desktop.watch(clock); };
  });
  // The machine has been up for a while: the session's idle time fits in it.
  w.clock.advance(1h);
  typeDigits(pad(w), "123456");
  ASSERT_TRUE(w.waitFor([&] { return !w.state().locked; }));
  // Five minutes leave room for the four idle minutes reported next, which would already be past
  // the one-minute limit.
  w.lock().setAutoLock(5);

  // The window stays active; the screen saver starts after four idle minutes.
  saver.setActive(true, 240);
  // The saver reports 240 s of idleness, so the absence is dated back to before the signal. With
  // 59 s more it lasts 299 s, still under 300; one further second locks.
  ASSERT_TRUE(w.waitFor([&] { return w.gate->absence().awaySince() == w.clock.sinceBoot() - 240s; }, 5000));
  w.clock.advance(59s);
  EXPECT_FALSE(w.state().locked);
  w.clock.advance(1s);
  spinEvents();
  EXPECT_TRUE(w.state().locked);

  // Back at the desktop and unlocked: the login manager's lock counts from its own start.
  saver.setActive(false);
  typeDigits(pad(w), "123456");
  ASSERT_TRUE(w.waitFor([&] { return !w.state().locked; }));
  // The saver's end travels over the bus. Seeing the absence cleared first makes sure that the
  // start read below belongs to the login manager's lock and not to the saver.
  ASSERT_TRUE(w.waitFor([&] { return !w.gate->absence().awaySince(); }, 5000));
  login.session.setLocked(true);
  // This signal brings no idle time with it, so the absence starts now and the whole five minutes
  // have to pass: open after four, locked after the fifth.
  ASSERT_TRUE(w.waitFor([&] { return w.gate->absence().awaySince() == w.clock.sinceBoot(); }, 5000));
  w.clock.advance(4min);
  EXPECT_FALSE(w.state().locked);
  w.clock.advance(1min);
  spinEvents();
  EXPECT_TRUE(w.state().locked);
}

// The program hands the gate its session watch once the first frame is on the screen: from
// then on the session's state counts, and what the session said before the hand-over is read.
TEST(AppLockGate, ASessionWatchHandedToAShownGateIsFollowedFromThen) {
  DesktopDoubles desktop;
  ASSERT_TRUE(desktop.ready());
  test::LoginManagerDouble& login = desktop.login;
  LockWindow w(false, lockedWith("123456"));
  w.clock.advance(1h);
  typeDigits(pad(w), "123456");
  ASSERT_TRUE(w.waitFor([&] { return !w.state().locked; }));
  login.session.setLocked(true);
  spinEvents();
  // makeSession is empty in this window, so the gate was built without a watch and the session's
  // lock goes unnoticed.
  EXPECT_FALSE(w.gate->absence().awaySince()) << "no watch yet";
  // The session was locked before this watch existed, so no change is left to be signalled: the
  // watch has to ask the login manager for the state as it stands.
  w.gate->watchSession(desktop.watch(w.clock));
  ASSERT_TRUE(w.waitFor([&] { return w.gate->absence().awaySince().has_value(); }, 5000));
  login.session.setLocked(false);
  // The unlocking does arrive as a change, which shows that the watch keeps following after its
  // first reading.
  ASSERT_TRUE(w.waitFor([&] { return !w.gate->absence().awaySince(); }, 5000));
}

TEST(AppLockGate, AMinimisedWindowCountsAsTheBackground) {
  LockWindow w(false, lockedWith("123456"));
  typeDigits(pad(w), "123456");
  ASSERT_TRUE(w.waitFor([&] { return !w.state().locked; }));
  w.window->showMinimized();
  spinEvents();
  // The test passes no application state to the gate; the minimised window has to start the count.
  // 61 s is just over the one-minute limit.
  w.clock.advance(61s);
  w.window->showNormal();
  spinEvents();
  // Read after the window is back, so this holds whether the lock came during the absence or on
  // the return.
  EXPECT_TRUE(w.state().locked);
}

TEST(AppLockGate, TheWindowsShortcutsDoNotReachTheViewUnderTheLock) {
  LockWindow w(false, lockedWith("123456"));
  // A page over the home page gives Escape something to close. If the fixture's window-wide
  // shortcut still fired under the lock, maybePop() would take the depth from 1 to 0.
  w.navigator->push(new QWidget);
  spinEvents();
  ASSERT_EQ(w.navigator->depth(), 1);
  QTest::keyClick(w.gate->lockScreen(), Qt::Key_Escape);
  spinEvents();
  EXPECT_EQ(w.navigator->depth(), 1);
}

TEST(LockScreen, SubmitsAfterTheStoredLengthThenAfterTheNewOne) {
  // A four-digit PIN of the older scheme.
  LockWindow w(false, [](LockWindow& lw) {
    // The salt and the hash are written under keys of their own, without going through enable().
    // The salt stored must be the one given to hashPasscode, or 1234 would not match.
    lw.store->write(lock_keys::salt, "c2FsdHNhbHRzYWx0c2FsdA==");
    lw.store->write(lock_keys::hash, hashPasscode("1234", "c2FsdHNhbHRzYWx0c2FsdA=="));
    lw.prefs->setBool(lock_keys::enabled, true);
  });
  // The preparation stored no length, so four is what the lock takes for a record of this kind.
  EXPECT_EQ(pad(w)->inputs().digits, 4);
  typeDigits(pad(w), "1234");
  ASSERT_TRUE(w.waitFor([&] { return !w.state().locked; }));
  // Enabling over an existing PIN replaces it, and the length the pad asks for goes from four to
  // six with it.
  test::awaitTask(w.lock().enable("654321"));
  w.lock().lockNow();
  spinEvents();
  ASSERT_NE(w.gate->lockScreen(), nullptr);
  EXPECT_EQ(pad(w)->inputs().digits, 6);
  // Five digits are past the old length. A screen that still submitted after four would have
  // checked 6543 and not be holding all five digits here.
  typeDigits(pad(w), "65432");
  spinEvents();
  EXPECT_TRUE(w.state().locked);
  EXPECT_EQ(w.gate->lockScreen()->entered(), "65432");
  QTest::mouseClick(pad(w)->key('1'), Qt::LeftButton);
  ASSERT_TRUE(w.waitFor([&] { return !w.state().locked; }));
}

TEST(LockScreen, AWrongPinClearsTheDigitsUntilTheNextKey) {
  LockWindow w(false, lockedWith("123456"));
  typeDigits(pad(w), "000000");
  ASSERT_TRUE(w.waitFor([&] { return title(w) == w.strings().t(u"passcode_wrong"); }));
  EXPECT_TRUE(pad(w)->inputs().error);
  EXPECT_EQ(pad(w)->inputs().entered, "");
  // With no digits entered there is nothing to remove, so the delete key is off until one arrives.
  EXPECT_FALSE(pad(w)->key('<')->isEnabled());
  // One press does two things: it ends the error and counts as the first digit of the next try,
  // which is why the delete key has something to remove afterwards.
  QTest::mouseClick(pad(w)->key('7'), Qt::LeftButton);
  EXPECT_EQ(title(w), w.strings().t(u"passcode_enter"));
  EXPECT_FALSE(pad(w)->inputs().error);
  EXPECT_TRUE(pad(w)->key('<')->isEnabled());
  QTest::mouseClick(pad(w)->key('<'), Qt::LeftButton);
  EXPECT_EQ(pad(w)->inputs().entered, "");
  EXPECT_TRUE(w.state().locked);
}

// What a person types reaches whatever has the window's keyboard focus.
void type(QWidget* window, std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys) {
  // The target is looked up for every key because the focus may move in between. The function
  // returns void, as ASSERT_NE requires; a failure leaves this function and not the test that
  // called it.
  for (const auto& [key, modifiers] : keys) {
    QWidget* target = window->focusWidget();
    ASSERT_NE(target, nullptr) << "nothing has the keyboard focus";
    QTest::keyClick(target, key, modifiers);
  }
}

TEST(LockScreen, TakesDigitsBackspaceAndEnterFromTheKeyboard) {
  struct Case {
    const char* name;
    std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
    QString entered;  // after the keys; the lock opens when it is the right PIN
  };
  const Qt::KeyboardModifiers none = Qt::NoModifier;
  // Qt gives the digits of the number block the same key codes as the digit row and sets this
  // modifier on them, so a handler that insists on no modifier would miss them.
  const Qt::KeyboardModifiers block = Qt::KeypadModifier;
  const Case cases[] = {
      {"the digit row", {{Qt::Key_1, none}, {Qt::Key_2, none}, {Qt::Key_3, none}}, "123"},
      {"the number block", {{Qt::Key_4, block}, {Qt::Key_0, block}}, "40"},
      {"Backspace removes the last digit", {{Qt::Key_1, none}, {Qt::Key_9, none}, {Qt::Key_Backspace, none}}, "1"},
      {"Delete does the same", {{Qt::Key_5, none}, {Qt::Key_Delete, none}}, ""},
      {"letters and Enter on an incomplete PIN do nothing",
       {{Qt::Key_1, none}, {Qt::Key_A, none}, {Qt::Key_Return, none}, {Qt::Key_Enter, block}},
       "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LockWindow w(false, lockedWith("123456"));
    ASSERT_NE(w.gate->lockScreen(), nullptr);
    // The pad has the focus without a click; otherwise the first digits typed after a lock would
    // go nowhere.
    EXPECT_EQ(w.window->focusWidget(), pad(w));
    for (const auto& [key, modifiers] : c.keys) type(w.window.get(), {{key, modifiers}});
    // No case reaches six digits, so nothing is submitted and entered() still shows what the keys
    // left behind.
    EXPECT_EQ(w.gate->lockScreen()->entered(), c.entered);
    EXPECT_TRUE(w.state().locked);
  }
  LockWindow w(false, lockedWith("123456"));
  for (Qt::Key key : {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5, Qt::Key_6}) {
    type(w.window.get(), {{key, Qt::NoModifier}});
  }
  ASSERT_TRUE(w.waitFor([&] { return !w.state().locked; })) << "six typed digits unlock";
}

TEST(LockScreen, CountsDownALockoutWithTheKeysInactive) {
  for (bool dark : {false, true}) {
    LockWindow w(dark, lockedWith("123456"));
    // Five refused PINs in a row start the lockout. Each is waited out before the next, so that
    // five separate checks are made.
    for (int i = 0; i < 5; ++i) {
      typeDigits(pad(w), "000000");
      // Both signs are needed: the first new digit clears the error of the try before, and the
      // digits go when the answer arrives. Together they mark a try that is over.
      ASSERT_TRUE(w.waitFor([&] { return pad(w)->inputs().entered.isEmpty() && pad(w)->inputs().error; }));
    }
    const auto wait = [&](int seconds) {
      return w.strings().t(u"passcode_wait", {{QStringLiteral("seconds"), QString::number(seconds)}});
    };
    // The manual clock stood still during the tries, so the full 30 s are left.
    EXPECT_EQ(title(w), wait(30));
    EXPECT_FALSE(pad(w)->key('1')->isEnabled());
    EXPECT_FALSE(pad(w)->inputs().enabled);
    renderPng(w.window.get(), QSize(420, 760), dark ? "lock_screen_countdown_dark" : "lock_screen_countdown_light");

    w.clock.advance(1s);
    EXPECT_EQ(title(w), wait(29));
    w.clock.advance(28s);
    EXPECT_EQ(title(w), wait(1));
    // Seconds are rounded up: after 29.999 s one millisecond is left and the title still says 1,
    // so a wait of 0 is never shown. The last millisecond ends the lockout.
    w.clock.advance(999ms);
    EXPECT_EQ(title(w), wait(1));
    w.clock.advance(1ms);
    // The last try was refused and no key has been pressed since, so the title goes back to the
    // wrong-PIN words and not to the request for a PIN.
    EXPECT_EQ(title(w), w.strings().t(u"passcode_wrong"));
    EXPECT_TRUE(pad(w)->key('1')->isEnabled());
  }
}

TEST(LockScreen, AStoreFailureIsShownAndTheWindowStaysLocked) {
  LockWindow w(false, lockedWith("123456"));
  // Lets the work of the start run first, so that the single failure set next is met by the PIN
  // check.
  spinEvents();
  w.store->failNext(1);
  typeDigits(pad(w), "123456");
  ASSERT_TRUE(w.waitFor([&] { return pad(w)->inputs().entered.isEmpty(); }));
  spinEvents();
  // The expected words are made from a runtime_error of the test's own: a store that fails must be
  // told as an error, not as a wrong PIN.
  EXPECT_EQ(title(w), errorText(w.strings(), std::make_exception_ptr(std::runtime_error("x"))));
  EXPECT_TRUE(pad(w)->inputs().error);
  EXPECT_TRUE(w.state().locked);
  EXPECT_NE(w.gate->lockScreen(), nullptr);
  // The store works again: the same screen unlocks.
  typeDigits(pad(w), "123456");
  ASSERT_TRUE(w.waitFor([&] { return !w.state().locked; }));
}

// Two accounts on this device, kept as the program keeps them: the slot list in the
// preferences, a data folder and a database key each.
void twoAccounts(LockWindow& w) {
  // Slot 2 is the active one, yet both are listed: signing out has to reach the account that is
  // not in use as well.
  w.prefs->setStringList("tg.slots", {"1", "2"});
  w.prefs->setInt("tg.active", 2);
  for (int slot : {1, 2}) {
    ASSERT_TRUE(QDir().mkpath(w.dir.filePath("tdlib/account_" + QString::number(slot) + "/db")));
    test::awaitTask(w.store->write("velq.tdlib.dbkey." + QString::number(slot), "key"));
  }
  auto files = std::make_shared<SlotFiles>();
  const QString root = w.dir.path();
  // A coroutine lambda reads its captures from the lambda object itself, so the SlotFiles that
  // owns it has to live until the task has ended.
  files->directoryFor = [root](int slot) -> QCoro::Task<QString> {
    co_return root + "/tdlib/account_" + QString::number(slot);
  };
  files->testDcMarker = [](const QString& directory) { return directory + "/.test_dc"; };
  auto store = w.store;
  files->forgetDatabaseKey = [store](int slot) -> QCoro::Task<void> {
    auto removing = store->remove("velq.tdlib.dbkey." + QString::number(slot));
    co_await removing;
  };
  // open() adds these overrides at every start, so this must run in the preparation; a later
  // open() of the same window gets them again.
  w.extra = {slotFilesProvider.overrideWithValue(files),
             accountSlotsProvider.overrideWithNotifier<StoredAccountSlotsNotifier>(
                 [] { return std::make_unique<StoredAccountSlotsNotifier>(); })};
}

// Either part counts, the folder or the database key, so a false answer means that both are gone.
bool dataOfSlotRemains(LockWindow& w, int slot) {
  return QFileInfo::exists(w.dir.filePath("tdlib/account_" + QString::number(slot))) ||
         w.store->values().count("velq.tdlib.dbkey." + QString::number(slot)) > 0;
}

// A user who forgot the PIN: the lock screen offers a way out, asks first, and then signs out
// of every account on this device, which removes their data and the PIN and opens the window.
TEST(LockScreen, AForgottenPinIsLeftBySigningOutOfEveryAccountAfterAConfirmation) {
  LockWindow w(false, [](LockWindow& w) {
    lockedWith("123456")(w);
    twoAccounts(w);
  });
  spinEvents();
  LockScreen* screen = w.gate->lockScreen();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->panel(), LockScreen::Panel::Pad);
  EXPECT_TRUE(screen->forgotButton()->isVisible());
  EXPECT_EQ(screen->forgotButton()->text(), w.strings().t(u"passcode_forgot"));

  // Asked first, and a cancel changes nothing.
  QTest::mouseClick(screen->forgotButton(), Qt::LeftButton);
  spinEvents();
  EXPECT_EQ(screen->panel(), LockScreen::Panel::Confirm);
  EXPECT_EQ(screen->confirmText()->text(), w.strings().t(u"passcode_forgot_text"));
  QTest::mouseClick(screen->cancelButton(), Qt::LeftButton);
  spinEvents();
  EXPECT_EQ(screen->panel(), LockScreen::Panel::Pad);
  EXPECT_TRUE(dataOfSlotRemains(w, 1) && dataOfSlotRemains(w, 2));

  QTest::mouseClick(screen->forgotButton(), Qt::LeftButton);
  spinEvents();
  QTest::mouseClick(screen->signOutButton(), Qt::LeftButton);
  // Signing out removes folders and keys in asynchronous steps. The cover goes once the lock is
  // off, so its absence is what is waited for.
  ASSERT_TRUE(w.waitFor([&] { return w.gate->lockScreen() == nullptr; }));
  EXPECT_FALSE(w.state().enabled);
  EXPECT_FALSE(dataOfSlotRemains(w, 1));
  EXPECT_FALSE(dataOfSlotRemains(w, 2));
  // Switching the lock off in the settings would not be enough: a record left in the store covers
  // the window again, as the test of a record unknown to the settings shows.
  EXPECT_FALSE(w.store->values().count(lock_keys::pin));
  // One fresh slot is left, which asks for sign-in.
  EXPECT_EQ(w.container->read(accountSlotsProvider).slots, (std::vector<int>{3}));
  // And the next start is not locked.
  w.open();
  // open() has replaced the window and the container, so w.gate is now the gate of the new start.
  spinEvents();
  EXPECT_EQ(w.gate->lockScreen(), nullptr);
}

// The lock is on but its record is gone: the screen says so instead of taking PINs it can never
// accept, and offers the same way out.
TEST(LockScreen, AMissingPinRecordIsToldAndLeftBySigningOut) {
  LockWindow w(false, [](LockWindow& w) {
    lockedWith("123456")(w);
    // Just the record goes; the preference that says the lock is on stays. The program then starts
    // locked with nothing to compare a PIN with.
    test::awaitTask(w.store->remove(lock_keys::pin));
    twoAccounts(w);
  });
  // The missing record is found by an asynchronous read of the store, so the state may change
  // after the window has opened.
  ASSERT_TRUE(w.waitFor([&] { return w.state().pinMissing; }));
  spinEvents();
  LockScreen* screen = w.gate->lockScreen();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->panel(), LockScreen::Panel::Missing);
  EXPECT_EQ(screen->missingText()->text(), w.strings().t(u"passcode_missing"));
  EXPECT_TRUE(screen->missingSignOutButton()->isVisible());
  QTest::mouseClick(screen->missingSignOutButton(), Qt::LeftButton);
  spinEvents();
  // This way out leads to the same question as the forgotten PIN: nothing is removed before the
  // second button is pressed.
  EXPECT_EQ(screen->panel(), LockScreen::Panel::Confirm);
  QTest::mouseClick(screen->signOutButton(), Qt::LeftButton);
  ASSERT_TRUE(w.waitFor([&] { return w.gate->lockScreen() == nullptr; }));
  EXPECT_FALSE(dataOfSlotRemains(w, 1));
  EXPECT_FALSE(dataOfSlotRemains(w, 2));
}

// The settings file lost "the lock is on": the record in the secure store still covers the window.
TEST(AppLockGate, ARecordTheSettingsDoNotKnowOfCoversTheWindow) {
  LockWindow w(false, [](LockWindow& w) {
    lockedWith("123456")(w);
    w.prefs->setBool(lock_keys::enabled, false);
  });
  // The preference says no and the record is read from the store asynchronously, so the cover may
  // come a little after the window.
  ASSERT_TRUE(w.waitFor([&] { return w.gate->lockScreen() != nullptr; }));
  spinEvents();
  EXPECT_FALSE(w.navigator->isVisible());
  EXPECT_EQ(pad(w)->inputs().digits, 6);
  typeDigits(pad(w), "123456");
  ASSERT_TRUE(w.waitFor([&] { return w.gate->lockScreen() == nullptr; }));
}

TEST(LockScreen, FollowsTheLanguageOfTheSettings) {
  LockWindow w(false, lockedWith("123456"));
  // The fixture gave English to the settings and to the scope. Changing the settings alone shows
  // that a lock screen already on display takes its words from them.
  w.container->notifier(settingsProvider).setLocale("ru");
  spinEvents();
  EXPECT_EQ(title(w), Strings("ru").t(u"passcode_enter"));
}

TEST(PinEntryScreen, ClosesWithTheDigitsOrWithNothing) {
  for (bool dark : {false, true}) {
    LockWindow w(dark);
    auto* page = new PinEntryScreen("passcode_new", 6);
    // The push ends when the page closes, so it is started and not awaited: waiting here would
    // block before a digit could be typed.
    auto result = start(w.navigator->push<QString>(page));
    spinEvents();
    EXPECT_EQ(page->pad()->titleLabel()->text(), w.strings().t(u"passcode_new"));
    typeDigits(page->pad(), "123");
    renderPng(w.window.get(), QSize(420, 760), dark ? "pin_entry_dark" : "pin_entry_light");
    typeDigits(page->pad(), "456");
    spinEvents();
    ASSERT_TRUE(result->done);
    EXPECT_EQ(*result->value, QString("123456"));
  }
  LockWindow w;
  auto result = start(w.navigator->push<QString>(new PinEntryScreen("passcode_enter", 4)));
  spinEvents();
  // Escape reaches the window's shortcut, which calls maybePop() and closes the page without an
  // answer.
  QTest::keyClick(w.window.get(), Qt::Key_Escape);
  spinEvents();
  ASSERT_TRUE(result->done);
  // Two optionals lie inside each other: the outer one says that the task returned, the inner one
  // whether the page gave digits.
  EXPECT_FALSE(result->value->has_value());
}

TEST(PinEntryScreen, TakesTheDigitsFromTheKeyboard) {
  LockWindow w;
  auto* page = new PinEntryScreen("passcode_new", 4);
  auto result = start(w.navigator->push<QString>(page));
  spinEvents();
  ASSERT_EQ(w.window->focusWidget(), page->pad());
  // 7 and 8, with the 8 taken back, then 9 and 0 leave 790. The 2 from the number block completes
  // 7902.
  for (Qt::Key key : {Qt::Key_7, Qt::Key_8, Qt::Key_Backspace, Qt::Key_9, Qt::Key_0}) {
    QTest::keyClick(w.window->focusWidget(), key);
  }
  EXPECT_FALSE(result->done) << "three digits of four";
  QTest::keyClick(w.window->focusWidget(), Qt::Key_2, Qt::KeypadModifier);
  spinEvents();
  ASSERT_TRUE(result->done);
  EXPECT_EQ(*result->value, QString("7902"));
}

TEST(CheckCurrentPasscode, TrueOnlyForTheRightPin) {
  LockWindow w(false, lockedWith("123456"));
  typeDigits(pad(w), "123456");
  ASSERT_TRUE(w.waitFor([&] { return !w.state().locked; }));

  auto wrong = start(checkCurrentPasscode(w.home, *w.container));
  spinEvents();
  auto* page = qobject_cast<QWidget*>(w.navigator->top());
  auto* entry = dynamic_cast<PinEntryScreen*>(page);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->pad()->titleLabel()->text(), w.strings().t(u"passcode_enter"));
  typeDigits(entry->pad(), "111111");
  ASSERT_TRUE(w.waitFor([&] { return wrong->done; }));
  EXPECT_FALSE(*wrong->value);
  // A wrong PIN here counts towards the lockout just as on the lock screen, but the open window
  // stays open.
  EXPECT_EQ(w.lock().lock().failures(), 1);
  EXPECT_FALSE(w.state().locked);
  spinEvents();
  EXPECT_EQ(w.snacks->currentText(), w.strings().t(u"passcode_wrong"));

  auto right = start(checkCurrentPasscode(w.home, *w.container));
  spinEvents();
  typeDigits(dynamic_cast<PinEntryScreen*>(w.navigator->top())->pad(), "123456");
  ASSERT_TRUE(w.waitFor([&] { return right->done; }));
  EXPECT_TRUE(*right->value);

  auto left = start(checkCurrentPasscode(w.home, *w.container));
  spinEvents();
  // Leaving the page is answered as a no, so a caller cannot take a cancelled question for a
  // confirmed PIN.
  QTest::keyClick(w.window.get(), Qt::Key_Escape);
  ASSERT_TRUE(w.waitFor([&] { return left->done; }));
  EXPECT_FALSE(*left->value);
}

TEST(CheckCurrentPasscode, DuringALockoutOpensNoPage) {
  LockWindow w(false, lockedWith("123456"));
  typeDigits(pad(w), "123456");
  ASSERT_TRUE(w.waitFor([&] { return !w.state().locked; }));
  // Five refusals through verify() start the 30 s lockout without locking the window itself.
  for (int i = 0; i < 5; ++i) test::awaitTask(w.lock().verify("000000"));
  // 19.5 s of the 30 are left, and the message below says 19: it drops the fraction, where the
  // lock screen's countdown rounds up.
  w.clock.advance(10500ms);
  auto answer = start(checkCurrentPasscode(w.home, *w.container));
  spinEvents();
  ASSERT_TRUE(answer->done);
  EXPECT_FALSE(*answer->value);
  EXPECT_EQ(w.navigator->depth(), 0);
  EXPECT_EQ(w.snacks->currentText(),
            w.strings().t(u"passcode_wait", {{QStringLiteral("seconds"), QStringLiteral("19")}}));
}

TEST(LockScreen, ALiveThemeSwitchLeavesNothingOfTheOldTheme) {
  std::map<bool, QImage> built;
  for (const bool dark : {false, true}) {
    LockWindow w(dark, lockedWith("123456"));
    built[dark] = renderPng(w.window.get(), QSize(420, 760), dark ? "lock_built_dark" : "lock_built_light");
  }
  // Keeps the comparison below meaningful: if both references looked alike, no differing pixels
  // would prove nothing. Of the 319,200 pixels, more than 50,000 must change.
  EXPECT_GT(differingPixels(built[false], built[true]), 50000) << "the themes differ";
  LockWindow w(false, lockedWith("123456"));
  // The window starts light, so every step is a real change, and dark is reached both from a fresh
  // window and after a switch back.
  for (const bool dark : {true, false, true}) {
    w.switchTheme(dark);
    const QImage switched =
        renderPng(w.window.get(), QSize(420, 760), dark ? "lock_switched_dark" : "lock_switched_light");
    EXPECT_EQ(differingPixels(switched, built[dark]), 0) << (dark ? "dark" : "light");
  }
}

}  // namespace
}  // namespace norvel::testing
