/*
 * Paints and measures the rows of a sticker set list. For each row paintRow() fetches the
 * StickerSetRow from the model by row number, then draws the background, the leading image, the
 * texts and the trailing control from left to right. trailingBox() is the one source of the
 * control's place: painting uses it here, and the list screen uses it to tell where a tap fell and
 * where to open the menu. Whoever changes that geometry changes all of these together.
 */
#include "app/features/stickers/sticker_set_tile_delegate.h"

#include "app/features/stickers/sticker_glyphs.h"
#include "app/features/stickers/sticker_pictures.h"
#include "app/widgets/icons.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QPainter>
#include <QPainterPath>

namespace norvel {

namespace {

constexpr int kSide = 16;
constexpr int kGap = 14;
// The box is larger than the 24 px glyph in it, which gives a bigger area to tap.
constexpr int kMenuBox = 40;
constexpr int kAddPad = 14;

// Shared by trailingBox(), which measures the "add" text, and paintRow(), which draws it; with two
// different fonts the text might not fit its pill.
QFont addFont(const Theme& theme) { return theme.font(theme.typography.labelLarge.size, QFont::DemiBold); }

}  // namespace

// The model and the pictures are kept as bare pointers and must be there whenever a row is
// painted. `pictures` may be null: covers are then not drawn.
StickerSetTileDelegate::StickerSetTileDelegate(const StickerSetListModel* model, StickerPictures* pictures,
                                               int imageSize, QObject* parent)
    : PaintedDelegate(parent), model_(model), pictures_(pictures), imageSize_(imageSize) {}

QRect StickerSetTileDelegate::trailingBox(const QRect& row, SetTrailing trailing, const QWidget* context) {
  switch (trailing) {
    case SetTrailing::Nothing:
      return {};
    case SetTrailing::Menu:
    case SetTrailing::Check:
      // QRect::right() is the last pixel inside, hence the + 1. In a row 400 px wide from x = 0,
      // the box starts at 399 - 8 - 40 + 1 = 352 and leaves 8 px free. Only half of kSide is used,
      // since the glyph has about 8 px of air inside its box.
      return QRect(row.right() - kSide / 2 - kMenuBox + 1, row.top() + (row.height() - kMenuBox) / 2, kMenuBox,
                   kMenuBox);
    case SetTrailing::Add: {
      const Theme& theme = themeOf(context);
      const QFontMetrics metrics(addFont(theme));
      // The pill grows with the translated word: a text 30 px wide gives 30 + 2 * 14 = 58 px,
      // which in a 400 px row covers x from 326 to 383 and leaves kSide free.
      const int width = metrics.horizontalAdvance(stringsOf(context).t(u"add")) + 2 * kAddPad;
      const int height = 34;
      return QRect(row.right() - kSide - width + 1, row.top() + (row.height() - height) / 2, width, height);
    }
  }
  return {};
}

void StickerSetTileDelegate::paintRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index,
                                      const Theme& theme) const {
  // rowAt() is given a bare row number, so an index beyond the model's present rows is dropped
  // first.
  if (!index.isValid() || index.row() >= model_->rowCount()) return;
  const StickerSetRow& row = model_->rowAt(index.row());
  paintRowBackground(p, option, theme);
  const QRect r = option.rect;
  const Strings strings = stringsOf(option.widget);
  // The view paints its rows with one painter, so the font, pen and render hint set below must not
  // leak into the next row.
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  // With a 44 px image in a 60 px row the picture stands at x = 16 and 8 px below the row's top.
  const QRectF image(r.left() + kSide, r.top() + (r.height() - imageSize_) / 2.0, imageSize_, imageSize_);
  if (!row.set) {
    stickers_glyphs::paint(*p, stickers_glyphs::kBlock, image.adjusted(4, 4, -4, -4), theme.hint);
  } else if (row.set->covers.empty() || !row.set->covers.front()) {
    paintIcon(*p, Icon::Smile, image.adjusted(4, 4, -4, -4), theme.hint);
  } else if (pictures_ != nullptr) {
    pictures_->paint(*p, *row.set->covers.front(), image, theme);
  }

  const QRect trailing = trailingBox(r, row.trailing, option.widget);
  // QRectF::right() is the true edge, unlike QRect's: 16 + 44 = 60, so the text starts at 74.
  const int textLeft = static_cast<int>(image.right()) + kGap;
  const int textRight = (trailing.isNull() ? r.right() - kSide : trailing.left() - 8);
  // The floor of 20 px keeps the width positive in a very narrow row, where the text may then run
  // under the control.
  const int textWidth = std::max(20, textRight - textLeft);
  const QFont titleFont = theme.font(theme.typography.bodyLarge);
  const QFont countFont = theme.font(theme.typography.bodyMedium);
  const QFontMetrics titleMetrics(titleFont);
  const QFontMetrics countMetrics(countFont);
  const QString title = row.set ? QString::fromStdString(row.set->title) : strings.t(u"none");
  if (row.set) {
    const int block = titleMetrics.height() + 2 + countMetrics.height();
    const int top = r.top() + (r.height() - block) / 2;
    p->setFont(titleFont);
    p->setPen(theme.text);
    p->drawText(QRect(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                titleMetrics.elidedText(title, Qt::ElideRight, textWidth));
    p->setFont(countFont);
    p->setPen(theme.hint);
    p->drawText(QRect(textLeft, top + titleMetrics.height() + 2, textWidth, countMetrics.height()),
                Qt::AlignLeft | Qt::AlignVCenter,
                countMetrics.elidedText(strings.count(u"stickers_count", row.set->size), Qt::ElideRight, textWidth));
  } else {
    p->setFont(titleFont);
    p->setPen(theme.text);
    p->drawText(QRect(textLeft, r.top(), textWidth, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                titleMetrics.elidedText(title, Qt::ElideRight, textWidth));
  }

  switch (row.trailing) {
    case SetTrailing::Nothing:
      break;
    case SetTrailing::Menu:
      paintIcon(*p, Icon::MoreVert, QRectF(trailing.center().x() - 11.5, trailing.center().y() - 11.5, 24, 24),
                theme.hint);
      break;
    case SetTrailing::Check:
      paintIcon(*p, Icon::Check, QRectF(trailing.center().x() - 11.5, trailing.center().y() - 11.5, 24, 24),
                readableAccent(theme, theme.page));
      break;
    case SetTrailing::Add: {
      QPainterPath pill;
      // Half the height as radius makes the ends round: 17 for the 34 px pill.
      pill.addRoundedRect(QRectF(trailing).adjusted(0.5, 0.5, -0.5, -0.5), trailing.height() / 2.0,
                          trailing.height() / 2.0);
      p->fillPath(pill, theme.accent);
      p->setFont(addFont(theme));
      p->setPen(theme.onAccent);
      p->drawText(trailing, Qt::AlignCenter, strings.t(u"add"));
      break;
    }
  }
  p->restore();
}

// Depends on the fonts and the image size but not on the row, as the list view's uniform item
// sizes require. Text of 38 px needs 54 and the row stays at 60 for a 44 px image; text of 56 px
// raises it to 72.
QSize StickerSetTileDelegate::measureRow(const QStyleOptionViewItem&, const QModelIndex&, int width,
                                         const Theme& theme) const {
  const int text = QFontMetrics(theme.font(theme.typography.bodyLarge)).height() + 2 +
                   QFontMetrics(theme.font(theme.typography.bodyMedium)).height();
  return {width, std::max(rowHeight(), text + 16)};
}

}  // namespace norvel
