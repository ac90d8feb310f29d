#pragma once

#include "app/features/messages/media_view.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QRectF>

#include <cstdint>
#include <memory>

class QWidget;

namespace norvel {

class MediaHost;

// A sticker in a bare column, side x side and painted (no widget), by its format: a WEBP sticker
// is its picture; a TGS sticker plays through the list's LottiePlayer once its file is local
// (only while animated stickers are on and power saving is off, looping with `repeat`); a WEBM
// sticker is never played. Until then, and when a file cannot be read: the still thumbnail when
// it is neither TGS nor WEBM, else the sticker's outline (its emoji at half the side while TDLib
// has none). With `tappable` and a set, a tap opens the set's sheet. Plain value; UI thread.
class StickerView final : public MediaView {
 public:
  enum class Shows { Picture, Animation, Thumbnail, Outline };

  StickerView(std::int64_t owner, std::shared_ptr<const td_api::Sticker> sticker, double side, bool repeat,
              bool tappable);

  // What a paint shows now.
  Shows shows(MediaHost* host) const;
  bool tappable() const;
  const std::shared_ptr<const td_api::Sticker>& sticker() const { return sticker_; }

  void paint(QPainter& painter, const QRectF& box, MediaHost* host, const Theme& theme) const override;
  bool tap(QPointF at, const QRectF& box, MediaHost& host, QWidget* context) const override;

 private:
  std::int64_t owner_ = 0;
  std::shared_ptr<const td_api::Sticker> sticker_;
  double side_ = 160;
  bool repeat_ = true;
  bool tappable_ = true;
};

// An animated emoji with its sticker: the sticker at 120, looping, not tappable. A tap asks TDLib
// for the emoji's effect (ClickAnimatedEmojiMessage; a refusal ends it without a word), fetches
// the effect's file at once (priority 32) and, while the list still shows the message, plays it
// once at 320 in an overlay over the window that lets every click through, removed after 3 s.
class AnimatedEmojiView final : public MediaView {
 public:
  static constexpr double kSide = 120;
  static constexpr double kEffectSide = 320;
  static constexpr int kEffectMs = 3000;

  AnimatedEmojiView(std::shared_ptr<const td_api::Message> message, std::shared_ptr<const td_api::Sticker> sticker);

  const StickerView& sticker() const { return sticker_; }

  void paint(QPainter& painter, const QRectF& box, MediaHost* host, const Theme& theme) const override;
  bool tap(QPointF at, const QRectF& box, MediaHost& host, QWidget* context) const override;

 private:
  std::shared_ptr<const td_api::Message> message_;
  StickerView sticker_;
};

// The object name of the effect overlay (what tests look for).
inline constexpr char kEmojiEffectOverlay[] = "animated_emoji_effect";

}  // namespace norvel
