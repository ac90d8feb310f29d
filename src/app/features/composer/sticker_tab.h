#pragma once

#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;

namespace norvel {

class MediaHost;
class PanelGrid;
class TelegramAccount;

// The stickers tab of the media panel: a strip of sections (settings, search, recent,
// favourites, the emoji categories and every installed set) above the grid of the chosen
// section's stickers. A tap on a sticker hands it to `sendSticker`; a long press or a right
// click opens the sticker menu (favourite, view the set, remove from recent, clear recent),
// after whose action the tab loads again. Stickers are drawn still (animated ones by their
// thumbnail or outline) and only the cells in view fetch their files.
//
// Loads when it is made: the installed sets, the recent and the favourite stickers together,
// then the emoji categories. Every answer that arrives after the tab is gone, or after the
// section it was for was left, is dropped. Failures of loading go to the debug log; the menu's
// actions go through `guard`. Made by MediaPanel the first time the tab is chosen and kept
// until the panel goes; UI thread only.
class StickerTab final : public QWidget {
 public:
  using StickerPtr = std::shared_ptr<const td_api::Sticker>;
  using StickerList = std::vector<StickerPtr>;

  static constexpr std::int64_t kRecent = -1;
  static constexpr std::int64_t kFavorites = -2;
  static constexpr std::int64_t kSearch = -3;
  static constexpr int kStripHeight = 44;
  static constexpr int kEmojiRowHeight = 40;
  static constexpr int kSearchLimit = 100;

  StickerTab(ProviderContainer& container, std::function<void(StickerPtr)> sendSticker, QWidget* parent = nullptr);
  ~StickerTab() override;

  QCoro::Task<void> load();
  void openSet(std::int64_t setId);
  QCoro::Task<void> search(QString emojis, QString query);
  QCoro::Task<void> stickerMenu(StickerPtr sticker);
  void setSearchMode(bool on);

  bool loaded() const { return loaded_; }
  bool searchMode() const { return searchMode_; }
  std::int64_t selected() const { return selected_; }
  // The stickers of the selected section; empty while a set is still on its way.
  const StickerList& current() const;
  bool hasSet(std::int64_t setId) const { return setStickers_.count(setId) != 0; }
  const StickerList& favorites() const { return favorites_; }
  const StickerList& recent() const { return recent_; }
  const QStringList& stickerEmojis() const { return stickerEmojis_; }

  // The strip's entries as they are now, by what they select: kRecent, kFavorites, a set id, or
  // for the others 0 (settings, search) and -100 - i (the i-th emoji category).
  struct Entry {
    std::int64_t section = 0;
    QWidget* view = nullptr;
  };
  const std::vector<Entry>& entries() const { return entries_; }
  QWidget* settingsButton() const { return settings_; }
  QWidget* searchButton() const { return searchButton_; }
  QLineEdit* searchField() const { return field_; }
  QWidget* emojiRow() const { return emojiRowArea_; }
  PanelGrid* grid() const { return grid_; }
  QLabel* nothingHere() const { return nothing_; }
  MediaHost& host() const { return *host_; }

 private:
  void rebuildStrip();
  void showSection();
  void rebuildEmojiRow();
  QCoro::Task<void> loadSet(std::int64_t setId);
  QCoro::Task<void> loadStickerEmojis();
  QCoro::Task<void> openSettings();
  void paintSticker(QPainter& painter, const QRect& cell, int row);
  QString languageCode() const;

  ProviderContainer& container_;
  std::function<void(StickerPtr)> sendSticker_;
  std::shared_ptr<TelegramAccount> account_;
  std::unique_ptr<MediaHost> host_;

  std::vector<std::shared_ptr<const td_api::StickerSetInfo>> sets_;
  StickerList recent_;
  StickerList favorites_;
  std::map<std::int64_t, StickerList> setStickers_;
  std::vector<std::shared_ptr<const td_api::EmojiCategory>> categories_;
  StickerList searchResults_;
  bool searchMode_ = false;
  bool emojisAsked_ = false;
  QStringList stickerEmojis_;
  std::int64_t selected_ = kRecent;
  bool loaded_ = false;
  std::uint64_t loadSeq_ = 0;

  QStackedWidget* stack_ = nullptr;
  QWidget* spinner_ = nullptr;
  QWidget* body_ = nullptr;
  QScrollArea* strip_ = nullptr;
  QWidget* stripRow_ = nullptr;
  QHBoxLayout* stripLayout_ = nullptr;
  QWidget* settings_ = nullptr;
  QWidget* searchButton_ = nullptr;
  std::vector<Entry> entries_;
  QWidget* searchArea_ = nullptr;
  QLineEdit* field_ = nullptr;
  QWidget* emojiRowArea_ = nullptr;
  QHBoxLayout* emojiRowLayout_ = nullptr;
  PanelGrid* grid_ = nullptr;
  QLabel* nothing_ = nullptr;
  QStackedWidget* content_ = nullptr;
};

}  // namespace norvel
