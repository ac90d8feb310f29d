#include "app/features/home/chat_actions_menu.h"

#include "app/core/async/task_helpers.h"
#include "app/features/home/home_destinations.h"
#include "app/features/home/home_list_window.h"
#include "app/routes/home.h"
#include "app/state/telegram/chat_list_keys.h"
#include "app/state/telegram/chat_list_snapshot.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/theme_style.h"
#include "support/account_caches.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

namespace norvel::testing {
namespace {

namespace si = stand_in;
using si::Json;

// The requests a chat's menu may send; everything else (paging, pictures) is left out.
const std::set<std::string> kActionTypes{"toggleChatIsPinned",
                                         "setChatNotificationSettings",
                                         "addChatToList",
                                         "viewMessages",
                                         "toggleChatIsMarkedAsUnread",
                                         "readAllChatMentions",
                                         "readAllChatReactions",
                                         "readAllChatPollVotes",
                                         "leaveChat",
                                         "deleteChatHistory",
                                         "closeSecretChat",
                                         "getChatListsToAddChat"};

// The home fixture's main list in a window, with a snack bar for the toasts and every action
// request answered ok unless a test says otherwise.
struct MenuWindow {
  HomeListWindow w;
  SnackBarHost* snacks = nullptr;
  ChatListView* view = nullptr;

  // Pages the main list until loadChats() gives false, so that find() and chat() later work on the
  // whole list and not on its first page. `more` takes provider or route overrides, and `size`
  // lets a test ask for a wide window.
  explicit MenuWindow(std::vector<Override> more = {}, QSize size = {480, 800},
                      const QString& key = QStringLiteral("main"))
      : w({}, {}, std::move(more)) {
    for (const std::string& type : kActionTypes) w.td.standIn().on(type).answer(si::ok());
    snacks = new SnackBarHost(w.window.get(), w.td.clock);
    w.scope->setSnackBarHost(snacks);
    view = w.showList(key, false, size);
    w.settle();
    // Every chat of the main list cached, so each kind of fixture chat is at hand.
    const auto main = chatListFromKey("main");
    while (test::awaitTask(w.account->loadChats(main))) w.settle();
    w.settle();
  }

  // Null for an id the account has not cached. Several helpers dereference the result at once, so
  // a chat made up by a test has to be applied with updateNewChat first.
  std::shared_ptr<const td_api::Chat> chat(std::int64_t id) const { return w.account->chats.value(id); }
  // The first cached chat of the main list for which `test` holds.
  template <typename Test>
  std::int64_t find(Test test) const {
    // Goes by the fixture's own order and not by what the view shows, so hiding a chat does not
    // change which one is found. Ids that are not cached are passed over.
    for (const auto id : w.home.listOrder("main")) {
      const auto c = chat(id);
      if (c && test(*c)) return id;
    }
    // ADD_FAILURE records the failure but does not leave the test, so the caller goes on with 0. A
    // test that must stop there has to assert on the id itself.
    ADD_FAILURE() << "no such fixture chat";
    return 0;
  }
  // Saved Messages and the service chat are passed over because they too can match
  // "chatTypePrivate". TDLib models a channel as a supergroup with is_channel set, so `channel`
  // tells the two apart there and is ignored for other types.
  std::int64_t ofKind(const std::string& type, bool channel = false) const {
    return find([&](const td_api::Chat& c) {
      const Json* json = w.home.chat(c.id);
      if (json == nullptr || (*json)["type"].value("@type", "") != type) return false;
      if (type == "chatTypeSupergroup" && (*json)["type"].value("is_channel", false) != channel) return false;
      return c.id != w.home.savedMessagesChatId() && c.id != fixtures::HomeAccount::serviceChatId;
    });
  }
  // Feeds an update to the account as if TDLib had sent it, and settles so that what depends on it
  // is current before the next step.
  void apply(const Json& update) {
    test::StandInAccounts::apply(*w.account, update);
    w.settle();
  }
  // Brings the chat to a known read state through the updates TDLib would send. Reactions are put
  // to 0 so that a leftover count from the fixture cannot add readAllChatReactions to what a test
  // expects. The chat must be cached; one without a last message gets 0 as its read position.
  void setUnread(std::int64_t id, std::int32_t count, bool marked, std::int32_t mentions = 0) {
    const std::int64_t last = chat(id)->lastMessage ? chat(id)->lastMessage->id : 0;
    apply({{"@type", "updateChatReadInbox"},
           {"chat_id", id},
           {"last_read_inbox_message_id", last},
           {"unread_count", count}});
    apply({{"@type", "updateChatIsMarkedAsUnread"}, {"chat_id", id}, {"is_marked_as_unread", marked}});
    apply({{"@type", "updateChatUnreadMentionCount"}, {"chat_id", id}, {"unread_mention_count", mentions}});
    apply({{"@type", "updateChatUnreadReactionCount"}, {"chat_id", id}, {"unread_reaction_count", 0}});
  }

  // Opens the menu of `id` as its row in the list `key` would, and gives the sheet.
  QWidget* open(std::int64_t id, const QString& key = QStringLiteral("main")) {
    if (!chat(id)) {
      ADD_FAILURE() << "chat " << id << " is not cached";
      return nullptr;
    }
    // From here on sent() counts for this menu. A second open() in one test moves the mark, so the
    // requests of the first menu drop out of view.
    sentBefore = w.td.standIn().requests().size();
    done = false;
    // The task lasts until the user has chosen or dismissed, so it is started and left running;
    // waiting for it here would block before any row could be clicked.
    auto task = showChatActions(view, chat(id), chatListFromKey(key.toStdString()));
    // Both ends set `done`, so it says that the menu's task is over, not that the action worked.
    // Tests look at the toast for that.
    whenDone(
        std::move(task), view, [this] { done = true; }, [this](std::exception_ptr) { done = true; });
    w.settle();
    return shownSheet();
  }
  // The sheet on screen (closed ones linger until deleted), or null.
  QWidget* shownSheet() const {
    QWidget* shown = nullptr;
    for (auto* sheet : w.window->findChildren<QWidget*>(QStringLiteral("chat_actions"))) {
      if (isStillShown(sheet)) shown = sheet;
    }
    return shown;
  }
  // The rows of the open sheet: answer -> label.
  std::vector<std::pair<QString, QString>> rows() const {
    // The object name after the prefix is the answer: "chat_action_pin" gives "pin". The order is
    // that of findChildren(), on which the folder test's rows[3] depends.
    std::vector<std::pair<QString, QString>> list;
    QWidget* sheet = shownSheet();
    if (sheet == nullptr) return list;
    for (auto* row : sheet->findChildren<QAbstractButton*>()) {
      list.emplace_back(row->objectName().mid(QStringLiteral("chat_action_").size()), row->text());
    }
    return list;
  }
  // Empty when no sheet is open or it has no such row, so a comparison with a non-empty text fails
  // in either case.
  QString label(const QString& answer) const {
    for (const auto& [a, text] : rows()) {
      if (a == answer) return text;
    }
    return {};
  }
  // Takes the answer and not the label, since the label changes with state and language: the row
  // is "pin" whether it reads pin or unpin. A failed assertion leaves this function alone, and the
  // calling test goes on with the failure recorded.
  void choose(const QString& answer) {
    QWidget* sheet = shownSheet();
    ASSERT_NE(sheet, nullptr) << "no sheet open";
    auto* row = sheet->findChild<QAbstractButton*>(QStringLiteral("chat_action_") + answer);
    ASSERT_NE(row, nullptr) << answer.toStdString();
    row->click();
    w.settle();
  }
  // Answers the open confirmation.
  void answerConfirm(bool yes) {
    // Cards closed earlier may still be in the widget tree, so the one still shown is picked out.
    QWidget* card = nullptr;
    for (auto* c : w.window->findChildren<QWidget*>(QStringLiteral("norvel.dialogCard"))) {
      if (isStillShown(c)) card = c;
    }
    ASSERT_NE(card, nullptr) << "no confirmation";
    if (yes) {
      card->findChild<QAbstractButton*>(QStringLiteral("confirm"))->click();
    } else {
      // Declining goes by exclusion: each button not named "confirm" is clicked. This depends on
      // the card having no further buttons with another effect.
      for (auto* b : card->findChildren<QAbstractButton*>()) {
        if (b->objectName() != u"confirm") b->click();
      }
    }
    w.settle();
  }
  // The action requests sent since the menu opened, without "@extra".
  std::vector<Json> sent() const {
    std::vector<Json> list;
    const auto all = w.td.standIn().requests();
    for (std::size_t i = sentBefore; i < all.size(); ++i) {
      Json r = all[i].request;
      // A request type that is not in kActionTypes is dropped here. When the menu learns to send a
      // new one, add it to the set, or the checks for an empty list will pass although it was
      // sent.
      if (!kActionTypes.count(r.value("@type", ""))) continue;
      // "@extra" is the client's own tag for matching an answer to its request. It is no part of
      // the action and would upset comparisons of whole requests.
      r.erase("@extra");
      list.push_back(r);
    }
    return list;
  }
  std::vector<std::string> sentTypes() const {
    std::vector<std::string> types;
    for (const auto& r : sent()) types.push_back(r.value("@type", ""));
    return types;
  }
  // Ghost mode is a setting of the app, so it is changed on the settings notifier and not by a
  // TDLib update.
  void ghost(bool on) { w.container->notifier(settingsProvider).setGhostMode(on); }

  std::size_t sentBefore = 0;
  bool done = false;
};

using Types = std::vector<std::string>;

// Key order does not matter; every key and value does.
nlohmann::json unordered(const Json& json) { return nlohmann::json::parse(json.dump()); }

// A chat pinned in a folder only: its folder row offers "unpin" and unpins it there; the main
// list's row offers "pin" for the main list.
TEST(ChatActionsMenu, PinningNamesTheRowsOwnList) {
  MenuWindow m;
  const auto folder = chatListFromKey("folder:2");
  while (test::awaitTask(m.w.account->loadChats(folder))) m.w.settle();
  // The chat has to be in both lists and unpinned in the main one, or the two rows could not offer
  // opposite actions.
  const std::int64_t id = m.find([&](const td_api::Chat& c) {
    const auto main = m.w.account->positionIn(c, *td_api::ChatListMain::instance());
    return main && !main->isPinned && m.w.account->positionIn(c, *chatListFromKey("folder:2"));
  });
  ASSERT_NE(id, 0);
  // The chat keeps its order in the folder and only is_pinned changes. An order of 0 would tell
  // TDLib's clients that the chat has left the list.
  const auto folderPosition = m.w.account->positionIn(*m.chat(id), *folder);
  m.apply({{"@type", "updateChatPosition"},
           {"chat_id", id},
           {"position", si::chatPosition(si::chatListFolder(2), folderPosition->order, true)}});

  ASSERT_NE(m.open(id, QStringLiteral("folder:2")), nullptr);
  EXPECT_EQ(m.label(QStringLiteral("pin")), stringsOf(m.view).t(u"unpin"));
  m.choose(QStringLiteral("pin"));
  ASSERT_EQ(m.sent().size(), 1u);
  EXPECT_EQ(unordered(m.sent()[0]), unordered(Json{{"@type", "toggleChatIsPinned"},
                                                   {"chat_list", si::chatListFolder(2)},
                                                   {"chat_id", id},
                                                   {"is_pinned", false}}));
  EXPECT_TRUE(m.done);

  // The first menu's request lies before the new mark, so the size is 1 again below and not 2.
  m.open(id, QStringLiteral("main"));
  EXPECT_EQ(m.label(QStringLiteral("pin")), stringsOf(m.view).t(u"pin"));
  m.choose(QStringLiteral("pin"));
  ASSERT_EQ(m.sent().size(), 1u);
  EXPECT_EQ(unordered(m.sent()[0]["chat_list"]), unordered(si::chatListMain()));
  EXPECT_EQ(m.sent()[0]["is_pinned"], true);
}

// Both fields matter: mute_for 0 counts for this chat only while use_default_mute_for is false.
// With the default in force, a muted scope would keep the chat silent.
TEST(ChatActionsMenu, UnmutingAMutedChatSetsMuteForZeroAndLeavesTheDefault) {
  MenuWindow m;
  const std::int64_t id = m.find([&](const td_api::Chat& c) { return m.w.account->isMuted(c); });
  m.open(id);
  EXPECT_EQ(m.label(QStringLiteral("mute")), stringsOf(m.view).t(u"unmute"));
  m.choose(QStringLiteral("mute"));
  ASSERT_EQ(m.sentTypes(), Types{"setChatNotificationSettings"});
  const Json settings = m.sent()[0]["notification_settings"];
  EXPECT_EQ(settings["use_default_mute_for"], false);
  EXPECT_EQ(settings["mute_for"], 0);
}

// Reading by the chat's state and ghost mode: in ghost mode no message is viewed and nothing
// is read on the server.
TEST(ChatActionsMenu, ReadingFollowsTheChatAndGhostMode) {
  struct Case {
    const char* name;
    std::int32_t unread;
    bool marked;
    std::int32_t mentions;
    bool ghost;
    const char* label;
    Types expected;
  };
  // Expected requests are in sending order. A marked chat with ghost mode off has its last message
  // viewed and then its mark cleared; with ghost mode on the view falls away and the mark is still
  // cleared. Five unread in ghost mode send nothing, as that reading stays on the device. With two
  // mentions and no mark, the mentions are read after the view and no toggle follows. With nothing
  // unread the row turns round and sets the mark.
  const Case cases[] = {
      {"marked only, ghost off", 0, true, 0, false, "mark_read", {"viewMessages", "toggleChatIsMarkedAsUnread"}},
      {"marked only, ghost on", 0, true, 0, true, "mark_read", {"toggleChatIsMarkedAsUnread"}},
      {"marked with unread, ghost on", 3, true, 2, true, "mark_read", {"toggleChatIsMarkedAsUnread"}},
      {"5 unread, ghost on", 5, false, 0, true, "mark_read", {}},
      {"2 mentions, ghost off", 2, false, 2, false, "mark_read", {"viewMessages", "readAllChatMentions"}},
      {"nothing unread", 0, false, 0, false, "mark_unread", {"toggleChatIsMarkedAsUnread"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuWindow m;
    // viewMessages has to name a message, so a chat without a last one would not do for the cases
    // that expect it.
    const std::int64_t id = m.find([](const td_api::Chat& chat) {
      return dynamic_cast<const td_api::ChatTypePrivate*>(chat.type.get()) && chat.lastMessage;
    });
    // Chat state and ghost mode are both set before open(), so that the label and the requests are
    // judged by the same state.
    m.setUnread(id, c.unread, c.marked, c.mentions);
    m.ghost(c.ghost);
    m.open(id);
    EXPECT_EQ(m.label(QStringLiteral("read")), stringsOf(m.view).t(QString::fromLatin1(c.label)));
    m.choose(QStringLiteral("read"));
    EXPECT_EQ(m.sentTypes(), c.expected);
    if (!c.expected.empty() && c.expected[0] == "viewMessages") {
      // The menu works from the list, where the chat may be closed, and TDLib marks messages of a
      // closed chat as read only with force_read.
      EXPECT_EQ(m.sent()[0]["force_read"], true);
      EXPECT_EQ(m.sent()[0]["message_ids"], Json::array({m.chat(id)->lastMessage->id}));
    }
    if (std::string(c.label) == "mark_unread") {
      EXPECT_EQ(m.sent()[0]["is_marked_as_unread"], true);
    }
    if (c.ghost) {
      EXPECT_EQ(m.w.account->unreadFor(*m.chat(id)), 0) << "the badge is gone";
    }
    // The save may still be running when the row's action is over, so the test waits for it before
    // looking for the file. Cases that are marked but have no unread messages are not held to a
    // file.
    if (c.ghost && c.unread > 0) {
      m.w.account->waitForGhostReadSaves();
      EXPECT_TRUE(QFile::exists(m.w.account->ghostReadPath())) << "the ghost-read file is written";
    }
  }
}

TEST(ChatActionsMenu, AFailedViewShowsTheErrorAndSendsNothingAfter) {
  MenuWindow m;
  const std::int64_t id = m.find([](const td_api::Chat& chat) {
    return dynamic_cast<const td_api::ChatTypePrivate*>(chat.type.get()) && chat.lastMessage;
  });
  // Two mentions make readAllChatMentions the next request in line, so its absence below shows
  // that the failed view ended the sequence.
  m.setUnread(id, 2, false, 2);
  m.w.td.standIn().on("viewMessages").fail(400, "VIEW_REFUSED_HERE");
  m.open(id);
  m.choose(QStringLiteral("read"));
  EXPECT_EQ(m.sentTypes(), Types{"viewMessages"});
  // The error's underscores become spaces in the toast: VIEW_REFUSED_HERE is shown as VIEW REFUSED
  // HERE.
  EXPECT_EQ(m.snacks->currentText(), QStringLiteral("VIEW REFUSED HERE"));
  EXPECT_TRUE(m.done);
}

// Deleting or leaving every kind of chat: the label, the confirmation and the requests.
TEST(ChatActionsMenu, DeletingEveryKindOfChat) {
  struct Case {
    const char* name;
    // A function and not an id, because each case gets a window of its own and the chat can be
    // looked up only once that exists.
    std::function<std::int64_t(MenuWindow&)> pick;
    const char* label;
    Types expected;
  };
  // The index chooses the state of the secret chat: 0 is pending, 1 is ready, 2 is closed.
  const auto secret = [](int index) {
    return [index](MenuWindow& m) { return m.w.home.secretChatIds()[static_cast<std::size_t>(index)]; };
  };
  // Order counts here too. A basic group is left before its history is deleted, and an open secret
  // chat is closed first, while one already closed needs the deletion alone. For a supergroup or
  // channel, leaving is the whole action.
  const Case cases[] = {
      {"private chat", [](MenuWindow& m) { return m.ofKind("chatTypePrivate"); }, "delete_chat", {"deleteChatHistory"}},
      {"Saved Messages",
       [](MenuWindow& m) { return m.w.home.savedMessagesChatId(); },
       "delete_chat",
       {"deleteChatHistory"}},
      {"basic group member",
       [](MenuWindow& m) { return m.ofKind("chatTypeBasicGroup"); },
       "leave_group",
       {"leaveChat", "deleteChatHistory"}},
      {"supergroup member",
       [](MenuWindow& m) { return m.ofKind("chatTypeSupergroup", false); },
       "leave_group",
       {"leaveChat"}},
      {"channel member",
       [](MenuWindow& m) { return m.ofKind("chatTypeSupergroup", true); },
       "leave_channel",
       {"leaveChat"}},
      {"pending secret chat", secret(0), "delete_chat", {"closeSecretChat", "deleteChatHistory"}},
      {"ready secret chat", secret(1), "delete_chat", {"closeSecretChat", "deleteChatHistory"}},
      {"closed secret chat", secret(2), "delete_chat", {"deleteChatHistory"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuWindow m;
    const std::int64_t id = c.pick(m);
    ASSERT_NE(m.chat(id), nullptr);
    const bool supergroup = dynamic_cast<const td_api::ChatTypeSupergroup*>(m.chat(id)->type.get()) != nullptr;
    // TDLib refuses the history of a supergroup the account is still in.
    if (supergroup) m.w.td.standIn().on("deleteChatHistory").fail(400, "CHAT_ADMIN_REQUIRED");
    m.open(id);
    EXPECT_EQ(m.label(QStringLiteral("delete")), stringsOf(m.view).t(QString::fromLatin1(c.label)));
    m.choose(QStringLiteral("delete"));
    EXPECT_TRUE(m.sent().empty()) << "nothing before the confirmation";
    m.answerConfirm(true);
    // For a supergroup, a deletion sent after leaving would show twice: as an extra type here and,
    // being refused, as an error toast in the next check.
    EXPECT_EQ(m.sentTypes(), c.expected);
    EXPECT_TRUE(m.snacks->currentText().isEmpty()) << "no request failed: " << m.snacks->currentText().toStdString();
    EXPECT_TRUE(m.done);
  }
}

// A supergroup or channel the account is no longer in offers "delete_chat", not leaving: with
// the usual confirmation it goes from the list with its history where TDLib allows that for the
// user alone; where it does not, the menu says why and sends nothing.
TEST(ChatActionsMenu, AGroupTheUserIsNoLongerInIsDeletedOrSaysWhyNot) {
  struct Case {
    const char* name;
    bool channel;
    bool deletableForSelf;
  };
  for (const Case& c : {Case{"left supergroup", false, true}, Case{"left channel", true, true},
                        Case{"left supergroup TDLib keeps for everyone", false, false}}) {
    SCOPED_TRACE(c.name);
    MenuWindow m;
    const std::int64_t id = m.ofKind("chatTypeSupergroup", c.channel);
    ASSERT_NE(id, 0);
    // A copy, so the changes below reach the account through an update and leave the fixture's own
    // record as it was.
    Json chat = *m.w.home.chat(id);
    const std::int64_t group = si::int64Of(chat["type"]["supergroup_id"]);
    // Two updates are needed: membership is kept on the supergroup, while the right to delete for
    // oneself is a field of the chat.
    m.apply({{"@type", "updateSupergroup"},
             {"supergroup",
              {{"@type", "supergroup"},
               {"id", group},
               {"usernames", nullptr},
               {"date", 1'600'000'000},
               {"status", {{"@type", "chatMemberStatusLeft"}}},
               {"member_count", 3},
               {"boost_level", 0},
               {"is_channel", c.channel},
               {"has_linked_chat", false},
               {"sign_messages", false},
               {"is_forum", false}}}});
    chat["can_be_deleted_only_for_self"] = c.deletableForSelf;
    m.apply(si::updateNewChat(chat));
    // Checks the set-up itself. Were the account still a member, the menu would offer leaving and
    // the later checks would fail for a misleading reason.
    ASSERT_FALSE(m.w.account->isMember(*m.chat(id)));
    ASSERT_EQ(m.chat(id)->canBeDeletedOnlyForSelf, c.deletableForSelf);
    m.open(id);
    EXPECT_EQ(m.label(QStringLiteral("delete")), stringsOf(m.view).t(u"delete_chat"));
    m.choose(QStringLiteral("delete"));
    if (c.deletableForSelf) {
      EXPECT_TRUE(m.sent().empty()) << "nothing before the confirmation";
      m.answerConfirm(true);
      EXPECT_EQ(m.sentTypes(), Types{"deleteChatHistory"});
      ASSERT_FALSE(m.sent().empty());
      // Without remove_from_chat_list TDLib would clear the messages but keep the chat in the
      // list.
      EXPECT_EQ(m.sent().back().value("remove_from_chat_list", false), true);
      EXPECT_TRUE(m.snacks->currentText().isEmpty());
    } else {
      // No card is answered in this branch: the refusal comes right after the choice, and the task
      // ends with it.
      EXPECT_TRUE(m.sent().empty());
      EXPECT_EQ(m.snacks->currentText(), stringsOf(m.view).t(u"delete_chat_not_allowed"));
    }
    EXPECT_TRUE(m.done);
  }
}

// A private chat whose user is not cached is still deleted as a private chat.
TEST(ChatActionsMenu, APrivateChatOfAnUncachedUserIsNoGroup) {
  MenuWindow m;
  // The chat arrives without an updateUser for 424242, so the account knows the chat but not the
  // person. The menu has to go by the chat's type, as privateUser() gives null here.
  m.apply(
      si::updateNewChat(si::chat({.id = 424242, .type = si::chatTypePrivate(424242), .title = "Nobody", .order = 1})));
  ASSERT_EQ(m.w.account->privateUser(*m.chat(424242)), nullptr);
  m.open(424242);
  EXPECT_EQ(m.label(QStringLiteral("delete")), stringsOf(m.view).t(u"delete_chat"));
  m.choose(QStringLiteral("delete"));
  m.answerConfirm(true);
  EXPECT_EQ(m.sentTypes(), Types{"deleteChatHistory"});
}

TEST(ChatActionsMenu, TheConfirmationNamesTheChatAndDecliningSendsNothing) {
  MenuWindow m;
  const std::int64_t id = m.ofKind("chatTypeBasicGroup");
  m.open(id);
  m.choose(QStringLiteral("delete"));
  QLabel* body = nullptr;
  // The text is read from the card on screen, not from one that was closed but not yet deleted.
  for (auto* card : m.w.window->findChildren<QWidget*>(QStringLiteral("norvel.dialogCard"))) {
    if (isStillShown(card)) body = card->findChild<QLabel*>(QStringLiteral("body"));
  }
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(body->text().contains(QString::fromStdString(m.chat(id)->title)));
  // Declining still ends the menu's task, so `done` turns true with no request sent.
  m.answerConfirm(false);
  EXPECT_TRUE(m.sent().empty());
  EXPECT_TRUE(m.done);
}

// Hiding needs no request: the settings change at once, the toast says so, and the chat leaves
// the main list for the hidden one; unhiding brings it back.
TEST(ChatActionsMenu, HidingChangesTheSettingsOnlyAndToasts) {
  MenuWindow m;
  const std::int64_t id = m.ofKind("chatTypePrivate");
  m.open(id);
  EXPECT_EQ(m.label(QStringLiteral("hide")), stringsOf(m.view).t(u"hide_chat"));
  m.choose(QStringLiteral("hide"));
  EXPECT_TRUE(m.sent().empty());
  EXPECT_EQ(m.snacks->currentText(), stringsOf(m.view).t(u"chat_hidden"));
  // The whole list is compared, so hiding must add this one id and nothing else.
  const auto hidden = m.w.container->read(settingsProvider).hiddenChatIds;
  ASSERT_EQ(hidden, std::vector<std::int64_t>{id});
  // What main() derives for the lists from the settings record.
  m.w.hide(hidden);
  m.w.settle();
  // Reads the provider's lists and not the chat's positions: no TDLib update moves the chat here,
  // its place in "main" or "hidden" follows from the settings.
  const auto inList = [&](const char* key) {
    for (const auto& c : m.w.container->read(chatListProvider(QString::fromLatin1(key)))) {
      if (c->id == id) return true;
    }
    return false;
  };
  EXPECT_FALSE(inList("main"));
  EXPECT_TRUE(inList("hidden"));

  m.open(id, QStringLiteral("hidden"));
  EXPECT_EQ(m.label(QStringLiteral("hide")), stringsOf(m.view).t(u"unhide_chat"));
  m.choose(QStringLiteral("hide"));
  EXPECT_EQ(m.snacks->currentText(), stringsOf(m.view).t(u"chat_unhidden"));
  EXPECT_TRUE(m.w.container->read(settingsProvider).hiddenChatIds.empty());
}

// The folder row shows only with folders and a folder picker; without folders six entries.
TEST(ChatActionsMenu, TheFolderRowNeedsFoldersAndAPicker) {
  {
    MenuWindow m;
    m.open(m.ofKind("chatTypePrivate"));
    EXPECT_EQ(m.rows().size(), 6u) << "no picker installed";
  }
  // Declared before the window because the picker holds a reference to it; locals are destroyed in
  // reverse order, so it outlives the window that may call the picker.
  std::vector<routes::home::AddChatToFolder> opened;
  // Stands in for the folder picker: it notes the route it was opened with and ends at once, so
  // nothing is left open when the test reads the result.
  const auto picker = [&opened](RouteRequest<routes::home::AddChatToFolder> request) -> QCoro::Task<void> {
    opened.push_back(request.route);
    co_return;
  };
  MenuWindow m({overrideRoute<routes::home::AddChatToFolder>(picker)});
  const std::int64_t id = m.ofKind("chatTypePrivate");
  m.open(id);
  const auto rows = m.rows();
  // The usual six entries and the folder row. It is an assertion because rows[3] is read next.
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[3].first, QStringLiteral("folder"));
  m.choose(QStringLiteral("folder"));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].chat, ChatId(id));

  // The picker is still installed, so the row must now go for want of folders alone. The first
  // block showed the reverse, a missing picker.
  cachesOf(*m.w.account).chatFolders.clear();
  m.open(id);
  EXPECT_EQ(m.rows().size(), 6u) << "an account without folders";
}

// Dismissing the sheet, or the row's list leaving the screen while it is open, does nothing.
TEST(ChatActionsMenu, NothingHappensAfterDismissalOrWhenTheListIsGone) {
  MenuWindow m;
  const std::int64_t id = m.ofKind("chatTypePrivate");
  m.open(id);
  // Goes back without choosing a row. True confirms that there was a sheet to close, without which
  // the checks below would say little.
  ASSERT_TRUE(m.w.navigator->maybePop());
  m.w.settle();
  EXPECT_TRUE(m.done);
  EXPECT_TRUE(m.sent().empty());

  m.open(id);
  // The button is fetched while the sheet is open and clicked after the home widget has been
  // replaced, so the choice arrives when its list is gone. choose() would do both at one moment
  // and could not show this.
  auto* row = m.shownSheet()->findChild<QAbstractButton*>(QStringLiteral("chat_action_archive"));
  ASSERT_NE(row, nullptr);
  m.w.navigator->setHome(new QWidget);  // the list goes
  m.w.settle();
  row->click();
  m.w.settle();
  EXPECT_TRUE(m.sent().empty());
}

// The destination every row opens finds the chat and its list by the row's parameters.
TEST(ChatActionsMenu, TheRowsDestinationOpensTheMenuOfItsChat) {
  MenuWindow m({overrideRoute<routes::home::ChatActions>(runChatActions)});
  const std::int64_t id = m.ofKind("chatTypeSupergroup", true);
  bool finished = false;
  // The free function open() goes through the route and not through MenuWindow::open(). The
  // destination gets only an id and a list key, and has to find the chat and the list from them.
  whenDone(
      open(m.view, routes::home::ChatActions{.chat = ChatId(id), .listKey = QStringLiteral("archive")}), m.view,
      [&] { finished = true; }, [&](std::exception_ptr) { finished = true; });
  m.w.settle();
  EXPECT_EQ(m.label(QStringLiteral("delete")), stringsOf(m.view).t(u"leave_channel"));
  // The row offers archiving although the key names the archive, as the chat itself was taken from
  // the main list: the label follows the chat's place, not the key.
  EXPECT_EQ(m.label(QStringLiteral("archive")), stringsOf(m.view).t(u"archive"));
  // MenuWindow::open() sets this mark, but it was not used here, so it is set by hand, before the
  // click whose request is to be counted.
  m.sentBefore = m.w.td.standIn().requests().size();
  m.choose(QStringLiteral("archive"));
  ASSERT_EQ(m.sent().size(), 1u);
  EXPECT_EQ(unordered(m.sent()[0]),
            unordered(Json{{"@type", "addChatToList"}, {"chat_id", id}, {"chat_list", si::chatListArchive()}}));
  EXPECT_TRUE(finished);
}

// The sheet of each kind of chat and the confirmation of a long title, in each language,
// brightness and width, drawn for a person to look at ($NORVEL_PNG_DIR, else
// chat_actions_pictures in the working folder): no label is cut, the sheet is a bottom sheet
// over the window, and the confirmation's text wraps inside its card.
TEST(ChatActionsMenuPictures, EveryKindInEachLanguageBrightnessAndWidth) {
  const QByteArray given = qgetenv("NORVEL_PNG_DIR");
  const QString dir = given.isEmpty() ? QDir::current().absoluteFilePath(QStringLiteral("chat_actions_pictures"))
                                      : QString::fromUtf8(given);
  // renderPng() is given a name but no folder, so the choice is handed on through the environment,
  // where it stays for the rest of the process. The default is made absolute and so does not
  // depend on a later change of the working folder.
  qputenv("NORVEL_PNG_DIR", dir.toUtf8());
  // Three languages, two sizes and two brightnesses make 12 windows. Each is drawn six times, for
  // four kinds of chat, an archived one and a confirmation, which gives 72 pictures.
  for (const char* language : {"uz", "ru", "en"}) {
    for (const QSize size : {QSize(480, 800), QSize(1280, 800)}) {
      for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        // A new window for each combination keeps mutes, hidden chats and added chats of one from
        // showing up in the next.
        MenuWindow m({}, size);
        const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
        // Theme and language are in place before the first sheet opens, so that no picture shows a
        // sheet built with the defaults.
        m.w.scope->setTheme(theme);
        m.w.scope->setStrings(Strings(QString::fromLatin1(language)));
        applyTheme(theme, m.w.window.get());
        const std::int64_t pinnedMuted = m.find([&](const td_api::Chat& c) {
          const auto p = m.w.account->positionIn(c, *td_api::ChatListMain::instance());
          return p && p->isPinned && !m.w.account->isSavedMessages(c);
        });
        m.apply({{"@type", "updateChatNotificationSettings"},
                 {"chat_id", pinnedMuted},
                 {"notification_settings", [&] {
                    // Starts from the chat's present settings and changes two fields, so that the
                    // rest of the object stays complete. 2147483647 is the largest 32-bit signed
                    // value, a mute without a practical end.
                    Json n = m.chat(pinnedMuted)->notificationSettings->toJson();
                    n["use_default_mute_for"] = false;
                    n["mute_for"] = 2147483647;
                    return n;
                  }()}});
        // Hidden before its sheet opens, so that the picture shows the row for unhiding. The same
        // look-up below gives the same group, because it goes by the fixture's order.
        m.w.container->notifier(settingsProvider).setHidden(m.ofKind("chatTypeBasicGroup"), true);
        const std::vector<std::pair<const char*, std::int64_t>> kinds{{"private_pinned_muted", pinnedMuted},
                                                                      {"group_hidden", m.ofKind("chatTypeBasicGroup")},
                                                                      {"channel", m.ofKind("chatTypeSupergroup", true)},
                                                                      {"secret", m.w.home.secretChatIds()[1]}};
        // Sets the file names apart: Uzbek, dark and 480 wide gives "uz_dark_narrow", while 1280
        // is past 840 and gives "wide".
        const QString tag = QStringLiteral("%1_%2_%3")
                                .arg(QString::fromLatin1(language),
                                     brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                     size.width() >= 840 ? QStringLiteral("wide") : QStringLiteral("narrow"));
        for (const auto& [kind, id] : kinds) {
          SCOPED_TRACE(std::string(kind) + " " + tag.toStdString());
          QWidget* sheet = m.open(id);
          ASSERT_NE(sheet, nullptr);
          renderPng(m.w.window.get(), size, QStringLiteral("chat_actions_%1_%2").arg(QString::fromLatin1(kind), tag));
          // The sheet's top edge is taken in window coordinates. At a height of 800 it must lie at
          // 266 or lower, as 800 / 3 is 266 in whole numbers.
          EXPECT_GE(sheet->mapTo(m.w.window.get(), QPoint()).y(), size.height() / 3) << "a sheet from the bottom";
          for (auto* row : sheet->findChildren<QAbstractButton*>()) {
            // Relies on a row carrying a tooltip when its label does not fit. If rows gain
            // tooltips for another reason, this check has to change.
            EXPECT_TRUE(row->toolTip().isEmpty()) << "cut label: " << row->text().toStdString();
          }
          // The sheet is closed before the next kind is opened, so that each picture holds one
          // sheet.
          m.w.navigator->maybePop();
          m.w.settle();
        }
        // An archived chat's sheet, from the archive.
        const std::int64_t archived = m.w.home.listOrder("archive").front();
        while (test::awaitTask(m.w.account->loadChats(chatListFromKey("archive")))) m.w.settle();
        // The archive was paged just before, since the constructor loads the main list alone and
        // open() refuses a chat that is not cached.
        ASSERT_NE(m.open(archived, QStringLiteral("archive")), nullptr);
        EXPECT_EQ(m.label(QStringLiteral("archive")), stringsOf(m.view).t(u"unarchive"));
        renderPng(m.w.window.get(), size, QStringLiteral("chat_actions_archived_%1").arg(tag));
        m.w.navigator->maybePop();
        m.w.settle();
        // The confirmation of a chat with a long title.
        m.apply(si::updateNewChat(si::chat({.id = 515151,
                                            .type = si::chatTypeBasicGroup(3),
                                            .title = "Toshkent viloyati bo'yicha ota-onalar va o'qituvchilar "
                                                     "kengashining umumiy muhokama guruhi 2026",
                                            .order = 2})));
        m.open(515151);
        // The confirmation names the chat in its body, so this is where the long title has to
        // wrap.
        m.choose(QStringLiteral("delete"));
        QWidget* card = nullptr;
        for (auto* c : m.w.window->findChildren<QWidget*>(QStringLiteral("norvel.dialogCard"))) {
          if (isStillShown(c)) card = c;
        }
        ASSERT_NE(card, nullptr);
        renderPng(m.w.window.get(), size, QStringLiteral("chat_actions_confirm_long_%1").arg(tag));
        auto* body = card->findChild<QLabel*>(QStringLiteral("body"));
        ASSERT_NE(body, nullptr);
        // Compares right edges: the point (width, 0) of each widget is mapped to the window,
        // because a child's own coordinates count from its parent. Touching the card's edge is
        // still allowed.
        EXPECT_LE(body->mapTo(m.w.window.get(), QPoint(body->width(), 0)).x(),
                  card->mapTo(m.w.window.get(), QPoint(card->width(), 0)).x())
            << "the text stays inside its card";
        EXPECT_LE(card->width(), size.width());
        // Answers the card so that the menu's task ends before its window is destroyed.
        m.answerConfirm(false);
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
