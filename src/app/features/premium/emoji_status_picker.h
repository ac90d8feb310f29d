#pragma once

#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QScrollBar;

namespace norvel {

class CustomEmojiView;
class DestinationTable;
class Strings;
class TelegramAccount;

// The custom emoji the picker offers, in the two grids' order: for the account itself the
// themed ids then the recent custom emoji that are not themed, and the default ids not among
// them; for a chat the themed and then the default ids, neither holding a disallowed id nor
// repeating the first list.
struct EmojiStatusLists {
  std::vector<std::int64_t> first;
  std::vector<std::int64_t> second;
};
EmojiStatusLists ownEmojiStatusLists(const td_api::EmojiStatusCustomEmojis& themed, const td_api::EmojiStatuses& recent,
                                     const td_api::EmojiStatusCustomEmojis& defaults);
EmojiStatusLists chatEmojiStatusLists(const td_api::EmojiStatusCustomEmojis& themed,
                                      const td_api::EmojiStatusCustomEmojis& defaults,
                                      const td_api::EmojiStatusCustomEmojis& disallowed);

// When a status chosen now (Unix seconds) for `hours` ends: 0 (never) for 0 hours.
std::int64_t emojiStatusExpiration(std::int64_t nowSeconds, int hours);

// A grid of custom emoji, 7 to a row at 32 px, that does not scroll by itself: the sheet around
// it does. The emoji of a cell is made only once the cell comes into the view of the scroll
// area the grid sits in, so a long list asks and decodes only what was seen. A tap on a cell
// closes the sheet the grid sits in with the cell's value. UI thread; owned by its sheet.
class CustomEmojiGrid final : public QWidget {
 public:
  static constexpr int kColumns = 7;
  static constexpr int kEmojiSize = 32;
  static constexpr int kRowHeight = 48;

  struct Cell {
    std::int64_t customEmojiId = 0;
    std::int64_t value = 0;  // what the sheet closes with
  };

  CustomEmojiGrid(ProviderContainer& container, std::vector<Cell> cells, QWidget* parent = nullptr);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

  int cellCount() const { return static_cast<int>(cells_.size()); }
  const Cell& cell(int index) const { return cells_[static_cast<std::size_t>(index)]; }
  // Where cell `index` is, in the grid's coordinates.
  QRect cellRect(int index) const;
  // The cell under `at`, or -1.
  int cellAt(QPoint at) const;
  // How many cells have their emoji made so far.
  int madeCount() const { return static_cast<int>(made_.size()); }
  bool isMade(int index) const { return made_.contains(index); }
  // Makes the emoji of the cells now in view (the grid calls it on every scroll and resize).
  void makeVisible();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  int cellWidth() const;
  void followScrolling();

  ProviderContainer& container_;
  std::vector<Cell> cells_;
  std::map<int, CustomEmojiView*> made_;
  QPointer<QScrollBar> followed_;
  int hovered_ = -1;
  int pressed_ = -1;
};

// The content of the picker's sheet: the premium hint (when asked for), the remove row, the
// first list under "recent" (with "clear" for the account itself), the second list and the gift
// statuses. Closes its sheet with the chosen value (see showEmojiStatusPicker); "clear" sends
// clearRecentEmojiStatuses without waiting and closes it with nothing. At most 70 % of the
// window high, scrolling past that.
class EmojiStatusSheet final : public QScrollArea {
 public:
  struct Content {
    EmojiStatusLists lists;
    // The upgraded-gift statuses of the account, by their place in the account's list.
    std::vector<std::pair<int, std::int64_t>> gifts;  // (position, model custom emoji id)
    bool premiumHint = false;
    bool ownStatus = true;
  };

  // `strings` are the window's: the sheet is made before it is placed in it.
  EmojiStatusSheet(ProviderContainer& container, std::shared_ptr<TelegramAccount> account, Content content,
                   const Strings& strings);

  CustomEmojiGrid* firstGrid() const { return first_; }
  CustomEmojiGrid* secondGrid() const { return second_; }
  CustomEmojiGrid* giftGrid() const { return gifts_; }

  QSize sizeHint() const override;

 private:
  CustomEmojiGrid* first_ = nullptr;
  CustomEmojiGrid* second_ = nullptr;
  CustomEmojiGrid* gifts_ = nullptr;
};

// Lets the user set, change or remove the emoji status of the account itself (no chat) or of a
// chat the account administers: loads the offered emoji (a failure is shown and ends it), shows
// the sheet, asks how long the status lasts, and sends setEmojiStatus or setChatEmojiStatus;
// "done" once the network took it. Dismissing a sheet sends nothing. Reads the account of
// `container` once. Completes when the flow ends.
QCoro::Task<void> showEmojiStatusPicker(QWidget* context, ProviderContainer& container,
                                        std::optional<std::int64_t> chatId = std::nullopt);

// Registers the picker under the settings home's and the supergroup settings' names.
void addEmojiStatusDestinations(DestinationTable& table);

}  // namespace norvel
