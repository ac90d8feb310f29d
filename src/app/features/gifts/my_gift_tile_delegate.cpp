/*
 * Paints one received gift as a grid cell and works out the cell size that the whole grid shares.
 * cellSize() adds up the same gaps, padding, square picture and two text lines that paintRow()
 * later steps through, so a change to one layout needs the same change in the other. Painting
 * reads the gift from the model by row, and the label and sender texts come from two caches that
 * paintRow() fills as it goes.
 */
#include "app/features/gifts/my_gift_tile_delegate.h"

#include "app/features/gifts/gift_labels.h"
#include "app/features/stickers/sticker_pictures.h"
#include "app/state/telegram/telegram_account.h"
#include "tdlib_ex/td_api.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

constexpr int kPad = 8;

int labelHeight(const Theme& theme) { return QFontMetrics(theme.font(theme.typography.bodyMedium)).height(); }
int senderHeight(const Theme& theme) { return QFontMetrics(theme.font(theme.typography.bodySmall)).height(); }

// A laid-out line centred in `box` as drawText with Qt::AlignCenter would place it.
void drawCentred(QPainter& p, const QStaticText& text, const QRect& box) {
  // drawStaticText takes the top left corner, so half of the space left over goes before the text:
  // 60 px of text in a 94 px box starts 17 px in.
  const QSizeF size = text.size();
  p.drawStaticText(
      QPointF(box.left() + (box.width() - size.width()) / 2.0, box.top() + (box.height() - size.height()) / 2.0), text);
}

}  // namespace

MyGiftTileDelegate::MyGiftTileDelegate(const ReceivedGiftListModel* model, StickerPictures* pictures,
                                       std::shared_ptr<TelegramAccount> account, QObject* parent)
    : PaintedDelegate(parent), model_(model), pictures_(pictures), account_(std::move(account)) {}

QSize MyGiftTileDelegate::cellSize(int width, const Theme& theme) {
  // Rounding up keeps cells within kMaxCell: a width of 600 gives 592 / 144 = 4.1, so 5 columns,
  // each 592 / 5 = 118 wide.
  const int columns = std::max(3, static_cast<int>(std::ceil(double(width - kGap) / double(kMaxCell + kGap))));
  // Each cell keeps its gap on the right, so a full row never passes the width and wraps.
  const int side = std::max(24, (width - kGap) / columns);
  // For a side of 118 this is 118 - 8 - 16 = 94, the same square paintRow() gets from the card's
  // width.
  const int picture = side - kGap - 2 * kPad;
  return {side, kGap + kPad + picture + 4 + labelHeight(theme) + senderHeight(theme) + kPad};
}

double MyGiftTileDelegate::opacityOf(int row) const {
  const td_api::ReceivedGift* gift = model_->giftAt(row);
  return gift != nullptr && !gift->isSaved ? kHiddenOpacity : 1.0;
}

void MyGiftTileDelegate::paintRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index,
                                  const Theme& theme) const {
  const td_api::ReceivedGift* gift = model_->giftAt(index.row());
  if (gift == nullptr) return;
  const QRect cell = option.rect;
  const QRectF card(cell.left() + kGap, cell.top() + kGap, cell.width() - kGap, cell.height() - kGap);
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  p->setOpacity(opacityOf(index.row()));
  QPainterPath outline;
  outline.addRoundedRect(card, theme.card.radius * 0.75, theme.card.radius * 0.75);
  // A tone off the page in both brightnesses, so the cells read as cells.
  p->fillPath(outline, theme.scheme.surfaceContainerHigh);
  if (option.state & QStyle::State_MouseOver) p->fillPath(outline, withOpacity(theme.text, 0.04));

  const double pictureSide = card.width() - 2 * kPad;
  const QRectF picture(card.left() + kPad, card.top() + kPad, pictureSide, pictureSide);
  if (const td_api::Sticker* sticker = regularGiftSticker(*gift); sticker != nullptr && pictures_ != nullptr) {
    pictures_->paint(*p, *sticker, picture, theme);
  } else {
    // An inset of 22 % on each side leaves the glyph 56 % of the picture's side.
    const double inset = pictureSide * 0.22;
    paintGiftGlyph(*p, picture.adjusted(inset, inset, -inset, -inset), theme.accent);
  }

  const int textWidth = std::max(8, static_cast<int>(card.width()) - 2 * kPad);
  const int textLeft = static_cast<int>(card.left()) + kPad;
  const QFont labelFont = theme.font(theme.typography.bodyMedium.size, 600);
  const int labelTop = static_cast<int>(picture.bottom()) + 4;
  // laidOut() has to run before lineHeight() is read, because it sets the height for this font.
  const QStaticText& label = labels_.laidOut(giftLabel(*gift), labelFont, textWidth);
  p->setFont(labelFont);
  p->setPen(theme.text);
  drawCentred(*p, label, QRect(textLeft, labelTop, textWidth, labels_.lineHeight()));
  if (gift->senderId && account_) {
    const QFont senderFont = theme.font(theme.typography.bodySmall);
    const QString name = QString::fromStdString(account_->senderName(gift->senderId.get()));
    // The sender has a cache of its own: sharing one between two fonts would empty it at each
    // change of font.
    const QStaticText& sender = senders_.laidOut(name, senderFont, textWidth);
    p->setFont(senderFont);
    p->setPen(theme.hint);
    drawCentred(*p, sender, QRect(textLeft, labelTop + labels_.lineHeight(), textWidth, senders_.lineHeight()));
  }
  p->restore();
}

const QStaticText& MyGiftTileDelegate::CutTexts::laidOut(const QString& text, const QFont& font, int width) {
  // The ellipsis depends on both font and width, so texts kept for other values are of no use. The
  // initial width of -1 makes the first call set everything.
  if (width != width_ || font != font_) {
    texts_.clear();
    font_ = font;
    width_ = width;
    lineHeight_ = QFontMetrics(font).height();
  }
  if (const auto found = texts_.constFind(text); found != texts_.cend()) return *found;
  // A full cache is emptied before the insert, not after it, so the reference returned below stays
  // valid until a later call clears or grows the table.
  if (texts_.size() >= kMaxKept) texts_.clear();
  QStaticText laid(QFontMetrics(font).elidedText(text, Qt::ElideRight, width));
  // Without this a name that looks like markup could be drawn as rich text.
  laid.setTextFormat(Qt::PlainText);
  laid.setPerformanceHint(QStaticText::AggressiveCaching);
  laid.prepare(QTransform(), font);
  return *texts_.insert(text, laid);
}

QSize MyGiftTileDelegate::measureRow(const QStyleOptionViewItem&, const QModelIndex&, int width,
                                     const Theme& theme) const {
  return cellSize(width, theme);
}

}  // namespace norvel
