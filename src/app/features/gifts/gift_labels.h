#pragma once

#include "app/l10n/strings.h"
#include "app/widgets/list_model_base.h"
#include "app/widgets/painted_delegate.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QFontMetrics;

namespace norvel {

class Clock;
class StickerPictures;
class TelegramAccount;

// The one-line label of a received gift: a regular gift's price in stars followed by " ⭐", an
// upgraded gift's title, " #" and its number, and the empty text for any other kind.
QString giftLabel(const td_api::ReceivedGift& gift);

// The picture of a received gift in a list row: the regular gift's sticker, the upgraded gift's
// model sticker; null for any other kind (a generic gift icon stands in).
const td_api::Sticker* giftRowSticker(const td_api::ReceivedGift& gift);
// The regular gift's sticker only (the grid of the own gifts draws every other kind as the
// generic icon).
const td_api::Sticker* regularGiftSticker(const td_api::ReceivedGift& gift);
// The upgraded gift of a received gift, or null.
const td_api::UpgradedGift* upgradedGiftOf(const td_api::ReceivedGift& gift);
// The regular gift of a received gift, or null.
const td_api::Gift* regularGiftOf(const td_api::ReceivedGift& gift);

namespace gifts {
// The account's own user as the owner of gifts; its user id is 0 until TDLib has said who the
// account is.
std::shared_ptr<const td_api::MessageSenderUser> me(const TelegramAccount& account);
}  // namespace gifts

// One received gift in a list. `id` is the model's number for the gift's received_gift_id (TDLib
// names gifts by text); `gift` is the object as TDLib sent it.
struct ReceivedGiftRow {
  std::int64_t id = 0;
  std::shared_ptr<const td_api::ReceivedGift> gift;
  bool operator==(const ReceivedGiftRow& other) const;
};

// The received gifts of a screen, in TDLib's order. The number of a received gift id stays the
// same for the model's life, so a reload moves rows instead of replacing them. UI thread only;
// owned by its view or screen.
class ReceivedGiftListModel final : public RowListModel<ReceivedGiftRow> {
 public:
  enum Role { GiftRole = Qt::UserRole + 1 };

  explicit ReceivedGiftListModel(Clock& clock, QObject* parent = nullptr);

  void show(const std::vector<std::shared_ptr<const td_api::ReceivedGift>>& gifts);
  const td_api::ReceivedGift* giftAt(int row) const;
  // The number given to `receivedGiftId` (a new one on first use).
  std::int64_t idOf(const std::string& receivedGiftId);

 protected:
  void rebuild() override {}
  QVariant rowData(const ReceivedGiftRow& row, int role) const override;

 private:
  std::unordered_map<std::string, std::int64_t> ids_;
  std::int64_t next_ = 1;
};

// The list row of one received gift, shared by the gift lists of collections and of other
// owners: the 44-px picture (giftRowSticker, or the generic gift icon), the gift label on one
// line cut with an ellipsis, and under it the day it was received as lists write dates
// (formatChatTime in the interface's language). Painted from the theme; the rows are 64 px
// high. Owned by its list view; UI thread.
class GiftTileDelegate final : public PaintedDelegate {
 public:
  static constexpr int kPicture = 44;
  static constexpr int kHeight = 64;

  GiftTileDelegate(const ReceivedGiftListModel* model, StickerPictures* pictures, Strings strings, const Clock& clock,
                   QObject* parent = nullptr);

 protected:
  void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override;
  QSize measureRow(const QStyleOptionViewItem& option, const QModelIndex& index, int width,
                   const Theme& theme) const override;

 private:
  const ReceivedGiftListModel* model_;
  StickerPictures* pictures_;
  Strings strings_;
  const Clock& clock_;
};

// The generic gift icon of the icon font, drawn in `colour` filling `box`.
void paintGiftGlyph(QPainter& painter, const QRectF& box, const QColor& colour);

// The two lines of a gift list row between `left` and `right`, centred in the height of `row`:
// `title` in the text colour and under it `subtitle` in the hint colour, each cut with an
// ellipsis; `fitTitle` (when given) shortens the title its own way for a width. The height such a
// row needs (at least 64 px) comes from giftRowHeight.
void paintGiftRowTexts(QPainter& painter, const QRect& row, int left, int right, const QString& title,
                       const QString& subtitle, const Theme& theme,
                       const std::function<QString(const QFontMetrics&, int)>& fitTitle = {});
int giftRowHeight(const Theme& theme);

}  // namespace norvel
