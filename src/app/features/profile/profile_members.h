#pragma once

#include "app/core/ids.h"
#include "app/state/holder_container.h"
#include "app/widgets/settings_page.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QProgressBar;
class QToolButton;

namespace norvel {

class ProfileMemberListModel;
class ProfileListView;
class SectionHeader;
class ProfileLoadState;
class RelatedChatModel;
class TelegramAccount;
class ViewWatch;

// Adds the users to the chat: one AddChatMember after the other for a basic group, stopping at
// the first refusal; one AddChatMembers for a supergroup. A refusal is shown by guard; the users
// the network did not add are named in a short message ("members_not_added"). Returns when done.
QCoro::Task<void> addChatMembers(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                 std::shared_ptr<const td_api::Chat> chat, std::vector<UserId> userIds);
// Removes the member: in a basic group one BanChatMember does; in a supergroup the ban is
// followed by the status Left, so that the person is not left on the ban list.
QCoro::Task<void> removeChatMember(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                   std::shared_ptr<const td_api::Chat> chat, UserId userId);

// The members at the foot of a group's profile: the caption with the group's member count, an
// "add_members" button for those who may invite, and a painted row per member who is a user in
// the account's cache (avatar with the online dot, name, status, "owner" or "admin"). A tap opens
// the member's private chat; for an administrator a hold removes the member after a
// confirmation (never the own row, never the owner). `onChanged` runs after every add and
// removal, also a refused one. UI thread.
class MemberSection final : public QWidget {
 public:
  MemberSection(ProviderContainer& container, const QWidget* context, QWidget* parent = nullptr);
  ~MemberSection() override;

  void setMembers(std::shared_ptr<const td_api::Chat> chat,
                  std::vector<std::shared_ptr<const td_api::ChatMember>> members, std::function<void()> onChanged);
  QToolButton* addButton() const { return add_; }
  ProfileListView* list() const { return list_; }
  QString caption() const;
  // The user ids of the rows shown, in order.
  std::vector<UserId> shownUsers() const;
  void tap(int row);
  void hold(int row);

 private:
  void rebuild();
  QCoro::Task<void> addMembers();
  QCoro::Task<void> openMember(UserId userId);
  QCoro::Task<void> removeMember(UserId userId);

  ProviderContainer& container_;
  std::shared_ptr<TelegramAccount> account_;
  std::shared_ptr<const td_api::Chat> chat_;
  std::vector<std::shared_ptr<const td_api::ChatMember>> members_;
  std::function<void()> onChanged_;
  QLabel* caption_ = nullptr;
  QToolButton* add_ = nullptr;
  ProfileListView* list_ = nullptr;
  ProfileMemberListModel* model_ = nullptr;
  ViewWatch* watch_ = nullptr;
};

// The chats TDLib finds similar to a channel (only those in the account's cache), and how many
// there are (GetChatSimilarChatCount, not the local count). Released when nobody watches them.
extern const Family<ChatId, AsyncProvider<std::vector<std::shared_ptr<const td_api::Chat>>>> similarChatsProvider;
extern const Family<ChatId, AsyncProvider<std::int64_t>> similarChatCountProvider;

// The strip of channels similar to a channel: a caption ("similar_channels", with " · " and
// the network's count when it exceeds the channels listed) and a sideways row of avatars with
// titles. Nothing while it loads, after a failure, or for none. A tap tells TDLib which one was
// opened (not awaited) and opens it. UI thread.
class SimilarChannels final : public QWidget {
 public:
  static constexpr int kStripHeight = 112;
  static constexpr int kItemWidth = 80;
  static constexpr int kItemGap = 8;
  static constexpr int kAvatar = 56;

  SimilarChannels(ProviderContainer& container, const QWidget* context, QWidget* parent = nullptr);
  // The channel whose similar ones are shown; 0 shows nothing.
  void setChat(ChatId chatId);
  QString caption() const;
  std::vector<ChatId> shownChats() const;
  void tap(int row);

 private:
  ProviderContainer& container_;
  ChatId chatId_;
  std::shared_ptr<TelegramAccount> account_;
  QLabel* caption_ = nullptr;
  ProfileListView* strip_ = nullptr;
  RelatedChatModel* model_ = nullptr;
  ViewWatch* watch_ = nullptr;
};

// The groups the user and the signed-in user are both in: the first 100, fetched once when the
// page opens. A spinner until the answer, "err_GENERIC" on any failure, "nothing_here" for none,
// else a row per chat (avatar and title); a tap opens the chat. UI thread.
class CommonGroupsScreen final : public SettingsPage {
 public:
  CommonGroupsScreen(ProviderContainer& container, const QWidget* context, UserId userId);
  ~CommonGroupsScreen() override;

  // "loading", "error", "empty" or "list".
  QString showing() const;
  std::vector<ChatId> shownChats() const;
  ProfileListView* list() const { return list_; }

 private:
  QCoro::Task<void> load();

  ProviderContainer& container_;
  UserId userId_;
  std::shared_ptr<TelegramAccount> account_;
  ProfileLoadState* state_ = nullptr;
  ProfileListView* list_ = nullptr;
  RelatedChatModel* model_ = nullptr;
};

}  // namespace norvel
