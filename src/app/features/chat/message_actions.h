#pragma once

#include "app/core/ids.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace norvel {

class ChatScreenHost;
class MessageMenu;
class TelegramAccount;
struct ForwardRequest;
struct PickedMedia;

// What the chat screen does to one message or to a group of its messages: deleting (asking
// how first), forwarding through the forward picker, the edit history, and the action keys of
// the message menu and of the media viewer, which run from one table of handlers keyed by
// action (actionKeys). Each operation is one coroutine started by the screen; after every wait
// it checks that the host's widget is still shown and otherwise stops without changing
// anything. User requests go through `guard`, so a TDLib failure is shown and ends the
// operation.
//
// Made for a ChatScreenHost and owned by its widget (a child object); UI thread only.
class MessageActions final : public QObject {
 public:
  using MessagePtr = std::shared_ptr<const td_api::Message>;
  using PropertiesPtr = std::shared_ptr<const td_api::MessageProperties>;

  explicit MessageActions(ChatScreenHost& host);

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

  // The menu of one message: the local facts, TDLib's properties and quick reactions (both
  // asked at once; a failure of either writes a debug line and the menu goes on with what
  // came), the file guard's verdict; then the chosen key runs. Nothing for service messages.
  QCoro::Task<void> showMessageMenu(MessagePtr message);
  // Runs one action key ("reply", "react:👍", ...) on `message` with the properties the menu
  // had (null when none could be had): the handler of the part before the colon, which gets
  // the rest. A key without a handler does nothing and writes a debug line saying so.
  QCoro::Task<void> runAction(QString key, MessagePtr message, PropertiesPtr properties);
  // The keys the table has a handler for, and whether `key` (with or without its argument)
  // is one of them.
  static QStringList actionKeys();
  static bool hasAction(const QString& key);
  // A key handed back by the media viewer: "show_in_chat" jumps to the message, any other key
  // runs with the message's properties asked afresh.
  QCoro::Task<void> runFromViewer(QString key, MessagePtr message);
  // Whether the key's tool is there: the profile music's entry needs the program's hooks
  // (ChatSlots); an entry whose tool is not there is not offered.
  bool canRun(const QString& key) const;
  // The loaded messages of `message`'s album by ascending id, or the message alone.
  std::vector<MessagePtr> albumOf(const MessagePtr& message) const;
  // The menu on screen, or null.
  MessageMenu* openMenu() const;
  // A resend of the message begun (true), or one is already waiting or under way (false);
  // ended by endResend.
  bool beginResend(std::int64_t messageId);
  void endResend(std::int64_t messageId);

  // Serves `request` for `messages` of `fromChatId`: one ForwardMessages per target, or the
  // replacement text as a new message. The chat they come from gets them in `fromTopic` (the
  // topic or thread they are shown in), any other chat as a whole. Stops at the first failure.
  static QCoro::Task<void> sendForward(std::shared_ptr<TelegramAccount> account, ChatId fromChatId,
                                       std::shared_ptr<const td_api::MessageTopic> fromTopic,
                                       std::vector<MessageId> messageIds, ForwardRequest request);

 private:
  // The host while its widget is still shown, else null.
  ChatScreenHost* host() const;

  ChatScreenHost* host_;
  // The host's widget: the host lives as long as it does.
  QPointer<QWidget> widget_;
  QPointer<MessageMenu> menu_;
  std::set<std::int64_t> resending_;  // messages whose resend waits or is under way
};

// Whether a picked file goes out as a video: a video MIME type (the picker's, else the one its
// name suggests), or a name ending in .mp4, .mov, .mkv, .webm or .3gp in any case.
bool isVideoFile(const PickedMedia& picked);

// Whether one of these messages has a caption of its own (a photo, video, document, audio,
// animation or voice note with a non-empty one).
bool hasCaption(const std::vector<std::shared_ptr<const td_api::Message>>& messages);

}  // namespace norvel
