#pragma once

#include "app/core/async/observable.h"
#include "app/features/chat/topic_screen_parts.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QScrollArea;
class QStackedLayout;
class QToolButton;

namespace norvel {

class DestinationTable;
class ProviderContainer;
class Strings;
class TelegramAccount;

// The title of a Saved Messages topic: the title of the chat it was saved from (empty while
// that chat is not cached), "saved_author_hidden", else "saved_my_notes".
QString savedTopicTitle(const td_api::SavedMessagesTopic& topic, const TelegramAccount& account,
                        const Strings& strings);

// The Saved Messages topics of the account: one per chat messages were saved from, the own
// notes and the messages of hidden authors.
//
// It takes every topic update from the account's message events (subscribed before loading)
// into a table keyed by topic id, asks TDLib to load the topics (100 a time, at most 20 times,
// until the first error) and lists the topics of order not 0, highest first; a burst of
// updates redraws once. A tap opens the topic's messages; a message chosen there closes this
// screen with its id too. A long press (the context menu) offers pin, the pinned order,
// clearing a range of days and deleting the topic.
//
// Pushed as a page whose result is a message id (qint64 in the std::any); UI thread only.
class SavedTopicsScreen final : public QWidget {
 public:
  static constexpr int kLoadLimit = 100;
  static constexpr int kMaxLoads = 20;
  static constexpr int kRowHeight = 72;

  explicit SavedTopicsScreen(ProviderContainer& container, QWidget* parent = nullptr);
  ~SavedTopicsScreen() override;

  bool loading() const { return loading_; }
  std::vector<std::int64_t> shownTopics() const;
  QLabel* emptyLabel() const { return empty_; }
  int rebuilds() const;

  QCoro::Task<void> open(std::int64_t topicId);
  QCoro::Task<void> showMenu(std::int64_t topicId);
  QCoro::Task<void> reorderPinned();

 private:
  class TopicModel;
  class TopicDelegate;

  QCoro::Task<void> load();
  void updateBody();

  ProviderContainer& container_;
  std::shared_ptr<TelegramAccount> account_;
  std::map<std::int64_t, std::shared_ptr<const td_api::SavedMessagesTopic>> topics_;
  bool loading_ = true;
  Subscription events_;
  TopicPageBody body_;
  QLabel* empty_ = nullptr;
  QListView* view_ = nullptr;
  TopicModel* model_ = nullptr;
};

// The messages of one Saved Messages topic: the newest 100, or the results of a search by text
// and tag; the topic's tags as chips above (a long press renames one); a jump to a day. Only
// the answer of the load started last is shown, so the list always matches the field and the
// chip. Choosing a message (or a day's last message) closes the page with its id.
//
// Pushed as a page whose result is a message id; UI thread only.
class SavedTopicMessagesScreen final : public QWidget {
 public:
  using MessagePtr = std::shared_ptr<const td_api::Message>;
  static constexpr int kLimit = 100;

  SavedTopicMessagesScreen(ProviderContainer& container, std::shared_ptr<const td_api::SavedMessagesTopic> topic,
                           QString title, QWidget* parent = nullptr);
  ~SavedTopicMessagesScreen() override;

  const std::optional<std::vector<MessagePtr>>& messages() const { return messages_; }
  const std::vector<std::shared_ptr<const td_api::SavedMessagesTag>>& tags() const { return tags_; }
  QLineEdit* searchField() const { return search_; }
  // The chip of the tag at `index`, or null.
  QToolButton* chip(int index) const;
  QListView* list() const { return view_; }

  QCoro::Task<void> load();
  QCoro::Task<void> loadTags();
  void setQuery(const QString& text);
  // Selects the tag at `index` (deselects it when it is selected).
  void toggleTag(int index);
  QCoro::Task<void> renameTag(int index);
  QCoro::Task<void> goToDate();
  void choose(std::int64_t messageId);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class MessageModel;
  class MessageDelegate;

  void updateBody();
  void updateChips();
  QString chipLabel(const td_api::SavedMessagesTag& tag, bool withCount) const;

  ProviderContainer& container_;
  std::shared_ptr<TelegramAccount> account_;
  const std::shared_ptr<const td_api::SavedMessagesTopic> topic_;
  std::optional<std::vector<MessagePtr>> messages_;
  std::vector<std::shared_ptr<const td_api::SavedMessagesTag>> tags_;
  std::shared_ptr<const td_api::ReactionType> selectedTag_;
  QString query_;
  std::uint64_t loadTicket_ = 0;
  QLineEdit* search_ = nullptr;
  QScrollArea* chipScroll_ = nullptr;
  QWidget* chips_ = nullptr;
  QHBoxLayout* chipRow_ = nullptr;
  std::vector<QToolButton*> chipButtons_;
  TopicPageBody body_;
  QLabel* empty_ = nullptr;
  QListView* view_ = nullptr;
  MessageModel* model_ = nullptr;
};

// Registers the Saved Messages topics under the chat menu's name for them.
void addSavedTopicDestinations(DestinationTable& table);

}  // namespace norvel
