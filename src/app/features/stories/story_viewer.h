#pragma once

#include "app/core/async/clock.h"
#include "app/features/media/photo_viewer.h"
#include "app/features/stories/story_ring.h"
#include "app/features/stories/story_types.h"
#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QToolButton;

namespace norvel {

class Avatar;
class FormattedTextView;
class LocalVideoPlayer;
class TdImage;
class TelegramAccount;
class VideoFrameView;

// What the viewer's controls lead to in other screens. An empty member hides its control (the
// menu button, the heart's long press, the chips' taps, the live story's join button), so the
// viewer never shows a button that does nothing.
struct StoryViewerActions {
  // The story menu; true when the story is gone (deleted).
  std::function<QCoro::Task<bool>(QWidget* from, std::shared_ptr<TelegramAccount> account, StoryPtr story)> menu;
  // The reaction picker: the chosen emoji, or nothing.
  std::function<QCoro::Task<std::optional<std::string>>(QWidget* from, std::shared_ptr<TelegramAccount> account)>
      pickReaction;
  // The story search of a venue or location area.
  std::function<void(QWidget* from, std::shared_ptr<const td_api::StoryAreaType> area)> openArea;
  // Joins a live story's audio and opens its screen.
  std::function<void(QWidget* from, std::int64_t posterChatId, std::int32_t groupCallId)> joinLive;
};
extern const Provider<StoryViewerActions> storyViewerActionsProvider;

// The full-screen story player over a list of chats with active stories: the stories of the
// chat at `initialChatIndex` from its first unread one, then the following chats from their
// first story, closing after the last. Each story runs 6 s on the window's clock under the
// progress segments (videos too, whatever their length); a tap on the left third goes back,
// elsewhere forward; holding pauses; a fast downward drag closes. While a story is shown it is
// reported opened (OpenStory, and CloseStory when it leaves); in ghost mode the account's send
// path keeps both back.
//
// The list is the one it was given (later changes of the feed do not reach it); entries without
// stories are skipped, and a viewer left with none closes. At most one video player lives at a
// time (the program's live player slot), and a player or an answer that arrives for a story the
// user has left is dropped. Pushed as a page; pops itself when it closes. UI thread only.
class StoryViewer final : public QWidget {
 public:
  static constexpr Clock::Duration kStoryDuration{6000};
  // Drags ending faster than this downwards close the viewer (logical pixels a second).
  static constexpr double kCloseSpeed = 300;
  static constexpr Clock::Duration kHoldDelay{250};

  StoryViewer(ProviderContainer& container, std::vector<ActiveStoriesPtr> entries, int initialChatIndex,
              QWidget* parent = nullptr);
  ~StoryViewer() override;

  const std::vector<ActiveStoriesPtr>& entries() const { return entries_; }
  int chatIndex() const { return chatIndex_; }
  int storyIndex() const { return storyIndex_; }
  std::int64_t currentChatId() const;
  std::int32_t currentStoryId() const;
  const StoryPtr& story() const { return story_; }
  const QString& error() const { return error_; }
  // 0 to 1: how far the current story's bar is filled.
  double progress() const;
  bool progressRunning() const { return runningSince_.has_value(); }
  bool closed() const { return closed_; }
  LocalVideoPlayer* player() const { return video_; }

  QToolButton* closeButton() const { return close_; }
  QToolButton* menuButton() const { return menu_; }
  QToolButton* heartButton() const { return heart_; }
  QLineEdit* replyField() const { return reply_; }
  QWidget* replyRow() const { return replyRow_; }
  QWidget* viewCounter() const { return views_; }
  QLabel* viewCountLabel() const { return viewCount_; }
  QWidget* chipRow() const { return chips_; }
  QToolButton* liveButton() const { return live_; }
  FormattedTextView* captionView() const { return caption_; }
  // The texts of the area chips, in order.
  QStringList chipTexts() const;
  // What the centre shows now: "error", "spinner", "photo", "video", "live", "unsupported".
  QString contentKind() const;

  // The moves the gestures make.
  void next();
  void previous();
  void pause();
  void resume();
  void closeViewer();
  // A tap released at `x` (window coordinates): back on the left third, forward elsewhere.
  void tapAt(double x);
  // A vertical drag released with this speed (positive: downwards).
  void dragReleased(double downwardSpeed);
  static bool closesOnDrag(double downwardSpeed) { return downwardSpeed > kCloseSpeed; }
  // The progress segments of `count` stories across `room` pixels: 4 apart, closer when there
  // are so many that the gaps would take their room.
  static constexpr double kSegmentGap = 4;
  struct SegmentLayout {
    double width = 0;
    double gap = 0;
  };
  static SegmentLayout segmentLayout(double room, int count);
  // Clicks the heart, long-presses it, submits the reply field.
  void toggleLike();
  void longPressHeart();
  void sendReply();
  void openMenu();
  void openChip(int index);
  void joinLive();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  const td_api::ChatActiveStories& entry() const { return *entries_[static_cast<std::size_t>(chatIndex_)]; }
  Clock& clock() const;
  void load();
  QCoro::Task<void> fetch(std::uint64_t serial, std::int64_t chatId, std::int32_t storyId);
  void start();
  QCoro::Task<void> startPhoto(std::uint64_t serial, std::int64_t fileId);
  QCoro::Task<void> startVideo(std::uint64_t serial, std::int64_t fileId);
  void videoReady(std::uint64_t serial, LocalVideoPlayer& player);
  void videoFailed(std::uint64_t serial, const QString& why);
  void closeCurrent();
  void dropMedia();
  void runProgressFrom(double value);
  void stopProgress();
  void scheduleTick();
  void progressEnded();
  void showStory();
  void showImage(TdImage*& slot, std::shared_ptr<const td_api::File> file,
                 std::shared_ptr<const td_api::Minithumbnail> minithumbnail, bool download);
  void layoutChrome();
  void updateHeader();
  void updateViewCount();
  QCoro::Task<void> like(StoryPtr story);
  QCoro::Task<void> react(StoryPtr story);
  QCoro::Task<void> reply(StoryPtr story, QString text);
  QCoro::Task<void> menuFlow(std::uint64_t serial, StoryPtr story);
  bool isOwn(const td_api::Story& story) const;
  bool isCurrent(std::uint64_t serial) const { return !closed_ && serial == serial_; }

  ProviderContainer& container_;
  std::shared_ptr<TelegramAccount> account_;
  std::vector<ActiveStoriesPtr> entries_;
  int chatIndex_ = 0;
  int storyIndex_ = 0;
  StoryPtr story_;
  QString error_;
  // One per load: a continuation whose serial is no longer current belongs to a story left.
  std::uint64_t serial_ = 0;
  std::int64_t openChatId_ = 0;
  std::int32_t openStoryId_ = 0;
  bool storyOpen_ = false;
  // The video file being fetched for the current story, cancelled when the story is left.
  std::int64_t pendingDownload_ = 0;
  bool closed_ = false;
  bool started_ = false;

  // The progress: the value when it last stopped, and since when it runs.
  double progressValue_ = 0;
  bool durationSet_ = false;
  std::optional<Clock::TimePoint> runningSince_;
  Clock::TimerHandle endTimer_;
  Clock::TimerHandle tickTimer_;

  // The gestures.
  Clock::TimerHandle holdTimer_;
  Clock::TimerHandle heartHoldTimer_;
  bool pressed_ = false;
  bool holding_ = false;
  bool dragging_ = false;
  bool heartHeld_ = false;
  QPointF pressAt_;
  DragSpeed dragSpeed_;

  LocalVideoPlayer* video_ = nullptr;  // the slot's player, while it is this viewer's
  QWidget* content_ = nullptr;
  TdImage* photo_ = nullptr;
  TdImage* thumbnail_ = nullptr;
  VideoFrameView* frame_ = nullptr;
  BusySpinner* spinner_ = nullptr;
  QLabel* message_ = nullptr;  // the error or "story_unsupported"
  QWidget* liveBox_ = nullptr;
  QToolButton* live_ = nullptr;

  QWidget* header_ = nullptr;
  Avatar* avatar_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* date_ = nullptr;
  QToolButton* menu_ = nullptr;
  QToolButton* close_ = nullptr;
  QWidget* bottom_ = nullptr;
  QWidget* chips_ = nullptr;
  FormattedTextView* caption_ = nullptr;
  QWidget* replyRow_ = nullptr;
  QLineEdit* reply_ = nullptr;
  QToolButton* heart_ = nullptr;
  QWidget* views_ = nullptr;
  QLabel* viewCount_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Pushes the viewer over `entries` at `initialChatIndex` on the root navigator of `from`'s
// window, as an opaque page that fades in; nothing opens when no entry holds a story.
void openStoryViewer(QWidget* from, std::vector<ActiveStoriesPtr> entries, int initialChatIndex);

}  // namespace norvel
