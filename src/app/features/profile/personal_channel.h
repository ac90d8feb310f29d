#pragma once

#include "app/core/ids.h"
#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace norvel {

class Strings;
class SettingsRow;
class TelegramAccount;

// The latest posts (at most three, TDLib's order) of the personal channel of a user by id.
// Follows the account; released when nobody watches it.
extern const Family<UserId, AsyncProvider<std::vector<std::shared_ptr<const td_api::Message>>>> personalPostsProvider;

// Picks the user's personal channel among TDLib's suitable chats and sets it ("done" on
// success); with a personal channel now the sheet also offers to remove it (chat id 0).
// Dismissing the sheet sends nothing. UI thread.
QCoro::Task<void> pickPersonalChannel(QWidget* context, std::shared_ptr<TelegramAccount> account, bool hasChannel);

// The line under the profile link saying when it expires; nothing for a link that does not.
std::optional<QString> profileLinkExpiry(const td_api::UserLink& link, const Strings& strings);

// Shows the user's own profile link with "copy" (the clipboard and "copied") and "share"
// (the system's share of the text). UI thread.
QCoro::Task<void> shareMyProfileLink(QWidget* context, std::shared_ptr<TelegramAccount> account);

// The card of another user's personal channel: the channel's row (its avatar and title, or
// "personal_channel" while the chat is not known) opening it, and one row per latest post
// opening the channel at it. A post list that is loading or failed shows the channel row alone.
// Follows the account, the chat and the posts. UI thread.
class PersonalChannelCard final : public QWidget {
 public:
  PersonalChannelCard(ProviderContainer& container, UserId userId, ChatId chatId, QWidget* parent = nullptr);

  ChatId chatId() const { return chatId_; }
  SettingsRow* channelRow() const { return channel_; }
  // The post rows shown now, in order.
  std::vector<SettingsRow*> postRows() const;

 private:
  void show(TelegramAccount& account, const td_api::Chat* chat,
            const std::vector<std::shared_ptr<const td_api::Message>>& posts);

  ProviderContainer& container_;
  UserId userId_;
  ChatId chatId_;
  SettingsRow* channel_ = nullptr;
  std::vector<SettingsRow*> posts_;
  std::vector<MessageId> postIds_;
};

}  // namespace norvel
