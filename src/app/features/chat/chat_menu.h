#pragma once

#include "app/core/ids.h"
#include "app/features/chat/message_glyphs.h"
#include "app/features/chat/pick_menu.h"
#include "app/routes/chat.h"
#include "app/widgets/destinations.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QMenu>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace norvel {

class ProviderContainer;
class TelegramAccount;

// What the chat menu is built from, taken from the chat as the screen holds it when the menu
// opens.
struct ChatMenuFacts {
  bool muted = false;
  bool callable = false;           // a person (not a bot, not Saved Messages) of a private or secret chat
  bool canStartVideoChat = false;  // no video chat runs and the account may manage them
  bool savedMessages = false;
  bool group = false;  // a basic group or a supergroup that is no channel
  bool channel = false;
  bool silent = false;        // the chat's default_disable_notification
  bool canUnpinAll = false;   // a pinned message is shown and the account may unpin
  bool scheduled = false;     // has_scheduled_messages
  bool privateKind = false;   // private, secret or no longer joined: "delete_chat", else "leave"
  bool canSend = false;       // the account may send messages in the chat
  std::set<QString> screens;  // the side screens registered (names of routes/chat.h)
};
ChatMenuFacts chatMenuFacts(ProviderContainer& container, TelegramAccount& account, const td_api::Chat& chat,
                            bool pinnedShown);

// One entry: the action key, its label's text key, its glyph; a chevron after the label (the
// mute entry while there is a duration to pick); destructive entries in the error colour.
struct ChatMenuEntry {
  QString value;
  QString label;
  MessageGlyph icon = MessageGlyph::Search;
  bool chevron = false;
  bool destructive = false;
  bool outlined = false;
  bool operator==(const ChatMenuEntry&) const = default;
};
// The entries top to bottom; a divider follows the first.
std::vector<ChatMenuEntry> chatMenuEntries(const ChatMenuFacts& facts);

// The popup of the chat menu: 48-px entries (a 22-px glyph in the entry's colour, else the
// hint colour, a 16-px gap, the label, the chevron at 20 px in the hint colour), a 16-px
// divider after the first entry, kept inside the window and under its anchor. Choosing an
// entry closes it with the entry's value. Owned by its parent; deleted when closed. UI thread.
class ChatMenu final : public PickMenu {
 public:
  static constexpr int kEntryHeight = 48;
  static constexpr int kDividerHeight = 16;
  static constexpr int kMinWidth = 240;
  static constexpr int kMaxWidth = 340;

  // `dividerAfterFirst`: the chat menu's divider after its first entry.
  ChatMenu(QWidget* parent, const std::vector<ChatMenuEntry>& entries, bool dividerAfterFirst = true);
  // Shows the menu under `anchor` (its right edges aligned, moved to stay inside the window)
  // and gives the chosen value, or nothing when dismissed.
  QCoro::Task<std::optional<QString>> pick(QWidget* anchor);
};

// Private and secret chats.
bool isPrivateChat(const td_api::Chat& chat);
// Private and secret chats; else the creator and administrators; else the chat's permission.
bool canUnpinAll(const TelegramAccount& account, const td_api::Chat& chat);
// The other user of a private or secret chat who is no bot, unless it is Saved Messages.
std::optional<UserId> callableUser(const TelegramAccount& account, const td_api::Chat& chat);

// The first second of `day` and its last one (23:59:59), local time, in Unix seconds.
std::int64_t dayStart(QDate day);
std::int64_t dayEnd(QDate day);

// What the chat bar's buttons open: the menu of the chat screen that `request.from` sits in,
// placed at `request.from` (nothing when it sits in none, or in another chat's); the voice and
// video call choice for the route's user (nothing for a user the account does not know).
QCoro::Task<void> runChatMenu(RouteRequest<routes::chat::Menu> request);
QCoro::Task<void> runCallOptions(RouteRequest<routes::chat::CallOptions> request);

// Registers what the chat bar's buttons open: the chat menu (routes::chat::Menu, showChatMenu
// of chat_menu_actions.h) and the call options of the chat's person (routes::chat::CallOptions).
// The chat screen shows each button only while its route is there.
void addChatMenuDestinations(DestinationTable& table);

}  // namespace norvel
