#pragma once

#include "app/core/async/subscription.h"
#include "app/state/holder_container.h"

#include <QAbstractButton>
#include <QString>

#include <cstdint>

namespace norvel {

struct ChatSlots;

// The band over a chat's messages while the chat has a video chat: a sound wave, "video_chat",
// and at the end a label that reads "video_chat_return" while the user is in that call (the
// call service's current group call) and "video_chat_join" otherwise. A tap reopens the
// screen of the current call without a request, or joins through openVideoChat.
//
// Made by the chat screen for its chat (the chat's video chat is read from the account at each
// rebuild); follows the call service's current group call; UI thread.
class VideoChatBar final : public QAbstractButton {
 public:
  VideoChatBar(ProviderContainer& container, std::int64_t chatId, QWidget* parent = nullptr);
  ~VideoChatBar() override;

  // Whether the bar was last built with the user in the chat's call.
  bool inCall() const { return inCall_; }
  QString actionText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild();
  void open();

  ProviderContainer& container_;
  std::int64_t chatId_;
  bool inCall_ = false;
  Subscription current_;
};

// The chat screen's bar of the chat's video chat, above the messages.
void addVideoChatSlots(ChatSlots& slots);

}  // namespace norvel
