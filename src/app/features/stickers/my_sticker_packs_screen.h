#pragma once

#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QListView;
class QStackedWidget;

namespace norvel {

class AppBar;
class BusySpinner;
class StickerFab;
class StickerSetListModel;
class TelegramAccount;

// The sticker sets the user owns, and the way to make a new one: the app bar
// "sticker_packs_mine", a spinner until the first load, then "sticker_packs_empty" or one row per
// set (its first cover, or a face glyph without one; the title; "stickers_count"), and the
// extended button "sticker_pack_new" in the corner. A tap on a row opens the set's editor; the
// list loads again when that closes.
//
// Making a set asks, one step after the other, each only while the screen is still shown: the
// title, the link name (TDLib's suggestion for the title filled in, the field labelled with the
// public-link host and "/addstickers/…"), TDLib's check of that name ("sticker_pack_name_taken"
// or "sticker_pack_name_invalid" end it), the first sticker (a picked picture and its emoji),
// and creates the set, which then opens in its editor. A cancel, an empty answer or a failed
// request ends the flow there; failures show through guard. The sticker file is removed once
// the set's creation has answered. A page; UI thread.
class MyStickerPacksScreen final : public QWidget {
 public:
  using SetPtr = std::shared_ptr<const td_api::StickerSetInfo>;

  explicit MyStickerPacksScreen(ProviderContainer& container, QWidget* parent = nullptr);
  ~MyStickerPacksScreen() override;

  QCoro::Task<void> load();
  QCoro::Task<void> create();
  // Opens the editor of one set and loads the list again when it closes.
  QCoro::Task<void> openSet(std::int64_t setId);

  // The owned sets once loaded (an empty list after a failed load).
  const std::optional<std::vector<SetPtr>>& sets() const { return sets_; }
  AppBar* appBar() const { return bar_; }
  StickerFab* newButton() const { return fab_; }
  QListView* list() const { return list_; }
  StickerSetListModel* model() const { return model_; }
  QLabel* emptyLabel() const { return empty_; }
  BusySpinner* spinner() const { return spinner_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void showSets();

  ProviderContainer& container_;
  std::shared_ptr<TelegramAccount> account_;
  std::optional<std::vector<SetPtr>> sets_;
  std::uint64_t loadRound_ = 0;

  AppBar* bar_ = nullptr;
  QStackedWidget* body_ = nullptr;
  BusySpinner* spinner_ = nullptr;
  QLabel* empty_ = nullptr;
  QListView* list_ = nullptr;
  StickerSetListModel* model_ = nullptr;
  StickerFab* fab_ = nullptr;
};

}  // namespace norvel
