#pragma once

#include "app/state/holder_container.h"
#include "tdlib_ex/td_object.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>

namespace norvel {

class TdImage;

// One custom emoji by id in a square box: the still thumbnail of its sticker, or the fallback
// text ("⭐" when empty) scaled to fit while it loads, after a failure, or when TDLib has none.
class CustomEmojiView final : public QWidget {
 public:
  CustomEmojiView(ProviderContainer& container, std::int64_t customEmojiId, double size, QString fallback,
                  QWidget* parent = nullptr);
  bool showsSticker() const;
  QString fallbackText() const { return fallback_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void show(const td_api::TdObjectPtr& sticker);

  ProviderContainer& container_;
  QString fallback_;
  std::int64_t shownStickerId_ = 0;
  QPointer<TdImage> picture_;
};

// The custom emoji id of an emoji status: a custom emoji, or the model of an upgraded gift; 0
// for any other status or none.
std::int64_t emojiStatusId(const td_api::TdObject* emojiStatus);

// A user's emoji status after a name: the emoji at 17 with 4 of space on its left; no space at
// all without a status.
class EmojiStatusBadge final : public QWidget {
 public:
  EmojiStatusBadge(ProviderContainer& container, td_api::TdObjectPtr emojiStatus, double size = 17,
                   QWidget* parent = nullptr);
  QSize sizeHint() const override { return size(); }
};

}  // namespace norvel
