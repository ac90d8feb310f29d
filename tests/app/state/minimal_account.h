/*
 * Answers the account interface with fixed values, so that a test can build an account from a slot
 * number alone. Lookups give null, empty, zero or false, and downloads do nothing. The counters
 * and state observables are real members, through which a test can drive whatever watches them.
 * With a base that extends Account, a subclass has to supply the pure virtual methods which that
 * base adds.
 */
#pragma once

#include "app/state/shell_inputs.h"

#include <functional>
#include <map>

namespace norvel::test {

// An account of one slot with empty caches, for holders that read only its slot and life.
// `Base` is Account or an interface that extends it.
template <typename Base = Account>
class MinimalAccountOf : public Base {
 public:
  explicit MinimalAccountOf(int slot) : slot_(slot) {}
  int slot() const override { return slot_; }
  Observable<td_api::TdObjectPtr>& authState() override { return auth_; }
  Observable<td_api::TdObjectPtr>& connectionState() override { return connection_; }
  // Has a counter of its own, so a change of users can be signalled without touching the other
  // revisions.
  Counter& usersRevision() override { return users_; }
  // This and the next three methods share one counter: a bump meant for the chat list is also seen
  // as a change of folders, stories and every chat.
  Counter& chatListRevision() override { return counter_; }
  Counter& foldersRevision() override { return counter_; }
  Counter& storiesRevision() override { return counter_; }
  Counter& chatRevision(std::int64_t) override { return counter_; }
  td_api::TdObjectPtr me() const override { return nullptr; }
  td_api::TdObjectPtr user(std::int64_t) const override { return nullptr; }
  td_api::TdObjectPtr chat(std::int64_t) const override { return nullptr; }
  std::int64_t chatId(const td_api::TdObject&) const override { return 0; }
  std::vector<td_api::TdObjectPtr> chatList(const QString&) const override { return {}; }
  int unreadInList(const QString&) const override { return 0; }
  std::vector<td_api::TdObjectPtr> chatFolders() const override { return {}; }
  std::vector<td_api::TdObjectPtr> storyFeed() const override { return {}; }
  td_api::TdObjectPtr privateUser(const td_api::TdObject&) const override { return nullptr; }
  bool isBot(const td_api::TdObject&) const override { return false; }
  bool isGroup(const td_api::TdObject&) const override { return false; }
  bool isChannel(const td_api::TdObject&) const override { return false; }
  int unreadFor(const td_api::TdObject&) const override { return 0; }
  bool isMarkedAsUnread(const td_api::TdObject&) const override { return false; }
  td_api::TdObjectPtr file(std::int32_t) const override { return nullptr; }
  bool isDownloaded(const td_api::TdObject&) const override { return false; }
  void startDownload(std::int32_t) override {}
  // Drops the callback, so it is never called.
  Subscription fileUpdates(std::int32_t, std::function<void(const td_api::TdObjectPtr&)>) override {
    return Subscription();
  }
  QCoro::Task<void> dispose() override {
    // Without a hook the close finishes at once; the check matters because calling an empty
    // std::function throws. An exception from the hook reaches whoever awaits dispose().
    if (onDispose) co_await onDispose();
  }

  // Awaited by dispose(), so a test can hold the close open.
  std::function<QCoro::Task<void>()> onDispose;

 private:
  int slot_;
  Observable<td_api::TdObjectPtr> auth_;
  Observable<td_api::TdObjectPtr> connection_;
  Counter counter_;

 protected:
  // Open to subclasses, which can then signal a change of users themselves.
  Counter users_;
};
using MinimalAccount = MinimalAccountOf<Account>;

}  // namespace norvel::test
