/*
 * Plays the video or GIF of one message on a gallery page. It follows the file's download state,
 * claims the program's shared player once the file is complete and the page is active, and lays
 * controls, pills and advertisement cards over the frames. Player changes, download updates and
 * user actions alter member state and end in refresh(), which pushes it into the child widgets and
 * then calls place() for geometry and stacking. The player can be taken away by another view, so
 * it is held through a guarded pointer. Coroutines and delayed callbacks can outlive the page, so
 * they check a guarded pointer or an alive flag first.
 */
#include "app/features/chat/viewers/gallery_video.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/formatters/value_formatters.h"
#include "app/features/chat/message_glyphs.h"
#include "app/features/chat/viewers/picture_in_picture.h"
#include "app/features/media/photo_viewer.h"
#include "app/features/media/pip_window.h"
#include "app/features/messages/sponsored_bubble.h"
#include "app/state/actions/compose_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/session/search_requests.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/sheet_row.h"
#include "app/widgets/td_image.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/video_player.h"
#include "app/widgets/view_watch.h"
#include "app/widgets/widget_search.h"
#include "tdlib_ex/td_api.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace norvel {

using td_api::as;

namespace {

// Opacities of the page colour behind the controls, the pills and the advertisement card, and of
// the ink of the download text.
constexpr double kControlShade = 0.45;
constexpr double kPillShade = 0.54;
constexpr double kCardShade = 0.72;
constexpr double kProgressInk = 0.7;
constexpr int kRing = 56;
constexpr int kRingGap = 12;
constexpr int kSeekBarHeight = 48;
// PillLayer reads this too, to keep the seek label clear of the button: a larger button moves the
// label up with it.
constexpr int kCentreButton = 72;
constexpr double kCentreGlyph = 44;
constexpr int kCardPad = 12;
constexpr int kCardButton = 34;  // a 20-pixel glyph in its box
constexpr int kCardRadius = 14;

// True when the file can be handed to the player. A null file or one without local state counts as
// incomplete, so callers need no check of their own, and after a true result `file->local->path`
// may be read directly.
bool complete(const td_api::File* file) {
  return file != nullptr && file->local && file->local->isDownloadingCompleted && !file->local->path.empty();
}

// The exact size is 0 while it is unknown, and the estimate then stands in. That can be 0 as well,
// which refresh() turns into an indeterminate spinner.
std::int64_t sizeOf(const td_api::File& file) { return file.size > 0 ? file.size : file.expectedSize; }

// Decides in onReady() whether playback loops: GIFs do, videos do not.
bool isAnimation(const td_api::Message& message) {
  return as<td_api::MessageAnimation>(message.content.get()) != nullptr;
}

// The poster of a video or GIF: its thumbnail unless that is an MPEG-4 clip, and its minithumbnail.
void posterOf(const td_api::Message& message, std::shared_ptr<const td_api::File>& file,
              std::shared_ptr<const td_api::Minithumbnail>& mini) {
  // The outputs are written only where something is found, so the caller passes empty pointers and
  // tests them afterwards; other kinds of content leave both as they were.
  const td_api::Thumbnail* thumbnail = nullptr;
  if (const auto* v = as<td_api::MessageVideo>(message.content.get()); v && v->video) {
    thumbnail = v->video->thumbnail.get();
    mini = v->video->minithumbnail;
  } else if (const auto* a = as<td_api::MessageAnimation>(message.content.get()); a && a->animation) {
    thumbnail = a->animation->thumbnail.get();
    mini = a->animation->minithumbnail;
  }
  // An MPEG-4 thumbnail is itself a clip and not a still image, so `file` stays empty and the
  // minithumbnail, if there is one, is the whole poster.
  if (thumbnail != nullptr && thumbnail->file && !as<td_api::ThumbnailFormatMpeg4>(thumbnail->format.get())) {
    file = thumbnail->file;
  }
}

// A negative time is shown as zero.
QString millisText(std::int64_t ms) { return formatDuration(std::chrono::milliseconds(std::max<std::int64_t>(0, ms))); }

// A pill of white bold text on black at 54 %, fully rounded, centred on `centre`.
void paintPill(QPainter& p, const Theme& theme, const QString& text, double size, QPointF centre) {
  const QFont font = theme.font(size, 700);
  const QFontMetricsF metrics(font);
  // Padding of 16 at either side and 7 above and below: text 60 wide and 20 high gets a box of 92
  // by 34.
  const double w = metrics.horizontalAdvance(text) + 32;
  const double h = metrics.height() + 14;
  const QRectF box(centre.x() - w / 2, centre.y() - h / 2, w, h);
  p.setPen(Qt::NoPen);
  p.setBrush(withOpacity(theme.mediaViewer.page, kPillShade));
  // The radius is half the height up to 18, so a box 34 high gets 17 and round ends, while one 44
  // high gets 18 and keeps a short straight edge at each side.
  p.drawRoundedRect(box, std::min(18.0, h / 2), std::min(18.0, h / 2));
  p.setFont(font);
  p.setPen(theme.mediaViewer.ink);
  p.drawText(box, Qt::AlignCenter, text);
}

// The white ring of the download and "downloaded / size" 12 below it; an indeterminate spinner
// instead of the ring while the size is unknown.
class DownloadDisplay final : public QWidget {
 public:
  explicit DownloadDisplay(QWidget* parent) : QWidget(parent), spinner_(viewerSpinner(this)) {
    // The display covers the whole page, so presses have to pass through it to what lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    spinner_->setFixedSize(kRing, kRing);
  }
  // An empty `fraction` means the size is unknown: the spinner child shows and paintEvent() leaves
  // out the ring and its arc. The text is drawn in both cases.
  void setProgress(std::optional<double> fraction, QString text) {
    fraction_ = fraction;
    text_ = std::move(text);
    spinner_->setVisible(!fraction_);
    update();
  }
  const QString& text() const { return text_; }

 protected:
  // The spinner is a child widget and not part of the painting, so it must be moved to the box
  // that paintEvent() uses for the ring, or the two would part on a resize.
  void resizeEvent(QResizeEvent*) override { spinner_->move(ringBox().topLeft().toPoint()); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    const QRectF ring = ringBox();
    // A disc under the ring keeps it readable over a bright poster.
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(theme.mediaViewer.page, kControlShade));
    p.drawEllipse(ring.adjusted(-6, -6, 6, 6));
    if (fraction_) {
      p.setPen(QPen(withOpacity(theme.mediaViewer.ink, 0.3), 3));
      p.drawEllipse(ring.adjusted(4, 4, -4, -4));
      p.setPen(QPen(theme.mediaViewer.ink, 3, Qt::SolidLine, Qt::RoundCap));
      // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. The
      // arc therefore starts at 90 * 16, the top, and its negative span runs clockwise: a fraction
      // of 0.25 gives -1440 and ends at three o'clock. The clamp keeps it within one turn when
      // more has been downloaded than the estimated size.
      p.drawArc(ring.adjusted(4, 4, -4, -4), 90 * 16, -static_cast<int>(std::clamp(*fraction_, 0.0, 1.0) * 360 * 16));
    }
    const QFont font = theme.font(13);
    const QFontMetricsF metrics(font);
    const double w = metrics.horizontalAdvance(text_) + 20;
    const QRectF line((width() - w) / 2, ring.bottom() + kRingGap, w, metrics.height() + 6);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(theme.mediaViewer.page, kControlShade));
    p.drawRoundedRect(line, line.height() / 2, line.height() / 2);
    p.setFont(font);
    p.setPen(withOpacity(theme.mediaViewer.ink, kProgressInk));
    p.drawText(line, Qt::AlignCenter, text_);
  }

 private:
  // The ring alone is centred and the text hangs below it, so the ring sits where the play button
  // appears later.
  QRectF ringBox() const { return {(width() - kRing) / 2.0, (height() - kRing) / 2.0, kRing, kRing}; }
  BusySpinner* spinner_;
  std::optional<double> fraction_;
  QString text_;
};

// The pills over the video: the seek label in the centre and "2x ▶▶" 60 % of the way up.
class PillLayer final : public QWidget {
 public:
  explicit PillLayer(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
  // Replaces both pills at once: an empty `seek` hides the seek label and a false `hold` hides the
  // speed pill.
  void set(QString seek, bool hold) {
    seek_ = std::move(seek);
    hold_ = hold;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (seek_.isEmpty() && !hold_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    // Above the centre button, which would cover it.
    if (!seek_.isEmpty())
      paintPill(p, theme, seek_, 22, QPointF(width() / 2.0, height() / 2.0 - kCentreButton / 2.0 - 36));
    // The two pills can show together because their heights differ. On a page 600 high this one is
    // centred at 300 * 0.4 = 120 and the seek label at 300 - 36 - 36 = 228.
    if (hold_) {
      const QString text = GalleryVideo::speedLabel(GalleryVideo::kHoldSpeed) + QStringLiteral(" \u25B6\u25B6");
      paintPill(p, theme, text, 15, QPointF(width() / 2.0, height() / 2.0 * (1 - 0.6)));
    }
  }

 private:
  QString seek_;
  bool hold_ = false;
};

// The centre play/pause button: the glyph at 44 on a disc of black at 45 %.
class CentreButton final : public QToolButton {
 public:
  explicit CentreButton(QWidget* parent) : QToolButton(parent) {
    setFixedSize(kCentreButton, kCentreButton);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
  }
  // Changes the glyph only. The player is driven by the click handlers, and its changed signal
  // brings the new state back here through refresh().
  void setPlaying(bool playing) {
    playing_ = playing;
    update();
  }
  bool playing() const { return playing_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(theme.mediaViewer.page, isDown() ? 0.6 : kControlShade));
    p.drawEllipse(QRectF(rect()));
    const QRectF glyph((width() - kCentreGlyph) / 2, (height() - kCentreGlyph) / 2, kCentreGlyph, kCentreGlyph);
    // The glyph names what a click will do, so a playing video shows the pause sign.
    paintGlyph(p, playing_ ? MessageGlyph::Pause : MessageGlyph::Play, glyph, theme.mediaViewer.ink);
  }

 private:
  bool playing_ = false;
};

// A white glyph button of the card; at 24 % and not clickable while disabled.
class CardButton final : public QToolButton {
 public:
  CardButton(MessageGlyph glyph, double ink, QWidget* parent) : QToolButton(parent), glyph_(glyph), ink_(ink) {
    setFixedSize(kCardButton, kCardButton);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = themeOf(this).mediaViewer.ink;
    // The hover and press disc is left out while the button is disabled, so it does not look
    // clickable.
    if (isEnabled() && (underMouse() || isDown())) {
      p.setPen(Qt::NoPen);
      p.setBrush(withOpacity(ink, isDown() ? 0.2 : 0.12));
      p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
    const double g = 20;
    paintGlyph(p, glyph_, QRectF((width() - g) / 2, (height() - g) / 2, g, g),
               withOpacity(ink, isEnabled() ? ink_ : 0.24));
  }

 private:
  MessageGlyph glyph_;
  double ink_;
};

// The seek bar: a display-only slider of the position over the duration, the two times and the
// full-screen button, on black at 45 %.
class SeekBar final : public QWidget {
 public:
  explicit SeekBar(QWidget* parent) : QWidget(parent) {}
  // Keeps the values fit for the division in paintEvent(): the duration is at least 1 and the
  // position lies between 0 and the duration. Before the length is known, set(0, 0) stores a
  // position of 0 and a duration of 1, which puts the knob at the left end.
  void set(std::int64_t positionMs, std::int64_t durationMs) {
    duration_ = std::max<std::int64_t>(1, durationMs);
    position_ = std::clamp<std::int64_t>(positionMs, 0, std::max<std::int64_t>(0, durationMs));
    times_ = millisText(positionMs) + QStringLiteral(" / ") + millisText(durationMs);
    update();
  }
  const QString& times() const { return times_; }
  // The bar does not create the button but places it on each resize and keeps its width free when
  // painting, so the button must be set before the bar gets its size.
  void setButton(QWidget* button) { button_ = button; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (button_ != nullptr) button_->move(width() - button_->width() - 4, (height() - button_->height()) / 2);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    p.fillRect(rect(), withOpacity(theme.mediaViewer.page, kControlShade));
    const QFont font = theme.font(13);
    const QFontMetricsF metrics(font);
    const double timesWidth = metrics.horizontalAdvance(times_);
    // Laid out from the right: button, times, track. With a bar 400 wide, a button of 48 and times
    // 80 wide, `right` is 344 and the track ends at 344 - 80 - 16 = 248; the times then fill the
    // space from 256 to 344.
    const double right = width() - (button_ != nullptr ? button_->width() + 8 : 8);
    const double trackLeft = 16;
    // On a very narrow bar the track keeps a length of 1, so it does not run backwards.
    const double trackRight = std::max(trackLeft + 1, right - timesWidth - 16);
    const double y = height() / 2.0;
    p.setPen(QPen(withOpacity(theme.mediaViewer.ink, 0.3), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(trackLeft, y), QPointF(trackRight, y));
    // On a track from 16 to 248, a position of 30 000 ms in 120 000 ms gives 16 + 232 * 0.25 = 74.
    // The knob and the bright part of the line both end there.
    const double x =
        trackLeft + (trackRight - trackLeft) * static_cast<double>(position_) / static_cast<double>(duration_);
    p.setPen(QPen(theme.mediaViewer.ink, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(trackLeft, y), QPointF(x, y));
    p.setPen(Qt::NoPen);
    p.setBrush(theme.mediaViewer.ink);
    p.drawEllipse(QPointF(x, y), 6, 6);
    p.setFont(font);
    p.setPen(theme.mediaViewer.ink);
    p.drawText(QRectF(trackRight + 8, 0, right - trackRight - 8, height()), Qt::AlignVCenter | Qt::AlignRight, times_);
  }

 private:
  std::int64_t position_ = 0;
  std::int64_t duration_ = 1;
  QString times_;
  QWidget* button_ = nullptr;
};

// The card of one advertisement: "sponsored", the title and the text on black at 72 %, with the
// report and close buttons at its end. A click elsewhere on it runs `open`.
class AdCard final : public QWidget {
 public:
  explicit AdCard(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("gallery_ad"));
    setCursor(Qt::PointingHandCursor);
    report_ = new CardButton(MessageGlyph::Flag, 0.7, this);
    report_->setObjectName(QStringLiteral("gallery_ad_report"));
    close_ = new CardButton(MessageGlyph::Close, 1.0, this);
    close_->setObjectName(QStringLiteral("gallery_ad_close"));
    followTexts(this, [this] {
      const Strings strings = stringsOf(this);
      report_->setToolTip(plainToolTip(strings.t(u"ad_report")));
      report_->setAccessibleName(strings.t(u"ad_report"));
      close_->setToolTip(plainToolTip(strings.t(u"close")));
      close_->setAccessibleName(strings.t(u"close"));
      update();
    });
  }
  // Must run before heightFor(), since both the text and the visibility of the report button
  // change the room for the lines. A card that may not be closed yet keeps its close button,
  // disabled and dimmed.
  void set(QString title, QString text, bool reportable, bool closable) {
    title_ = std::move(title);
    text_ = std::move(text);
    report_->setVisible(reportable);
    close_->setEnabled(closable);
    placeButtons();
    update();
  }
  CardButton* report() const { return report_; }
  CardButton* close() const { return close_; }
  // Set by the page; while it is empty a click on the card does nothing. Clicks on the two buttons
  // go to those child widgets and do not reach it.
  std::function<void()> open;

  // Adds up the same heights and gaps by which paintEvent() moves `y`, so the two must change
  // together. With a label 14 high, a title of 19 and two lines of 16 it gives 12 + 14 + 2 + 19 +
  // 2 + 32 + 12 = 93. The lower limit of 34 + 16 = 50 leaves room for the buttons.
  int heightFor(int width) const {
    const Theme& theme = themeOf(this);
    const double textWidth = std::max(40.0, textRoom(width));
    double h =
        kCardPad + QFontMetricsF(theme.font(11.5, 600)).height() + 2 + QFontMetricsF(theme.font(15, 700)).height();
    if (!text_.isEmpty()) h += 2 + textLines(textWidth).size() * QFontMetricsF(theme.font(13)).height();
    return static_cast<int>(std::ceil(std::max<double>(h + kCardPad, kCardButton + 2 * 8)));
  }

 protected:
  void resizeEvent(QResizeEvent*) override { placeButtons(); }
  // The card opens on release, and only if the pointer is still inside, so a press can be called
  // off by dragging away. The event is accepted in either case to keep it from the page beneath.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && open) {
      catchAll("video advertisement", open);
    }
    event->accept();
  }
  // An ignored mouse event is passed on to the parent widget. Press and double click are accepted
  // without any action, so the page does not also take them as gestures on the video.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(theme.mediaViewer.page, kCardShade));
    p.drawRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
    const double room = textRoom(width());
    double y = kCardPad;
    const QFont label = theme.font(11.5, 600);
    const QFontMetricsF labelMetrics(label);
    p.setFont(label);
    p.setPen(withOpacity(theme.mediaViewer.ink, 0.6));
    p.drawText(QRectF(kCardPad + 2, y, room, labelMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               labelMetrics.elidedText(stringsOf(this).t(u"sponsored"), Qt::ElideRight, room));
    y += labelMetrics.height() + 2;
    const QFont title = theme.font(15, 700);
    const QFontMetricsF titleMetrics(title);
    p.setFont(title);
    p.setPen(theme.mediaViewer.ink);
    p.drawText(QRectF(kCardPad + 2, y, room, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               titleMetrics.elidedText(title_, Qt::ElideRight, room));
    y += titleMetrics.height() + 2;
    if (text_.isEmpty()) return;
    const QFont body = theme.font(13);
    const QFontMetricsF bodyMetrics(body);
    p.setFont(body);
    p.setPen(withOpacity(theme.mediaViewer.ink, 0.7));
    for (const QString& line : textLines(room)) {
      p.drawText(QRectF(kCardPad + 2, y, room, bodyMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
      y += bodyMetrics.height();
    }
  }

 private:
  // The report button is tested with isVisibleTo(), because isVisible() would be false for as long
  // as the card itself is hidden, and refresh() fills the card before showing it. A card 360 wide
  // with both buttons leaves 360 - 24 - 68 - 4 = 264 for text; without the report button it is
  // 298.
  double textRoom(int width) const {
    const int buttons = (report_->isVisibleTo(this) ? kCardButton : 0) + kCardButton;
    return std::max(0, width - 2 * kCardPad - buttons - 4);
  }
  // The text in at most two lines, the second cut with an ellipsis.
  QStringList textLines(double width) const {
    // heightFor() counts these lines and paintEvent() draws them, so the font here must be the one
    // used for the body there.
    const QFontMetricsF metrics(themeOf(this).font(13));
    QStringList lines;
    // Line breaks and runs of spaces become single spaces, so the wrapping below has one kind of
    // gap to look for.
    QString rest = text_.simplified();
    while (!rest.isEmpty() && lines.size() < 2) {
      // The last pass: either the rest fits, and eliding returns it unchanged, or this is the
      // second line and whatever is too long ends in an ellipsis.
      if (lines.size() == 1 || metrics.horizontalAdvance(rest) <= width) {
        lines << metrics.elidedText(rest, Qt::ElideRight, width);
        break;
      }
      // Shortens the prefix one character at a time until it fits. It stops at one character, so
      // every pass consumes something and the loop ends even at a width of 0.
      int cut = rest.size();
      while (cut > 1 && metrics.horizontalAdvance(rest.left(cut)) > width) --cut;
      // The search starts at the character just after the prefix, so a word that ends exactly
      // there is kept whole. In "hello big world" a cut of 9 finds the space at 9 and keeps "hello
      // big"; a cut of 8 goes back to 5 and keeps "hello". A single long word has no space and is
      // split where it stops fitting.
      const int space = rest.lastIndexOf(QLatin1Char(' '), cut);
      if (space > 0) cut = space;
      lines << rest.left(cut).trimmed();
      rest = rest.mid(cut).trimmed();
    }
    return lines;
  }
  // Both places are fixed from the right edge, so hiding the report button does not shift the
  // close button. On a card 360 wide they start at 320 and 286.
  void placeButtons() {
    int x = width() - kCardPad / 2 - kCardButton;
    close_->move(x, (height() - kCardButton) / 2);
    x -= kCardButton;
    report_->move(x, (height() - kCardButton) / 2);
  }

  QString title_;
  QString text_;
  CardButton* report_;
  CardButton* close_;
};

// The video in the picture-in-picture window: the frames of the page's player under the
// gallery's controls, the centre play/pause button and the seek bar with the times. Presses
// outside the button fall through to the window, which moves.
class PipVideo final : public QWidget {
 public:
  // The page keeps its own frame view and controls; this widget is a second view on the same
  // player. It stores the strings it is given and the player as a guarded pointer, because the
  // player is not its own.
  PipVideo(LocalVideoPlayer* player, const Strings& strings) : player_(player), strings_(strings) {
    setObjectName(QStringLiteral("pip_video"));
    frames_ = new VideoFrameView(this);
    frames_->setAttribute(Qt::WA_TransparentForMouseEvents);
    frames_->setPlayer(player);
    play_ = new CentreButton(this);
    play_->setObjectName(QStringLiteral("pip_play"));
    seek_ = new SeekBar(this);
    seek_->setObjectName(QStringLiteral("pip_seek"));
    seek_->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(play_, &QToolButton::clicked, this, [this] {
      catchAll("picture in picture play", [this] {
        // The player may have been destroyed while the window was open; the guarded pointer is
        // then null and the click does nothing.
        if (player_.isNull()) return;
        if (player_->state().playing) {
          player_->pause();
        } else {
          player_->play();
        }
      });
    });
    connect(player, &LocalVideoPlayer::changed, this, [this] { refresh(); });
    refresh();
  }
  QToolButton* playButton() const { return play_; }
  QString times() const { return seek_->times(); }

 protected:
  void resizeEvent(QResizeEvent*) override {
    frames_->setGeometry(rect());
    play_->move((width() - play_->width()) / 2, (height() - play_->height()) / 2);
    seek_->setGeometry(0, height() - kSeekBarHeight, width(), kSeekBarHeight);
  }

 private:
  // Reads the player's state afresh on each change signal, so it also picks up a play or pause
  // that was started elsewhere.
  void refresh() {
    if (player_.isNull()) return;
    const VideoPlayerState& state = player_->state();
    // Position updates arrive far more often than play and pause, so the button is repainted only
    // when its state flips.
    if (play_->playing() != state.playing) play_->setPlaying(state.playing);
    play_->setAccessibleName(strings_.t(state.playing ? u"pause" : u"play"));
    seek_->set(state.positionMs, state.durationMs);
  }

  QPointer<LocalVideoPlayer> player_;
  Strings strings_;
  VideoFrameView* frames_;
  CentreButton* play_;
  SeekBar* seek_;
};

// Hidden and Paused are the two results on which lifecycleChanged() pauses. An application that
// has merely lost the focus maps to Inactive and plays on. A value outside the four cases falls
// through to Detached.
AppLifecycle lifecycleOfState(Qt::ApplicationState state) {
  switch (state) {
    case Qt::ApplicationActive:
      return AppLifecycle::Resumed;
    case Qt::ApplicationInactive:
      return AppLifecycle::Inactive;
    case Qt::ApplicationHidden:
      return AppLifecycle::Hidden;
    case Qt::ApplicationSuspended:
      return AppLifecycle::Paused;
  }
  return AppLifecycle::Detached;
}

}  // namespace

// The page's requests; each holds the page only as a guarded pointer, checked after every wait.
struct GalleryVideoTasks {
  // Fetches the advertisements of a video and schedules the first. onReady() starts it at most
  // once per page.
  static QCoro::Task<void> advertisements(QPointer<GalleryVideo> self, std::shared_ptr<TelegramAccount> account,
                                          std::int64_t chatId, std::int64_t messageId) {
    std::shared_ptr<const td_api::VideoMessageAdvertisements> found;
    std::exception_ptr failure;
    try {
      auto asking = account->send(td_api::GetVideoMessageAdvertisements(chatId, messageId));
      found = co_await asking;
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      // A TDLib error only means that the video plays without advertisements, so it is logged and
      // dropped. Any other exception is passed on to the caller.
      if (!asTdFailure(failure)) std::rethrow_exception(failure);
      debugLog("video ads unavailable: " + failureText(failure));
      co_return;
    }
    if (!self || !found || found->advertisements.empty()) co_return;
    // Keeps the whole answer, because the later steps refer to an advertisement by its index in
    // this list.
    self->advertisements_ = found;
    GalleryVideo* page = self.data();
    // The raw pointer can be captured because after() checks the page's alive flag before it runs
    // the callback. A negative delay counts as 0.
    self->after(std::chrono::seconds(std::max<std::int64_t>(0, found->startDelay)),
                [page] { page->showAdvertisement(0); });
  }

  // Takes the account and the id but not the page, so the view is still reported if the page
  // closes meanwhile.
  static QCoro::Task<void> viewed(std::shared_ptr<TelegramAccount> account, std::int64_t uniqueId) {
    auto viewing = account->send(td_api::ViewVideoMessageAdvertisement(uniqueId));
    co_await viewing;
  }

  // Lets the user pick a speed in a bottom sheet. Closing the sheet without a choice leaves the
  // speed alone, and the page and the player are tested again after the wait, since either may be
  // gone by then.
  static QCoro::Task<void> speed(QPointer<GalleryVideo> self) {
    if (!self || self->player_.isNull()) co_return;
    const Strings strings = stringsOf(self);
    auto* sheet = new SheetColumn(QStringLiteral("gallery_speed"));
    sheet->addLine(std::nullopt, strings.t(u"speed"))->setHeading(true);
    for (const double speed : GalleryVideo::speeds()) {
      SheetRow* row = sheet->addRow(MessageGlyph::Check, GalleryVideo::speedLabel(speed), speed);
      // The check mark compares within a small tolerance, as equality of floating-point values is
      // not to be relied on.
      row->setGlyphShown(std::abs(speed - self->speed_) < 1e-6);
    }
    auto picking = showBottomSheet<double>(self, sheet);
    const std::optional<double> chosen = co_await picking;
    if (!chosen || !self) co_return;
    self->speed_ = std::clamp(*chosen, LocalVideoPlayer::kMinSpeed, LocalVideoPlayer::kMaxSpeed);
    // During a hold the player keeps the hold speed; the choice is just stored, and holdEnd()
    // applies it.
    if (self->player_ && !self->holdFast_) self->player_->setSpeed(self->speed_);
  }

  // Reports the click first and opens the sponsor's page second. The lambda captures by reference,
  // which holds across the wait because the parameters and locals live in the coroutine's frame
  // until it ends.
  static QCoro::Task<void> open(QPointer<GalleryVideo> self, std::shared_ptr<TelegramAccount> account,
                                std::shared_ptr<const td_api::VideoMessageAdvertisement> ad) {
    if (!self || !ad) co_return;
    const std::int64_t uniqueId = ad->uniqueId;
    auto clicking = guard(self.data(), [&] { return account->send(td_api::ClickVideoMessageAdvertisement(uniqueId)); });
    co_await clicking;
    // A failed click was shown; the sponsor's page opens all the same.
    if (!isStillShown(self.data())) co_return;
    // Without a sponsor the link is an empty string, which is passed on like any other.
    const QString url = ad->sponsor ? QString::fromStdString(ad->sponsor->url) : QString();
    auto opening = openSponsorLink(self.data(), url);
    co_await opening;
  }

  static QCoro::Task<void> report(QPointer<GalleryVideo> self, std::shared_ptr<TelegramAccount> account,
                                  std::int64_t uniqueId) {
    if (!self) co_return;
    // The report flow calls this with the id of the chosen option. It captures the account and the
    // advertisement's id by value, so it depends neither on the page nor on the advertisement
    // still being the current one.
    SponsoredReportSend send =
        [account, uniqueId](std::string optionId) -> QCoro::Task<std::shared_ptr<const td_api::ReportSponsoredResult>> {
      return account->send(td_api::ReportVideoMessageAdvertisement(uniqueId, std::move(optionId)));
    };
    auto reporting = reportSponsored(self.data(), std::move(send));
    co_await reporting;
  }
};

// The order here is the order of the rows in the speed sheet.
const std::vector<double>& GalleryVideo::speeds() {
  static const std::vector<double> kSpeeds{0.25, 0.5, 1.0, 1.25, 1.5, 2.0};
  return kSpeeds;
}

// The 'g' format with four significant digits drops trailing zeros: 1.0 gives "1x", 0.5 gives
// "0.5x" and 1.25 gives "1.25x".
QString GalleryVideo::speedLabel(double speed) {
  // Whole speeds without a decimal part, the others with as many as they need.
  return QString::number(speed, 'g', 4) + QLatin1Char('x');
}

// Creates the child widgets first, then the connections and the file watch, and calls setActive()
// and refresh() last. That order matters: those two, and follow() from the watch, use the children
// without testing most of them for null.
GalleryVideo::GalleryVideo(ProviderContainer& container, MessagePtr message, bool active, bool controlsShown,
                           std::shared_ptr<GalleryVideoHandle> handle, QWidget* parent)
    : QWidget(parent),
      container_(container),
      message_(std::move(message)),
      handle_(std::move(handle)),
      controlsShown_(controlsShown) {
  setObjectName(QStringLiteral("gallery_video"));
  // Lets the holder of the handle reach this page.
  if (handle_) handle_->page_ = this;
  account_ = readyAccountOf(container_);
  file_ = message_ ? MediaActions::mediaFileOf(*message_) : nullptr;

  std::shared_ptr<const td_api::File> posterFile;
  std::shared_ptr<const td_api::Minithumbnail> mini;
  if (message_) posterOf(*message_, posterFile, mini);
  // With neither a thumbnail nor a minithumbnail no image widget is made, so `poster_` can be null
  // and is tested wherever it is used.
  if (posterFile || mini) {
    TdImage::Options options;
    options.file = posterFile;
    options.minithumbnail = mini;
    options.fit = ImageFit::Contain;
    poster_ = new TdImage(container_, std::move(options), this);
    poster_->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  frames_ = new VideoFrameView(this);
  frames_->hide();
  spinner_ = new DownloadDisplay(this);
  auto* pills = new PillLayer(this);
  pills->setObjectName(QStringLiteral("gallery_pills"));
  play_ = new CentreButton(this);
  play_->setObjectName(QStringLiteral("gallery_play"));
  auto* seek = new SeekBar(this);
  seekBar_ = seek;
  seekBar_->setObjectName(QStringLiteral("gallery_seek"));
  // A child of the seek bar, so it is shown and hidden together with it.
  fullScreen_ = new ViewerButton(MessageGlyph::Fullscreen, seekBar_);
  fullScreen_->setObjectName(QStringLiteral("gallery_fullscreen"));
  seek->setButton(fullScreen_);
  auto* card = new AdCard(this);
  card_ = card;
  card_->hide();

  connect(play_, &QToolButton::clicked, this, [this] {
    catchAll("gallery video play", [this] {
      if (player_.isNull()) return;
      if (player_->state().playing) {
        player_->pause();
      } else {
        player_->play();
      }
    });
  });
  connect(fullScreen_, &QToolButton::clicked, this,
          [this] { catchAll("gallery full screen", [this] { toggleLandscape(); }); });
  connect(card->close(), &QToolButton::clicked, this, [this] {
    catchAll("video advertisement close", [this] {
      // The button asks for the next index while the card is still up; hideAdvertisement() clears
      // the current one and schedules the one after.
      if (currentAd_ && closable_) hideAdvertisement(*currentAd_ + 1);
    });
  });
  connect(card->report(), &QToolButton::clicked, this, [this] {
    catchAll("video advertisement report", [this] {
      // Looked up at the time of the click, as the card is reused for one advertisement after
      // another.
      if (const td_api::VideoMessageAdvertisement* ad = currentAdvertisement()) {
        spawn(GalleryVideoTasks::report(QPointer<GalleryVideo>(this), account_, ad->uniqueId),
              "video advertisement report");
      }
    });
  });
  card->open = [this] { spawn(openAdvertisement(), "video advertisement"); };
  followTexts(this, [this] {
    const Strings strings = stringsOf(this);
    fullScreen_->setToolTip(plainToolTip(strings.t(u"fullscreen")));
    fullScreen_->setAccessibleName(strings.t(u"fullscreen"));
    // refresh() renames the button only when playing flips, so a change of language has to set the
    // name here.
    play_->setAccessibleName(strings.t(static_cast<CentreButton*>(play_)->playing() ? u"pause" : u"play"));
  });

  // Picture in picture can start or end without any change on this page, yet it decides whether
  // the controls are visible.
  pipSubscription_ = PictureInPicture::instance().active().listen(this, [this](const bool&) { refresh(); });
  if (qGuiApp != nullptr) {
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      catchAll("gallery video lifecycle", [&] { lifecycleChanged(lifecycleOfState(state)); });
    });
  }

  if (file_) {
    const auto id = static_cast<std::int32_t>(file_->id);
    const std::shared_ptr<const td_api::File> given = file_;
    // The state only: the page downloads the file itself once it is first shown.
    new ViewWatch(this, container_, [this, id, given](ViewWatch& w) {
      // The live state is used as soon as there is one; until then the file that came with the
      // message stands in, so the page has a size to show from the start.
      const auto live = w.watch(fileStateProvider(id));
      follow(live.hasValue() && live.value() ? live.value() : given);
    });
  }
  setActive(active);
  refresh();
}

GalleryVideo::~GalleryVideo() {
  // The window shows this page's player: it goes with it.
  if (pip_) {
    // Replaces the handler from enterPip(), which would refresh a page that is being destroyed.
    // What remains is the report that picture in picture has ended.
    pip_->onClosed = [] { PictureInPicture::instance().onCall(QStringLiteral("changed"), false); };
    delete pip_.data();
  }
  *alive_ = false;
  // Dropped together with the alive flag set just before: a callback that still runs finds the
  // flag false and does nothing.
  timers_.clear();
  seekLabelTimer_.reset();
  // Comes last, after the window that shows the player is gone, so the slot gives up the player
  // when no view of this page uses it through the window.
  LivePlayerSlot::instance().release(this);
}

// Source of time for after() and setSeekLabel(). The clock of the surrounding scope comes first; a
// page outside any scope uses one system clock shared by such pages.
Clock& GalleryVideo::clock() const {
  if (AppScope* scope = AppScope::of(this)) return scope->clock();
  static SystemClock system;
  return system;
}

// Runs `callback` once after `delay`, unless the page has been destroyed. The timer is kept in
// `timers_` and cannot be cancelled singly, so a callback that may be out of date has to test that
// itself, as those of showAdvertisement() do.
void GalleryVideo::after(Clock::Duration delay, std::function<void()> callback) {
  std::weak_ptr<bool> alive = alive_;
  timers_.push_back(clock().singleShot(delay, this, [alive, callback = std::move(callback)] {
    if (const auto living = alive.lock(); living && *living) callback();
  }));
}

// Runs on each state of the watched file. The update that completes the download is the one that
// gets past startIfReady().
void GalleryVideo::follow(std::shared_ptr<const td_api::File> file) {
  file_ = std::move(file);
  startIfReady();
  refresh();
}

// Called when the page becomes the current one of the gallery or stops being it. A repeated call
// with the same value is allowed and only tries the start again, which is how a page that lost the
// player can claim it anew.
void GalleryVideo::setActive(bool active) {
  const bool was = active_;
  active_ = active;
  // The download is asked for once, the first time the page is active with an incomplete file and
  // an account. Without an account `downloadAsked_` stays false, so a later call tries again.
  if (active_ && !downloadAsked_ && file_ && !complete(file_.get()) && account()) {
    downloadAsked_ = true;
    // Not awaited: the file's state arrives through the watch.
    spawnIgnoringFailure([](std::shared_ptr<TelegramAccount> account, std::int64_t id) -> QCoro::Task<void> {
      auto downloading = account->downloadFile(fileIdOf(id), 32);
      co_await downloading;
    }(account_, file_->id));
  }
  if (was == active_) {
    startIfReady();
    return;
  }
  // Leaving the page pauses the player but does not give it up, so returning goes on from the same
  // position.
  if (player_) {
    if (active_) {
      player_->play();
    } else {
      player_->pause();
    }
  }
  startIfReady();
  refresh();
}

void GalleryVideo::setControlsShown(bool shown) {
  controlsShown_ = shown;
  refresh();
}

// A negative `top` means there is no caption, and place() then ignores it. The card of an
// advertisement is the one thing that moves.
void GalleryVideo::setCaptionTop(int top) {
  if (top == captionTop_) return;
  captionTop_ = top;
  place();
}

// Claims the player when all conditions hold, and may be called at any time. `starting_` stays set
// after a successful claim, until onLost() clears it, so repeated calls do not claim twice;
// `failed_` rules out another attempt for good.
void GalleryVideo::startIfReady() {
  if (!active_ || starting_ || failed_ || player_ || !complete(file_.get())) return;
  starting_ = true;
  // After the frame that shows the completed download.
  QPointer<GalleryVideo> self(this);
  // The callback runs once control is back in the event loop. By then the page may have been left
  // or destroyed, so the conditions are tested again, and `starting_` is cleared to let a later
  // call try.
  QTimer::singleShot(0, this, [self] {
    if (!self || !self->active_ || self->player_ || self->failed_) {
      if (self) self->starting_ = false;
      return;
    }
    // The slot can call these three callbacks long after this function has returned, so each goes
    // through the guarded pointer.
    LivePlayerSlot::Claim claim;
    claim.path = QString::fromStdString(self->file_->local->path);
    claim.priority = LivePlayerSlot::Priority::Gallery;
    claim.ready = [self](LocalVideoPlayer& player) {
      if (self) self->onReady(player);
    };
    claim.failed = [self](const QString& error) {
      debugLog("video init failed: " + error.toStdString());
      if (self) self->onFailed(error);
    };
    claim.lost = [self] {
      if (self) self->onLost();
    };
    // The claim can run `ready` or `failed` before it returns, and even destroy the page, so a
    // null result alone does not tell what happened. Testing `failed_` keeps onFailed() from
    // running twice and showing two messages.
    if (LivePlayerSlot::instance().claim(self.data(), std::move(claim)) == nullptr && self && !self->player_) {
      // Initialising failed at once (the failure already ran) or no player could be made.
      if (!self->failed_) {
        debugLog("video init failed: no player");
        self->onFailed(QString());
      }
    }
  });
}

// Runs for each player the slot hands over, the one after a loss included, so looping and speed
// are set anew before playback starts.
void GalleryVideo::onReady(LocalVideoPlayer& player) {
  player_ = &player;
  player.setLooping(message_ && isAnimation(*message_));
  player.setSpeed(holdFast_ ? kHoldSpeed : speed_);
  frames_->setPlayer(&player);
  connect(&player, &LocalVideoPlayer::changed, this, [this] { refresh(); });
  // The user may have moved on while the player was getting ready; it then stays paused until
  // setActive(true).
  if (active_) player.play();
  // Only channel posts are asked about advertisements, and once per page: a second player after a
  // loss does not start the sequence again.
  if (message_ && message_->isChannelPost && !advertisementsAsked_ && account()) {
    advertisementsAsked_ = true;
    spawn(GalleryVideoTasks::advertisements(QPointer<GalleryVideo>(this), account_, message_->chatId, message_->id),
          "video advertisements");
  }
  refresh();
}

void GalleryVideo::onFailed(const QString&) {
  // No second attempt on this page; the download display stays.
  failed_ = true;
  player_ = nullptr;
  frames_->setPlayer(nullptr);
  // No message appears for a page the user can no longer see.
  if (isStillShown(this)) showToast(this, stringsOf(this).t(u"err_GENERIC"));
  refresh();
}

void GalleryVideo::onLost() {
  // Another view took the program's one player: back to the poster, and a new claim when this
  // page is current again.
  leavePip();
  player_ = nullptr;
  // This is what lets startIfReady() claim again; without it the page would stay on its poster.
  starting_ = false;
  frames_->setPlayer(nullptr);
  // The next player starts at the chosen speed and not at the speed of a hold that was cut short.
  holdFast_ = false;
  refresh();
}

LocalVideoPlayer* GalleryVideo::player() const { return player_.data(); }

// For a complete file both halves show the full size, whatever the downloaded count says. A file
// without local state counts as 0 downloaded.
QString GalleryVideo::progressText() const {
  if (!file_) return {};
  const std::int64_t done = file_->local ? file_->local->downloadedSize : 0;
  return formatFileSize(complete(file_.get()) ? sizeOf(*file_) : done) + QStringLiteral(" / ") +
         formatFileSize(sizeOf(*file_));
}

// Null between two advertisements, before the first and after the last. The pointer belongs to
// `advertisements_`, so code that waits must take the id or a shared pointer instead, as
// openAdvertisement() does.
const td_api::VideoMessageAdvertisement* GalleryVideo::currentAdvertisement() const {
  if (!currentAd_ || !advertisements_) return nullptr;
  const auto& list = advertisements_->advertisements;
  if (*currentAd_ < 0 || *currentAd_ >= static_cast<int>(list.size())) return nullptr;
  return list[static_cast<std::size_t>(*currentAd_)].get();
}

// `card_` is held as a plain widget; the cast is valid because the constructor stores an AdCard
// there.
QToolButton* GalleryVideo::advertisementClose() const { return static_cast<AdCard*>(card_)->close(); }

QToolButton* GalleryVideo::advertisementReport() const { return static_cast<AdCard*>(card_)->report(); }

// Derives the state of the child widgets from the members, so a method changes its members first
// and then calls this. It can be called at any time and as often as needed.
void GalleryVideo::refresh() {
  const bool hasPlayer = !player_.isNull();
  // While the picture-in-picture window plays it, the video is there, not here.
  const bool here = hasPlayer && pip_.isNull();
  if (poster_ != nullptr) poster_->setVisible(!here);
  frames_->setVisible(here);
  auto* download = static_cast<DownloadDisplay*>(spinner_);
  download->setVisible(!hasPlayer && file_ != nullptr);
  if (!hasPlayer && file_) {
    const std::int64_t size = sizeOf(*file_);
    // Stays empty while the size is unknown, which also avoids dividing by zero. With 3 MB of 12
    // MB downloaded it is 0.25.
    std::optional<double> fraction;
    if (size > 0) {
      const std::int64_t done = complete(file_.get()) ? size : (file_->local ? file_->local->downloadedSize : 0);
      fraction = static_cast<double>(done) / static_cast<double>(size);
    }
    download->setProgress(fraction, progressText());
  }
  // The controls are hidden here during picture in picture even if another page started it.
  const bool controls = hasPlayer && controlsShown_ && !PictureInPicture::instance().isActive();
  play_->setVisible(controls);
  seekBar_->setVisible(controls);
  if (hasPlayer) {
    const VideoPlayerState& state = player_->state();
    auto* centre = static_cast<CentreButton*>(play_);
    if (centre->playing() != state.playing) {
      centre->setPlaying(state.playing);
      play_->setAccessibleName(stringsOf(this).t(state.playing ? u"pause" : u"play"));
    }
    static_cast<SeekBar*>(seekBar_)->set(state.positionMs, state.durationMs);
  }
  // The pill layer has no member of its own and is found by its type and object name, so the name
  // must match the one given in the constructor.
  if (auto* pills = widgetOfType<PillLayer>(this, QStringLiteral("gallery_pills"))) pills->set(seekLabel_, holdFast_);
  auto* card = static_cast<AdCard*>(card_);
  // An advertisement is shown only over a player. If the player is lost the card hides, while
  // `currentAd_` and its timers run on.
  if (const td_api::VideoMessageAdvertisement* ad = hasPlayer ? currentAdvertisement() : nullptr) {
    card->set(QString::fromStdString(ad->title), QString::fromStdString(ad->text), ad->canBeReported, closable_);
    card->show();
  } else {
    card->hide();
  }
  // Has to follow the update of the card, since its height depends on its text and its place is
  // only worked out while it is visible.
  place();
}

// Sets the geometry by hand, as there is no layout. Each raise() puts a widget on top of the
// earlier ones, so the order from below is poster and frames, pills, card, then the play button
// and the seek bar.
void GalleryVideo::place() {
  const QRect all = rect();
  if (poster_ != nullptr) poster_->setGeometry(all);
  frames_->setGeometry(all);
  spinner_->setGeometry(all);
  if (auto* pills = widgetOfType<PillLayer>(this, QStringLiteral("gallery_pills"))) {
    pills->setGeometry(all);
    pills->raise();
  }
  play_->move((width() - play_->width()) / 2, (height() - play_->height()) / 2);
  seekBar_->setGeometry(0, height() - kSeekBarHeight, width(), kSeekBarHeight);
  // isVisibleTo() is true for a card that is meant to show even while the page itself is not on
  // screen yet.
  if (card_->isVisibleTo(this)) {
    const int w = std::max(0, width() - 2 * kAdGap);
    const int h = static_cast<AdCard*>(card_)->heightFor(w);
    int bottom = height() - kAdBottom;
    // The card sits above the caption when that reaches higher than the usual bottom margin; the
    // smaller y wins.
    if (captionTop_ >= 0) bottom = std::min(bottom, captionTop_ - kAdGap);
    card_->setGeometry(kAdGap, bottom - h, w, h);
    card_->raise();
  }
  play_->raise();
  seekBar_->raise();
}

// The page paints nothing itself; what is seen comes from its children.
void GalleryVideo::paintEvent(QPaintEvent*) {}

void GalleryVideo::resizeEvent(QResizeEvent*) { place(); }

// The top-level window is known for certain only once the page is shown, and a later show may find
// the page in another one. The filter then moves along, so a single window is watched at a time. A
// page that is its own window is not watched.
void GalleryVideo::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The window minimised is the desktop's form of the application going to the background.
  QWidget* top = window();
  if (top == watchedWindow_.data() || top == this) return;
  if (watchedWindow_) watchedWindow_->removeEventFilter(this);
  watchedWindow_ = top;
  top->installEventFilter(this);
}

// Only observes: the event goes on to the base class, so the window handles it as usual.
bool GalleryVideo::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watchedWindow_.data() && event->type() == QEvent::WindowStateChange && watchedWindow_->isMinimized()) {
    catchAll("gallery video minimised", [this] { lifecycleChanged(AppLifecycle::Hidden); });
  }
  return QWidget::eventFilter(watched, event);
}

QCoro::Task<void> GalleryVideo::pickSpeed() { return GalleryVideoTasks::speed(QPointer<GalleryVideo>(this)); }

// Playback starts before the mode is entered, so a paused video plays on there. The native mode is
// tried first with the video's own size; if it is taken, no window is made.
void GalleryVideo::enterPip() {
  if (player_.isNull()) return;
  player_->play();
  const QSize size = player_->state().naturalSize;
  if (PictureInPicture::instance().enter(size.width(), size.height())) return;
  // No native mode (a desktop): a window of the program's own plays on, above the others.
  if (pip_) return;
  pip_ = new PipWindow(new PipVideo(player_.data(), stringsOf(this)), size, this);
  // `pip_` is cleared before refresh(), which would otherwise still take the video to be in the
  // window and keep the poster up. The test of `self` covers a window that closes after the page
  // is gone.
  pip_->onClosed = [self = QPointer<GalleryVideo>(this)] {
    PictureInPicture::instance().onCall(QStringLiteral("changed"), false);
    if (!self) return;
    self->pip_ = nullptr;
    self->refresh();
  };
  // Pairs with the false reported on closing, both in the handler above and in the destructor.
  PictureInPicture::instance().onCall(QStringLiteral("changed"), true);
  pip_->show();
  refresh();
}

void GalleryVideo::leavePip() {
  if (pip_) pip_->close();
}

// Jumps forward for a tap in the right half and back otherwise, the exact middle included. The
// target stays inside the video: with a jump of 10 000 ms, a tap on the left at 4000 goes to 0 and
// not to -6000.
void GalleryVideo::doubleTap(QPointF at) {
  if (player_.isNull()) return;
  const bool forward = at.x() > width() / 2.0;
  const VideoPlayerState& state = player_->state();
  const std::int64_t target = std::clamp<std::int64_t>(state.positionMs + (forward ? kJumpMs : -kJumpMs), 0,
                                                       std::max<std::int64_t>(0, state.durationMs));
  player_->seek(target);
  const QString ten = QString::number(kJumpMs / 1000);
  setSeekLabel(forward ? ten + QStringLiteral(" \u00BB") : QStringLiteral("\u00AB ") + ten);
}

void GalleryVideo::setSeekLabel(QString label) {
  // Cancels the timer of the previous label, which would otherwise remove the new one too early
  // when taps follow each other quickly.
  seekLabelTimer_.reset();
  seekLabel_ = std::move(label);
  std::weak_ptr<bool> alive = alive_;
  seekLabelTimer_ = clock().singleShot(kSeekLabelTime, this, [this, alive] {
    if (alive.expired() || !isStillShown(this)) return;
    seekLabel_.clear();
    refresh();
  });
  refresh();
}

// `speed_` is left alone, so holdEnd() can go back to the user's choice.
void GalleryVideo::holdStart() {
  if (player_.isNull()) return;
  holdFast_ = true;
  player_->setSpeed(kHoldSpeed);
  refresh();
}

void GalleryVideo::holdEnd() {
  // The end of a press that never became a hold arrives here too, and so does one after onLost()
  // cleared the flag; both leave the speed untouched.
  if (!holdFast_) return;
  holdFast_ = false;
  if (player_) player_->setSpeed(speed_);
  refresh();
}

// The page tracks the mode in its own flag, which decides the glyph, the state of the window and
// what the holder of the handle is told last.
void GalleryVideo::toggleLandscape() {
  landscape_ = !landscape_;
  static_cast<ViewerButton*>(fullScreen_)
      ->setGlyph(landscape_ ? MessageGlyph::FullscreenExit : MessageGlyph::Fullscreen);
  // The desktop's form of the landscape, immersive mode: the window full screen.
  if (QWidget* top = window()) {
    if (landscape_) {
      top->showFullScreen();
    } else {
      top->showNormal();
    }
  }
  if (handle_ && handle_->onFullScreen) handle_->onFullScreen(landscape_);
}

// Pauses in the background unless picture in picture is active, where playing on is the point.
// Nothing here resumes the video on return; that is left to the user or to setActive().
void GalleryVideo::lifecycleChanged(AppLifecycle lifecycle) {
  if (lifecycle != AppLifecycle::Hidden && lifecycle != AppLifecycle::Paused) return;
  if (PictureInPicture::instance().isActive() || player_.isNull()) return;
  player_->pause();
}

// The account may not have been ready when the page was built, so the lookup is repeated until it
// yields one and the result is kept.
std::shared_ptr<TelegramAccount> GalleryVideo::account() {
  if (!account_) account_ = readyAccountOf(container_);
  return account_;
}

// Takes a shared pointer to the advertisement at the time of the click, so the task keeps the
// right one even if the next appears meanwhile. With none current it passes null, and the task
// ends at once.
QCoro::Task<void> GalleryVideo::openAdvertisement() {
  std::shared_ptr<const td_api::VideoMessageAdvertisement> ad;
  if (currentAd_ && advertisements_ && *currentAd_ < static_cast<int>(advertisements_->advertisements.size())) {
    ad = advertisements_->advertisements[static_cast<std::size_t>(*currentAd_)];
  }
  return GalleryVideoTasks::open(QPointer<GalleryVideo>(this), account_, std::move(ad));
}

// Shows one advertisement and sets its two timers. With a start delay of 5 s, a minimum of 3, a
// maximum of 10 and 20 between, the first appears at 5, can be closed from 8, hides at 15, and the
// second appears at 35. An index out of range is ignored.
void GalleryVideo::showAdvertisement(int index) {
  if (!advertisements_ || index < 0 || index >= static_cast<int>(advertisements_->advertisements.size())) return;
  const auto& ad = advertisements_->advertisements[static_cast<std::size_t>(index)];
  currentAd_ = index;
  closable_ = false;
  spawnIgnoringFailure(GalleryVideoTasks::viewed(account_, ad->uniqueId));
  // Each timer acts only while its own advertisement is the one shown.
  after(std::chrono::seconds(std::max<std::int64_t>(0, ad->minDisplayDuration)), [this, index] {
    // `currentAd_` is an optional: when empty it differs from any index, so this also covers an
    // advertisement that has already gone.
    if (currentAd_ != index || !isStillShown(this)) return;
    closable_ = true;
    refresh();
  });
  after(std::chrono::seconds(std::max<std::int64_t>(0, ad->maxDisplayDuration)), [this, index] {
    // Does nothing if the user closed the card earlier. Closed at 9 in the example above, the next
    // one comes at 29, and this timer at 15 finds its index no longer current.
    if (currentAd_ == index) hideAdvertisement(index + 1);
  });
  refresh();
}

// Takes down the current advertisement and schedules `next`. Clearing `currentAd_` first makes
// refresh() hide the card and a second call return at once, so the next one is not scheduled
// twice.
void GalleryVideo::hideAdvertisement(int next) {
  if (!currentAd_) return;
  currentAd_.reset();
  closable_ = false;
  refresh();
  // After the last advertisement `next` equals the size of the list and the sequence ends.
  if (!advertisements_ || next >= static_cast<int>(advertisements_->advertisements.size())) return;
  after(std::chrono::seconds(std::max<std::int64_t>(0, advertisements_->betweenDelay)),
        [this, next] { showAdvertisement(next); });
}

}  // namespace norvel
