#pragma once

#include "app/core/async/clock.h"
#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QHBoxLayout;
class QScrollArea;
class QTextEdit;

namespace norvel {

class TelegramAccount;

// The strip above the composer's input that offers emoji for a keyword typed after a colon,
// hashtags for a word typed after "#", and stickers with the animated form of the emoji when
// the whole text is a short run of emoji.
//
// Made by the composer while it shows none of its other lists and no message is being edited,
// and deleted when that ends (its pending load and suggestions go with it). It watches the
// input's text and cursor from the moment it is made, starting with no key, so a text already
// there brings suggestions only after its next change. Each change picks a key (keyFor); a new
// key cancels the pending load and starts another kLoadDelay later; an answer is used only
// while its key is still the current one. A picked emoji or hashtag is written into the input
// as one undo step; a picked sticker empties the input and goes to `sendSticker`. Requests go
// through the account of accountProvider; its failures reach only the debug log. Takes no room
// while it offers nothing. UI thread only.
class EmojiStickerSuggestions final : public QWidget {
 public:
  using StickerPtr = std::shared_ptr<const td_api::Sticker>;

  static constexpr Clock::Duration kLoadDelay{300};
  static constexpr int kStickerHeight = 76;
  static constexpr int kTextHeight = 48;
  static constexpr int kStickerSize = 68;
  static constexpr int kHashtagLimit = 10;
  static constexpr int kStickerLimit = 20;

  EmojiStickerSuggestions(ProviderContainer& container, QTextEdit* input, std::int64_t chatId,
                          std::function<void(StickerPtr)> sendSticker, QWidget* parent = nullptr);
  ~EmojiStickerSuggestions() override;

  // What the text offers with the cursor at `cursor` (UTF-16 offset): "s:" and the trimmed text
  // when it is one to eight code points none of which is a letter, a number or white space;
  // else "e:" and the keyword of a colon at the start or after white space followed by at
  // least two letters, numbers or underscores up to the cursor; else "h:" and the tag of a "#"
  // placed the same way followed by at least one; else empty. A cursor outside the text counts
  // as its end.
  static QString keyFor(const QString& text, int cursor);

  // Takes the input's text and cursor as a change now: for the change the strip was made on.
  void follow() { onText(); }

  const QString& currentKey() const { return key_; }
  const std::vector<StickerPtr>& stickers() const { return stickers_; }
  const StickerPtr& animatedEmoji() const { return animated_; }
  const QStringList& emojis() const { return emojis_; }
  const QStringList& hashtags() const { return hashtags_; }
  bool isEmpty() const { return stickers_.empty() && !animated_ && emojis_.isEmpty() && hashtags_.isEmpty(); }

  // What a tap on each kind of cell does.
  void pickEmoji(const QString& emoji);
  void pickHashtag(const QString& tag);
  void pickSticker(const StickerPtr& sticker);
  void hideAnimated();
  // A long press on a hashtag chip: forgets it on the server (failures ignored) and here.
  void removeHashtag(const QString& tag);

  // Runs after the strip showed, hid or changed its height.
  void setOnChanged(std::function<void()> changed) { onChanged_ = std::move(changed); }

  // The cells shown now, in order (tests and pictures).
  std::vector<QWidget*> cells() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void onText();
  QCoro::Task<void> load(QString key);
  // Writes `replacement` over the last `marker` before the cursor and everything from it up to
  // the cursor, as one undo step; the cursor ends right after the replacement.
  void replaceWord(const QString& marker, const QString& replacement);
  void rebuild();
  QString languageCode() const;

  ProviderContainer& container_;
  QPointer<QTextEdit> input_;
  const std::int64_t chatId_;
  std::function<void(StickerPtr)> sendSticker_;
  std::shared_ptr<TelegramAccount> account_;
  QScrollArea* scroll_ = nullptr;
  QWidget* row_ = nullptr;
  QHBoxLayout* rowLayout_ = nullptr;
  Clock::TimerHandle timer_;
  QString key_;
  std::vector<StickerPtr> stickers_;
  StickerPtr animated_;
  QStringList emojis_;
  QStringList hashtags_;
  std::function<void()> onChanged_;
};

}  // namespace norvel
