#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace norvel {

class ChatScreen;
class TelegramAccount;
struct ForwardRequest;

// What the chat screen does to one message or to a group of its messages: deleting (asking
// how first), forwarding through the forward picker, the edit history, and the action keys of
// the message menu and of the media viewer. Each operation is one coroutine started by the
// screen; after every wait it checks that the screen is still shown and otherwise stops
// without changing anything. User requests go through `guard`, so a TDLib failure is shown
// and ends the operation.
//
// Owned by its ChatScreen (a child object); UI thread only.
class MessageActions final : public QObject {
 public:
  using MessagePtr = std::shared_ptr<const td_api::Message>;
  using PropertiesPtr = std::shared_ptr<const td_api::MessageProperties>;

  explicit MessageActions(ChatScreen& screen);

  // Asks how to delete `messages` (their ids go out in this order) and deletes them, then
  // empties the selection whatever the request's outcome. Cancelling changes nothing.
  QCoro::Task<void> deleteMessages(std::vector<MessagePtr> messages, bool canForAll, bool onlyForSelf);
  // The selection bar's delete: what TDLib allows for each selected message decides the
  // choices offered (all asked at once); messages that can be deleted in neither way are left
  // out. A message whose properties cannot be had counts as deletable for the user only.
  QCoro::Task<void> deleteSelection();
  // The refusal of login codes, then the forward picker, then each chosen chat in order. A
  // failure stops at that chat (those before keep what they received) and is shown; "forwarded"
  // shows only when every chat received the messages.
  QCoro::Task<void> forward(std::vector<MessagePtr> messages);
  QCoro::Task<void> showEditHistory(MessagePtr message);

  // True, after the warning, when one of `messages` comes from the login-code sender: what it
  // sends is never copied, shared or forwarded.
  QCoro::Task<bool> blockLoginCodeShare(std::vector<MessagePtr> messages);

  // Serves `request` for `messages` of `fromChatId`: one ForwardMessages per target, or the
  // replacement text as a new message. Stops at the first failure.
  static QCoro::Task<void> sendForward(std::shared_ptr<TelegramAccount> account, std::int64_t fromChatId,
                                       std::vector<std::int64_t> messageIds, ForwardRequest request);

 private:
  ChatScreen* screen() const;

  QPointer<ChatScreen> screen_;
};

// Whether one of these messages has a caption of its own (a photo, video, document, audio,
// animation or voice note with a non-empty one).
bool hasCaption(const std::vector<std::shared_ptr<const td_api::Message>>& messages);

}  // namespace norvel
