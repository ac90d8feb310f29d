#pragma once

#include "app/routes/home.h"
#include "app/widgets/destinations.h"
#include "app/widgets/icons.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QWidget;

namespace norvel {

class TelegramAccount;

// What a chat's menu shows, taken once when it opens from the chat value the row was built
// with; a change of the chat while the menu is open changes neither the entries nor what
// they do.
struct ChatMenuState {
  bool pinned = false;  // in the row's own list
  bool muted = false;
  bool archived = false;
  bool unread = false;   // unread messages left after ghost reading, or the unread mark
  bool hidden = false;   // among the user's hidden chats
  bool folders = false;  // the account has folders and a folder picker is installed
  enum class Removal { Delete, LeaveChannel, LeaveGroup } removal = Removal::Delete;
};
ChatMenuState chatMenuState(TelegramAccount& account, const td_api::Chat& chat, const td_api::ChatList& list,
                            const std::vector<std::int64_t>& hiddenChatIds, bool folderPicker);

// One entry of the menu: what it answers ("pin", "mute", "archive", "folder", "hide", "read",
// "delete"), its label's text key and its glyph.
struct ChatMenuEntry {
  QString answer;
  QString labelKey;
  Icon icon;
  bool outlined = false;
  bool destructive = false;
};
// The entries for `state`, top to bottom.
std::vector<ChatMenuEntry> chatMenuEntries(const ChatMenuState& state);

// The menu of one chat row (a held press, a right click or the context-menu key on the row):
// a bottom sheet of the entries, then the chosen action against the account or the settings,
// each request through guard. `context` is the row's list view: when it is no longer shown
// after the sheet (or after the delete confirmation), nothing happens. Completes when the
// action is over, at once when the sheet is dismissed. UI thread; never throws a TDLib failure.
QCoro::Task<void> showChatActions(QWidget* context, std::shared_ptr<const td_api::Chat> chat,
                                  std::shared_ptr<const td_api::ChatList> list);

// The menu of a chat row (routes::home::ChatActions) that every chat row opens.
QCoro::Task<void> runChatActions(RouteRequest<routes::home::ChatActions> request);

}  // namespace norvel
