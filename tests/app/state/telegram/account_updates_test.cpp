#include "account_test_support.h"
#include "app/state/telegram/account_journals.h"
#include "app/state/telegram/chat_list_keys.h"
#include "app/state/telegram/chat_list_snapshot.h"

#include <functional>

namespace norvel {
namespace {

using namespace testing;

// Chat 5 is a private chat with user 50, at order 100 in the main list and with 4 unread messages.
// User 50 itself is not cached, so tests that count users or update a status start without one.
// The turn ends in SetUp so that adding the chat does not count in a test's bumps.
class AccountUpdatesTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    startAccount();
    apply(si::updateNewChat(chatWith(5, si::chatTypePrivate(50), 100, 4)));
    endTurn();
  }

  // Hands out the shared pointer the cache holds now. A caller that keeps it keeps the old object
  // alive, so a replacement cannot land at the same address and comparing pointers is reliable.
  td_api::Chat::Ptr chat(std::int64_t id = 5) const { return account->chats.value(id); }

  // What one update did to the coalesced counters, once its turn ended.
  struct Bumps {
    std::int64_t list;
    std::int64_t chat;
    std::int64_t users;
  };
  // Applies the updates in one turn and returns how far each counter moved. However many updates
  // are given, a marked counter moves by 1, so 0 and 1 are the values to expect. Uncached chats
  // have a counter too, which lets tests show that chat 99 stays silent and chat 77 does not.
  Bumps bumpsOf(const std::vector<Json>& updates, std::int64_t chatId = 5) {
    auto& counter = account->chatRevision(ChatId(chatId));
    const Bumps before{account->chatListRevision.value(), counter.value(), account->usersRevision.value()};
    for (const auto& u : updates) apply(u);
    endTurn();
    return {account->chatListRevision.value() - before.list, counter.value() - before.chat,
            account->usersRevision.value() - before.users};
  }
};

Json update(const std::string& type, Json fields) {
  fields["@type"] = type;
  return fields;
}

TEST_F(AccountUpdatesTest, ChatFieldUpdatesReplaceTheCachedChatAndMarkIt) {
  struct Case {
    const char* name;
    Json update;
    std::function<bool(const td_api::Chat&)> holds;
    // Tells whether the change also has to move the chat list counter: a new title does, a new
    // action bar does not.
    bool affectsList;
  };
  const Json archive = si::chatListArchive();
  // The cases run in this order on the same chat and build on each other. The theme removed is the
  // snow one set just before; adding the archive makes two lists, so removing the main list leaves
  // exactly the archive; the reply markup goes from message 33 back to 0.
  const std::vector<Case> cases{
      {"title", update("updateChatTitle", {{"chat_id", 5}, {"title", "Renamed"}}),
       [](const auto& c) { return c.title == "Renamed"; }, true},
      {"theme", update("updateChatTheme", {{"chat_id", 5}, {"theme", {{"@type", "chatThemeEmoji"}, {"name", "snow"}}}}),
       [](const auto& c) {
         // The theme is held as a base type, so the cast gives null both for no theme and for
         // another kind of theme.
         const auto* t = dynamic_cast<const td_api::ChatThemeEmoji*>(c.theme.get());
         return t && t->name == "snow";
       },
       true},
      {"theme removed", update("updateChatTheme", {{"chat_id", 5}, {"theme", nullptr}}),
       [](const auto& c) { return !c.theme; }, true},
      {"action bar",
       update("updateChatActionBar", {{"chat_id", 5}, {"action_bar", {{"@type", "chatActionBarAddContact"}}}}),
       [](const auto& c) { return c.actionBar != nullptr; }, false},
      {"business bar", update("updateChatBusinessBotManageBar", {{"chat_id", 5}, {"business_bot_manage_bar", nullptr}}),
       [](const auto& c) { return !c.businessBotManageBar; }, false},
      {"background", update("updateChatBackground", {{"chat_id", 5}, {"background", nullptr}}),
       [](const auto& c) { return !c.background; }, true},
      {"photo", update("updateChatPhoto", {{"chat_id", 5}, {"photo", nullptr}}), [](const auto& c) { return !c.photo; },
       true},
      {"permissions",
       update("updateChatPermissions", {{"chat_id", 5}, {"permissions", {{"@type", "chatPermissions"}}}}),
       [](const auto& c) { return c.permissions && !c.permissions->canSendBasicMessages; }, false},
      {"video chat",
       update("updateChatVideoChat",
              {{"chat_id", 5},
               {"video_chat", {{"@type", "videoChat"}, {"group_call_id", 7}, {"has_participants", true}}}}),
       [](const auto& c) { return c.videoChat && c.videoChat->groupCallId == 7; }, false},
      {"added to list", update("updateChatAddedToList", {{"chat_id", 5}, {"chat_list", archive}}),
       [](const auto& c) { return c.chatLists.size() == 2 && chatListKey(*c.chatLists[1]) == "archive"; }, true},
      {"removed from list", update("updateChatRemovedFromList", {{"chat_id", 5}, {"chat_list", si::chatListMain()}}),
       [](const auto& c) { return c.chatLists.size() == 1 && chatListKey(*c.chatLists[0]) == "archive"; }, true},
      {"read inbox", si::updateChatReadInbox(5, 10, 3),
       [](const auto& c) { return c.lastReadInboxMessageId == 10 && c.unreadCount == 3; }, true},
      {"read outbox", update("updateChatReadOutbox", {{"chat_id", 5}, {"last_read_outbox_message_id", 11}}),
       [](const auto& c) { return c.lastReadOutboxMessageId == 11; }, true},
      {"mentions", update("updateChatUnreadMentionCount", {{"chat_id", 5}, {"unread_mention_count", 2}}),
       [](const auto& c) { return c.unreadMentionCount == 2; }, true},
      {"reactions", update("updateChatUnreadReactionCount", {{"chat_id", 5}, {"unread_reaction_count", 4}}),
       [](const auto& c) { return c.unreadReactionCount == 4; }, true},
      {"poll votes", update("updateChatUnreadPollVoteCount", {{"chat_id", 5}, {"unread_poll_vote_count", 1}}),
       [](const auto& c) { return c.unreadPollVoteCount == 1; }, true},
      {"notifications",
       update("updateChatNotificationSettings",
              {{"chat_id", 5}, {"notification_settings", {{"@type", "chatNotificationSettings"}, {"mute_for", 100}}}}),
       [](const auto& c) { return c.notificationSettings->muteFor == 100; }, true},
      {"scheduled", update("updateChatHasScheduledMessages", {{"chat_id", 5}, {"has_scheduled_messages", true}}),
       [](const auto& c) { return c.hasScheduledMessages; }, false},
      {"marked unread", update("updateChatIsMarkedAsUnread", {{"chat_id", 5}, {"is_marked_as_unread", true}}),
       [](const auto& c) { return c.isMarkedAsUnread; }, true},
      {"topics", update("updateChatViewAsTopics", {{"chat_id", 5}, {"view_as_topics", true}}),
       [](const auto& c) { return c.viewAsTopics; }, false},
      {"translatable", update("updateChatIsTranslatable", {{"chat_id", 5}, {"is_translatable", true}}),
       [](const auto& c) { return c.isTranslatable; }, false},
      {"reply markup",
       update("updateChatReplyMarkup",
              {{"chat_id", 5}, {"reply_markup_message", si::message({.id = 33, .chatId = 5})}}),
       [](const auto& c) { return c.replyMarkupMessageId == 33; }, false},
      {"reply markup gone", update("updateChatReplyMarkup", {{"chat_id", 5}, {"reply_markup_message", nullptr}}),
       [](const auto& c) { return c.replyMarkupMessageId == 0; }, false},
      {"accent colours",
       update("updateChatAccentColors", {{"chat_id", 5},
                                         {"accent_color_id", 3},
                                         {"background_custom_emoji_id", 8},
                                         {"upgraded_gift_colors", nullptr},
                                         {"profile_accent_color_id", 4},
                                         {"profile_background_custom_emoji_id", 9}}),
       [](const auto& c) {
         // One update carries these four values, and the differing numbers 3, 8, 4 and 9 would
         // reveal two fields being swapped.
         return c.accentColorId == 3 && c.backgroundCustomEmojiId == 8 && c.profileAccentColorId == 4 &&
                c.profileBackgroundCustomEmojiId == 9;
       },
       true},
      {"emoji status", update("updateChatEmojiStatus", {{"chat_id", 5}, {"emoji_status", nullptr}}),
       [](const auto& c) { return !c.emojiStatus; }, true},
      {"available reactions",
       update("updateChatAvailableReactions",
              {{"chat_id", 5},
               {"available_reactions",
                {{"@type", "chatAvailableReactionsSome"}, {"reactions", Json::array()}, {"max_reaction_count", 1}}}}),
       [](const auto& c) {
         return dynamic_cast<const td_api::ChatAvailableReactionsSome*>(c.availableReactions.get());
       },
       false},
      {"auto-delete time",
       update("updateChatMessageAutoDeleteTime", {{"chat_id", 5}, {"message_auto_delete_time", 86400}}),
       [](const auto& c) { return c.messageAutoDeleteTime == 86400; }, false},
      {"protected content", update("updateChatHasProtectedContent", {{"chat_id", 5}, {"has_protected_content", true}}),
       [](const auto& c) { return c.hasProtectedContent; }, false},
      {"join requests",
       update(
           "updateChatPendingJoinRequests",
           {{"chat_id", 5},
            {"pending_join_requests", {{"@type", "chatJoinRequestsInfo"}, {"total_count", 2}, {"user_ids", {7, 8}}}}}),
       [](const auto& c) { return c.pendingJoinRequests && c.pendingJoinRequests->totalCount == 2; }, false},
      {"join requests gone",
       update("updateChatPendingJoinRequests", {{"chat_id", 5}, {"pending_join_requests", nullptr}}),
       [](const auto& c) { return !c.pendingJoinRequests; }, false},
      {"silent by default",
       update("updateChatDefaultDisableNotification", {{"chat_id", 5}, {"default_disable_notification", true}}),
       [](const auto& c) { return c.defaultDisableNotification; }, false},
      {"welcome messages", update("updateChatHasWelcomeMessages", {{"chat_id", 5}, {"has_welcome_messages", true}}),
       [](const auto& c) { return c.hasWelcomeMessages; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = chat();
    // Each case has a turn of its own. Merged into one turn, the chat counter would move by 1 for
    // the whole table and a case that marks nothing would go unnoticed.
    const Bumps bumps = bumpsOf({c.update});
    EXPECT_NE(chat(), before) << "replaced, not changed in place";
    EXPECT_TRUE(c.holds(*chat()));
    EXPECT_EQ(chat()->id, 5);
    EXPECT_EQ(bumps.chat, 1);
    EXPECT_EQ(bumps.list, c.affectsList ? 1 : 0);
  }
  // The last reply markup case passed null, which must leave no cached message either, not just
  // the id 0 on the chat.
  EXPECT_FALSE(account->replyMarkupMessages.contains(5));
}

TEST_F(AccountUpdatesTest, UpdatesOfUnknownChatsAndUnhandledKindsChangeNothing) {
  const auto before = chat();
  // Three updates that look a chat up by id: a field, a last message with a position, and a
  // position alone. None may create chat 99 from such partial data.
  const Bumps unknown = bumpsOf({update("updateChatTitle", {{"chat_id", 99}, {"title", "x"}}),
                                 si::updateChatLastMessage(99, si::message({.id = 1, .chatId = 99}),
                                                           Json::array({si::chatPosition(si::chatListMain(), 7)})),
                                 si::updateChatPosition(99, si::chatPosition(si::chatListMain(), 7))},
                                99);
  EXPECT_EQ(unknown.list, 0);
  EXPECT_EQ(unknown.chat, 0);
  EXPECT_FALSE(account->chats.contains(99));
  // The chat is known this time, but the account keeps nothing from this kind of update, so the
  // very same object must still be cached afterwards.
  const Bumps unhandled = bumpsOf({update("updateChatRevenueAmount", {{"chat_id", 5},
                                                                      {"revenue_amount",
                                                                       {{"@type", "chatRevenueAmount"},
                                                                        {"cryptocurrency", "TON"},
                                                                        {"total_amount", 1},
                                                                        {"balance_amount", 1},
                                                                        {"available_amount", 1},
                                                                        {"withdrawal_enabled", false}}}})});
  EXPECT_EQ(unhandled.list + unhandled.chat, 0);
  EXPECT_EQ(chat(), before);
}

TEST_F(AccountUpdatesTest, ALastMessageWithTwoPositionsReplacesThreeTimesButNotifiesOnce) {
  const Json positions =
      Json::array({si::chatPosition(si::chatListMain(), 300), si::chatPosition(si::chatListArchive(), 9)});
  // The message and the two positions each replace the cached chat, yet they belong to one turn
  // and so move the list and chat counters by 1 only.
  const Bumps bumps =
      bumpsOf({si::updateChatLastMessage(5, si::message({.id = 8, .chatId = 5, .text = "new"}), positions)});
  EXPECT_EQ(bumps.list, 1);
  EXPECT_EQ(bumps.chat, 1);
  ASSERT_TRUE(chat()->lastMessage);
  EXPECT_EQ(chat()->lastMessage->id, 8);
  ASSERT_EQ(chat()->positions.size(), 2u);
  EXPECT_EQ(account->positionIn(*chat(), *td_api::ChatListMain::instance())->order, 300);
  EXPECT_EQ(account->positionIn(*chat(), *td_api::ChatListArchive::instance())->order, 9);

  // No last message: cleared, everything else kept, and no positions means none change.
  const auto before = chat();
  // No endTurn is needed before the checks: the cache changes with the update, only the
  // notifications wait.
  apply(si::updateChatLastMessage(5, nullptr));
  EXPECT_FALSE(chat()->lastMessage);
  EXPECT_EQ(chat()->title, before->title);
  EXPECT_EQ(chat()->unreadCount, before->unreadCount);
  EXPECT_EQ(chat()->positions.size(), 2u);
}

TEST_F(AccountUpdatesTest, APositionOfOrderZeroTakesTheChatOutOfThatList) {
  const auto& main = *td_api::ChatListMain::instance();
  ASSERT_EQ(account->chatList(main).size(), 1u);
  apply(si::updateChatPosition(5, si::chatPosition(si::chatListArchive(), 40)));
  // Order 0 removes the position instead of storing it. Of main and archive only archive is left,
  // and the chat leaves the main list while staying in the other.
  apply(si::updateChatPosition(5, si::chatPosition(si::chatListMain(), 0)));
  EXPECT_TRUE(account->chatList(main).empty());
  ASSERT_EQ(chat()->positions.size(), 1u);
  EXPECT_EQ(account->chatList(*td_api::ChatListArchive::instance()).size(), 1u);
  // A changed position moves to the end of the chat's positions.
  apply(si::updateChatPosition(5, si::chatPosition(si::chatListMain(), 70)));
  // Before this line the positions are archive 40, main 70. The update takes the archive entry out
  // and appends the new one, giving main 70, archive 41, so code must find a position by its list
  // and not by its index.
  apply(si::updateChatPosition(5, si::chatPosition(si::chatListArchive(), 41)));
  EXPECT_EQ(chatListKey(*chat()->positions.back()->list), "archive");
  EXPECT_EQ(chat()->positions.back()->order, 41);
}

TEST_F(AccountUpdatesTest, ManyUpdatesInOneTurnGiveOneNotificationPerCounter) {
  int listNotes = 0, userNotes = 0, chatNotes = 0;
  auto l = account->chatListRevision.listen([&](auto) { ++listNotes; });
  auto u = account->usersRevision.listen([&](auto) { ++userNotes; });
  auto c = account->chatRevision(ChatId(5)).listen([&](auto) { ++chatNotes; });
  for (int i = 0; i < 100; ++i) {
    apply(si::updateUser(si::user({.id = 1000 + i, .firstName = "U"})));
    apply(update("updateChatTitle", {{"chat_id", 5}, {"title", "T" + std::to_string(i)}}));
  }
  // Setting my_id marks the users counter as well, so it joins the hundred new users in a single
  // notification.
  apply(si::updateOption("my_id", si::optionValueInteger(1000)));
  EXPECT_EQ(listNotes + userNotes + chatNotes, 0) << "nothing before the turn ends";
  endTurn();
  EXPECT_EQ(listNotes, 1);
  EXPECT_EQ(userNotes, 1);
  EXPECT_EQ(chatNotes, 1);
  EXPECT_EQ(account->users.size(), 100u);

  // A listener that marks again while notified causes one more bump, in a later drain.
  const auto base = account->chatListRevision.value();
  // With base as the value now, the first drain moves the counter to base + 1 and the listener
  // marks again; the second moves it to base + 2, where the listener stops. So listNotes goes to
  // 2, then 3, and stays there: a drain does not handle marks made while it runs.
  auto again = account->chatListRevision.listen([&](auto value) {
    if (value < base + 2) AccountCacheAccess::markList(*account);
  });
  AccountCacheAccess::markList(*account);
  endTurn();
  EXPECT_EQ(listNotes, 2);
  endTurn();
  EXPECT_EQ(listNotes, 3);
  endTurn();
  EXPECT_EQ(listNotes, 3);
}

TEST_F(AccountUpdatesTest, OnlyMyIdOfTheOptionsTouchesUsers) {
  // The version concerns no user, so the users counter stays; my_id says which user is the
  // account's own, so it moves.
  EXPECT_EQ(bumpsOf({si::updateOption("version", si::optionValueString("1.8.67"))}).users, 0);
  EXPECT_EQ(bumpsOf({si::updateOption("my_id", si::optionValueInteger(50))}).users, 1);
  EXPECT_EQ(account->myId().value(), 50);
  // An empty value is stored under its name like other values rather than erasing the entry.
  apply(si::updateOption("empty", Json{{"@type", "optionValueEmpty"}}));
  EXPECT_TRUE(account->options.contains("empty"));
}

TEST_F(AccountUpdatesTest, UserStatusReplacesKnownUsersAndDropsUnknownOnes) {
  apply(si::updateUser(si::user({.id = 50, .firstName = "Bo"})));
  endTurn();
  const Json online = {{"@type", "userStatusOnline"}, {"expires", 5}};
  // A status alone is not enough to build a user, so the one for the uncached id 51 is dropped.
  const Bumps unknown = bumpsOf({update("updateUserStatus", {{"user_id", 51}, {"status", online}})});
  EXPECT_EQ(unknown.users, 0);
  EXPECT_FALSE(account->users.contains(51));
  const auto before = account->users.value(50);
  // A known user's status moves the list counter too, not only the users counter. The new object
  // has to carry over the fields the update does not mention, such as the name Bo.
  const Bumps known = bumpsOf({update("updateUserStatus", {{"user_id", 50}, {"status", online}})});
  EXPECT_EQ(known.users, 1);
  EXPECT_EQ(known.list, 1);
  const auto after = account->users.value(50);
  EXPECT_NE(after, before);
  EXPECT_EQ(after->firstName, "Bo");
  EXPECT_EQ(after->status->getConstructor(), "userStatusOnline");
}

TEST_F(AccountUpdatesTest, OnlineMemberCountsAreKeptAlsoForChatsNotInTheCache) {
  // The count sits in a map of its own by chat id, so unlike a title it needs no cached chat. Only
  // the counter of chat 77 moves, not the list.
  const Bumps bumps =
      bumpsOf({update("updateChatOnlineMemberCount", {{"chat_id", 77}, {"online_member_count", 3}})}, 77);
  EXPECT_EQ(account->onlineMemberCounts.value(77), 3);
  EXPECT_EQ(bumps.chat, 1);
  EXPECT_EQ(bumps.list, 0);
}

TEST_F(AccountUpdatesTest, AccountWideUpdatesBumpTheirOwnCountersAtOnce) {
  struct Case {
    const char* name;
    Json update;
    // A reference, because the loop has to read the live counter before and after the update.
    const Counter& counter;
  };
  // TDLib writes its int64 values as JSON strings, hence the order in quotes here and the draft
  // ids further down.
  const Json topic = {{"@type", "directMessagesChatTopic"},
                      {"chat_id", 5},
                      {"id", 2},
                      {"sender_id", si::messageSenderUser(50)},
                      {"order", "1"}};
  const Json shortcut = {
      {"@type", "quickReplyShortcut"},
      {"id", 4},
      {"name", "hi"},
      {"first_message", {{"@type", "quickReplyMessage"}, {"id", 1}, {"content", si::messageText("x")}}},
      {"message_count", 1}};
  // Several cases share a counter: folders, unread counts and scope settings move foldersRevision,
  // and both shortcut updates move quickRepliesRevision. The order matters at the end, where draft
  // 9 must be pending before the stop for draft 8 arrives.
  const std::vector<Case> cases{
      {"folders", update("updateChatFolders", {{"chat_folders", Json::array()}, {"are_tags_enabled", true}}),
       account->foldersRevision},
      {"unread", update("updateUnreadMessageCount", {{"chat_list", si::chatListFolder(3)}, {"unread_count", 12}}),
       account->foldersRevision},
      {"scope",
       update("updateScopeNotificationSettings",
              {{"scope", {{"@type", "notificationSettingsScopeGroupChats"}}},
               {"notification_settings", {{"@type", "scopeNotificationSettings"}, {"mute_for", 60}}}}),
       account->foldersRevision},
      {"topics", update("updateDirectMessagesChatTopic", {{"topic", topic}}), account->topicsRevision},
      {"welcome", update("updateChatWelcomeMessages", {{"chat_id", 5}, {"messages", Json::array()}}),
       account->welcomeMessagesRevision},
      {"shortcut", update("updateQuickReplyShortcut", {{"shortcut", shortcut}}), account->quickRepliesRevision},
      {"shortcut ids", update("updateQuickReplyShortcuts", {{"shortcut_ids", {4, 6}}}), account->quickRepliesRevision},
      {"styles", update("updateTextCompositionStyles", {{"styles", Json::array()}}), account->textStylesRevision},
      {"pending",
       update("updatePendingMessage", {{"chat_id", 5}, {"draft_id", "9"}, {"content", si::messageText("typing")}}),
       account->pendingRevision},
      {"stop other draft", update("updateStopMessageDraft", {{"chat_id", 5}, {"draft_id", "8"}}),
       account->pendingRevision},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = c.counter.value();
    // There is no endTurn, because these counters move inside the update itself. The stop for a
    // different draft still moves its counter although the entry stays.
    apply(c.update);
    EXPECT_EQ(c.counter.value(), before + 1);
  }
  EXPECT_TRUE(account->areTagsEnabled);
  EXPECT_EQ(account->unreadCounts.value("folder:3"), 12);
  EXPECT_EQ(account->scopeNotificationSettings.at(NotificationScopeKind::GroupChats)->muteFor, 60);
  EXPECT_TRUE(account->directMessagesTopics.find(5)->contains(2));
  EXPECT_EQ(account->quickReplyShortcutIds, (std::vector<std::int64_t>{4, 6}));
  EXPECT_TRUE(account->pendingMessages.contains(5)) << "another draft id keeps the entry";
  // Draft ids have to match before the entry goes, so a late stop for one draft cannot remove the
  // text of another.
  apply(update("updateStopMessageDraft", {{"chat_id", 5}, {"draft_id", "9"}}));
  EXPECT_FALSE(account->pendingMessages.contains(5));
  apply(update("updateQuickReplyShortcutDeleted", {{"shortcut_id", 4}}));
  EXPECT_FALSE(account->quickReplyShortcuts.contains(4));
}

TEST_F(AccountUpdatesTest, SuggestedActionsDropTheRemovedAndAppendTheAdded) {
  const Json a = {{"@type", "suggestedActionCheckPhoneNumber"}};
  const Json b = {{"@type", "suggestedActionEnableArchiveAndMuteNewChats"}};
  const Json c = {{"@type", "suggestedActionSetPassword"}, {"authorization_delay", 7}};
  int notes = 0;
  auto watch = account->suggestedActions.listen([&](const auto&) { ++notes; });
  apply(update("updateSuggestedActions", {{"added_actions", {a, b}}, {"removed_actions", Json::array()}}));
  // Removals come first, then additions: the list a, b loses a and becomes b, then gains c and a
  // at the end, giving b, c, a. The other way round, a would be missing.
  apply(update("updateSuggestedActions", {{"added_actions", {c, a}}, {"removed_actions", {a}}}));
  std::vector<std::string> names;
  for (const auto& action : account->suggestedActions.value().actions) names.emplace_back(action->getConstructor());
  EXPECT_EQ(names, (std::vector<std::string>{"suggestedActionEnableArchiveAndMuteNewChats",
                                             "suggestedActionSetPassword", "suggestedActionCheckPhoneNumber"}));
  // An update that adds and removes nothing still publishes a list, which is the third note.
  apply(update("updateSuggestedActions", {{"added_actions", Json::array()}, {"removed_actions", Json::array()}}));
  EXPECT_EQ(notes, 3) << "every change is a new list";
}

TEST_F(AccountUpdatesTest, MessageEventsComeAfterTheAccountAndTheArchiveTookThem) {
  std::vector<std::string> order;
  // Writes its calls into the same vector as the event listener, so one comparison shows the order
  // between archive and listeners.
  struct Archive final : AccountMessageArchive {
    std::vector<std::string>* order;
    void remember(const std::shared_ptr<const td_api::Message>& m) override { order->push_back("remember"); }
    void onDeleted(ChatId, const std::vector<MessageId>& ids) override { order->push_back("deleted"); }
  };
  environment.archiveFactory = [&](const QString&) {
    auto archive = std::make_unique<Archive>();
    archive->order = &order;
    return archive;
  };
  // The factory has to be set before an account starts, so the fixture's account is replaced by a
  // new one. Resetting first keeps two accounts from sharing the folder, as startAccount would
  // destroy the old one only after the new one has started.
  account.reset();
  startAccount();
  apply(si::updateNewChat(chatWith(5, si::chatTypeBasicGroup(6), 100)));
  apply(
      update("updateChatAction",
             {{"chat_id", 5}, {"sender_id", si::messageSenderUser(50)}, {"action", {{"@type", "chatActionTyping"}}}}));
  apply(
      update("updateChatAction",
             {{"chat_id", 5}, {"sender_id", si::messageSenderUser(51)}, {"action", {{"@type", "chatActionTyping"}}}}));
  // Adds a suffix if sender 50 still counts as typing at the moment of the event. The expected
  // list has none, so the account must end the sender's action before listeners hear of the
  // message.
  auto events = account->messageEvents().listen([&](const TelegramAccount::UpdatePtr& u) {
    const auto* actions = account->chatActions.find(5);
    order.push_back(std::string(u->getConstructor()) + (actions && actions->contains(50) ? " typing" : ""));
  });
  apply(si::updateNewMessage(si::message({.id = 1, .chatId = 5, .senderUserId = 50, .text = "hi"})));
  // The three deletions differ in their last two flags. Each reaches the listeners, but only true
  // followed by false reaches the archive, which is told before them; the other two pairs must
  // leave archived messages alone.
  apply(si::updateDeleteMessages(5, {1}, true, true));
  apply(si::updateDeleteMessages(5, {1}, false, false));
  apply(si::updateDeleteMessages(5, {1}, true, false));
  apply(update("updateMessageIsPinned", {{"chat_id", 5}, {"message_id", 1}, {"is_pinned", true}}));
  EXPECT_EQ(order,
            (std::vector<std::string>{"remember", "updateNewMessage", "updateDeleteMessages", "updateDeleteMessages",
                                      "deleted", "updateDeleteMessages", "updateMessageIsPinned"}));
  EXPECT_TRUE(account->chatActions.find(5)->contains(51)) << "other senders keep typing";
}

TEST_F(AccountUpdatesTest, CallAndFileUpdatesGoToTheirStreams) {
  std::vector<std::string> calls;
  std::vector<std::int64_t> ofFile7;
  auto c = account->callEvents().listen([&](const auto& u) { calls.emplace_back(u->getConstructor()); });
  // The listener is tied to file 7: the update for file 8 in between does not reach it, though the
  // cache takes both files.
  auto f = account->fileUpdates(FileId(7), nullptr,
                                [&](const auto& file) { ofFile7.push_back(file->local->downloadedSize); });
  apply(update("updateNewCallSignalingData", {{"call_id", 3}, {"data", "AAAA"}}));
  apply(update("updateGroupCallMessagesDeleted", {{"group_call_id", 3}, {"message_ids", {1, 2}}}));
  apply(si::updateFile(si::file({.id = 7, .size = 100, .downloadedSize = 10})));
  apply(si::updateFile(si::file({.id = 8, .size = 100})));
  apply(si::updateFile(si::file({.id = 7, .size = 100, .downloadedSize = 60})));
  EXPECT_EQ(calls, (std::vector<std::string>{"updateNewCallSignalingData", "updateGroupCallMessagesDeleted"}));
  EXPECT_EQ(ofFile7, (std::vector<std::int64_t>{10, 60}));
  EXPECT_EQ(account->files.value(7)->local->downloadedSize, 60);
  EXPECT_TRUE(account->files.contains(8));
}

TEST_F(AccountUpdatesTest, GroupsAndSecretChatsMarkTheListAndTheirChats) {
  // The later update names only secret chat 4. Chat -9 can be told about it through the
  // secret_chat_id in its type, so the chat has to be added first.
  apply(si::updateNewChat(chatWith(-9, Json{{"@type", "chatTypeSecret"}, {"secret_chat_id", 4}, {"user_id", 50}}, 10)));
  endTurn();
  const Json secret = {
      {"@type", "secretChat"}, {"id", 4}, {"user_id", 50}, {"state", {{"@type", "secretChatStateReady"}}}};
  const Bumps bumps = bumpsOf({update("updateSecretChat", {{"secret_chat", secret}})}, -9);
  EXPECT_EQ(bumps.list, 1);
  EXPECT_EQ(bumps.chat, 1);
  // Neither group belongs to a cached chat, so only the list counter is looked at. Two group
  // updates in one turn still move it by 1.
  EXPECT_EQ(
      bumpsOf({update("updateSupergroup", {{"supergroup", supergroup(3, false, status("chatMemberStatusMember"))}}),
               update("updateBasicGroup", {{"basic_group", basicGroup(6, status("chatMemberStatusMember"))}})})
          .list,
      1);
  EXPECT_TRUE(account->supergroups.contains(3));
  EXPECT_TRUE(account->basicGroups.contains(6));
}

TEST_F(AccountUpdatesTest, TheReceivePathFillsTheCachesInOrder) {
  const int client = account->client().clientId();
  std::vector<Json> burst;
  // Users come first, then chats, then positions. A position for a chat that is not cached yet is
  // dropped, so finding all 20 chats in the list also proves that the order was kept.
  for (int i = 0; i < 50; ++i) burst.push_back(si::updateUser(si::user({.id = 500 + i, .firstName = "N"})));
  for (int i = 0; i < 20; ++i) burst.push_back(si::updateNewChat(chatWith(600 + i, si::chatTypePrivate(500 + i), 0)));
  for (int i = 0; i < 20; ++i)
    burst.push_back(si::updateChatPosition(600 + i, si::chatPosition(si::chatListMain(), 1 + i)));
  standIn().pushAll(client, burst);
  settle();
  EXPECT_EQ(account->users.size(), 50u);
  const auto list = account->chatList(*td_api::ChatListMain::instance());
  // Twenty chats from the burst plus chat 5. Chat 619 got order 1 + 19 = 20 and chat 600 got order
  // 1, and higher orders come first.
  ASSERT_EQ(list.size(), 21u);
  EXPECT_EQ(list.front()->id, 5) << "order 100 beats 20";
  EXPECT_EQ(list[1]->id, 619);
  EXPECT_EQ(list.back()->id, 600);
}

}  // namespace
}  // namespace norvel

namespace norvel {
namespace {

using namespace testing;

// Chat 7 is supergroup 70 and chat 8 is basic group 70. With the same number on both, a lookup
// that ignored the kind of group would tell the wrong chat.
class GroupUpdatesTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    startAccount();
    apply(si::updateNewChat(chatWith(7, si::chatTypeSupergroup(70, false), 100, 0)));
    apply(si::updateNewChat(chatWith(8, si::chatTypeBasicGroup(70), 90, 0)));
    endTurn();
  }
  // Applies one update in a turn of its own and returns how far the counter of one chat moved. The
  // chat asked about need not be the one the update belongs to.
  std::int64_t chatBumps(std::int64_t chatId, const Json& update) {
    auto& counter = account->chatRevision(ChatId(chatId));
    const std::int64_t before = counter.value();
    apply(update);
    endTurn();
    return counter.value() - before;
  }
};

TEST_F(GroupUpdatesTest, AGroupsUpdateTellsTheWatchersOfItsChatOnly) {
  const Json member = {{"@type", "chatMemberStatusMember"}, {"member_until_date", 0}};
  const Json supergroup = {{"@type", "updateSupergroup"},
                           {"supergroup",
                            {{"@type", "supergroup"},
                             {"id", 70},
                             {"usernames", nullptr},
                             {"date", 0},
                             {"status", member},
                             {"member_count", 3},
                             {"boost_level", 0},
                             {"is_channel", false}}}};
  const Json basic = {{"@type", "updateBasicGroup"},
                      {"basic_group",
                       {{"@type", "basicGroup"},
                        {"id", 70},
                        {"member_count", 3},
                        {"status", member},
                        {"is_active", true},
                        {"upgraded_to_supergroup_id", 0}}}};
  // First seen: nothing shown depends on it yet.
  EXPECT_EQ(chatBumps(7, supergroup), 0);
  EXPECT_EQ(chatBumps(8, basic), 0);
  // A copy, so the first version stays as it was; only the status changes, from member to creator.
  Json promoted = supergroup;
  promoted["supergroup"]["status"] = {
      {"@type", "chatMemberStatusCreator"}, {"custom_title", ""}, {"is_anonymous", false}, {"is_member", true}};
  Json renamed = basic;
  renamed["basic_group"]["member_count"] = 4;
  // The supergroup and the basic group share the number 70 and still tell their own chats.
  EXPECT_EQ(chatBumps(7, promoted), 1);
  // The promoted supergroup was applied one line earlier, so this applies it a second time while
  // watching the basic group's chat.
  EXPECT_EQ(chatBumps(8, promoted), 0) << "the same again changes nothing";
  EXPECT_EQ(chatBumps(8, renamed), 1);
  // Again a repeat, seen from the other side: chat 7 must stay silent about basic group 70.
  EXPECT_EQ(chatBumps(7, renamed), 0);
}

}  // namespace
}  // namespace norvel
