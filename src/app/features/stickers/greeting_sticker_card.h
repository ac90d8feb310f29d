#pragma once

#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>

class QAbstractButton;
class QStackedLayout;

namespace norvel {

class StickerThumb;

// One of TDLib's greeting stickers, picked at random each time a card first watches it (the
// holder is dropped when no card watches it and follows the signed-in account); nothing when
// there are none. A failure reads as nothing.
extern const AsyncProvider<std::shared_ptr<const td_api::Sticker>> greetingStickerProvider;

// The greeting sticker of an empty private chat: while there is no sticker (loading, failed or
// none) it shows `fallback`; with one, a tappable area (corners of 16) holding the sticker in a
// 120 px square with 8 px of margin. Every tap sends the sticker to the chat, however many sends
// are under way. Made by the chat screen's empty-chat card, which owns it; UI thread.
class GreetingStickerCard final : public QWidget {
 public:
  GreetingStickerCard(ProviderContainer& container, std::int64_t chatId, QWidget* fallback, QWidget* parent = nullptr);

  std::shared_ptr<const td_api::Sticker> sticker() const { return sticker_; }
  QWidget* fallback() const { return fallback_; }
  QAbstractButton* stickerButton() const { return button_; }
  void send();

 private:
  void showSticker(std::shared_ptr<const td_api::Sticker> sticker);

  ProviderContainer& container_;
  std::int64_t chatId_;
  QPointer<QWidget> fallback_;
  QStackedLayout* stack_ = nullptr;
  QAbstractButton* button_ = nullptr;
  StickerThumb* thumb_ = nullptr;
  std::shared_ptr<const td_api::Sticker> sticker_;
};

}  // namespace norvel
