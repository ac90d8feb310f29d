#pragma once

#include "app/core/notifications.h"
#include "app/state/session/session_scope.h"

#include <QString>

#include <memory>
#include <optional>

namespace norvel {

class Strings;
class TelegramAccount;

// The title of `chat` as the chat list shows it ("Saved Messages", the user's own name for
// the chat, the title, "Deleted Account"), in the language `localeCode`, over the signed-in
// `account`; empty when the object is no chat.
QString sessionChatTitle(const TelegramAccount& account, const td_api::TdObject& chat, const QString& localeCode);

// The notification of `message` over the signed-in `account`, in the texts of `strings`:
// the chat's title as the chat list shows it; with `preview`, the message's preview as the
// chat list shows it (in groups after the sender's name), else the neutral "new message"
// text; the chat photo's local file when it is downloaded. Nothing for an object that is no
// message or a chat that is not cached.
std::optional<MessageNotification> describeNotification(const TelegramAccount& account, const td_api::TdObject& message,
                                                        bool preview, const Strings& strings);

// The session scope's services as the program runs them: defaultSessionServices, with the
// chat titles of the quarantine journal from sessionChatTitle over the container's account,
// the live-location service's id changes, the push service (which does nothing on this
// desktop) and the process's message notifier, showing describeNotification in the
// settings' language. The gallery auto-save needs the window's gallery and is added by the
// entry point; the call service stays a CallService that calls nothing.
std::shared_ptr<SessionServices> programSessionServices(Ref& ref);
// The same on the message notifier `notifier`, which must outlive the services.
std::shared_ptr<SessionServices> programSessionServicesOn(Ref& ref, MessageNotifier& notifier);

}  // namespace norvel
