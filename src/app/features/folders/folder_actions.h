#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QWidget;

namespace norvel {

class TelegramAccount;

// What a chat-list tab's menu offers, top to bottom: "mark_all_read" and "pinned_reorder" for
// the main list and every folder, then "edit_folder", "folder_new_chats" and "delete_folder"
// for a folder. Empty for every other key (the archive, the hidden chats, the type tabs).
std::vector<QString> folderMenuEntries(const QString& listKey);

// The plain name of the account's folder `folderId`; nothing when the folder is not listed.
std::optional<QString> folderNameOf(const TelegramAccount& account, std::int64_t folderId);

// The tab menu of the list `listKey`, shown as `title`: a bottom sheet of folderMenuEntries, then
// the chosen action (awaited): reading the whole list, the pinned order page, the folder's
// editor, its new chats or its deletion. Nothing for a key without entries. Requests go through
// guard; when `context` is no longer shown after a wait, the action ends silently. UI thread.
QCoro::Task<void> showFolderMenu(QWidget* context, std::shared_ptr<TelegramAccount> account, QString listKey,
                                 QString title);

// Deletes the folder after a dialog titled "delete_folder" that shows `title` and, when TDLib
// names chats of the folder that may be left, an unchecked box "folder_leave_chats" to leave
// them too (a failure of that question only leaves the box out). Sent only on "delete".
QCoro::Task<void> deleteChatFolder(QWidget* context, std::shared_ptr<TelegramAccount> account, std::int64_t folderId,
                                   QString title);

// The chats that joined a shared folder since it was added: "folder_new_chats_none" when there
// are none, else a sheet (at most 70 % of the window high) with every chat checked; its
// "folder_join_chats" adds the checked ones, in the order they were checked, and shows "done".
QCoro::Task<void> addFolderNewChats(QWidget* context, std::shared_ptr<TelegramAccount> account, std::int64_t folderId);

// The folder picker of a chat's menu: the folders TDLib offers for the chat (never the main
// list or the archive) in a sheet, then the chat added to the chosen one with the toast
// "folder_chat_added"; "folder_none_available" and no sheet when TDLib offers none.
QCoro::Task<void> addChatToFolder(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                  std::shared_ptr<const td_api::Chat> chat);

}  // namespace norvel
