#pragma once

#include "app/core/async/subscription.h"
#include "app/widgets/painted_delegate.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QListView;
class QToolButton;

namespace norvel {

namespace calls {
class GroupCallSession;
}

// The newest text messages of a call, oldest first, as the session keeps them: the last
// kFirstRows of them at first, more older ones as showOlder asks. A sync that only adds messages
// at the end inserts just those rows, in one insert; any other change (a deletion) sets the rows
// anew, as many as were shown. A long call's stream so costs one row per message, and the view
// lays out only the rows shown, not the whole call. The id role is the message id. UI thread.
class GroupCallMessagesModel final : public QAbstractListModel {
 public:
  using MessagePtr = std::shared_ptr<const td_api::GroupCallMessage>;
  static constexpr int IdRole = Qt::UserRole;
  static constexpr int kFirstRows = 200;

  explicit GroupCallMessagesModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

  void sync(const std::vector<MessagePtr>& messages);
  // Puts up to `count` older messages of `messages` (what sync last saw) before the first row;
  // the rows put in, 0 when every message is shown.
  int showOlder(const std::vector<MessagePtr>& messages, int count);
  // Messages older than the first row.
  bool hasOlder() const { return first_ > 0; }
  const MessagePtr& at(int row) const { return rows_.at(static_cast<std::size_t>(row)); }
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  std::vector<MessagePtr> rows_;
  std::size_t first_ = 0;  // the position of rows_.front() among the session's messages
};

// A message: the sender's name in bold over the plain text, and "n ⭐" at the row's end for a
// paid message. Sizes are kept per message.
class GroupCallMessageDelegate final : public PaintedDelegate {
 public:
  GroupCallMessageDelegate(const calls::GroupCallSession& session, QAbstractItemView* view);
  QString senderOf(const td_api::GroupCallMessage& message) const;
  // "n ⭐", or empty for a free message.
  static QString starsOf(const td_api::GroupCallMessage& message);

 protected:
  void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                const UiTheme& theme) const override;
  QSize measureRow(const QStyleOptionViewItem& option, const QModelIndex& index, int width,
                   const UiTheme& theme) const override;

 private:
  const calls::GroupCallSession& session_;
};

// The messages panel of a call, the content of a bottom sheet 60 % of the window high: the
// messages with the newest at the bottom ("video_chat_messages_empty" without any), and the
// field of at most 128 characters with the send button while the user may write
// (can_send_messages, and messages allowed or the right to manage the call), else the line
// "video_chat_messages_off". It follows the session while open. A right click (a long press) on
// a message the user may delete opens the message sheet. UI thread.
class VideoChatMessagesPanel final : public QWidget {
 public:
  static constexpr int kMaxLength = 128;

  VideoChatMessagesPanel(QWidget* screen, std::shared_ptr<calls::GroupCallSession> session, QWidget* parent = nullptr);
  ~VideoChatMessagesPanel() override;

  QListView* list() const { return list_; }
  GroupCallMessagesModel* model() const { return model_; }
  QLineEdit* field() const { return field_; }
  QToolButton* sendButton() const { return send_; }
  QLabel* offLine() const { return off_; }
  QLabel* emptyLine() const { return empty_; }
  bool inputOffered() const;

  // Sends the trimmed field text; the field is emptied only when TDLib took it.
  QCoro::Task<void> send();
  // The sheet of one message: "delete", "delete_all_from_user" with the right to delete every
  // message, and the "report_spam" box; nothing when neither the message nor the call allows it.
  QCoro::Task<void> messageMenu(std::shared_ptr<const td_api::GroupCallMessage> message);

  QSize sizeHint() const override;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void anchorToBottom(bool follow);
  // Near the top of what is shown, the older messages come in above, the view kept still.
  void showOlderAtTop(int value);

  QPointer<QWidget> screen_;
  std::shared_ptr<calls::GroupCallSession> session_;
  QListView* list_ = nullptr;
  GroupCallMessagesModel* model_ = nullptr;
  GroupCallMessageDelegate* delegate_ = nullptr;
  QLabel* empty_ = nullptr;
  QWidget* input_ = nullptr;
  QLineEdit* field_ = nullptr;
  QToolButton* send_ = nullptr;
  QLabel* off_ = nullptr;
  Subscription changes_;
};

}  // namespace norvel
