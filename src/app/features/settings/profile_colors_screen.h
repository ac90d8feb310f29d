#pragma once

#include "app/l10n/strings.h"
#include "app/widgets/settings_page.h"

#include <QAbstractButton>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QLabel;

namespace norvel {

class CustomEmojiView;
class ProviderContainer;

// A wrapping row of round colour swatches (44 across), painted in one view: each a left-to-right
// gradient of its colours made opaque (one colour: solid; none: no fill), the selected one ringed
// 3 wide in the on-surface colour. With `noColourTile` a first tile of radius 22 stands for "no
// colour": a check mark when it is selected, a block sign otherwise. A click runs the handler
// with the tile's id (-1 for the no-colour tile).
class SwatchFlow final : public QWidget {
 public:
  static constexpr int kSide = 44;
  static constexpr int kGap = 12;
  static constexpr int kRing = 3;

  struct Swatch {
    std::int64_t id = 0;
    std::vector<QColor> colours;
    bool selected = false;
    friend bool operator==(const Swatch&, const Swatch&) = default;
  };

  SwatchFlow(bool noColourTile, std::function<void(std::int64_t)> onPick, QWidget* parent = nullptr);
  void setSwatches(std::vector<Swatch> swatches, bool noColourSelected = false);
  const std::vector<Swatch>& swatches() const { return swatches_; }
  bool noColourSelected() const { return noColourSelected_; }
  // The box of tile `index` (the no-colour tile first when there is one) at the current width.
  QRect tileRect(int index) const;
  int tileCount() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int columns(int width) const;

  bool noColourTile_;
  std::function<void(std::int64_t)> onPick_;
  std::vector<Swatch> swatches_;
  bool noColourSelected_ = false;
};

// A row with a title and, at its end, a custom emoji (26 across) or the text of "none" for id 0.
class EmojiTile final : public QAbstractButton {
 public:
  EmojiTile(ProviderContainer& container, const QString& title, QWidget* parent = nullptr);
  void setEmoji(std::int64_t id);
  std::int64_t emoji() const { return emoji_; }
  QLabel* noneLabel() const { return none_; }
  QLabel* titleLabel() const { return title_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ProviderContainer& container_;
  QLabel* title_ = nullptr;
  QLabel* none_ = nullptr;
  QWidget* slot_ = nullptr;
  QPointer<CustomEmojiView> view_;
  std::int64_t emoji_ = -1;
};

// The name colour with its background emoji and the profile colour with its profile background
// emoji, of the signed-in user (no chat id) or of a chat (the chat's management opens it with
// the chat's id). The choices are the account's accent colour lists; every change is one TDLib
// request through guard, the other field of the same kind carried over, and the page shows what
// TDLib then reports of the user or the chat: it keeps no values of its own. Pushed on a
// navigator; UI thread only.
class ProfileColorsScreen final : public SettingsPage {
 public:
  ProfileColorsScreen(ProviderContainer& container, const QWidget* context,
                      std::optional<std::int64_t> chatId = std::nullopt);

  // The values shown: of the chat when it is known, else of the signed-in user, else defaults.
  struct Values {
    std::int64_t nameColour = 0;
    std::int64_t nameEmoji = 0;
    std::int64_t profileColour = -1;
    std::int64_t profileEmoji = 0;
    friend bool operator==(const Values&, const Values&) = default;
  };
  Values values() const;

  QLabel* premiumNote() const { return premium_; }
  SwatchFlow* nameSwatches() const { return names_; }
  SwatchFlow* profileSwatches() const { return profiles_; }
  EmojiTile* nameEmojiTile() const { return nameEmoji_; }
  EmojiTile* profileEmojiTile() const { return profileEmoji_; }

  // The operations of the page: a colour id with an emoji, or the current emoji of that kind.
  QCoro::Task<void> setName(std::int64_t colour, std::optional<std::int64_t> emoji = std::nullopt);
  QCoro::Task<void> setProfile(std::int64_t colour, std::optional<std::int64_t> emoji = std::nullopt);

 private:
  void showValues();
  QCoro::Task<void> pickEmoji(bool profile);

  ProviderContainer& container_;
  Strings strings_;
  std::optional<std::int64_t> chatId_;
  QLabel* premium_ = nullptr;
  SwatchFlow* names_ = nullptr;
  SwatchFlow* profiles_ = nullptr;
  EmojiTile* nameEmoji_ = nullptr;
  EmojiTile* profileEmoji_ = nullptr;
};

}  // namespace norvel
