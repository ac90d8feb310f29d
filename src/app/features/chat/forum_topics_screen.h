#pragma once

#include "app/core/async/clock.h"
#include "app/core/async/observable.h"
#include "app/features/chat/forum_topic_list.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QListView;
class QScrollArea;
class QStackedLayout;
class QToolButton;

namespace norvel {

class Avatar;
class BrandFab;
class ChatTitleView;
class DestinationTable;
class ProviderContainer;
class PullToRefresh;
class TelegramAccount;
class ViewWatch;

// The forum topics screen: a forum supergroup shown as its list of topics.
//
// It pages the topics in 50 at a time (ForumTopicList), asks for the next page when less than
// 400 px remain below the visible rows, and reloads the first page 800 ms after the last of a
// burst of chat changes (by the window's Clock; closing the screen cancels it), merging it
// into what was paged so the scroll stays. A pull at the top starts the list over. Tapping a
// tile opens the topic in the chat screen; a long press (or the context menu) opens the topic
// menu; the floating button creates a topic with an icon of the network's default topic icons.
// The bar shows the chat's avatar, title and topic count (a tap opens the chat's profile), a
// button to see the chat as messages and a menu with the pinned order and "view as messages
// by default".
//
// Pushed as a page (or set as the wide home's chat pane); UI thread only.
class TopicsScreen final : public QWidget {
 public:
  static constexpr int kPageSize = 50;
  static constexpr Clock::Duration kRefreshDelay{800};
  static constexpr int kLoadMoreExtent = 400;
  static constexpr int kRowHeight = 72;
  // The icon colours of new topics, by the number of topics loaded modulo 6.
  static constexpr std::array<std::int64_t, 6> kIconColors = {0x6FB9F0, 0xFFD67E, 0xCB86DB,
                                                              0x8EEE98, 0xFF93B2, 0xFB6F5F};

  TopicsScreen(ProviderContainer& container, std::int64_t chatId, QWidget* parent = nullptr);
  ~TopicsScreen() override;

  std::int64_t chatId() const { return chatId_; }
  const ForumTopicList& topics() const { return list_; }
  // The ids of the tiles shown, in order (hidden topics left out, a hidden General kept).
  std::vector<std::int64_t> shownTopics() const;
  const std::optional<QString>& error() const { return error_; }
  bool loadingMore() const { return loadingMore_; }
  bool refreshPending() const { return refreshTimer_ != nullptr; }
  QListView* list() const { return view_; }
  QScrollArea* errorBody() const { return errorBody_; }
  QLabel* errorLabel() const { return errorLabel_; }
  PullToRefresh* pull() const { return pull_; }
  PullToRefresh* errorPull() const { return errorPull_; }
  ChatTitleView* titleView() const { return title_; }

  // The first page: `startOver` empties the list first (the first load, a pull); otherwise
  // it refreshes the top of what was paged.
  QCoro::Task<void> reload(bool startOver = false);
  QCoro::Task<void> loadMore();
  QCoro::Task<void> create();
  // Nothing when the sheet was dismissed, 0 for no icon, else a custom emoji id.
  QCoro::Task<std::optional<std::int64_t>> pickIcon();
  void open(std::int64_t topicId);
  QCoro::Task<void> showMenu(std::int64_t topicId);
  QCoro::Task<void> reorderPinned();
  QCoro::Task<void> viewAsMessagesByDefault();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  class TileModel;
  class TileDelegate;

  void scheduleRefresh();
  void updateBody();
  void updateBar();
  void checkRemaining();
  void placeFab();
  void openProfile();
  void openMenu();
  ForumTopicList::TopicPtr topicOf(std::int64_t topicId) const;

  ProviderContainer& container_;
  const std::int64_t chatId_;
  std::shared_ptr<TelegramAccount> account_;
  Clock& clock_;
  ForumTopicList list_;
  std::optional<QString> error_;
  bool loadingMore_ = false;
  std::uint64_t reloadTicket_ = 0;
  Clock::TimerHandle refreshTimer_;
  Subscription chatChanges_;
  ViewWatch* watch_ = nullptr;
  Avatar* avatar_ = nullptr;
  ChatTitleView* title_ = nullptr;
  QToolButton* asMessages_ = nullptr;
  QToolButton* menuButton_ = nullptr;
  QStackedLayout* body_ = nullptr;
  QWidget* progress_ = nullptr;
  QScrollArea* errorBody_ = nullptr;
  QLabel* errorLabel_ = nullptr;
  QListView* view_ = nullptr;
  TileModel* model_ = nullptr;
  TileDelegate* delegate_ = nullptr;
  PullToRefresh* pull_ = nullptr;
  PullToRefresh* errorPull_ = nullptr;
  BrandFab* fab_ = nullptr;
  bool shown_ = false;
};

// Registers the topic screens: the forum's topics and the direct-messages topics under openChat's
// names, the Saved Messages topics under the chat menu's.
void addTopicDestinations(DestinationTable& table);

}  // namespace norvel
