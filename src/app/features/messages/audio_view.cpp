/*
 * Lays out, paints and handles taps on one audio row of the message list. The constructor measures
 * the row once and fixes whether it has a seek bar, while paint and tap look up the file and the
 * player's state afresh through the host each time. Both take their boxes from the same two
 * functions, so what is drawn and what reacts to a tap agree. A tap that needs the file starts a
 * coroutine which downloads it and then checks again that the row is still wanted before it plays
 * or opens anything.
 */
#include "app/features/messages/audio_view.h"

#include "app/core/async/task_helpers.h"
#include "app/core/formatters/value_formatters.h"
#include "app/features/messages/file_view.h"
#include "app/features/messages/media_host.h"
#include "app/state/session/playback.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace norvel {
namespace {

// The constructor and linesOf both build the row from these values, so a change here moves the
// measured size and the painted boxes together.
constexpr double kPadY = 4;
constexpr double kGap = 10;
constexpr double kTitleSize = 15;
constexpr double kSmallSize = 13;
constexpr double kIconSize = 28;
// The least width asked for the text beside the disc. A smaller maxWidth still wins.
constexpr double kMinColumn = 170;

bool downloadingOf(const td_api::File* file) {
  return file != nullptr && file->local != nullptr && file->local->isDownloadingActive;
}

// A negative time counts as 0, so the text never shows a minus sign.
QString durationText(std::int64_t ms) {
  return formatDuration(std::chrono::milliseconds(std::max<std::int64_t>(0, ms)));
}

// Runs on after the tap has returned. The widget and the host may be destroyed during the
// download, hence the guarded pointers, while the account is shared and stays alive as long as the
// coroutine does.
QCoro::Task<void> fetchAndOpen(QPointer<QWidget> context, QPointer<MediaHost> host, std::int64_t owner,
                               std::shared_ptr<TelegramAccount> account, std::int32_t fileId, QString mimeType) {
  auto download = account->downloadFile(fileIdOf(fileId), AudioView::kOpenPriority);
  const std::optional<std::string> path = co_await download;
  if (!path || path->empty()) co_return;
  // The wait may have been long: the list may now follow another file, or the view may be hidden
  // or gone. Each pointer is tested for null before it is used, so the order inside the condition
  // matters.
  if (host.isNull() || !host->follows(fileId, owner) || context.isNull() || !context->isVisible()) co_return;
  auto opening = openLocalFile(context.data(), QString::fromStdString(*path), mimeType);
  co_await opening;
}

// Takes the request by value so that the coroutine's frame owns it until the answer arrives; send
// is given only the object behind the pointer.
QCoro::Task<td_api::TdObjectPtr> sendThrough(std::shared_ptr<TelegramAccount> account,
                                             td_api::TdFunctionPtr request) {
  co_return co_await account->send(*request);
}

// Fetches the audio at the open priority and plays it in the program's player (its playback
// bar shows it), while the list still shows the row. The player's next and previous tracks
// come from the same account.
QCoro::Task<void> fetchAndPlay(QPointer<QWidget> context, QPointer<MediaHost> host, std::int64_t owner,
                               std::shared_ptr<TelegramAccount> account, std::shared_ptr<const td_api::Message> message,
                               std::int32_t fileId, QString title) {
  auto download = account->downloadFile(fileIdOf(fileId), AudioView::kOpenPriority);
  const std::optional<std::string> path = co_await download;
  if (!path || path->empty()) co_return;
  // The same checks as in fetchAndOpen: a row scrolled away or closed during the download must not
  // start playing by itself.
  if (host.isNull() || !host->follows(fileId, owner) || context.isNull() || !context->isVisible()) co_return;
  // Asked of the host again after the wait instead of being handed in by tap, so no plain pointer
  // is kept across the suspension.
  Playback* playback = host->playback();
  if (playback == nullptr) co_return;
  // The callback holds its own share of the account, because the player can send requests long
  // after this coroutine has ended.
  playback->setAccount(account, [account](td_api::TdFunctionPtr request) {
    return sendThrough(account, std::move(request));
  });
  auto loading = playback->load(std::move(message), fileId, QString::fromStdString(*path), std::move(title));
  co_await loading;
}

}  // namespace

// The boxes of the text column from top to bottom. paint, tap and seekRect all read them from
// linesOf.
struct AudioView::Lines {
  QRectF title;
  QRectF performer;  // empty without one
  QRectF seek;       // empty without the bar
  QRectF status;
};

// The parameters are moved into the members first, so the body must read audio_ and never the
// emptied audio. audio_ must not be null; the file inside it may be.
AudioView::AudioView(std::shared_ptr<const td_api::Message> message, std::shared_ptr<const td_api::Audio> audio,
                     double maxWidth, const MediaContext& context, const Theme& theme)
    : message_(std::move(message)), audio_(std::move(audio)) {
  title_ = QString::fromStdString(audio_->title.empty() ? audio_->fileName : audio_->title);
  performer_ = QString::fromStdString(audio_->performer);
  const PlayerView player = PlayerView::of(context.host, fileId());
  // Decided once, because the bar takes height. When the player later takes or leaves the file,
  // paint notices the difference and asks for a new row.
  seekBar_ = player.current && durationMsOf(*audio_, player) > 0;
  const QFontMetricsF titleMetrics(theme.font(kTitleSize, 600));
  const QFontMetricsF small(theme.font(kSmallSize));
  const std::int64_t size = FileView::totalSizeOf(audio_->audio.get());
  // The widest status line a download shows, so the row keeps its width while it runs.
  const double status =
      std::max(small.horizontalAdvance(formatFileSize(size) + QStringLiteral(" / ") + formatFileSize(size)),
               small.horizontalAdvance(durationText(durationMsOf(*audio_, player)) + QStringLiteral(" \u00b7 ") +
                                       formatFileSize(size)));
  // The widest line sets the width. With texts no wider than the minimum of 170, the row asks for
  // 48 (disc) + 10 (gap) + 170 + 1 = 229 pixels, cut to maxWidth.
  const double text =
      std::max({titleMetrics.horizontalAdvance(title_), small.horizontalAdvance(performer_), status, kMinColumn});
  const double disc = 2 * kDiscRadius;
  double column = titleMetrics.height() + small.height();
  if (hasPerformer()) column += small.height();
  if (seekBar_) column += kSeekHeight;
  // The taller of disc and column sets the height: a column of 40 gives 4 + 48 + 4 = 56, one of 62
  // gives 70.
  size_ =
      QSizeF(std::ceil(std::min(maxWidth, disc + kGap + text + 1)), std::ceil(kPadY + std::max(disc, column) + kPadY));
}

// 0 stands for an audio without a file.
std::int64_t AudioView::fileId() const { return audio_->audio != nullptr ? audio_->audio->id : 0; }

std::shared_ptr<const td_api::File> AudioView::file(MediaHost* host) const {
  if (host == nullptr) return audio_->audio;
  return host->file(audio_->audio, false, message_ != nullptr ? message_->id : 0);
}

// A stored duration of 215 seconds gives 215000. When it is 0, the player's own figure is used,
// but only while it holds this file; otherwise the result is 0, which callers read as unknown.
std::int64_t AudioView::durationMsOf(const td_api::Audio& audio, const PlayerView& player) {
  if (audio.duration >= 1) return audio.duration * 1000;
  if (player.current) return std::max<std::int64_t>(0, player.durationMs.value_or(0));
  return 0;
}

// A running download comes first, even for the current track, so the line agrees with the close
// icon that paint shows then.
QString AudioView::statusLineOf(const td_api::File* file, const PlayerView& player, std::int64_t durationMs) {
  const std::int64_t size = FileView::totalSizeOf(file);
  if (downloadingOf(file)) {
    return formatFileSize(file->local->downloadedSize) + QStringLiteral(" / ") + formatFileSize(size);
  }
  if (player.current) {
    QString line = durationText(player.positionMs);
    if (durationMs > 0) line += QStringLiteral(" / ") + durationText(durationMs);
    return line;
  }
  if (durationMs > 0) return durationText(durationMs) + QStringLiteral(" \u00b7 ") + formatFileSize(size);
  return formatFileSize(size);
}

// The inner max keeps the upper bound from falling below the lower one, which std::clamp requires.
// A position of 220000 in a track of 215000 gives 215000, and an unknown duration gives 0.
std::int64_t AudioView::seekValueOf(const PlayerView& player, std::int64_t durationMs) {
  if (!player.current) return 0;
  return std::clamp<std::int64_t>(player.positionMs, 0, std::max<std::int64_t>(0, durationMs));
}

// Anchored to the top of the row, so a column taller than the disc extends below it.
QRectF AudioView::discRect(const QRectF& box) const {
  return {box.left(), box.top() + kPadY, 2 * kDiscRadius, 2 * kDiscRadius};
}

// Adds up the same line heights as the constructor. A line added in one place must be added in the
// other, or the text leaves the measured box.
AudioView::Lines AudioView::linesOf(const QRectF& box, const Theme& theme) const {
  const QFontMetricsF titleMetrics(theme.font(kTitleSize, 600));
  const QFontMetricsF small(theme.font(kSmallSize));
  double column = titleMetrics.height() + small.height();
  if (hasPerformer()) column += small.height();
  if (seekBar_) column += kSeekHeight;
  const double left = box.left() + 2 * kDiscRadius + kGap;
  // Never below 1, so a line's box is empty only when that line is left out, and paint can use
  // isEmpty to tell.
  const double width = std::max(1.0, box.right() - left);
  // A column shorter than the disc is centred against it: 40 against 48 starts 4 pixels lower. A
  // taller one starts at the padding.
  double y = box.top() + kPadY + std::max(0.0, (2 * kDiscRadius - column) / 2);
  Lines lines;
  lines.title = QRectF(left, y, width, titleMetrics.height());
  y += titleMetrics.height();
  if (hasPerformer()) {
    lines.performer = QRectF(left, y, width, small.height());
    y += small.height();
  }
  if (seekBar_) {
    lines.seek = QRectF(left, y, width, kSeekHeight);
    y += kSeekHeight;
  }
  lines.status = QRectF(left, y, width, small.height());
  return lines;
}

QRectF AudioView::seekRect(const QRectF& box, const Theme& theme) const { return linesOf(box, theme).seek; }

void AudioView::paint(QPainter& p, const QRectF& box, MediaHost* host, const Theme& theme) const {
  const std::shared_ptr<const td_api::File> now = file(host);
  const PlayerView player = PlayerView::of(host, fileId());
  const std::int64_t durationMs = durationMsOf(*audio_, player);
  const bool outgoing = message_ != nullptr && message_->isOutgoing;
  const auto [fill, onDisc] = FileView::discColours(outgoing, theme);
  const bool downloading = downloadingOf(now.get());
  // Built before the player took or left the file (the row was measured out of sight, before the
  // list followed its file): the seek bar's room is wrong, so the row is built again.
  if (host != nullptr && (player.current && durationMs > 0) != seekBar_ && message_ != nullptr) {
    // Neither seekBar_ nor size_ changes here; the rest of this pass paints with the layout the
    // row was built with.
    Q_EMIT host->sizeChanged(message_->id);
  }
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF disc = discRect(box);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawEllipse(disc);
  const QRectF icon(disc.center().x() - kIconSize / 2, disc.center().y() - kIconSize / 2, kIconSize, kIconSize);
  // The icon follows the order of the checks in tap: a download shows the cross that cancels it,
  // whatever the player does.
  paintIcon(p, downloading ? Icon::Close : (player.playing ? Icon::Pause : Icon::Play), icon, onDisc);
  if (downloading) FileView::paintDownloadRing(p, disc, onDisc, now.get(), host);
  const Lines lines = linesOf(box, theme);
  const ChatColors& colours = chatColors(theme);
  const QFont titleFont = theme.font(kTitleSize, 600);
  p.setFont(titleFont);
  p.setPen(outgoing ? colours.outgoingText : colours.incomingText);
  p.drawText(lines.title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             QFontMetricsF(titleFont).elidedText(title_, Qt::ElideRight, lines.title.width()));
  const QFont smallFont = theme.font(kSmallSize);
  const QFontMetricsF small(smallFont);
  p.setFont(smallFont);
  p.setPen(theme.hint);
  if (!lines.performer.isEmpty()) {
    p.drawText(lines.performer, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               small.elidedText(performer_, Qt::ElideRight, lines.performer.width()));
  }
  if (!lines.seek.isEmpty()) {
    // Inset by the thumb, so that it stays inside the row at both ends.
    const double left = lines.seek.left() + kThumbRadius;
    const double right = lines.seek.right() - kThumbRadius;
    const double y = lines.seek.center().y();
    // Cast before dividing, since whole numbers would give 0 until the very end. At 53750 of
    // 215000 the share is 0.25, which puts the thumb at 150 on a track from 100 to 300.
    const double share = durationMs > 0 ? static_cast<double>(seekValueOf(player, durationMs)) / durationMs : 0;
    const double x = left + (right - left) * share;
    // The whole track is painted faint first, then the played part and the thumb are laid over it
    // in the full colour.
    QColor rest = fill;
    rest.setAlphaF(0.3);
    p.setPen(Qt::NoPen);
    p.setBrush(rest);
    p.drawRoundedRect(QRectF(left, y - kTrack / 2, right - left, kTrack), kTrack / 2, kTrack / 2);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(left, y - kTrack / 2, x - left, kTrack), kTrack / 2, kTrack / 2);
    p.drawEllipse(QPointF(x, y), kThumbRadius, kThumbRadius);
  }
  p.setPen(theme.hint);
  p.drawText(lines.status, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             small.elidedText(statusLineOf(now.get(), player, durationMs), Qt::ElideRight, lines.status.width()));
  p.restore();
}

// Returns true when the row has taken the tap, even if nothing could be done with it, and false
// only outside the seek bar and the disc.
bool AudioView::tap(QPointF at, const QRectF& box, MediaHost& host, QWidget* context) const {
  if (seekBar_ && host.playback() != nullptr) {
    const Lines lines = linesOf(box, themeOf(context));
    if (lines.seek.contains(at)) {
      const PlayerView player = PlayerView::of(&host, fileId());
      const std::int64_t durationMs = durationMsOf(*audio_, player);
      // The player may have moved to another file since the row was built. The tap is still taken,
      // but there is nothing to seek in.
      if (!player.current || durationMs <= 0) return true;
      const double left = lines.seek.left() + kThumbRadius;
      const double right = lines.seek.right() - kThumbRadius;
      // The reverse of the mapping in paint: a tap at 150 on a track from 100 to 300 gives 0.25,
      // so 53750 of 215000. The divisor is at least 1 for a very narrow row, and taps on the inset
      // ends clamp to the start or the end.
      const double share = std::clamp((at.x() - left) / std::max(1.0, right - left), 0.0, 1.0);
      host.playback()->player().seek(std::llround(share * static_cast<double>(durationMs)));
      return true;
    }
  }
  // Tests the square around the disc, so its corners count as well.
  if (!discRect(box).contains(at)) return false;
  const std::shared_ptr<const td_api::File> now = file(&host);
  if (now == nullptr) return true;
  std::shared_ptr<TelegramAccount> account = FileView::accountOf(host, "audio row");
  if (account == nullptr) return true;
  // Comes before the player's checks, so a tap during a download cancels it and never starts a
  // second one.
  if (downloadingOf(now.get())) {
    account->cancelDownload(fileIdOf(now->id));
    return true;
  }
  const std::int64_t owner = message_ != nullptr ? message_->id : 0;
  Playback* playback = host.playback();
  if (playback == nullptr || message_ == nullptr) {
    // No program's player around the row: the system's application plays it.
    spawn(fetchAndOpen(QPointer<QWidget>(context), QPointer<MediaHost>(&host), owner, std::move(account),
                       static_cast<std::int32_t>(now->id), QString::fromStdString(audio_->mimeType)),
          "open an audio file");
    return true;
  }
  // The current track is already loaded, so it is toggled without another download.
  if (PlayerView::of(&host, fileId()).current) {
    spawn(playback->togglePlay(), "play or pause music");
    return true;
  }
  // The coroutine gets its own share of the message and a copy of the title, because the list may
  // rebuild this row while the download runs.
  spawn(fetchAndPlay(QPointer<QWidget>(context), QPointer<MediaHost>(&host), owner, std::move(account), message_,
                     static_cast<std::int32_t>(now->id), title_),
        "play music");
  return true;
}

}  // namespace norvel
