#pragma once

#include "app/core/ids.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

class QWidget;

namespace norvel {

class TelegramAccount;

// Tools the chat menu runs for the open chat. Each takes the view that asks, the signed-in
// account and the chat id; requests go through guard (a TDLib failure is shown and ends the
// tool) and every step after a wait stops when the view is no longer shown. UI thread.

// Imports an export of another messenger's chat: the file dialog (several files of any type,
// local files only), the first file whose name ends in ".txt" in any case as the export (none:
// "import_need_txt"), its first bytes for TDLib's format check ("import_unknown_format"), the
// confirmation with the exported chat's name and TDLib's text, then "import_started",
// ImportMessages with the other files attached in the order chosen, and "import_done".
QCoro::Task<void> importChatHistory(QWidget* context, std::shared_ptr<TelegramAccount> account, ChatId chatId);

// The export among the chosen paths (the first ".txt" in any case), or nothing.
std::optional<QString> exportFileOf(const QStringList& paths);
// The text TDLib checks the format of: the first `limit` bytes of the file as UTF-8, a cut or
// malformed sequence becoming U+FFFD; nothing when the file cannot be read.
std::optional<QString> exportHead(const QString& path, qint64 limit = 1024);

// Adds a note to the chat that goes to nobody, shown as the user's own message (an empty note
// adds nothing).
QCoro::Task<void> addLocalNote(QWidget* context, std::shared_ptr<TelegramAccount> account, ChatId chatId);

// The chat's recent location messages (at most 50) in a sheet, newest first as TDLib gives
// them, or "live_locations_empty"; the id of the one tapped, nothing when dismissed.
QCoro::Task<std::optional<MessageId>> pickLiveLocation(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                                       ChatId chatId);

}  // namespace norvel
