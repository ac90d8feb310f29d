#pragma once

#include "app/widgets/painted_delegate.h"

#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QString>

#include <memory>

namespace norvel {

class ReceivedGiftListModel;
class StickerPictures;
class TelegramAccount;

// A cell of the own gifts' grid: the regular gift's sticker (the generic gift icon for every
// other kind) on a soft rounded card, under it the gift label on one line and, when the gift has
// a sender, the sender's name in small hint-coloured text, both cut with an ellipsis. A gift
// hidden from the profile is drawn at 55 % opacity. Cells share one size, from the grid's width
// (cellSize). The cut texts are laid out once per font and width and kept, since a grid paints
// the same few labels and names over and over. Owned by its grid view; UI thread.
class MyGiftTileDelegate final : public PaintedDelegate {
 public:
  static constexpr double kHiddenOpacity = 0.55;
  static constexpr int kMaxCell = 136;
  static constexpr int kGap = 8;

  MyGiftTileDelegate(const ReceivedGiftListModel* model, StickerPictures* pictures,
                     std::shared_ptr<TelegramAccount> account, QObject* parent = nullptr);

  // The grid cell (its gap on the right and below included) for a grid `width` wide: at least
  // three columns, as many as cells of at most kMaxCell fit.
  static QSize cellSize(int width, const Theme& theme);
  // The opacity the gift of `row` is painted at.
  double opacityOf(int row) const;

 protected:
  void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override;
  QSize measureRow(const QStyleOptionViewItem& option, const QModelIndex& index, int width,
                   const Theme& theme) const override;

 private:
  // One-line texts cut to a width with an ellipsis and laid out for drawing, kept per text for
  // one font and width; a change of either starts over.
  class CutTexts {
   public:
    static constexpr qsizetype kMaxKept = 2048;
    const QStaticText& laidOut(const QString& text, const QFont& font, int width);
    int lineHeight() const { return lineHeight_; }

   private:
    QHash<QString, QStaticText> texts_;
    QFont font_;
    int width_ = -1;
    int lineHeight_ = 0;
  };

  const ReceivedGiftListModel* model_;
  StickerPictures* pictures_;
  std::shared_ptr<TelegramAccount> account_;
  mutable CutTexts labels_;
  mutable CutTexts senders_;
};

}  // namespace norvel
