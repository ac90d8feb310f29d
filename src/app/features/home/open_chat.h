#pragma once

#include "app/core/ids.h"
#include "app/state/holder_container.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace norvel {

class Navigator;
class TelegramAccount;

// The navigator of the wide home's chat pane in one window. The wide home screen attaches its
// pane's navigator with the factory of the empty-pane placeholder while it is shown; without it
// (narrow layout, before sign-in) chats open as pages. Each container holds one
// (chatPaneProvider, for the container's life); main hands the root view's Escape its
// `navigator()` and closeChat as its chat pane. UI thread only.
class ChatPane {
 public:
  void attach(Navigator* pane, std::function<QWidget*()> emptyPane);
  // Forgets `pane` if it is the one attached (a later attach wins).
  void detach(Navigator* pane);
  Navigator* navigator() const;
  // The placeholder page of an empty pane, or null when nothing is attached.
  QWidget* makeEmptyPane() const;

 private:
  QPointer<Navigator> pane_;
  std::function<QWidget*()> emptyPane_;
};
extern const Provider<std::shared_ptr<ChatPane>> chatPaneProvider;
// The chat pane of the window whose container is `container`.
ChatPane& chatPaneOf(ProviderContainer& container);

// The window width from which the home is wide: list and chat side by side.
constexpr int kWideLayoutWidth = 840;

// Which screen shows a chat.
enum class ChatScreenKind { Chat, Topics, DirectTopics };

// Opens a chat: its topics for a forum shown as topics, the direct-message topics of an
// administered direct-messages group, else the chat (at `messageId` when given); in the
// chat pane of the wide home (replacing whatever the pane held), else as a page on the
// navigator nearest to `context`. Returns at once. With no ready account, or no screen of the
// chat registered (routes::chat::Screen, Topics, DirectTopics), it logs the reason and opens
// nothing, so a click never throws.
void openChat(QWidget* context, ChatId chatId, std::optional<MessageId> messageId = std::nullopt);

// The navigator a chat opened from `context` shows in: the chat pane of a wide home, else the
// navigator nearest to `context`, else the window's root navigator; null outside a window.
Navigator* chatNavigatorFor(QWidget* context);

// Has a chat screen made ahead, once the event loop is idle, for the next chat opened from
// `context` (routes::chat::ScreenAhead, where registered): the home calls it when it shows.
void prepareChatOpen(QWidget* context);

// Closes the chat `context` sits in: one page back when its navigator can go back; in the
// chat pane with nothing to go back to, the empty-pane placeholder; elsewhere nothing.
void closeChat(QWidget* context);

// The screen openChat picks for a chat of `account`'s cache (a chat it does not hold is a
// plain chat): the forum's topics when it is shown as topics and no message was asked for,
// then the direct-message topics of a group the user administers, else the chat.
ChatScreenKind chatScreenKindFor(const TelegramAccount& account, ChatId chatId, std::optional<MessageId> messageId);

}  // namespace norvel
