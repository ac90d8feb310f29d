#pragma once

#include "app/features/stickers/sticker_set_list_model.h"
#include "app/widgets/painted_delegate.h"

#include <QRect>

namespace norvel {

class StickerPictures;

// Paints a sticker set's row: a square leading image (the first cover, or an emoji-face icon
// when the set has no covers; a block icon for the "none" row), the title on one line cut with
// an ellipsis, "stickers_count" for the set's size under it, and the row's trailing control (a
// menu button, an "add" button or a check mark). Rows are 16 px taller than the image.
// Owned by its list view; UI thread.
class StickerSetTileDelegate final : public PaintedDelegate {
 public:
  StickerSetTileDelegate(const StickerSetListModel* model, StickerPictures* pictures, int imageSize,
                         QObject* parent = nullptr);

  int imageSize() const { return imageSize_; }
  int rowHeight() const { return imageSize_ + 16; }
  // Where a row's trailing control is, in the row's coordinates; empty for none.
  static QRect trailingBox(const QRect& row, SetTrailing trailing, const QWidget* context);

 protected:
  void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override;
  QSize measureRow(const QStyleOptionViewItem& option, const QModelIndex& index, int width,
                   const Theme& theme) const override;

 private:
  const StickerSetListModel* model_;
  StickerPictures* pictures_;
  int imageSize_;
};

}  // namespace norvel
