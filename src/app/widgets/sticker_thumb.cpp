/*
 * Shows a sticker's still picture through one of two children: the constructor creates the image
 * when stickerThumbFile finds a file, and otherwise layOut makes the outline placeholder. The file
 * is looked up once, at construction. layOut runs at the end of the constructor and again on each
 * resize, and it is the one place that positions either child.
 */
#include "app/widgets/sticker_thumb.h"

#include "app/widgets/sticker_outline.h"
#include "app/widgets/td_image.h"
#include "tdlib_ex/td_api.h"

namespace norvel {

std::shared_ptr<const td_api::File> stickerThumbFile(const td_api::Sticker& sticker) {
  if (dynamic_cast<const td_api::StickerFormatWebp*>(sticker.format.get()) != nullptr && sticker.sticker) {
    return sticker.sticker;
  }
  if (sticker.thumbnail && sticker.thumbnail->file) {
    const td_api::ThumbnailFormat* format = sticker.thumbnail->format.get();
    const bool animated = dynamic_cast<const td_api::ThumbnailFormatTgs*>(format) != nullptr ||
                          dynamic_cast<const td_api::ThumbnailFormatWebm*>(format) != nullptr;
    if (!animated) return sticker.thumbnail->file;
  }
  return nullptr;
}

StickerThumb::StickerThumb(ProviderContainer& container, std::shared_ptr<const td_api::Sticker> sticker,
                           QWidget* parent)
    : QWidget(parent), container_(container), sticker_(std::move(sticker)) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  resize(sizeHint());
  if (sticker_) {
    if (std::shared_ptr<const td_api::File> file = stickerThumbFile(*sticker_)) {
      TdImage::Options options;
      options.download = true;
      options.file = std::move(file);
      options.fit = ImageFit::Contain;
      picture_ = new TdImage(container_, std::move(options), this);
    }
  }
  layOut();
}

void StickerThumb::resizeEvent(QResizeEvent*) { layOut(); }

void StickerThumb::layOut() {
  if (picture_) {
    picture_->setGeometry(rect());
    return;
  }
  // At least 1, so a widget squeezed to nothing still gets a placeholder with a side.
  const int side = std::max(1, std::min(width(), height()));
  // The placeholder is given its side at construction, so a new side means a new placeholder.
  // Going from 100 × 64 to 120 × 64 keeps the side at 64 and only moves it, to x = 28.
  if (!outline_ || outline_->width() != side) {
    delete outline_;
    outline_ = new StickerOutlinePlaceholder(container_, sticker_, side, true, this);
    outline_->show();
  }
  outline_->move((width() - side) / 2, (height() - side) / 2);
}

}  // namespace norvel
