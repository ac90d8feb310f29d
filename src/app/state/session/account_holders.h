#pragma once

#include "app/state/holder_container.h"
#include "app/state/providers.h"
#include "app/state/shell_inputs.h"
#include "app/state/telegram/telegram_account.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The signed-in account as every screen reads it: the TelegramAccount of the active slot and
// the holders derived from its caches, each giving the generated TDLib classes themselves.
// Values live in the ProviderContainer the root view owns; main installs the starter.
//
//   watch(accountProvider)            the ready TelegramAccount (StateError while there is none)
//   watch(chatProvider(id))           its cached Chat, recomputed when the chat or a user changes
//   watch(chatListProvider("main"))   the chats of a list, in display order
//
// Requests go through the request families (src/app/state/actions/) with `guard`; a screen
// never writes the account's caches.
namespace norvel {

// Starts the account of a slot (TelegramAccount::start, shared).
using AccountStarter = std::function<QCoro::Task<std::shared_ptr<TelegramAccount>>(
    int slot, TelegramCredentials credentials, QString localeCode)>;
// The starter main installs: TelegramAccount::start with `environment`.
AccountStarter accountStarter(AccountEnvironment environment);
extern const Provider<AccountStarter> accountStarterProvider;

// ---- the account's life -------------------------------------------------------------------

// The account of the active slot: none without credentials; restarted (the previous one
// disposed first) when the credentials or the active slot change; the slot is removed when
// the account's authorization state becomes closed.
extern const AsyncProvider<std::shared_ptr<TelegramAccount>> telegramProvider;
// The ready account; reading it while there is none fails with NotReady (a StateError)
// "Telegram account is not ready", which a ViewWatch waits out.
extern const Provider<std::shared_ptr<TelegramAccount>> accountProvider;
// The slot of the ready account; StateError while there is none.
extern const Provider<int> readySlotProvider;
// The account's AuthorizationState; null while there is no account or no state yet.
extern const Provider<std::shared_ptr<const td_api::AuthorizationState>> authStateProvider;
// Keeps the account's ghost mode (TelegramAccount::setGhostMode) equal to the settings' field,
// at once and on every change, until the subscription goes; telegramProvider does it for every
// account it starts, before anything can send. A container without the preference store
// leaves the account as it is.
[[nodiscard]] ProviderContainer::Subscription followGhostMode(ProviderContainer& container,
                                                              std::weak_ptr<TelegramAccount> account);

// ---- derived views of the account ---------------------------------------------------------

extern const Provider<std::shared_ptr<const td_api::User>> meProvider;
extern const Provider<std::int64_t> usersRevisionProvider;
extern const Family<std::int64_t, Provider<std::shared_ptr<const td_api::User>>> userProvider;
extern const Family<std::int64_t, Provider<std::shared_ptr<const td_api::Chat>>> chatProvider;
// Chat-list keys: "main", "archive", "folder:" and an id, "hidden", and the chat-type tabs
// "type:private", "type:group", "type:channel", "type:bot", "type:unread".
extern const Family<QString, Provider<ChatListSnapshot>> chatListProvider;
// The chats chatListProvider(key) gives, read now as plain pointers (ChatListing): the
// account's own list when nothing is left out of it, with no list made; else the provider's.
// Fails as reading accountProvider does while there is no ready account.
ChatListing readChatListing(ProviderContainer& container, const QString& key);
extern const Family<QString, Provider<int>> unreadCountProvider;
extern const Provider<std::vector<std::shared_ptr<const td_api::ChatFolderInfo>>> foldersProvider;
extern const Provider<std::shared_ptr<const td_api::ConnectionState>> connectionStateProvider;
extern const Provider<std::vector<std::shared_ptr<const td_api::ChatActiveStories>>> storyFeedProvider;
// Streams of one file: the cached File (null when not cached), then every update. fileProvider
// also starts a download when the file is not complete. Released when nothing reads them.
extern const Family<std::int32_t, StreamProvider<std::shared_ptr<const td_api::File>>> fileProvider;
extern const Family<std::int32_t, StreamProvider<std::shared_ptr<const td_api::File>>> fileStateProvider;

// Whether a chat belongs to a chat-type tab ("type:" keys; other "type:" keys match all).
bool matchesChatType(TelegramAccount& account, const td_api::Chat& chat, const QString& key);

}  // namespace norvel
