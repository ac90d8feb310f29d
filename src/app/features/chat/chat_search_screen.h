#pragma once

#include "app/core/async/clock.h"
#include "app/features/chat/found_message_rows.h"
#include "app/state/holder_container.h"
#include "app/widgets/painted_delegate.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QListView;
class QStackedLayout;

namespace norvel {

class AppBar;
class DestinationTable;
class TelegramAccount;

// A search result: the sender's avatar (kAvatar, with the online dot), the sender's name on
// one line with the message's chat time at the end (12.5 points, hint colour), and the
// message preview on up to two lines under it; a divider from kDividerIndent to the right.
class FoundMessageDelegate final : public PaintedDelegate {
 public:
  static constexpr int kAvatar = 44;
  static constexpr int kDividerIndent = 72;
  static constexpr double kTimeSize = 12.5;

  FoundMessageDelegate(std::shared_ptr<TelegramAccount> account, QAbstractItemView* view);

 protected:
  void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override;
  QSize measureRow(const QStyleOptionViewItem& option, const QModelIndex& index, int width,
                   const Theme& theme) const override;

 private:
  std::shared_ptr<TelegramAccount> account_;
  RowAvatarPainter* avatars_;
};

// Searches the messages of one chat by text. The field in the bar (17 points, focused when
// shown) starts a search kDebounce after the last change, restarted by each change; Enter
// searches at once. A search sends SearchChatMessages (from message 0, offset 0, kLimit
// results, no filter) for the trimmed text and nothing for an empty one, which clears the
// results. An answer is shown only while the field still holds its query; a failure of the
// query in the field is shown (showError) and clears results of another query, so no shown
// row ever belongs to a query other than the one typed. "nothing_found" stands in the body
// once a search for the text in the field ended empty. A tap on a row closes the page with the
// message id (a qint64). Pushed on the chat's navigator (routes::chat::Search); closing it
// stops a pending search and drops answers still on their way. UI thread only.
class ChatSearchScreen final : public QWidget {
 public:
  static constexpr Clock::Duration kDebounce{350};
  static constexpr int kLimit = 100;
  static constexpr double kFieldSize = 17;

  ChatSearchScreen(ProviderContainer& container, std::int64_t chatId, QWidget* parent = nullptr);
  ~ChatSearchScreen() override;

  std::int64_t chatId() const { return chatId_; }
  QLineEdit* field() const { return field_; }
  QListView* list() const { return list_; }
  FoundMessagesModel* model() const { return model_; }
  BusyBar* busyBar() const { return busyBar_; }
  bool busy() const { return running_ > 0; }
  bool searchPending() const { return static_cast<bool>(timer_); }
  // The ids of the rows shown now, in order.
  std::vector<std::int64_t> shownIds() const;
  // The centred line of the body while no row is shown (empty when the body is blank).
  QString bodyText() const;

  // What a change of the field does: (re)starts the pause before the search.
  void onChanged(const QString& text);
  // Searches for the field's trimmed text now.
  void submit();
  // Closes the page with the message of row `id`.
  void choose(std::int64_t id);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void search(const QString& query);
  static QCoro::Task<void> run(QPointer<ChatSearchScreen> self, std::shared_ptr<TelegramAccount> account,
                               std::int64_t chatId, QString query);
  QString fieldQuery() const;
  void showResults(std::vector<std::shared_ptr<const td_api::Message>> messages, const QString& query);
  void refresh();

  ProviderContainer& container_;
  Clock& clock_;
  std::shared_ptr<TelegramAccount> account_;
  std::int64_t chatId_;
  Clock::TimerHandle timer_;
  int running_ = 0;
  // The query whose answer the rows are, and whether one such answer came.
  QString shownQuery_;
  bool answered_ = false;
  bool focused_ = false;
  AppBar* bar_ = nullptr;
  QLineEdit* field_ = nullptr;
  BusyBar* busyBar_ = nullptr;
  QStackedLayout* body_ = nullptr;
  QLabel* message_ = nullptr;
  QListView* list_ = nullptr;
  FoundMessagesModel* model_ = nullptr;
  FoundMessageDelegate* delegate_ = nullptr;
};

// Registers the search, the scheduled messages and the marked messages of a chat under
// routes::chat::Search, ScheduledMessages and MarkedMessages (the marked messages without a
// chat list every chat's marks).
void addMessageFinderDestinations(DestinationTable& table);

}  // namespace norvel
