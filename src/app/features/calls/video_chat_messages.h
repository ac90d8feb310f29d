#pragma once

#include "app/core/async/subscription.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QAbstractListModel>
#include <QAbstractScrollArea>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStaticText>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class QLabel;
class QLineEdit;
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

// The messages of a call as painted rows over the model, the newest at the bottom: the sender's
// name in bold over the plain text, and "n ⭐" at the row's end for a paid message. A list view
// lays out every row again on each insert; this one measures a row once per message and width
// (the heights stay by message id across a reset), keeps the laid-out texts of the rows it
// painted, and moves the rows below an insert by arithmetic, so a message arriving costs
// measuring it and painting what is in view however long the call has been. Rows put in above
// (older messages) leave what is shown where it was; while the newest row is in view it stays
// in view as rows arrive. Rows that do not fill the view sit at its bottom. A right click asks
// for the row's sheet through customContextMenuRequested, in viewport coordinates. Colours are
// read from the theme at paint time. UI thread.
class GroupCallMessageList final : public QAbstractScrollArea {
 public:
  GroupCallMessageList(const calls::GroupCallSession& session, GroupCallMessagesModel* model,
                       QWidget* parent = nullptr);
  ~GroupCallMessageList() override;

  QString senderOf(const td_api::GroupCallMessage& message) const;
  // "n ⭐", or empty for a free message.
  static QString starsOf(const td_api::GroupCallMessage& message);

  // Where the row is painted now, in viewport coordinates; empty for no such row. Rows are laid
  // out while the list is shown: a hidden list answers as it was last shown.
  QRect rowRect(int row) const;
  // The row under `point` of the viewport, or -1.
  int rowAt(QPoint point) const;
  int contentHeight() const { return tops_.back(); }
  bool atBottom() const;
  void scrollToBottom();
  // How many times a row was measured: what keeping the heights saves shows in a test.
  std::uint64_t measurements() const { return measurements_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  // "n ⭐" laid out, and the room it takes with its gap; no text and no room for a free message.
  struct Stars {
    QStaticText text;
    double width = 0;
  };
  // One row's texts as painted at the current width and text scale.
  struct Painted {
    QString sender;
    QStaticText name;
    const Stars* stars = nullptr;
    std::vector<QStaticText> lines;
  };
  static constexpr std::size_t kMaxPainted = 512;

  int heightOf(const td_api::GroupCallMessage& message) const;
  const Stars& starsOf(const td_api::GroupCallMessage& message, const Theme& theme) const;
  const Painted& paintedOf(const td_api::GroupCallMessage& message, const Theme& theme) const;
  void layOutAll(bool keepBottom);
  void inserted(int first, int last);
  void updateRange();
  // How far down the rows start: rows that do not fill the view sit at its bottom.
  int offset() const;

  const calls::GroupCallSession& session_;
  GroupCallMessagesModel* model_;
  std::vector<int> tops_{0};  // tops_[row] is the row's top; the last one is the rows' height
  bool pending_ = true;       // the rows are to be laid out when the list is shown
  int width_ = -1;
  double scale_ = 0;
  // Mutable: measuring and laying out happen on the way to painting, the rows do not change.
  mutable std::unordered_map<std::int64_t, int> heights_;  // by message id, at width_ and scale_
  mutable std::unordered_map<std::int64_t, Painted> painted_;
  mutable std::unordered_map<std::int64_t, Stars> stars_;  // by the price, at scale_
  mutable std::uint64_t measurements_ = 0;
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

  GroupCallMessageList* list() const { return list_; }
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

 private:
  void refresh();
  // Near the top of what is shown, the older messages come in above, the view kept still.
  void showOlderAtTop(int value);

  QPointer<QWidget> screen_;
  std::shared_ptr<calls::GroupCallSession> session_;
  GroupCallMessagesModel* model_ = nullptr;
  GroupCallMessageList* list_ = nullptr;
  QLabel* empty_ = nullptr;
  QWidget* input_ = nullptr;
  QLineEdit* field_ = nullptr;
  QToolButton* send_ = nullptr;
  QLabel* off_ = nullptr;
  Subscription changes_;
};

}  // namespace norvel
