#pragma once

#include "app/core/ids.h"
#include "app/state/holder_container.h"
#include "app/widgets/settings_page.h"
#include "app/widgets/settings_row.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QListView;
class QToolButton;

namespace norvel {

class TelegramAccount;

// The usernames of one list of the usernames page: each "@" and the name with its switch (on
// for the active list). The active list is dragged into order; a finished drag reports the
// moved name's old row and its row in the new order. UI thread.
class UsernameListModel final : public QAbstractListModel {
 public:
  using OnMoved = std::function<void(int from, int to)>;
  UsernameListModel(bool active, OnMoved onMoved, QObject* parent = nullptr);

  void setNames(const QStringList& names);
  const QStringList& names() const { return names_; }
  bool active() const { return active_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
  bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count, const QModelIndex& destinationParent,
                int destinationChild) override;

 private:
  bool active_;
  OnMoved onMoved_;
  QStringList names_;
};

// Switches the usernames of the user (no supergroup id) or of a supergroup on and off and puts
// the active ones in order. It starts from the usernames it is given and changes its lists only
// after its own requests: a name switched on goes to the end of the active list, one switched
// off to the end of the disabled list; a drag moves the name at once and puts the earlier order
// back when TDLib refuses it. For a supergroup with active names the bar offers to turn them
// all off. Each request goes through guard; nothing changes after the page is closed. UI thread.
class UsernamesScreen final : public SettingsPage {
 public:
  UsernamesScreen(std::shared_ptr<TelegramAccount> account, const td_api::Usernames* usernames,
                  std::optional<std::int64_t> supergroupId, const QWidget* context);

  const QStringList& active() const { return active_; }
  const QStringList& disabled() const { return disabled_; }
  QListView* activeList() const { return activeList_; }
  QListView* disabledList() const { return disabledList_; }
  // The bar's "usernames_disable_all" button (hidden unless a supergroup has active names).
  QToolButton* disableAllButton() const { return disableAll_; }

  // What a tap on a row's switch and a finished drag start.
  QCoro::Task<void> toggle(QString username, bool on);
  QCoro::Task<void> reorder(int from, int to);
  QCoro::Task<void> disableAll();

 private:
  void showLists();

  std::shared_ptr<TelegramAccount> account_;
  std::optional<std::int64_t> supergroupId_;
  QStringList active_;
  QStringList disabled_;
  UsernameListModel* activeModel_ = nullptr;
  UsernameListModel* disabledModel_ = nullptr;
  QListView* activeList_ = nullptr;
  QListView* disabledList_ = nullptr;
  QToolButton* disableAll_ = nullptr;
};

// The hours to wait before TDLib allows a transfer, from its `retry_after` seconds: rounded up,
// at least 1.
int transferWaitHours(std::int64_t retryAfterSeconds);

// Hands the ownership of `chatId` to `newOwnerId`: TDLib's check first (a password too new, a
// session too new or no password at all is said in a dialog of its own, and ends there), the
// confirmation naming the new owner, then the two-step password, which goes only into
// TransferChatOwnership and is never logged. True when TDLib accepted the transfer.
QCoro::Task<bool> transferOwnership(QWidget* context, std::shared_ptr<TelegramAccount> account, ChatId chatId,
                                    UserId newOwnerId);

// Asks for the two-step password in a hidden field ("password"), focused at once: the text
// exactly as typed on "ok" (not trimmed, possibly empty; the field keeps no copy), nothing on
// "cancel" or a dismissal.
QCoro::Task<std::optional<QString>> askTransferPassword(QWidget* context);

// Proposes a birthday to the contact `userId`: a day picker from 1 January 1900 to today,
// opened on 1 January twenty years back; "birthday_suggested" once TDLib took it.
QCoro::Task<void> suggestBirthdate(QWidget* context, std::shared_ptr<TelegramAccount> account, UserId userId);

// The stars that `userId` has paid the current user for messages; 0 when TDLib refuses to say.
// Follows the account; released when nobody watches it.
extern const Family<UserId, AsyncProvider<std::int64_t>> paidMessageRevenueProvider;

// The information row "paid_revenue_from" with a gold star: shown while the page wants it and
// the user has paid the current user anything. A tap does nothing. UI thread.
class PaidRevenueTile final : public SettingsRow {
 public:
  PaidRevenueTile(ProviderContainer& container, QWidget* parent = nullptr);
  // The user whose payments it shows; 0 hides the row.
  void setUser(UserId userId);

 private:
  void follow();

  ProviderContainer& container_;
  UserId userId_;
  QObject* watch_ = nullptr;
};

// Lets `userId` write without paying stars, after a dialog that may also refund what was paid
// ("refund_paid_messages", off at first). True when TDLib accepted it.
QCoro::Task<bool> allowFreeMessages(QWidget* context, std::shared_ptr<TelegramAccount> account, UserId userId);

}  // namespace norvel
