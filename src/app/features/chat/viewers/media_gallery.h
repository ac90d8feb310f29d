#pragma once

#include "app/core/async/clock.h"
#include "app/core/async/subscription.h"
#include "app/core/file_guard.h"
#include "app/features/chat/chat_menu.h"
#include "app/features/chat/chat_session.h"
#include "app/features/media/photo_viewer.h"
#include "app/features/messages/message_media.h"
#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QScrollArea;
class QToolButton;

namespace norvel {

class DestinationTable;
class FormattedTextView;
class GalleryVideo;
class GalleryVideoHandle;
class TelegramAccount;

// The full-screen viewer of a chat's photos and videos, paged in message order from the one
// that was opened, loading more of them with SearchChatMessages as the user nears either end.
// A top bar (black at 54 %) with back, the sender over the date and time, forward, the menu and
// the "n / total" chip; a bottom bar (black at 45 %) with the caption, scrolling within 160 px.
// Only the current page and its neighbours are built. Every item's file guard verdict is taken
// as it is merged: a blocked item's page is the blocked card, and nothing downloads, plays,
// saves, opens or shares it from here. A tap toggles the bars; a vertical fling above 800 px/s,
// Escape and back close it; a horizontal drag, the Left and Right keys and a horizontal wheel
// turn the pages. Videos and GIFs play in their pages (GalleryVideo): the page on screen is the
// active one, a double click on a video jumps 10 s, a press and hold plays it at 2x, and the top
// bar's speed button opens the current video's speed sheet; so that a double click only seeks,
// a single click toggles the bars once the double-click interval has passed. The bars hide
// while the window is in picture-in-picture, and a window a video put in full screen is
// restored when the gallery closes. While a view holds the chat open (its ChatSession), the
// gallery attaches to that session for as long as it is open and takes the photos and videos
// the chat has loaded as its first pages at once, without asking for them again. The chat's actions ("reply", "forward", "delete", "show_in_chat") close the
// gallery, then go to `action`, the chat screen's, which the gallery waits for; without one
// they are not offered. UI thread only.
class MediaGalleryScreen final : public QWidget {
 public:
  using MessagePtr = std::shared_ptr<const td_api::Message>;
  using ChatAction = std::function<QCoro::Task<void>(QString key, MessagePtr message)>;
  static constexpr double kFlingSpeed = 800;  // logical pixels per second
  static constexpr int kCaptionHeight = 160;  // the caption scrolls beyond it
  static constexpr int kVideoControls = 72;   // room a video page keeps under the caption

  MediaGalleryScreen(ProviderContainer& container, MessagePtr message, ChatAction action, QWidget* parent = nullptr);
  ~MediaGalleryScreen() override;

  // The items in ascending message order, and where the user is among them.
  const std::vector<MessagePtr>& items() const { return items_; }
  int currentIndex() const { return current_; }
  const MessagePtr& current() const { return items_[static_cast<std::size_t>(current_)]; }
  int total() const { return total_; }
  // The number items[0] has among all the chat's photos and videos; 0 or less: unknown.
  int firstNumber() const { return firstNumber_; }
  bool hasOlder() const { return hasOlder_; }
  bool hasNewer() const { return hasNewer_; }
  bool loading() const { return loading_; }
  bool barsShown() const { return barsShown_; }
  // "n / total", or empty while the chip is not shown.
  QString chipText() const;
  // Whether the file guard blocks the item of `messageId` (as it was when merged).
  bool isBlocked(std::int64_t messageId) const;
  // The keys the menu offers for the current item, in order, and its entries.
  QStringList menuKeys() const;
  std::vector<ChatMenuEntry> menuEntries() const;
  // The page of `index` while it is built (the current one and its neighbours), else null.
  QWidget* pageAt(int index) const;
  QToolButton* backButton() const { return back_; }
  QToolButton* forwardButton() const { return forward_; }
  QToolButton* menuButton() const { return menu_; }
  QToolButton* speedButton() const { return speed_; }
  // The video page of `messageId` while it is built, else null.
  GalleryVideo* videoPage(std::int64_t messageId) const;
  QWidget* topBar() const { return topBar_; }
  QWidget* captionBar() const { return captionBar_; }
  // The top bar's two lines for the current item.
  QString senderText() const;
  QString dateText() const;

  // Turns to page `index` (kept within the items), as a swipe or a key does.
  void showPage(int index);
  void setBarsShown(bool shown);
  // Runs an entry of the menu on the current item; see the menu's table.
  QCoro::Task<void> onMenu(QString key);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  friend struct GalleryLoads;

  void merge(const std::vector<MessagePtr>& found);
  // Attaches to the open chat's session, if there is one, and merges its loaded photos and videos.
  void attachSession();
  void onPage(int page);
  void rebuildPages();
  QWidget* makePage(const MessagePtr& item);
  void refreshBars();
  void place();
  void close();
  void openMenu();
  GalleryVideo* currentVideo() const;
  std::shared_ptr<GalleryVideoHandle> handleOf(std::int64_t messageId);
  void restoreWindow();
  Clock& clock() const;

  ProviderContainer& container_;
  std::shared_ptr<TelegramAccount> account_;
  // The open chat's session, null when no view holds the chat open; kept while the gallery is.
  std::shared_ptr<ChatSession> session_;
  ProviderContainer::Subscription sessionHold_;
  MessagePtr opened_;
  ChatAction action_;
  std::vector<MessagePtr> items_;
  std::map<std::int64_t, std::optional<FileVerdict>> verdicts_;
  int current_ = 0;
  int total_ = 0;
  int firstNumber_ = 0;
  bool hasOlder_ = true;
  bool hasNewer_ = true;
  bool loading_ = false;
  bool barsShown_ = true;
  bool closed_ = false;
  std::map<std::int64_t, QWidget*> pages_;  // message id -> its built page
  // message id -> the handle of its video page, kept for the gallery's life
  std::map<std::int64_t, std::shared_ptr<GalleryVideoHandle>> handles_;
  QPointer<QWidget> fullScreenWindow_;  // the window a video put in full screen
  Subscription pipSubscription_;
  Clock::TimerHandle pendingToggle_;
  Clock::TimerHandle holdTimer_;
  bool holding_ = false;
  // When the last double click came: the release that ends it is no tap.
  std::optional<Clock::TimePoint> lastDoubleClick_;
  QWidget* topBar_ = nullptr;
  QToolButton* back_ = nullptr;
  QWidget* title_ = nullptr;
  QToolButton* forward_ = nullptr;
  QToolButton* menu_ = nullptr;
  QToolButton* speed_ = nullptr;
  QWidget* chip_ = nullptr;
  QWidget* captionBar_ = nullptr;
  QScrollArea* captionScroll_ = nullptr;
  FormattedTextView* caption_ = nullptr;
  DragSpeed drag_;
  QPointF pressedAt_;
};

// Registers the gallery under routes::chat::MediaGallery (a page on the root navigator); the
// chat screen's action scope, when the opening view lies under one, receives its actions.
void addMediaGalleryDestination(DestinationTable& table);

}  // namespace norvel
