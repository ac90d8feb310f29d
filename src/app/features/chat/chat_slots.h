#pragma once

#include "app/core/ids.h"
#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class QWidget;

namespace norvel {

class TelegramAccount;

// The views that features of their own put into the chat screen: the bars above the list (video
// chat, chat action bar, business bot bar), the pending bot bar above the field, the greeting
// sticker of an empty private chat, and the profile music of the message menu. Each member is
// empty until the program sets it (by overriding chatSlotsProvider); the screen then leaves that
// place out. What the bar's buttons open are routes (routes::chat::Menu, CallOptions). Read once
// by each chat screen when it is made; UI thread.
struct ChatSlots {
  // Makes a view for the chat as a child of `parent`; the screen owns it from then on.
  using View = std::function<QWidget*(ProviderContainer& container, ChatId chatId, QWidget* parent)>;

  // Made when the chat first has a video chat (a group call id), an action bar or a business
  // bot bar, and shown while it has one and no selection is active (the video chat bar also
  // during a selection).
  View videoChatBar;
  View actionBar;
  View businessBotBar;
  // Above the message field, shown with it.
  View pendingBotBar;
  // In the card of an empty private chat, in place of `fallback` (the waving hand, which it
  // may show while it has no sticker): made with the card.
  std::function<QWidget*(ProviderContainer& container, ChatId chatId, QWidget* fallback, QWidget* parent)>
      greetingSticker;
  // The music of the own profile, for the message menu's entry on an audio (left out while
  // either is empty): whether the file is on the profile (false when TDLib refuses), and
  // putting the audio on the profile or taking it off (`isOnProfile`), with its toast.
  std::function<QCoro::Task<bool>(std::shared_ptr<TelegramAccount> account, FileId fileId)> isProfileAudio;
  std::function<QCoro::Task<void>(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                  std::shared_ptr<const td_api::Audio> audio, bool isOnProfile)>
      toggleProfileAudio;
};

extern const Provider<ChatSlots> chatSlotsProvider;

}  // namespace norvel
