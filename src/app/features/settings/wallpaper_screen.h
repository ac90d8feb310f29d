#pragma once

#include "app/l10n/strings.h"
#include "app/state/holder_container.h"
#include "app/widgets/settings_page.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QListView>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;

namespace norvel {

class ChatBackground;
class SettingsRow;

// The folder the app-wide wallpaper pictures are kept in: the program's data folder (tests
// point it elsewhere).
extern const Provider<QString> wallpaperFolderProvider;
// The account's gift chat themes; an empty list before an account exists or after a TDLib error.
using GiftChatThemes = std::vector<std::shared_ptr<const td_api::GiftChatTheme>>;
extern const AsyncProvider<GiftChatThemes> giftChatThemesProvider;
// The installed backgrounds for a dark theme (true) or a light one; dropped when unwatched.
extern const Family<bool, AsyncProvider<std::vector<std::shared_ptr<const td_api::Background>>>>
    installedBackgroundsProvider;

// The wallpaper pictures the program owns: a file named "wallpaper_<digits>.jpg" that lies,
// after resolving links, directly in the wallpaper folder. Only such a file is ever deleted.
bool isOwnWallpaperFile(const QString& path, const QString& folder);
// Copies `picked` into `folder` as "wallpaper_<ms>.jpg" (owner-only), written under a temporary
// name and renamed, so a failed copy leaves nothing behind; the new path, or nothing on failure.
std::optional<QString> storeWallpaperPicture(const QString& picked, const QString& folder, std::int64_t ms);

// The network fill a swatch or gradient setting text stands for: a top-to-bottom gradient of
// the palette colours for "gradient:<i>", else a solid colour of the "color:" digits (0 when
// they do not parse), both without their alpha byte.
std::shared_ptr<const td_api::BackgroundFill> fillOfSetting(const QString& setting);

// The twelve tiles of the wallpaper grid (the six gradients, then the six colours) in three
// columns of portrait tiles with rounded corners, painted in one view; the tile whose setting
// text is `current` is outlined in the primary colour. A click runs the handler with the text.
class WallpaperGrid final : public QWidget {
 public:
  static constexpr int kColumns = 3;
  explicit WallpaperGrid(std::function<void(const QString&)> onPick, QWidget* parent = nullptr);
  static const QStringList& settings();
  void setCurrent(const QString& current);
  QString current() const { return current_; }
  QRect tileRect(int index) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void(const QString&)> onPick_;
  QString current_;
};

// The chat background page: without a chat the app-wide wallpaper setting (a gallery picture, a
// swatch or a gradient, the pattern switch, deleting the network's default background); with a
// chat, that chat's network background and theme through TDLib requests (theme and gift chips,
// the installed backgrounds). A preview with one sample bubble shows the result. The page keeps
// no state: the setting and the chat's updates drive what it shows. Pushed on a navigator; UI
// thread only.
class WallpaperScreen final : public SettingsPage {
 public:
  WallpaperScreen(ProviderContainer& container, const QWidget* context,
                  std::optional<std::int64_t> chatId = std::nullopt);

  ChatBackground* preview() const { return preview_; }
  QPushButton* galleryButton() const { return gallery_; }
  QPushButton* resetButton() const { return reset_; }
  SettingsRow* patternRow() const { return pattern_; }
  SettingsRow* deleteDefaultRow() const { return deleteDefault_; }
  WallpaperGrid* grid() const { return grid_; }
  // The theme chips ("✖" first) and the gift chips, in order.
  std::vector<QAbstractButton*> themeChips() const;
  std::vector<QAbstractButton*> giftChips() const;
  QWidget* installedSection() const { return installed_; }
  QListView* installedList() const { return installedList_; }
  QPushButton* installedReset() const { return installedReset_; }

  // What a tap on a tile does, what the two buttons do.
  QCoro::Task<void> pick(QString setting);
  QCoro::Task<void> pickPhoto();
  QCoro::Task<void> resetBackground();
  // The installed background's sheet (share, delete).
  QCoro::Task<void> backgroundMenu(std::shared_ptr<const td_api::Background> background);
  QCoro::Task<void> chooseInstalled(std::shared_ptr<const td_api::Background> background);

 private:
  class InstalledModel;
  class InstalledDelegate;
  void showState();
  void showChips(const td_api::Chat* chat);
  QCoro::Task<void> setChat(std::shared_ptr<const td_api::BackgroundType> type,
                            std::shared_ptr<const td_api::InputBackground> input);
  QCoro::Task<void> setTheme(std::shared_ptr<const td_api::InputChatTheme> theme);
  QCoro::Task<void> deleteDefault();
  QCoro::Task<void> resetInstalled();
  // Downloads the file a tile of `background` shows, once per file while the page is open.
  void fetchPicture(const td_api::Background& background);
  QCoro::Task<void> downloadPicture(std::int64_t fileId);

  ProviderContainer& container_;
  Strings strings_;
  std::optional<std::int64_t> chatId_;
  ChatBackground* preview_ = nullptr;
  QPushButton* gallery_ = nullptr;
  QPushButton* reset_ = nullptr;
  SettingsRow* pattern_ = nullptr;
  SettingsRow* deleteDefault_ = nullptr;
  QWidget* chatGroup_ = nullptr;
  QWidget* themes_ = nullptr;
  QHBoxLayout* themeLine_ = nullptr;
  QWidget* gifts_ = nullptr;
  QHBoxLayout* giftLine_ = nullptr;
  QStringList shownThemes_;
  QStringList shownGifts_;
  QWidget* installed_ = nullptr;
  QListView* installedList_ = nullptr;
  InstalledModel* installedModel_ = nullptr;
  QPushButton* installedReset_ = nullptr;
  WallpaperGrid* grid_ = nullptr;
  std::set<std::int64_t> fetched_;
};

}  // namespace norvel
