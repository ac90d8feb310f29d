/*
 * Shows the current track as a strip with transport buttons and a thin progress line. Clicks only
 * start tasks on the Playback; the bar redraws itself when the now-playing value or the player's
 * signals report a change. A new track or theme goes through rebuild(), a play state change
 * through refreshPlayButton(), and a position change just repaints. Without a current track the
 * bar collapses and hides.
 */
#include "app/widgets/playback_bar.h"

#include "app/core/async/task_helpers.h"
#include "app/state/session/playback.h"
#include "app/widgets/label.h"
#include "app/widgets/painters.h"
#include "app/widgets/ui_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace norvel {

namespace {

// The title in weight 600, then " — " and the subtitle in the hint colour, on one line cut
// with an ellipsis.
class TrackTitle final : public QWidget {
 public:
  using QWidget::QWidget;
  void setTexts(QString title, QString subtitle) {
    title_ = std::move(title);
    subtitle_ = std::move(subtitle);
    update();
  }
  // The full text, uncut, whatever the width leaves visible on screen.
  QString text() const { return subtitle_.isEmpty() ? title_ : title_ + QStringLiteral(" — ") + subtitle_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = themeOf(this);
    QPainter p(this);
    QFont bold = theme.font(theme.typography.bodyMedium.size, 600);
    const QFontMetrics boldMetrics(bold);
    const int width = this->width();
    // The title has first claim on the width; the subtitle gets what is left.
    const QString title = boldMetrics.elidedText(title_, Qt::ElideRight, width);
    p.setFont(bold);
    p.setPen(theme.text);
    p.drawText(QRect(0, 0, width, height()), Qt::AlignVCenter | Qt::AlignLeft, title);
    const int used = boldMetrics.horizontalAdvance(title);
    // A title that differs from title_ was cut, so it already ends in an ellipsis and nothing may
    // follow it. Otherwise, in a width of 200, a title of 120 leaves 80 for the separator and
    // subtitle.
    if (subtitle_.isEmpty() || title != title_ || used >= width) return;
    const QFont plain = theme.font(theme.typography.bodyMedium);
    const QFontMetrics plainMetrics(plain);
    const QString rest = plainMetrics.elidedText(QStringLiteral(" — ") + subtitle_, Qt::ElideRight, width - used);
    p.setFont(plain);
    p.setPen(theme.hint);
    p.drawText(QRect(used, 0, width - used, height()), Qt::AlignVCenter | Qt::AlignLeft, rest);
  }

 private:
  QString title_;
  QString subtitle_;
};

QToolButton* iconButton(QWidget* parent, int size) {
  auto* button = new QToolButton(parent);
  button->setAutoRaise(true);
  button->setIconSize(QSize(size, size));
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

}  // namespace

// The played share, from 0 to 1. An unknown duration or one below 1 ms gives 0, which also avoids
// dividing by zero; 45,000 of 180,000 ms gives 0.25, and a position past the end stays at 1.
double PlaybackBar::progressOf(std::int64_t positionMs, std::optional<std::int64_t> durationMs) {
  if (!durationMs || *durationMs < 1) return 0;
  return std::clamp(static_cast<double>(positionMs) / static_cast<double>(*durationMs), 0.0, 1.0);
}

PlaybackBar::PlaybackBar(Playback& playback, QWidget* parent) : QWidget(parent), playback_(playback) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 2);
  column->setSpacing(0);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(4, 0, 4, 0);
  row->setSpacing(0);
  column->addLayout(row);
  previous_ = iconButton(this, 24);
  play_ = iconButton(this, 30);
  next_ = iconButton(this, 24);
  close_ = iconButton(this, 20);
  title_ = new TrackTitle(this);
  // Ignored lets the row size the title by the space left over and not by its hint, so the buttons
  // keep their places and long text is elided.
  title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(previous_);
  row->addWidget(play_);
  row->addWidget(next_);
  row->addSpacing(4);
  row->addWidget(title_, 1);
  row->addWidget(close_);
  // 48 for the row and 2 for the progress line, which is painted in the layout's bottom margin.
  setFixedHeight(48 + 2);
  QObject::connect(previous_, &QToolButton::clicked, this,
                   [this] { spawn(playback_.skipToPrevious(), "previous track"); });
  QObject::connect(play_, &QToolButton::clicked, this, [this] { spawn(playback_.togglePlay(), "play or pause"); });
  QObject::connect(next_, &QToolButton::clicked, this, [this] { spawn(playback_.skipToNext(), "next track"); });
  QObject::connect(close_, &QToolButton::clicked, this, [this] { spawn(playback_.stop(), "close playback"); });
  AudioPlayer& player = playback_.player();
  // Both signals lead to the same refresh, which asks the Playback for its state afresh, so their
  // order does not matter.
  QObject::connect(&player, &AudioPlayer::playingChanged, this, [this] { refreshPlayButton(); });
  QObject::connect(&player, &AudioPlayer::processingChanged, this, [this] { refreshPlayButton(); });
  QObject::connect(&player, &AudioPlayer::positionChanged, this, [this] { update(); });
  nowPlaying_ = playback_.nowPlaying().listen(this, [this](const NowPlayingPtr&) { rebuild(); });
  rebuild();
  // The icons are pictures in the theme's colours: made again when the theme changes.
  followTheme(this, [this](const Theme&) { rebuild(); });
}

// The listener captures this, so it is cancelled before the bar's members go.
PlaybackBar::~PlaybackBar() { nowPlaying_.cancel(); }

// The cast holds because the constructor is where title_ is made, as a TrackTitle.
QString PlaybackBar::titleText() const { return static_cast<TrackTitle*>(title_)->text(); }

void PlaybackBar::rebuild() {
  const NowPlayingPtr current = playback_.nowPlaying().value();
  if (!current) {
    // The height is fixed, so it is set to zero as well as hiding the bar; the next track's
    // rebuild restores it below.
    setFixedHeight(0);
    hide();
    return;
  }
  const Theme& theme = themeOf(this);
  const Strings strings = stringsOf(this);
  setFixedHeight(48 + 2);
  previous_->setIcon(icon(Icon::Previous, theme.listTile.iconColor, 24));
  previous_->setToolTip(plainToolTip(strings.t(u"previous_track")));
  next_->setIcon(icon(Icon::Next, theme.listTile.iconColor, 24));
  next_->setToolTip(plainToolTip(strings.t(u"next_track")));
  close_->setIcon(icon(Icon::Close, theme.listTile.iconColor, 20));
  close_->setToolTip(plainToolTip(strings.t(u"close")));
  static_cast<TrackTitle*>(title_)->setTexts(current->title, current->subtitle);
  refreshPlayButton();
  show();
  update();
}

void PlaybackBar::refreshPlayButton() {
  const Theme& theme = themeOf(this);
  const bool playing = playback_.isPlaying();
  play_->setIcon(icon(playing ? Icon::Pause : Icon::Play, theme.scheme.primary, 30));
  play_->setToolTip(plainToolTip(stringsOf(this).t(playing ? u"pause" : u"play")));
}

void PlaybackBar::paintEvent(QPaintEvent*) {
  if (!playback_.nowPlaying().value()) return;
  const Theme& theme = themeOf(this);
  QPainter p(this);
  p.fillRect(rect(), theme.scheme.surface);
  // In a height of 50 this is row 47, directly above the progress line on rows 48 and 49.
  p.fillRect(QRect(0, height() - 3, width(), 1), theme.divider.color);  // the sheet's elevation
  AudioPlayer& player = playback_.player();
  const double fraction = progressOf(player.positionMs(), player.durationMs());
  // Grows from the left edge: at a width of 400, a fraction of 0.25 fills 100 pixels. The
  // rectangle is in floating point, so the width is not rounded to whole pixels.
  p.fillRect(QRectF(0, height() - 2, width() * fraction, 2), theme.scheme.primary);
}

}  // namespace norvel

#include "moc_playback_bar.cpp"
