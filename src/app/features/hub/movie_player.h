#pragma once

#include "app/core/api/movie_models.h"
#include "app/core/async/clock.h"
#include "app/features/hub/movie_positions.h"
#include "app/state/holder_container.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

class QAbstractButton;
class QSlider;
class QWindow;

namespace norvel {

class LocalVideoPlayer;
class Preferences;
class Strings;
class ScreenWakeLock;
class TelegramAccount;
class VideoFrameView;

// What the movie player asks of the system around the window. The desktop form (the default of
// moviePlatformProvider): landscape is the window in full screen, portrait leaves the full screen
// the player entered, "all orientations" and the interface modes change nothing (the page already
// covers the window), and the wake lock is the session's screen saver inhibition. UI thread only.
class MoviePlatform {
 public:
  enum class Orientations { All, PortraitUp, Landscape };
  enum class InterfaceMode { Immersive, EdgeToEdge };

  virtual ~MoviePlatform() = default;
  virtual void preferOrientations(QWidget* page, Orientations orientations) = 0;
  // Whether the page is in its landscape form now.
  virtual bool isLandscape(const QWidget* page) const = 0;
  virtual void setInterfaceMode(QWidget* page, InterfaceMode mode) = 0;
  virtual void setWakeLock(bool on) = 0;
};

std::shared_ptr<MoviePlatform> makeDesktopMoviePlatform();
extern const Provider<std::shared_ptr<MoviePlatform>> moviePlatformProvider;

// The heading of a video: the title, and for a series " · " with the season and episode words
// (each only when above 0) and " · " with the video's name when it has one.
QString movieHeading(const MovieTitle& title, const MovieVideo& video, const Strings& strings);
// "1x", "2x", "0.5x", "0.75x", "1.25x".
QString movieSpeedLabel(double speed);

// The full-screen player of one film or series of the maker's catalogue, one video at a time.
//
// Each video is a channel post: the page resolves its public link through TDLib, has the
// process's loopback stream server serve the post's video file while TDLib downloads it, and
// plays that address on the program's one live player (LivePlayerSlot, with the gallery's
// priority), so nothing else decodes meanwhile. Over the picture: an overlay of controls that
// fades away 4 s into playback (back, heading, speed, rotation; 10 s back, play/pause, 10 s on;
// the seek bar with the times and the next video), a double click on either half that jumps
// 10 s, and a press held that plays at 2x.
//
// The position of the video that plays is written under moviePositionKey every 5 s, on pause,
// when the application is suspended, before switching videos and on closing; never while no
// player is ready, and a video watched to its end is written as its end. A failure to open a
// video writes "movie open failed: " and the error to the debug log and shows the error with a
// retry; nothing retries by itself. Closing releases the player and cancels the file's download.
// Timers run on the window's clock. UI thread only.
class MoviePlayerScreen final : public QWidget {
 public:
  static constexpr std::int64_t kStepMs = 10'000;
  static constexpr Clock::Duration kHideAfter{4000};
  static constexpr Clock::Duration kFeedbackTime{700};
  static constexpr Clock::Duration kPositionEvery{5000};
  static constexpr Clock::Duration kHoldAfter{500};
  static constexpr Clock::Duration kReleaseOrientations{600};
  static constexpr double kHoldSpeed = 2.0;
  static const std::vector<double>& speeds();

  MoviePlayerScreen(ProviderContainer& container, MovieTitle title, int index, QWidget* parent = nullptr);
  ~MoviePlayerScreen() override;

  const MovieTitle& title() const { return title_; }
  int index() const { return index_; }
  const MovieVideo& video() const;
  bool hasNext() const;
  QString heading() const;

  // Resolves and opens the current video; also what the retry button does.
  void open();
  void goTo(int index);

  // The gestures of the page, as the mouse makes them; `at` in page coordinates.
  void toggleChrome();
  void doubleTap(QPointF at);
  void holdStart();
  void holdEnd();
  void rotate();
  void togglePlay();
  // The speed sheet; a row chosen becomes the speed of this and the later videos.
  QCoro::Task<void> pickSpeed();
  void setSpeed(double speed);
  // The application left the foreground (suspended, or the window minimised): pause and save.
  void applicationPaused();
  // Writes the position of the video that plays (nothing while no player is ready).
  void savePosition();

  LocalVideoPlayer* player() const;
  bool failed() const { return failed_; }
  bool overlayShown() const { return overlayShown_; }
  // Whether the overlay is on screen: shown, or no player yet.
  bool overlayVisible() const;
  double speed() const { return speed_; }
  bool holding() const { return holding_; }
  const QString& feedbackText() const { return feedback_; }
  std::optional<std::int64_t> streamedFile() const { return streamedFile_; }

  QAbstractButton* backButton() const { return back_; }
  QAbstractButton* speedButton() const { return speedButton_; }
  QAbstractButton* rotateButton() const { return rotateButton_; }
  QAbstractButton* replayButton() const { return replay_; }
  QAbstractButton* playButton() const { return play_; }
  QAbstractButton* forwardButton() const { return forward_; }
  QAbstractButton* nextButton() const { return next_; }
  QAbstractButton* retryButton() const { return retry_; }
  QSlider* slider() const { return slider_; }
  QString headingText() const;
  QString positionText() const;
  QString lengthText() const;
  bool showsSpinner() const;
  QWidget* errorView() const { return error_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  friend struct MoviePlayerTasks;

  Clock& clock() const;
  void release();
  void claim(const QString& url, std::int64_t fileId, std::uint64_t attempt);
  void onReady(LocalVideoPlayer& player, std::int64_t fileId);
  void onTick();
  void onFailed(const std::string& error);
  void onLost();
  void scheduleHide();
  void scheduleStep();
  void setOverlayShown(bool shown);
  void refresh();
  void refreshSeekBar();
  void place();

  ProviderContainer& container_;
  MovieTitle title_;
  int index_;
  std::shared_ptr<Preferences> prefs_;
  std::shared_ptr<TelegramAccount> account_;
  std::shared_ptr<MoviePlatform> platform_;
  Clock* clock_ = nullptr;
  QPointer<LocalVideoPlayer> player_;
  std::optional<std::int64_t> streamedFile_;
  // Counts the attempts to open: an attempt that finds a newer one started gives its player up.
  std::uint64_t attempt_ = 0;
  bool failed_ = false;
  bool overlayShown_ = true;
  double speed_ = 1.0;
  bool holding_ = false;
  bool dragging_ = false;
  QString feedback_;
  // The position the player reported last, kept from its first report to its release: what the
  // position step writes.
  std::optional<std::int64_t> knownPositionMs_;
  Clock::TimerHandle hideTimer_;
  Clock::TimerHandle feedbackTimer_;
  Clock::TimerHandle positionTimer_;
  Clock::TimerHandle tapTimer_;
  Clock::TimerHandle holdTimer_;
  bool pressed_ = false;
  bool holdFired_ = false;
  bool swallowRelease_ = false;
  QPointer<QWindow> watchedWindow_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  VideoFrameView* frames_ = nullptr;
  QWidget* spinner_ = nullptr;
  QWidget* pills_ = nullptr;
  QWidget* error_ = nullptr;
  QAbstractButton* retry_ = nullptr;
  QWidget* overlay_ = nullptr;
  QAbstractButton* back_ = nullptr;
  QWidget* headingLabel_ = nullptr;
  QAbstractButton* speedButton_ = nullptr;
  QAbstractButton* rotateButton_ = nullptr;
  QAbstractButton* replay_ = nullptr;
  QAbstractButton* play_ = nullptr;
  QAbstractButton* forward_ = nullptr;
  QWidget* seekRow_ = nullptr;
  QSlider* slider_ = nullptr;
  QAbstractButton* next_ = nullptr;
};

// Pushes the player of `title` from its video at `index` on the root navigator of `context`'s
// window and completes when it is closed.
QCoro::Task<void> openMoviePlayer(const QWidget* context, MovieTitle title, int index);

}  // namespace norvel
