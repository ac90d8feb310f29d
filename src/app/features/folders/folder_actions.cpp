/*
 * Runs the actions on chat folders: a tab's menu, deleting a folder, taking in its new chats and
 * adding a chat to one. The flows share a shape: gather what can be offered, show a sheet or
 * dialog, and send the change only after a choice. The menu hands over to the deletion and
 * new-chats flows and awaits them. Each flow owns a share of the account and watches the view
 * through a QPointer, so after a wait it can tell that the view is gone and stop.
 */
#include "app/features/folders/folder_actions.h"

#include "app/core/async/task_helpers.h"
#include "app/features/chat/message_glyphs.h"
#include "app/features/folders/folder_destinations.h"
#include "app/features/folders/folder_icon.h"
#include "app/features/folders/folder_lists.h"
#include "app/routes/folders.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/telegram/chat_list_keys.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/destinations.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/sheet_row.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvel {

namespace {

namespace folder_glyph {
inline constexpr Icon Edit = Icon::Compose;
inline constexpr Icon PersonAdd = Icon::PersonAdd;
}  // namespace folder_glyph

// The key serves as text key, as the row's object name and as the value the sheet returns, so
// showFolderMenu's comparisons must change with it.
struct MenuEntry {
  const char16_t* key;
  MessageGlyph glyph;
  bool destructive;
};

// The order is the order on screen, and the position matters: the first two entries are also the
// main list's whole menu, so an entry for folders only must come after them.
constexpr MenuEntry kMenu[] = {{u"mark_all_read", MessageGlyph::DoneAll, false},
                               {u"pinned_reorder", MessageGlyph::PushPin, false},
                               {u"edit_folder", folder_glyph::Edit, false},
                               {u"folder_new_chats", folder_glyph::PersonAdd, false},
                               {u"delete_folder", MessageGlyph::Delete, true}};

// Nothing for a list that is not a folder, such as the main list.
std::optional<std::int64_t> folderIdOf(const td_api::ChatList& list) {
  if (const auto* folder = td_api::as<td_api::ChatListFolder>(&list)) return folder->chatFolderId;
  return std::nullopt;
}

QString nameText(const td_api::ChatFolderName* name) {
  return name && name->text ? QString::fromStdString(name->text->text) : QString();
}

}  // namespace

// "main" gives the first two entries of kMenu, "folder:7" all five, any other key none. Only the
// prefix is tested here; showFolderMenu parses the rest of the key.
std::vector<QString> folderMenuEntries(const QString& listKey) {
  const bool folder = listKey.startsWith(QStringLiteral("folder:"));
  if (listKey != QStringLiteral("main") && !folder) return {};
  std::vector<QString> entries;
  for (const MenuEntry& entry : kMenu) {
    if (entries.size() == 2 && !folder) break;
    entries.push_back(QString::fromUtf16(entry.key));
  }
  return entries;
}

// A listed folder without a name gives an empty string, an unlisted one nothing, so a caller's
// value_or covers only the second case.
std::optional<QString> folderNameOf(const TelegramAccount& account, std::int64_t folderId) {
  for (const auto& folder : account.chatFolders) {
    if (folder && folder->id == folderId) return nameText(folder->name.get());
  }
  return std::nullopt;
}

// The strings are taken by value because they are used after the sheet's wait, when the caller's
// own may be gone.
QCoro::Task<void> showFolderMenu(QWidget* context, std::shared_ptr<TelegramAccount> account, QString listKey,
                                 QString title) {
  QPointer<QWidget> view(context);
  const std::vector<QString> entries = folderMenuEntries(listKey);
  if (entries.empty() || !account || !view) co_return;
  std::shared_ptr<const td_api::ChatList> list;
  try {
    // A key can have the right prefix and still not parse; the exception then ends the flow before
    // anything is shown.
    list = chatListFromKey(listKey.toStdString());
  } catch (const std::invalid_argument&) {
    co_return;
  }
  const std::optional<std::int64_t> folderId = folderIdOf(*list);
  const Strings strings = stringsOf(view);
  auto* sheet = new SheetColumn(QStringLiteral("folder_menu"));
  // Walks kMenu again, since the entries are only keys and the glyph and the destructive mark are
  // found here.
  for (const MenuEntry& entry : kMenu) {
    const QString key = QString::fromUtf16(entry.key);
    if (std::find(entries.begin(), entries.end(), key) == entries.end()) continue;
    SheetRow* row = sheet->addRow(entry.glyph, strings.t(key), key);
    row->setObjectName(key);
    if (entry.destructive) row->setInk(SheetRow::Ink::Error);
  }
  auto showing = showBottomSheet<QString>(view, sheet);
  const std::optional<QString> choice = co_await showing;
  if (!choice || !isStillShown(view)) co_return;
  TelegramAccount& a = *account;
  if (*choice == u"mark_all_read") {
    auto reading = guard(view, [&] { return a.send(td_api::ReadChatList(list)); });
    co_await reading;
  } else if (*choice == u"pinned_reorder") {
    auto opening = open(view.data(), routes::folders::PinnedOrder{listKey});
    co_await opening;
  } else if (!folderId) {
    // Must stay ahead of the branches below, which dereference folderId; the two above work for
    // the main list as well.
    co_return;
  } else if (*choice == u"edit_folder") {
    auto opening = open(view.data(), routes::folders::Edit{*folderId});
    co_await opening;
  } else if (*choice == u"folder_new_chats") {
    auto adding = addFolderNewChats(view, account, *folderId);
    co_await adding;
  } else if (*choice == u"delete_folder") {
    auto deleting = deleteChatFolder(view, account, *folderId, title);
    co_await deleting;
  }
}

QCoro::Task<void> deleteChatFolder(QWidget* context, std::shared_ptr<TelegramAccount> account, std::int64_t folderId,
                                   QString title) {
  QPointer<QWidget> view(context);
  if (!account) co_return;
  std::vector<std::int64_t> leavable;
  // Asked in a try block and not through guard, because a refusal must not end the deletion:
  // leavable stays empty and the dialog comes without the box.
  try {
    auto asking = account->send(td_api::GetChatFolderChatsToLeave(folderId));
    const auto chats = co_await asking;
    if (chats) leavable = chats->chatIds;
  } catch (...) {
    // Only a TDLib refusal leaves the box out; anything else is a fault of ours.
    if (!asTdFailure(std::current_exception())) throw;
  }
  if (!isStillShown(view)) co_return;
  const Strings strings = stringsOf(view);
  // Shared between the box's handler and this coroutine, which reads it after the dialog has been
  // closed, when the box may no longer exist.
  auto leave = std::make_shared<bool>(false);
  // Stays null when there is nothing to leave; the card then has only its title, text and buttons.
  QWidget* content = nullptr;
  if (!leavable.empty()) {
    content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto* box =
        new SettingsRow(strings.t(u"folder_leave_chats", {{QStringLiteral("n"), QString::number(leavable.size())}}),
                        QString(), SettingsRow::Trailing::Check, content);
    box->setObjectName(QStringLiteral("folder_leave_chats"));
    // The row does not flip by itself here: the handler turns it over and copies the new state
    // into the shared flag.
    box->setHandler([box, leave] {
      box->setOn(!box->isOn());
      *leave = box->isOn();
    });
    column->addWidget(box);
  }
  auto* card = new DialogCard(view, strings.t(u"delete_folder"), title, content);
  card->setObjectName(QStringLiteral("delete_folder_dialog"));
  // The value is a bool because the dialog is awaited as showDialog<bool>. Cancelling gives false
  // and a dialog closed without an answer gives nothing; both end the flow unsent.
  card->addButton(strings.t(u"cancel"), [card] { Navigator::close(card, std::any(false)); })
      ->setObjectName(QStringLiteral("cancel"));
  card->addButton(
          strings.t(u"delete"), [card] { Navigator::close(card, std::any(true)); }, true)
      ->setObjectName(QStringLiteral("confirm"));
  auto showing = showDialog<bool>(view, card);
  const std::optional<bool> answer = co_await showing;
  if (!answer || !*answer || !isStillShown(view)) co_return;
  // All or none: with leavable chats 11 and 12, a checked box sends both, an unchecked one sends
  // an empty list and the account stays in them.
  const std::vector<std::int64_t> leaving = *leave ? leavable : std::vector<std::int64_t>{};
  auto deleting = guard(view, [&] { return account->send(td_api::DeleteChatFolder(folderId, leaving)); });
  co_await deleting;
}

QCoro::Task<void> addFolderNewChats(QWidget* context, std::shared_ptr<TelegramAccount> account, std::int64_t folderId) {
  QPointer<QWidget> view(context);
  if (!account) co_return;
  auto asking = guard(view, [&] { return account->send(td_api::GetChatFolderNewChats(folderId)); });
  const auto chats = co_await asking;
  // The outer test is for a request without a result, the inner one for a null answer.
  if (!chats || !*chats || !isStillShown(view)) co_return;
  const Strings strings = stringsOf(view);
  const std::vector<std::int64_t> ids = (*chats)->chatIds;
  if (ids.empty()) {
    showToast(view, strings.t(u"folder_new_chats_none"));
    co_return;
  }
  // The ids are passed twice, as the chats to list and as the ones checked at the start.
  auto* list = new ChatCheckList(account, ids, ids, strings);
  auto* sheet =
      new ChatCheckSheet(QStringLiteral("folder_new_chats"), list, strings.t(u"folder_join_chats"), 0.7, false);
  auto showing = showBottomSheet<std::vector<std::int64_t>>(view, sheet);
  const std::optional<std::vector<std::int64_t>> added = co_await showing;
  // A dismissed sheet gives no value, and then no request is sent.
  if (!added || !isStillShown(view)) co_return;
  const std::vector<std::int64_t> joining = *added;
  auto processing = guard(view, [&] { return account->send(td_api::ProcessChatFolderNewChats(folderId, joining)); });
  const auto done = co_await processing;
  // The toast needs a successful request as well as a view to show it on.
  if (done && isStillShown(view)) showToast(view, strings.t(u"done"));
}

QCoro::Task<void> addChatToFolder(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                  std::shared_ptr<const td_api::Chat> chat) {
  QPointer<QWidget> view(context);
  if (!account || !chat) co_return;
  const std::int64_t chatId = chat->id;
  auto asking = guard(view, [&] { return account->send(td_api::GetChatListsToAddChat(chatId)); });
  const auto lists = co_await asking;
  if (!lists || !*lists || !isStillShown(view)) co_return;
  std::vector<std::int64_t> candidates;
  // TDLib may also offer lists that are not folders; folderIdOf drops them, and the offered order
  // is kept.
  for (const auto& list : (*lists)->chatLists) {
    if (!list) continue;
    if (const auto id = folderIdOf(*list)) candidates.push_back(*id);
  }
  const Strings strings = stringsOf(view);
  if (candidates.empty()) {
    showToast(view, strings.t(u"folder_none_available"));
    co_return;
  }
  auto* sheet = new SheetColumn(QStringLiteral("folder_picker"));
  for (const std::int64_t id : candidates) {
    QString icon;
    for (const auto& folder : account->chatFolders) {
      if (folder && folder->id == id && folder->icon) icon = QString::fromStdString(folder->icon->name);
    }
    // The offered id may be missing from the account's folder list; the row then shows the number,
    // such as "12", rather than a blank.
    const QString name = folderNameOf(*account, id).value_or(QString::number(id));
    sheet->addRow(static_cast<MessageGlyph>(folderIcon(icon)), name, id)
        ->setObjectName(QStringLiteral("folder_%1").arg(id));
  }
  auto showing = showBottomSheet<std::int64_t>(view, sheet);
  // The type must match the id given to addRow, which is what the sheet hands back.
  const std::optional<std::int64_t> chosen = co_await showing;
  if (!chosen || !isStillShown(view)) co_return;
  const std::int64_t folderId = *chosen;
  auto adding = guard(view, [&] { return ChatActions::addToFolder(*account, chatId, folderId); });
  const auto added = co_await adding;
  if (!added || !isStillShown(view)) co_return;
  // The name is looked up again because the folder list may have changed during the waits; a
  // folder no longer listed gives an empty name.
  showToast(view, strings.t(u"folder_chat_added",
                            {{QStringLiteral("name"), folderNameOf(*account, folderId).value_or(QString())}}));
}

}  // namespace norvel
