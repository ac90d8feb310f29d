#pragma once

#include "app/core/async/subscription.h"
#include "app/core/ids.h"
#include "app/state/holder_container.h"
#include "app/state/telegram/chat_list_snapshot.h"
#include "app/widgets/list_model_base.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

namespace norvel {

// What the archive row at the top of the main list shows: the first archived chats (for its
// subtitle) and how many archived chats have unread messages. Immutable once made.
struct ArchiveSummary {
  std::vector<std::shared_ptr<const td_api::Chat>> head;
  int unread = 0;
  bool operator==(const ArchiveSummary&) const = default;
};

// One row of a chat list: a chat, or the archive row at the top of the main list. Rows compare
// equal while the chat did not change: the cached Chat is replaced on every change. What a row
// reads at paint time besides (chat actions, names) repaints the view without a row change.
// `chat` points at a chat the listing the model shows keeps alive, `archive` into the model's
// summary: a row owns nothing and is copied as plain bytes (with 10,000 rows an owning
// pointer would touch every chat on every rebuild, and moving rows would cost a call each).
struct ChatRow {
  ChatId id;
  const td_api::Chat* chat = nullptr;       // null for the archive row
  const ArchiveSummary* archive = nullptr;  // the archive row's; null for a chat
  bool selected = false;
  bool operator==(const ChatRow&) const = default;
};
static_assert(std::is_trivially_copyable_v<ChatRow>);

// The rows of one chat-list key: the chats chatListProvider gives in list order, after the
// archive row when `showArchiveRow` and the archive is not empty; the open chat's row is
// selected. Rebuilt (merged, once per burst) when the list, the archive or the open chat
// change; never resets. Owned by its view; UI thread.
class ChatListModel final : public RowListModel<ChatRow> {
  Q_OBJECT

 public:
  static constexpr ChatId kArchiveRowId = ChatId(std::numeric_limits<std::int64_t>::min());
  static constexpr int kArchiveHead = 4;

  ChatListModel(ProviderContainer& container, Clock& clock, QString listKey, bool showArchiveRow,
                QObject* parent = nullptr);
  ~ChatListModel() override;

  const QString& listKey() const { return listKey_; }
  bool hasArchiveRow() const { return !rows().empty() && rows().front().id == kArchiveRowId; }
  // Neither a chat nor the archive row.
  bool isEmpty() const { return rows().empty(); }
  // The number of chats listed (the archive row left out).
  int chatCount() const { return static_cast<int>(rows().size()) - (hasArchiveRow() ? 1 : 0); }
  // What Qt::AccessibleTextRole answers for a row (the view knows the texts).
  void setAccessibleText(std::function<QString(const ChatRow&)> describe) { describe_ = std::move(describe); }

 protected:
  void rebuild() override;
  QVariant rowData(const ChatRow& row, int role) const override;

 private:
  void followAccount();

  ProviderContainer& container_;
  QString listKey_;
  bool showArchiveRow_;
  std::shared_ptr<const void> shown_;              // keeps the chats the rows point to alive
  std::shared_ptr<const ArchiveSummary> archive_;  // what the archive row points to
  std::vector<ProviderContainer::Subscription> watches_;
  Subscription listChanges_;  // the account's list counter
  std::function<QString(const ChatRow&)> describe_;
};

}  // namespace norvel
