/*
 * Tells regular and upgraded received gifts apart and turns them into labels, stickers and painted
 * list rows. regularGiftOf() and upgradedGiftOf() do the type checks; the label and sticker
 * functions build on them, so another kind of gift gives empty text or null instead of an error.
 * ReceivedGiftListModel gives text ids the numbers its rows are keyed by, and GiftTileDelegate
 * asks it for a row's gift and paints that. paintGiftRowTexts() and giftRowHeight() assume the
 * same two lines with a 2 px gap, so they have to change together.
 */
#include "app/features/gifts/gift_labels.h"

#include "app/core/formatters/value_formatters.h"
#include "app/features/stickers/sticker_pictures.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/icons.h"
#include "app/widgets/settings_row.h"
#include "tdlib_ex/td_api.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace norvel {

namespace {

constexpr Icon kGiftLabelsGiftGlyph = Icon::Gift;
constexpr int kGiftLabelsSide = 16;
constexpr int kGiftLabelsGap = 14;

}  // namespace

// The result is borrowed: it points into `gift` and is valid only as long as that object is. The
// same goes for upgradedGiftOf() and the sticker functions.
const td_api::Gift* regularGiftOf(const td_api::ReceivedGift& gift) {
  const auto* regular = td_api::as<td_api::SentGiftRegular>(gift.gift.get());
  return regular != nullptr ? regular->gift.get() : nullptr;
}

const td_api::UpgradedGift* upgradedGiftOf(const td_api::ReceivedGift& gift) {
  const auto* upgraded = td_api::as<td_api::SentGiftUpgraded>(gift.gift.get());
  return upgraded != nullptr ? upgraded->gift.get() : nullptr;
}

QString giftLabel(const td_api::ReceivedGift& gift) {
  if (const td_api::Gift* regular = regularGiftOf(gift)) {
    return QString::number(regular->starCount) + QStringLiteral(" ⭐");
  }
  if (const td_api::UpgradedGift* upgraded = upgradedGiftOf(gift)) {
    return QString::fromStdString(upgraded->title) + QStringLiteral(" #") + QString::number(upgraded->number);
  }
  return {};
}

const td_api::Sticker* regularGiftSticker(const td_api::ReceivedGift& gift) {
  const td_api::Gift* regular = regularGiftOf(gift);
  return regular != nullptr ? regular->sticker.get() : nullptr;
}

const td_api::Sticker* giftRowSticker(const td_api::ReceivedGift& gift) {
  // A regular gift without a sticker falls through as well, finds no upgraded gift and ends as
  // null.
  if (const td_api::Sticker* sticker = regularGiftSticker(gift)) return sticker;
  const td_api::UpgradedGift* upgraded = upgradedGiftOf(gift);
  return upgraded != nullptr && upgraded->model ? upgraded->model->sticker.get() : nullptr;
}

namespace gifts {
std::shared_ptr<const td_api::MessageSenderUser> me(const TelegramAccount& account) {
  return std::make_shared<const td_api::MessageSenderUser>(account.myId().value());
}
}  // namespace gifts

void paintGiftGlyph(QPainter& painter, const QRectF& box, const QColor& colour) {
  paintGlyph(painter, kGiftLabelsGiftGlyph, box, colour);
}

// Goes from cheap to costly: the number, then the same object, then the contents. A reload that
// brings new objects with equal contents therefore compares as equal. Two null gifts are equal, a
// null and a real one are not.
bool ReceivedGiftRow::operator==(const ReceivedGiftRow& other) const {
  if (id != other.id) return false;
  if (gift == other.gift) return true;
  return gift && other.gift && *gift == *other.gift;
}

ReceivedGiftListModel::ReceivedGiftListModel(Clock& clock, QObject* parent)
    : RowListModel<ReceivedGiftRow>(clock, parent) {}

std::int64_t ReceivedGiftListModel::idOf(const std::string& receivedGiftId) {
  // try_emplace() leaves a known id alone, and next_ moves on only after an insertion: asking for
  // "a", "b", "a" gives 1, 2, 1. Entries are not removed, so a gift that leaves the list and
  // returns gets its old number back.
  auto [it, added] = ids_.try_emplace(receivedGiftId, next_);
  if (added) ++next_;
  return it->second;
}

void ReceivedGiftListModel::show(const std::vector<std::shared_ptr<const td_api::ReceivedGift>>& gifts) {
  std::vector<ReceivedGiftRow> rows;
  rows.reserve(gifts.size());
  for (const auto& gift : gifts) {
    // Null entries are dropped, so a row number may differ from the position in `gifts`; giftAt()
    // is the way from a row to its gift.
    if (gift) rows.push_back({idOf(gift->receivedGiftId), gift});
  }
  apply(std::move(rows));
}

const td_api::ReceivedGift* ReceivedGiftListModel::giftAt(int row) const {
  if (row < 0 || row >= rowCount()) return nullptr;
  return rowAt(row).gift.get();
}

QVariant ReceivedGiftListModel::rowData(const ReceivedGiftRow& row, int role) const {
  if (role == Qt::DisplayRole && row.gift) return giftLabel(*row.gift);
  return {};
}

GiftTileDelegate::GiftTileDelegate(const ReceivedGiftListModel* model, StickerPictures* pictures, Strings strings,
                                   const Clock& clock, QObject* parent)
    : PaintedDelegate(parent), model_(model), pictures_(pictures), strings_(std::move(strings)), clock_(clock) {}

void GiftTileDelegate::paintRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index,
                                const Theme& theme) const {
  const td_api::ReceivedGift* gift = model_->giftAt(index.row());
  if (gift == nullptr) return;
  paintRowBackground(p, option, theme);
  const QRect r = option.rect;
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  // Centred in height: in a 64 px row the 44 px picture has 10 px above and below it.
  const QRectF picture(r.left() + kGiftLabelsSide, r.top() + (r.height() - kPicture) / 2.0, kPicture, kPicture);
  if (const td_api::Sticker* sticker = giftRowSticker(*gift); sticker != nullptr && pictures_ != nullptr) {
    pictures_->paint(*p, *sticker, picture, theme);
  } else {
    // The glyph is inset by 6 px on each side, so it fills 32 of the 44 px.
    paintGiftGlyph(*p, picture.adjusted(6, 6, -6, -6), theme.accent);
  }
  // In a row starting at 0 the picture ends at 16 + 44 = 60, so the texts start at 74.
  paintGiftRowTexts(*p, r, static_cast<int>(picture.right()) + kGiftLabelsGap, r.right() - kGiftLabelsSide,
                    giftLabel(*gift), formatChatTime(gift->date, strings_.languageCode(), clock_), theme);
  p->restore();
}

QSize GiftTileDelegate::measureRow(const QStyleOptionViewItem&, const QModelIndex&, int width,
                                   const Theme& theme) const {
  return {width, giftRowHeight(theme)};
}

void paintGiftRowTexts(QPainter& painter, const QRect& row, int left, int right, const QString& title,
                       const QString& subtitle, const Theme& theme,
                       const std::function<QString(const QFontMetrics&, int)>& fitTitle) {
  // The floor of 20 keeps the width positive when the row is narrower than its picture and
  // margins.
  const int width = std::max(20, right - left);
  const QFont titleFont = theme.font(theme.typography.bodyLarge);
  const QFont subtitleFont = theme.font(theme.typography.bodyMedium);
  const QFontMetrics titleMetrics(titleFont);
  const QFontMetrics subtitleMetrics(subtitleFont);
  const int block = titleMetrics.height() + 2 + subtitleMetrics.height();
  // With line heights of 20 and 17 the block is 39 px, so in a 64 px row it starts 12 px down.
  const int top = row.top() + (row.height() - block) / 2;
  painter.setFont(titleFont);
  painter.setPen(theme.text);
  // When fitTitle is given it supplies the whole text, and `title` is not used.
  painter.drawText(QRect(left, top, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   fitTitle ? fitTitle(titleMetrics, width) : titleMetrics.elidedText(title, Qt::ElideRight, width));
  painter.setFont(subtitleFont);
  painter.setPen(theme.hint);
  painter.drawText(QRect(left, top + titleMetrics.height() + 2, width, subtitleMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, subtitleMetrics.elidedText(subtitle, Qt::ElideRight, width));
}

int giftRowHeight(const Theme& theme) {
  const int text = QFontMetrics(theme.font(theme.typography.bodyLarge)).height() + 2 +
                   QFontMetrics(theme.font(theme.typography.bodyMedium)).height();
  // Line heights of 20 and 17 need 39 + 16 = 55, so the 64 px minimum holds; 30 and 24 need 72,
  // and the row grows with the font.
  return std::max(GiftTileDelegate::kHeight, text + 16);
}

}  // namespace norvel
