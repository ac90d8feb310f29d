/*
 * Makes TDLib call and message objects and a window whose page works on a session built from them.
 * A test fills in `Rights`, `groupCall()` copies it into a call, and `SessionWindow` hands that
 * call to a `GroupCallSession` on the window's account. After that a test drives the session
 * itself with further calls or messages from the same helpers. On the way out the window must go
 * before the session is disposed.
 */
#pragma once

// A chat's group call as TDLib would describe it, with the rights a test gives, and its text
// messages; and a page of the calls account holding a session of that call, not joined.

#include "app/features/contacts/contacts_screen.h"
#include "app/routes/contacts.h"
#include "app/state/calls/group_call_session.h"
#include "calls_fixture.h"
#include "tdlib_ex/td_api.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace norvel::testing::calls_fixture {

inline constexpr std::int64_t kCallId = 91;

// Every right is off unless a test names it. Designated initialisers must follow the order of the
// fields, so moving one breaks the tests that set several.
struct Rights {
  bool owned = false;
  bool manage = false;
  bool toggleMessages = false;
  bool messagesAllowed = false;
  bool toggleMute = false;
  bool muteNew = false;
  bool send = false;
  bool deleteAll = false;
  // Becomes the call's `recordDuration`: at 0 the menu offers to start a recording, at 12 to stop
  // it.
  std::int64_t recording = 0;
  std::int64_t price = 0;
};

// Returns a new object each time, so a test can hand the session a second call with other rights.
// Title and link are fixed because tests compare them with what is sent or shared.
inline std::shared_ptr<const td_api::GroupCall> groupCall(const Rights& r) {
  auto call = std::make_shared<td_api::GroupCall>();
  call->id = kCallId;
  call->title = "Oila suhbati";
  call->inviteLink = "https://t.me/call/abc";
  call->isOwned = r.owned;
  call->canBeManaged = r.manage;
  call->canToggleAreMessagesAllowed = r.toggleMessages;
  call->areMessagesAllowed = r.messagesAllowed;
  call->canToggleMuteNewParticipants = r.toggleMute;
  call->muteNewParticipants = r.muteNew;
  call->canSendMessages = r.send;
  call->canDeleteMessages = r.deleteAll;
  call->recordDuration = r.recording;
  call->paidMessageStarCount = r.price;
  return call;
}

// `deletable` is a right on this one message, separate from `Rights::deleteAll`, which belongs to
// the whole call.
inline std::shared_ptr<const td_api::GroupCallMessage> textMessage(std::int64_t id, std::int64_t sender,
                                                                   std::string text, std::int64_t stars = 0,
                                                                   bool deletable = false) {
  auto message = std::make_shared<td_api::GroupCallMessage>();
  message->messageId = id;
  message->senderId = std::make_shared<td_api::MessageSenderUser>(sender);
  auto formatted = std::make_shared<td_api::FormattedText>();
  formatted->text = std::move(text);
  message->text = formatted;
  message->paidMessageStarCount = stars;
  message->canBeDeleted = deletable;
  return message;
}

struct SessionWindowOptions {
  Rights rights;
  // 0: a conference call.
  std::int64_t chatId = kGroup;
  std::function<void(si::TdStandIn&)> script;
  // What the contacts picker gives back; nothing: it was left.
  std::optional<std::vector<std::int64_t>> pick;
  const char* language = "en";
  bool dark = false;
  QSize size = {420, 860};
};

// A page on a session of the stand-in account, not joined.
struct SessionWindow : ScreenWindow {
  explicit SessionWindow(SessionWindowOptions options)
      : ScreenWindow(
            {.language = options.language,
             .dark = options.dark,
             .size = options.size,
             .account = calls_fixture::account(),
             .destinations =
                 [pick = options.pick](DestinationTable& table) {
                   // Answers the picker's route with the test's choice. The lambda keeps its own
                   // copy of `pick`, because `options` ends with the constructor.
                   table.add<routes::contacts::PickMany>([pick](RouteRequest<routes::contacts::PickMany>) { return picked(pick); });
                 },
             .script = std::move(options.script)}) {
    // Only `script` was moved out of `options` above, so `chatId` and `rights` can still be read
    // here.
    session = std::make_shared<calls::GroupCallSession>(*account, options.chatId, groupCall(options.rights),
                                                        calls::CallMedia{});
    screen = push(new QWidget);
    settle();
  }
  explicit SessionWindow(Rights rights, std::int64_t chatId = kGroup, std::function<void(si::TdStandIn&)> script = {})
      : SessionWindow(SessionWindowOptions{.rights = rights, .chatId = chatId, .script = std::move(script)}) {}
  ~SessionWindow() {
    // The widgets on the page use the session, so they are destroyed before it is disposed.
    window.reset();
    session->dispose();
  }
  std::shared_ptr<calls::GroupCallSession> session;
  QWidget* screen = nullptr;
};

}  // namespace norvel::testing::calls_fixture
