#include "app/features/chat/chat_menu.h"

#include "app/features/chat/chat_menu_actions.h"
#include "app/features/chat/chat_menu_window.h"
#include "app/features/chat/viewers/media_calendar.h"
#include "app/routes/chat.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/destinations.h"
#include "app/widgets/sheet_row.h"
#include "tdlib_ex/td_api.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <type_traits>

namespace norvel::testing {
namespace {

// A chat's route holds its typed id: neither a bare number nor a user's id makes one.
static_assert(std::is_same_v<decltype(routes::chat::Search::chat), ChatId>);
static_assert(!std::is_convertible_v<std::int64_t, ChatId>);
static_assert(!std::is_constructible_v<routes::chat::Search, UserId>);

// Days of a chat in a zone with a daylight-saving change: 10 March 2024 has 23 hours there.
class NewYorkTime final : public ::testing::Environment {
 public:
  void SetUp() override {
    qputenv("TZ", "America/New_York");
    tzset();
  }
};
[[maybe_unused]] const auto* const kNewYork = ::testing::AddGlobalTestEnvironment(new NewYorkTime);

QStringList valuesOf(const std::vector<ChatMenuEntry>& entries) {
  QStringList out;
  for (const ChatMenuEntry& entry : entries) out.append(entry.value);
  return out;
}

// A registered page that closes at once with nothing: enough for the menu to offer its entry.
template <typename Route>
Override emptyPage() {
  return overrideRoute<Route>([](const RouteRequest<Route>&) -> QWidget* { return new QWidget; });
}

// Which entries each kind of chat shows, and how the facts change them.
TEST(ChatMenuEntries, EachChatShowsTheEntriesItsKindAllows) {
  MenuWindow w(
      {emptyPage<routes::chat::SavedTopics>(), emptyPage<routes::chat::LocationPicker>()});
  const auto person = w.privateChat(false).first;
  const auto bot = w.privateChat(true).first;
  const std::int64_t saved = w.home.savedMessagesChatId();
  const std::int64_t channel = w.pickChannel();
  const std::int64_t basic = w.pickChat("chatTypeBasicGroup");
  const std::int64_t supergroup = w.pickChat("chatTypeSupergroup");
  for (const std::int64_t id : {person, bot, channel, basic, supergroup}) ASSERT_NE(id, 0);
  const auto entries = [&](std::int64_t chatId, bool pinned = false, Json change = {}) {
    Json json = w.chatJson(chatId);
    if (!change.is_null()) json.update(change, true);
    return valuesOf(chatMenuEntries(chatMenuFacts(*w.container, *w.account, *MenuWindow::chatFrom(json), pinned)));
  };
  struct Case {
    const char* name;
    QStringList values;
    QStringList present;
    QStringList absent;
  };
  const Case cases[] = {
      {"a person",
       entries(person),
       {"mute", "video", "first", "date", "local_note", "import", "silent", "clear", "delete"},
       {"video_chat", "live_locations", "saved_topics", "unpin_all", "scheduled"}},
      {"a bot", entries(bot), {"import"}, {"video"}},
      {"Saved Messages", entries(saved), {"saved_topics"}, {"video", "import"}},
      {"a channel", entries(channel), {}, {"live_locations", "import"}},
      {"a basic group", entries(basic), {"live_locations", "import"}, {"video"}},
      {"a supergroup", entries(supergroup), {"live_locations", "import"}, {}},
      {"a member without pin rights, a pinned message shown", entries(basic, true), {}, {"unpin_all"}},
      {"a person with a pinned message shown", entries(person, true), {"unpin_all"}, {}},
      {"the group lets members pin",
       entries(basic, true, {{"permissions", {{"can_pin_messages", true}}}}),
       {"unpin_all"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const QString& value : c.present) EXPECT_TRUE(c.values.contains(value)) << value.toStdString();
    for (const QString& value : c.absent) EXPECT_FALSE(c.values.contains(value)) << value.toStdString();
    ASSERT_GE(c.values.size(), 2);
    EXPECT_EQ(c.values.front(), "mute");
    EXPECT_EQ(c.values.back(), "delete");
  }
  // A location (a point, a venue or a live share) goes where the account may write.
  EXPECT_TRUE(entries(person).contains("location"));
  EXPECT_TRUE(entries(basic).contains("location"));
  EXPECT_EQ(entries(channel).contains("location"), w.account->canSendMessages(*w.account->chats.value(channel)));
  // The side screens of later areas are offered once registered, and only then.
  EXPECT_TRUE(entries(person).contains("search"));
  EXPECT_TRUE(entries(person).contains("marked"));
  EXPECT_FALSE(entries(person).contains("wallpaper"));

  // Video chats: the creator may start one, but not while one runs.
  w.setStatus(
      basic,
      {{"@type", "chatMemberStatusCreator"}, {"custom_title", ""}, {"is_anonymous", false}, {"is_member", true}});
  EXPECT_TRUE(entries(basic).contains("video_chat"));
  EXPECT_TRUE(entries(basic, true).contains("unpin_all")) << "the creator may unpin";
  const Json running = {{"video_chat",
                         {{"@type", "videoChat"},
                          {"group_call_id", 9},
                          {"has_participants", true},
                          {"default_participant_id", nullptr}}}};
  EXPECT_FALSE(entries(basic, false, running).contains("video_chat"));
}

// The mute entry: a chevron and the sheet while the chat rings, "unmute" at once while muted;
// the delete entry in the error colour, named by the chat's kind; silent follows the chat.
TEST(ChatMenuEntries, MuteSilentAndDeleteFollowTheChat) {
  ChatMenuFacts facts;
  auto entries = chatMenuEntries(facts);
  EXPECT_EQ(entries.front(), (ChatMenuEntry{"mute", "mute", MessageGlyph::VolumeOff, true}));
  EXPECT_EQ(entries.back().label, "leave");
  EXPECT_TRUE(entries.back().destructive);
  facts.muted = true;
  facts.silent = true;
  facts.privateKind = true;
  entries = chatMenuEntries(facts);
  EXPECT_EQ(entries.front(), (ChatMenuEntry{"mute", "unmute", MessageGlyph::VolumeUp, false}));
  EXPECT_EQ(entries.back().label, "delete_chat");
  const auto silent =
      std::find_if(entries.begin(), entries.end(), [](const ChatMenuEntry& e) { return e.value == "silent"; });
  ASSERT_NE(silent, entries.end());
  EXPECT_EQ(silent->label, "silent_default_off");
}

// The popup opens under the menu button with the entries and answers the one chosen.
TEST(ChatMenuPopup, OpensFromTheBarButtonAndRunsTheChosenKey) {
  MenuWindow w;
  const std::int64_t chat = w.privateChat(false).first;
  w.fill(chat, 3);
  w.installHistory();
  ChatScreen* screen = w.openScreen(chat);
  auto showing = showChatMenu(screen, screen->menuButton());
  w.settle(2);
  ChatMenu* menu = openChatMenu(screen);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->values().front(), "mute");
  EXPECT_GE(menu->geometry().top(), screen->menuButton()->mapToGlobal(QPoint(0, 0)).y());
  // 48-px entries with the 16-px divider between the first two.
  const QList<QAction*> actions = menu->actions();
  ASSERT_GE(actions.size(), 3);
  const QRect mute = menu->actionGeometry(actions[0]);
  const QRect divider = menu->actionGeometry(actions[1]);
  const QRect next = menu->actionGeometry(actions[2]);
  EXPECT_EQ(mute.height(), ChatMenu::kEntryHeight);
  EXPECT_EQ(divider.height(), ChatMenu::kDividerHeight);
  EXPECT_EQ(next.top() - mute.bottom() - 1, ChatMenu::kDividerHeight);
  menu->choose(QStringLiteral("first"));
  w.settle(4);
  const auto asked = w.sent("getChatHistory");
  bool first = false;
  for (const auto& r : asked) {
    first = first || (int64Of(r.request["from_message_id"]) == 1 && r.request.value("offset", 0) == -1 &&
                      r.request.value("limit", 0) == 1 && !r.request.value("only_local", true));
  }
  EXPECT_TRUE(first);
  EXPECT_EQ(screen->highlightId(), MessageId(serverId(1)));
}

std::int64_t muteForOf(const stand_in::RecordedRequest& r) {
  return r.request["notification_settings"].value("mute_for", std::int64_t{-1});
}

// Muting: a muted chat is unmuted at once; otherwise the chosen duration goes out as it is,
// and a dismissed sheet sends nothing.
TEST(ChatMenuMute, MutedUnmutesAtOnceAndTheSheetSendsTheChosenSeconds) {
  struct Case {
    const char* name;
    bool muted;
    const char* row;    // null: dismiss the sheet
    std::int64_t sent;  // -1: nothing
  };
  for (const Case& c : {Case{"muted", true, nullptr, 0}, Case{"for ever", false, "mute_forever", 2147483647},
                        Case{"an hour", false, "mute_1h", 3600}, Case{"dismissed", false, nullptr, -1}}) {
    SCOPED_TRACE(c.name);
    MenuWindow w;
    const std::int64_t chat = w.privateChat(false).first;
    w.installHistory();
    w.td.standIn().on("setChatNotificationSettings").answer(si::ok());
    w.setMuted(chat, c.muted);
    ChatScreen* screen = w.openScreen(chat);
    auto running = onMenu(screen, QStringLiteral("mute"));
    w.settle(2);
    EXPECT_EQ(w.shown(QStringLiteral("mute_durations")) != nullptr, !c.muted);
    if (!c.muted) {
      if (c.row != nullptr) {
        w.tap(QString::fromLatin1(c.row));
      } else {
        w.dismiss();
      }
    }
    const auto sent = w.sent("setChatNotificationSettings");
    if (c.sent < 0) {
      EXPECT_TRUE(sent.empty());
      continue;
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(muteForOf(sent[0]), c.sent);
    EXPECT_FALSE(sent[0].request["notification_settings"].value("use_default_mute_for", true));
  }
}

// Days as TDLib is asked for them: local midnight to 23:59:59 local, in exact Unix seconds,
// also across the spring change.
TEST(ChatMenuDates, DaysRunFromLocalMidnightToTheirLastSecond) {
  EXPECT_EQ(dayStart(QDate(2024, 3, 3)), 1'709'442'000);
  EXPECT_EQ(dayEnd(QDate(2024, 3, 5)), 1'709'701'199);
  EXPECT_EQ(dayStart(QDate(2024, 3, 10)), 1'710'046'800);
  EXPECT_EQ(dayEnd(QDate(2024, 3, 10)), 1'710'129'599);
  EXPECT_EQ(dayEnd(QDate(2024, 3, 10)) - dayStart(QDate(2024, 3, 10)) + 1, 23 * 3600);
  EXPECT_EQ(dayEnd(QDate(2024, 11, 3)) - dayStart(QDate(2024, 11, 3)) + 1, 25 * 3600);
}

void clickDays(MenuWindow& w, std::initializer_list<QDate> days) {
  auto* calendar = w.shown<QCalendarWidget>(QStringLiteral("date_calendar"));
  ASSERT_NE(calendar, nullptr);
  for (const QDate& day : days) {
    calendar->setSelectedDate(day);
    Q_EMIT calendar->clicked(day);
  }
}

// Clearing: supergroups go straight to the full clear's confirmation; private chats and basic
// groups first offer the two ways, and a dismissed sheet ends it; clearing by date sends the
// range's first midnight and last second.
TEST(ChatMenuClear, TheSheetComesFirstWhereBothWaysExistAndDismissingItEndsTheAction) {
  enum class Then { Dismiss, Full, ByDate, ByDateOneDay };
  struct Case {
    const char* name;
    const char* kind;  // "private", "chatTypeBasicGroup", "chatTypeSupergroup"
    Then then;
  };
  for (const Case& c : {Case{"supergroup", "chatTypeSupergroup", Then::Full},
                        Case{"basic group, dismissed", "chatTypeBasicGroup", Then::Dismiss},
                        Case{"basic group, full", "chatTypeBasicGroup", Then::Full},
                        Case{"private, 3 to 5 March", "private", Then::ByDate},
                        Case{"private, 12 March 2023", "private", Then::ByDateOneDay}}) {
    SCOPED_TRACE(c.name);
    MenuWindow w;
    const std::int64_t chat = std::string(c.kind) == "private" ? w.privateChat(false).first : w.pickChat(c.kind);
    ASSERT_NE(chat, 0);
    w.installHistory();
    w.td.standIn().on("deleteChatHistory").answer(si::ok());
    w.td.standIn().on("deleteChatMessagesByDate").answer(si::ok());
    ChatScreen* screen = w.openScreen(chat);
    const Strings strings = stringsOf(screen);
    auto running = onMenu(screen, QStringLiteral("clear"));
    w.settle(2);
    const bool sheet = std::string(c.kind) != "chatTypeSupergroup";
    ASSERT_EQ(w.shown(QStringLiteral("clear_kind")) != nullptr, sheet);
    if (c.then == Then::Dismiss) {
      w.dismiss();
      EXPECT_EQ(w.dialog(), nullptr) << "no confirmation after a dismissed sheet";
      EXPECT_TRUE(w.sent("deleteChatHistory").empty());
      EXPECT_TRUE(w.sent("deleteChatMessagesByDate").empty());
      continue;
    }
    if (c.then == Then::Full) {
      if (sheet) w.tap(QStringLiteral("clear_history"));
      EXPECT_EQ(MenuWindow::titleOf(w.dialog()), strings.t(u"clear_history"));
      EXPECT_EQ(MenuWindow::bodyOf(w.dialog()), strings.t(u"clear_history_confirm"));
      w.confirmDialog();
      const auto sent = w.sent("deleteChatHistory");
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_FALSE(sent[0].request.value("remove_from_chat_list", true));
      EXPECT_FALSE(sent[0].request.value("revoke", true));
      continue;
    }
    w.tap(QStringLiteral("clear_by_date"));
    if (c.then == Then::ByDate) {
      // Picked backwards: the range is the same.
      clickDays(w, {QDate(2023, 3, 5), QDate(2023, 3, 3)});
    } else {
      // The day of the spring change, 23 hours long.
      clickDays(w, {QDate(2023, 3, 12)});
    }
    w.confirmDialog();
    EXPECT_EQ(MenuWindow::titleOf(w.dialog()), strings.t(u"clear_by_date"));
    w.confirmDialog();
    const auto sent = w.sent("deleteChatMessagesByDate");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(int64Of(sent[0].request["min_date"]), c.then == Then::ByDate ? 1'677'819'600 : 1'678'597'200);
    EXPECT_EQ(int64Of(sent[0].request["max_date"]), c.then == Then::ByDate ? 1'678'078'799 : 1'678'679'999);
    EXPECT_FALSE(sent[0].request.value("revoke", true));
    EXPECT_TRUE(w.sent("deleteChatHistory").empty());
  }
}

// "go_to_date" asks for the last second of the chosen day and jumps to the answer.
TEST(ChatMenuDates, GoToDateAsksForTheDaysLastSecond) {
  MenuWindow w;
  const std::int64_t chat = w.privateChat(false).first;
  w.fill(chat, 5);
  w.installHistory();
  w.td.standIn().on("getChatMessageByDate").answer(w.history.messages[chat][2]);
  ChatScreen* screen = w.openScreen(chat);
  auto running = onMenu(screen, QStringLiteral("date"));
  w.settle(2);
  auto* calendar = w.shown<QCalendarWidget>(QStringLiteral("date_calendar"));
  ASSERT_NE(calendar, nullptr);
  EXPECT_EQ(calendar->minimumDate(), QDate(2013, 8, 1));
  EXPECT_EQ(calendar->maximumDate(), QDateTime::fromMSecsSinceEpoch(w.td.clock.wallMs()).date());
  calendar->setSelectedDate(QDate(2023, 3, 5));
  w.confirmDialog();
  w.settle(3);
  const auto sent = w.sent("getChatMessageByDate");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(int64Of(sent[0].request["date"]), 1'678'078'799);
  EXPECT_EQ(screen->highlightId(), MessageId(serverId(3)));
}

// "calendar" opens the chat's media calendar; the day tapped there brings the chat to its message.
TEST(ChatMenuDates, TheMediaCalendarsDayJumpsToItsMessage) {
  MenuWindow w;
  const std::int64_t chat = w.privateChat(false).first;
  w.fill(chat, 5);
  w.installHistory();
  const Json dayMessage = w.history.messages[chat][2];
  w.td.standIn()
      .on("getChatMessageCalendar")
      .answer({{"@type", "messageCalendar"},
               {"total_count", 1},
               {"days",
                Json::array({Json{{"@type", "messageCalendarDay"}, {"total_count", 1}, {"message", dayMessage}}})}});
  ChatScreen* screen = w.openScreen(chat);
  ASSERT_TRUE(valuesOf(chatMenuEntries(chatMenuFacts(*w.container, *w.account, *w.account->chats.value(chat), false)))
                  .contains("calendar"));
  auto running = onMenu(screen, QStringLiteral("calendar"));
  w.settle(4);
  auto* calendar = w.shown<MediaCalendarScreen>(QStringLiteral("media_calendar"));
  ASSERT_NE(calendar, nullptr);
  EXPECT_EQ(int64Of(w.td.standIn().lastRequest("getChatMessageCalendar")->request["chat_id"]), chat);
  calendar->openDay(calendarDayKey(dayMessage.value("date", 0)));
  w.settle(4);
  EXPECT_EQ(w.shown<MediaCalendarScreen>(QStringLiteral("media_calendar")), nullptr);
  EXPECT_EQ(screen->highlightId(), MessageId(serverId(3)));
}

// Deleting: a private chat loses its history without LeaveChat, a basic group is left first;
// the screen closes only when the deletion succeeded.
TEST(ChatMenuDelete, TheScreenClosesOnlyAfterTheDeletionSucceeded) {
  struct Case {
    const char* name;
    bool group;
    bool fails;
  };
  for (const Case& c :
       {Case{"private", false, false}, Case{"private, refused", false, true}, Case{"basic group", true, false}}) {
    SCOPED_TRACE(c.name);
    MenuWindow w;
    const std::int64_t chat = c.group ? w.pickChat("chatTypeBasicGroup") : w.privateChat(false).first;
    w.installHistory();
    if (c.fails) {
      w.td.standIn().on("deleteChatHistory").fail(400, "CHAT_INVALID");
    } else {
      w.td.standIn().on("deleteChatHistory").answer(si::ok());
    }
    w.td.standIn().on("leaveChat").answer(si::ok());
    // Pushed over the home, as openChat pushes it on a narrow window.
    w.show(new QWidget);
    auto* screen = new ChatScreen(*w.container, ChatId(chat), std::nullopt);
    auto pushed = w.navigator->push(screen);
    w.settle();
    QPointer<ChatScreen> alive(screen);
    auto running = onMenu(screen, QStringLiteral("delete"));
    w.settle(2);
    const Strings strings = stringsOf(screen);
    EXPECT_EQ(MenuWindow::titleOf(w.dialog()), strings.t(u"delete_chat_confirm_title"));
    w.confirmDialog();
    w.settle(3);
    EXPECT_EQ(w.sent("leaveChat").size(), c.group ? 1u : 0u);
    EXPECT_EQ(w.sent("deleteChatHistory").size(), 1u);
    EXPECT_EQ(isStillShown(alive.data()), c.fails) << "closed only after success";
    if (c.fails) {
      EXPECT_FALSE(w.snacks->currentText().isEmpty());
    }
  }
}

// A supergroup the account is no longer in: the menu's entry deletes it (no leaving), with the
// usual confirmation where TDLib lets its history go for the user alone, and the screen closes;
// where it does not, the menu says why, sends nothing and the chat stays open.
TEST(ChatMenuDelete, AGroupTheUserIsNoLongerInIsDeletedOrSaysWhyNot) {
  for (const bool deletable : {true, false}) {
    SCOPED_TRACE(deletable ? "deletable for the user alone" : "kept for everyone");
    MenuWindow w;
    const std::int64_t chat = w.pickChat("chatTypeSupergroup");
    ASSERT_NE(chat, 0);
    w.installHistory();
    w.td.standIn().on("deleteChatHistory").answer(si::ok());
    Json json = *w.home.chat(chat);
    test::StandInAccounts::apply(*w.account, {{"@type", "updateSupergroup"},
                                              {"supergroup",
                                               {{"@type", "supergroup"},
                                                {"id", si::int64Of(json["type"]["supergroup_id"])},
                                                {"usernames", nullptr},
                                                {"date", 1'600'000'000},
                                                {"status", {{"@type", "chatMemberStatusLeft"}}},
                                                {"member_count", 3},
                                                {"boost_level", 0},
                                                {"is_channel", false},
                                                {"has_linked_chat", false},
                                                {"sign_messages", false},
                                                {"is_forum", false}}}});
    json["can_be_deleted_only_for_self"] = deletable;
    test::StandInAccounts::apply(*w.account, si::updateNewChat(json));
    ASSERT_FALSE(w.account->isMember(*w.account->chats.value(chat)));
    const auto entries = chatMenuEntries(chatMenuFacts(*w.container, *w.account, *w.account->chats.value(chat), false));
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().label, "delete_chat");
    w.show(new QWidget);
    auto* screen = new ChatScreen(*w.container, ChatId(chat), std::nullopt);
    auto pushed = w.navigator->push(screen);
    w.settle();
    QPointer<ChatScreen> alive(screen);
    auto running = onMenu(screen, QStringLiteral("delete"));
    w.settle(2);
    const Strings strings = stringsOf(screen);
    if (deletable) {
      EXPECT_EQ(MenuWindow::titleOf(w.dialog()), strings.t(u"delete_chat_confirm_title"));
      w.confirmDialog();
      w.settle(3);
      EXPECT_EQ(w.sent("deleteChatHistory").size(), 1u);
      EXPECT_FALSE(isStillShown(alive.data()));
    } else {
      EXPECT_EQ(w.dialog(), nullptr);
      EXPECT_EQ(w.snacks->currentText(), strings.t(u"delete_chat_not_allowed"));
      EXPECT_TRUE(isStillShown(alive.data()));
    }
    EXPECT_TRUE(w.sent("leaveChat").empty());
  }
}

// "unpin_all" asks first, then unpins and loads the pinned bar again whatever TDLib answered;
// "silent" flips the chat's default.
TEST(ChatMenuPins, UnpinAllConfirmsThenRefreshesThePinnedBar) {
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "refused" : "done");
    MenuWindow w;
    const std::int64_t chat = w.privateChat(false).first;
    w.installHistory();
    if (fails) {
      w.td.standIn().on("unpinAllChatMessages").fail(400, "CHAT_NOT_MODIFIED");
    } else {
      w.td.standIn().on("unpinAllChatMessages").answer(si::ok());
    }
    w.td.standIn().on("toggleChatDefaultDisableNotification").answer(si::ok());
    ChatScreen* screen = w.openScreen(chat);
    const std::size_t pinnedAsked = w.sent("getChatPinnedMessage").size();
    auto running = onMenu(screen, QStringLiteral("unpin_all"));
    w.settle(2);
    EXPECT_EQ(MenuWindow::titleOf(w.dialog()), stringsOf(screen).t(u"unpin_all"));
    w.confirmDialog();
    w.settle(3);
    EXPECT_EQ(w.sent("unpinAllChatMessages").size(), 1u);
    EXPECT_GT(w.sent("getChatPinnedMessage").size(), pinnedAsked);
    auto toggling = onMenu(screen, QStringLiteral("silent"));
    w.settle(3);
    const auto toggled = w.sent("toggleChatDefaultDisableNotification");
    ASSERT_EQ(toggled.size(), 1u);
    EXPECT_EQ(toggled[0].request.value("default_disable_notification", false),
              !w.account->chats.value(chat)->defaultDisableNotification);
  }
}

}  // namespace
}  // namespace norvel::testing
