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
class QLineEdit;
class QListView;
class QMenu;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace norvel {

class AppBar;
class BusySpinner;
class StickerSetListModel;
class TelegramAccount;

// The user's regular sticker sets on one page: the app bar "stickers" (with the way to the
// user's own packs once a screen for them is registered), the tabs "sticker_sets_mine",
// "sticker_sets_trending" and "sticker_sets_archived", and under them a spinner until the first
// load has stored its lists.
//
//   mine      the installed sets in TDLib's order, reordered by dragging a row; each row's menu
//             archives or removes the set. A drop sends the order of the list as shown after it
//             (whatever a reload did to the list meanwhile) once, and reloads nothing.
//   trending  a search field (searched on Enter only; a blank one shows the trending sets again
//             without a request) over the search results or the trending sets, each with "add"
//             while not in use, else a check mark.
//   archived  the archived sets, each with "add".
// A tap on a row opens the set's sheet and reloads when it closes; every add, archive and remove
// reloads, failed or not. Loads run one list after the other and store all three at once; only
// the latest load or search stores its answer. Every step after a wait stops when the screen is
// gone. A page pushed by the composer's stickers tab; UI thread.
class StickerSetsScreen final : public QWidget {
 public:
  using SetPtr = std::shared_ptr<const td_api::StickerSetInfo>;
  using SetInfos = std::vector<SetPtr>;
  enum Tab { Mine = 0, Trending = 1, Archived = 2 };

  explicit StickerSetsScreen(ProviderContainer& container, QWidget* parent = nullptr);
  ~StickerSetsScreen() override;

  QCoro::Task<void> reload();
  QCoro::Task<void> setState(SetPtr set, bool installed, bool archived = false);
  QCoro::Task<void> search(QString text);
  // Moves the installed set at `from` to `to` (counted after it was taken out).
  void reorder(int from, int to);
  QCoro::Task<void> openSet(std::int64_t setId);
  // The menu of an installed set's row; the caller owns it.
  QMenu* menuFor(SetPtr set);

  // Puts loaded lists on screen (what a load does once its answers are in).
  void showLists(SetInfos installed, SetInfos archived, SetInfos trending);

  bool loaded() const { return loaded_; }
  bool searching() const { return search_.has_value(); }
  AppBar* appBar() const { return bar_; }
  QToolButton* ownPacksButton() const { return ownPacks_; }
  QTabBar* tabs() const { return tabs_; }
  QLineEdit* searchField() const { return searchField_; }
  QListView* list(Tab tab) const;
  StickerSetListModel* model(Tab tab) const;
  // The "nothing_here" text of a tab (none for the trending tab), shown when its list is empty.
  QLabel* emptyLabel(Tab tab) const;
  BusySpinner* spinner() const { return spinner_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refreshLists();
  // The trending list as tall as its rows: the column around it scrolls them.
  void fitTrendingList();
  void onTap(Tab tab, int row, bool onTrailing);

  ProviderContainer& container_;
  std::shared_ptr<TelegramAccount> account_;
  std::optional<SetInfos> installed_;
  std::optional<SetInfos> archived_;
  std::optional<SetInfos> trending_;
  std::optional<SetInfos> search_;
  bool loaded_ = false;
  std::uint64_t loadRound_ = 0;
  std::uint64_t searchRound_ = 0;

  AppBar* bar_ = nullptr;
  QToolButton* ownPacks_ = nullptr;
  QTabBar* tabs_ = nullptr;
  QStackedWidget* body_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  BusySpinner* spinner_ = nullptr;
  QLineEdit* searchField_ = nullptr;
  QListView* lists_[3] = {};
  StickerSetListModel* models_[3] = {};
  QStackedWidget* emptyStacks_[3] = {};
  QLabel* empty_[3] = {};
};

}  // namespace norvel
