#pragma once

#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QStackedWidget;
class QToolButton;

namespace norvel {

class AppBar;
class BusySpinner;
class StickerFab;
class StickerGridView;
class TelegramAccount;

// The editor of one sticker set the user owns: the set's title in the app bar, a spinner until
// the set is loaded (and for good when that failed), then the stickers in a grid of four columns,
// the menu (rename, share, reset the cover, delete the set) and the button that adds a sticker.
// A tap on a sticker opens its sheet: emoji, move to the front, keywords, replace, make it the
// cover, all its emoji, the mask position (mask sets only) and delete (in the error colour).
//
// Every change runs through run(): the requests through guard, then the set loads again,
// whether they succeeded or not. Each step after a wait stops when the screen is gone. Sticker
// files are removed once the request that uploads them has answered. A page; UI thread.
class OwnedStickerSetScreen final : public QWidget {
 public:
  using SetPtr = std::shared_ptr<const td_api::StickerSet>;
  using StickerPtr = std::shared_ptr<const td_api::Sticker>;
  using Action = std::function<QCoro::Task<void>()>;

  OwnedStickerSetScreen(ProviderContainer& container, std::int64_t setId, QWidget* parent = nullptr);
  ~OwnedStickerSetScreen() override;

  QCoro::Task<void> load();
  // Runs `action` (its TDLib failure shown), then loads the set again.
  QCoro::Task<void> run(Action action);
  QCoro::Task<void> add();
  // The sticker's sheet and what its chosen row leads to.
  QCoro::Task<void> stickerMenu(StickerPtr sticker);
  // What a sticker sheet row leads to, by its value ("emoji", "first", ..., "delete").
  QCoro::Task<void> stickerAction(StickerPtr sticker, QString value);
  QCoro::Task<void> replace(StickerPtr sticker);
  // What the app bar's menu entry `value` ("rename", "share", "cover_reset", "delete") leads to.
  QCoro::Task<void> setMenu(QString value);

  std::int64_t setId() const { return setId_; }
  const SetPtr& loadedSet() const { return set_; }
  AppBar* appBar() const { return bar_; }
  QToolButton* menuButton() const { return menuButton_; }
  QMenu* menu() const { return menu_; }
  StickerFab* addButton() const { return fab_; }
  StickerGridView* grid() const { return grid_; }
  BusySpinner* spinner() const { return spinner_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void showSet();
  void buildMenu();

  ProviderContainer& container_;
  std::shared_ptr<TelegramAccount> account_;
  std::int64_t setId_;
  SetPtr set_;
  std::uint64_t loadRound_ = 0;

  AppBar* bar_ = nullptr;
  QToolButton* menuButton_ = nullptr;
  QMenu* menu_ = nullptr;
  QStackedWidget* body_ = nullptr;
  BusySpinner* spinner_ = nullptr;
  StickerGridView* grid_ = nullptr;
  StickerFab* fab_ = nullptr;
};

// The keywords of a sticker from what the user typed: split at every comma, each piece trimmed,
// empty pieces dropped, in order.
std::vector<std::string> stickerKeywords(const QString& typed);

}  // namespace norvel
