/*
 * Chooses the screen a chat needs and shows it either in the wide home's pane or as a page on a
 * navigator. openChat reads the account, lets chatScreenKindFor pick the kind, builds the page and
 * then branches: an attached pane in a wide window takes the page as its home, otherwise a
 * detached task pushes it. The ChatPane in the container is the state these functions share with
 * the home that attaches to it, and they look it up afresh on each call. closeChat goes back the
 * same two ways.
 */
#include "app/features/home/open_chat.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/routes/chat.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/destinations.h"
#include "app/widgets/navigator.h"
#include "tdlib_ex/td_api.h"

namespace norvel {

const Provider<std::shared_ptr<ChatPane>> chatPaneProvider("chatPaneProvider",
                                                           [](Ref&) { return std::make_shared<ChatPane>(); });

ChatPane& chatPaneOf(ProviderContainer& container) { return *container.read(chatPaneProvider); }

void ChatPane::attach(Navigator* pane, std::function<QWidget*()> emptyPane) {
  pane_ = pane;
  emptyPane_ = std::move(emptyPane);
}

// The comparison lets a new home attach before the old one detaches: the old one's late call finds
// another navigator here and leaves the new pair alone.
void ChatPane::detach(Navigator* pane) {
  if (pane_ != pane) return;
  pane_ = nullptr;
  emptyPane_ = nullptr;
}

Navigator* ChatPane::navigator() const { return pane_; }

// pane_ is a QPointer and turns null by itself if the navigator is destroyed without a detach,
// while emptyPane_ stays set. Testing pane_ first keeps that leftover factory from being called.
QWidget* ChatPane::makeEmptyPane() const {
  if (pane_ == nullptr || !emptyPane_) return nullptr;
  return emptyPane_();
}

ChatScreenKind chatScreenKindFor(const TelegramAccount& account, ChatId chatId, std::optional<MessageId> messageId) {
  const auto chat = account.chats.value(chatId.value());
  // The two topics routes carry only a chat id, so a request for one message has to go to the
  // plain chat screen. A forum with viewAsTopics gives Topics when opened plainly, but Chat when
  // opened at a message.
  if (!chat || messageId) return ChatScreenKind::Chat;
  if (account.isForum(*chat) && chat->viewAsTopics) return ChatScreenKind::Topics;
  const auto supergroup = account.supergroupOf(*chat);
  if (supergroup && supergroup->isAdministeredDirectMessagesGroup) return ChatScreenKind::DirectTopics;
  return ChatScreenKind::Chat;
}

namespace {

QWidget* buildScreen(ProviderContainer& container, QWidget* context, ChatScreenKind kind, ChatId chatId,
                     std::optional<MessageId> messageId) {
  QWidget* page = nullptr;
  switch (kind) {
    case ChatScreenKind::Topics:
      page = makePage(container, context, routes::chat::Topics{chatId});
      break;
    case ChatScreenKind::DirectTopics:
      page = makePage(container, context, routes::chat::DirectTopics{chatId});
      break;
    case ChatScreenKind::Chat:
      page = makePage(container, context, routes::chat::Screen{.chat = chatId, .message = messageId});
      break;
  }
  return page;
}

// Starts the push without waiting for the page to close.
QCoro::Task<void> showPage(QPointer<Navigator> navigator, QWidget* page) {
  // With no navigator to take the page, nothing else would free it.
  if (navigator == nullptr) {
    delete page;
    co_return;
  }
  auto shown = navigator->push(page);
  co_await shown;
}

}  // namespace

namespace {

// The wide home's chat pane when chats opened from `context` show there.
Navigator* wideChatPane(ProviderContainer& container, const QWidget* context) {
  Navigator* pane = chatPaneOf(container).navigator();
  const QWidget* window = context->window();
  // The width is tested as well as the pane, since a pane can still be attached when its window is
  // narrow: at 839 the chat opens as a page, at 840 in the pane.
  if (pane != nullptr && window != nullptr && window->width() >= kWideLayoutWidth) return pane;
  return nullptr;
}

}  // namespace

Navigator* chatNavigatorFor(QWidget* context) {
  AppScope* scope = AppScope::of(context);
  if (scope == nullptr) return nullptr;
  if (Navigator* pane = wideChatPane(scope->container(), context)) return pane;
  if (Navigator* nearest = Navigator::of(context)) return nearest;
  return scope->rootNavigator();
}

void prepareChatOpen(QWidget* context) {
  AppScope* scope = AppScope::of(context);
  if (scope == nullptr || !hasRoute<routes::chat::ScreenAhead>(scope->container())) return;
  spawn(open(context, routes::chat::ScreenAhead{}), "chat screen ahead");
}

void openChat(QWidget* context, ChatId chatId, std::optional<MessageId> messageId) {
  AppScope* scope = AppScope::of(context);
  if (scope == nullptr) {
    debugLog("openChat: the view is in no window");
    return;
  }
  ProviderContainer& container = scope->container();
  // Looked up once, before the page is built, so that the widget the page is made from and the
  // place it is shown in agree.
  Navigator* pane = wideChatPane(container, context);
  QWidget* page = nullptr;
  // Reading the account throws while none is ready, and building the page may throw too. Both end
  // as a log line before any navigator is touched, so the chat on the screen stays.
  try {
    const std::shared_ptr<TelegramAccount> account = container.read(accountProvider);
    const ChatScreenKind kind = chatScreenKindFor(*account, chatId, messageId);
    // A chat screen is made inside the navigator it shows in (see chatNavigatorFor): from the
    // pane's page when the pane will show it.
    QWidget* from = kind == ChatScreenKind::Chat && pane != nullptr && pane->home() != nullptr ? pane->home() : context;
    page = buildScreen(container, from, kind, chatId, messageId);
  } catch (...) {
    debugLog("openChat failed: " + failureText(std::current_exception()));
    return;
  }
  if (page == nullptr) {
    debugLog("openChat: no chat screen is registered");
    return;
  }
  if (pane != nullptr) {
    // The pane shows exactly this chat: whatever it held before goes, with no way back.
    pane->popToHome();
    pane->setHome(page);
    return;
  }
  Navigator* nearest = Navigator::of(context);
  // The pane was ruled out above, so this follows the rest of chatNavigatorFor's order.
  if (nearest == nullptr) nearest = scope->rootNavigator();
  spawn(showPage(nearest, page), "open chat");
}

void closeChat(QWidget* context) {
  Navigator* navigator = Navigator::of(context);
  if (navigator == nullptr) return;
  // Tested before the pane so that pages pushed over the pane's chat go first; the placeholder
  // comes only once its home page is left.
  if (navigator->canPop()) {
    navigator->maybePop();
    return;
  }
  AppScope* scope = AppScope::of(context);
  if (scope == nullptr) return;
  const ChatPane& pane = chatPaneOf(scope->container());
  // Keeps the home page of any other navigator, such as the window's root, from being replaced by
  // the placeholder.
  if (navigator != pane.navigator()) return;
  if (QWidget* empty = pane.makeEmptyPane()) navigator->setHome(empty);
}

}  // namespace norvel
