#include "app/features/settings/notifications_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/theme.h"
#include "app/features/settings/notification_sounds_screen.h"
#include "app/state/preferences.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/feedback.h"
#include "app/widgets/navigator.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/widget_fixture.h"
#include "app/widgets/widget_search.h"
#include "support/render_png.h"
#include "support/stand_in_accounts.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace norvel::testing::notifications_screen_test {
namespace {

namespace si = stand_in;
using si::Json;
using test::StandInAccounts;

constexpr std::int64_t kMe = 1;
// These two chats are the ones the fixture puts in the account's cache. Other chat ids in the
// tests, such as 999, 5 and 6, stand for chats the account does not know.
constexpr std::int64_t kAnnChat = 100;
constexpr std::int64_t kGroupChat = 200;

// Sound ids travel as strings, the way TDLib's JSON carries 64-bit integers, while mute_for stays
// a number. scopeJson(3600, 0) therefore gives mute_for 3600 and sound_id "0".
Json scopeJson(std::int64_t muteFor, std::int64_t soundId = -1) {
  return {{"@type", "scopeNotificationSettings"},
          {"mute_for", muteFor},
          {"sound_id", std::to_string(soundId)},
          {"show_preview", true},
          {"use_default_mute_stories", true},
          {"mute_stories", false},
          {"story_sound_id", "0"},
          {"show_story_poster", true},
          {"disable_pinned_message_notifications", false},
          {"disable_mention_notifications", false}};
}

// Maps TDLib's scope type to the key that the pages and the maps below use. Whatever is neither
// private nor group falls through to channels, so a misspelt type would be counted there instead
// of failing.
std::string scopeName(const Json& scope) {
  const std::string type = scope["@type"].get<std::string>();
  if (type == "notificationSettingsScopePrivateChats") return "notif_private";
  if (type == "notificationSettingsScopeGroupChats") return "notif_groups";
  return "notif_channels";
}

// The network's notification settings as the stand-in keeps them: each scope's settings and
// exception chats, read by get and written by set; a scope can be made to refuse reads.
struct ServerScopes {
  // mute_for 0 means not muted, so all three scopes start switched on.
  std::map<std::string, Json> scopes = {
      {"notif_private", scopeJson(0)}, {"notif_groups", scopeJson(0)}, {"notif_channels", scopeJson(0)}};
  // Keyed like scopes. A scope with no entry answers with an empty list, because operator[]
  // creates one on the first read.
  std::map<std::string, std::vector<std::int64_t>> exceptions;
  // Affects reads only: a write to a refused scope is still recorded and stored.
  std::map<std::string, bool> refuseRead;
  std::map<std::string, bool> passOn;  // to the test's own rules
  // Every write in order of arrival, repeats included, so that tests can check both the sequence
  // and the full settings that were sent.
  std::vector<std::pair<std::string, Json>> sets;

  void install(si::TdStandIn& standIn) {
    standIn.handle("getScopeNotificationSettings", [this](int, const Json& request) -> std::optional<Json> {
      const std::string key = scopeName(request["scope"]);
      // Checked before the refusal, so a scope with both flags set is passed on. Returning no
      // value leaves the request to rules set with on(), which is how one test holds a read open.
      if (passOn[key]) return std::nullopt;
      if (refuseRead[key]) return Json{{"@type", "error"}, {"code", 500}, {"message", "INTERNAL"}};
      return scopes[key];
    });
    standIn.handle("setScopeNotificationSettings", [this](int, const Json& request) -> std::optional<Json> {
      const std::string key = scopeName(request["scope"]);
      sets.emplace_back(key, request["notification_settings"]);
      // The whole object replaces the old one with no merging. A field that a page forgot to send
      // back would be gone at the next read, which is why the tests also check fields they did not
      // change.
      scopes[key] = request["notification_settings"];
      return Json{{"@type", "ok"}};
    });
    standIn.handle("getChatNotificationSettingsExceptions", [this](int, const Json& request) -> std::optional<Json> {
      const auto& ids = exceptions[scopeName(request["scope"])];
      // The count is taken from the list, so the two always agree: three ids give total_count 3.
      return Json{{"@type", "chats"}, {"total_count", ids.size()}, {"chat_ids", ids}};
    });
  }
  // Keeps order and repeats, so comparing it with a one-element list proves both which scope was
  // written and that nothing else was.
  std::vector<std::string> setScopes() const {
    std::vector<std::string> out;
    for (const auto& [key, settings] : sets) out.push_back(key);
    return out;
  }
};

struct WindowOptions {
  const char* language = "en";
  bool dark = false;
  QSize size = {420, 900};
};

// The notification pages on a signed-in stand-in account with two cached chats, in a window as
// the root view builds one; the chat sounds preview is recorded, not played.
struct NotificationsWindow {
  StandInAccounts td;
  QTemporaryDir prefs;
  ServerScopes server;
  std::shared_ptr<TelegramAccount> account;
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  AppScope* scope = nullptr;
  Navigator* navigator = nullptr;
  SnackBarHost* snacks = nullptr;
  // Shared rather than plain members because the preview callbacks copy the pointers; the recorded
  // data stays valid for as long as any copy of a callback exists.
  std::shared_ptr<std::vector<QString>> played = std::make_shared<std::vector<QString>>();
  std::shared_ptr<int> stops = std::make_shared<int>(0);

  // The order matters: the account exists before the chats are applied to it, the scope handlers
  // are in place before a page can read, and the container holds its overrides before the window
  // is dressed with it.
  explicit NotificationsWindow(WindowOptions options = {}) {
    si::ScriptedAccount script;
    script.me = si::user({.id = kMe, .firstName = "Me", .online = true});
    script.users = {si::user({.id = 10, .firstName = "Ann", .isContact = true})};
    script.chats = {
        si::chat({.id = kAnnChat, .type = si::chatTypePrivate(10), .title = "Ann", .order = 10}),
        si::chat(
            {.id = kGroupChat, .type = si::chatTypeBasicGroup(7), .title = "Family", .order = 9, .muteFor = 86400})};
    account = td.startSignedIn(script);
    for (const Json& chat : script.chats) StandInAccounts::apply(*account, si::updateNewChat(chat));
    server.install(StandInAccounts::standIn());
    SoundPreview preview;
    preview.play = [played = played](const QString& name) { played->push_back(name); };
    preview.stop = [stops = stops] { ++*stops; };
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        accountProvider.overrideWithValue(account),
        sharedPreferencesProvider.overrideWithValue(Preferences::open(prefs.filePath("prefs.json"))),
        soundPreviewProvider.overrideWithValue(preview)});
    const DressedWindow dressed =
        dressWindow(window.get(), *container, td.clock, options.language, options.dark, options.size);
    scope = dressed.scope;
    navigator = dressed.navigator;
    snacks = dressed.snacks;
    settle();
  }
  // Takes things down from user to used: the widgets work with the container, and the container
  // was given the account. Left to the implicit order, members go in reverse of declaration, which
  // also has the window first; spelling it out keeps that true if the members are reordered.
  ~NotificationsWindow() {
    window.reset();
    container.reset();
    account.reset();
  }

  template <typename Page>
  Page* open(Page* page) {
    // The push is spawned instead of awaited, so the test goes on while the page is open.
    // Navigator and page are passed as arguments because a coroutine copies its parameters into
    // its frame, while captures would live in the temporary lambda, gone by the time the coroutine
    // resumes.
    spawn(
        [](Navigator* n, QWidget* p) -> QCoro::Task<void> {
          auto pushing = n->push<bool>(p);
          co_await pushing;
        }(navigator, page),
        "open the page");
    settle();
    return page;
  }
  NotificationsScreen* openNotifications() { return open(new NotificationsScreen(*container, navigator)); }
  // Alternates the two kinds of pending work because each can cause the other: an answer can queue
  // Qt events, and handling those can send new requests. A click that writes and then reads back
  // needs more than one step of this.
  void settle() {
    for (int i = 0; i < 4; ++i) {
      StandInAccounts::settle();
      spinEvents();
    }
  }
  // Null when the top of the stack is an ordinary page, so tests assert on it before they look for
  // buttons inside.
  QWidget* topDialog() const { return navigator->topIsModal() ? navigator->top() : nullptr; }
  AppSettings settings() const { return container->read(settingsProvider); }
  // Always English, whatever language the window was built with, so it suits only tests that keep
  // the default options.
  static QString t(QStringView key) { return Strings(QStringLiteral("en")).t(key); }
};

// A click on the tile's switch, not on its row.
void clickSwitch(ScopeTile* tile) {
  // Aims 30 pixels in from the right edge at half height; on a tile 400 wide and 60 high that is
  // the point (370, 30). The result depends on the switch sitting at the right end of the tile.
  QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(tile->width() - 30, tile->height() / 2));
}

TEST(ScopeTile, AnyMuteIsOffAndTheSwitchWritesZeroOrForever) {
  NotificationsWindow w;
  // Set before the page opens, so that its first read already sees the group scope muted for an
  // hour.
  w.server.scopes["notif_groups"] = scopeJson(3600);
  NotificationsScreen* page = w.openNotifications();
  ScopeTile* groups = page->scopeTile("notif_groups");
  EXPECT_FALSE(groups->isOn());
  EXPECT_EQ(groups->subtitle(), w.t(u"state_off"));
  clickSwitch(groups);
  w.settle();
  ASSERT_EQ(w.server.sets.size(), 1u);
  EXPECT_EQ(w.server.sets[0].second["mute_for"], 0);
  EXPECT_TRUE(groups->isOn()) << "read back";
  clickSwitch(groups);
  w.settle();
  ASSERT_EQ(w.server.sets.size(), 2u);
  // The earlier 3600 is not brought back: switching off writes the forever value, whatever the
  // mute was before the scope was switched on.
  EXPECT_EQ(w.server.sets[1].second["mute_for"], kScopeMutedForever);
  // Everything else of the scope goes back as it was.
  EXPECT_EQ(w.server.sets[1].second["sound_id"], "-1");
  EXPECT_EQ(w.server.sets[1].second["use_default_mute_stories"], true);
  EXPECT_EQ(w.navigator->top(), page) << "the switch opens no page";
}

// From the keyboard: Space works the switch, as a click on it does; Enter opens the page.
TEST(ScopeTile, SpaceWorksTheSwitchAndEnterOpensThePage) {
  NotificationsWindow w;
  w.server.scopes["notif_groups"] = scopeJson(3600);
  NotificationsScreen* page = w.openNotifications();
  ScopeTile* groups = page->scopeTile("notif_groups");
  groups->setFocus();
  QTest::keyClick(groups, Qt::Key_Space);
  w.settle();
  ASSERT_EQ(w.server.sets.size(), 1u);
  EXPECT_EQ(w.server.sets[0].second["mute_for"], 0);
  EXPECT_TRUE(groups->isOn());
  EXPECT_EQ(w.navigator->top(), page) << "the switch opens no page";
  // The page is the top one until here, so the cast below succeeds only if Enter pushed the scope
  // page.
  QTest::keyClick(groups, Qt::Key_Return);
  w.settle();
  EXPECT_EQ(w.server.sets.size(), 1u) << "Enter changes nothing";
  EXPECT_NE(dynamic_cast<ScopeNotificationsScreen*>(w.navigator->top()), nullptr);
}

TEST(ScopeTile, CountsTheExceptionsAndItsRowOpensTheScopePage) {
  NotificationsWindow w;
  // Chat 999 is not in the account's cache, yet the subtitle has to say 3: the tile counts the ids
  // from the server, not the chats it can name.
  w.server.exceptions["notif_private"] = {kAnnChat, kGroupChat, 999};
  NotificationsScreen* page = w.openNotifications();
  EXPECT_EQ(page->scopeTile("notif_private")->subtitle(),
            w.t(u"state_on") + ", " + w.t(u"notif_exceptions_n").replace("{n}", "3"));
  EXPECT_EQ(page->scopeTile("notif_groups")->subtitle(), w.t(u"state_on"));
  // A point near the left edge, well clear of the switch that clickSwitch aims at on the right.
  QTest::mouseClick(page->scopeTile("notif_private"), Qt::LeftButton, {}, QPoint(40, 20));
  w.settle();
  auto* scopePage = dynamic_cast<ScopeNotificationsScreen*>(w.navigator->top());
  ASSERT_NE(scopePage, nullptr);
  // A chat the account does not know is listed by its id, and counts as on.
  const std::vector<std::pair<QString, QString>> expected = {
      {"Ann", w.t(u"state_on")}, {"Family", w.t(u"state_off")}, {"999", w.t(u"state_on")}};
  EXPECT_EQ(scopePage->exceptionRows(), expected);
}

TEST(NotificationsScreen, PreviewSwitchesFollowTheSwitchesAboveThem) {
  NotificationsWindow w;
  w.server.scopes["notif_channels"] = scopeJson(kScopeMutedForever);
  NotificationsScreen* page = w.openNotifications();
  EXPECT_TRUE(page->row("notif_preview")->isEnabled());
  // This switch is an app setting, not a scope setting: it changes notificationsEnabled and sends
  // no scope write, as the count of two further down confirms.
  page->row("notif_show")->click();
  w.settle();
  EXPECT_FALSE(w.settings().notificationsEnabled);
  EXPECT_FALSE(page->row("notif_preview")->isEnabled());
  EXPECT_TRUE(page->row("notif_preview")->isOn()) << "keeps showing what is stored";

  auto* channels = w.open(new ScopeNotificationsScreen(*w.container, "notif_channels", w.navigator));
  EXPECT_FALSE(channels->showSwitch()->isOn());
  EXPECT_FALSE(channels->previewSwitch()->isEnabled());
  channels->showSwitch()->click();
  w.settle();
  EXPECT_TRUE(channels->previewSwitch()->isEnabled());
  channels->previewSwitch()->click();
  w.settle();
  // The two writes are the scope page's show switch and then its preview switch. The second
  // carries mute_for 0, so it was built on the result of the first and not on the muted settings
  // the page opened with.
  ASSERT_EQ(w.server.sets.size(), 2u);
  EXPECT_EQ(w.server.sets[1].second["show_preview"], false);
  EXPECT_EQ(w.server.sets[1].second["mute_for"], 0);
}

TEST(NotificationsScreen, StoriesTouchOnlyThePrivateScopeAndLeaveItsDefault) {
  NotificationsWindow w;
  NotificationsScreen* page = w.openNotifications();
  ASSERT_TRUE(page->row("notif_stories")->isOn());
  page->row("notif_stories")->click();
  w.settle();
  EXPECT_EQ(w.server.setScopes(), std::vector<std::string>{"notif_private"});
  EXPECT_EQ(w.server.sets[0].second["mute_stories"], true);
  // The default has to be turned off along with the change, because TDLib disregards mute_stories
  // while use_default_mute_stories is true.
  EXPECT_EQ(w.server.sets[0].second["use_default_mute_stories"], false);
  EXPECT_FALSE(page->row("notif_stories")->isOn());
}

TEST(NotificationsScreen, ReactionsFromEveryoneShowOnAndAreWrittenAsContacts) {
  NotificationsWindow w;
  si::TdStandIn& standIn = StandInAccounts::standIn();
  // Gives messages and stories the same source but keeps poll votes at everyone and the sound at
  // 5, so the checks at the end can tell which fields the row changed and which it passed through.
  const auto reactionUpdate = [&](const char* source) {
    StandInAccounts::apply(*w.account, Json{{"@type", "updateReactionNotificationSettings"},
                                            {"notification_settings",
                                             {{"@type", "reactionNotificationSettings"},
                                              {"message_reaction_source", {{"@type", source}}},
                                              {"story_reaction_source", {{"@type", source}}},
                                              {"poll_vote_source", {{"@type", "reactionNotificationSourceAll"}}},
                                              {"sound_id", "5"},
                                              {"show_preview", true}}}});
  };
  NotificationsScreen* page = w.openNotifications();
  EXPECT_FALSE(page->row("notif_reactions")->isEnabled()) << "unknown until TDLib reports them";
  reactionUpdate("reactionNotificationSourceAll");
  // TDLib reports the new settings before it answers.
  standIn.handle("setReactionNotificationSettings", [&](int, const Json& request) -> std::optional<Json> {
    StandInAccounts::apply(*w.account, Json{{"@type", "updateReactionNotificationSettings"},
                                            {"notification_settings", request["notification_settings"]}});
    return Json{{"@type", "ok"}};
  });
  // A second page is pushed on top of the first, and it opens with the reaction settings already
  // known, so its row can be clicked.
  page = w.openNotifications();
  ASSERT_TRUE(page->row("notif_reactions")->isOn());
  page->row("notif_reactions")->click();
  w.settle();
  EXPECT_FALSE(page->row("notif_reactions")->isOn());
  page->row("notif_reactions")->click();
  w.settle();
  EXPECT_TRUE(page->row("notif_reactions")->isOn());
  // The path is everyone, off, on. Switching off sends None, and switching on again sends
  // Contacts, so the original everyone is not restored for messages and stories.
  const auto sent = standIn.requests(0, "setReactionNotificationSettings");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].request["notification_settings"]["message_reaction_source"]["@type"],
            "reactionNotificationSourceNone");
  const Json& on = sent[1].request["notification_settings"];
  EXPECT_EQ(on["message_reaction_source"]["@type"], "reactionNotificationSourceContacts");
  EXPECT_EQ(on["story_reaction_source"]["@type"], "reactionNotificationSourceContacts");
  EXPECT_EQ(on["poll_vote_source"]["@type"], "reactionNotificationSourceAll");
  EXPECT_EQ(on["sound_id"], "5");
}

TEST(NotificationsScreen, PinnedGoesThroughTheScopesInOrderAndStopsAtAFailedRead) {
  NotificationsWindow w;
  NotificationsScreen* page = w.openNotifications();
  // The refusal starts only after the page has loaded, and the invalidate makes the provider read
  // the groups again and fail. The private scope can still be read, so the run gets past its first
  // step.
  w.server.refuseRead["notif_groups"] = true;
  w.container->invalidate(scopeSettingsProvider("notif_groups"));
  w.settle();
  ASSERT_TRUE(page->row("notif_pinned")->isOn());
  page->row("notif_pinned")->click();
  w.settle();
  // Private is written, the read of the groups fails, and the channels are never reached although
  // their read would have succeeded.
  EXPECT_EQ(w.server.setScopes(), std::vector<std::string>{"notif_private"});
  // The row says on while the TDLib field says disabled, so switching the row off sends true.
  EXPECT_EQ(w.server.sets[0].second["disable_pinned_message_notifications"], true);
  EXPECT_TRUE(w.snacks->currentText().isEmpty()) << "a failed read is not shown";
}

TEST(NotificationsScreen, ContactJoinedWritesTheOptionAndReadsItBack) {
  NotificationsWindow w;
  si::TdStandIn& standIn = StandInAccounts::standIn();
  // Plays the part of TDLib: the new value reaches the account as an updateOption before the
  // request is answered.
  standIn.handle("setOption", [&](int, const Json& request) -> std::optional<Json> {
    StandInAccounts::apply(*w.account,
                           Json{{"@type", "updateOption"}, {"name", request["name"]}, {"value", request["value"]}});
    return Json{{"@type", "ok"}};
  });
  NotificationsScreen* page = w.openNotifications();
  EXPECT_TRUE(page->row("notif_contact_joined")->isOn()) << "no option: on";
  page->row("notif_contact_joined")->click();
  w.settle();
  std::vector<si::RecordedRequest> sent;
  // Filters by name so that the count is not disturbed by other options the client may set on its
  // own.
  for (const auto& request : standIn.requests(0, "setOption")) {
    if (request.request["name"] == "disable_contact_registered_notifications") sent.push_back(request);
  }
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].request["name"], "disable_contact_registered_notifications");
  EXPECT_EQ(sent[0].request["value"]["value"], true);
  EXPECT_FALSE(page->row("notif_contact_joined")->isOn());
}

TEST(NotificationsScreen, ResetAsksFirstAndReadsEveryScopeAgain) {
  NotificationsWindow w;
  si::TdStandIn& standIn = StandInAccounts::standIn();
  // The reset is made to fail on purpose; the reads counted below have to happen even then.
  standIn.on("resetAllNotificationSettings").fail(500, "INTERNAL");
  NotificationsScreen* page = w.openNotifications();
  // Opening the page reads the scopes as well, so the count is taken afterwards and the test looks
  // for three more, one for each scope.
  const std::size_t reads = standIn.requests(0, "getScopeNotificationSettings").size();
  page->row("notif_reset")->click();
  w.settle();
  ASSERT_NE(w.topDialog(), nullptr);
  w.topDialog()->findChild<QPushButton*>("confirm")->click();
  w.settle();
  EXPECT_EQ(standIn.requests(0, "resetAllNotificationSettings").size(), 1u);
  EXPECT_EQ(standIn.requests(0, "getScopeNotificationSettings").size(), reads + 3) << "also after a refusal";
}

// The texts of the labels in `dialog`.
QStringList labelTexts(const QWidget* dialog) {
  QStringList texts;
  for (const QLabel* label : dialog->findChildren<QLabel*>()) texts << label->text();
  return texts;
}

TEST(PickChatSound, PlaysEachChoiceButCancelKeepsTheSetting) {
  NotificationsWindow w;
  NotificationsScreen* page = w.openNotifications();
  page->row("sound_send")->click();
  w.settle();
  QWidget* dialog = w.topDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(labelTexts(dialog).contains(w.t(u"sound_send"))) << "titled as its row";
  widgetOfType<SettingsRow>(dialog, "ding")->click();
  widgetOfType<SettingsRow>(dialog, "chime")->click();
  EXPECT_EQ(*w.played, (std::vector<QString>{"ding", "chime"}));
  // Picking sounds may already have stopped earlier previews, so only the increase caused by
  // closing the dialog is checked.
  const int stopsBefore = *w.stops;
  dialog->findChild<QPushButton*>("cancel")->click();
  w.settle();
  EXPECT_GT(*w.stops, stopsBefore) << "closing the dialog stops the preview";
  // Both chime and ding were tried, but the setting keeps its initial swoosh because the dialog
  // was cancelled.
  EXPECT_EQ(w.settings().sendSound, "swoosh");

  page->row("sound_receive")->click();
  w.settle();
  ASSERT_NE(w.topDialog(), nullptr);
  EXPECT_TRUE(labelTexts(w.topDialog()).contains(w.t(u"sound_receive"))) << "titled as its row";
  EXPECT_FALSE(labelTexts(w.topDialog()).contains(w.t(u"sound_send")));
  // Here the choice is confirmed, so unlike above it reaches the settings and the row's subtitle.
  widgetOfType<SettingsRow>(w.topDialog(), "bubble")->click();
  w.topDialog()->findChild<QPushButton*>("confirm")->click();
  w.settle();
  EXPECT_EQ(w.settings().receiveSound, "bubble");
  EXPECT_EQ(page->row("sound_receive")->subtitle(), w.t(u"sound_bubble"));
}

TEST(StoryNotificationExceptions, ChatsTheAccountDoesNotKnowAreLeftOut) {
  NotificationsWindow w;
  si::TdStandIn& standIn = StandInAccounts::standIn();
  // Each answer is good for one request, and every page opened in this test gets the next one. The
  // three cases are chats that are all unknown, no chats at all, and a mix.
  standIn.on("getStoryNotificationSettingsExceptions")
      .answer({{"@type", "chats"}, {"total_count", 2}, {"chat_ids", {5, 6}}})
      .once();
  auto* unknown = w.open(new StoryNotificationExceptionsScreen(*w.container, w.navigator));
  EXPECT_TRUE(unknown->listedChats().empty());
  EXPECT_TRUE(unknown->centredText().isEmpty()) << "an empty list, not the nothing-here text";
  standIn.on("getStoryNotificationSettingsExceptions")
      .answer({{"@type", "chats"}, {"total_count", 0}, {"chat_ids", Json::array()}})
      .once();
  auto* none = w.open(new StoryNotificationExceptionsScreen(*w.container, w.navigator));
  EXPECT_EQ(none->centredText(), w.t(u"nothing_here"));
  standIn.on("getStoryNotificationSettingsExceptions")
      .answer({{"@type", "chats"}, {"total_count", 2}, {"chat_ids", {kGroupChat, 5}}})
      .once();
  auto* known = w.open(new StoryNotificationExceptionsScreen(*w.container, w.navigator));
  // The server named two chats, but only the group is in the cache, so one remains.
  EXPECT_EQ(known->listedChats(), std::vector<std::int64_t>{kGroupChat});
}

// The id is used twice, as a string for the sound and as a 32-bit number for its file, so it has
// to fit in 32 bits: savedSound(50, "Bells") has id "50" and file id 50.
Json savedSound(std::int64_t id, const char* title) {
  return {{"@type", "notificationSound"},
          {"id", std::to_string(id)},
          {"duration", 3},
          {"date", 0},
          {"title", title},
          {"data", ""},
          {"sound", si::file({.id = static_cast<std::int32_t>(id), .size = 100})}};
}

TEST(NotificationSoundsScreen, NamesSilenceSavedFetchedAndDefaultSounds) {
  NotificationsWindow w;
  si::TdStandIn& standIn = StandInAccounts::standIn();
  standIn.on("getSavedNotificationSounds")
      .answer({{"@type", "notificationSounds"}, {"notification_sounds", {savedSound(50, "Bells")}}});
  standIn.on("getSavedNotificationSound").where({{"notification_sound_id", "77"}}).answer(savedSound(77, "Harp"));
  // One case for each scope: 0 is silence, 77 is a real sound missing from the saved list, and -5
  // is a negative id that shows as the default.
  w.server.scopes["notif_private"] = scopeJson(0, 0);
  w.server.scopes["notif_groups"] = scopeJson(0, 77);
  w.server.scopes["notif_channels"] = scopeJson(0, -5);
  auto* page = w.open(new NotificationSoundsScreen(*w.container, w.navigator));
  ASSERT_TRUE(page->loaded());
  EXPECT_EQ(page->scopeRow("notif_private")->subtitle(), w.t(u"sound_silent"));
  // A sound the list does not hold is fetched once; until then it is the default.
  EXPECT_EQ(page->scopeRow("notif_groups")->subtitle(), "Harp");
  EXPECT_EQ(page->scopeRow("notif_channels")->subtitle(), w.t(u"sound_default"));
  const auto fetched = standIn.requests(0, "getSavedNotificationSound");
  // Only 77 is asked for. Neither 0 nor -5 causes a request, although the saved list holds neither
  // of them.
  ASSERT_EQ(fetched.size(), 1u);
  EXPECT_EQ(fetched[0].request["notification_sound_id"], "77");
  ASSERT_EQ(page->savedRows().size(), 1u);
  EXPECT_EQ(page->savedRows()[0]->title(), "Bells");
  EXPECT_EQ(page->savedRows()[0]->subtitle(), "3 s");
}

TEST(NotificationSoundsScreen, AFailedFetchOfOneSoundRunsAgainAtTheNextRebuild) {
  // TDLib's error, and the client's own failure (an answer of another class).
  for (const bool tdlibError : {true, false}) {
    SCOPED_TRACE(tdlibError ? "TDLib's error" : "the client's failure");
    NotificationsWindow w;
    si::TdStandIn& standIn = StandInAccounts::standIn();
    standIn.on("getSavedNotificationSounds")
        .answer({{"@type", "notificationSounds"}, {"notification_sounds", {savedSound(50, "Bells")}}});
    // The lasting answer comes first and the one-time failure is laid over it, so the first fetch
    // fails and the second gets Harp.
    standIn.on("getSavedNotificationSound").answer(savedSound(77, "Harp"));
    if (tdlibError) {
      standIn.on("getSavedNotificationSound").fail(500, "Internal Server Error").once();
    } else {
      // An ok is a valid answer but not a sound, so the failure arises in the client when it reads
      // the result.
      standIn.on("getSavedNotificationSound").answer(si::ok()).once();
    }
    w.server.scopes["notif_groups"] = scopeJson(0, 77);
    auto* page = w.open(new NotificationSoundsScreen(*w.container, w.navigator));
    ASSERT_TRUE(page->loaded());
    ASSERT_EQ(standIn.requests(0, "getSavedNotificationSound").size(), 1u);
    // The failed fetch leaves the row usable: it shows the default sound's name instead of an
    // error.
    EXPECT_EQ(page->scopeRow("notif_groups")->subtitle(), w.t(u"sound_default"));

    // Picking a sound for another scope reads everything again and rebuilds the rows.
    page->scopeRow("notif_private")->click();
    w.settle();
    ASSERT_NE(w.topDialog(), nullptr);
    w.topDialog()->findChild<QAbstractButton*>("sound_50")->click();
    w.settle();
    EXPECT_EQ(standIn.requests(0, "getSavedNotificationSound").size(), 2u) << "the fetch ran again";
    EXPECT_EQ(page->scopeRow("notif_groups")->subtitle(), "Harp");
  }
}

TEST(NotificationSoundsScreen, PickingASoundSendsOnlyItsIdAndReadsEverythingAgain) {
  NotificationsWindow w;
  si::TdStandIn& standIn = StandInAccounts::standIn();
  standIn.on("getSavedNotificationSounds")
      .answer({{"@type", "notificationSounds"}, {"notification_sounds", {savedSound(50, "Bells")}}});
  // Muted for an hour and silent, so the test can see the sound change while the mute stays at
  // 3600 in the settings sent back.
  w.server.scopes["notif_groups"] = scopeJson(3600, 0);
  auto* page = w.open(new NotificationSoundsScreen(*w.container, w.navigator));
  page->scopeRow("notif_groups")->click();
  w.settle();
  QWidget* sheet = w.topDialog();
  ASSERT_NE(sheet, nullptr);
  sheet->findChild<QAbstractButton*>("sound_50")->click();
  w.settle();
  ASSERT_EQ(w.server.sets.size(), 1u);
  EXPECT_EQ(w.server.sets[0].first, "notif_groups");
  EXPECT_EQ(w.server.sets[0].second["sound_id"], "50");
  EXPECT_EQ(w.server.sets[0].second["mute_for"], 3600);
  EXPECT_EQ(page->scopeRow("notif_groups")->subtitle(), "Bells");
  // One read when the page opened and one after the pick.
  EXPECT_EQ(standIn.requests(0, "getSavedNotificationSounds").size(), 2u);
}

TEST(NotificationSoundsScreen, AnUploadSendsThePickedFileAndNothingWhenNoneIsPicked) {
  NotificationsWindow w;
  si::TdStandIn& standIn = StandInAccounts::standIn();
  standIn.on("getSavedNotificationSounds")
      .answer({{"@type", "notificationSounds"}, {"notification_sounds", Json::array()}});
  standIn.on("addSavedNotificationSound").fail(400, "NOTIFICATION_SOUND_INVALID");
  // Captured by reference below, so assigning to it between the clicks changes what the picker
  // returns. Empty at first, it acts like a person who closes the picker without choosing.
  std::optional<QString> picked;
  w.scope->services().handoff.pickAudio = [&picked]() -> QCoro::Task<std::optional<QString>> { co_return picked; };
  auto* page = w.open(new NotificationSoundsScreen(*w.container, w.navigator));
  page->uploadButton()->click();
  w.settle();
  EXPECT_TRUE(standIn.requests(0, "addSavedNotificationSound").empty());
  picked = QStringLiteral("/tmp/bell.ogg");
  page->uploadButton()->click();
  w.settle();
  const auto added = standIn.requests(0, "addSavedNotificationSound");
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].request["sound"]["@type"], "inputFileLocal");
  EXPECT_EQ(added[0].request["sound"]["path"], "/tmp/bell.ogg");
  EXPECT_FALSE(w.snacks->currentText().isEmpty()) << "the refusal is shown";
  // The page's opening and the refused upload account for the two reads; the click with no file
  // picked added none.
  EXPECT_EQ(standIn.requests(0, "getSavedNotificationSounds").size(), 2u) << "read again after a refusal too";
}

TEST(NotificationSoundsScreen, ALoadLeftMidwayStopsAtTheNextScope) {
  NotificationsWindow w;
  si::TdStandIn& standIn = StandInAccounts::standIn();
  standIn.on("getSavedNotificationSounds")
      .answer({{"@type", "notificationSounds"}, {"notification_sounds", Json::array()}});
  // Lets the private read through to the hold below, while the other scopes would still be
  // answered at once. A load that wrongly went on would therefore show up as a second request.
  w.server.passOn["notif_private"] = true;
  standIn.on("getScopeNotificationSettings").hold();
  QPointer<NotificationSoundsScreen> page = w.open(new NotificationSoundsScreen(*w.container, w.navigator));
  const auto held = standIn.lastRequest("getScopeNotificationSettings");
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(held->request["scope"]["@type"], "notificationSettingsScopePrivateChats");
  // The page is left while its first scope read is still waiting, and the answer is given only
  // afterwards, so the load resumes for a page that has been popped.
  w.navigator->maybePop();
  w.settle();
  standIn.reply(*held, scopeJson(0));
  w.settle();
  EXPECT_EQ(standIn.requests(0, "getScopeNotificationSettings").size(), 1u) << "the groups are not read";
}

// The pages as a person sees them: the tiles' subtitles with their counts fit, and the upload
// button stays clear of the last row.
TEST(NotificationsPictures, TheRowsFitInEveryLanguageThemeAndWidth) {
  // Three languages, two themes and two widths make twelve rounds, each with a fresh window and
  // account so that no state carries over.
  for (const char* language : {"uz", "ru", "en"}) {
    for (bool dark : {false, true}) {
      for (QSize size : {QSize(420, 1400), QSize(1280, 1400)}) {
        NotificationsWindow w({.language = language, .dark = dark, .size = size});
        // Gives the group tile a subtitle with a count and, through the next line, the channel
        // tile an off state, so both kinds of text appear in the picture.
        w.server.exceptions["notif_groups"] = {kAnnChat, kGroupChat};
        w.server.scopes["notif_channels"] = scopeJson(3600);
        NotificationsScreen* page = w.openNotifications();
        const QString name = pictureName("notifications", "page", language, dark, size);
        renderPng(w.window.get(), size, name);
        SCOPED_TRACE(name.toStdString());
        for (const char* key : {"notif_private", "notif_groups", "notif_channels"}) {
          ScopeTile* tile = page->scopeTile(key);
          // Translates the tile's right edge into window coordinates; in the narrow window it may
          // be at most 420. This checks the tile's own box, while whether the text inside fits can
          // be seen only in the picture.
          EXPECT_LE(tile->mapTo(w.window.get(), QPoint(tile->width(), 0)).x(), size.width());
        }
        StandInAccounts::standIn()
            .on("getSavedNotificationSounds")
            .answer(
                {{"@type", "notificationSounds"},
                 {"notification_sounds", {savedSound(50, "Bells"), savedSound(51, "Harp"), savedSound(52, "Rain")}}});
        auto* sounds = w.open(new NotificationSoundsScreen(*w.container, w.navigator));
        renderPng(w.window.get(), QSize(size.width(), 760),
                  pictureName("notification_sounds", "page", language, dark, size));
        ASSERT_FALSE(sounds->savedRows().empty());
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing::notifications_screen_test
