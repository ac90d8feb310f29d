#pragma once

#include "app/state/session/session_scope.h"

#include <QString>

#include <memory>

namespace norvel {

class TelegramAccount;

// The title of `chat` as the chat list shows it ("Saved Messages", the user's own name for
// the chat, the title, "Deleted Account"), in the language `localeCode`, over the signed-in
// `account`; empty when the object is no chat.
QString sessionChatTitle(const TelegramAccount& account, const td_api::TdObject& chat, const QString& localeCode);

// The session scope's services as the program runs them: defaultSessionServices, with the
// chat titles of the quarantine journal from sessionChatTitle over the container's account,
// the live-location service's id changes, and the push and notification services (which do
// nothing on this desktop). The gallery auto-save needs the window's gallery and is added by
// the entry point; the call service stays a CallService that calls nothing.
std::shared_ptr<SessionServices> programSessionServices(Ref& ref);

}  // namespace norvel
