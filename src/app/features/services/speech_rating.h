#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QPainter;

namespace norvel {

class TelegramAccount;
struct Theme;
using Theme = Theme;

// Whether the recognised speech of one message was rated: open (the two buttons show), sending
// (the buttons show, dimmed, and take no tap), or rated (the thanks show). The list of a chat
// keeps one per message across rebuilds of its bubble; UI thread only.
class SpeechRating final : public QObject {
 public:
  enum class Phase { Open, Sending, Rated };

  explicit SpeechRating(QObject* parent = nullptr) : QObject(parent) {}
  Phase phase() const { return phase_; }

  // Sends the rating (is_good = `good`) while the rating is open. The buttons stay until TDLib
  // accepted it; a failure opens them again (one debug line, nothing shown). `changed` runs at
  // each change of the phase while this object lives.
  QCoro::Task<void> rate(std::shared_ptr<TelegramAccount> account, std::int64_t chatId, std::int64_t messageId,
                         bool good, std::function<void()> changed);

 private:
  Phase phase_ = Phase::Open;
};

// The row under a recognised text that rates the recognition: a thumbs-up and a thumbs-down
// button with 16-pixel icons, or, once rated, the text of "speech_rated" in the hint colour at
// 12 points. Painted by the voice message's view; a plain set of functions.
struct SpeechRatingRow {
  static constexpr double kHeight = 24;
  enum class Hit { None, Good, Bad };

  static Hit hitAt(QPointF at, const QRectF& box);
  // `ratedText` is the text of "speech_rated" in the window's language; `ink` the buttons' colour.
  static void paint(QPainter& painter, const QRectF& box, SpeechRating::Phase phase, const QString& ratedText,
                    const QColor& ink, const Theme& theme);
};

}  // namespace norvel
