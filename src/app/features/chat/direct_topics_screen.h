#pragma once

#include "app/core/async/observable.h"
#include "app/features/chat/topic_screen_parts.h"
#include "app/widgets/avatar.h"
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
class QStackedLayout;
class QToolButton;

namespace norvel {

class DestinationTable;
class MessageArchive;
class ProviderContainer;
class TelegramAccount;

// The avatar of a topic's sender, a user's or a chat's, at `size`, with no online dot; an
// empty box for any other sender.
Avatar::Data topicSenderAvatarData(const TelegramAccount& account, const td_api::MessageSender* sender,
                                   double size = 46);

// One row of a direct-messages topic's menu: its glyph, the text key of its label and the
// action key the sheet closes with ("clear" in the error colour).
struct DirectTopicMenuEntry {
  QString label;
  QString action;
  bool destructive = false;
  bool operator==(const DirectTopicMenuEntry&) const = default;
};
std::vector<DirectTopicMenuEntry> directTopicMenuEntries(const td_api::DirectMessagesChatTopic& topic);

// The unread badge of a topic row: the exact unread count, the empty text for a topic only
// marked unread, nothing for a read one.
std::optional<QString> directTopicBadge(const td_api::DirectMessagesChatTopic& topic);

// The two clears of a direct-messages topic, told to the message archive first, so that nothing
// they delete comes back as deleted by others: by date (the chat's range marker around the
// request) and the whole topic (the topic's messages the archive holds, and its deletions for
// the next 30 s, are own deletions). A failed clear withdraws its mark and passes the failure
// on. `archive` is null for an account that keeps no archive.
struct DirectTopicClears {
  static QCoro::Task<void> byDate(TelegramAccount& account, MessageArchive* archive, std::int64_t chatId,
                                  std::int64_t topicId, std::int64_t minDate, std::int64_t maxDate);
  static QCoro::Task<void> history(TelegramAccount& account, MessageArchive* archive, std::int64_t chatId,
                                   std::int64_t topicId);
};

// The topics of a channel's direct-messages group that the user administers: one per user or
// chat that wrote to the channel.
//
// It asks TDLib to load them (100 a time, at most 20 times, until the first error, which is
// how TDLib says every topic is loaded) and shows them from the account's topic cache, largest
// order first, topics of order 0 left out; a burst of topic updates redraws the list once. A
// tap opens the topic's chat (DirectTopicChatScreen), a long press its menu. The bar has the
// chat's title and a button to see the chat as messages.
//
// Pushed as a page (or set as the wide home's chat pane); UI thread only.
class DirectTopicsScreen final : public QWidget {
 public:
  static constexpr int kLoadLimit = 100;
  static constexpr int kMaxLoads = 20;
  static constexpr int kRowHeight = 72;

  DirectTopicsScreen(ProviderContainer& container, std::int64_t chatId, QWidget* parent = nullptr);
  ~DirectTopicsScreen() override;

  std::int64_t chatId() const { return chatId_; }
  bool loading() const { return loading_; }
  // The topic ids listed, in order.
  std::vector<std::int64_t> shownTopics() const;
  QListView* list() const { return view_; }
  QLabel* emptyLabel() const { return empty_; }
  // How many times the list was rebuilt from the cache.
  int rebuilds() const;

  void open(std::int64_t topicId);
  QCoro::Task<void> showMenu(std::int64_t topicId);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  class TopicModel;
  class TopicDelegate;

  QCoro::Task<void> load();
  QCoro::Task<void> runAction(std::shared_ptr<const td_api::DirectMessagesChatTopic> topic, QString action);
  void updateBody();
  std::shared_ptr<const td_api::DirectMessagesChatTopic> topicOf(std::int64_t topicId) const;

  ProviderContainer& container_;
  const std::int64_t chatId_;
  std::shared_ptr<TelegramAccount> account_;
  bool loading_ = true;
  Subscription topicChanges_;
  QLabel* title_ = nullptr;
  QToolButton* asMessages_ = nullptr;
  TopicPageBody body_;
  QLabel* empty_ = nullptr;
  QListView* view_ = nullptr;
  TopicModel* model_ = nullptr;
  bool shown_ = false;
};

// Registers the direct-messages topics under openChat's destination, and the topic chat.
void addDirectTopicDestinations(DestinationTable& table);

}  // namespace norvel
