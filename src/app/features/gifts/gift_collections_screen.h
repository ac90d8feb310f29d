#pragma once

#include "app/l10n/strings.h"
#include "app/state/holder_container.h"
#include "app/widgets/icons.h"
#include "app/widgets/list_model_base.h"
#include "app/widgets/painted_delegate.h"
#include "app/widgets/settings_page.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QListView;

namespace norvel {

class BusySpinner;
class GiftTileDelegate;
class ReceivedGiftListModel;
class StickerFab;
class StickerPictures;
class TelegramAccount;

// The glyph of gift collections in the icon font (collections_bookmark).
inline constexpr Icon kCollectionsGlyph = Icon::CollectionsBookmark;

// Pushes the collections of `ownerId`'s gifts on `context`'s navigator (with `giftToAdd`: as the
// picker that puts that gift into the collection tapped) and completes when it closed.
QCoro::Task<void> openGiftCollections(QWidget* context, ProviderContainer& container, std::int64_t ownerId,
                                      std::optional<std::string> giftToAdd);

// Taps and long presses on the rows of a list view: a press held for kLongPress, or a right
// click, is a long press; a release before it is a tap. Lives on the view's viewport.
class RowPressWatch final : public QObject {
 public:
  static constexpr int kLongPress = 500;
  RowPressWatch(QListView* view, std::function<void(int row)> tap, std::function<void(int row)> longPress);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QListView* view_;
  std::function<void(int)> tap_;
  std::function<void(int)> longPress_;
  QTimer hold_;
  int pressed_ = -1;
  bool held_ = false;
};

struct GiftCollectionRow {
  std::int64_t id = 0;
  std::shared_ptr<const td_api::GiftCollection> collection;
  bool operator==(const GiftCollectionRow& other) const;
};

class GiftCollectionListModel final : public RowListModel<GiftCollectionRow> {
 public:
  using RowListModel::RowListModel;
  void show(const std::vector<std::shared_ptr<const td_api::GiftCollection>>& collections);

 protected:
  void rebuild() override {}
  QVariant rowData(const GiftCollectionRow& row, int role) const override;
};

// A collection's row: its icon sticker (the collections icon when it has none) at 40 px, the
// name, and under it the number of gifts ("gifts" counted in the interface's language).
class GiftCollectionDelegate final : public PaintedDelegate {
 public:
  static constexpr int kIcon = 40;
  GiftCollectionDelegate(const GiftCollectionListModel* model, StickerPictures* pictures, Strings strings,
                         QObject* parent = nullptr);

 protected:
  void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override;
  QSize measureRow(const QStyleOptionViewItem& option, const QModelIndex& index, int width,
                   const Theme& theme) const override;

 private:
  const GiftCollectionListModel* model_;
  StickerPictures* pictures_;
  Strings strings_;
};

// The named collections of an owner's gifts, in the network's order: the add button creates
// one (with the gift to add in it, when there is one), a tap opens a collection's gifts or, with
// a gift to add, puts that gift into it ("done" once TDLib took it), and a long press offers
// renaming, moving to the top and deletion (after a confirmation). The list is read again after
// every change TDLib took and when a collection's screen closes. A page; UI thread only.
class GiftCollectionsScreen final : public SettingsPage {
 public:
  GiftCollectionsScreen(ProviderContainer& container, const QWidget* context, std::int64_t ownerId,
                        std::optional<std::string> giftToAdd);
  ~GiftCollectionsScreen() override;

  QListView* list() const { return list_; }
  GiftCollectionListModel* model() const { return model_; }
  StickerFab* addButton() const { return add_; }
  bool isLoading() const { return !loaded_; }
  QWidget* emptyView() const { return empty_; }
  const std::vector<std::shared_ptr<const td_api::GiftCollection>>& collections() const { return collections_; }

  QCoro::Task<void> load();
  QCoro::Task<void> create();
  QCoro::Task<void> tap(std::shared_ptr<const td_api::GiftCollection> collection);
  QCoro::Task<void> menu(std::shared_ptr<const td_api::GiftCollection> collection);
  // Runs an entry of a collection's menu ("rename", "top" or "delete"), as choosing it does.
  QCoro::Task<void> runMenu(std::shared_ptr<const td_api::GiftCollection> collection, QString key);

 private:
  void show();

  ProviderContainer& container_;
  Strings strings_;
  std::shared_ptr<TelegramAccount> account_;
  std::int64_t ownerId_;
  std::optional<std::string> giftToAdd_;
  std::vector<std::shared_ptr<const td_api::GiftCollection>> collections_;
  bool loaded_ = false;
  std::uint64_t generation_ = 0;
  BusySpinner* spinner_ = nullptr;
  QWidget* empty_ = nullptr;
  QListView* list_ = nullptr;
  GiftCollectionListModel* model_ = nullptr;
  StickerPictures* pictures_ = nullptr;
  StickerFab* add_ = nullptr;
};

// The gifts of one collection (its first 100, in its order), each a gift row; a tap offers moving
// the gift to the top and taking it out of the collection. The title is the collection's name
// as it was when the screen opened. A page; UI thread only.
class CollectionGiftsScreen final : public SettingsPage {
 public:
  static constexpr int kPage = 100;

  CollectionGiftsScreen(ProviderContainer& container, const QWidget* context, std::int64_t ownerId,
                        std::shared_ptr<const td_api::GiftCollection> collection);
  ~CollectionGiftsScreen() override;

  QListView* list() const { return list_; }
  ReceivedGiftListModel* model() const { return model_; }
  bool isLoading() const { return !loaded_; }
  const std::vector<std::shared_ptr<const td_api::ReceivedGift>>& gifts() const { return gifts_; }

  QCoro::Task<void> load();
  QCoro::Task<void> menu(std::shared_ptr<const td_api::ReceivedGift> gift);
  // Runs "top" or "remove" for a gift of the list, as choosing it in the menu does.
  QCoro::Task<void> runMenu(std::shared_ptr<const td_api::ReceivedGift> gift, QString key);

 private:
  void show();

  ProviderContainer& container_;
  Strings strings_;
  std::shared_ptr<TelegramAccount> account_;
  std::int64_t ownerId_;
  std::shared_ptr<const td_api::GiftCollection> collection_;
  std::vector<std::shared_ptr<const td_api::ReceivedGift>> gifts_;
  bool loaded_ = false;
  std::uint64_t generation_ = 0;
  BusySpinner* spinner_ = nullptr;
  QListView* list_ = nullptr;
  ReceivedGiftListModel* model_ = nullptr;
  GiftTileDelegate* delegate_ = nullptr;
  StickerPictures* pictures_ = nullptr;
};

}  // namespace norvel
