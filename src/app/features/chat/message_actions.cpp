#include "app/features/chat/message_actions.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/chat/chat_screen.h"
#include "app/features/chat/delete_messages_dialog.h"
#include "app/features/chat/edit_history_dialog.h"
#include "app/features/chat/forward_picker_screen.h"
#include "app/features/links/risky_link_dialog.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/actions/text_conversion.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/feedback.h"
#include "app/widgets/navigator.h"
#include "tdlib_ex/td_api.h"

#include <algorithm>

namespace norvel {

namespace {

using namespace td_api;

// The caption of the kinds that carry one; null for every other content.
const FormattedText* captionOf(const MessageContent* content) {
  if (const auto* c = dynamic_cast<const MessagePhoto*>(content)) return c->caption.get();
  if (const auto* c = dynamic_cast<const MessageVideo*>(content)) return c->caption.get();
  if (const auto* c = dynamic_cast<const MessageDocument*>(content)) return c->caption.get();
  if (const auto* c = dynamic_cast<const MessageAudio*>(content)) return c->caption.get();
  if (const auto* c = dynamic_cast<const MessageAnimation*>(content)) return c->caption.get();
  if (const auto* c = dynamic_cast<const MessageVoiceNote*>(content)) return c->caption.get();
  return nullptr;
}

std::int64_t userSender(const Message& message) {
  const auto* user = dynamic_cast<const MessageSenderUser*>(message.senderId.get());
  return user ? user->userId : 0;
}

struct DeleteRights {
  bool forAll = false;
  bool onlyForSelf = true;
};

// What TDLib allows for one message; the properties' absence counts as "for the user only".
QCoro::Task<DeleteRights> deleteRightsOf(std::shared_ptr<TelegramAccount> account, std::int64_t chatId,
                                         std::int64_t messageId) {
  try {
    auto asking = account->send(GetMessageProperties(chatId, messageId));
    const auto properties = co_await asking;
    co_return DeleteRights{properties && properties->canBeDeletedForAllUsers,
                           !properties || properties->canBeDeletedOnlyForSelf};
  } catch (const TdException& failure) {
    debugLog(std::string("message properties failed: ") + failure.what());
  }
  co_return DeleteRights{};
}

}  // namespace

bool hasCaption(const std::vector<std::shared_ptr<const td_api::Message>>& messages) {
  return std::any_of(messages.begin(), messages.end(), [](const auto& message) {
    const FormattedText* caption = message ? captionOf(message->content.get()) : nullptr;
    return caption != nullptr && !caption->text.empty();
  });
}

MessageActions::MessageActions(ChatScreen& screen) : QObject(&screen), screen_(&screen) {}

ChatScreen* MessageActions::screen() const { return isStillShown(screen_.data()) ? screen_.data() : nullptr; }

QCoro::Task<bool> MessageActions::blockLoginCodeShare(std::vector<MessagePtr> messages) {
  const bool risky = std::any_of(messages.begin(), messages.end(), [](const MessagePtr& message) {
    return message && userSender(*message) == ChatScreen::kLoginCodeSender;
  });
  if (!risky) co_return false;
  ChatScreen* view = screen();
  if (view == nullptr) co_return true;
  auto warning = warnLoginCodeShare(view);
  co_await warning;
  co_return true;
}

QCoro::Task<void> MessageActions::deleteMessages(std::vector<MessagePtr> messages, bool canForAll, bool onlyForSelf) {
  QPointer<ChatScreen> view(screen());
  if (view == nullptr || messages.empty()) co_return;
  std::shared_ptr<TelegramAccount> account = view->accountPtr();
  const std::int64_t chatId = view->chatId();
  DeleteMessagesDialog::Options options;
  options.count = static_cast<int>(messages.size());
  options.canForAll = canForAll;
  options.onlyForSelf = onlyForSelf;
  if (const auto* chat = account->chats.find(chatId); chat && *chat) {
    if (const auto user = account->privateUser(**chat)) options.otherName = QString::fromStdString(user->firstName);
  }
  auto asking = DeleteMessagesDialog::ask(view, options);
  const std::optional<bool> revoke = co_await asking;
  if (!revoke || !isStillShown(view)) co_return;
  std::vector<std::int64_t> ids;
  ids.reserve(messages.size());
  for (const MessagePtr& message : messages) ids.push_back(message->id);
  auto deleting = guard(view, [&] { return ChatActions::deleteMessages(*account, chatId, ids, *revoke); });
  co_await deleting;
  if (isStillShown(view)) view->clearSelection();
}

QCoro::Task<void> MessageActions::deleteSelection() {
  QPointer<ChatScreen> view(screen());
  if (view == nullptr) co_return;
  const std::vector<MessagePtr> selected = view->selectedMessages();
  if (selected.empty()) co_return;
  std::shared_ptr<TelegramAccount> account = view->accountPtr();
  // All asked at once, then read in order.
  std::vector<QCoro::Task<DeleteRights>> asked;
  asked.reserve(selected.size());
  for (const MessagePtr& message : selected) asked.push_back(deleteRightsOf(account, message->chatId, message->id));
  std::vector<MessagePtr> deletable;
  bool canForAll = true;
  bool onlyForSelf = true;
  for (std::size_t i = 0; i < selected.size(); ++i) {
    const DeleteRights rights = co_await asked[i];
    if (!rights.forAll && !rights.onlyForSelf) continue;
    deletable.push_back(selected[i]);
    canForAll = canForAll && rights.forAll;
    onlyForSelf = onlyForSelf && rights.onlyForSelf;
  }
  if (!isStillShown(view) || deletable.empty()) co_return;
  auto deleting = deleteMessages(std::move(deletable), canForAll, onlyForSelf);
  co_await deleting;
}

QCoro::Task<void> MessageActions::sendForward(std::shared_ptr<TelegramAccount> account, std::int64_t fromChatId,
                                              std::vector<std::int64_t> messageIds, ForwardRequest request) {
  for (const std::int64_t target : request.chatIds) {
    if (request.replacementText) {
      auto content = std::make_shared<InputMessageText>(formattedText(request.replacementText->toStdString()), nullptr,
                                                        true);
      auto sending = ChatActions::sendContent(*account, target, std::move(content));
      co_await sending;
      continue;
    }
    auto sending = account->send(ForwardMessages(target, account->topicFor(target), fromChatId, messageIds,
                                                 request.hideSender || request.hideCaption, request.hideCaption,
                                                 defaultSendOptions()));
    co_await sending;
  }
}

QCoro::Task<void> MessageActions::forward(std::vector<MessagePtr> messages) {
  QPointer<ChatScreen> view(screen());
  if (view == nullptr || messages.empty()) co_return;
  auto refusing = blockLoginCodeShare(messages);
  const bool refused = co_await refusing;
  if (refused || !isStillShown(view)) co_return;
  std::optional<QString> text;
  if (messages.size() == 1) {
    if (const auto* content = dynamic_cast<const MessageText*>(messages.front()->content.get()); content && content->text) {
      text = QString::fromStdString(content->text->text);
    }
  }
  Navigator* navigator = Navigator::of(view);
  if (navigator == nullptr) co_return;
  auto* picker = new ForwardPickerScreen(view->container(), true, hasCaption(messages), text);
  auto picking = navigator->push<ForwardRequest>(picker);
  const std::optional<ForwardRequest> request = co_await picking;
  if (!request || !isStillShown(view)) co_return;
  std::vector<std::int64_t> ids;
  ids.reserve(messages.size());
  for (const MessagePtr& message : messages) ids.push_back(message->id);
  std::shared_ptr<TelegramAccount> account = view->accountPtr();
  const std::int64_t chatId = view->chatId();
  auto sending = guard(view, [&] { return sendForward(account, chatId, ids, *request); });
  const auto served = co_await sending;
  if (!isStillShown(view)) co_return;
  view->clearSelection();
  // A failure was shown by guard; the toast would claim every chat received the messages.
  if (served) showToast(view, stringsOf(view).t(u"forwarded"));
}

QCoro::Task<void> MessageActions::showEditHistory(MessagePtr message) {
  QPointer<ChatScreen> view(screen());
  if (view == nullptr || !message) co_return;
  std::shared_ptr<TelegramAccount> account = view->accountPtr();
  auto showing = EditHistoryDialog::show(view, *account, std::move(message));
  co_await showing;
}

}  // namespace norvel
