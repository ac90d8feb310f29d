#include "app/features/settings/norvel_tools.h"

#include "app/core/async/task_helpers.h"
#include "app/core/colour_emoji.h"
#include "app/core/font_choice.h"
#include "app/core/link_safety.h"
#include "app/core/theme.h"
#include "app/features/home/home_destinations.h"
#include "app/features/settings/norvel_settings_screen.h"
#include "app/features/settings/settings_destinations.h"
#include "app/features/settings/settings_screen.h"
#include "app/state/history/contact_changes.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/destinations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/widget_search.h"
#include "support/render_png.h"
#include "support/stand_in_accounts.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace norvel::testing::norvel_tools_test {
namespace {

namespace si = stand_in;
using test::StandInAccounts;

// The signed-in user. The contacts in these tests have other ids, so none of them is mistaken for
// the account itself.
constexpr std::int64_t kMe = 1;
// The manual clock's wall time, in seconds.
constexpr std::int64_t kNow = 1'700'000'000;

// The phone number ends in the last digit of the id, so id 5 gives 998900000005 and id 42 gives
// 998900000002. Ids that share a last digit share a number too. The status is written over
// whatever si::user() put there.
si::Json userWith(std::int64_t id, const std::string& first, si::Json status, const std::string& username = "") {
  si::Json u = si::user({.id = id,
                         .firstName = first,
                         .username = username,
                         .phoneNumber = "99890000000" + std::to_string(id % 10),
                         .isContact = true});
  u["status"] = std::move(status);
  return u;
}
// `expires` is an absolute time in seconds, on the same scale as kNow: onlineUntil(kNow + 30) runs
// out once the manual clock has moved 30 seconds.
si::Json onlineUntil(std::int64_t expires) { return {{"@type", "userStatusOnline"}, {"expires", expires}}; }
// Last seen ten minutes before the manual clock's start.
si::Json offline() { return {{"@type", "userStatusOffline"}, {"was_online", kNow - 600}}; }

// The language is read as Latin-1. A test that compares texts through ToolsWindow::t() has to keep
// the default "en", because t() looks up English whatever is set here.
struct WindowOptions {
  const char* language = "en";
  bool dark = false;
  QSize size = QSize(420, 760);
  std::vector<si::Json> users;  // the contacts, in GetContacts' order
};

// A page of the product's tools on a signed-in stand-in account with a contact log, pushed on
// the window's root navigator.
struct ToolsWindow {
  // Declared first and therefore destroyed last: its clock is handed by reference or value to the
  // log, the scope and the snack bars, and its environment starts the account.
  StandInAccounts td;
  QTemporaryDir prefs;
  std::shared_ptr<Preferences> store;
  std::shared_ptr<TelegramAccount> account;
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  // These three are plain pointers that ToolsWindow does not delete itself. None may be used once
  // the window has been reset.
  AppScope* scope = nullptr;
  Navigator* navigator = nullptr;
  SnackBarHost* snacks = nullptr;

  // The order matters: the answers are scripted before the account starts, the users are applied
  // once it runs, and the container is filled before the widgets that read from it are made.
  explicit ToolsWindow(WindowOptions options = {}) {
    si::ScriptedAccount script;
    script.me = si::user({.id = kMe, .firstName = "Anvar"});
    script.install(StandInAccounts::standIn());
    si::TdStandIn& standIn = StandInAccounts::standIn();
    standIn.on("setOption").answer(si::ok());
    si::Json ids = si::Json::array();
    // The contact list carries ids alone. The users themselves arrive as updates further down.
    for (const si::Json& u : options.users) ids.push_back(u["id"]);
    standIn.on("getContacts").answer({{"@type", "users"}, {"total_count", ids.size()}, {"user_ids", ids}});
    AccountEnvironment environment = td.environment();
    // The log runs on the manual clock, so advancing it between two updates gives the changes
    // different times. The lambda captures `this`, so a ToolsWindow must stay where it was built
    // and not be copied or moved.
    environment.contactLogFactory = [this](const QString& path) {
      return std::make_unique<ContactChangeLog>(path, td.clock);
    };
    account = std::shared_ptr<TelegramAccount>(
        test::awaitTask(TelegramAccount::start(1, {12345, "0123456789abcdef0123456789abcdef"}, "en", environment)));
    // Lets the work begun by the start finish before the first user updates come in.
    StandInAccounts::settle();
    // This first sight of a user counts as the baseline, not as a change: the contact log is still
    // empty when a test opens its page. Only later updates that differ are listed.
    for (const si::Json& u : options.users) StandInAccounts::apply(*account, si::updateUser(u));
    auto table = std::make_shared<DestinationTable>();
    addHomeDestinations(*table);
    addSettingsDestinations(*table);
    addToolDestinations(*table);
    store = Preferences::open(prefs.filePath("prefs.json"));
    // Pages get the account, the store and the destinations from these overrides, so all three
    // must exist by now. The store is a file in a temporary directory, which keeps one window's
    // options from reaching the next.
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        accountProvider.overrideWithValue(account), sharedPreferencesProvider.overrideWithValue(store),
        destinationTableProvider.overrideWithValue(std::shared_ptr<const DestinationTable>(table))});
    scope = new AppScope(window.get(), *container, td.clock);
    const Theme theme =
        buildTheme(options.dark ? Brightness::Dark : Brightness::Light, QColor::fromRgba(0xFF0B7A75u), {}, false);
    applyTheme(theme, window.get());
    scope->setTheme(theme);
    scope->setStrings(Strings(QString::fromLatin1(options.language)));
    navigator = new Navigator;
    // An empty page at the bottom, so a route that is removed leaves something to go back to.
    navigator->setHome(new QWidget);
    scope->setRootNavigator(navigator);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The navigator was made without a parent. Adding it to the layout makes it a child of the
    // window, which then deletes it.
    layout->addWidget(navigator);
    snacks = new SnackBarHost(window.get(), td.clock);
    scope->setSnackBarHost(snacks);
    window->resize(options.size);
    // The window has to be shown: isVisible() is false for a widget whose window is hidden, and
    // keyboard focus needs a visible window as well.
    window->show();
    settle();
  }
  // The pages were given a reference to the container, and the container holds a share of the
  // account, so the widgets go first and the account last. The store, the directory and `td`
  // follow as members, in reverse order of declaration.
  ~ToolsWindow() {
    window.reset();
    container.reset();
    account.reset();
  }

  template <typename Page>
  Page* open() {
    // The push is spawned instead of awaited, so the page is still up when open() returns. The
    // pointer is good until the page's route is removed.
    auto* page = new Page(*container, navigator);
    spawn(navigator->push(page), "open the page");
    settle();
    return page;
  }
  // The account's work comes first, because its replies can change the widgets, and then the Qt
  // events that follow from it.
  void settle() {
    StandInAccounts::settle();
    spinEvents();
  }
  void tap(QWidget* widget) {
    // A fatal assertion returns from the function it stands in, so a null widget ends tap() and
    // marks the test as failed, but the test itself runs on.
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton);
    settle();
  }
  // The button of the dialog on top whose text is `text`.
  QAbstractButton* dialogButton(const QString& text) const {
    // The null result covers both cases, no dialog on top and no button with that text, so callers
    // check it or pass it on to tap(), which does. The text must match the translated label
    // exactly.
    if (!navigator->topIsModal()) return nullptr;
    for (auto* b : navigator->top()->findChildren<QAbstractButton*>()) {
      if (b->text() == text) return b;
    }
    return nullptr;
  }
  void dismissDialog() {
    // Without this check the Escape key would go to an ordinary page when no dialog is open.
    ASSERT_TRUE(navigator->topIsModal());
    QTest::keyClick(navigator->top(), Qt::Key_Escape);
    settle();
  }
  // Returns a copy, so a value kept from before a tap does not change with it. Call it again to
  // see the new state.
  AppSettings settings() const { return container->read(settingsProvider); }
  // The "online" values sent so far.
  std::vector<bool> onlineSent() const {
    std::vector<bool> out;
    // setOption carries other options too, hence the filter on the name. The boolean sits one
    // level down, inside the option value object: {"name": "online", "value": {"value": false}}.
    for (const auto& r : StandInAccounts::standIn().requests(0, "setOption")) {
      if (r.request["name"] == "online") out.push_back(r.request["value"]["value"].get<bool>());
    }
    return out;
  }
  QString t(QStringView key) const { return Strings(QStringLiteral("en")).t(key); }
};

// ---- options ------------------------------------------------------------------------------------

TEST(NorvelSettings, EachSwitchWritesItsOptionAndShowsItAtOnce) {
  ToolsWindow w;
  auto* page = w.open<NorvelSettingsScreen>();
  // `row` is the name the page knows the switch by, `key` the name it is stored under, and `read`
  // picks the matching field. The lambdas below capture nothing, so they convert to a plain
  // function pointer.
  struct Case {
    const char* row;
    const char* key;
    bool (*read)(const AppSettings&);
  };
  const Case cases[] = {
      {"confirm_sticker", "confirmSticker", [](const AppSettings& s) { return s.confirmSticker; }},
      {"confirm_voice", "confirmVoice", [](const AppSettings& s) { return s.confirmVoice; }},
      {"confirm_gif", "confirmGif", [](const AppSettings& s) { return s.confirmGif; }},
      {"show_ghost_button", "showGhostButton", [](const AppSettings& s) { return s.showGhostButton; }},
      {"keep_edits", "keepEditHistory", [](const AppSettings& s) { return s.keepEditHistory; }},
      {"keep_deleted", "keepDeleted", [](const AppSettings& s) { return s.keepDeleted; }},
      {"avatar_opens_profile", "avatarOpensProfile", [](const AppSettings& s) { return s.avatarOpensProfile; }},
      {"chat_type_tabs", "chatTypeTabs", [](const AppSettings& s) { return s.chatTypeTabs; }},
      {"send_by_enter", "sendByEnter", [](const AppSettings& s) { return s.sendByEnter; }},
      {"ghost_mode", "ghostMode", [](const AppSettings& s) { return s.ghostMode; }},
  };
  for (const Case& c : cases) {
    SettingsRow* row = page->row(QString::fromLatin1(c.row));
    ASSERT_NE(row, nullptr) << c.row;
    // The starting value is read, not assumed, because the defaults differ: send_by_enter starts
    // on and ghost_mode starts off. All cases share one window, and each switch stays flipped for
    // the rest of the loop.
    const bool before = c.read(w.settings());
    EXPECT_EQ(row->isOn(), before) << c.row;
    w.tap(row);
    EXPECT_EQ(c.read(w.settings()), !before) << c.row;
    EXPECT_EQ(w.store->getBool(QString::fromLatin1(c.key)), !before) << c.row << ": stored at once";
    EXPECT_EQ(row->isOn(), !before) << c.row << ": the row follows";
  }
}

TEST(NorvelSettings, GhostModeTakesThePresenceWithIt) {
  ToolsWindow w;
  auto* page = w.open<NorvelSettingsScreen>();
  // Turning ghost mode on sends online = false and turning it off sends online = true. The exact
  // list also shows that opening the page sends nothing.
  w.tap(page->row(QStringLiteral("ghost_mode")));
  w.tap(page->row(QStringLiteral("ghost_mode")));
  EXPECT_EQ(w.onlineSent(), (std::vector<bool>{false, true}));
}

TEST(NorvelSettings, TheResetRestoresTheOptionsButNotTheHiddenChats) {
  ToolsWindow w;
  SettingsNotifier& notifier = w.container->notifier(settingsProvider);
  // Each of the next four calls moves an option off its default, so the reset has something to
  // undo. The hidden chat and the gallery setting after them are the ones it must leave alone.
  notifier.setGhostMode(true);
  notifier.setSendByEnter(false);
  notifier.setQuickReaction(QStringLiteral("👍"));
  notifier.setFontFamily(QStringLiteral("serif"));
  notifier.setHidden(77, true);
  notifier.setSaveToGallery(QStringLiteral("private"), true);
  auto* page = w.open<NorvelSettingsScreen>();
  EXPECT_EQ(page->row(QStringLiteral("hidden_chats"))->subtitle(), QStringLiteral("1 hidden chats"));

  // Dismissing is tried first, while the options are still changed. After a confirmed reset it
  // could not be told apart from doing nothing.
  w.tap(page->row(QStringLiteral("reset_norvel")));
  w.dismissDialog();
  EXPECT_TRUE(w.settings().ghostMode) << "dismissed: nothing changes";

  w.tap(page->row(QStringLiteral("reset_norvel")));
  QAbstractButton* yes = w.dialogButton(w.t(u"ok"));
  ASSERT_NE(yes, nullptr);
  w.tap(yes);
  const AppSettings after = w.settings();
  EXPECT_FALSE(after.ghostMode);
  EXPECT_TRUE(after.sendByEnter);
  EXPECT_EQ(after.quickReaction, AppSettings().quickReaction);
  EXPECT_TRUE(after.fontFamily.isEmpty());
  EXPECT_EQ(after.hiddenChatIds, std::vector<std::int64_t>{77}) << "the hidden chats stay";
  EXPECT_EQ(after.saveToGallery, QStringList{"private"}) << "other options stay";
  // The reset removes the keys instead of storing the defaults: a stored default would still make
  // contains() true.
  for (const char* key : {"ghostMode", "sendByEnter", "quickReaction", "fontFamily"}) {
    EXPECT_FALSE(w.store->contains(QString::fromLatin1(key))) << key;
  }
  // The single true comes from the reset. The setGhostMode(true) call on the notifier left no
  // false here, whereas a tap on the row does send one.
  EXPECT_EQ(w.onlineSent(), std::vector<bool>{true});
  EXPECT_EQ(w.snacks->currentText(), w.t(u"reset_done"));
  EXPECT_FALSE(page->row(QStringLiteral("ghost_mode"))->isOn()) << "the page shows the defaults";
}

// ---- font ---------------------------------------------------------------------------------------

TEST(NorvelSettings, TheFontChoiceStoresTheNameAsItIs) {
  ToolsWindow w;
  auto* page = w.open<NorvelSettingsScreen>();
  // The label is a translation looked up from the stored name, and an empty name stands for the
  // default font. Only the label is translated; the stored name is the same in each language.
  EXPECT_EQ(NorvelSettingsScreen::_fontLabel(QStringLiteral("sans-serif-condensed"), Strings(QStringLiteral("en"))),
            w.t(u"font_sans_serif_condensed"));
  EXPECT_EQ(NorvelSettingsScreen::_fontLabel(QString(), Strings(QStringLiteral("en"))), w.t(u"font_default"));

  w.tap(page->row(QStringLiteral("font")));
  ASSERT_TRUE(w.navigator->topIsModal());
  // The dialog's buttons are found by object name. The checks below hold as long as "font3" is the
  // condensed choice.
  auto* condensed = w.navigator->top()->findChild<QAbstractButton*>(QStringLiteral("font3"));
  ASSERT_NE(condensed, nullptr);
  w.tap(condensed);
  EXPECT_EQ(w.settings().fontFamily, QStringLiteral("sans-serif-condensed"));
  EXPECT_EQ(w.store->getString(QStringLiteral("fontFamily")), QStringLiteral("sans-serif-condensed"));

  // Opened a second time to see that the dialog reads the stored choice back.
  w.tap(page->row(QStringLiteral("font")));
  auto* marked = w.navigator->top()->findChild<QAbstractButton*>(QStringLiteral("font3"));
  ASSERT_NE(marked, nullptr);
  EXPECT_TRUE(marked->isChecked()) << "the current choice is marked";
  w.dismissDialog();
  EXPECT_EQ(w.settings().fontFamily, QStringLiteral("sans-serif-condensed")) << "dismissing changes nothing";
}

TEST(FontChoice, TheStoredNamesLookDifferentHere) {
  const FontLook standard = fontLookOf(QString());
  EXPECT_EQ(standard, FontLook{});
  // A name that is not one of the special ones becomes the family unchanged, with the default
  // stretch and weight shift.
  FontLook named;
  named.family = QStringLiteral("Serif Test");
  EXPECT_EQ(fontLookOf(QStringLiteral("Serif Test")), named) << "a family name of this desktop stays itself";
  const QString sans = fontLookOf(QStringLiteral("sans-serif-condensed")).family;
  EXPECT_FALSE(sans.isEmpty());
  EXPECT_EQ(fontLookOf(QStringLiteral("sans-serif-condensed")).stretch, QFont::Condensed);
  // The bounds include 0, so a light or medium look may come without any shift in weight. Only a
  // shift in the wrong direction fails.
  EXPECT_LE(fontLookOf(QStringLiteral("sans-serif-light")).weightShift, 0);
  EXPECT_GE(fontLookOf(QStringLiteral("sans-serif-medium")).weightShift, 0);
  EXPECT_NE(fontLookOf(QStringLiteral("serif")).family, sans) << "serif is a family of its own";
  EXPECT_NE(fontLookOf(QStringLiteral("monospace")).family, sans);
  // Each choice reaches the fonts the theme hands out.
  const Theme condensed =
      buildTheme(Brightness::Light, QColor(Qt::blue), QStringLiteral("sans-serif-condensed"), false);
  EXPECT_EQ(condensed.font(15).stretch(), QFont::Condensed);
  const Theme serif = buildTheme(Brightness::Light, QColor(Qt::blue), QStringLiteral("serif"), false);
  // The family is the chosen one, through its copy without emoji where it has any of its own.
  EXPECT_EQ(serif.font(15).family(), textFamilyFor(fontLookOf(QStringLiteral("serif")).family));
  EXPECT_EQ(serif.fontFamily, QStringLiteral("serif")) << "the stored name stays as it is";
  // Back to the default font, the program's font is the platform's again, not the last choice.
  const QFont before = QApplication::font();
  applyTheme(condensed, nullptr);
  EXPECT_EQ(QApplication::font().stretch(), QFont::Condensed);
  applyTheme(buildTheme(Brightness::Light, QColor(Qt::blue), QString(), false), nullptr);
  // The platform's family goes through textFamilyFor() here because the applied theme's font does
  // as well.
  EXPECT_EQ(QApplication::font().family(), textFamilyFor(before.family()));
  EXPECT_NE(QApplication::font().stretch(), QFont::Condensed);
}

// ---- the ID finder --------------------------------------------------------------------------------

TEST(IdFinder, OnePrefixComesOffTheInput) {
  const QString host = networkShortLinkHosts().front();
  const std::vector<std::pair<QString, QString>> cases = {
      {QStringLiteral("@ann"), QStringLiteral("ann")},
      {QStringLiteral("  ann "), QStringLiteral("ann")},
      {QStringLiteral("https://") + host + QStringLiteral("/ann"), QStringLiteral("ann")},
      {QStringLiteral("http://") + host + QStringLiteral("/ann"), QStringLiteral("ann")},
      {host + QStringLiteral("/ann"), QStringLiteral("ann")},
      {QStringLiteral("@@ann"), QStringLiteral("@ann")},
      {QStringLiteral("https://example.org/ann"), QStringLiteral("https://example.org/ann")},
      {QStringLiteral("HTTPS://") + host + QStringLiteral("/ann"),
       QStringLiteral("HTTPS://") + host + QStringLiteral("/ann")},
      {QStringLiteral("@"), QString()},
      {QStringLiteral("   "), QString()},
  };
  for (const auto& [input, query] : cases) EXPECT_EQ(idFinderQuery(input), query) << input.toStdString();
}

TEST(IdFinder, NumbersAreChatsOrUsersAndNamesArePublicChats) {
  ToolsWindow w;
  si::TdStandIn& td = StandInAccounts::standIn();
  // In place of the scripted account's answers: chats and users it does not hold.
  td.handle("getChat", [](int, const si::Json& r) -> std::optional<si::Json> {
    // One channel is known. Any other chat id, 0 included, gets the error.
    if (r["chat_id"] == -100123)
      return si::chat({.id = -100123, .type = si::chatTypeSupergroup(123, true), .title = "News"});
    return si::error(400, "CHAT_NOT_FOUND");
  });
  td.handle("getUser", [](int, const si::Json& r) -> std::optional<si::Json> {
    if (r["user_id"] == 42) return userWith(42, "Ann", offline(), "ann");
    return si::error(404, "Not Found");
  });
  td.on("createPrivateChat")
      .where({{"user_id", 42}})
      .answer(si::chat({.id = 42, .type = si::chatTypePrivate(42), .title = "Ann"}));
  // This failure answers each username without an entry of its own. The two entries after it
  // answer "news" and "ann".
  td.on("searchPublicChat").fail(400, "USERNAME_NOT_OCCUPIED");
  td.on("searchPublicChat")
      .where({{"username", "news"}})
      .answer(si::chat({.id = -100555, .type = si::chatTypeSupergroup(555, true), .title = "News"}));
  td.on("searchPublicChat")
      .where({{"username", "ann"}})
      .answer(si::chat({.id = 42, .type = si::chatTypePrivate(42), .title = "Ann"}));
  auto* page = w.open<IdFinderScreen>();
  EXPECT_EQ(QApplication::focusWidget(), page->field()) << "the field has the focus";
  // Goes the way a user does, by text and Return. It settles before returning, so the checks that
  // follow see the finished search.
  auto search = [&](const QString& text) {
    page->field()->setText(text);
    QTest::keyClick(page->field(), Qt::Key_Return);
    w.settle();
  };

  // A negative number can only be a chat, so it goes to getChat as it is.
  search(QStringLiteral("-100123"));
  EXPECT_EQ(td.lastRequest("getChat")->request["chat_id"], -100123);
  EXPECT_EQ(page->shownId(), QStringLiteral("-100123"));
  EXPECT_TRUE(page->shownSubtitle().isEmpty()) << "a channel has no subtitle";

  search(QStringLiteral("0"));
  EXPECT_EQ(td.lastRequest("getChat")->request["chat_id"], 0);
  EXPECT_TRUE(page->notFound());
  EXPECT_TRUE(page->findChild<QLabel*>(QStringLiteral("nothing_found"))->isVisibleTo(page));
  EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("id_finder_card"))->isVisibleTo(page));

  // A positive number is looked up with getUser first, and the private chat is then created with
  // force = false. The chat id shown equals the user id, 42.
  search(QStringLiteral("42"));
  EXPECT_EQ(td.lastRequest("getUser")->request["user_id"], 42);
  EXPECT_EQ(td.lastRequest("createPrivateChat")->request["force"], false);
  EXPECT_EQ(page->shownId(), QStringLiteral("42"));
  // Only the start is compared. What follows the separator is left open.
  EXPECT_TRUE(page->shownSubtitle().startsWith(QStringLiteral("@ann · "))) << page->shownSubtitle().toStdString();

  search(QStringLiteral("@news"));
  EXPECT_EQ(page->shownId(), QStringLiteral("-100555")) << "the channel's chat id";
  EXPECT_TRUE(page->shownSubtitle().isEmpty());

  // Both inputs below reduce to an empty query, so no request may go out. Comparing the count
  // before and after shows this; the last request alone would not.
  const std::size_t searches = td.requests(0, "searchPublicChat").size();
  search(QStringLiteral("@"));
  search(QStringLiteral("   "));
  EXPECT_EQ(td.requests(0, "searchPublicChat").size(), searches) << "nothing to look up";

  search(QStringLiteral("https://") + networkShortLinkHosts().front() + QStringLiteral("/ann"));
  EXPECT_EQ(td.lastRequest("searchPublicChat")->request["username"], "ann");
  EXPECT_EQ(page->shownId(), QStringLiteral("42")) << "a private chat shows its user's id";
  // A tap on the row copies the id that is shown and says so in a snack bar.
  w.tap(widgetOfType<SettingsRow>(page, QStringLiteral("id_row")));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("42"));
  EXPECT_EQ(w.snacks->currentText(), w.t(u"copied"));

  // The address is not on a known short link host, so nothing is cut off and the whole text is
  // sent as the username. The general failure above answers it.
  search(QStringLiteral("https://example.org/ann"));
  EXPECT_EQ(td.lastRequest("searchPublicChat")->request["username"], "https://example.org/ann");
  EXPECT_TRUE(page->notFound());
}

TEST(IdFinder, WhileSearchingAProgressIndicatorTakesTheButtonsPlace) {
  ToolsWindow w;
  si::TdStandIn& td = StandInAccounts::standIn();
  // Keeps the request unanswered until reply() is called. With a scripted answer, settle() would
  // finish the search before its progress state could be seen.
  td.on("searchPublicChat").hold();
  auto* page = w.open<IdFinderScreen>();
  page->field()->setText(QStringLiteral("ann"));
  QTest::keyClick(page->field(), Qt::Key_Return);
  w.settle();
  EXPECT_TRUE(page->searching());
  EXPECT_FALSE(page->findChild<QToolButton*>(QStringLiteral("id_finder_search"))->isVisibleTo(page));
  // Answers the held request with an error, which ends the search just as a result would: the
  // button comes back and "not found" is shown.
  td.reply(*td.lastRequest("searchPublicChat"), si::error(400, "USERNAME_NOT_OCCUPIED"));
  w.settle();
  EXPECT_FALSE(page->searching());
  EXPECT_TRUE(page->notFound());
  EXPECT_TRUE(page->findChild<QToolButton*>(QStringLiteral("id_finder_search"))->isVisibleTo(page));
}

// ---- contact changes ----------------------------------------------------------------------------

TEST(ContactChanges, EachKindReadsAsItsText) {
  // _describe() needs only a change and the strings, so no window or account is built here.
  const Strings en(QStringLiteral("en"));
  auto text = [&](ContactChangeKind kind, std::string before) {
    return ContactChangesScreen::_describe(ContactChange{.userId = 5, .kind = kind, .before = std::move(before)}, en);
  };
  // `before` is the old value. An empty old username means there was none, which reads as "set"
  // instead of "changed". Old usernames get an @ in front, phone numbers a +, and names are used
  // as they are.
  EXPECT_EQ(text(ContactChangeKind::usernameChanged, ""), en.t(u"cc_username_set"));
  EXPECT_EQ(text(ContactChangeKind::usernameChanged, "old_ann"),
            en.t(u"cc_username_changed", {{QStringLiteral("old"), QStringLiteral("@old_ann")}}));
  EXPECT_EQ(text(ContactChangeKind::phoneChanged, "998901234567"),
            en.t(u"cc_phone_changed", {{QStringLiteral("old"), QStringLiteral("+998901234567")}}));
  EXPECT_EQ(text(ContactChangeKind::nameChanged, "Ann"),
            en.t(u"cc_name_changed", {{QStringLiteral("old"), QStringLiteral("Ann")}}));
  EXPECT_EQ(text(ContactChangeKind::photoRemoved, ""), en.t(u"cc_photo_removed"));
}

TEST(ContactChanges, TheLogIsListedNewestFirstAndClearedAfterAsking) {
  // Both users are already known when the page opens, and the log is still empty.
  ToolsWindow w({.users = {userWith(5, "Ann", offline(), "ann"), userWith(6, "Bob", offline())}});
  auto* page = w.open<ContactChangesScreen>();
  EXPECT_EQ(page->showing(), ToolListPage::Showing::Empty);
  EXPECT_FALSE(page->clearButton()->isVisibleTo(page));

  // Only the name differs from the baseline; the username "ann" is repeated so that it does not
  // count as a second change.
  StandInAccounts::apply(*w.account, si::updateUser(userWith(5, "Anna", offline(), "ann")));
  // Gives the second change a later time, which puts Bob's row above Anna's.
  w.td.clock.advance(std::chrono::minutes(1));
  StandInAccounts::apply(*w.account, si::updateUser(userWith(6, "Bob", offline(), "bobby")));
  w.settle();
  ASSERT_EQ(page->showing(), ToolListPage::Showing::List) << "the page follows the log";
  const auto& rows = page->model()->rows();
  ASSERT_EQ(rows.size(), 3u) << "two changes and the hint";
  EXPECT_EQ(rows[0].userId, 6) << "newest first";
  EXPECT_EQ(rows[0].line, w.t(u"cc_username_set"));
  // The row carries the contact's present name, while its line quotes the old one.
  EXPECT_EQ(rows[1].name, QStringLiteral("Anna"));
  // Looked up without arguments, the text still holds its {old} placeholder, which is filled in by
  // hand here.
  EXPECT_EQ(rows[1].line, w.t(u"cc_name_changed").replace(QStringLiteral("{old}"), QStringLiteral("Ann")));
  EXPECT_EQ(rows[2].kind, ToolRow::Kind::Hint);
  EXPECT_TRUE(page->clearButton()->isVisibleTo(page));

  // The log is cleared only after the dialog is confirmed, so the dismissed round has to leave all
  // three rows.
  w.tap(page->clearButton());
  w.dismissDialog();
  EXPECT_EQ(page->model()->rows().size(), 3u) << "dismissed: the log stays";
  w.tap(page->clearButton());
  w.tap(w.dialogButton(w.t(u"ok")));
  EXPECT_EQ(page->showing(), ToolListPage::Showing::Empty);
  EXPECT_FALSE(page->clearButton()->isVisibleTo(page));
}

// ---- online contacts ----------------------------------------------------------------------------

TEST(OnlineContacts, OnlyUnexpiredOnlineContactsByName) {
  ToolsWindow w({.users = {userWith(5, "bob", onlineUntil(kNow + 60)), userWith(6, "Ann", onlineUntil(kNow + 30)),
                           userWith(7, "Cat", onlineUntil(kNow - 1)), userWith(8, "Dan", offline())}});
  // The time is passed in, so the cut is exact: kNow + 60 and kNow + 30 are still running, kNow -
  // 1 is over. User 9 was never applied to the account and is skipped without an error. The ids go
  // in as 5, 6 and come out as 6, 5, by name.
  const auto users = onlineContactsOf({5, 6, 7, 8, 9}, *w.account, kNow);
  ASSERT_EQ(users.size(), 2u) << "an expired status, an offline one and an unknown user are left out";
  EXPECT_EQ(users[0]->id, 6) << "names compared in lower case";
  EXPECT_EQ(users[1]->id, 5);
}

TEST(OnlineContacts, AContactLeavesTheListWhenItsStatusRunsOutWithoutAnUpdate) {
  ToolsWindow w({.users = {userWith(5, "Ann", onlineUntil(kNow + 30)), userWith(6, "Bob", onlineUntil(kNow + 90))}});
  auto* page = w.open<OnlineContactsScreen>();
  ASSERT_EQ(page->showing(), ToolListPage::Showing::List);
  ASSERT_EQ(page->model()->rows().size(), 2u);
  EXPECT_EQ(page->model()->rows()[0].line, w.t(u"online"));
  // No update is applied from here on, so the page has to notice the expiry by itself. At 31
  // seconds Ann's 30 are over and Bob has 59 left; after 60 more the clock stands at 91, past his
  // 90.
  w.td.clock.advance(std::chrono::seconds(31));
  w.settle();
  ASSERT_EQ(page->model()->rows().size(), 1u);
  EXPECT_EQ(page->model()->rows()[0].userId, 6);
  w.td.clock.advance(std::chrono::seconds(60));
  w.settle();
  EXPECT_EQ(page->showing(), ToolListPage::Showing::Empty);
  // With no contact left there is no expiry to wait for, so none may stay scheduled.
  EXPECT_FALSE(page->expiryPending());
}

TEST(OnlineContacts, AFailedContactListShowsItsError) {
  ToolsWindow w;
  // Takes the place of the answer the constructor scripted. It has to come before open(), because
  // the page asks for the contacts as it opens.
  StandInAccounts::standIn().on("getContacts").fail(500, "INTERNAL");
  auto* page = w.open<OnlineContactsScreen>();
  EXPECT_EQ(page->showing(), ToolListPage::Showing::Error);
  EXPECT_FALSE(page->findChild<QLabel*>(QStringLiteral("tool_error"))->text().isEmpty());
}

// ---- reached from the settings home ---------------------------------------------------------------

TEST(ProductTools, TheSettingsHomesRowsOpenTheRealPages) {
  ToolsWindow w;
  auto* home = w.open<SettingsScreen>();
  // Each pair holds the row's name on the settings home and the object name of the page it has to
  // open.
  const std::pair<const char*, const char*> rows[] = {{"norvel_settings", "norvel.norvelSettings"},
                                                      {"online_contacts", "norvel.onlineContacts"},
                                                      {"contact_changes", "norvel.contactChanges"},
                                                      {"id_finder", "norvel.idFinder"}};
  for (const auto& [row, page] : rows) {
    w.tap(home->row(QString::fromLatin1(row)));
    EXPECT_EQ(w.navigator->top()->objectName(), QString::fromLatin1(page)) << row;
    // Takes the opened page away again, so the next row is tapped with the settings home back on
    // top.
    w.navigator->removeRoute(w.navigator->top());
    w.settle();
  }
}

// ---- pictures -------------------------------------------------------------------------------------

TEST(ProductTools, Pictures) {
  // The statuses end 300 seconds ahead and the clock is not advanced, so all three contacts stay
  // online in the pictures. The third name is long and tests the narrow layout.
  const std::vector<si::Json> users = {
      userWith(5, "Dilnoza Karimova", onlineUntil(kNow + 300), "dilnoza"),
      userWith(6, "Bekzod", onlineUntil(kNow + 300)),
      userWith(7, "Aleksandr Konstantinovich Rozhdestvenskiy", onlineUntil(kNow + 300))};
  // Three languages, two themes and two sizes make 12 windows, with six pictures each. A new
  // window for each combination starts with default options and an empty contact log.
  for (const char* language : {"uz", "ru", "en"}) {
    for (const bool dark : {false, true}) {
      for (const QSize size : {QSize(420, 760), QSize(1280, 800)}) {
        ToolsWindow w({.language = language, .dark = dark, .size = size, .users = users});
        auto* options = w.open<NorvelSettingsScreen>();
        renderPng(w.window.get(), size, pictureName("norvel_settings", "home", language, dark, size));
        // Scrolls to the very end, so the second picture shows the last rows of a page too long
        // for the window.
        options->scrollArea()->verticalScrollBar()->setValue(options->scrollArea()->verticalScrollBar()->maximum());
        renderPng(w.window.get(), size, pictureName("norvel_settings", "end", language, dark, size));
        EXPECT_TRUE(options->row(QStringLiteral("reset_norvel"))->isVisible());
        w.tap(widgetOfType<SettingsRow>(w.navigator->top(), QStringLiteral("font")));
        renderPng(w.window.get(), size, pictureName("norvel_settings", "font", language, dark, size));
        // The dialog has to go first: removeRoute() acts on whatever is on top, which would
        // otherwise be the dialog and not the page.
        w.dismissDialog();
        w.navigator->removeRoute(w.navigator->top());

        w.open<OnlineContactsScreen>();
        renderPng(w.window.get(), size, pictureName("online_contacts", "list", language, dark, size));
        w.navigator->removeRoute(w.navigator->top());

        // Fills the contact log after the online list has been drawn, so that picture keeps the
        // original names. User 5 changes both name and username here, user 6 only the name.
        StandInAccounts::apply(*w.account,
                               si::updateUser(userWith(5, "Dilnoza", onlineUntil(kNow + 300), "dilnoza_k")));
        StandInAccounts::apply(*w.account, si::updateUser(userWith(6, "Bekzod Aliyev", onlineUntil(kNow + 300))));
        w.open<ContactChangesScreen>();
        renderPng(w.window.get(), size, pictureName("contact_changes", "list", language, dark, size));
        w.navigator->removeRoute(w.navigator->top());

        // Without a where() this answers any username, so the search finds the chat whatever text
        // is typed.
        StandInAccounts::standIn()
            .on("searchPublicChat")
            .answer(si::chat({.id = 5, .type = si::chatTypePrivate(5), .title = "Dilnoza Karimova"}));
        auto* finder = w.open<IdFinderScreen>();
        finder->field()->setText(QStringLiteral("@dilnoza"));
        QTest::keyClick(finder->field(), Qt::Key_Return);
        w.settle();
        renderPng(w.window.get(), size, pictureName("id_finder", "found", language, dark, size));
        EXPECT_NE(finder->found().chat, nullptr) << language;
      }
    }
  }
}

TEST(ProductTools, EmptyPictures) {
  for (const bool dark : {false, true}) {
    // With no users given, getContacts answers an empty list and no update reaches the log, so
    // both pages show their empty state. The window keeps the default 420 by 760, the size passed
    // to renderPng() below.
    ToolsWindow w({.language = "ru", .dark = dark});
    auto* online = w.open<OnlineContactsScreen>();
    EXPECT_EQ(online->showing(), ToolListPage::Showing::Empty);
    renderPng(w.window.get(), QSize(420, 760), pictureName("online_contacts", "empty", "ru", dark, QSize(420, 760)));
    w.navigator->removeRoute(w.navigator->top());
    auto* changes = w.open<ContactChangesScreen>();
    EXPECT_EQ(changes->showing(), ToolListPage::Showing::Empty);
    renderPng(w.window.get(), QSize(420, 760), pictureName("contact_changes", "empty", "ru", dark, QSize(420, 760)));
  }
}

}  // namespace
}  // namespace norvel::testing::norvel_tools_test
