#pragma once

#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace norvel {

class StickerOutlinePlaceholder;
class TdImage;

// The file a still picture of `sticker` is drawn from: a WEBP sticker's own file, else its
// thumbnail when that is neither TGS nor WEBM; null when neither exists (animated stickers
// are never animated as a thumbnail), which is where the outline stands in. For painted
// delegates that draw stickers themselves; views use StickerThumb.
std::shared_ptr<const td_api::File> stickerThumbFile(const td_api::Sticker& sticker);

// The still picture of a sticker in whatever space it is given, proportions kept: the file of
// stickerThumbFile (downloaded; an empty box until it is), else the sticker's outline as a
// square of the shorter side. Without a size from its layout it is 64 × 64; in a column of a
// given width it is as tall as wide.
class StickerThumb final : public QWidget {
 public:
  StickerThumb(ProviderContainer& container, std::shared_ptr<const td_api::Sticker> sticker, QWidget* parent = nullptr);

  QSize sizeHint() const override { return {64, 64}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return width; }

  // What is shown (tests, and callers that want to know whether a picture is there).
  TdImage* picture() const { return picture_; }
  StickerOutlinePlaceholder* outline() const { return outline_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layOut();

  ProviderContainer& container_;
  std::shared_ptr<const td_api::Sticker> sticker_;
  QPointer<TdImage> picture_;
  QPointer<StickerOutlinePlaceholder> outline_;
};

}  // namespace norvel
