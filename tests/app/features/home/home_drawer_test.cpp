#include "app/features/home/home_drawer.h"

#include "app/core/secure_store.h"
#include "app/features/home/account_switcher_list.h"
#include "app/features/home/hidden_chats_screen.h"
#include "app/features/home/home_destinations.h"
#include "app/features/home/home_list_window.h"
#include "app/features/home/home_shell.h"
#include "app/features/lock/pin_entry_screen.h"
#include "app/features/lock/pin_pad.h"
#include "app/routes/calls.h"
#include "app/routes/chat.h"
#include "app/routes/contacts.h"
#include "app/routes/home.h"
#include "app/routes/hub.h"
#include "app/routes/settings.h"
#include "app/routes/stories.h"
#include "app/state/account_slots.h"
#include "app/state/api/admin_key.h"
#include "app/state/app_lock_notifier.h"
#include "app/widgets/destinations.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/widget_search.h"
#include "support/await_task.h"
#include "support/chat_stand_in.h"

#include <QDir>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

namespace si = stand_in;
using si::Json;

// The route name becomes the object name, which is how a test tells from the navigator's top page
// which route was opened.
QWidget* namedPage(const QString& name) {
  auto* page = new QLabel(name);
  page->setObjectName(name);
  return page;
}

// The home table, with plain pages for the drawer's screens that `registered` names.
template <typename... Routes>
void addNamedPages(DestinationTable& table, const QStringList& registered) {
  // Called with an empty Route value only to carry the type, once per route of the pack by the
  // fold below. A route whose kName is not in `registered` stays out of the table.
  const auto add = [&]<typename Route>(Route) {
    const QString name = QString::fromLatin1(Route::kName);
    // `name` is captured by value because the builder runs later, when the route is opened, long
    // after this call has returned.
    if (registered.contains(name)) table.add<Route>([name](const RouteRequest<Route>&) { return namedPage(name); });
  };
  (add(Routes{}), ...);
}

// Only the routes in this pack can be switched on. A name in `registered` that matches none of
// them is ignored without an error, so a new drawer route has to be added here before a test can
// ask for it.
std::shared_ptr<const DestinationTable> table(const QStringList& registered) {
  auto t = std::make_shared<DestinationTable>();
  addHomeDestinations(*t);
  addNamedPages<routes::contacts::NewGroup, routes::contacts::NewChannel, routes::contacts::List, routes::calls::List,
                routes::chat::MarkedMessages, routes::stories::Post, routes::settings::Downloads, routes::home::HubTab,
                routes::hub::Business, routes::hub::AdminPanel, routes::settings::Main>(*t, registered);
  test::addChatStandIns(*t);
  return t;
}

// The home fixture with the drawer's table, a home page to open it from and a snack bar.
struct DrawerWindow {
  // Declared first, so it is built before the pointers below are filled. Those pointers are
  // borrowed: DrawerWindow deletes neither widget.
  HomeListWindow w;
  QWidget* home = nullptr;
  SnackBarHost* snacks = nullptr;

  // The default size of 480 x 800 gives the narrow home. `script` goes on to HomeListWindow, which
  // runs it before the account starts.
  explicit DrawerWindow(QStringList registered = {}, std::vector<Override> more = {}, std::function<void()> script = {},
                        QSize size = {480, 800})
      : w({}, std::move(script), withTable(std::move(more), registered)) {
    home = new QWidget;
    home->setObjectName(QStringLiteral("home"));
    w.show(home, size);
    // Hung on the fixture's window and manual clock, then given to the scope so that messages from
    // the screens land in `snacks`, where tests read currentText().
    snacks = new SnackBarHost(w.window.get(), w.td.clock);
    w.scope->setSnackBarHost(snacks);
  }
  static std::vector<Override> withTable(std::vector<Override> more, const QStringList& registered) {
    more.push_back(destinationTableProvider.overrideWithValue(table(registered)));
    // A new store for each window, so nothing stored by one test reaches the next. The cast gives
    // the value the base pointer type.
    more.push_back(secureStoreProvider.overrideWithValue(
        std::static_pointer_cast<SecureStore>(std::make_shared<MemorySecureStore>())));
    return more;
  }
  HomeDrawer* open() {
    // The qualified name is needed because this member hides the free function open(). The task is
    // spawned, not awaited, and the two settle rounds (100 ms of the manual clock) let the push
    // happen.
    spawn(norvel::open(home, routes::home::Drawer{}), "test drawer");
    w.settle(2);
    return drawer();
  }
  // Null when another page is on top, such as the PIN entry, and also once the drawer has closed.
  HomeDrawer* drawer() const { return dynamic_cast<HomeDrawer*>(w.navigator->top()); }
  // Null means either that no drawer is on top or that the row is not offered, so a check for a
  // missing row proves something only after open() was asserted.
  SettingsRow* row(const char* key) const {
    HomeDrawer* d = drawer();
    return d ? dynamic_cast<SettingsRow*>(d->row(QString::fromLatin1(key))) : nullptr;
  }
  AccountSlotsNotifier& slots() { return w.container->notifier(accountSlotsProvider); }
};

TEST(HomeDrawer, WidthIsMostOfTheWindowWithinItsBounds) {
  // The cases fit 86% of the window held between 280 and 380: 300 gives 258, raised to 280; 400
  // gives 344; 441 gives 379.26, cut to 379; 1280 gives 1100.8, held at 380.
  const struct {
    int window;
    int drawer;
  } cases[] = {{300, 280}, {400, 344}, {441, 379}, {1280, 380}};
  for (const auto& c : cases) EXPECT_EQ(HomeDrawer::widthFor(c.window), c.drawer) << c.window;
}

TEST(HomeDrawer, RowsOfScreensNobodyRegisteredAreNotOffered) {
  // The new channel and downloads routes are known to table() but not named here, so their rows
  // must be missing while the two named ones show.
  DrawerWindow d({routes::contacts::NewGroup::kName, routes::calls::List::kName});
  ASSERT_TRUE(d.open());
  EXPECT_TRUE(d.row("new_group"));
  EXPECT_TRUE(d.row("calls"));
  EXPECT_FALSE(d.row("new_channel"));
  EXPECT_FALSE(d.row("downloads"));
  // Built here, always there.
  for (const char* key : {"saved_messages", "archive", "ghost_mode", "drawer_link_filter", "night_mode"}) {
    EXPECT_TRUE(d.row(key)) << key;
  }
  // The number is spelled out in the test, so changing it in the footer means changing it here as
  // well.
  auto* footer = d.drawer()->findChild<QLabel*>(QStringLiteral("drawer_footer"));
  ASSERT_TRUE(footer);
  EXPECT_TRUE(footer->text().contains(QStringLiteral("1.1.5")));
}

TEST(HomeDrawer, APushedScreenOpensOnTheNavigatorTheDrawerClosedFrom) {
  DrawerWindow d({routes::contacts::NewGroup::kName});
  ASSERT_TRUE(d.open());
  d.row("new_group")->click();
  d.w.settle(2);
  EXPECT_EQ(d.drawer(), nullptr);
  // Depth counts the pages above the home. One means the new page replaced the drawer; a drawer
  // left underneath would make it two.
  ASSERT_EQ(d.w.navigator->depth(), 1);
  EXPECT_EQ(d.w.navigator->top()->objectName(), routes::contacts::NewGroup::kName);
}

// The narrow home has the hub as a tab; the wide one has no tabs, so its drawer opens the hub,
// counted as an opening of the hub as the tab is.
TEST(HomeDrawer, TheWideHomeOpensTheHubFromTheDrawer) {
  // 839 and 840 sit on either side of the limit. The hub route is registered in all four cases, so
  // a missing row can only come from the width.
  const struct {
    int width;
    bool offered;
  } cases[] = {{480, false}, {839, false}, {840, true}, {1280, true}};
  for (const auto& c : cases) {
    // Declared before the window because the recorder holds a reference to it and must be able to
    // write for as long as the container lives.
    std::vector<QString> activity;
    const ActivityRecorder record = [&activity](ProviderContainer&, const QString& event) { activity.push_back(event); };
    DrawerWindow d({routes::home::HubTab::kName}, {activityRecorderProvider.overrideWithValue(record)}, {}, {c.width, 800});
    ASSERT_TRUE(d.open()) << c.width;
    ASSERT_EQ(d.row("tab_hub") != nullptr, c.offered) << c.width;
    if (!c.offered) continue;
    EXPECT_EQ(d.row("tab_hub")->title(), "Hub");
    // Opening the drawer reports nothing by itself; the single event expected below therefore
    // comes from the click.
    EXPECT_TRUE(activity.empty());
    d.row("tab_hub")->click();
    d.w.settle(2);
    EXPECT_EQ(d.drawer(), nullptr);
    ASSERT_EQ(d.w.navigator->depth(), 1) << c.width;
    EXPECT_EQ(d.w.navigator->top()->objectName(), routes::home::HubTab::kName);
    EXPECT_EQ(activity, (std::vector<QString>{"hub_open"}));
  }
}

TEST(HomeDrawer, TheHeaderShowsTheNameAndThePhoneWithTheUsernameWhenThereIsOne) {
  const struct {
    bool username;
    const char* line;
  } cases[] = {{true, "+998901234567  •  @dilnoza"}, {false, "+998901234567"}};
  for (const auto& c : cases) {
    DrawerWindow d;
    Json me = si::user({.id = d.w.home.myId(), .firstName = "Dilnoza", .lastName = "Karimova"});
    // The account carries the number without a plus sign; the header is expected to put one in
    // front.
    me["phone_number"] = "998901234567";
    // Two names are active, yet only "dilnoza" may appear. With null usernames the separating dot
    // must go too, not just the name.
    me["usernames"] = c.username ? Json{{"@type", "usernames"},
                                        {"active_usernames", {"dilnoza", "dk"}},
                                        {"disabled_usernames", Json::array()},
                                        {"editable_username", "dilnoza"},
                                        {"collectible_usernames", Json::array()}}
                                 : Json(nullptr);
    // Applied before the drawer opens, so the header already has this user when it is first looked
    // at.
    test::StandInAccounts::apply(*d.w.account, si::updateUser(me));
    HomeDrawer* drawer = d.open();
    ASSERT_TRUE(drawer);
    auto* toggle = drawer->findChild<QAbstractButton*>(QStringLiteral("account_toggle"));
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->accessibleName(), QStringLiteral("Dilnoza Karimova"));
    EXPECT_EQ(toggle->accessibleDescription(), QString::fromUtf8(c.line));
    // The account list folds open under the header and shut again.
    EXPECT_FALSE(drawer->findChild<QWidget*>(QStringLiteral("account_switcher")));
    toggle->click();
    EXPECT_TRUE(drawer->accountsOpen());
    EXPECT_TRUE(drawer->findChild<QWidget*>(QStringLiteral("account_switcher")));
    toggle->click();
    // Nothing settles between the click and this lookup, and findChild also finds hidden widgets,
    // so the list has to leave the drawer's tree at once.
    EXPECT_FALSE(drawer->findChild<QWidget*>(QStringLiteral("account_switcher")));
  }
}

TEST(AccountSwitcher, AddRowUntilFiveSlotsAndTheMarkOnTheActiveOne) {
  // Four slots still leave room for the add row; with five it must be gone.
  for (const int count : {4, 5}) {
    DrawerWindow d;
    while (static_cast<int>(d.slots().state().slots.size()) < count) d.slots().addAccount();
    // Slots are addressed by number, starting at 1. Slot 2 is active, slot 3 has a label and slot
    // 1 has neither, so each row shows one thing at a time.
    d.slots().switchTo(2);
    d.slots().setLabel(3, QStringLiteral("Work"));
    HomeDrawer* drawer = d.open();
    ASSERT_TRUE(drawer);
    drawer->toggleAccounts();
    auto* list = drawer->findChild<QWidget*>(QStringLiteral("account_switcher"));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->findChild<QWidget*>(QStringLiteral("add_account")) != nullptr, count < 5) << count;
    auto* unnamed = widgetOfType<SettingsRow>(list, QStringLiteral("account_slot_1"));
    auto* named = widgetOfType<SettingsRow>(list, QStringLiteral("account_slot_3"));
    ASSERT_TRUE(unnamed && named);
    EXPECT_EQ(unnamed->title(), d.w.scope->strings().t(u"account") + QStringLiteral(" 1"));
    EXPECT_EQ(named->title(), QStringLiteral("Work"));
    const auto marks = list->findChildren<QWidget*>(QStringLiteral("active_mark"));
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks[0]->parentWidget()->objectName(), QStringLiteral("account_slot_2"));
  }
}

TEST(AccountSwitcher, ATapClosesTheDrawerThenSwitches) {
  const struct {
    // Tapping slot 1, already active, must still close the drawer and leave slot 1 active; tapping
    // slot 2 moves the selection.
    int tapped;
    int activeAfter;
  } cases[] = {{1, 1}, {2, 2}};
  for (const auto& c : cases) {
    DrawerWindow d;
    d.slots().addAccount();
    d.slots().switchTo(1);
    const AccountSlots before = d.slots().state();
    HomeDrawer* drawer = d.open();
    ASSERT_TRUE(drawer);
    drawer->toggleAccounts();
    widgetOfType<SettingsRow>(drawer, QStringLiteral("account_slot_%1").arg(c.tapped))->click();
    // Checked before settling, so the drawer must already be closed when click() returns.
    EXPECT_EQ(d.drawer(), nullptr) << "closed before the switch";
    d.w.settle(1);
    EXPECT_EQ(d.slots().state().active, c.activeAfter);
    // Switching changes only which slot is active; the slots themselves must equal the copy taken
    // before.
    EXPECT_EQ(d.slots().state().slots, before.slots);
  }
}

TEST(HomeDrawer, TheHiddenChatsRowFollowsTheHiddenChatsAndOpensWithoutALock) {
  DrawerWindow d;
  ASSERT_TRUE(d.open());
  EXPECT_FALSE(d.row("hidden_chats"));
  // Hidden while the drawer is open: the row has to appear in the drawer already shown, without
  // opening it again.
  d.w.container->notifier(settingsProvider).setHidden(d.w.home.savedMessagesChatId(), true);
  d.w.settle(1);
  ASSERT_TRUE(d.row("hidden_chats"));
  d.row("hidden_chats")->click();
  d.w.settle(2);
  EXPECT_EQ(d.drawer(), nullptr);
  EXPECT_TRUE(dynamic_cast<HiddenChatsScreen*>(d.w.navigator->top()));
}

TEST(HomeDrawer, AWrongPinOpensNoHiddenChatsAndTheDrawerStays) {
  DrawerWindow d;
  test::awaitTask(d.w.container->notifier(appLockProvider).enable(QStringLiteral("123456")));
  // Waits in real time, up to 10 seconds, until the lock reads as enabled; without it the row
  // would open the hidden chats with no PIN asked.
  ASSERT_TRUE(QTest::qWaitFor([&] { return d.w.container->read(appLockProvider).enabled; }, 10000));
  d.w.container->notifier(settingsProvider).setHidden(d.w.home.savedMessagesChatId(), true);
  ASSERT_TRUE(d.open());
  // Kept to prove later that this very drawer is on top again, not a new one.
  HomeDrawer* drawer = d.drawer();
  d.row("hidden_chats")->click();
  d.w.settle(1);
  auto* entry = dynamic_cast<PinEntryScreen*>(d.w.navigator->top());
  ASSERT_TRUE(entry) << "the PIN is asked over the drawer";
  // Six digits as in the PIN set above, but wrong. No confirming key is pressed, so the sixth
  // digit has to start the check.
  for (const QChar digit : QStringLiteral("111111")) QTest::mouseClick(entry->pad()->key(digit), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return d.w.navigator->top() == drawer; }, 10000));
  d.w.settle(1);
  EXPECT_EQ(d.drawer(), drawer);
  // Only the drawer is above the home: the PIN page is gone and no hidden chats page was pushed.
  EXPECT_EQ(d.w.navigator->depth(), 1);
}

TEST(HomeDrawer, GhostModeIsStoredThenTheAccountGoesOfflineWithoutAToast) {
  DrawerWindow d;
  ASSERT_TRUE(d.open());
  d.row("ghost_mode")->click();
  d.w.settle(2);
  EXPECT_TRUE(d.w.container->read(settingsProvider).ghostMode);
  const auto options = d.w.td.standIn().requests(d.w.account->client().clientId(), "setOption");
  bool offline = false;
  // Other options may be sent through the same request, so the whole list is searched for "online"
  // set to false. The request comes about because HomeListWindow follows ghost mode for the
  // account.
  for (const auto& o : options)
    offline = offline || (o.request["name"] == "online" && o.request["value"]["value"] == false);
  EXPECT_TRUE(offline);
  EXPECT_TRUE(d.snacks->currentText().isEmpty());
  // The row can be found only while the drawer is on top, so this also shows that the switch does
  // not close it.
  ASSERT_TRUE(d.row("ghost_mode"));
  EXPECT_TRUE(d.row("ghost_mode")->isOn());
}

TEST(HomeDrawer, NightModeFollowsTheThemeInUseAndStoresTheOtherMode) {
  DrawerWindow d;
  ASSERT_EQ(d.w.container->read(settingsProvider).themeMode, ThemeMode::System);
  // The system is dark, so is the theme in use.
  d.w.scope->setTheme(buildTheme(Brightness::Dark, QColor::fromRgb(0x2A7FD4), QString(), false));
  ASSERT_TRUE(d.open());
  ASSERT_TRUE(d.row("night_mode")->isOn());
  d.row("night_mode")->click();
  d.w.settle(1);
  // The stored mode was System, but the row starts from the dark theme in use, so one click stores
  // Light.
  EXPECT_EQ(d.w.container->read(settingsProvider).themeMode, ThemeMode::Light);
}

TEST(HomeDrawer, SavedMessagesOpensFromTheHomeAfterASlowAnswerAndShowsAFailure) {
  for (const bool fails : {false, true}) {
    DrawerWindow d;
    // The request stays unanswered until reply() below, which gives the test a moment when the
    // drawer is closed and no chat has opened yet.
    d.w.td.standIn().on("createPrivateChat").hold();
    ASSERT_TRUE(d.open());
    d.row("saved_messages")->click();
    d.w.settle(1);
    EXPECT_EQ(d.drawer(), nullptr) << "closed at once";
    d.w.td.clock.advance(std::chrono::seconds(2));
    const auto held = d.w.td.standIn().lastRequest("createPrivateChat");
    ASSERT_TRUE(held);
    // Saved messages are the private chat with oneself, so the account's own id is asked for.
    EXPECT_EQ(held->request["user_id"], d.w.home.myId());
    if (fails) {
      d.w.td.standIn().reply(*held, {{"@type", "error"}, {"code", 400}, {"message", "PEER_ID_INVALID"}});
    } else {
      d.w.td.standIn().reply(*held, *d.w.home.chat(d.w.home.savedMessagesChatId()));
    }
    d.w.settle(3);
    if (fails) {
      // After the error only the home is left, and the snack bar is the one sign of the failure.
      EXPECT_EQ(d.w.navigator->depth(), 0);
      EXPECT_FALSE(d.snacks->currentText().isEmpty());
    } else {
      ASSERT_EQ(d.w.navigator->depth(), 1);
      EXPECT_EQ(d.w.navigator->top()->objectName(), QStringLiteral("chat_%1_null").arg(d.w.home.savedMessagesChatId()));
    }
  }
}

TEST(HomeDrawer, ModerationOnlyWhileAKeyIsKnownToBeStored) {
  const struct {
    std::optional<bool> key;  // none: the lookup failed
    bool shown;
  } cases[] = {{std::nullopt, false}, {false, false}, {true, true}};
  for (const auto& c : cases) {
    std::vector<Override> more;
    // Without a value no override is added and the provider is left to its own lookup. The route
    // is registered in each case, so only the key decides whether the row shows.
    if (c.key) more.push_back(hasAdminKeyProvider.overrideWithValue(*c.key));
    DrawerWindow d({routes::hub::AdminPanel::kName}, std::move(more));
    ASSERT_TRUE(d.open());
    EXPECT_EQ(d.row("admin_title") != nullptr, c.shown);
  }
}

}  // namespace
}  // namespace norvel::testing

namespace norvel::testing {
namespace {

// The drawer over the home, its account list shut and open (four slots, one with a long
// label), in every language, brightness and width, drawn to build/.../home_pictures for a
// person to look at. The drawer's card is where its width says and its right corners are
// rounded over the scrim.
TEST(HomeDrawerPictures, ShutAndOpenInEachLanguageBrightnessAndWidth) {
  const QString dir = QDir::current().absoluteFilePath(QStringLiteral("home_pictures"));
  // Set before the first picture is drawn; it stays set for the rest of the process.
  qputenv("NORVEL_PNG_DIR", dir.toUtf8());
  for (const char* language : {"uz", "ru", "en"}) {
    for (const QSize size : {QSize(480, 800), QSize(1280, 800)}) {
      for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        // A new window for each of the 12 combinations, each drawn twice, which gives 24 pictures.
        DrawerWindow d({routes::contacts::NewGroup::kName, routes::contacts::NewChannel::kName, routes::contacts::List::kName,
                        routes::calls::List::kName, routes::settings::Main::kName});
        const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
        d.w.scope->setTheme(theme);
        d.w.scope->setStrings(Strings(QString::fromLatin1(language)));
        applyTheme(theme, d.w.window.get());
        d.w.resize(size);
        // One slot exists from the start, so three more make the four.
        for (int i = 0; i < 3; ++i) d.slots().addAccount();
        d.slots().setLabel(2, QStringLiteral("Ish uchun — the long-named account of the weekend club"));
        d.slots().switchTo(1);
        d.w.container->notifier(settingsProvider).setHidden(d.w.home.savedMessagesChatId(), true);
        HomeDrawer* drawer = d.open();
        ASSERT_TRUE(drawer);
        const QString name = QStringLiteral("drawer_%1_%2_%3")
                                 .arg(QString::fromLatin1(language),
                                      brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                      size.width() >= 840 ? QStringLiteral("wide") : QStringLiteral("narrow"));
        const QImage shut = renderPng(d.w.window.get(), size, name + "_shut");
        const int edge = HomeDrawer::widthFor(size.width());
        // QRect::right() is left + width - 1, so a card 380 wide starting at 0 has its right at
        // 379 and the 1 is added back.
        EXPECT_EQ(drawer->parentWidget()->geometry().right() + 1, edge);
        // The top-right corner is rounded: its very corner pixel is the scrim, not the card.
        EXPECT_NE(shut.pixelColor(edge - 1, 0), shut.pixelColor(edge - 30, 40));
        drawer->toggleAccounts();
        d.w.settle(2);
        const QImage open = renderPng(d.w.window.get(), size, name + "_open");
        // A few changed pixels are not enough: the open list must alter more than 1000 of the
        // window's pixels, which are 384,000 in the narrow size.
        EXPECT_GT(differingPixels(shut, open), 1000);
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
