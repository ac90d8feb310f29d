/*
 * Plays the videos of one film or series on a page of its own: a post link becomes a stream
 * address, the address claims the shared player, and controls and gestures lie over the picture.
 * Opening runs from open() through MoviePlayerTasks::open and claim() to onReady(), and attempt_
 * marks the current opening so that late answers to an older one are dropped. The state shared by
 * the methods is mainly player_, knownPositionMs_, failed_, holding_ and overlayShown_, from which
 * refresh() derives what is visible. savePosition() has to run before release(), which forgets the
 * position, and before index_ changes, because the storage key comes from the current video.
 */
#include "app/features/hub/movie_player.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/formatters/value_formatters.h"
#include "app/features/hub/hub_paint.h"
#include "app/l10n/strings.h"
#include "app/state/actions/link_actions.h"
#include "app/state/preferences.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/stream/td_stream_server.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/screen_wake_lock.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/video_player.h"
#include "app/widgets/widget_search.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleHints>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace norvel {

using td_api::as;

namespace {

// Glyphs of the icon font the player draws.
namespace glyph {
constexpr Icon back = Icon::Back;
constexpr Icon replay10 = Icon::Replay10;
constexpr Icon forward10 = Icon::Forward10;
constexpr Icon play = Icon::Play;
constexpr Icon pause = Icon::Pause;
constexpr Icon skipNext = Icon::Next;
constexpr Icon rotation = Icon::ScreenRotation;
constexpr Icon error = Icon::ErrorOutline;
constexpr Icon check = Icon::Check;
}  // namespace glyph

// place() builds the overlay from these sizes, in Qt's device independent pixels, with no layout
// manager, so a change here moves the neighbours too. The shade constants are opacities from 0 to
// 1 for withOpacity.
constexpr int kSmallRound = 44;
constexpr int kBigRound = 64;
constexpr int kRoundGap = 36;
constexpr int kBarButton = 44;
constexpr int kEdge = 8;
constexpr int kSeekRowHeight = 48;
constexpr int kTimeWidth = 64;
constexpr double kRoundShade = 0.45;
constexpr double kPillShade = 0.54;
constexpr double kGradientShade = 0.6;
constexpr double kTrackShade = 0.3;
constexpr int kFadeMs = 200;
// A saved position within this margin of the end is not resumed. In a film of 600 s a position of
// 589 s is taken up again, while 590 s or later starts from the beginning.
constexpr std::int64_t kResumeMarginMs = 10'000;
constexpr char16_t kDot[] = u" \u00B7 ";

// Negative times are raised to 0 before formatting.
QString millisText(std::int64_t ms) { return formatDuration(std::chrono::milliseconds(std::max<std::int64_t>(0, ms))); }

// A glyph button of the overlay: white on nothing, or (round) on a translucent black disc.
class GlyphButton final : public QAbstractButton {
 public:
  GlyphButton(Icon codePoint, int size, bool round, QWidget* parent)
      : QAbstractButton(parent), codePoint_(codePoint), round_(round) {
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
  }
  // refresh() calls this on each player report, so an unchanged glyph returns early and costs no
  // repaint.
  void setGlyph(Icon codePoint) {
    if (codePoint == codePoint_) return;
    codePoint_ = codePoint;
    update();
  }
  Icon codePoint() const { return codePoint_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    const QRectF box = QRectF(rect());
    if (round_) {
      p.setPen(Qt::NoPen);
      p.setBrush(withOpacity(theme.mediaViewer.page, isDown() ? kPillShade + 0.2 : kRoundShade));
      p.drawEllipse(box);
    }
    // The glyph of a round button grows with its disc: 64 wide gives a glyph of about 36, 44 wide
    // one of about 25. Without the disc it stays at 24 whatever the button's size.
    const double size = round_ ? box.width() * 0.56 : 24;
    const QRectF em(box.center().x() - size / 2, box.center().y() - size / 2, size, size);
    hub_paint::glyph(p, codePoint_, em, theme.mediaViewer.ink);
  }

 private:
  Icon codePoint_;
  bool round_;
};

// The speed button: its label in bold white.
class SpeedButton final : public QAbstractButton {
 public:
  explicit SpeedButton(QWidget* parent) : QAbstractButton(parent) {
    setFixedHeight(kBarButton);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
  }
  // The width follows the label, with 12 to spare on either side. place() asks for this hint each
  // time, since "1x" and "1.25x" need different widths.
  QSize sizeHint() const override {
    const QFontMetricsF metrics(themeOf(this).font(15, 700));
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 24, kBarButton};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const Theme& theme = themeOf(this);
    p.setFont(theme.font(15, 700));
    p.setPen(theme.mediaViewer.ink);
    p.drawText(rect(), Qt::AlignCenter, text());
  }
};

// A line of white text drawn by hand (the application style sheet colours labels for pages):
// elided at the end when it does not fit.
class OverlayText final : public QWidget {
 public:
  OverlayText(double size, int weight, Qt::Alignment alignment, QWidget* parent)
      : QWidget(parent), size_(size), weight_(weight), alignment_(alignment) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  // An equal text returns early, as the time labels are set again on each player report.
  // updateGeometry() matters where the text sits in a layout, as in ErrorView; the overlay's own
  // lines are placed by hand in place().
  void setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    updateGeometry();
    update();
  }
  const QString& text() const { return text_; }
  QSize sizeHint() const override {
    const QFontMetricsF metrics(themeOf(this).font(size_, weight_));
    // Rounding up and adding 2 leaves slack, so that a widget given exactly its hint does not
    // elide its own text.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))) + 2,
            static_cast<int>(std::ceil(metrics.height()))};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const Theme& theme = themeOf(this);
    const QFont font = theme.font(size_, weight_);
    p.setFont(font);
    p.setPen(theme.mediaViewer.ink);
    p.drawText(rect(), static_cast<int>(alignment_ | Qt::AlignVCenter),
               QFontMetrics(font).elidedText(text_, Qt::ElideRight, width()));
  }

 private:
  QString text_;
  double size_;
  int weight_;
  Qt::Alignment alignment_;
};

// The seek bar's slider: white on a lighter track, and a press anywhere on it takes the handle
// there, so a click seeks as a drag does.
class SeekSlider final : public QSlider {
 public:
  explicit SeekSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(kSeekRowHeight);
    setTracking(true);
  }

 protected:
  // The slider goes down before it moves, because QAbstractSlider emits sliderMoved only while it
  // is down. The page therefore first gets sliderPressed, which sets dragging_, and then the move,
  // which updates the time label from the handle.
  void mousePressEvent(QMouseEvent* event) override {
    if (!isEnabled() || event->button() != Qt::LeftButton) return QSlider::mousePressEvent(event);
    setSliderDown(true);
    setSliderPosition(valueAt(event->position().x()));
    event->accept();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!isSliderDown()) return QSlider::mouseMoveEvent(event);
    setSliderPosition(valueAt(event->position().x()));
    event->accept();
  }
  // The last position is set before the slider is let up: setSliderDown(false) emits
  // sliderReleased, and the page's handler seeks to the position it reads at that moment.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!isSliderDown()) return QSlider::mouseReleaseEvent(event);
    setSliderPosition(valueAt(event->position().x()));
    setSliderDown(false);
    event->accept();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    const QRectF track = trackRect();
    // A range of zero length, as before the stream's length is known, draws the handle's place at
    // the start instead of dividing by zero.
    const double fraction =
        maximum() > minimum() ? static_cast<double>(sliderPosition() - minimum()) / (maximum() - minimum()) : 0.0;
    const double x = track.left() + track.width() * std::clamp(fraction, 0.0, 1.0);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(theme.mediaViewer.ink, kTrackShade));
    p.drawRoundedRect(track, 2, 2);
    p.setBrush(withOpacity(theme.mediaViewer.ink, isEnabled() ? 1.0 : 0.5));
    p.drawRoundedRect(QRectF(track.left(), track.top(), x - track.left(), track.height()), 2, 2);
    if (isEnabled()) {
      const double r = isSliderDown() ? 9 : 7;
      p.drawEllipse(QPointF(x, track.center().y()), r, r);
    }
  }

 private:
  // The track is inset by 10 on both sides, which keeps the handle inside the widget at either end
  // even at its pressed radius of 9. Painting and valueAt() share this rectangle, so the handle is
  // drawn where the pointer puts it.
  QRectF trackRect() const { return {10, height() / 2.0 - 2, std::max(0.0, width() - 20.0), 4}; }
  // Maps a pointer x to a slider value, clamped to the track's ends. With a width of 420 the track
  // runs from 10 to 410, so x = 110 is a quarter of the way, and in a range of 0 to 600000 ms that
  // gives 150000 ms.
  int valueAt(double x) const {
    const QRectF track = trackRect();
    const double fraction = track.width() > 0 ? std::clamp((x - track.left()) / track.width(), 0.0, 1.0) : 0.0;
    return minimum() + static_cast<int>(std::lround(fraction * (maximum() - minimum())));
  }
};

// A white spinner that turns while it is shown.
class WhiteSpinner final : public QWidget {
 public:
  explicit WhiteSpinner(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_.setInterval(16);
    connect(&timer_, &QTimer::timeout, this, [this] {
      // A step of 0.016 every 16 ms makes one turn in about a second; fmod keeps the value below
      // 1.
      turn_ = std::fmod(turn_ + 0.016, 1.0);
      update();
    });
  }

 protected:
  // The timer runs only between show and hide, so a hidden spinner causes no wake-ups or repaints.
  void showEvent(QShowEvent*) override { timer_.start(); }
  void hideEvent(QHideEvent*) override { timer_.stop(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double size = 44;
    const QRectF box(width() / 2.0 - size / 2, height() / 2.0 - size / 2, size, size);
    hub_paint::spinner(p, box, turn_, themeOf(this).mediaViewer.ink, 3.5);
  }

 private:
  QTimer timer_;
  double turn_ = 0.1;
};

// The feedback of a double click, centred, and "2x ▶▶" in the upper part while held.
class PillLayer final : public QWidget {
 public:
  explicit PillLayer(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
  // Both pills are kept in one layer and may show together, since they are drawn at different
  // heights. An empty feedback text stands for no feedback pill.
  void set(const QString& feedback, bool holding) {
    feedback_ = feedback;
    holding_ = holding;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    if (!feedback_.isEmpty()) pill(p, theme, feedback_, 28, QPointF(width() / 2.0, height() / 2.0));
    if (holding_) pill(p, theme, QStringLiteral("2x \u25B6\u25B6"), 18, QPointF(width() / 2.0, height() * 0.15));
  }

 private:
  static void pill(QPainter& p, const Theme& theme, const QString& text, double size, QPointF centre) {
    const QFont font = theme.font(size, 700);
    const QFontMetricsF metrics(font);
    const double w = metrics.horizontalAdvance(text) + 36;
    const double h = metrics.height() + 16;
    const QRectF box(centre.x() - w / 2, centre.y() - h / 2, w, h);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(theme.mediaViewer.page, kPillShade));
    p.drawRoundedRect(box, 14, 14);
    p.setFont(font);
    p.setPen(theme.mediaViewer.ink);
    p.drawText(box, Qt::AlignCenter, text);
  }

  QString feedback_;
  bool holding_ = false;
};

// The overlay's shade: translucent black at the top and the bottom, clear in the middle. Clicks
// on it, outside its buttons, go on to the page's gestures.
class OverlayShade final : public QWidget {
 public:
  explicit OverlayShade(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QColor black = themeOf(this).mediaViewer.page;
    // The stops are fractions of the height: on a page 1000 high the shade fades out by 220 and
    // starts again at 780, leaving the middle of the picture clear.
    QLinearGradient shade(0, 0, 0, height());
    shade.setColorAt(0, withOpacity(black, kGradientShade));
    shade.setColorAt(0.22, withOpacity(black, 0));
    shade.setColorAt(0.78, withOpacity(black, 0));
    shade.setColorAt(1, withOpacity(black, kGradientShade));
    p.fillRect(rect(), shade);
  }
};

// The failed state: an error glyph, "movies_unavailable" in white and the retry button.
class ErrorView final : public QWidget {
 public:
  explicit ErrorView(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setSpacing(16);
    column->addStretch();
    icon_ = new QWidget(this);
    icon_->setFixedSize(56, 56);
    icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(icon_, 0, Qt::AlignHCenter);
    text_ = new OverlayText(16, 500, Qt::AlignHCenter, this);
    column->addWidget(text_, 0, Qt::AlignHCenter);
    retry_ = new QPushButton(this);
    retry_->setObjectName(QStringLiteral("movie_retry"));
    retry_->setCursor(Qt::PointingHandCursor);
    column->addWidget(retry_, 0, Qt::AlignHCenter);
    column->addStretch();
    // The icon is a plain widget whose painting is done in eventFilter(), which saves a class of
    // its own.
    icon_->installEventFilter(this);
    followTexts(this, [this] {
      const Strings strings = stringsOf(this);
      text_->setText(strings.t(u"movies_unavailable"));
      retry_->setText(strings.t(u"retry"));
    });
  }
  QPushButton* retry() const { return retry_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == icon_ && event->type() == QEvent::Paint) {
      QPainter p(icon_);
      p.setRenderHint(QPainter::Antialiasing);
      hub_paint::glyph(p, glyph::error, QRectF(icon_->rect()), themeOf(this).mediaViewer.ink);
      // Returning true ends the paint event here, so the widget's own paint handler does not run
      // after the glyph is drawn.
      return true;
    }
    return QWidget::eventFilter(watched, event);
  }

 private:
  QWidget* icon_;
  OverlayText* text_;
  QPushButton* retry_;
};

// One row of the speed sheet: a check mark in front of the chosen speed, then its label.
class SpeedRow final : public QAbstractButton {
 public:
  SpeedRow(const QString& label, bool chosen, QWidget* parent) : QAbstractButton(parent), chosen_(chosen) {
    setText(label);
    setAccessibleName(label);
    setCheckable(false);
    setFixedHeight(48);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  bool chosen() const { return chosen_; }
  QSize sizeHint() const override { return {240, 48}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    if (underMouse() || isDown()) p.fillRect(rect(), withOpacity(theme.text, 0.06));
    if (chosen_)
      hub_paint::glyph(p, glyph::check, QRectF(20, (height() - 24) / 2.0, 24, 24), readableAccent(theme, theme.raised));
    p.setFont(theme.font(15, chosen_ ? 600 : 400));
    p.setPen(theme.text);
    // The label starts at 64, which is the margin of 20, the check mark of 24 and a gap of 20. It
    // keeps that place in rows without a check mark, so the labels line up; the 84 taken from the
    // width leaves 20 free at the right.
    p.drawText(QRectF(64, 0, width() - 84, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
  }

 private:
  bool chosen_;
};

// The desktop's form of the platform around the player.
class DesktopMoviePlatform final : public MoviePlatform {
 public:
  // Translates phone orientations into full screen: Landscape enters it, PortraitUp leaves it and
  // All changes nothing. A window that was already full screen is not recorded in fullScreened_,
  // so a later PortraitUp leaves it as the user had it. Without a page the recorded window is
  // used.
  void preferOrientations(QWidget* page, Orientations orientations) override {
    QWidget* window = page != nullptr ? page->window() : fullScreened_.data();
    switch (orientations) {
      case Orientations::Landscape:
        if (window != nullptr && !window->isFullScreen()) {
          fullScreened_ = window;
          window->showFullScreen();
        }
        break;
      case Orientations::PortraitUp:
        // Only the full screen the player itself entered is left.
        if (!fullScreened_.isNull()) {
          // The record is cleared before showNormal(), so that a call arriving while the window
          // changes state finds nothing left to undo. The QPointer copy turns null should the
          // window be destroyed.
          QPointer<QWidget> was = fullScreened_;
          fullScreened_ = nullptr;
          if (was->isFullScreen()) was->showNormal();
        }
        break;
      case Orientations::All:
        break;
    }
  }
  bool isLandscape(const QWidget* page) const override {
    return page != nullptr && page->window() != nullptr && page->window()->isFullScreen();
  }
  // There are no system bars to hide here; full screen is handled by preferOrientations() alone.
  void setInterfaceMode(QWidget*, InterfaceMode) override {}
  // The lock object is made on the first request to switch it on and kept for later ones.
  // Switching off before that does nothing, so no lock is created just to be released.
  void setWakeLock(bool on) override {
    if (!on && !lock_) return;
    if (!lock_) lock_ = std::make_unique<ScreenWakeLock>(QStringLiteral("Playing a movie"));
    lock_->setOn(on);
  }

 private:
  QPointer<QWidget> fullScreened_;
  std::unique_ptr<ScreenWakeLock> lock_;
};

}  // namespace

std::shared_ptr<MoviePlatform> makeDesktopMoviePlatform() { return std::make_shared<DesktopMoviePlatform>(); }

const Provider<std::shared_ptr<MoviePlatform>> moviePlatformProvider("moviePlatformProvider",
                                                                     [](Ref&) -> std::shared_ptr<MoviePlatform> {
                                                                       return makeDesktopMoviePlatform();
                                                                     });

// A film is headed by its title alone, whatever its video is called. For a series, season and
// episode are joined by a space, and the video's name follows after a dot when it has one. A
// season or episode number of 0 or less is left out, so season 0 with episode 3 shows just the
// episode.
QString movieHeading(const MovieTitle& title, const MovieVideo& video, const Strings& strings) {
  if (!title.isSeries) return title.title;
  QStringList words;
  if (video.season > 0) words << strings.t(u"movies_season", {{QStringLiteral("n"), QString::number(video.season)}});
  if (video.episode > 0) words << strings.t(u"movies_episode", {{QStringLiteral("n"), QString::number(video.episode)}});
  QString heading = title.title + QString::fromUtf16(kDot) + words.join(QLatin1Char(' '));
  if (!video.name.isEmpty()) heading += QString::fromUtf16(kDot) + video.name;
  return heading;
}

// Format 'g' with four significant digits drops trailing zeros: 1.0 gives "1x", 1.5 gives "1.5x"
// and 0.75 gives "0.75x".
QString movieSpeedLabel(double speed) { return QString::number(speed, 'g', 4) + QLatin1Char('x'); }

const std::vector<double>& MoviePlayerScreen::speeds() {
  static const std::vector<double> kSpeeds{0.5, 0.75, 1.0, 1.25, 1.5, 2.0};
  return kSpeeds;
}

// The page's waits; each holds the page only as a guarded pointer, checked after every wait.
struct MoviePlayerTasks {
  // Resolves the video's link to its post, takes the file id from it, asks the stream server for
  // an address and hands that to claim(). The account and the video are taken by value, so they
  // live in the coroutine's frame through the waits even if the page goes or moves to another
  // video.
  static QCoro::Task<void> open(QPointer<MoviePlayerScreen> self, std::uint64_t attempt,
                                std::shared_ptr<TelegramAccount> account, MovieVideo video) {
    // True while the page exists, is still shown and has not started another opening. It captures
    // by reference, which holds because it is used only inside this coroutine's own frame.
    const auto current = [&] { return self && self->attempt_ == attempt && isStillShown(self.data()); };
    std::exception_ptr failure;
    try {
      if (!account) throw std::runtime_error("no account");
      const std::string link = video.link().toStdString();
      if (link.empty()) throw std::runtime_error("the video's post has no valid public link");
      auto resolving = LinkActions::messageLinkInfo(*account, link);
      const auto info = co_await resolving;
      if (!current()) co_return;
      // The post may be missing, or hold something other than a video. Both cases end as a null
      // content and are reported like the other failures, through the exception.
      const auto* content = info && info->message ? as<td_api::MessageVideo>(info->message->content.get()) : nullptr;
      if (content == nullptr || !content->video || !content->video->video) {
        throw std::runtime_error("not a video post: " + link);
      }
      const std::int64_t fileId = content->video->video->id;
      TdStreamServer* server = self->container_.read(streamServerProvider);
      if (server == nullptr) throw std::runtime_error("no stream server");
      auto addressing = server->urlFor(*account, fileId);
      const QUrl url = co_await addressing;
      if (!current()) co_return;
      // From here on the player may ask for the file: its download is the page's to cancel.
      self->streamedFile_ = fileId;
      self->claim(url.toString(), fileId, attempt);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!failure) co_return;
    // Only the opening that is still the current one may put the page into its failed state. An
    // older one, or one whose page is gone, just logs, as a newer opening may already be playing.
    if (self && self->attempt_ == attempt) {
      self->onFailed(failureText(failure));
    } else {
      debugLog("movie open failed: " + failureText(failure));
    }
  }

  // Builds the sheet of speeds by hand, waits for a choice and applies it. Closing the sheet
  // without choosing gives no value and changes nothing.
  static QCoro::Task<void> speed(QPointer<MoviePlayerScreen> self) {
    if (!self) co_return;
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("movie_speed"));
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 4, 0, 12);
    column->setSpacing(0);
    auto* heading = new QWidget(sheet);
    column->addWidget(heading);
    const QString title = stringsOf(self).t(u"speed");
    heading->setFixedHeight(44);
    heading->installEventFilter(new HeadingPainter(title, heading));
    for (const double speed : MoviePlayerScreen::speeds()) {
      // Speeds are compared with a small tolerance, as they are floating point values that have
      // passed through a clamp.
      auto* row = new SpeedRow(movieSpeedLabel(speed), std::abs(speed - self->speed_) < 1e-6, sheet);
      // The row closes the sheet with its speed as the result. The std::any has to hold a double,
      // the type showBottomSheet is asked for below.
      QObject::connect(row, &QAbstractButton::clicked, row, [row, speed] { Navigator::close(row, std::any(speed)); });
      column->addWidget(row);
    }
    auto picking = showBottomSheet<double>(self, sheet);
    const std::optional<double> chosen = co_await picking;
    // The page may have been destroyed while the sheet was open, so self is tested again before
    // use.
    if (!chosen || !self) co_return;
    self->setSpeed(*chosen);
  }

  // Paints a sheet's heading: bold, in the text colour.
  class HeadingPainter final : public QObject {
   public:
    // The heading is the parent, so it deletes this filter together with itself.
    HeadingPainter(QString text, QWidget* heading) : QObject(heading), text_(std::move(text)) {}

   protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() != QEvent::Paint) return false;
      auto* widget = static_cast<QWidget*>(watched);
      QPainter p(widget);
      const Theme& theme = themeOf(widget);
      p.setFont(theme.font(16, 700));
      p.setPen(theme.text);
      p.drawText(QRectF(20, 0, widget->width() - 40, widget->height()), Qt::AlignVCenter | Qt::AlignLeft, text_);
      return true;
    }

   private:
    QString text_;
  };
};

MoviePlayerScreen::MoviePlayerScreen(ProviderContainer& container, MovieTitle title, int index, QWidget* parent)
    : QWidget(parent), container_(container), title_(std::move(title)), index_(index) {
  setObjectName(QStringLiteral("movie_player"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(false);
  // An empty list is handled apart because std::clamp needs a lower bound no greater than the
  // upper one, and size - 1 would be -1. Otherwise an index outside the list moves to the nearest
  // end: 5 in a title of three videos becomes 2.
  if (title_.videos.empty()) {
    index_ = 0;
  } else {
    index_ = std::clamp(index_, 0, static_cast<int>(title_.videos.size()) - 1);
  }
  // A failed read here does not stop the page: without preferences, positions are neither resumed
  // nor stored.
  try {
    prefs_ = container_.read(sharedPreferencesProvider);
  } catch (...) {
    debugLog("movie player without preferences: " + failureText(std::current_exception()));
  }
  // Without an account the page is still built; the opening then fails with "no account" and takes
  // the ordinary failure path.
  try {
    account_ = container_.read(accountProvider);
  } catch (...) {
    debugLog("movie player without account: " + failureText(std::current_exception()));
  }
  platform_ = container_.read(moviePlatformProvider);
  // The window's clock, known before the page is in the window.
  try {
    clock_ = container_.read(clockProvider);
  } catch (...) {
    clock_ = nullptr;
  }

  frames_ = new VideoFrameView(this);
  spinner_ = new WhiteSpinner(this);
  pills_ = new PillLayer(this);
  auto* error = new ErrorView(this);
  error_ = error;
  retry_ = error->retry();
  connect(retry_, &QAbstractButton::clicked, this, [this] { catchAll("movie retry", [this] { open(); }); });

  overlay_ = new OverlayShade(this);
  overlay_->setObjectName(QStringLiteral("movie_overlay"));
  // The effect belongs to the overlay once set. refresh() fetches it back with a static_cast to
  // QGraphicsOpacityEffect, so another kind of effect must not be put in its place.
  auto* fade = new QGraphicsOpacityEffect(overlay_);
  fade->setOpacity(1.0);
  overlay_->setGraphicsEffect(fade);

  auto* back = new GlyphButton(glyph::back, kBarButton, false, overlay_);
  back_ = back;
  back_->setObjectName(QStringLiteral("movie_back"));
  // This has to stay an OverlayText: headingText(), goTo() and the text callback below cast the
  // member back to that type without a check.
  headingLabel_ = new OverlayText(16, 700, Qt::AlignLeft, overlay_);
  headingLabel_->setObjectName(QStringLiteral("movie_heading"));
  speedButton_ = new SpeedButton(overlay_);
  speedButton_->setObjectName(QStringLiteral("movie_speed_button"));
  rotateButton_ = new GlyphButton(glyph::rotation, kBarButton, false, overlay_);
  rotateButton_->setObjectName(QStringLiteral("movie_rotate"));
  replay_ = new GlyphButton(glyph::replay10, kSmallRound, true, overlay_);
  replay_->setObjectName(QStringLiteral("movie_replay"));
  play_ = new GlyphButton(glyph::play, kBigRound, true, overlay_);
  play_->setObjectName(QStringLiteral("movie_play"));
  forward_ = new GlyphButton(glyph::forward10, kSmallRound, true, overlay_);
  forward_->setObjectName(QStringLiteral("movie_forward"));
  seekRow_ = new QWidget(overlay_);
  auto* position = new OverlayText(13, 500, Qt::AlignRight, seekRow_);
  // The time labels are not kept as members. refreshSeekBar(), place(), positionText() and
  // lengthText() find them by this name and by "movie_length" and use the result without a null
  // test, so a renamed label must be renamed there too.
  position->setObjectName(QStringLiteral("movie_position"));
  slider_ = new SeekSlider(seekRow_);
  slider_->setObjectName(QStringLiteral("movie_slider"));
  auto* length = new OverlayText(13, 500, Qt::AlignLeft, seekRow_);
  length->setObjectName(QStringLiteral("movie_length"));
  next_ = new GlyphButton(glyph::skipNext, kBarButton, false, seekRow_);
  next_->setObjectName(QStringLiteral("movie_next"));

  connect(back_, &QAbstractButton::clicked, this, [this] { Navigator::close(this); });
  connect(speedButton_, &QAbstractButton::clicked, this, [this] { spawn(pickSpeed(), "movie speed"); });
  connect(rotateButton_, &QAbstractButton::clicked, this, [this] { catchAll("movie rotate", [this] { rotate(); }); });
  connect(play_, &QAbstractButton::clicked, this, [this] { catchAll("movie play", [this] { togglePlay(); }); });
  connect(replay_, &QAbstractButton::clicked, this, [this] {
    catchAll("movie replay", [this] {
      if (player_) player_->seek(std::max<std::int64_t>(0, player_->state().positionMs - kStepMs));
    });
  });
  connect(forward_, &QAbstractButton::clicked, this, [this] {
    catchAll("movie forward", [this] {
      if (player_) player_->seek(player_->state().positionMs + kStepMs);
    });
  });
  connect(next_, &QAbstractButton::clicked, this, [this] {
    catchAll("movie next", [this] {
      if (hasNext()) goTo(index_ + 1);
    });
  });
  // From here until the release, refreshSeekBar() leaves the handle to the user, and the overlay's
  // pending hide is dropped so that it does not vanish under the pointer.
  connect(slider_, &QSlider::sliderPressed, this, [this] {
    dragging_ = true;
    hideTimer_.reset();
  });
  connect(slider_, &QSlider::sliderMoved, this, [this](int) { refreshSeekBar(); });
  // The seek happens once, at the end of the drag, not at each move. The slider's position is read
  // before refreshSeekBar(), which with dragging_ false sets the handle from the player's state
  // again.
  connect(slider_, &QSlider::sliderReleased, this, [this] {
    catchAll("movie seek", [this] {
      dragging_ = false;
      if (player_) player_->seek(slider_->sliderPosition());
      scheduleHide();
      refreshSeekBar();
    });
  });

  followTexts(this, [this] {
    const Strings strings = stringsOf(this);
    static_cast<OverlayText*>(headingLabel_)->setText(heading());
    rotateButton_->setToolTip(plainToolTip(strings.t(u"movies_rotate")));
    rotateButton_->setAccessibleName(strings.t(u"movies_rotate"));
    next_->setToolTip(plainToolTip(strings.t(u"movies_next")));
    next_->setAccessibleName(strings.t(u"movies_next"));
    back_->setAccessibleName(strings.t(u"back"));
  });

  // Opening: the lifecycle, every orientation, the immersive mode, the wake lock, the step.
  if (qGuiApp != nullptr) {
    // These handlers only pause and save. Coming back to the foreground does not start playback
    // again; that is left to the play button.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      if (state == Qt::ApplicationSuspended || state == Qt::ApplicationHidden) {
        catchAll("movie lifecycle", [this] { applicationPaused(); });
      }
    });
  }
  platform_->preferOrientations(this, MoviePlatform::Orientations::All);
  platform_->setInterfaceMode(this, MoviePlatform::InterfaceMode::Immersive);
  platform_->setWakeLock(true);
  scheduleStep();
  refresh();
  open();
}

// Cuts the application's signals first, so none reaches a page being taken apart, then saves the
// position while it is still known. release() comes after that because it resets knownPositionMs_.
MoviePlayerScreen::~MoviePlayerScreen() {
  *alive_ = false;
  if (qGuiApp != nullptr) disconnect(qGuiApp, nullptr, this, nullptr);
  savePosition();
  hideTimer_.reset();
  feedbackTimer_.reset();
  positionTimer_.reset();
  tapTimer_.reset();
  holdTimer_.reset();
  release();
  // The delayed call captures this copy, which keeps the platform object alive after the page and
  // its member are gone.
  std::shared_ptr<MoviePlatform> platform = platform_;
  platform->setWakeLock(false);
  platform->preferOrientations(this, MoviePlatform::Orientations::PortraitUp);
  platform->setInterfaceMode(this, MoviePlatform::InterfaceMode::EdgeToEdge);
  // The page is gone by then: the clock of the window it was in no longer times it.
  QTimer::singleShot(std::chrono::milliseconds(kReleaseOrientations), qApp, [platform] {
    catchAll("movie orientations", [&] { platform->preferOrientations(nullptr, MoviePlatform::Orientations::All); });
  });
}

// Falls back to one system clock shared by the pages when the provider gave none, so callers never
// test for null.
Clock& MoviePlayerScreen::clock() const {
  if (clock_ != nullptr) return *clock_;
  static SystemClock system;
  return system;
}

// An index outside the list, as in a title without videos, yields a shared empty record rather
// than an invalid reference. The reference otherwise points into title_ and follows index_ only at
// the next call.
const MovieVideo& MoviePlayerScreen::video() const {
  static const MovieVideo none;
  if (index_ < 0 || index_ >= static_cast<int>(title_.videos.size())) return none;
  return title_.videos[static_cast<std::size_t>(index_)];
}

bool MoviePlayerScreen::hasNext() const { return index_ + 1 < static_cast<int>(title_.videos.size()); }

QString MoviePlayerScreen::headingText() const { return static_cast<OverlayText*>(headingLabel_)->text(); }

QString MoviePlayerScreen::heading() const { return movieHeading(title_, video(), stringsOf(this)); }

LocalVideoPlayer* MoviePlayerScreen::player() const { return player_.data(); }

// Without a player the overlay counts as shown whatever the user last chose, which keeps the back
// button on the page while a video loads or has failed.
bool MoviePlayerScreen::overlayVisible() const { return overlayShown_ || player_.isNull(); }

// isVisibleTo() asks about the spinner's own state relative to the page, so the answer holds even
// while the page itself is not on screen.
bool MoviePlayerScreen::showsSpinner() const { return spinner_->isVisibleTo(this); }

QString MoviePlayerScreen::positionText() const {
  return widgetOfType<OverlayText>(seekRow_, QStringLiteral("movie_position"))->text();
}

QString MoviePlayerScreen::lengthText() const {
  return widgetOfType<OverlayText>(seekRow_, QStringLiteral("movie_length"))->text();
}

// Starts loading the current video. Raising attempt_ first is what makes callbacks and waits of an
// earlier opening fail their comparison; clearing failed_ before refresh() brings back the
// spinner.
void MoviePlayerScreen::open() {
  const std::uint64_t attempt = ++attempt_;
  failed_ = false;
  refresh();
  if (title_.videos.empty()) {
    onFailed("the title has no videos");
    return;
  }
  spawn(MoviePlayerTasks::open(QPointer<MoviePlayerScreen>(this), attempt, account_, video()), "movie open");
}

// Asks the program's player slot for a player on this address. The callbacks hold the page through
// a QPointer, and ready and failed also compare the attempt, because they may come after the page
// is gone or has moved on.
void MoviePlayerScreen::claim(const QString& url, std::int64_t fileId, std::uint64_t attempt) {
  QPointer<MoviePlayerScreen> self(this);
  LivePlayerSlot::Claim request;
  request.path = url;
  request.priority = LivePlayerSlot::Priority::Gallery;
  request.ready = [self, fileId, attempt](LocalVideoPlayer& player) {
    if (self && self->attempt_ == attempt) self->onReady(player, fileId);
  };
  request.failed = [self, attempt](const QString& error) {
    if (self && self->attempt_ == attempt) self->onFailed(error.toStdString());
  };
  request.lost = [self] {
    if (self) self->onLost();
  };
  // A null result counts as a failure only if no callback has settled the matter yet. The tests of
  // failed_ and player_ keep an outcome recorded during claim() from being overwritten, and self
  // is tested because the page might be gone by then.
  if (LivePlayerSlot::instance().claim(this, std::move(request)) == nullptr && self && self->attempt_ == attempt &&
      !self->failed_ && !self->player_) {
    onFailed("no player could be made");
  }
}

// Takes over the ready player: resumes the saved position, applies the speed, then connects to its
// reports and starts it. The seek and the speed come before play(), so playback is asked to begin
// at the right place and pace.
void MoviePlayerScreen::onReady(LocalVideoPlayer& player, std::int64_t fileId) {
  streamedFile_ = fileId;
  const VideoPlayerState& state = player.state();
  // Some streams do not tell their length before they play; the catalogue knows it.
  const std::int64_t lengthMs = state.durationMs > 0 ? state.durationMs : video().durationSeconds * 1000;
  if (prefs_) {
    if (const auto saved = moviePosition(*prefs_, video().id)) {
      // For a stream that reports no length, a catalogue entry of 5400 s gives 5400000 ms, and a
      // saved 3000 s is below 5390000, so it is resumed. With no length from either source the
      // limit is negative, and playback starts at the beginning.
      const std::int64_t savedMs = std::chrono::duration_cast<std::chrono::milliseconds>(*saved).count();
      if (savedMs < lengthMs - kResumeMarginMs) player.seek(savedMs);
    }
  }
  player.setSpeed(holding_ ? kHoldSpeed : speed_);
  player_ = &player;
  knownPositionMs_ = player.state().positionMs;
  connect(&player, &LocalVideoPlayer::changed, this, [this] { onTick(); });
  frames_->setPlayer(&player);
  player.play();
  scheduleHide();
  refresh();
}

// Runs on each change the player reports. player_ may be null, since onLost() forgets the player
// without cutting this connection. A position is taken only from an initialised state, so the last
// known one is not replaced by the value of a player that is still setting up.
void MoviePlayerScreen::onTick() {
  if (player_.isNull()) return;
  const VideoPlayerState& state = player_->state();
  if (state.initialised) knownPositionMs_ = state.positionMs;
  refresh();
}

// Logs in any case, but touches the page only while it is shown. release() also cancels the
// download, so a failed opening does not go on fetching the file.
void MoviePlayerScreen::onFailed(const std::string& error) {
  debugLog("movie open failed: " + error);
  if (!isStillShown(this)) return;
  release();
  failed_ = true;
  refresh();
}

void MoviePlayerScreen::onLost() {
  // The page was hidden (closed, or a page came over it) or another player took the program's
  // one decoder: its position is kept, and the retry opens it again.
  savePosition();
  knownPositionMs_.reset();
  // The position was saved above, before knownPositionMs_ was reset; the other way round
  // savePosition() would return without writing.
  player_ = nullptr;
  frames_->setPlayer(nullptr);
  holding_ = false;
  if (streamedFile_ && account_) account_->cancelDownload(fileIdOf(*streamedFile_));
  streamedFile_.reset();
  if (!isStillShown(this)) return;
  failed_ = true;
  refresh();
}

// Gives up the player, the slot and the file's download, and may be called when none of them is
// held. The signals are cut first so that a late report does not reach the page. The position is
// forgotten without being saved, so a caller that wants it kept calls savePosition() beforehand.
void MoviePlayerScreen::release() {
  if (!player_.isNull()) disconnect(player_.data(), nullptr, this, nullptr);
  player_ = nullptr;
  knownPositionMs_.reset();
  frames_->setPlayer(nullptr);
  LivePlayerSlot::instance().release(this);
  if (streamedFile_ && account_) account_->cancelDownload(fileIdOf(*streamedFile_));
  streamedFile_.reset();
}

// Changes to another video of the title; an index outside the list is ignored. The position is
// saved under the old video's key before index_ moves, and holding_ is cleared so that the next
// video starts at the chosen speed.
void MoviePlayerScreen::goTo(int index) {
  if (index < 0 || index >= static_cast<int>(title_.videos.size())) return;
  savePosition();
  release();
  index_ = index;
  holding_ = false;
  static_cast<OverlayText*>(headingLabel_)->setText(heading());
  refresh();
  open();
}

// Stores the position of the current video in whole seconds, cut off rather than rounded: 125900
// ms is kept as 125. It uses the last reported position, not the player, so it still works when
// the player is on its way out. Without preferences, a known position or videos it does nothing.
void MoviePlayerScreen::savePosition() {
  if (!prefs_ || !knownPositionMs_ || title_.videos.empty()) return;
  // The very start is no position worth keeping; it also never replaces a saved one with the
  // 0 of a report that came before the player's seek to it.
  const std::int64_t seconds = *knownPositionMs_ / 1000;
  if (seconds <= 0) return;
  prefs_->setInt(moviePositionKey(video().id), seconds);
}

// Each run saves and then sets up the next wait, which makes a repeating timer out of single
// shots. Only the save is wrapped in catchAll; the next wait is set outside it. The weak pointer
// to alive_ guards against a callback that comes after the page is destroyed.
void MoviePlayerScreen::scheduleStep() {
  std::weak_ptr<bool> alive = alive_;
  positionTimer_ = clock().singleShot(kPositionEvery, this, [this, alive] {
    if (alive.expired()) return;
    catchAll("movie position", [this] { savePosition(); });
    scheduleStep();
  });
}

// Starts the wait afresh: the new handle takes the place of the old one, so the time counts from
// the last action. If the video is paused when the wait ends, the overlay stays, and it is
// togglePlay() that starts another wait on resuming.
void MoviePlayerScreen::scheduleHide() {
  std::weak_ptr<bool> alive = alive_;
  hideTimer_ = clock().singleShot(kHideAfter, this, [this, alive] {
    if (alive.expired() || !isStillShown(this)) return;
    if (player_ && player_->state().playing) setOverlayShown(false);
  });
}

void MoviePlayerScreen::setOverlayShown(bool shown) {
  overlayShown_ = shown;
  refresh();
}

// A wait is started only when the controls appear; hiding them needs none.
void MoviePlayerScreen::toggleChrome() {
  setOverlayShown(!overlayShown_);
  if (overlayShown_) scheduleHide();
}

void MoviePlayerScreen::togglePlay() {
  if (player_.isNull()) return;
  if (player_->state().playing) {
    // Pausing is a likely point to leave the page, so the position is stored at once instead of at
    // the next periodic save.
    player_->pause();
    savePosition();
  } else {
    player_->play();
  }
  scheduleHide();
  refresh();
}

// Jumps one step forward for the right half and back for the left; the exact middle counts as
// left. With the length known, the target is held between 0 and the end, so a step back from the
// first moments lands on 0 and a step forward near the end lands on the end.
void MoviePlayerScreen::doubleTap(QPointF at) {
  if (player_.isNull()) return;
  const bool forward = at.x() > width() / 2.0;
  const VideoPlayerState& state = player_->state();
  const std::int64_t lengthMs = std::max<std::int64_t>(0, state.durationMs);
  player_->seek(std::clamp<std::int64_t>(state.positionMs + (forward ? kStepMs : -kStepMs), 0, lengthMs));
  // A second jump drops the pending wait of the first, so its feedback stays for the full time
  // instead of being cleared early.
  feedbackTimer_.reset();
  feedback_ = forward ? QStringLiteral("10 \u00BB") : QStringLiteral("\u00AB 10");
  std::weak_ptr<bool> alive = alive_;
  feedbackTimer_ = clock().singleShot(kFeedbackTime, this, [this, alive] {
    if (alive.expired() || !isStillShown(this)) return;
    feedback_.clear();
    refresh();
  });
  refresh();
}

// Changes the player's speed but not speed_, which is how holdEnd() knows what to go back to.
void MoviePlayerScreen::holdStart() {
  if (player_.isNull()) return;
  holding_ = true;
  player_->setSpeed(kHoldSpeed);
  refresh();
}

// holding_ may already be false here, because goTo() and onLost() clear it while the button is
// still down; there is then nothing to restore.
void MoviePlayerScreen::holdEnd() {
  if (!holding_) return;
  holding_ = false;
  if (player_) player_->setSpeed(speed_);
  refresh();
}

// Toggles by asking the platform for the present state. On the desktop this enters full screen, or
// leaves it if the player was the one that entered it.
void MoviePlayerScreen::rotate() {
  platform_->preferOrientations(this, platform_->isLandscape(this) ? MoviePlatform::Orientations::PortraitUp
                                                                   : MoviePlatform::Orientations::Landscape);
  scheduleHide();
}

QCoro::Task<void> MoviePlayerScreen::pickSpeed() { return MoviePlayerTasks::speed(QPointer<MoviePlayerScreen>(this)); }

// The value is kept within the limits of the player. During a hold it is only remembered, and
// holdEnd() applies it; setting it at once would end the fast playback early.
void MoviePlayerScreen::setSpeed(double speed) {
  speed_ = std::clamp(speed, LocalVideoPlayer::kMinSpeed, LocalVideoPlayer::kMaxSpeed);
  if (player_ && !holding_) player_->setSpeed(speed_);
  refresh();
}

void MoviePlayerScreen::applicationPaused() {
  if (player_) player_->pause();
  savePosition();
}

// Derives the widgets from the state and can be called at any time, as often as needed. Without a
// player the spinner shows until failed_ is set, then the error view takes its place; with a
// player the spinner follows buffering. Visibility is set before place() because the layout there
// depends on which buttons show.
void MoviePlayerScreen::refresh() {
  const bool hasPlayer = !player_.isNull();
  const VideoPlayerState state = hasPlayer ? player_->state() : VideoPlayerState{};
  frames_->setVisible(hasPlayer);
  error_->setVisible(!hasPlayer && failed_);
  spinner_->setVisible(hasPlayer ? state.buffering : !failed_);
  static_cast<PillLayer*>(pills_)->set(feedback_, holding_);

  speedButton_->setVisible(hasPlayer);
  speedButton_->setText(movieSpeedLabel(speed_));
  replay_->setVisible(hasPlayer);
  play_->setVisible(hasPlayer);
  forward_->setVisible(hasPlayer);
  seekRow_->setVisible(hasPlayer);
  static_cast<GlyphButton*>(play_)->setGlyph(state.playing ? glyph::pause : glyph::play);
  play_->setAccessibleName(stringsOf(this).t(state.playing ? u"pause" : u"play"));
  next_->setVisible(hasNext());
  refreshSeekBar();

  // The overlay fades; once transparent it is hidden, so that clicks reach the page.
  const bool visible = overlayVisible();
  auto* fade = static_cast<QGraphicsOpacityEffect*>(overlay_->graphicsEffect());
  auto* running = overlay_->findChild<QPropertyAnimation*>();
  const double target = visible ? 1.0 : 0.0;
  // An overlay that was hidden starts from transparent, so it fades in instead of appearing at
  // full strength.
  if (visible && !overlay_->isVisibleTo(this)) {
    fade->setOpacity(0.0);
    overlay_->show();
  }
  // A new animation starts only if the opacity is off its target and none is already heading
  // there. Without the second test the frequent player reports would restart the fade again and
  // again. One heading the other way is deleted, and the new one goes on from the opacity reached.
  if (std::abs(fade->opacity() - target) > 1e-3 && (running == nullptr || running->endValue().toDouble() != target)) {
    delete running;
    auto* animation = new QPropertyAnimation(fade, "opacity", overlay_);
    animation->setDuration(kFadeMs);
    animation->setStartValue(fade->opacity());
    animation->setEndValue(target);
    connect(animation, &QPropertyAnimation::finished, overlay_, [this, animation, visible] {
      // The state is asked again at the end of the fade, because the overlay may have been wanted
      // back in the meantime.
      if (!visible && !overlayVisible()) overlay_->hide();
      animation->deleteLater();
    });
    animation->start();
  }
  place();
}

void MoviePlayerScreen::refreshSeekBar() {
  const bool hasPlayer = !player_.isNull();
  const VideoPlayerState state = hasPlayer ? player_->state() : VideoPlayerState{};
  // QSlider counts in int, so the length is capped at the largest int, which is nearly 25 days in
  // milliseconds. A length of 0 disables the slider, as there is no range to seek in.
  const int lengthMs = static_cast<int>(std::clamp<std::int64_t>(state.durationMs, 0, std::numeric_limits<int>::max()));
  slider_->setEnabled(lengthMs > 0);
  if (!dragging_) {
    // Range and value are set without signals, so following the player does not look like a change
    // made by the user.
    const QSignalBlocker quiet(slider_);
    slider_->setRange(0, lengthMs);
    slider_->setValue(static_cast<int>(std::clamp<std::int64_t>(state.positionMs, 0, lengthMs)));
  }
  auto* position = widgetOfType<OverlayText>(seekRow_, QStringLiteral("movie_position"));
  auto* length = widgetOfType<OverlayText>(seekRow_, QStringLiteral("movie_length"));
  // During a drag the label shows the time under the handle, which is where the release will seek,
  // while the video plays on at its own position.
  position->setText(millisText(dragging_ ? slider_->sliderPosition() : state.positionMs));
  length->setText(millisText(state.durationMs));
  slider_->update();
}

// Lays out the whole page by hand from its current size, after a resize and at the end of each
// refresh(). The picture and the layers above it all fill the page.
void MoviePlayerScreen::place() {
  const QRect all = rect();
  frames_->setGeometry(all);
  spinner_->setGeometry(all);
  error_->setGeometry(all);
  pills_->setGeometry(all);
  overlay_->setGeometry(all);

  // The top row.
  const int top = kEdge;
  back_->move(kEdge, top);
  // right is the free edge and moves left past each button. On a page 800 wide it goes from 792 to
  // 748 after the rotate button, and a speed button 60 wide takes it to 688. The heading then
  // spans from 56 to 684, and its width is held at 0 when the page is too narrow.
  int right = width() - kEdge;
  rotateButton_->move(right - rotateButton_->width(), top);
  right -= rotateButton_->width();
  if (speedButton_->isVisibleTo(overlay_)) {
    const int w = speedButton_->sizeHint().width();
    speedButton_->setGeometry(right - w, top, w, kBarButton);
    right -= w;
  }
  const int headingLeft = back_->x() + back_->width() + 4;
  headingLabel_->setGeometry(headingLeft, top, std::max(0, right - headingLeft - 4), kBarButton);

  // The centre buttons.
  const int cy = height() / 2;
  const int cx = width() / 2;
  // The three discs are centred with equal gaps. With the centre at 400 the play button covers 368
  // to 432, the replay button 288 to 332 and the forward button 468 to 512, which leaves 36 on
  // both sides.
  play_->move(cx - kBigRound / 2, cy - kBigRound / 2);
  replay_->move(cx - kBigRound / 2 - kRoundGap - kSmallRound, cy - kSmallRound / 2);
  forward_->move(cx + kBigRound / 2 + kRoundGap, cy - kSmallRound / 2);

  // The seek bar.
  const int rowWidth = width() - 2 * kEdge;
  seekRow_->setGeometry(kEdge, height() - kEdge - kSeekRowHeight, rowWidth, kSeekRowHeight);
  auto* position = widgetOfType<OverlayText>(seekRow_, QStringLiteral("movie_position"));
  auto* length = widgetOfType<OverlayText>(seekRow_, QStringLiteral("movie_length"));
  // isVisibleTo() is asked relative to the row, so the answer is right even while the row itself
  // is hidden. In a row of 784 the slider is 612 wide with the next button and 656 without it.
  const int nextWidth = next_->isVisibleTo(seekRow_) ? kBarButton : 0;
  position->setGeometry(0, 0, kTimeWidth, kSeekRowHeight);
  next_->move(rowWidth - nextWidth, (kSeekRowHeight - kBarButton) / 2);
  length->setGeometry(rowWidth - nextWidth - kTimeWidth, 0, kTimeWidth, kSeekRowHeight);
  slider_->setGeometry(kTimeWidth, 0, std::max(0, rowWidth - nextWidth - 2 * kTimeWidth), kSeekRowHeight);

  frames_->lower();
  spinner_->raise();
  error_->raise();
  pills_->raise();
  overlay_->raise();
}

void MoviePlayerScreen::resizeEvent(QResizeEvent*) { place(); }

void MoviePlayerScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), themeOf(this).mediaViewer.page);
}

// A press only arms the hold; what the gesture was is decided by the hold's wait, the release or a
// double click. The overlay's shade does not handle clicks, so Qt passes them up to this handler.
void MoviePlayerScreen::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressed_ = true;
  holdFired_ = false;
  std::weak_ptr<bool> alive = alive_;
  holdTimer_ = clock().singleShot(kHoldAfter, this, [this, alive] {
    // pressed_ is tested again because the button may be up by now. A hold that begins also drops
    // the tap still waiting from an earlier click, so the controls do not toggle in the middle of
    // it.
    if (alive.expired() || !pressed_ || player_.isNull()) return;
    holdFired_ = true;
    tapTimer_.reset();
    holdStart();
  });
  event->accept();
}

void MoviePlayerScreen::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) return QWidget::mouseReleaseEvent(event);
  pressed_ = false;
  holdTimer_.reset();
  event->accept();
  // This release ends a hold, so it must not count as a click as well and toggle the controls.
  if (holdFired_) {
    holdFired_ = false;
    holdEnd();
    return;
  }
  if (swallowRelease_) {
    // The second click of a double click: mouseDoubleClickEvent took it.
    swallowRelease_ = false;
    return;
  }
  // A single click waits until it cannot be the first of a double click.
  std::weak_ptr<bool> alive = alive_;
  // The tap is delayed by the system's double click interval, so the controls answer a single
  // click that much later. The 400 ms apply only when there is no application object to ask.
  const int interval = qGuiApp != nullptr ? QGuiApplication::styleHints()->mouseDoubleClickInterval() : 400;
  tapTimer_ = clock().singleShot(Clock::Duration(interval), this, [this, alive] {
    if (alive.expired()) return;
    tapTimer_.reset();
    catchAll("movie tap", [this] { toggleChrome(); });
  });
}

// Qt sends press, release, double click, release, with no press event for the second click. So
// pressed_ is set here for the last release to be accepted, and swallowRelease_ keeps that release
// from starting a new tap. The hold is not armed on the second click.
void MoviePlayerScreen::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
  // The first click's tap is not a tap any more.
  pressed_ = true;
  holdFired_ = false;
  holdTimer_.reset();
  tapTimer_.reset();
  swallowRelease_ = true;
  event->accept();
  catchAll("movie double tap", [&] { doubleTap(event->position()); });
}

// The native window is looked up on show because it need not exist when the page is built. Showing
// again in the same window returns early, which avoids a second connection; in another window the
// old one is disconnected first.
void MoviePlayerScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The window minimised is the desktop's form of the application going to the background.
  QWindow* handle = window()->windowHandle();
  if (handle == nullptr || handle == watchedWindow_.data()) return;
  if (watchedWindow_) disconnect(watchedWindow_.data(), nullptr, this, nullptr);
  watchedWindow_ = handle;
  connect(handle, &QWindow::windowStateChanged, this, [this](Qt::WindowState state) {
    if (state == Qt::WindowMinimized) catchAll("movie minimised", [this] { applicationPaused(); });
  });
}

// Pushes the player page and finishes when that page is closed, so a caller can read the saved
// positions afterwards. Without a navigator or a scope it returns at once and opens nothing.
// context is used only before the wait and need not outlive it.
QCoro::Task<void> openMoviePlayer(const QWidget* context, MovieTitle title, int index) {
  Navigator* root = rootNavigatorOf(context);
  AppScope* scope = AppScope::of(context);
  if (root == nullptr || scope == nullptr) co_return;
  auto* page = new MoviePlayerScreen(scope->container(), std::move(title), index);
  auto pushing = root->push<bool>(page);
  co_await pushing;
}

}  // namespace norvel
