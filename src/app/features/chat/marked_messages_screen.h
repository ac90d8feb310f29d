#pragma once

#include "app/features/chat/found_message_rows.h"
#include "app/state/holder_container.h"
#include "app/widgets/painted_delegate.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QString>
#include <QWidget>

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <utility>
#include <vector>

class QLabel;
class QListView;
class QStackedLayout;

namespace norvel {

class AppBar;
class TelegramAccount;

// The marked messages of one chat fetched together: the chat and its shown mark ids in list
// order, written in decimal and joined with ",".
struct MarkedBatchKey {
  std::int64_t chatId = 0;
  QString ids;
  friend auto operator<=>(const MarkedBatchKey& a, const MarkedBatchKey& b) {
    if (auto order = a.chatId <=> b.chatId; order != 0) return order;
    return QString::compare(a.ids, b.ids) <=> 0;
  }
  friend bool operator==(const MarkedBatchKey&, const MarkedBatchKey&) = default;
};
std::ostream& operator<<(std::ostream& out, const MarkedBatchKey& key);

// The messages of a batch that still exist, by id.
using MarkedBatch = std::shared_ptr<const std::map<std::int64_t, std::shared_ptr<const td_api::Message>>>;
// One GetMessages for the key's chat and ids, in the order of the ids text; a TDLib failure
// gives an empty batch (every mark of it reads as deleted), any other failure is the holder's
// error. Dropped once nothing watches it.
extern const Family<MarkedBatchKey, AsyncProvider<MarkedBatch>> markedBatchProvider;

// One shown mark. `id` mixes the chat and message ids (message ids repeat across chats).
struct MarkedRow {
  std::int64_t id = 0;
  std::int64_t chatId = 0;
  std::int64_t messageId = 0;
  QString ids;  // the batch key's ids text of its chat
  bool operator==(const MarkedRow&) const = default;
};
// The rows of `marks` (newest first) in their order, only those of `chatId` when given, each
// with the ids text of its chat's shown marks.
std::vector<MarkedRow> markedRows(const std::vector<std::pair<std::int64_t, std::int64_t>>& marks,
                                  std::optional<std::int64_t> chatId);

using MarkedMessagesModel = PlainRowsModel<MarkedRow>;

class MarkedMessagesScreen;

// A mark: the chat's avatar (kAvatar, with the online dot), the chat title on one line, and on
// up to two lines the message preview, "deleted_message" when its batch lacks it, or "…" while
// the batch loads or after it failed; the star button (primary colour, tooltip
// "unmark_message") at the end.
class MarkedMessageDelegate final : public PaintedDelegate {
 public:
  static constexpr int kAvatar = 46;
  static constexpr int kStarWidth = 52;
  MarkedMessageDelegate(const MarkedMessagesScreen& screen, QAbstractItemView* view);
  static QRect starRect(const QRect& row);
  // The first and second line of a row as they read now.
  QString titleOf(const MarkedRow& row, const QWidget* context) const;
  QString subtitleOf(const MarkedRow& row, const QWidget* context) const;

  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

 protected:
  void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override;
  QSize measureRow(const QStyleOptionViewItem& option, const QModelIndex& index, int width,
                   const Theme& theme) const override;

 private:
  const MarkedMessagesScreen& screen_;
  RowAvatarPainter* avatars_;
};

// The messages the user marked, newest mark first: one chat's (`chatId` given) or every
// chat's, titled "marked_messages", "marked_empty" centred when none is left. The batches of
// the chats whose rows are built (in the viewport or within kLookAhead of it) are watched
// under their keys; when every row of a chat scrolled away its batch is kept only while it is
// among the kKeptBatches built most recently, so marks of many chats mixed down the list cost
// one GetMessages per chat on a scroll to the end, and memory stays bounded. A change of a
// chat's marks changes its key: the old batch goes at once and the new one is fetched. The star
// unmarks; a tap on a row closes the page with the message id (a qint64) when the page has a
// chat, else opens that chat at the message. Opened from the chat menu and the home drawer
// (routes::chat::MarkedMessages). UI thread only.
class MarkedMessagesScreen final : public QWidget {
 public:
  static constexpr int kLookAhead = 400;  // logical pixels above and below the viewport
  static constexpr std::size_t kKeptBatches = 64;

  MarkedMessagesScreen(ProviderContainer& container, std::optional<std::int64_t> chatId, QWidget* parent = nullptr);
  ~MarkedMessagesScreen() override;

  const std::optional<std::int64_t>& chatId() const { return chatId_; }
  ProviderContainer& container() const { return container_; }
  TelegramAccount* account() const { return account_.get(); }
  QListView* list() const { return list_; }
  MarkedMessagesModel* model() const { return model_; }
  MarkedMessageDelegate* delegate() const { return delegate_; }
  // The batch keys watched now.
  std::set<MarkedBatchKey> watchedBatches() const;
  // The batch of a watched key; nothing for a key not watched.
  std::optional<AsyncValue<MarkedBatch>> batch(const MarkedBatchKey& key) const;
  // The centred text while no mark is shown, else empty.
  QString emptyText() const;

  // What a tap on the row of mark (chat, message) does, and a tap on its star.
  void tap(std::int64_t chatId, std::int64_t messageId);
  void unmark(std::int64_t chatId, std::int64_t messageId);
  // Watches the batches of the rows built now and lets the others go.
  void followBatches();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild(const std::vector<std::pair<std::int64_t, std::int64_t>>& marks);

  ProviderContainer& container_;
  std::shared_ptr<TelegramAccount> account_;
  std::optional<std::int64_t> chatId_;
  struct Watched {
    ProviderContainer::Subscription subscription;
    std::uint64_t builtAt = 0;  // the followBatches pass that last built a row of it
  };
  std::map<MarkedBatchKey, Watched> batches_;
  std::uint64_t pass_ = 0;
  AppBar* bar_ = nullptr;
  QStackedLayout* body_ = nullptr;
  QLabel* empty_ = nullptr;
  QListView* list_ = nullptr;
  MarkedMessagesModel* model_ = nullptr;
  MarkedMessageDelegate* delegate_ = nullptr;
};

}  // namespace norvel
