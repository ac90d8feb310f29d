#pragma once

#include "app/l10n/strings.h"
#include "app/state/holder_container.h"
#include "app/widgets/settings_page.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QListView;
class QToolButton;

namespace norvel {

class BusySpinner;
class MyGiftTileDelegate;
class ReceivedGiftListModel;
class StickerPictures;
class TdImage;
class TelegramAccount;

// The network's promotional animation of upgraded gifts, for the empty gift list; nothing when
// TDLib refuses it. Released when nothing watches it.
extern const AsyncProvider<std::shared_ptr<const td_api::Animation>> giftPromoAnimationProvider;

// The further actions of one received gift: the gift is read again (the copy given serves when
// that fails), then a sheet headed by its label and text offers the details of an upgraded gift,
// the collections, dropping the original details, the export of an upgraded gift from its export
// date on and crafting, and runs the one chosen. Completes when that action is over (an opened
// screen: when it closed). Loads nothing afterwards.
QCoro::Task<void> giftMoreActions(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                  std::shared_ptr<const td_api::ReceivedGift> gift);

// The gifts the account's user received: a grid of tiles (picture, label, sender) in TDLib's
// order, the gifts hidden from the profile at 55 % opacity, paged by TDLib's next offset as it
// scrolls; the app bar's button opens the collections. A tap opens the gift's menu: show or
// hide, pin or unpin, upgrade, transfer to a contact, resale price, selling for stars and the
// further actions. Every change is a request; the list is read again after each one that TDLib
// accepted (a refused one shows TDLib's error and leaves the grid as it is), and only the answer
// of the newest read is shown. Before the first answer, and after a read that failed, a progress
// indicator; an empty list shows the promotional picture and "nothing_here". A page pushed on a
// navigator; UI thread only.
class MyGiftsScreen final : public SettingsPage {
 public:
  static constexpr int kPage = 100;

  MyGiftsScreen(ProviderContainer& container, const QWidget* context);
  ~MyGiftsScreen() override;

  QListView* grid() const { return grid_; }
  ReceivedGiftListModel* model() const { return model_; }
  QToolButton* collectionsButton() const { return collections_; }
  bool isLoading() const { return !loaded_.has_value(); }
  // The promotional picture of the empty list, when one is shown.
  TdImage* promoPicture() const { return promo_; }
  QLabel* emptyLabel() const { return emptyText_; }
  // The gifts as loaded, in order.
  const std::vector<std::shared_ptr<const td_api::ReceivedGift>>& gifts() const;

  // Opens the menu of the gift of the grid's `row`, as a tap does.
  void tapRow(int row);
  // Runs a menu entry for a gift of the list, as choosing it in the menu does.
  QCoro::Task<void> runMenu(std::shared_ptr<const td_api::ReceivedGift> gift, QString key);
  QCoro::Task<void> load();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<void> loadMore();
  QCoro::Task<void> menu(std::shared_ptr<const td_api::ReceivedGift> gift);
  // Each gives whether TDLib took a change, which is when the list is read again.
  QCoro::Task<bool> toggleSaved(std::shared_ptr<const td_api::ReceivedGift> gift);
  QCoro::Task<bool> togglePinned(std::shared_ptr<const td_api::ReceivedGift> gift);
  QCoro::Task<bool> upgrade(std::shared_ptr<const td_api::ReceivedGift> gift);
  QCoro::Task<bool> transfer(std::shared_ptr<const td_api::ReceivedGift> gift);
  QCoro::Task<bool> resale(std::shared_ptr<const td_api::ReceivedGift> gift);
  QCoro::Task<bool> sell(std::shared_ptr<const td_api::ReceivedGift> gift);
  QCoro::Task<void> openCollections();
  void show();
  void fitCells();
  void askForMoreIfShort();

  ProviderContainer& container_;
  Strings strings_;
  std::shared_ptr<TelegramAccount> account_;
  std::optional<std::vector<std::shared_ptr<const td_api::ReceivedGift>>> loaded_;
  std::string nextOffset_;
  // Raised by every read of the first page: an answer of an older read is dropped.
  std::uint64_t generation_ = 0;
  QToolButton* collections_ = nullptr;
  BusySpinner* spinner_ = nullptr;
  QWidget* empty_ = nullptr;
  TdImage* promo_ = nullptr;
  QLabel* emptyText_ = nullptr;
  QListView* grid_ = nullptr;
  ReceivedGiftListModel* model_ = nullptr;
  MyGiftTileDelegate* delegate_ = nullptr;
  StickerPictures* pictures_ = nullptr;
};

}  // namespace norvel
