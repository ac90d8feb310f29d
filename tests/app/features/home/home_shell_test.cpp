/*
 * Runs the whole app, signed in on a fixture account, and checks its home in the narrow and the
 * wide layout: tabs, folder rail, badge, chat pane, playback bar, keyboard and back handling. Home
 * builds the app on providers overridden with a manual clock, recorders and a temporary
 * preferences file. A test then selects, clicks or applies an update as if the server had sent it,
 * lets the app settle, and reads the widgets or the container. Timers follow the manual clock,
 * while theme changes and page transitions are waited for in real time, and the glide tests
 * install their own animation clock before Home is made.
 */
#include "app/features/home/home_shell.h"

#include "app/features/home/archive_screen.h"
#include "app/features/home/chat_list_model.h"
#include "app/features/home/chat_list_view.h"
#include "app/features/home/hidden_chats_screen.h"
#include "app/features/home/home_destinations.h"
#include "app/features/home/home_screen.h"
#include "app/features/home/open_chat.h"
#include "app/features/home/shared_profile_sync.h"
#include "app/l10n/strings.h"
#include "app/shell/velq_app.h"
#include "app/state/account_slots.h"
#include "app/state/preferences.h"
#include "app/state/providers.h"
#include "app/state/session/account_holders.h"
#include "app/state/session/playback.h"
#include "app/state/settings_notifier.h"
#include "app/state/shell_inputs.h"
#include "app/widgets/destinations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/page_transition.h"
#include "app/widgets/playback_bar.h"
#include "app/widgets/stepped_animations.h"
#include "app/widgets/ui_theme.h"
#include "fixtures/home_account.h"
#include "support/chat_stand_in.h"
#include "support/placeholder_screens.h"
#include "support/render_png.h"
#include "support/silent_player.h"
#include "support/stand_in_accounts.h"
#include "tdlib_ex/td_api.h"

#include <QAccessible>
#include <QApplication>
#include <QEasingCurve>
#include <QListView>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace norvel {
namespace {

using testing::spinEvents;
using Accounts = test::StandInAccounts;
using stand_in::Json;

// The root view, signed in on the fixture account, with the home shell as main shows it.
struct Home {
  Accounts td;
  fixtures::HomeAccount fixture;
  // The app gets this clock both as a provider and in its constructor, so time passes for it only
  // when settle() advances it.
  ManualClock clock;
  QTemporaryDir folder;
  // Opened in the initializer from `folder`, so `folder` must stay declared above it.
  std::shared_ptr<Preferences> preferences = Preferences::open(folder.filePath("preferences.json"));
  // Empty until the starter's callback below runs; apply() uses it without a check.
  std::shared_ptr<TelegramAccount> account;
  std::vector<QString> activity;
  int profileSyncs = 0;
  int idleWorks = 0;
  Playback playback{std::make_unique<test::SilentPlayer>()};
  // Declared last, after the clock, the playback and the counters, because the app keeps pointers
  // to them and must go first.
  std::unique_ptr<VelqApp> app;

  explicit Home(QSize size = {480, 800}, std::string language = "en") {
    fixture.install(Accounts::standIn());
    // Written before the app is built, so its first frame already has the wanted language.
    preferences->setString(settings_keys::locale, QString::fromStdString(language));
    auto credentials = std::make_shared<CredentialsStore>();
    // Load answers at once and save drops what it is given, so no test depends on credentials kept
    // on the machine.
    credentials->load = []() -> QCoro::Task<std::optional<TelegramCredentials>> {
      co_return TelegramCredentials{1, "0123456789abcdef0123456789abcdef"};
    };
    credentials->save = [](TelegramCredentials) -> QCoro::Task<void> { co_return; };
    auto table = std::make_shared<DestinationTable>();
    addHomeDestinations(*table);
    test::addChatStandIns(*table);
    VelqApp::Options options = test::placeholderOptions();
    // This assignment replaces whatever overrides the placeholder options brought. Several lambdas
    // capture `this`, so a Home must stay where it was built.
    options.overrides = {
        credentialsStoreProvider.overrideWithValue(credentials),
        sharedPreferencesProvider.overrideWithValue(preferences),
        clockProvider.overrideWithValue(&clock),
        shellSettingsProvider.overrideWith(shellSettingsFrom),
        destinationTableProvider.overrideWithValue(std::shared_ptr<const DestinationTable>(table)),
        accountStarterProvider.overrideWithValue(
            td.starter([this](const std::shared_ptr<TelegramAccount>& started) { account = started; })),
        activityRecorderProvider.overrideWithValue(
            [this](ProviderContainer&, const QString& event) { activity.push_back(event); }),
        sharedProfileSyncProvider.overrideWithValue(
            [this](ProviderContainer&, const td_api::User&) { ++profileSyncs; }),
        homePlaybackProvider.overrideWithValue(&playback),
        homeIdleWorkProvider.overrideWithValue(HomeIdleWork([this](QWidget* shell) {
          // Counts only runs that are given a shell the user can see; work started too early would
          // leave the counter at 0.
          if (shell != nullptr && shell->isVisible()) ++idleWorks;
        })),
    };
    options.screens.session = [](ProviderContainer& container, int) -> QWidget* { return new HomeShell(container); };
    // These hooks let the app reach the pane that lives inside the home: its navigator, closing
    // its chat, and going back in the shell.
    options.chatPane.navigator = [](ProviderContainer& container) { return chatPaneOf(container).navigator(); };
    options.chatPane.closeChat = [](QWidget* inPane) { closeChat(inPane); };
    options.chatPane.backHome = [this] {
      if (HomeShell* s = shell()) s->back();
    };
    // The options are moved in, so they must be complete by this line.
    app = std::make_unique<VelqApp>(std::move(options), clock);
    // Sized before it is shown, so the shell starts in the layout the test asked for and does not
    // switch to it afterwards.
    app->resize(size);
    app->show();
    settle();
  }
  ~Home() {
    // The app goes while the clock, playback and preferences it points to are still alive;
    // settling afterwards works off what its closing left queued.
    app.reset();
    Accounts::settle();
  }
  // Lets the stand-in's answers in and the lists' merged rebuilds run.
  void settle() {
    // Three rounds of 50 ms advance the clock by 150 ms. Events are handled in each round because
    // an answer can start a timer whose rebuild shows only in a later one.
    for (int i = 0; i < 3; ++i) {
      Accounts::settle();
      clock.advance(std::chrono::milliseconds(50));
      spinEvents();
    }
  }
  // Lets a theme change glide to its end.
  bool themeSettled() {
    // Waits on real time for up to 5 seconds and returns false if the change is still running, so
    // callers have to assert the result.
    return QTest::qWaitFor([&] { return !app->themeChanging(); }, 5000);
  }
  // Lets `page`, the top page of the root navigator, come fully in.
  bool pageShown(QWidget* page) {
    // The result is taken before settling, so false still means that the transition did not end
    // within 5 seconds.
    const bool in = QTest::qWaitFor([&] { return !pageTransitionRunning(page); }, 5000);
    settle();
    return in;
  }
  // Looked up on each call and not stored, so it follows the shell that is there now and is null
  // when there is none.
  HomeShell* shell() const { return app->findChild<HomeShell*>(); }
  HomeScreen* screen() const { return shell() ? shell()->homeScreen() : nullptr; }
  void apply(const Json& update) {
    Accounts::apply(*account, update);
    settle();
  }
  void resize(int width) {
    app->resize(width, app->height());
    settle();
  }
};

// Both counts get the same number, so the badge test holds whichever of the two the badge is made
// from.
Json unreadOfMain(int count) {
  return Json{{"@type", "updateUnreadMessageCount"},
              {"chat_list", {{"@type", "chatListMain"}}},
              {"unread_count", count},
              {"unread_unmuted_count", count}};
}

// The icon name defaults to "Custom", which railIcon maps to the plain folder picture.
Json folder(int id, const std::string& name, const std::string& iconName = "Custom") {
  return Json{{"@type", "chatFolderInfo"},
              {"id", id},
              {"name",
               {{"@type", "chatFolderName"},
                {"text", {{"@type", "formattedText"}, {"text", name}, {"entities", Json::array()}}},
                {"animate_custom_emoji", false}}},
              {"icon", {{"@type", "chatFolderIcon"}, {"name", iconName}}},
              {"color_id", -1},
              {"is_shareable", false},
              {"has_my_invite_links", false}};
}

// The order of the list is the order of the folder tabs. An empty list takes the fixture's folders
// away, which leaves just the main tab unless the type tabs are on.
Json folders(const std::vector<Json>& list) {
  Json array = Json::array();
  for (const Json& f : list) array.push_back(f);
  return Json{{"@type", "updateChatFolders"},
              {"chat_folders", array},
              {"main_chat_list_position", 0},
              {"are_tags_enabled", false}};
}

std::vector<QString> keysOf(const std::vector<ListTab>& tabs) {
  std::vector<QString> keys;
  for (const ListTab& tab : tabs) keys.push_back(tab.key);
  return keys;
}

// ---- the shell --------------------------------------------------------------------------------

TEST(HomeShell, IsWideFrom840AndNarrowBelow) {
  // 839 and 840 pin the limit itself; 480 and 1280 are the sizes used by the other tests.
  const std::pair<int, bool> cases[] = {{839, false}, {840, true}, {480, false}, {1280, true}};
  for (const auto& [width, wide] : cases) {
    Home home({width, 800});
    ASSERT_NE(home.shell(), nullptr) << width;
    EXPECT_EQ(home.shell()->isWide(), wide) << width;
    ASSERT_NE(home.screen(), nullptr) << width;
    EXPECT_EQ(home.screen()->isWide(), wide) << width;
    // The chat pane exists in the wide home only, and openChat finds it there.
    EXPECT_EQ(home.screen()->chatPane() != nullptr, wide) << width;
    // Asked through the container as well, since that is the way code outside the home screen
    // finds the pane.
    EXPECT_EQ(chatPaneOf(home.app->container()).navigator() != nullptr, wide) << width;
    EXPECT_EQ(home.shell()->bottomBar() != nullptr && home.shell()->bottomBar()->isVisible(), !wide) << width;
  }
}

// Both layouts put the playback bar right above the list pages; it takes no room until a
// track is current and gives it back when the track goes.
TEST(HomeShell, TheIdleWorkRunsOnceAfterTheHomeIsFirstShown) {
  Home home;
  ASSERT_NE(home.shell(), nullptr);
  // The work comes some time after the first show, so the test waits up to 2 seconds for it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return home.idleWorks == 1; }, 2000));
  // Shown again (a window restored, a page popped back to): not again.
  home.shell()->hide();
  home.shell()->show();
  // Gives a wrong second run 200 ms to turn up before the count is read.
  QTest::qWait(200);
  EXPECT_EQ(home.idleWorks, 1);
}

TEST(HomeShell, ThePlaybackBarSitsAboveTheListsWhileATrackIsCurrent) {
  for (const int width : {480, 1280}) {
    SCOPED_TRACE(width);
    Home home({width, 800});
    ASSERT_NE(home.screen(), nullptr);
    auto* bar = home.screen()->findChild<PlaybackBar*>(QStringLiteral("playbackBar"));
    ASSERT_NE(bar, nullptr);
    QWidget* list = home.screen()->page(home.screen()->currentTab());
    ASSERT_NE(list, nullptr);
    // Measured in the home screen's coordinates, because the bar and the list may sit in different
    // parents and their own y values could not be compared.
    auto top = [&home](QWidget* w) { return w->mapTo(home.screen(), QPoint(0, 0)).y(); };
    EXPECT_FALSE(bar->isVisible());
    // Taken while no track is current; the list must return to exactly this place at the end.
    const int listTop = top(list);

    auto track = std::make_shared<NowPlaying>();
    track->title = QStringLiteral("Song");
    home.playback.nowPlaying().set(track);
    home.settle();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_GT(bar->height(), 0);
    EXPECT_LE(top(bar) + bar->height(), top(list));
    // The list moves by the bar's height and nothing more, so no gap is added around the bar.
    EXPECT_EQ(top(list), listTop + bar->height()) << "the lists move down by the bar";

    home.playback.nowPlaying().set(nullptr);
    home.settle();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(top(list), listTop);
  }
}

// Escape in the wide home closes the chat in the pane (the placeholder comes back, the row is
// no longer the open chat); a second Escape with nothing open leaves the home as it is.
TEST(HomeShell, EscapeClosesTheChatInTheWidePane) {
  Home home({1280, 800});
  ASSERT_NE(home.screen(), nullptr);
  Navigator* pane = home.screen()->chatPane();
  ASSERT_NE(pane, nullptr);
  // The pane's home page is swapped when a chat opens, so the placeholder's name has to be noted
  // beforehand.
  const QString placeholder = pane->home()->objectName();
  const std::int64_t chatId = home.fixture.listOrder("main").at(2);
  openChat(home.screen(), ChatId(chatId));
  home.settle();
  ASSERT_EQ(home.app->container().read(openChatProvider), chatId);
  // Makes sure the chat really took the placeholder's place; without this the check after Escape
  // would pass even if nothing had opened.
  ASSERT_NE(pane->home()->objectName(), placeholder);

  home.app->activateWindow();
  QTest::keyClick(home.app.get(), Qt::Key_Escape);
  home.settle();
  EXPECT_EQ(home.app->container().read(openChatProvider), std::nullopt);
  EXPECT_EQ(pane->home()->objectName(), placeholder);
  QTest::keyClick(home.app.get(), Qt::Key_Escape);
  home.settle();
  // The second Escape must not rebuild the wide home: the pane is still the same object.
  EXPECT_EQ(home.screen()->chatPane(), pane);
  EXPECT_EQ(pane->home()->objectName(), placeholder);
}

TEST(HomeShell, BuildsATabOnItsFirstSelectionAndKeepsIt) {
  Home home;
  HomeShell& shell = *home.shell();
  EXPECT_NE(shell.tabPage(HomeShell::ChatsTab), nullptr);
  // Only the chats tab is built at the start; the others stay null until they are selected for the
  // first time.
  for (int tab : {HomeShell::HubTab, HomeShell::ContactsTab, HomeShell::ProfileTab}) {
    EXPECT_EQ(shell.tabPage(tab), nullptr) << tab;
  }
  shell.select(HomeShell::ContactsTab);
  QWidget* contacts = shell.tabPage(HomeShell::ContactsTab);
  ASSERT_NE(contacts, nullptr);
  EXPECT_TRUE(contacts->isVisible());
  shell.select(HomeShell::ChatsTab);
  QWidget* chats = shell.tabPage(HomeShell::ChatsTab);
  shell.select(HomeShell::ContactsTab);
  // The same pages: their state (a scroll position) stays with them.
  EXPECT_EQ(shell.tabPage(HomeShell::ContactsTab), contacts);
  EXPECT_EQ(shell.tabPage(HomeShell::ChatsTab), chats);
  // Chats is 0 and contacts is 2. Selecting contacts twice adds it once.
  EXPECT_EQ(shell.visited(), (std::set<int>{0, 2}));
  // Across the wide home and back, every visited tab is there again, with the selection.
  home.resize(1000);
  EXPECT_TRUE(shell.isWide());
  // 1000 is wide and 600 narrow again. After the round trip the contacts page only has to exist;
  // unlike above, it is not compared with the earlier object.
  home.resize(600);
  EXPECT_EQ(shell.selected(), HomeShell::ContactsTab);
  EXPECT_NE(shell.tabPage(HomeShell::ContactsTab), nullptr);
  // Changing the layout must not build a tab nobody has visited.
  EXPECT_EQ(shell.tabPage(HomeShell::HubTab), nullptr);
}

TEST(HomeShell, BackOnAnotherTabSelectsTheChatsTab) {
  Home home;
  HomeShell& shell = *home.shell();
  // Escape with nothing open, then the mouse's back button.
  shell.select(HomeShell::ContactsTab);
  QTest::keyClick(home.app.get(), Qt::Key_Escape);
  EXPECT_EQ(shell.selected(), HomeShell::ChatsTab);
  shell.select(HomeShell::ProfileTab);
  QWidget* page = shell.tabPage(HomeShell::ProfileTab);
  // Sent to the page inside the tab and not to the shell, as a real click would be, so the shell
  // has to catch the back button from below.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), page->mapToGlobal(QPointF(10, 10)), Qt::BackButton,
                    Qt::BackButton, Qt::NoModifier);
  QApplication::sendEvent(page, &press);
  EXPECT_EQ(shell.selected(), HomeShell::ChatsTab);
  // On the chats tab a back request is passed on.
  EXPECT_FALSE(shell.back());
  // A page on the root navigator goes first.
  shell.select(HomeShell::HubTab);
  // With a page above the home, Escape must be used up by closing that page, and the hub stays
  // selected underneath.
  auto* pushed = new QWidget;
  auto shown = home.app->rootNavigator()->push(pushed);
  spinEvents();
  QTest::keyClick(home.app.get(), Qt::Key_Escape);
  EXPECT_FALSE(isStillShown(pushed));
  EXPECT_EQ(shell.selected(), HomeShell::HubTab);
}

TEST(HomeShell, TheChatsBadgeShowsTheMainUnreadCount) {
  Home home;
  // The cases share one home, so the 0 after 1234 shows that an existing badge is cleared. 1234 is
  // cut to one decimal as 1.2K, 999 stays in full, and 2,000,000 keeps its zero as 2.0M.
  const std::pair<int, QString> cases[] = {{1234, "1.2K"}, {0, ""}, {999, "999"}, {2'000'000, "2.0M"}};
  for (const auto& [count, badge] : cases) {
    home.apply(unreadOfMain(count));
    EXPECT_EQ(home.shell()->bottomBar()->badge(), badge) << count;
  }
}

TEST(HomeShell, ADoubleTapOnTheProfileWithOneAccountChangesNothing) {
  Home home;
  HomeBottomBar* bar = home.shell()->bottomBar();
  const AccountSlots before = home.app->container().read(accountSlotsProvider);
  // The test rests on there being a single slot, which leaves a double tap no other account to
  // move to.
  ASSERT_EQ(before.slots.size(), 1u);
  QTest::mouseDClick(bar, Qt::LeftButton, Qt::NoModifier, bar->itemRect(HomeShell::ProfileTab).center());
  home.settle();
  const AccountSlots after = home.app->container().read(accountSlotsProvider);
  EXPECT_EQ(after.slots, before.slots);
  EXPECT_EQ(after.active, before.active);
  // The shell of the same account is still shown.
  EXPECT_NE(home.shell(), nullptr);
}

TEST(HomeShell, ReportsAppOpenOnceAndHubOpenOnEachSelection) {
  Home home;
  EXPECT_EQ(home.activity, (std::vector<QString>{"app_open"}));
  HomeShell& shell = *home.shell();
  shell.select(HomeShell::HubTab);
  shell.select(HomeShell::ContactsTab);
  shell.select(HomeShell::HubTab);
  shell.select(HomeShell::ProfileTab);
  // Coming back to the hub counts again, while the contacts and profile tabs report nothing.
  EXPECT_EQ(home.activity, (std::vector<QString>{"app_open", "hub_open", "hub_open"}));
}

// Each item of the bar is a button of its own for assistive tools, named by its label and
// checked while its tab is selected.
TEST(HomeBottomBar, EachItemIsAButtonWithItsSelectedState) {
  Home home;
  HomeShell& shell = *home.shell();
  HomeBottomBar* bar = shell.bottomBar();
  // Qt's accessibility cache owns this interface, so the test must not delete it.
  QAccessibleInterface* access = QAccessible::queryAccessibleInterface(bar);
  ASSERT_NE(access, nullptr);
  ASSERT_EQ(access->childCount(), 4);
  const Strings en(QStringLiteral("en"));
  // In the order of the tab numbers, so index i serves for the label, the accessible child and the
  // bar's item alike.
  const QString labels[] = {en.t(u"tab_chats"), en.t(u"tab_hub"), en.t(u"contacts"), en.t(u"tab_profile")};
  for (const int selected : {int(HomeShell::ChatsTab), int(HomeShell::ContactsTab), int(HomeShell::ProfileTab)}) {
    shell.select(selected);
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(::testing::Message() << "selected " << selected << ", item " << i);
      QAccessibleInterface* item = access->child(i);
      ASSERT_NE(item, nullptr);
      EXPECT_EQ(item->role(), QAccessible::Button);
      EXPECT_EQ(item->text(QAccessible::Name), labels[i]);
      EXPECT_TRUE(item->state().focusable);
      EXPECT_TRUE(item->state().checkable);
      EXPECT_EQ(bool(item->state().checked), i == selected);
      EXPECT_EQ(bool(item->state().selected), i == selected);
      // The child must stand for the real item widget, not for a copy that only describes it.
      EXPECT_EQ(item->object(), bar->item(i));
    }
  }
}

// Tab reaches every item; the arrows, Home and End move between them; Enter and Space select.
TEST(HomeBottomBar, TheKeyboardReachesAndSelectsEveryItem) {
  Home home;
  HomeShell& shell = *home.shell();
  HomeBottomBar* bar = shell.bottomBar();
  home.app->activateWindow();
  // Keyboard focus is held only in an active window, so without this wait the hasFocus() checks
  // below could fail for no fault of the bar.
  ASSERT_TRUE(QTest::qWaitForWindowActive(home.app.get()));
  // Gives the index of the item with the focus, or -1 when the focus is elsewhere.
  const auto focused = [&]() -> int {
    for (int i = 0; i < 4; ++i) {
      if (bar->item(i)->hasFocus()) return i;
    }
    return -1;
  };
  bar->item(0)->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(focused(), 0);
  // Keys go to whichever widget has the focus at that moment, so each step starts from where the
  // one before it left off.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(focused(), 1) << "Tab goes on to the next item";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  home.settle();
  EXPECT_EQ(shell.selected(), HomeShell::HubTab);
  EXPECT_EQ(home.activity.back(), "hub_open") << "as a tap does";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
  EXPECT_EQ(focused(), 2);
  EXPECT_EQ(shell.selected(), HomeShell::HubTab) << "moving selects nothing";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  home.settle();
  EXPECT_EQ(shell.selected(), HomeShell::ContactsTab);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
  EXPECT_EQ(focused(), 3);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
  EXPECT_EQ(focused(), 3) << "the last item stays";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
  EXPECT_EQ(focused(), 0);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
  EXPECT_EQ(focused(), 0) << "the first item stays";
  // Enter of the number pad is a key code of its own, apart from the Return used above; both have
  // to select.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
  home.settle();
  EXPECT_EQ(shell.selected(), HomeShell::ChatsTab);
  EXPECT_TRUE(bar->item(0)->isChecked());
  EXPECT_FALSE(bar->item(2)->isChecked());
}

// The pill of a newly selected item fades in over 220 ms, easing out, while the old one fades
// out; on the animations' fake clock.
TEST(HomeBottomBar, ThePillGlidesToTheSelectedItemIn220Ms) {
  // Made before Home so that the app's animations run on it, and destroyed after the app.
  testing::ManualAnimations animations;
  Home home;
  HomeShell& shell = *home.shell();
  HomeBottomBar* bar = shell.bottomBar();
  EXPECT_EQ(bar->pillShown(HomeShell::ChatsTab), 1.0);
  EXPECT_EQ(bar->pillShown(HomeShell::HubTab), 0.0);
  shell.select(HomeShell::HubTab);
  EXPECT_EQ(bar->pillShown(HomeShell::HubTab), 0.0) << "nothing before the first frame";
  // Lets the animation start; advancing before that would have nothing to move.
  spinEvents();
  animations.advanceBy(HomeBottomBar::kPillMs / 2);
  // OutCubic at half time is 1 - 0.5^3 = 0.875, so after 110 ms the new pill shows about 0.875 and
  // the old one about 0.125.
  const double half = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(0.5);
  EXPECT_NEAR(bar->pillShown(HomeShell::HubTab), half, 0.02);
  EXPECT_NEAR(bar->pillShown(HomeShell::ChatsTab), 1 - half, 0.02);
  EXPECT_EQ(bar->pillShown(HomeShell::ContactsTab), 0.0);
  animations.advanceBy(HomeBottomBar::kPillMs / 2);
  EXPECT_EQ(bar->pillShown(HomeShell::HubTab), 1.0);
  EXPECT_EQ(bar->pillShown(HomeShell::ChatsTab), 0.0);
  // A selection while one glides starts from what is shown.
  shell.select(HomeShell::ProfileTab);
  spinEvents();
  // 55 ms is a quarter of the way, where OutCubic gives 1 - 0.75^3 = 0.578, so the hub's pill has
  // about 0.42 left when the next selection comes.
  animations.advanceBy(HomeBottomBar::kPillMs / 4);
  shell.select(HomeShell::ChatsTab);
  // Read right after the new selection and before any frame: the half faded pill must keep its
  // value and not jump to 0 or 1.
  const double hubLeft = bar->pillShown(HomeShell::HubTab);
  EXPECT_GT(hubLeft, 0.0);
  EXPECT_LT(hubLeft, 1.0);
  spinEvents();
  // One full duration after the last selection ends the fades of all four items, however they were
  // interrupted.
  animations.advanceBy(HomeBottomBar::kPillMs);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(bar->pillShown(i), i == HomeShell::ChatsTab ? 1.0 : 0.0) << i;
}

// The folder rail's background follows a new selection over 200 ms.
TEST(FolderRail, TheHighlightGlidesToTheSelectedEntryIn200Ms) {
  testing::ManualAnimations animations;
  Home home({1280, 800});
  // The type tabs give the rail more entries; with one tab alone it would not be shown.
  home.app->container().notifier(settingsProvider).setChatTypeTabs(true);
  home.settle();
  FolderRail* rail = home.screen()->rail();
  ASSERT_TRUE(rail->isVisible());
  EXPECT_EQ(rail->highlightShown(0), 1.0);
  // Set on the rail itself, so only its drawing is tested and not the change of the page.
  rail->setSelected(2);
  spinEvents();
  animations.advanceBy(FolderRail::kHighlightMs / 2);
  // The same curve as the pill: after 100 of 200 ms about 0.875 on the new entry and 0.125 on the
  // old.
  const double half = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(0.5);
  EXPECT_NEAR(rail->highlightShown(2), half, 0.02);
  EXPECT_NEAR(rail->highlightShown(0), 1 - half, 0.02);
  animations.advanceBy(FolderRail::kHighlightMs / 2);
  EXPECT_EQ(rail->highlightShown(2), 1.0);
  EXPECT_EQ(rail->highlightShown(0), 0.0);
  // The highlight fades from entry to entry and does not slide, so the entry in between never
  // lights up.
  EXPECT_EQ(rail->highlightShown(1), 0.0);
}

TEST(HomeShell, KeepsTheDailyMarksInTheProgramsPreferencesFile) {
  QTemporaryDir folder;
  const QString path = folder.filePath("preferences.json");
  {
    PreferencesActivityStore marks(Preferences::open(path));
    // A mark that was never set reads as no value, not as an empty text.
    EXPECT_EQ(marks.text("activity.hub_open"), std::nullopt);
    marks.setText("activity.hub_open", "2026-12-15");
  }
  // The same file, read anew: the mark is a text there, beside every other preference.
  auto reopened = Preferences::open(path);
  // Read once as a plain preference and once through the store, which shows that the key is used
  // as given, with no prefix.
  EXPECT_EQ(reopened->getString("activity.hub_open"), QString("2026-12-15"));
  EXPECT_EQ(PreferencesActivityStore(reopened).text("activity.hub_open"), QString("2026-12-15"));
}

TEST(HomeShell, SyncsTheSharedProfileOnlyWhenASharedFieldChanges) {
  Home home;
  // The first known user is synced.
  EXPECT_EQ(home.profileSyncs, 1);
  Json me = home.fixture.script().me;
  // Being online is not part of the shared profile, so this update must not cause a sync.
  me["status"] = {{"@type", "userStatusOnline"}, {"expires", 2'000'000'000}};
  home.apply(stand_in::updateUser(me));
  EXPECT_EQ(home.profileSyncs, 1);
  // `me` still carries the status sent before, so the usernames are all that differs from the last
  // update.
  me["usernames"] = {{"@type", "usernames"},
                     {"active_usernames", {"new_name"}},
                     {"disabled_usernames", Json::array()},
                     {"editable_username", "new_name"},
                     {"collectible_usernames", Json::array()}};
  home.apply(stand_in::updateUser(me));
  EXPECT_EQ(home.profileSyncs, 2);
}

// ---- the home screen --------------------------------------------------------------------------

TEST(HomeTabs, FollowTheSettingAndTheFolders) {
  const Strings strings = Strings(QStringLiteral("en"));
  // Ids 7 and 3 are out of numeric order on purpose: the expected keys show that the tabs keep the
  // order of the list and are not sorted.
  const auto f1 = td_api::ChatFolderInfo::fromJson(folder(7, "Work"));
  const auto f2 = td_api::ChatFolderInfo::fromJson(folder(3, "Family"));
  std::vector<std::shared_ptr<const td_api::ChatFolderInfo>> list{
      std::static_pointer_cast<const td_api::ChatFolderInfo>(f1),
      std::static_pointer_cast<const td_api::ChatFolderInfo>(f2)};
  EXPECT_EQ(keysOf(homeTabs(false, {}, strings)), (std::vector<QString>{"main"}));
  EXPECT_EQ(keysOf(homeTabs(true, list, strings)),
            (std::vector<QString>{"main", "type:private", "type:group", "type:channel", "type:bot", "type:unread",
                                  "folder:7", "folder:3"}));
  // Index 0 is the main list, 4 the bots and 6 the first folder, after the five type tabs. A
  // folder's label is its own name, not a translated text.
  const auto tabs = homeTabs(true, list, strings);
  EXPECT_EQ(tabs[0].label, strings.t(u"all_chats"));
  EXPECT_EQ(tabs[4].label, strings.t(u"tab_bot"));
  EXPECT_EQ(tabs[6].label, "Work");
}

TEST(HomeTabs, OneTabHasNoPillsNoRailAndANarrowListPane) {
  for (int width : {480, 1280}) {
    Home home({width, 800});
    // The fixture has folders of its own, so they are removed first to leave a single tab.
    home.apply(folders({}));
    HomeScreen& screen = *home.screen();
    EXPECT_EQ(keysOf(screen.tabs()), (std::vector<QString>{"main"})) << width;
    if (width < HomeShell::kWideWidth) {
      EXPECT_FALSE(screen.pillTabs()->isVisible());
    } else {
      EXPECT_FALSE(screen.rail()->isVisible());
      // 360 is the pane without the rail; the next test expects 412 with it, so the rail takes 52.
      EXPECT_EQ(screen.listPane()->width(), 360);
    }
  }
}

TEST(HomeTabs, TypeTabsComeInTheirOrderAndWidenThePane) {
  Home home({1280, 800});
  home.apply(folders({}));
  // Switched on while the app runs: the tabs, the rail and the pane's width have to follow without
  // a new window.
  home.app->container().notifier(settingsProvider).setChatTypeTabs(true);
  home.settle();
  HomeScreen& screen = *home.screen();
  EXPECT_EQ(keysOf(screen.tabs()),
            (std::vector<QString>{"main", "type:private", "type:group", "type:channel", "type:bot", "type:unread"}));
  EXPECT_TRUE(screen.rail()->isVisible());
  EXPECT_EQ(screen.listPane()->width(), 412);
  // Each page lists its own key.
  for (int i = 0; i < int(screen.tabs().size()); ++i) {
    // Tabs and pages are kept as two lists with the same index; a shift between them would show
    // the wrong chats under a tab.
    auto* view = dynamic_cast<ChatListView*>(screen.page(i));
    ASSERT_NE(view, nullptr) << i;
    EXPECT_EQ(view->listKey(), screen.tabs()[std::size_t(i)].key);
  }
}

TEST(HomeTabs, ANewFolderMakesThePagesAnewOnTheFirstTab) {
  Home home;
  HomeScreen& screen = *home.screen();
  const std::size_t before = screen.tabs().size();
  // Selecting tab 2 needs at least three tabs.
  ASSERT_GE(before, 3u);
  screen.selectTab(2);
  // A QPointer turns null when its page is deleted, so the test can prove the old pages are gone
  // without touching freed memory.
  QPointer<QWidget> oldPage = screen.page(1);
  // The fixture's folders and one more.
  Json update = folders({});
  for (std::int32_t id : home.fixture.folderIds())
    update["chat_folders"].push_back(folder(id, "F" + std::to_string(id)));
  // Added behind the known folders, so only the set of tabs changes and not the places of the old
  // ones.
  update["chat_folders"].push_back(folder(99, "New"));
  home.apply(update);
  EXPECT_EQ(screen.tabs().size(), before + 1);
  // A changed set of tabs drops the selection of tab 2, since an index could now mean another
  // list.
  EXPECT_EQ(screen.currentTab(), 0);
  EXPECT_EQ(screen.pillTabs()->selected(), 0);
  EXPECT_TRUE(oldPage.isNull());
  // Only a rename: the same pages, the selection kept.
  screen.selectTab(1);
  QPointer<QWidget> kept = screen.page(1);
  // The ids and their order stay the same and only one name differs, so the page must be the same
  // object and only its label new.
  update["chat_folders"][0] = folder(home.fixture.folderIds()[0], "Renamed");
  home.apply(update);
  EXPECT_EQ(screen.currentTab(), 1);
  EXPECT_EQ(screen.page(1), kept.data());
  EXPECT_EQ(screen.tabs()[1].label, "Renamed");
}

TEST(HomeTabs, ASidewaysSwipeMovesToTheNeighbouringTab) {
  Home home;
  HomeScreen& screen = *home.screen();
  ASSERT_GE(screen.tabs().size(), 2u);
  // The wheel goes to the widget that holds the pages, since that is what moves between tabs.
  QWidget* pages = screen.page(0)->parentWidget();
  auto swipe = [&](int dx, int dy) {
    // Like a plain mouse wheel: no pixel distance and no scroll phase, just the angle, where 120
    // is one notch.
    QWheelEvent wheel(QPointF(50, 50), pages->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(dx, dy), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(pages, &wheel);
  };
  // Each case goes on from the tab the last one left: two swipes left give 1 and 2, one right
  // gives 1, a vertical turn and a short one of 40 change nothing, then right gives 0, and a
  // further one stays on the first tab.
  const std::tuple<int, int, int> cases[] = {{-120, 0, 1}, {-120, 0, 2}, {120, 0, 1}, {0, -120, 1},
                                             {-40, 0, 1},  {120, 0, 0},  {120, 0, 0}};
  for (const auto& [dx, dy, tab] : cases) {
    swipe(dx, dy);
    EXPECT_EQ(screen.currentTab(), tab) << dx << "," << dy;
    EXPECT_EQ(screen.pillTabs()->selected(), tab);
  }
}

TEST(HomeTabs, TheRailSelectsByTapAndScrollsWhenItsEntriesDoNotFit) {
  // At a height of 500 the rail's entries do not fit, which the scrolling part needs.
  Home home({1280, 500});
  home.app->container().notifier(settingsProvider).setChatTypeTabs(true);
  home.settle();
  HomeScreen& screen = *home.screen();
  FolderRail& rail = *screen.rail();
  const int count = int(screen.tabs().size());
  // The main tab, five type tabs and at least two folders of the fixture.
  ASSERT_GE(count, 8);
  QTest::mouseClick(&rail, Qt::LeftButton, Qt::NoModifier, rail.entryRect(3).center());
  EXPECT_EQ(screen.currentTab(), 3);
  auto scroll = [&](int dy) {
    QWheelEvent wheel(QPointF(30, 200), rail.mapToGlobal(QPointF(30, 200)), QPoint(), QPoint(0, dy), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&rail, &wheel);
  };
  // Far more notches than the rail is long, so the offset must be stopped at the end.
  for (int i = 0; i < 20; ++i) scroll(-120);
  // Scrolled to the end: the last entry ends at the bottom, not beyond.
  EXPECT_LT(rail.entryRect(count - 1).bottom(), rail.height());
  EXPECT_GT(rail.entryRect(count - 1).bottom(), rail.height() - 10);
  // Clicked after scrolling: the drawn place of an entry and the one that takes the click must
  // move by the same offset.
  QTest::mouseClick(&rail, Qt::LeftButton, Qt::NoModifier, rail.entryRect(count - 1).center());
  EXPECT_EQ(screen.currentTab(), count - 1);
  for (int i = 0; i < 20; ++i) scroll(120);
  // After scrolling back past the start the first entry is at its resting place, 56 below the
  // rail's top.
  EXPECT_EQ(rail.entryRect(0).top(), 56);
}

TEST(HomeTabs, OnlyThePrimaryButtonSelectsAPill) {
  Home home;
  HomeScreen& screen = *home.screen();
  HomeTabStrip& pills = *screen.pillTabs();
  ASSERT_GE(screen.tabs().size(), 3u);
  for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
    // Aimed at pill 2 while tab 0 is selected, so a wrong selection would be visible.
    QTest::mouseClick(&pills, button, Qt::NoModifier, pills.pillRect(2).center());
    home.settle();
    EXPECT_EQ(screen.currentTab(), 0) << button;
    EXPECT_EQ(pills.selected(), 0) << button;
  }
  QTest::mouseClick(&pills, Qt::LeftButton, Qt::NoModifier, pills.pillRect(2).center());
  home.settle();
  EXPECT_EQ(screen.currentTab(), 2);
  // A right click while the left button holds a pill leaves that press as it was.
  QTest::mousePress(&pills, Qt::LeftButton, Qt::NoModifier, pills.pillRect(1).center());
  // The right button goes down and up in the middle of the left press; if it cleared the held
  // pill, the release below would select nothing and tab 2 would stay.
  QTest::mouseClick(&pills, Qt::RightButton, Qt::NoModifier, pills.pillRect(1).center());
  QTest::mouseRelease(&pills, Qt::LeftButton, Qt::NoModifier, pills.pillRect(1).center());
  home.settle();
  EXPECT_EQ(screen.currentTab(), 1);
}

TEST(HomeHeader, TheMenuButtonsTooltipIsInTheLanguageAndFollowsIt) {
  for (const int width : {480, 1280}) {
    Home home({width, 800}, "ru");
    home.apply(folders({}));
    auto* menu = home.screen()->findChild<QWidget*>(QStringLiteral("drawerMenu"));
    ASSERT_NE(menu, nullptr) << width;
    EXPECT_EQ(menu->toolTip(), Strings(QStringLiteral("ru")).t(u"open_navigation_menu")) << width;
    // The same button is read again after the change, so its tooltip must be renewed in place.
    home.app->container().notifier(settingsProvider).setLocale(QStringLiteral("uz"));
    home.settle();
    EXPECT_EQ(menu->toolTip(), Strings(QStringLiteral("uz")).t(u"open_navigation_menu")) << width;
  }
}

TEST(HomeTabs, RailIconsByName) {
  // One function takes both the keys of the tabs, such as "type:private", and the icon names of
  // folders, such as "Work". "Custom" has no picture of its own and gets the folder.
  const std::pair<const char*, Icon> cases[] = {
      {"main", Icon::Forum},
      {"All", Icon::Forum},
      {"type:private", Icon::Person},
      {"type:group", Icon::Group},
      {"type:channel", Icon::Campaign},
      {"type:bot", Icon::Robot},
      {"Unread", Icon::MarkChatUnread},
      {"Work", Icon::Briefcase},
      {"Crown", Icon::StarFilled},
      {"Airplane", Icon::Aeroplane},
      {"Cat", Icon::Palette},
      {"Custom", Icon::Folder},
      {"", Icon::Folder},
  };
  for (const auto& [name, glyph] : cases) EXPECT_EQ(railIcon(name), glyph) << name;
}

TEST(HomeHeader, ShowsTheConnectionStateInBothLayouts) {
  // Connecting to a proxy and connecting directly share one text; a ready connection has no text
  // key, which lets the idle line come back.
  const std::pair<const char*, std::optional<QString>> states[] = {
      {"connectionStateWaitingForNetwork", "waiting_network"},
      {"connectionStateUpdating", "updating"},
      {"connectionStateConnectingToProxy", "connecting"},
      {"connectionStateConnecting", "connecting"},
      {"connectionStateReady", std::nullopt},
  };
  for (const auto& [type, key] : states) {
    const auto state = td_api::ConnectionState::fromJson(Json{{"@type", type}});
    EXPECT_EQ(connectionTextKey(state.get()), key) << type;
  }
  const Strings en = Strings(QStringLiteral("en"));
  for (int width : {480, 1280}) {
    Home home({width, 800});
    // With nothing to report, the narrow header shows the tagline and the wide one the search
    // text.
    const QString idle = width < HomeShell::kWideWidth ? en.t(u"app_tagline") : en.t(u"search");
    EXPECT_EQ(home.screen()->connectionLine(), idle) << width;
    home.apply(stand_in::updateConnectionState("connectionStateConnecting"));
    EXPECT_EQ(home.screen()->connectionLine(), en.t(u"connecting")) << width;
    home.apply(stand_in::updateConnectionState("connectionStateReady"));
    EXPECT_EQ(home.screen()->connectionLine(), idle) << width;
  }
}

// The archive row and the drawer push their pages on the nearest navigator of the list, which
// in both layouts is the root one: the page covers the whole window, and in the wide layout the
// chat pane keeps its chat underneath and shows it again once the page is closed.
TEST(HomePages, TheArchiveAndTheHiddenChatsCoverTheWindowAndTheWidePaneKeepsItsChat) {
  testing::SteppedAnimations animations;
  for (const char* language : {"uz", "ru", "en"}) {
    for (const int width : {480, 1280}) {
      const std::string where = std::string(language) + " " + std::to_string(width);
      Home home({width, 800}, language);
      ASSERT_NE(home.screen(), nullptr) << where;
      // The sixth chat is hidden and the third is opened, so hiding one cannot disturb the other.
      const std::int64_t hiddenId = home.fixture.listOrder("main").at(5);
      home.app->container().notifier(settingsProvider).setHidden(hiddenId, true);
      home.settle();
      const bool wide = width >= kWideLayoutWidth;
      const std::int64_t openId = home.fixture.listOrder("main").at(2);
      // Only the wide home has a pane that can hold a chat beside the list.
      if (wide) {
        openChat(home.screen(), ChatId(openId));
        home.settle();
        ASSERT_EQ(home.app->container().read(openChatProvider), openId) << where;
      }
      ChatListView* main = nullptr;
      for (ChatListView* view : home.screen()->findChildren<ChatListView*>()) {
        // Only chat lists are found: the views are told apart by their meta-object.
        ASSERT_STREQ(view->metaObject()->className(), "norvel::ChatListView") << where;
        if (view->listKey() == u"main") main = view;
      }
      ASSERT_NE(main, nullptr) << where;
      ASSERT_TRUE(main->model()->hasArchiveRow()) << where;
      Navigator* root = home.app->rootNavigator();
      // If the nearest navigator were the pane's, the pages below would open beside the list and
      // not over the window.
      ASSERT_EQ(Navigator::of(main), root) << where;

      for (const int dark : {0, 1}) {
        home.app->container().notifier(settingsProvider).setThemeMode(dark ? ThemeMode::Dark : ThemeMode::Light);
        home.settle();
        // The colours glide to the new theme, so a picture taken sooner would show a mixture of
        // both.
        ASSERT_TRUE(home.themeSettled()) << where;
        const QString suffix = QString("%1_%2_%3").arg(language).arg(width).arg(dark ? "dark" : "light");

        // The archive row is row 0 of the model. Its rectangle is in the viewport's coordinates,
        // so the click goes to the viewport and not to the list.
        const QRect archiveRow = main->list()->visualRect(main->model()->index(0));
        QTest::mouseClick(main->list()->viewport(), Qt::LeftButton, {}, archiveRow.center());
        home.settle();
        auto* archive = dynamic_cast<ArchiveScreen*>(root->top());
        ASSERT_NE(archive, nullptr) << where;
        // The page moves in with a transition; its place and the picture are right only after that
        // has ended.
        ASSERT_TRUE(home.pageShown(archive)) << where;
        EXPECT_EQ(QRect(archive->mapTo(home.app.get(), QPoint()), archive->size()), home.app->rect()) << where;
        EXPECT_GT(archive->listView()->model()->chatCount(), 0) << where;
        EXPECT_FALSE(testing::renderPng(home.app.get(), {width, 800}, "home_archive_" + suffix).isNull());
        ASSERT_TRUE(root->maybePop()) << where;
        home.settle();

        auto* hidden = new HiddenChatsScreen(home.app->container());
        // Pushed directly and not through the drawer; the task is spawned so that the test can go
        // on while the page is open.
        spawn(root->push(hidden), "hidden chats");
        home.settle();
        ASSERT_EQ(root->top(), hidden) << where;
        ASSERT_TRUE(home.pageShown(hidden)) << where;
        EXPECT_EQ(QRect(hidden->mapTo(home.app.get(), QPoint()), hidden->size()), home.app->rect()) << where;
        // Exactly the one chat hidden above, so neither the open chat nor an archived one has
        // slipped in.
        ASSERT_EQ(hidden->listView()->model()->chatCount(), 1) << where;
        EXPECT_EQ(hidden->listView()->model()->rowAt(0).id.value(), hiddenId) << where;
        EXPECT_FALSE(testing::renderPng(home.app.get(), {width, 800}, "home_hidden_" + suffix).isNull());
        ASSERT_TRUE(root->maybePop()) << where;
        home.settle();

        // Both pages are closed again, so the pass with the dark theme starts from the same state
        // as the light one.
        EXPECT_EQ(root->top(), root->home()) << where;
        if (wide) {
          // The chat was never closed by the pages above it: it is still the open one and its pane
          // is visible again.
          EXPECT_EQ(home.app->container().read(openChatProvider), openId) << where;
          ASSERT_NE(home.screen()->chatPane(), nullptr) << where;
          EXPECT_TRUE(home.screen()->chatPane()->isVisible()) << where;
        }
      }
    }
  }
}

TEST(HomeLooks, NarrowAndWideInEveryLanguageAndTheme) {
  for (const char* language : {"uz", "ru", "en"}) {
    for (int width : {480, 1280}) {
      // One app serves both themes, so the dark picture also tests the change of a home already on
      // screen. The loops give 12 pictures.
      Home home({width, 800}, language);
      for (int dark : {0, 1}) {
        home.app->container().notifier(settingsProvider).setThemeMode(dark ? ThemeMode::Dark : ThemeMode::Light);
        home.settle();
        ASSERT_TRUE(home.themeSettled()) << language << " " << width;
        const QString name = QString("home_%1_%2_%3").arg(language).arg(width).arg(dark ? "dark" : "light");
        const QImage picture = testing::renderPng(home.app.get(), {width, 800}, name);
        EXPECT_FALSE(picture.isNull()) << name.toStdString();
        // The texts of the chosen language are shown.
        EXPECT_EQ(home.screen()->tabs()[0].label, Strings(QString::fromLatin1(language)).t(u"all_chats"));
      }
    }
  }
}

}  // namespace
}  // namespace norvel
