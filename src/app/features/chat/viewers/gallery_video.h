#pragma once

#include "app/core/async/clock.h"
#include "app/core/async/subscription.h"
#include "app/features/media/pip_window.h"
#include "app/state/holder_container.h"
#include "app/state/session/session_scope.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QToolButton;

namespace norvel {

class GalleryVideo;
class LocalVideoPlayer;
class TdImage;
class TelegramAccount;
class VideoFrameView;

// Where the media gallery finds the page of one video: made when the gallery first shows the
// item, kept for the gallery's life, pointing at the page while the pager has it built (the
// pager drops and rebuilds pages as the user moves). The top bar reaches the speed sheet and
// picture-in-picture through it.
class GalleryVideoHandle {
 public:
  // The page while it is built, else null.
  GalleryVideo* page() const { return page_.data(); }
  // Called by the page whenever it asks the window to enter or leave full screen.
  std::function<void(bool fullScreen)> onFullScreen;

 private:
  friend class GalleryVideo;
  QPointer<GalleryVideo> page_;
};

// The gallery's page of a video or GIF message. It downloads the file at priority 32 once the
// page first becomes the gallery's current one (a neighbour built ahead downloads nothing) and,
// until it holds a player, shows the poster with a progress ring and "downloaded / size". With
// the file complete and the page current it claims the program's one live player
// (LivePlayerSlot, the gallery's priority) and plays the local file: looping for a GIF, at the
// chosen speed, with a centre play/pause button, a display-only seek bar with the times and a
// full-screen button while the controls are shown. A double click on either half jumps 10 s
// (clamped), a press and hold plays at 2x; the gallery passes those gestures on (a single click
// is its own: it toggles the bars). A player that cannot open the file writes "video init
// failed: ", shows "err_GENERIC" once, and the page does not try again; the slot taking the
// player away (another page, a preview) is no failure: the page claims it again when it is
// current again.
//
// A channel post's video advertisements run after the first successful start: shown at the
// times the network gives, counted as viewed, closable after their minimum time, hidden after
// their maximum, one after another. The card reports through reportSponsored and opens its
// sponsor (after the click request) only through openSponsorLink: http and https.
//
// Becoming inactive or the application going to the background (minimised, hidden) pauses,
// unless the window is in picture-in-picture; losing the focus does not. Leaving cancels every
// timer and releases the player. Timers run on the window's clock (AppScope). UI thread only.
class GalleryVideo final : public QWidget {
 public:
  using MessagePtr = std::shared_ptr<const td_api::Message>;
  static constexpr std::int64_t kJumpMs = 10'000;
  static constexpr Clock::Duration kSeekLabelTime{700};
  static constexpr double kHoldSpeed = 2.0;
  static constexpr int kAdGap = 12;     // the card from the left and right edges
  static constexpr int kAdBottom = 96;  // and above the bottom edge
  // The speeds of the sheet, in order.
  static const std::vector<double>& speeds();
  // "1x", "0.25x", "1.5x".
  static QString speedLabel(double speed);

  GalleryVideo(ProviderContainer& container, MessagePtr message, bool active, bool controlsShown,
               std::shared_ptr<GalleryVideoHandle> handle, QWidget* parent = nullptr);
  ~GalleryVideo() override;

  const MessagePtr& message() const { return message_; }
  bool isActive() const { return active_; }
  // The gallery's rebuild with a new value: becoming active downloads (the first time) and
  // plays, becoming inactive pauses.
  void setActive(bool active);
  void setControlsShown(bool shown);
  // Where the gallery's caption begins (page coordinates), or -1 without one: the
  // advertisement card keeps above it.
  void setCaptionTop(int top);

  // The speed sheet: titled "speed", the six speeds, the chosen one checked. A row chosen sets
  // the speed; dismissing changes nothing. Nothing without a player.
  QCoro::Task<void> pickSpeed();
  // Plays, then asks for picture-in-picture at the video's size. Without the host's native mode
  // (a desktop) the video plays on in the program's own window (PipWindow) with the play/pause
  // button and the seek bar, while the page shows its poster; closing the window, the page
  // going or the player being taken away brings it back here. Nothing without a player.
  void enterPip();
  // Closes the program's own picture-in-picture window, if it is open.
  void leavePip();
  PipWindow* pipWindow() const { return pip_.data(); }
  // The gallery's double click at `at` (page coordinates): 10 s back on the left half, on
  // towards the end on the right.
  void doubleTap(QPointF at);
  void holdStart();
  void holdEnd();
  void toggleLandscape();
  // What the platform reports of the application.
  void lifecycleChanged(AppLifecycle lifecycle);

  // What the page shows now.
  LocalVideoPlayer* player() const;
  bool starting() const { return starting_; }
  bool failed() const { return failed_; }
  double speed() const { return speed_; }
  bool holdFast() const { return holdFast_; }
  bool landscape() const { return landscape_; }
  const QString& seekLabel() const { return seekLabel_; }
  // "12.3 MB / 40 MB" while the page has no player.
  QString progressText() const;
  // The advertisement on screen, and whether it may be closed.
  const td_api::VideoMessageAdvertisement* currentAdvertisement() const;
  std::optional<int> currentAdvertisementIndex() const { return currentAd_; }
  bool advertisementClosable() const { return closable_; }
  QWidget* advertisementCard() const { return card_; }
  QToolButton* advertisementClose() const;
  QToolButton* advertisementReport() const;
  QToolButton* playButton() const { return play_; }
  QToolButton* fullScreenButton() const { return fullScreen_; }
  QWidget* seekBar() const { return seekBar_; }
  // Taps the card outside its buttons: the click request, then the sponsor's link.
  QCoro::Task<void> openAdvertisement();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend struct GalleryVideoTasks;

  void follow(std::shared_ptr<const td_api::File> file);
  void startIfReady();
  void onReady(LocalVideoPlayer& player);
  void onFailed(const QString& error);
  void onLost();
  void refresh();
  void place();
  void setSeekLabel(QString label);
  void after(Clock::Duration delay, std::function<void()> callback);
  void showAdvertisement(int index);
  void hideAdvertisement(int next);
  Clock& clock() const;
  // The ready account, taken when first there: a page made while the account starts again
  // asks for its file once it is back (on its next activation).
  std::shared_ptr<TelegramAccount> account();

  ProviderContainer& container_;
  std::shared_ptr<TelegramAccount> account_;
  MessagePtr message_;
  std::shared_ptr<GalleryVideoHandle> handle_;
  std::shared_ptr<const td_api::File> file_;
  bool active_ = false;
  bool controlsShown_ = true;
  int captionTop_ = -1;
  bool downloadAsked_ = false;
  bool starting_ = false;  // a start is under way or made; cleared only when the slot takes the player
  bool failed_ = false;    // the player could not open the file: no second attempt on this page
  bool advertisementsAsked_ = false;
  QPointer<LocalVideoPlayer> player_;
  double speed_ = 1.0;
  bool holdFast_ = false;
  bool landscape_ = false;
  QString seekLabel_;
  Clock::TimerHandle seekLabelTimer_;
  std::shared_ptr<const td_api::VideoMessageAdvertisements> advertisements_;
  std::optional<int> currentAd_;
  bool closable_ = false;
  std::vector<Clock::TimerHandle> timers_;
  Subscription pipSubscription_;
  QPointer<PipWindow> pip_;  // the program's own picture-in-picture window, while open
  TdImage* poster_ = nullptr;
  VideoFrameView* frames_ = nullptr;
  QToolButton* play_ = nullptr;
  QWidget* seekBar_ = nullptr;
  QToolButton* fullScreen_ = nullptr;
  QWidget* card_ = nullptr;
  QWidget* spinner_ = nullptr;
  QPointer<QWidget> watchedWindow_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace norvel
