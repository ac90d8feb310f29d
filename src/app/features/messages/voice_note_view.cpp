/*
 * Lays out, paints and handles taps on one voice message row, from message data fixed in the
 * constructor and player state read afresh at each paint. The constructor measures the result text
 * and sets the size. The rectangle functions then place parts inside the box the caller passes,
 * and paint and hitAt both use them, so drawn and tappable areas move together. Taps that need the
 * network start coroutines through spawn, which hold guarded pointers because the widget or list
 * may be gone when the answer comes. The rating's phase must outlive this value, so the MediaHost
 * keeps it under the message id.
 */
#include "app/features/messages/voice_note_view.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/formatters/value_formatters.h"
#include "app/features/messages/file_view.h"
#include "app/features/messages/media_host.h"
#include "app/features/messages/media_painting.h"
#include "app/features/messages/message_media.h"
#include "app/features/messages/waveform_painter.h"
#include "app/features/services/speech_rating.h"
#include "app/l10n/strings.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/actions/text_conversion.h"
#include "app/state/session/account_holders.h"
#include "app/state/session/playback.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace norvel {
namespace {

// These distances feed both the size summed in the constructor and the rectangles further down. A
// part added to one and not the other would be painted outside the reported size.
constexpr double kVoicePadY = 4;
constexpr double kVoiceGap = 10;
constexpr double kTimeGap = 2;
constexpr double kTimeSize = 12;
constexpr double kChipGap = 8;
constexpr double kChipHeight = 20;
constexpr double kChipPadX = 7;
constexpr double kVoiceChipTextSize = 11.5;
// Half of kChipHeight, which rounds the chip's ends completely; the two change together.
constexpr double kVoiceChipRadius = 10;
constexpr double kSpeechGap = 4;
constexpr double kSpeechBox = 32;
constexpr double kSpeechIcon = 20;
constexpr double kVoicePlayIcon = 28;
constexpr double kSpinner = 20;
constexpr double kSpinnerStroke = 2;
constexpr double kResultGap = 6;
constexpr double kResultSize = 14;
constexpr double kErrorSize = 13;
// The icon font's text-fields glyph.
constexpr Icon kTextFieldsGlyph = Icon::TextFields;

// Measuring in the constructor and drawing in paint both take the font from here. With different
// fonts the text would no longer fit the stored resultHeight_.
QFont resultFont(VoiceNoteView::Result result, const Theme& theme) {
  return theme.font(result == VoiceNoteView::Result::Error ? kErrorSize : kResultSize);
}

double rowHeight() { return 2 * VoiceNoteView::kDiscRadius; }

// The parameters are taken by value because the coroutine outlives the tap that started it. The
// QPointers turn null if the widget or the list is destroyed while the download runs.
QCoro::Task<void> openFetchingIfNeeded(QPointer<QWidget> context, QPointer<MediaHost> host, std::int64_t owner,
                                       std::shared_ptr<TelegramAccount> account, std::int32_t fileId, QString localPath,
                                       QString mimeType) {
  // An empty path means the file is not complete on disk. A download that yields no path ends here
  // without opening anything.
  if (localPath.isEmpty()) {
    auto download = account->downloadFile(fileIdOf(fileId), VoiceNoteView::kOpenPriority);
    const std::optional<std::string> path = co_await download;
    if (!path || path->empty()) co_return;
    localPath = QString::fromStdString(*path);
  }
  // Opened only while the list still shows the row that asked.
  if (host.isNull() || !host->follows(fileId, owner) || context.isNull() || !context->isVisible()) co_return;
  auto opening = openLocalFile(context.data(), localPath, mimeType);
  co_await opening;
}

QCoro::Task<void> recognize(QPointer<QWidget> context, std::shared_ptr<TelegramAccount> account,
                            std::shared_ptr<const td_api::Message> message) {
  // The result arrives as a change of the message's content; a failure is shown by guard.
  auto asked = guard(context.data(), [&]() -> QCoro::Task<bool> {
    co_await ChatActions::recognizeSpeech(*account, message);
    co_return true;
  });
  co_await asked;
}

// Reading the provider can throw. That is logged and turned into a null pointer, on which the tap
// handlers stop without sending a request.
std::shared_ptr<TelegramAccount> accountOf(MediaHost& host) {
  try {
    return host.container().read(accountProvider);
  } catch (const std::exception& e) {
    debugLog(std::string("voice note: no account: ") + e.what());
    return nullptr;
  }
}

}  // namespace

// Each early return hands back the default view, so callers need no null checks of their own. File
// id 0 is what VoiceNoteView::fileId gives for a note without a file, and it must not match a
// player item.
PlayerView PlayerView::of(const MediaHost* host, std::int64_t fileId) {
  PlayerView view;
  Playback* playback = host != nullptr ? host->playback() : nullptr;
  if (playback == nullptr || fileId == 0) return view;
  const NowPlayingPtr& now = playback->nowPlaying().value();
  if (now == nullptr || now->fileId != fileId) return view;
  AudioPlayer& player = playback->player();
  view.current = true;
  view.playing = player.playing() && player.processing() != AudioPlayer::Processing::Completed;
  // A negative position from the player is raised to 0, so the time text and the progress never
  // start below zero.
  view.positionMs = std::max<std::int64_t>(0, player.positionMs());
  view.durationMs = player.durationMs();
  view.speed = playback->speed().value();
  return view;
}

VoiceNoteView::VoiceNoteView(std::shared_ptr<const td_api::Message> message,
                             std::shared_ptr<const td_api::VoiceNote> note, double maxWidth, const Strings& strings,
                             const Theme& theme)
    : message_(std::move(message)), note_(std::move(note)) {
  // No result object, or one of another kind, matches none of the casts and leaves result_ at
  // None, which adds no height below the row.
  const td_api::SpeechRecognitionResult* result = note_->speechRecognitionResult.get();
  if (const auto* text = td_api::as<td_api::SpeechRecognitionResultText>(result)) {
    result_ = Result::Text;
    resultText_ = QString::fromStdString(text->text);
  } else if (const auto* pending = td_api::as<td_api::SpeechRecognitionResultPending>(result)) {
    result_ = Result::Pending;
    resultText_ = QString::fromStdString(pending->partialText) + QChar(0x2026);
  } else if (const auto* error = td_api::as<td_api::SpeechRecognitionResultError>(result)) {
    result_ = Result::Error;
    // An error result without an error object still gets a text, through the code GENERIC.
    resultText_ = errorTextFromCode(
        strings, error->error != nullptr ? QString::fromStdString(error->error->message) : QStringLiteral("GENERIC"));
  }
  const QFontMetricsF chip(theme.font(kVoiceChipTextSize, 700));
  // The chip is as wide as the widest of the three speed texts plus 7 on each side, so changing
  // among these speeds does not shift the speech button to its right.
  chipWidth_ = std::ceil(std::max({chip.horizontalAdvance(speedTextOf(1.0)), chip.horizontalAdvance(speedTextOf(1.5)),
                                   chip.horizontalAdvance(speedTextOf(2.0))}) +
                         2 * kChipPadX);
  // The fixed parts come to 44 + 10 + 150 + 8 + 4 + 32 = 248, plus the chip. The chip's room is
  // counted even while no chip is drawn.
  const double row = 2 * kDiscRadius + kVoiceGap + kWaveWidth + kChipGap + chipWidth_ + kSpeechGap + kSpeechBox;
  double width = std::min(maxWidth, row);
  if (result_ != Result::None) {
    const QFontMetricsF metrics(resultFont(result_, theme));
    // The text is measured twice: first in the widest room, to learn its natural width, then at
    // the final width, to learn its height. With a row of 290 and a maxWidth of 400, a text 120
    // wide keeps 290, one 350.2 wide gives 351, and a longer one wraps at 400. Rounding up keeps a
    // line from wrapping for lack of a fraction.
    const double room = std::max(row, maxWidth);
    const QRectF natural = metrics.boundingRect(QRectF(0, 0, room, 1e6), Qt::TextWordWrap, resultText_);
    width = std::min(maxWidth, std::max(row, std::ceil(natural.width())));
    resultHeight_ = std::ceil(metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, resultText_).height());
  }
  if (showsRating()) ratedText_ = strings.t(u"speech_rated");
  // Without a result this is 4 + 44 + 4 = 52. Each block below the row brings its own gap of 6, in
  // the same order in which ratingRect and paint add them up.
  const double height = kVoicePadY + rowHeight() + (result_ != Result::None ? kResultGap + resultHeight_ : 0) +
                        (showsRating() ? kResultGap + SpeechRatingRow::kHeight : 0) + kVoicePadY;
  size_ = QSizeF(std::ceil(width), std::ceil(height));
}

std::int64_t VoiceNoteView::fileId() const { return note_->voice != nullptr ? note_->voice->id : 0; }

std::shared_ptr<const td_api::File> VoiceNoteView::file(MediaHost* host) const {
  if (host == nullptr) return note_->voice;
  // The message id is passed as the owner of the request, 0 when there is no message. The tap
  // passes the same id, and openFetchingIfNeeded asks host->follows with it.
  return host->file(note_->voice, true, message_ != nullptr ? message_->id : 0);
}

double VoiceNoteView::progressOf(const PlayerView& player, std::int64_t durationSeconds) {
  if (!player.current || durationSeconds <= 0) return 0;
  // The duration is in seconds and the position in milliseconds: 15000 ms of 60 s gives 0.25. The
  // clamp covers a position that runs past the rounded duration.
  return std::clamp(static_cast<double>(player.positionMs) / (static_cast<double>(durationSeconds) * 1000.0), 0.0, 1.0);
}

QString VoiceNoteView::timeTextOf(const PlayerView& player, std::int64_t durationSeconds) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  if (player.current && player.positionMs > 0) return formatDuration(milliseconds(player.positionMs));
  return formatDuration(seconds(std::max<std::int64_t>(0, durationSeconds)));
}

QString VoiceNoteView::speedTextOf(double speed) {
  // The tolerance lets a speed that is off by a floating-point remainder still count as whole. So
  // 2.0 gives 2x, while 1.5 takes the other branch with up to three significant digits.
  const bool whole = std::abs(speed - std::round(speed)) < 1e-9;
  return (whole ? QString::number(static_cast<long long>(std::llround(speed))) : QString::number(speed, 'g', 3)) +
         QLatin1Char('x');
}

QRectF VoiceNoteView::waveRect(const QRectF& box) const {
  const double left = box.left() + 2 * kDiscRadius + kVoiceGap;
  // The waveform and the time are centred on the disc as one column: 26 + 2 + 15 = 43 against 44,
  // which puts the top 0.5 below the padding. The max keeps a taller column from rising into the
  // padding.
  const double column = kWaveHeight + kTimeGap + kTimeSize * 1.25;
  const double top = box.top() + kVoicePadY + std::max(0.0, (rowHeight() - column) / 2);
  return {left, top, kWaveWidth, kWaveHeight};
}

QRectF VoiceNoteView::timeRect(const QRectF& box) const {
  const QRectF wave = waveRect(box);
  return {wave.left(), wave.bottom() + kTimeGap, kWaveWidth, kTimeSize * 1.25};
}

QRectF VoiceNoteView::chipRect(const QRectF& box) const {
  const QRectF wave = waveRect(box);
  return {wave.right() + kChipGap, box.top() + kVoicePadY + (rowHeight() - kChipHeight) / 2, chipWidth_, kChipHeight};
}

QRectF VoiceNoteView::ratingRect(const QRectF& box) const {
  // Repeats the constructor's sum down to the rating row, so it is meaningful only while a result
  // text is there, as showsRating requires.
  const double top = box.top() + kVoicePadY + rowHeight() + kResultGap + resultHeight_ + kResultGap;
  return {box.left(), top, box.width(), SpeechRatingRow::kHeight};
}

VoiceNoteView::Hit VoiceNoteView::hitAt(QPointF at, const QRectF& box) const {
  if (showsRating()) {
    switch (SpeechRatingRow::hitAt(at, ratingRect(box))) {
      case SpeechRatingRow::Hit::Good:
        return Hit::RateGood;
      case SpeechRatingRow::Hit::Bad:
        return Hit::RateBad;
      case SpeechRatingRow::Hit::None:
        break;
    }
  }
  // The whole square around the disc counts as the disc, corners included.
  const QRectF disc(box.left(), box.top() + kVoicePadY, 2 * kDiscRadius, 2 * kDiscRadius);
  if (disc.contains(at)) return Hit::Play;
  const QRectF chip = chipRect(box);
  // The tappable area is larger than the chip, 36 high instead of 20. It grows by only 2 sideways,
  // less than the gap of 4, so it does not reach into the speech button. The hit is reported
  // whether or not the chip is drawn, since the player is not known here; tap checks that.
  if (chip.adjusted(-2, -8, 2, 8).contains(at)) return Hit::Speed;
  const QRectF speech(chip.right() + kSpeechGap, box.top() + kVoicePadY + (rowHeight() - kSpeechBox) / 2, kSpeechBox,
                      kSpeechBox);
  if (speech.contains(at)) return Hit::SpeechToText;
  return Hit::None;
}

void VoiceNoteView::paint(QPainter& p, const QRectF& box, MediaHost* host, const Theme& theme) const {
  // Asking the host for the file is also what gets it followed and fetched, so this call matters
  // beyond the spinner.
  const std::shared_ptr<const td_api::File> now = file(host);
  const PlayerView player = PlayerView::of(host, fileId());
  const bool outgoing = message_ != nullptr && message_->isOutgoing;
  const auto [fill, onDisc] = FileView::discColours(outgoing, theme);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF disc(box.left(), box.top() + kVoicePadY, 2 * kDiscRadius, 2 * kDiscRadius);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawEllipse(disc);
  const bool downloading =
      now != nullptr && now->local != nullptr && now->local->isDownloadingActive && !now->local->isDownloadingCompleted;
  if (downloading) {
    QPen pen(onDisc, kSpinnerStroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF spinner(disc.center().x() - kSpinner / 2, disc.center().y() - kSpinner / 2, kSpinner, kSpinner);
    // The angle comes from a running clock, because this const method has no animation state of
    // its own. The fraction of a turn stays in 0..1.
    const double turn = std::fmod(static_cast<double>(spinClock().elapsed()), kSpinTurnMs) / kSpinTurnMs;
    // Qt counts arcs in sixteenths of a degree, counterclockwise from three o'clock. Subtracting
    // the turn from 90 starts at the top and moves clockwise: a quarter turn gives 0 degrees. The
    // negative span draws three quarters of a circle clockwise.
    p.drawArc(spinner, static_cast<int>(std::lround((90 - turn * 360) * 16)), -270 * 16);
    // Each painted frame asks for the next one, so the spinner keeps turning while the download is
    // active and the requests end with it.
    if (host != nullptr) host->requestFrame();
  } else {
    const QRectF icon(disc.center().x() - kVoicePlayIcon / 2, disc.center().y() - kVoicePlayIcon / 2, kVoicePlayIcon,
                      kVoicePlayIcon);
    paintIcon(p, player.playing ? Icon::Pause : Icon::Play, icon, onDisc);
  }

  const WaveformPainter wave(decodeWaveform(note_->waveform), progressOf(player, note_->duration), fill);
  wave.paint(p, waveRect(box));
  const QFont timeFont = theme.font(kTimeSize);
  p.setFont(timeFont);
  p.setPen(theme.hint);
  p.drawText(timeRect(box), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, timeTextOf(player, note_->duration));

  const QRectF chip = chipRect(box);
  // When the note is not the player's current item the space stays empty and nothing else moves.
  if (player.current) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(fill, 1.2));
    // The inset is half the pen width of 1.2, which keeps the whole stroke inside the chip.
    p.drawRoundedRect(chip.adjusted(0.6, 0.6, -0.6, -0.6), kVoiceChipRadius, kVoiceChipRadius);
    p.setFont(theme.font(kVoiceChipTextSize, 700));
    p.setPen(fill);
    p.drawText(chip, Qt::AlignCenter | Qt::TextSingleLine, speedTextOf(player.speed));
  }
  // The icon is smaller than its tap area: centred in the 32 box, it is 6 in from each side. The
  // offsets must stay in step with those in hitAt.
  const QRectF speech(chip.right() + kSpeechGap + (kSpeechBox - kSpeechIcon) / 2,
                      box.top() + kVoicePadY + (rowHeight() - kSpeechIcon) / 2, kSpeechIcon, kSpeechIcon);
  QColor speechColour = fill;
  if (!speechToTextEnabled()) speechColour.setAlphaF(0.38);
  p.setFont(iconFont(kSpeechIcon));
  p.setPen(speechColour);
  p.drawText(speech, Qt::AlignCenter, iconText(kTextFieldsGlyph));

  if (result_ != Result::None) {
    const ChatColors& colours = chatColors(theme);
    const QRectF text(box.left(), box.top() + kVoicePadY + rowHeight() + kResultGap, box.width(), resultHeight_);
    p.setFont(resultFont(result_, theme));
    switch (result_) {
      case Result::Text:
        p.setPen(outgoing ? colours.outgoingText : colours.incomingText);
        break;
      case Result::Pending:
        p.setPen(theme.hint);
        break;
      // None is excluded by the condition around the switch, so only Error gets here.
      default:
        p.setPen(theme.error);
        break;
    }
    p.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, resultText_);
  }
  if (showsRating()) {
    // A message nobody has rated yet has no state, and the cast gives null for a state of another
    // type; both are painted as Open. Painting only reads the state, and tap creates it.
    const auto* rating = host != nullptr ? dynamic_cast<const SpeechRating*>(host->state(message_->id)) : nullptr;
    SpeechRatingRow::paint(p, ratingRect(box), rating != nullptr ? rating->phase() : SpeechRating::Phase::Open,
                           ratedText_, fill, theme);
  }
  p.restore();
}

bool VoiceNoteView::tap(QPointF at, const QRectF& box, MediaHost& host, QWidget* context) const {
  switch (hitAt(at, box)) {
    case Hit::Play: {
      const std::shared_ptr<const td_api::File> now = file(&host);
      if (now == nullptr) return true;
      std::shared_ptr<TelegramAccount> account = accountOf(host);
      if (account == nullptr) return true;
      // An unfinished download may already have a path, so both the completed flag and a path are
      // required. Otherwise an empty path goes on, which makes the coroutine download first.
      const bool complete = now->local != nullptr && now->local->isDownloadingCompleted && !now->local->path.empty();
      spawn(openFetchingIfNeeded(QPointer<QWidget>(context), QPointer<MediaHost>(&host),
                                 message_ != nullptr ? message_->id : 0, std::move(account),
                                 static_cast<std::int32_t>(now->id),
                                 complete ? QString::fromStdString(now->local->path) : QString(),
                                 QString::fromStdString(note_->mimeType)),
            "open a voice note");
      return true;
    }
    case Hit::Speed: {
      const PlayerView player = PlayerView::of(&host, fileId());
      // The chip is not drawn for a note that is not current, so the tap counts as unhandled, like
      // one on an empty spot.
      if (!player.current) return false;
      host.playback()->cycleSpeed();
      return true;
    }
    case Hit::SpeechToText: {
      // A tap on the dimmed button is swallowed and sends nothing. Pending and Error leave the
      // button active, so a failed recognition can be asked for again.
      if (!speechToTextEnabled() || message_ == nullptr) return true;
      std::shared_ptr<TelegramAccount> account = accountOf(host);
      if (account == nullptr) return true;
      spawn(recognize(QPointer<QWidget>(context), std::move(account), message_), "recognize speech");
      return true;
    }
    case Hit::RateGood:
    case Hit::RateBad: {
      // hitAt reports these two only while showsRating holds, which requires a message, so
      // message_ needs no check here.
      auto* rating = dynamic_cast<SpeechRating*>(host.state(message_->id));
      if (rating == nullptr) {
        rating = new SpeechRating;
        host.setState(message_->id, rating);
      }
      // Only the Open phase accepts a rating, so further taps after the phase has changed send
      // nothing.
      if (rating->phase() != SpeechRating::Phase::Open) return true;
      std::shared_ptr<TelegramAccount> account = accountOf(host);
      if (account == nullptr) return true;
      // The callback may run after the list is gone, so it holds a QPointer and tests it before
      // asking for a repaint.
      QPointer<MediaHost> list(&host);
      spawn(rating->rate(std::move(account), message_->chatId, message_->id, hitAt(at, box) == Hit::RateGood,
                         [list] {
                           if (list) Q_EMIT list->repaintNeeded();
                         }),
            "rate speech recognition");
      return true;
    }
    case Hit::None:
      break;
  }
  return false;
}

}  // namespace norvel
