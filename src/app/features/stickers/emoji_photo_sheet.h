#pragma once

#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QRgb>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QLabel;

namespace norvel {

class TelegramAccount;

// The background colours an emoji photo may have, in the order offered (0xRRGGBB); the first is
// chosen when the sheet opens.
inline constexpr std::array<QRgb, 8> kEmojiPhotoColours = {0x5EB5F7, 0x7BC862, 0xEE7AAE, 0xFAA774,
                                                           0x6FB9F0, 0xE17076, 0x8E85EE, 0x404650};

// The custom emoji of a TDLib answer that can be offered: custom-emoji stickers with an id, in
// order (the rest, and an id of 0, are skipped).
struct OfferedEmoji {
  std::int64_t id = 0;
  QString emoji;  // the fallback text
};
std::vector<OfferedEmoji> offeredEmoji(const td_api::Stickers& stickers);

// What the emoji photo chooser closes with: the emoji and the colour chosen with it.
struct EmojiPhotoChoice {
  std::int64_t customEmojiId = 0;
  QRgb colour = 0;
};

// The emoji photo chooser: the title "emoji_photo", the colour circles (a check mark on the
// chosen one) and a grid of the emoji, six a row, each in a circle of the chosen colour; a tap on
// an emoji closes the sheet with it and the colour. At most 70 % of the window high. Content of a bottom
// sheet; UI thread.
class EmojiPhotoSheet final : public QWidget {
 public:
  EmojiPhotoSheet(ProviderContainer& container, std::vector<OfferedEmoji> emoji, QWidget* parent = nullptr);

  QRgb colour() const { return kEmojiPhotoColours[static_cast<std::size_t>(chosen_)]; }
  void chooseColour(int index);
  // The colour circles and the emoji cells, in order (tests, pictures).
  const std::vector<QAbstractButton*>& colourButtons() const { return colours_; }
  const std::vector<QAbstractButton*>& emojiCells() const { return cells_; }

  QSize sizeHint() const override;

 private:
  int chosen_ = 0;
  QLabel* title_ = nullptr;
  QWidget* grid_ = nullptr;
  std::vector<QAbstractButton*> colours_;
  std::vector<QAbstractButton*> cells_;
};

// The background emoji chooser: the "none" cell (a block glyph) and then the emoji, six a row;
// a tap closes the sheet with 0 for "none", else the emoji's id. At most 60 % of the window high.
class BackgroundEmojiSheet final : public QWidget {
 public:
  BackgroundEmojiSheet(ProviderContainer& container, std::vector<OfferedEmoji> emoji, QWidget* parent = nullptr);
  // The "none" cell first, then one per emoji.
  const std::vector<QAbstractButton*>& cells() const { return cells_; }
  QSize sizeHint() const override;

 private:
  QWidget* grid_ = nullptr;
  std::vector<QAbstractButton*> cells_;
};

// Where a new photo comes from: "choose_from_gallery" gives the path of a picked picture;
// "emoji_photo" makes an emoji photo at once (pickEmojiPhoto) and gives nothing, as do a
// dismissal and a view that is gone. `chatId` names the chat whose photo it is; none for the
// user's own profile photo.
QCoro::Task<std::optional<QString>> pickPhotoSource(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                                    std::optional<std::int64_t> chatId = std::nullopt);

// Offers TDLib's default emoji for a chat's photo (with `chatId`) or the profile photo, on one of
// the eight colours, and sets the chosen one as the photo (the profile photo not public).
QCoro::Task<void> pickEmojiPhoto(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                 std::optional<std::int64_t> chatId = std::nullopt);

// The custom emoji chosen for a profile background: its id, 0 for "none", nothing when the
// request failed, the view is gone or the sheet was dismissed.
QCoro::Task<std::optional<std::int64_t>> pickBackgroundEmoji(QWidget* context,
                                                             std::shared_ptr<TelegramAccount> account);

}  // namespace norvel
