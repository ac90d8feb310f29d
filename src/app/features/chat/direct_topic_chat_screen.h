#pragma once

#include "app/core/async/observable.h"
#include "app/features/chat/topic_screen_parts.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QListView;
class QPlainTextEdit;
class QStackedLayout;
class QToolButton;

namespace norvel {

class Avatar;
class ChatTitleView;
class ProviderContainer;
class Strings;
class TelegramAccount;

// The header line of a suggested post: "suggested_post", the price and the state, joined by
// " · ".
QString suggestedPostHeader(const td_api::SuggestedPostInfo& info, const Strings& strings);

// One topic of a channel's direct-messages group as its administrator sees it: the newest 100
// messages of the topic as short previews (outgoing on the right), each suggested post with its
// bar (approve, decline with a comment, counter-offer in Stars), a reply field that sends into
// the topic, and a jump to a day that highlights the message found.
//
// It reloads the newest page on every new message of this topic. Loads started by updates,
// actions and jumps may overlap: only the answer of the load started last is shown. The reply
// field keeps its text until the message was sent; a failed send shows the error and leaves the
// text in place.
//
// Pushed as a page over the topics list; UI thread only.
class DirectTopicChatScreen final : public QWidget {
 public:
  using MessagePtr = std::shared_ptr<const td_api::Message>;
  static constexpr int kLimit = 100;
  static constexpr int kAroundOffset = -20;
  static constexpr int kApproveDelay = 60;
  static constexpr int kMaxLines = 5;

  DirectTopicChatScreen(ProviderContainer& container, std::int64_t chatId,
                        std::shared_ptr<const td_api::DirectMessagesChatTopic> topic, QWidget* parent = nullptr);
  ~DirectTopicChatScreen() override;

  // Nothing while the first load runs; else the page, newest first as TDLib answers.
  const std::optional<std::vector<MessagePtr>>& messages() const { return messages_; }
  std::optional<std::int64_t> highlightId() const { return highlightId_; }
  bool inTopic(const td_api::Message& message) const;
  QPlainTextEdit* field() const { return field_; }
  QListView* list() const { return view_; }

  QCoro::Task<void> load(std::int64_t fromMessageId = 0, std::int64_t offset = 0);
  QCoro::Task<void> send();
  QCoro::Task<void> goToDate();
  // The suggested post bar's actions on the message `messageId`: "accept", "decline", "offer".
  QCoro::Task<void> act(std::int64_t messageId, QString action);

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class MessageModel;
  class MessageDelegate;
  friend class MessageDelegate;

  void updateBody();
  void fitField();
  MessagePtr messageOf(std::int64_t messageId) const;

  ProviderContainer& container_;
  const std::int64_t chatId_;
  const std::shared_ptr<const td_api::DirectMessagesChatTopic> topic_;
  std::shared_ptr<TelegramAccount> account_;
  std::optional<std::vector<MessagePtr>> messages_;
  std::optional<std::int64_t> highlightId_;
  std::uint64_t loadTicket_ = 0;
  Subscription events_;
  Avatar* avatar_ = nullptr;
  ChatTitleView* name_ = nullptr;
  QToolButton* calendar_ = nullptr;
  TopicPageBody body_;
  QListView* view_ = nullptr;
  MessageModel* model_ = nullptr;
  MessageDelegate* delegate_ = nullptr;
  QPlainTextEdit* field_ = nullptr;
  QToolButton* sendButton_ = nullptr;
  bool shown_ = false;
};

}  // namespace norvel
