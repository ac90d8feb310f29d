#pragma once

#include "app/core/ids.h"

#include <QCoro/QCoroTask>
#include <QPoint>

#include <memory>

class QWidget;

namespace norvel {

class ChatSession;
class ProviderContainer;
class TelegramAccount;

// What the message actions and the chat menu need of the screen they act for, and no more:
// the widget their dialogs and toasts stand over (an action stops once it is no longer shown),
// the chat's session (history, reply and edit targets, selection, pinned message), the holders,
// the account, where the menu opens and the jump to a message. ChatScreen implements it; a
// test can give another. UI thread only.
class ChatScreenHost {
 public:
  virtual ~ChatScreenHost() = default;

  virtual QWidget* hostWidget() = 0;
  virtual ChatId hostChatId() const = 0;
  virtual ChatSession& hostSession() const = 0;
  virtual ProviderContainer& container() const = 0;
  virtual const std::shared_ptr<TelegramAccount>& accountPtr() const = 0;
  // Where the last press or right click on the list was, in global coordinates.
  virtual QPoint pointer() const = 0;
  // Brings the message into view and highlights it.
  virtual QCoro::Task<void> jumpToMessage(MessageId messageId) = 0;
};

}  // namespace norvel
