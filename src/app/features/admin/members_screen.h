#pragma once

#include "app/core/async/clock.h"
#include "app/l10n/strings.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

class QLabel;
class QLineEdit;
class QListView;
class QStackedLayout;

namespace norvel {

class ProviderContainer;
class TelegramAccount;

using MemberPtr = std::shared_ptr<const td_api::ChatMember>;

// The page title of a member filter key ("recent", "admins", "restricted", "banned").
QString membersTitle(const Strings& strings, const QString& filter);
// The short label of a member's status at a row's end: owner, admin, restricted, banned or none.
QString memberStatusLabel(const Strings& strings, const td_api::ChatMemberStatus* status);
// The answers the action sheet of `member` offers the account, in order ("message", "promote",
// "dismiss", "tag", "transfer", "restrict", "unban", "ban"); none for the owner, the account
// itself or a chat.
QStringList memberActionKeys(const TelegramAccount& account, const td_api::Chat& chat,
                             const td_api::ChatMember& member);
// The key a member is told apart by in a list: the user id, or the chat id of a chat member.
std::int64_t memberKey(const td_api::ChatMember& member);

// The members shown, in TDLib's order. A new list replaces the old one whole; a further page
// adds the members not listed yet. UI thread only.
class MemberListModel final : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  void reset(std::vector<MemberPtr> members);
  // Appends the members not yet listed; how many were added.
  int append(const std::vector<MemberPtr>& members);
  const MemberPtr& at(int row) const { return members_[static_cast<std::size_t>(row)]; }
  int count() const { return static_cast<int>(members_.size()); }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  std::vector<MemberPtr> members_;
  std::unordered_set<std::int64_t> keys_;
};

// One kind of member of a group or channel, searchable (but the administrators), with the
// administration actions of a tapped member. A supergroup's list comes 200 members a page, the
// next page asked for as the list nears its end; a basic group's comes whole and is searched
// here. Each load replaces the list from its start, and an answer of a load that a newer one
// overtook is dropped. After every action the list is read again.
class MembersScreen final : public QWidget {
 public:
  static constexpr std::int64_t kPageSize = 200;
  static constexpr Clock::Duration kDebounce{350};

  MembersScreen(ProviderContainer& container, const QWidget* context, std::int64_t chatId, QString filter);
  ~MembersScreen() override;

  QLineEdit* searchField() const { return search_; }
  QListView* list() const { return list_; }
  MemberListModel* model() const { return model_; }
  const QString& query() const { return query_; }
  bool loaded() const { return loaded_; }

  // Reads the list again from its start for the current query.
  QCoro::Task<void> load();
  // Asks for the next page of a supergroup's list when there is one and none is on its way.
  void fetchMoreIfNear();
  QCoro::Task<void> memberActions(MemberPtr member);
  QCoro::Task<void> act(MemberPtr member, QString answer);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QCoro::Task<void> loadMore(std::uint64_t generation);
  void onQueryEdited(const QString& text);
  void showState();
  std::shared_ptr<TelegramAccount> account() const;
  std::shared_ptr<const td_api::Chat> chat() const;

  ProviderContainer& container_;
  Clock& clock_;
  std::int64_t chatId_;
  QString filter_;
  QString query_;
  QLineEdit* search_ = nullptr;
  QStackedLayout* stack_ = nullptr;
  QWidget* progress_ = nullptr;
  QLabel* empty_ = nullptr;
  QListView* list_ = nullptr;
  MemberListModel* model_ = nullptr;
  Clock::TimerHandle debounce_;
  std::uint64_t generation_ = 0;
  bool loaded_ = false;
  bool paging_ = false;
  std::int64_t nextOffset_ = 0;
  std::int64_t total_ = 0;
  std::optional<std::int64_t> supergroupId_;
};

}  // namespace norvel
