#pragma once

#include "app/features/chat/chat_message_model.h"
#include "app/features/chat/chat_screen.h"
#include "app/features/chat/message_list_view.h"
#include "app/features/home/home_list_window.h"
#include "app/features/home/open_chat.h"
#include "app/routes/home.h"
#include "app/state/history/chat_history.h"
#include "app/state/preferences.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/chat_list_keys.h"
#include "app/widgets/destinations.h"
#include "support/await_task.h"
#include "td_stand_in/scripted_history.h"
#include "td_stand_in/td_json_builders.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <functional>
#include <set>
#include <string>
#include <utility>

namespace norvel::testing {

namespace si = stand_in;
using si::Json;

// Unix seconds of a local time, as the day pills read them.
inline std::int32_t localTime(int day, int hour, int minute) {
  return static_cast<std::int32_t>(QDateTime(QDate(2026, 3, day), QTime(hour, minute)).toSecsSinceEpoch());
}

// TDLib's JSON carries 64-bit integers as text or as numbers.
using stand_in::int64Of;

// A message id as TDLib gives server messages.
constexpr std::int64_t serverId(std::int64_t n) { return n << 20; }

// The home fixture with the chat screen registered and chats given histories of the test's
// own, paged as TDLib pages them.
struct ChatWindow : HomeListWindow {
  si::ScriptedHistory history;

  static std::vector<Override> withChatScreen(std::vector<Override> extra = {}) {
    auto table = std::make_shared<DestinationTable>();
    addChatDestinations(*table);
    // A chat that a message's content names opens as the home opens chats.
    table->add<routes::home::OpenChat>([](RouteRequest<routes::home::OpenChat> request) -> QCoro::Task<void> {
      openChat(request.from, request.route.chat, request.route.message);
      co_return;
    });
    // The settings in a file of their own, as main keeps them.
    auto folder = std::make_shared<QTemporaryDir>();
    auto preferences = Preferences::open(folder->filePath(QStringLiteral("preferences.json")));
    extra.push_back(destinationTableProvider.overrideWithValue(std::shared_ptr<const DestinationTable>(table)));
    extra.push_back(sharedPreferencesProvider.overrideWith([folder, preferences](Ref&) { return preferences; }));
    return extra;
  }

  // `extra`: overrides of the test's own (the screen's slots, a player).
  explicit ChatWindow(std::vector<Override> extra = {}) : HomeListWindow({}, {}, withChatScreen(std::move(extra))) {
    while (test::awaitTask(account->loadChats(chatListFromKey("main"), 100))) settle(1);
  }

  // A chat of the fixture whose type is `type` ("chatTypeBasicGroup", ...), read, and none of
  // the special ones; `skip` others of the kind first.
  std::int64_t pickChat(const std::string& type, int skip = 0) const {
    for (const Json& chat : home.script().chats) {
      const std::int64_t id = int64Of(chat["id"]);
      if (chat["type"].value("@type", "") != type || chat.value("unread_count", 0) != 0) continue;
      if (id == home.savedMessagesChatId() || id == fixtures::HomeAccount::serviceChatId) continue;
      if (type == "chatTypeSupergroup" && chat["type"].value("is_channel", false)) continue;
      if (skip-- > 0) continue;
      return id;
    }
    return 0;
  }
  std::int64_t pickChannel() const {
    for (const Json& chat : home.script().chats) {
      if (chat["type"].value("@type", "") == "chatTypeSupergroup" && chat["type"].value("is_channel", false) &&
          chat.value("unread_count", 0) == 0) {
        return int64Of(chat["id"]);
      }
    }
    return 0;
  }

  // A private chat of the fixture with a bot (`bot` true) or with a person, and its user; none
  // of the special ones (saved messages, the service chat, a deleted account, the login-code
  // sender). {0, 0} when the fixture has none.
  std::pair<std::int64_t, std::int64_t> privateChat(bool bot) const {
    std::set<std::int64_t> bots;
    for (const Json& user : home.script().users) {
      if (user["type"].value("@type", "") == "userTypeBot") bots.insert(int64Of(user["id"]));
    }
    for (const Json& chat : home.script().chats) {
      if (chat["type"].value("@type", "") != "chatTypePrivate") continue;
      const std::int64_t id = int64Of(chat["id"]);
      const std::int64_t user = int64Of(chat["type"]["user_id"]);
      if (id == home.savedMessagesChatId() || id == fixtures::HomeAccount::serviceChatId ||
          id == home.deletedAccountChatId() || user == ChatScreen::kLoginCodeSender) {
        continue;
      }
      if (bots.contains(user) == bot && account->chats.value(id)) return {id, user};
    }
    return {0, 0};
  }

  // The fixture's `i`-th user with a name, neither the account's own nor the login-code sender.
  std::int64_t person(int i) const {
    for (const Json& user : home.script().users) {
      const std::int64_t id = int64Of(user["id"]);
      if (id == home.myId() || id == ChatScreen::kLoginCodeSender) continue;
      if (user["type"].value("@type", "") != "userTypeRegular") continue;
      if (user.value("first_name", "").empty() || i-- > 0) continue;
      return id;
    }
    return home.myId() + 1;
  }

  // Replaces the chats' histories with `history` (from now on).
  void installHistory() { history.install(td.standIn()); }

  // The chat read up to `lastReadId` with `unread` messages after it; `withLastMessage` first
  // names the history's newest message as the chat's last one (the order the account gets them
  // in at a sign-in).
  void markRead(std::int64_t chatId, std::int64_t lastReadId, int unread, bool withLastMessage = false) {
    if (withLastMessage) {
      test::StandInAccounts::apply(*account, {{"@type", "updateChatLastMessage"},
                                              {"chat_id", chatId},
                                              {"last_message", history.messages[chatId].back()},
                                              {"positions", Json::array()}});
    }
    test::StandInAccounts::apply(*account, {{"@type", "updateChatReadInbox"},
                                            {"chat_id", chatId},
                                            {"last_read_inbox_message_id", lastReadId},
                                            {"unread_count", unread}});
  }

  // `count` text messages of one sender from server id 1 on, a minute apart.
  void fill(std::int64_t chatId, int count, std::int64_t sender = 0) {
    auto& list = history.messages[chatId];
    const std::int64_t from = static_cast<std::int64_t>(list.size()) + 1;
    for (std::int64_t n = from; n < from + count; ++n) {
      list.push_back(si::message({.id = serverId(n),
                                  .chatId = chatId,
                                  .senderUserId = sender ? sender : home.myId() + 1,
                                  .date = localTime(10, 8, 0) + static_cast<std::int32_t>(n * 60),
                                  .text = "message " + std::to_string(n)}));
    }
  }

  // The getChatHistory requests of the chat sent so far: (from_message_id, offset).
  std::vector<std::pair<std::int64_t, int>> historyRequests(std::int64_t chatId) const {
    std::vector<std::pair<std::int64_t, int>> out;
    for (const auto& r : td.standIn().requests(0, "getChatHistory")) {
      if (int64Of(r.request["chat_id"]) != chatId) continue;
      out.emplace_back(int64Of(r.request["from_message_id"]), r.request.value("offset", 0));
    }
    return out;
  }
  // The message ids of each ViewMessages of the chat, in the order sent.
  std::vector<std::set<std::int64_t>> viewed(std::int64_t chatId) const {
    std::vector<std::set<std::int64_t>> out;
    for (const auto& r : td.standIn().requests(0, "viewMessages")) {
      if (int64Of(r.request["chat_id"]) != chatId) continue;
      std::set<std::int64_t> ids;
      for (const Json& id : r.request["message_ids"]) ids.insert(int64Of(id));
      out.push_back(std::move(ids));
    }
    return out;
  }
  int requestCount(const std::string& type, std::int64_t chatId) const {
    int n = 0;
    for (const auto& r : td.standIn().requests(0, type)) n += int64Of(r.request["chat_id"]) == chatId;
    return n;
  }

  ChatScreen* openScreen(std::int64_t chatId, QSize size = {480, 800},
                         std::optional<std::int64_t> messageId = std::nullopt) {
    auto* screen = show(
        new ChatScreen(*container, ChatId(chatId), messageId ? std::optional<MessageId>(*messageId) : std::nullopt),
        size);
    settle();
    return screen;
  }
};

}  // namespace norvel::testing
