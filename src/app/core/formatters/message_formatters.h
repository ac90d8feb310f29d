#pragma once

#include "tdlib_ex/td_api.h"

#include <QString>

#include <optional>

namespace norvel {

class AccountLookup;
class Clock;
class Strings;

// The one-line texts of chats and messages wherever the full view has no room: chat titles
// and subtitles, message previews, service texts and the "typing" line. They read the
// account's caches through AccountLookup and take every word from the Strings given; a
// missing cache entry gives an empty name, never a failure. UI thread.

// "Saved Messages", the local name, the title, or "Deleted Account".
QString chatTitle(const td_api::Chat& chat, const AccountLookup& account, const Strings& strings);
// The user's own trimmed name for the chat, kept under "name" in its client data.
std::optional<QString> localChatName(const td_api::Chat& chat);
// The user's presence in a private chat, else the member or subscriber count.
QString chatSubtitle(const td_api::Chat& chat, const AccountLookup& account, const Strings& strings,
                     const Clock& clock);

// The preview of the content kinds that have one; nothing for service and unknown kinds.
std::optional<QString> contentPreview(const td_api::MessageContent* content, const Strings& strings);
// The text of a service message ("Ann joined the group"); nothing for other kinds.
std::optional<QString> serviceMessageText(const td_api::Message& message, const AccountLookup& account,
                                          const Strings& strings);
bool isServiceMessage(const td_api::Message& message);
// The text of a text message or the caption of a media message; empty for the rest.
QString messageText(const td_api::Message& message);
// The content preview, else the service text, else the "unsupported" text.
QString messagePreview(const td_api::Message& message, const AccountLookup& account, const Strings& strings);
// "typing…", "Ann typing…" or "2 people are typing…"; nothing while nobody acts.
std::optional<QString> chatActionText(const td_api::Chat& chat, const AccountLookup& account, const Strings& strings);

}  // namespace norvel
