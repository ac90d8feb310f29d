#pragma once

#include "app/l10n/strings.h"
#include "app/state/holder_container.h"
#include "app/widgets/list_model_base.h"
#include "app/widgets/painted_delegate.h"
#include "app/widgets/settings_page.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

class QLabel;
class QListView;

namespace norvel {

class BusySpinner;
class StickerPictures;
class TelegramAccount;

// The network's catalogue of gifts that can be sent now; TDLib's error when it cannot be read.
// Released when nothing watches it.
extern const AsyncProvider<std::vector<std::shared_ptr<const td_api::AvailableGift>>> availableGiftsProvider;

// Whether `gift` may be sent now: a gift without a next send date may, else the network is
// asked. Its refusal is shown as a notice in plain text (the reason's entities are not links)
// and gives false, as does a failed check (its error shown) or a view gone meanwhile.
QCoro::Task<bool> checkCanSendGift(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                   std::shared_ptr<const td_api::Gift> gift);

// Picks a contact, then opens the gift picker for that user; ends at once when no contact was
// picked. Completes when the picker closed.
QCoro::Task<void> sendGiftFlow(QWidget* context);

// Turns the notifications of gifts that channel `chatId` receives on or off; a refusal shows
// TDLib's error. Completes when the request is over.
QCoro::Task<void> toggleChannelGiftNotifications(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                                 std::int64_t chatId, bool enabled);

// The receiver's name: the first and last name, trimmed.
QString giftReceiverName(const td_api::User& user);

struct AvailableGiftRow {
  std::int64_t id = 0;
  std::shared_ptr<const td_api::Gift> gift;
  bool busy = false;  // its purchase is on its way
  bool operator==(const AvailableGiftRow& other) const;
};

class AvailableGiftListModel final : public RowListModel<AvailableGiftRow> {
 public:
  using RowListModel::RowListModel;

 protected:
  void rebuild() override {}
  QVariant rowData(const AvailableGiftRow& row, int role) const override;
};

// A cell of the catalogue: the sticker's still thumbnail at 64 px (the sticker's emoji, large,
// when it has none) and under it a chip with "⭐ " and the price. A cell whose purchase is on its
// way is drawn faint. Three columns share the grid's width.
class AvailableGiftDelegate final : public PaintedDelegate {
 public:
  static constexpr int kPicture = 64;
  AvailableGiftDelegate(const AvailableGiftListModel* model, StickerPictures* pictures, QObject* parent = nullptr);
  static QSize cellSize(int width, const Theme& theme);

 protected:
  void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override;
  QSize measureRow(const QStyleOptionViewItem& option, const QModelIndex& index, int width,
                   const Theme& theme) const override;

 private:
  const AvailableGiftListModel* model_;
  StickerPictures* pictures_;
};

// The gifts one user can be sent: the receiver's avatar and "gift_to" over a grid of the
// catalogue in the network's order. A tap checks, asks and sends the gift; the picker closes
// with "gift_sent" only after TDLib took it, and stays as it was when it refused (the error
// shown). A cell cannot be bought twice while its purchase runs. A long press opens the gift's
// resale market, or its auction. A page; UI thread only.
class GiftPickerScreen final : public SettingsPage {
 public:
  GiftPickerScreen(ProviderContainer& container, const QWidget* context, std::shared_ptr<const td_api::User> user);
  ~GiftPickerScreen() override;

  QListView* grid() const { return grid_; }
  AvailableGiftListModel* model() const { return model_; }
  QLabel* title() const { return title_; }
  QLabel* errorLabel() const { return error_; }
  bool isLoading() const;
  // Sends the gift of the grid's `row`, as a tap does (nothing while that gift is on its way).
  void tapRow(int row);
  void longPressRow(int row);
  bool isBusy(std::int64_t giftId) const { return busy_.contains(giftId); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QCoro::Task<void> send(std::shared_ptr<const td_api::Gift> gift);
  void showGifts(const std::vector<std::shared_ptr<const td_api::AvailableGift>>& gifts);
  void fitCells();

  ProviderContainer& container_;
  Strings strings_;
  std::shared_ptr<const td_api::User> user_;
  std::unordered_set<std::int64_t> busy_;
  bool loading_ = true;
  BusySpinner* spinner_ = nullptr;
  QLabel* error_ = nullptr;
  QWidget* header_ = nullptr;
  QLabel* title_ = nullptr;
  QWidget* gridColumn_ = nullptr;
  QListView* grid_ = nullptr;
  AvailableGiftListModel* model_ = nullptr;
  AvailableGiftDelegate* delegate_ = nullptr;
  StickerPictures* pictures_ = nullptr;
};

}  // namespace norvel
