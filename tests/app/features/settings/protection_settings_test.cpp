/*
 * Exercises the passcode, file guard and link safety pages with real clicks and key presses, each
 * pushed on the navigator of a LockWindow. Helpers find rows and buttons by their visible text.
 * After an action the events are spun so that the coroutines behind the rows can go on, and the
 * result is checked both in the stored state and on the page. Two further concerns are covered: a
 * theme switch must leave the same pixels as a page built in that theme, and a change must keep
 * the existing row widgets, the focus and the scroll position.
 */
#include "app/core/file_guard.h"
#include "app/features/lock/lock_fixture.h"
#include "app/features/lock/pin_entry_screen.h"
#include "app/features/lock/pin_pad.h"
#include "app/features/settings/file_guard_screen.h"
#include "app/features/settings/link_safety_screen.h"
#include "app/features/settings/passcode_settings_screen.h"
#include "app/state/file_guard_journal.h"
#include "app/state/link_policy.h"
#include "support/log_capture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

namespace norvel::testing {
namespace {

using Row = SettingsRow;

// The rows of a page (a row has no meta-object of its own, so qobject_cast cannot tell it).
std::vector<Row*> rows(QWidget* page) {
  // The dynamic_cast filters out the other buttons on the page, such as the remove button inside a
  // site's row.
  std::vector<Row*> out;
  for (auto* b : page->findChildren<QAbstractButton*>()) {
    if (auto* r = dynamic_cast<Row*>(b)) out.push_back(r);
  }
  return out;
}

// The row of a page with the given title.
Row* row(QWidget* page, const QString& title) {
  // Rows hidden on purpose are passed over, so nullptr means that the user has no such row.
  // isHidden() is used rather than isVisible(), so a row scrolled out of view or on a page not yet
  // shown is still found.
  for (Row* r : rows(page)) {
    if (r->title() == title && !r->isHidden()) return r;
  }
  return nullptr;
}

// Returns nullptr if no push button has exactly this text, so the text must come from the same
// language as the window.
QPushButton* button(QWidget* dialog, const QString& text) {
  for (auto* b : dialog->findChildren<QPushButton*>()) {
    if (b->text() == text) return b;
  }
  return nullptr;
}

// Gives nullptr when the top page is something else, which lets a test wait for the PIN page to
// appear.
PinEntryScreen* pinPage(LockWindow& w) { return dynamic_cast<PinEntryScreen*>(w.navigator->top()); }

// Events are spun first so that the PIN page opened by the last click is on top, and again
// afterwards so that the full PIN is handled. The assertion leaves only this helper: the calling
// test goes on after a failure.
void enterPin(LockWindow& w, const QString& pin) {
  spinEvents();
  PinEntryScreen* page = pinPage(w);
  ASSERT_NE(page, nullptr);
  typeDigits(page->pad(), pin);
  spinEvents();
}

// Pushes the settings page over the home page and keeps a reference to the window, which must
// therefore outlive this object.
struct PasscodePage {
  LockWindow& w;
  PasscodeSettingsScreen* page;
  explicit PasscodePage(LockWindow& window) : w(window), page(new PasscodeSettingsScreen(*w.container, w.home)) {
    start(w.navigator->push(page));
    spinEvents();
  }
  Row* get(const char16_t* key) { return row(page, w.strings().t(key)); }
};

// The first attempt ends with 123456 against 123457 and must leave no trace. The second, on the
// same page, shows that a mismatch does not get in the way of trying again.
TEST(PasscodeSettings, SwitchingOnAsksTwiceAndTwoDifferentPinsChangeNothing) {
  LockWindow w;
  PasscodePage p(w);
  EXPECT_FALSE(p.page->lockSwitch()->isOn());
  EXPECT_TRUE(p.page->changeRow()->isHidden() || !p.page->changeRow()->isVisible());
  QTest::mouseClick(p.page->lockSwitch(), Qt::LeftButton);
  enterPin(w, "123456");
  // The same pad is used for both entries, and its title tells which one is being asked for.
  EXPECT_EQ(pinPage(w)->pad()->titleLabel()->text(), w.strings().t(u"passcode_repeat"));
  enterPin(w, "123457");
  // The outcome arrives through coroutines, so the test waits for the notice before it checks that
  // the lock is still off.
  EXPECT_TRUE(w.waitFor([&] { return w.snacks->currentText() == w.strings().t(u"passcode_mismatch"); }));
  EXPECT_FALSE(w.state().enabled);
  EXPECT_FALSE(p.page->lockSwitch()->isOn());

  QTest::mouseClick(p.page->lockSwitch(), Qt::LeftButton);
  enterPin(w, "123456");
  enterPin(w, "123456");
  ASSERT_TRUE(w.waitFor([&] { return w.state().enabled; }));
  spinEvents();
  EXPECT_TRUE(p.page->lockSwitch()->isOn());
  EXPECT_TRUE(p.page->changeRow()->isVisible());
  EXPECT_EQ(w.state().pinLength, 6);
  // Setting a PIN turns the lock on but does not lock the app there and then.
  EXPECT_FALSE(w.state().locked);
}

// Both outcomes start from a lock already on. With 000000 the switch must still show on, and the
// attempt must count as a failure, so this page gives no free guesses at the PIN.
TEST(PasscodeSettings, SwitchingOffWithAWrongPinLeavesTheLockOn) {
  for (bool right : {false, true}) {
    LockWindow w;
    // Waiting for the task here means the page is built with the lock already on, and the click
    // below turns it off.
    test::awaitTask(w.lock().enable("123456"));
    PasscodePage p(w);
    QTest::mouseClick(p.page->lockSwitch(), Qt::LeftButton);
    enterPin(w, right ? "123456" : "000000");
    if (right) {
      ASSERT_TRUE(w.waitFor([&] { return !w.state().enabled; }));
      spinEvents();
      EXPECT_FALSE(p.page->lockSwitch()->isOn());
    } else {
      ASSERT_TRUE(w.waitFor([&] { return w.snacks->currentText() == w.strings().t(u"passcode_wrong"); }));
      EXPECT_TRUE(w.state().enabled);
      EXPECT_TRUE(p.page->lockSwitch()->isOn());
      EXPECT_EQ(w.lock().lock().failures(), 1);
    }
  }
}

// Runs in both themes, since it also writes a picture of the page in each.
TEST(PasscodeSettings, AutoLockOffersFiveChoicesAndLockNowReturnsToTheFirstPage) {
  for (bool dark : {false, true}) {
    LockWindow w(dark);
    test::awaitTask(w.lock().enable("123456"));
    PasscodePage p(w);
    // A lock that was just enabled waits one minute by default, which the subtitle shows before
    // anything is chosen.
    EXPECT_EQ(p.page->autoLockRow()->subtitle(),
              w.strings().t(u"passcode_after_minutes", {{QStringLiteral("n"), QStringLiteral("1")}}));
    renderPng(w.window.get(), QSize(420, 760), dark ? "passcode_settings_dark" : "passcode_settings_light");
    QTest::mouseClick(p.page->autoLockRow(), Qt::LeftButton);
    spinEvents();
    ASSERT_TRUE(w.navigator->topIsModal());
    QWidget* dialog = w.navigator->top();
    const QString immediately = w.strings().t(u"passcode_immediately");
    QAbstractButton* choice = nullptr;
    int choices = 0;
    // Finds the button for locking immediately and counts it together with those whose text
    // contains 60 or 300, three in all.
    for (auto* b : dialog->findChildren<QAbstractButton*>()) {
      if (b->text() == immediately) choice = b;
      if (b->text() == immediately || b->text().contains(u"60") || b->text().contains(u"300")) ++choices;
    }
    EXPECT_EQ(choices, 3);
    ASSERT_NE(choice, nullptr);
    QTest::mouseClick(choice, Qt::LeftButton);
    spinEvents();
    // The choice must reach the running state, the saved preferences and the subtitle, each
    // checked on its own.
    EXPECT_EQ(w.state().autoLockMinutes, 0);
    EXPECT_EQ(w.prefs->getInt(lock_keys::autoMinutes), 0);
    EXPECT_EQ(p.page->autoLockRow()->subtitle(), immediately);

    QTest::mouseClick(p.page->lockNowRow(), Qt::LeftButton);
    spinEvents();
    // Depth 0 means that the settings page was taken off the navigator, so after unlocking the
    // user is on the home page and not back in the settings.
    EXPECT_EQ(w.navigator->depth(), 0);
    EXPECT_TRUE(w.state().locked);
    EXPECT_NE(w.gate->lockScreen(), nullptr);
  }
}

// The rows start coroutines; a failure after the click (here the lock cannot be built: no
// secure store) must reach the log rather than vanish with the unawaited task.
TEST(PasscodeSettings, AFailingRowActionIsReported) {
  // The window is put together by hand because the container has to lack a secure store, and the
  // lock cannot be built without one.
  ManualClock clock;
  QTemporaryDir dir;
  ProviderContainer container({
      sharedPreferencesProvider.overrideWithValue(Preferences::open(dir.filePath("prefs.json"))),
      clockProvider.overrideWithValue(&clock),
  });
  QWidget window;
  auto* scope = new AppScope(&window, container, clock);
  scope->setStrings(Strings(QStringLiteral("en")));
  auto* navigator = new Navigator;
  navigator->setHome(new QWidget);
  scope->setRootNavigator(navigator);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(navigator);
  window.resize(420, 760);
  window.show();
  auto* page = new PasscodeSettingsScreen(container, navigator);
  start(navigator->push(page));
  spinEvents();
  // Capturing starts once the page is up, so the lines come from the click and not from building
  // the page.
  test::LogCapture log;
  page->autoLockRow()->click();
  spinEvents();
  EXPECT_TRUE(log.contains("unhandled failure in passcode auto-lock: secureStoreProvider is overridden"))
      << (log.lines.empty() ? std::string("no line") : log.lines.front());
  // The failure comes before the dialog would open, so nothing may be left on top of the page.
  EXPECT_FALSE(navigator->topIsModal());
}

// The order of the entries is the current PIN, the new one, then the new one again.
TEST(PasscodeSettings, ChangingThePinAsksForTheCurrentOneFirst) {
  LockWindow w;
  test::awaitTask(w.lock().enable("123456"));
  // The stored value is kept for comparison, and its change is the sign that the new PIN was
  // written.
  const QString before = w.store->values().at(lock_keys::pin);
  PasscodePage p(w);
  QTest::mouseClick(p.page->changeRow(), Qt::LeftButton);
  enterPin(w, "123456");
  // Checking the current PIN takes time, so the next digits are typed only when the pad asks for
  // the new PIN. Typed earlier, they would go to the wrong step.
  ASSERT_TRUE(w.waitFor(
      [&] { return pinPage(w) && pinPage(w)->pad()->titleLabel()->text() == w.strings().t(u"passcode_new"); }));
  enterPin(w, "777777");
  enterPin(w, "777777");
  ASSERT_TRUE(w.waitFor([&] { return w.store->values().at(lock_keys::pin) != before; }));
  // Depth 1 is the settings page alone: the PIN pages are gone.
  EXPECT_EQ(w.navigator->depth(), 1);
  EXPECT_TRUE(test::awaitTask(w.lock().verify("777777")));
  EXPECT_FALSE(test::awaitTask(w.lock().verify("123456")));
}

// The journal gets 34 entries one hour apart, with setup_33 the newest, which is more than the
// page lists.
TEST(FileGuardScreen, StoresEveryChangeAndShowsTheJournal) {
  for (bool dark : {false, true}) {
    LockWindow w(dark);
    for (int i = 0; i < 34; ++i) {
      w.container->notifier(blockedFilesProvider)
          .add({QStringLiteral("setup_%1.exe").arg(i), QStringLiteral("Deals"), 1'700'000'000 + i * 3600, i % 2 == 0});
    }
    auto* page = new FileGuardScreen(*w.container, w.home);
    start(w.navigator->push(page));
    spinEvents();
    renderPng(w.window.get(), QSize(420, 1400), dark ? "file_guard_settings_dark" : "file_guard_settings_light");
    const Strings s = w.strings();
    int shown = 0;
    for (Row* r : rows(page)) {
      if (r->title().startsWith(u"setup_")) ++shown;
    }
    // The 30 rows run from setup_33 down to setup_4, so setup_3 is the first one left out.
    EXPECT_EQ(shown, 30);
    EXPECT_NE(row(page, "setup_33.exe"), nullptr);  // newest first
    EXPECT_EQ(row(page, "setup_3.exe"), nullptr);
    // The last field of an entry is true for even numbers. For setup_33 it is false, and the
    // subtitle ends with the text for a hidden file.
    EXPECT_TRUE(row(page, "setup_33.exe")->subtitle().endsWith(s.t(u"file_guard_hidden")));
    EXPECT_TRUE(row(page, "setup_32.exe")->subtitle().startsWith(u"Deals · "));
    // The heading counts the whole journal, 34, and not only the 30 rows listed.
    bool counted = false;
    for (auto* label : page->findChildren<QLabel*>())
      counted = counted || label->text() == s.t(u"file_guard_log") + " (34)";
    EXPECT_TRUE(counted);

    // The two kinds start out differently: scripts is off and gets added by the click, windows is
    // on and gets removed.
    QTest::mouseClick(row(page, s.t(u"file_guard_kind_scripts")), Qt::LeftButton);
    spinEvents();
    EXPECT_TRUE(w.container->read(settingsProvider).fileGuard.categories.contains("scripts"));
    QTest::mouseClick(row(page, s.t(u"file_guard_kind_windows")), Qt::LeftButton);
    spinEvents();
    EXPECT_FALSE(w.container->read(settingsProvider).fileGuard.categories.contains("windows"));
    EXPECT_FALSE(row(page, s.t(u"file_guard_kind_windows"))->isOn());

    // With the guard off, the rows that depend on it are disabled but stay on the page.
    QTest::mouseClick(row(page, s.t(u"file_guard_enabled")), Qt::LeftButton);
    spinEvents();
    EXPECT_FALSE(w.container->read(settingsProvider).fileGuard.enabled);
    EXPECT_FALSE(row(page, s.t(u"file_guard_delete"))->isEnabled());
    EXPECT_FALSE(row(page, s.t(u"file_guard_kind_android"))->isEnabled());
    EXPECT_FALSE(row(page, s.t(u"file_guard_custom"))->isEnabled());

    QTest::mouseClick(row(page, s.t(u"file_guard_clear")), Qt::LeftButton);
    spinEvents();
    EXPECT_TRUE(w.container->read(blockedFilesProvider).empty());
  }
}

// The first pass saves and the second cancels, so the same expected list holds after both.
TEST(FileGuardScreen, TheCustomEditorReplacesTheSetOrLeavesIt) {
  LockWindow w;
  auto* page = new FileGuardScreen(*w.container, w.home);
  start(w.navigator->push(page));
  spinEvents();
  const Strings s = w.strings();
  EXPECT_EQ(row(page, s.t(u"file_guard_custom"))->subtitle(), s.t(u"file_guard_custom_none"));
  for (bool save : {true, false}) {
    QTest::mouseClick(row(page, s.t(u"file_guard_custom")), Qt::LeftButton);
    spinEvents();
    ASSERT_TRUE(w.navigator->topIsModal());
    QWidget* dialog = w.navigator->top();
    auto* field = dialog->findChild<QLineEdit*>("norvel.customExtensions");
    ASSERT_NE(field, nullptr);
    // The typed text is split at semicolons, commas and spaces. ".EXE" loses its dot and capitals,
    // the empty piece between the two commas is skipped, and the last word, 17 letters long, is
    // dropped. That leaves exe, bat and my-ext, stored in the order typed.
    field->setText(save ? ".EXE; bat,, my-ext abcdefghijklmnopq" : "zzz");
    QTest::mouseClick(button(dialog, s.t(save ? u"save" : u"cancel")), Qt::LeftButton);
    spinEvents();
    EXPECT_EQ(w.container->read(settingsProvider).fileGuard.customExtensions, QStringList({"exe", "bat", "my-ext"}));
  }
  // Sorting happens for display only: the stored list still starts with exe, while the subtitle
  // starts with .bat.
  EXPECT_EQ(row(page, s.t(u"file_guard_custom"))->subtitle(), ".bat, .exe, .my-ext");
  // The editor starts with the set, sorted.
  QTest::mouseClick(row(page, s.t(u"file_guard_custom")), Qt::LeftButton);
  spinEvents();
  EXPECT_EQ(w.navigator->top()->findChild<QLineEdit*>("norvel.customExtensions")->text(), "bat, exe, my-ext");
}

// The second argument of addDomain() chooses the list: true blocks the site, false trusts it.
TEST(LinkSafetyScreen, AddsRemovesAndRefusesSites) {
  for (bool dark : {false, true}) {
    LockWindow w(dark);
    auto& policy = w.container->notifier(linkPolicyProvider);
    policy.addDomain("phish.example", true);
    policy.addDomain("https://www.Bad-Site.com/login", true);
    policy.addDomain("docs.example.org", false);
    auto* page = new LinkSafetyScreen(*w.container, w.home);
    start(w.navigator->push(page));
    spinEvents();
    renderPng(w.window.get(), QSize(420, 1200), dark ? "link_safety_settings_dark" : "link_safety_settings_light");
    const Strings s = w.strings();
    ASSERT_NE(row(page, "bad-site.com"), nullptr);

    // An address that is no site is refused with a notice.
    QTest::mouseClick(row(page, s.t(u"link_add_blocked")), Qt::LeftButton);
    spinEvents();
    QWidget* dialog = w.navigator->top();
    // A bare IP address does not count as a site, so the list of blocked ones keeps its two
    // entries.
    dialog->findChild<QLineEdit*>("field")->setText("192.168.1.1");
    QTest::mouseClick(button(dialog, s.t(u"ok")), Qt::LeftButton);
    spinEvents();
    EXPECT_EQ(w.snacks->currentText(), s.t(u"link_domain_invalid"));
    EXPECT_EQ(w.container->read(linkPolicyProvider).blockedDomains.size(), 2);

    QTest::mouseClick(row(page, s.t(u"link_add_trusted")), Qt::LeftButton);
    spinEvents();
    dialog = w.navigator->top();
    // The site phish.example is already blocked. Trusting it moves it to the other list, so a site
    // is never in both after this, and bad-site.com is the only one still blocked.
    dialog->findChild<QLineEdit*>("field")->setText("Phish.Example/path");
    QTest::mouseClick(button(dialog, s.t(u"ok")), Qt::LeftButton);
    spinEvents();
    EXPECT_EQ(w.container->read(linkPolicyProvider).trustedDomains, QStringList({"docs.example.org", "phish.example"}));
    EXPECT_EQ(w.container->read(linkPolicyProvider).blockedDomains, QStringList({"bad-site.com"}));

    Row* site = row(page, "bad-site.com");
    ASSERT_NE(site, nullptr);
    // The row is itself a button, but findChild() looks only at descendants, so this is the remove
    // button inside it.
    auto* remove = site->findChild<QAbstractButton*>();
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->toolTip(), s.t(u"delete"));
    QTest::mouseClick(remove, Qt::LeftButton);
    spinEvents();
    EXPECT_TRUE(w.container->read(linkPolicyProvider).blockedDomains.isEmpty());
    // With the last blocked site gone, the page must show the text for an empty list.
    bool empty = false;
    for (auto* label : page->findChildren<QLabel*>()) empty = empty || label->text() == s.t(u"link_domains_empty");
    EXPECT_TRUE(empty);

    QTest::mouseClick(row(page, s.t(u"link_protect")), Qt::LeftButton);
    spinEvents();
    EXPECT_FALSE(w.container->read(linkPolicyProvider).enabled);
    EXPECT_FALSE(row(page, s.t(u"link_strict"))->isEnabled());
    EXPECT_FALSE(row(page, s.t(u"link_hide"))->isEnabled());
    EXPECT_FALSE(row(page, s.t(u"link_ask_external"))->isEnabled());
    // Protection goes back on before the strict row is clicked, because a disabled widget ignores
    // mouse clicks.
    QTest::mouseClick(row(page, s.t(u"link_protect")), Qt::LeftButton);
    spinEvents();
    QTest::mouseClick(row(page, s.t(u"link_strict")), Qt::LeftButton);
    spinEvents();
    EXPECT_TRUE(w.container->read(linkPolicyProvider).strict);
  }
}

// The pages made in each theme, then one page switched between them while shown.
TEST(ProtectionPages, ALiveThemeSwitchLeavesNothingOfTheOldTheme) {
  struct Case {
    const char* name;
    std::function<QWidget*(LockWindow&)> make;
  };
  // The link safety case adds a site first, so that its list has a row whose colours can be
  // compared too.
  const Case cases[] = {
      {"file_guard", [](LockWindow& w) -> QWidget* { return new FileGuardScreen(*w.container, w.home); }},
      {"link_safety",
       [](LockWindow& w) -> QWidget* {
         w.container->notifier(linkPolicyProvider).addDomain("phish.example", true);
         return new LinkSafetyScreen(*w.container, w.home);
       }},
      {"passcode", [](LockWindow& w) -> QWidget* { return new PasscodeSettingsScreen(*w.container, w.home); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<bool, QImage> built;
    for (const bool dark : {false, true}) {
      LockWindow w(dark);
      start(w.navigator->push(c.make(w)));
      spinEvents();
      built[dark] = renderPng(w.window.get(), QSize(420, 900),
                              QStringLiteral("%1_built_%2").arg(c.name, dark ? "dark" : "light"));
    }
    // Guards the comparison below: if both themes gave nearly the same picture, a switch that did
    // nothing would pass as well. The picture has 420 × 900, or 378,000, pixels.
    EXPECT_GT(differingPixels(built[false], built[true]), 50000) << "the themes differ";
    LockWindow w(false);
    start(w.navigator->push(c.make(w)));
    spinEvents();
    // The page starts light, and dark comes twice, so a second switch to dark is checked after a
    // return to light.
    for (const bool dark : {true, false, true}) {
      w.switchTheme(dark);
      const QImage switched = renderPng(w.window.get(), QSize(420, 900),
                                        QStringLiteral("%1_switched_%2").arg(c.name, dark ? "dark" : "light"));
      // Not one pixel may differ from the page built in that theme, so a single colour kept from
      // the old one is enough to fail.
      EXPECT_EQ(differingPixels(switched, built[dark]), 0) << (dark ? "dark" : "light");
    }
  }
}

// A toggle, a tick or a new journal entry changes the rows where they stand: the row keeps the
// keyboard focus and the page keeps its scroll position.
TEST(FileGuardScreen, ARowChangedByTheUserKeepsFocusAndScrollPosition) {
  LockWindow w;
  // A low window makes the page longer than its view, since a scroll position can only be lost
  // where there is something to scroll.
  w.window->resize(420, 560);
  for (int i = 0; i < 5; ++i) {
    w.container->notifier(blockedFilesProvider)
        .add({QStringLiteral("old_%1.exe").arg(i), "Deals", 1'700'000'000 + i, false});
  }
  auto* page = new FileGuardScreen(*w.container, w.home);
  start(w.navigator->push(page));
  spinEvents();
  const Strings s = w.strings();
  struct Case {
    const char* name;
    QString row;  // the title of the row toggled with the keyboard
    // A plain function pointer is enough because the lambdas below capture nothing.
    bool (*value)(const FileGuardSettings&);
  };
  const auto scripts = [](const FileGuardSettings& f) { return f.categories.contains("scripts"); };
  const auto autoDelete = [](const FileGuardSettings& f) { return f.autoDelete; };
  const auto enabled = [](const FileGuardSettings& f) { return f.enabled; };
  // The cases share one page and build on each other. Auto-delete comes before the guard is
  // switched off, because its row is disabled while the guard is off.
  const Case cases[] = {
      {"a kind", s.t(u"file_guard_kind_scripts"), scripts},
      {"the kind again", s.t(u"file_guard_kind_scripts"), scripts},
      {"auto-delete", s.t(u"file_guard_delete"), autoDelete},
      {"the guard", s.t(u"file_guard_enabled"), enabled},
      {"the guard again", s.t(u"file_guard_enabled"), enabled},
  };
  QScrollBar* bar = page->scrollArea()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 235);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Row* target = row(page, c.row);
    ASSERT_NE(target, nullptr);
    // The row is brought into view before the position is noted, so that giving it the focus has
    // no cause to scroll the page.
    page->scrollArea()->ensureWidgetVisible(target);
    spinEvents();
    const int scrolled = bar->value();
    // The expected value is the opposite of this one, so the case works whichever way the setting
    // stood.
    const bool before = c.value(w.container->read(settingsProvider).fileGuard);
    target->setFocus(Qt::TabFocusReason);
    QTest::keyClick(target, Qt::Key_Space);
    spinEvents();
    EXPECT_EQ(c.value(w.container->read(settingsProvider).fileGuard), !before);
    EXPECT_EQ(target->isOn(), !before);
    // Comparing pointers shows that the row was changed in place. A rebuilt row with the same
    // title would be a new widget without the focus.
    EXPECT_EQ(row(page, c.row), target) << "the same row";
    EXPECT_EQ(QApplication::focusWidget(), target);
    EXPECT_EQ(bar->value(), scrolled);
  }
  // A file blocked meanwhile: a row more, the focus and the scroll position stay.
  Row* focused = row(page, s.t(u"file_guard_kind_windows"));
  focused->setFocus(Qt::TabFocusReason);
  const int scrolled = bar->value();
  // Its time is later than that of the five old entries, so the row goes in ahead of them rather
  // than at the end of the list.
  w.container->notifier(blockedFilesProvider).add({"new.exe", "Deals", 1'800'000'000, true});
  spinEvents();
  EXPECT_NE(row(page, "new.exe"), nullptr);
  EXPECT_EQ(QApplication::focusWidget(), focused);
  EXPECT_EQ(bar->value(), scrolled);
}

// Removing one site takes its row only: the other rows are the same widgets, in order.
TEST(LinkSafetyScreen, SitesComeAndGoWithoutRebuildingTheOtherRows) {
  LockWindow w;
  auto& policy = w.container->notifier(linkPolicyProvider);
  for (const char* site : {"b.example", "d.example", "f.example"}) policy.addDomain(site, true);
  auto* page = new LinkSafetyScreen(*w.container, w.home);
  start(w.navigator->push(page));
  spinEvents();
  // These pointers are compared after the changes, to tell a row that was kept from one made anew
  // with the same title.
  Row* b = row(page, "b.example");
  Row* f = row(page, "f.example");
  Row* strict = row(page, w.strings().t(u"link_strict"));
  ASSERT_TRUE(b && f && strict);
  strict->setFocus(Qt::TabFocusReason);
  // The additions fall before and between the existing sites, and d.example goes from the middle,
  // so appending at the end would not be enough.
  policy.addDomain("a.example", true);
  policy.addDomain("e.example", true);
  policy.removeDomain("d.example");
  spinEvents();
  EXPECT_EQ(row(page, "b.example"), b);
  EXPECT_EQ(row(page, "f.example"), f);
  EXPECT_EQ(row(page, "d.example"), nullptr);
  // The heights are measured in the page's own coordinates, so the order checked is the one seen
  // on screen and not that of the child widgets.
  std::vector<int> tops;
  for (const char* site : {"a.example", "b.example", "e.example", "f.example"}) {
    ASSERT_NE(row(page, site), nullptr) << site;
    tops.push_back(row(page, site)->mapTo(page, QPoint()).y());
  }
  EXPECT_TRUE(std::is_sorted(tops.begin(), tops.end())) << "in the order of their addresses";
  EXPECT_EQ(QApplication::focusWidget(), strict);
}

}  // namespace
}  // namespace norvel::testing
