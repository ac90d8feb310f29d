#pragma once

#include "app/state/providers.h"
#include "tdlib_ex/td_api.h"

#include <map>
#include <memory>

namespace norvel::testing {

// An account that is its cached chats and users, for the views that show them.
class ViewsAccount final : public Account {
 public:
  int slot() const override { return 1; }
  Observable<td_api::TdObjectPtr>& authState() override { return state; }
  Observable<td_api::TdObjectPtr>& connectionState() override { return state; }
  Counter& usersRevision() override { return users_; }
  Counter& chatListRevision() override { return counter; }
  Counter& foldersRevision() override { return counter; }
  Counter& storiesRevision() override { return counter; }
  Counter& chatRevision(std::int64_t) override { return counter; }
  td_api::TdObjectPtr me() const override { return user(myId); }
  td_api::TdObjectPtr user(std::int64_t id) const override {
    auto it = users.find(id);
    return it == users.end() ? nullptr : it->second;
  }
  td_api::TdObjectPtr chat(std::int64_t id) const override {
    auto it = chats.find(id);
    return it == chats.end() ? nullptr : it->second;
  }
  std::int64_t chatId(const td_api::TdObject& chat) const override { return static_cast<const td_api::Chat&>(chat).id; }
  std::vector<td_api::TdObjectPtr> chatList(const QString&) const override { return {}; }
  int unreadInList(const QString&) const override { return 0; }
  std::vector<td_api::TdObjectPtr> chatFolders() const override { return {}; }
  std::vector<td_api::TdObjectPtr> storyFeed() const override { return {}; }
  td_api::TdObjectPtr privateUser(const td_api::TdObject& object) const override {
    const auto& chat = static_cast<const td_api::Chat&>(object);
    if (const auto* type = dynamic_cast<const td_api::ChatTypePrivate*>(chat.type.get())) return user(type->userId);
    return nullptr;
  }
  bool isBot(const td_api::TdObject& object) const override {
    return dynamic_cast<const td_api::UserTypeBot*>(static_cast<const td_api::User&>(object).type.get()) != nullptr;
  }
  bool isGroup(const td_api::TdObject&) const override { return false; }
  bool isChannel(const td_api::TdObject&) const override { return false; }
  int unreadFor(const td_api::TdObject&) const override { return 0; }
  bool isMarkedAsUnread(const td_api::TdObject&) const override { return false; }
  td_api::TdObjectPtr file(std::int32_t) const override { return nullptr; }
  bool isDownloaded(const td_api::TdObject&) const override { return false; }
  void startDownload(std::int32_t) override {}
  Subscription fileUpdates(std::int32_t, std::function<void(const td_api::TdObjectPtr&)>) override { return {}; }
  QCoro::Task<void> dispose() override { co_return; }

  // Adds a user (online or not, a bot or not) and its private chat of the same id.
  void addPerson(std::int64_t id, std::string first, std::string last, bool online, bool bot = false) {
    auto user = std::make_shared<td_api::User>();
    user->id = id;
    user->firstName = std::move(first);
    user->lastName = std::move(last);
    if (online) user->status = std::make_shared<td_api::UserStatusOnline>(4'000'000'000);  // until 2096
    if (bot) user->type = std::make_shared<td_api::UserTypeBot>();
    users[id] = user;
    auto chat = std::make_shared<td_api::Chat>();
    chat->id = id;
    chat->title = user->firstName + (user->lastName.empty() ? "" : " " + user->lastName);
    chat->type = std::make_shared<td_api::ChatTypePrivate>(id);
    chats[id] = chat;
  }
  void addGroup(std::int64_t id, std::string title) {
    auto chat = std::make_shared<td_api::Chat>();
    chat->id = id;
    chat->title = std::move(title);
    chat->type = std::make_shared<td_api::ChatTypeBasicGroup>(-id);
    chats[id] = chat;
  }

  std::int64_t myId = 0;
  std::map<std::int64_t, td_api::TdObjectPtr> users;
  std::map<std::int64_t, td_api::TdObjectPtr> chats;
  Observable<td_api::TdObjectPtr> state;
  Counter counter;

 private:
  Counter users_;
};

// Overrides that make `account` the ready account of a container.
inline std::vector<Override> viewsAccountOverrides(const std::shared_ptr<ViewsAccount>& account) {
  return {telegramProvider.overrideWithValue(account)};
}

}  // namespace norvel::testing
