#pragma once

// The kinds of chat a row of the chat list opens, for benchmarks that walk the fixture account's
// chats kind by kind.

#include "app/state/telegram/telegram_account.h"
#include "tdlib_ex/td_api.h"

namespace norvel::bench {

enum class ChatKind { Saved, Person, Bot, Secret, BasicGroup, Supergroup, Channel, Forum };

inline const char* nameOf(ChatKind kind) {
  switch (kind) {
    case ChatKind::Saved:
      return "saved";
    case ChatKind::Person:
      return "person";
    case ChatKind::Bot:
      return "bot";
    case ChatKind::Secret:
      return "secret";
    case ChatKind::BasicGroup:
      return "basic group";
    case ChatKind::Supergroup:
      return "supergroup";
    case ChatKind::Channel:
      return "channel";
    case ChatKind::Forum:
      return "forum";
  }
  return "?";
}

// A forum counts as one only where it is shown as topics (its row then opens the topics).
inline ChatKind kindOf(const TelegramAccount& account, const td_api::Chat& chat) {
  const td_api::ChatType* type = chat.type.get();
  if (dynamic_cast<const td_api::ChatTypeSecret*>(type)) return ChatKind::Secret;
  if (dynamic_cast<const td_api::ChatTypeBasicGroup*>(type)) return ChatKind::BasicGroup;
  if (const auto* group = dynamic_cast<const td_api::ChatTypeSupergroup*>(type)) {
    if (group->isChannel) return ChatKind::Channel;
    return account.isForum(chat) && chat.viewAsTopics ? ChatKind::Forum : ChatKind::Supergroup;
  }
  if (account.isSavedMessages(chat)) return ChatKind::Saved;
  if (const auto* person = dynamic_cast<const td_api::ChatTypePrivate*>(type)) {
    const auto user = account.users.value(person->userId);
    if (user && dynamic_cast<const td_api::UserTypeBot*>(user->type.get())) return ChatKind::Bot;
  }
  return ChatKind::Person;
}

}  // namespace norvel::bench
