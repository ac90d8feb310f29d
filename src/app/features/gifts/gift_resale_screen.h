#pragma once

#include "app/state/holder_container.h"
#include "app/widgets/list_model_base.h"
#include "app/widgets/painted_delegate.h"
#include "app/widgets/settings_page.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QListView;

namespace norvel {

class StickerPictures;
class TelegramAccount;

// The resale price of an upgraded gift in stars: its resale parameters' star count, 0 without.
std::int64_t resaleStarPrice(const td_api::UpgradedGift& gift);

// Which gifts on sale a market lists: those whose model is among `models` and whose backdrop is
// among `backdrops`, an empty list allowing any. Names as the network gives them.
struct GiftResaleFilter {
  std::vector<std::string> models;
  std::vector<std::string> backdrops;
  bool admits(const td_api::UpgradedGift& gift) const;
  bool operator==(const GiftResaleFilter& other) const = default;
};

struct GiftResaleRow {
  std::int64_t id = 0;  // the upgraded gift's id
  std::shared_ptr<const td_api::UpgradedGift> gift;
  bool operator==(const GiftResaleRow& other) const;
};

// The gifts of a market answer that its filter admits, in the answer's order, each once. The
// answer and the filter are held whole; a change of either rebuilds the rows at once, as
// inserts, removes and moves. DisplayRole is "title #number", SubtitleRole "model · backdrop",
// PriceRole the price in stars with " ⭐". UI thread.
class GiftResaleListModel final : public RowListModel<GiftResaleRow> {
 public:
  static constexpr int SubtitleRole = Qt::UserRole + 1;
  static constexpr int PriceRole = Qt::UserRole + 2;

  using RowListModel::RowListModel;

  void show(std::vector<std::shared_ptr<const td_api::GiftForResale>> gifts);
  void setFilter(GiftResaleFilter filter);
  const GiftResaleFilter& filter() const { return filter_; }
  const td_api::UpgradedGift* giftAt(int row) const;

 protected:
  void rebuild() override;
  QVariant rowData(const GiftResaleRow& row, int role) const override;

 private:
  std::vector<std::shared_ptr<const td_api::GiftForResale>> gifts_;
  GiftResaleFilter filter_;
};

// A row of the market: the model's sticker at 44 px, "title #number" and under it "model ·
// backdrop", each on one line cut with an ellipsis, and at the end a tonal chip with the price,
// never cut. Painted from the theme; as high as the other gift rows (giftRowHeight). Owned by its list view; UI thread.
class GiftResaleDelegate final : public PaintedDelegate {
 public:
  static constexpr int kPicture = 44;

  GiftResaleDelegate(const GiftResaleListModel* model, StickerPictures* pictures, QObject* parent = nullptr);

  // Where the price chip of a row in `rect` lies.
  static QRectF chipRect(const QRect& rect, const QString& price, const Theme& theme);

 protected:
  void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override;
  QSize measureRow(const QStyleOptionViewItem& option, const QModelIndex& index, int width,
                   const Theme& theme) const override;

 private:
  const GiftResaleListModel* model_;
  StickerPictures* pictures_;
};

// The market of one regular gift: the first 50 upgraded gifts of its kind on sale for stars,
// cheapest first, each with its price; a tap buys it for the account after a question, a right
// click or long press shows the gift's sheet. Only TDLib's plain success counts as bought
// ("gift_bought" and a reload); a raised price is asked about again with the new price, and a
// failure changes nothing. Loads when made and after a purchase. UI thread only.
class GiftResaleScreen final : public SettingsPage {
 public:
  GiftResaleScreen(ProviderContainer& container, std::int64_t giftId, const QWidget* context);
  ~GiftResaleScreen() override;

  QWidget* spinner() const { return spinner_; }
  QLabel* emptyText() const { return empty_; }
  QListView* list() const { return list_; }
  GiftResaleListModel* model() const { return model_; }
  // A tap on the row `row` (buys) and a long press on it (the gift's sheet).
  void tapRow(int row);
  void longPressRow(int row);

  QCoro::Task<void> buy(std::shared_ptr<const td_api::UpgradedGift> gift);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<void> load();
  void showAnswer();

  ProviderContainer& container_;
  std::int64_t giftId_;
  std::shared_ptr<TelegramAccount> account_;
  std::shared_ptr<const td_api::GiftsForResale> answer_;
  QWidget* spinner_ = nullptr;
  QLabel* empty_ = nullptr;
  QListView* list_ = nullptr;
  GiftResaleListModel* model_ = nullptr;
  StickerPictures* pictures_ = nullptr;
};

}  // namespace norvel
