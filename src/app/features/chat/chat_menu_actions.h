#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <optional>

class QWidget;

namespace norvel {

class ChatMenu;
class ChatScreenHost;

// What the chat menu's keys do, for the chat of a ChatScreenHost: the menu's model and popup
// are chat_menu.h's. Every request goes through guard, and every step after a wait goes on
// only while the host's widget is shown. UI thread only.

// The chat menu of `host`: the popup under `anchor`, then onMenu with the chosen key.
QCoro::Task<void> showChatMenu(ChatScreenHost* host, QWidget* anchor);
// The menu on screen of `host`, or null.
ChatMenu* openChatMenu(ChatScreenHost* host);
// Carries out one chat menu key for the host's chat (unknown keys do nothing).
QCoro::Task<void> onMenu(ChatScreenHost* host, QString key);

// The mute sheet: 3600, 28800, 172800 or 2147483647 seconds, nothing when dismissed.
QCoro::Task<std::optional<std::int64_t>> pickMuteDuration(QWidget* context);
// Jumps to the chat's oldest message (GetChatHistory from message 1, offset -1, limit 1).
QCoro::Task<void> jumpToFirst(ChatScreenHost* host);

}  // namespace norvel
