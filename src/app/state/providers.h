#pragma once

#include "app/state/account_slots.h"
#include "app/state/holder_container.h"
#include "app/state/settings_notifier.h"
#include "app/state/shell_inputs.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The state holders through which every screen reads the account of the active slot and the
// shell's own state. Each is a definition; values live in the ProviderContainer the root view
// owns. The inputs built elsewhere come in through four root overrides:
//   credentialsStoreProvider  the credentials store (load / save)
//   accountStarterProvider    TelegramAccount::start
//   shellSettingsProvider     the settings fields the shell reads
//   accountSlotsProvider      the account slots (StoredAccountSlotsNotifier in main)
namespace norvel {

// ---- inputs -------------------------------------------------------------------------------

struct CredentialsStore {
  std::function<QCoro::Task<std::optional<TelegramCredentials>>()> load;
  std::function<QCoro::Task<void>(TelegramCredentials)> save;
};
extern const Provider<std::shared_ptr<CredentialsStore>> credentialsStoreProvider;
extern const Provider<AccountStarter> accountStarterProvider;
extern const Provider<ShellSettings> shellSettingsProvider;
// The key-value preference store is sharedPreferencesProvider (settings_notifier.h).

// The account slots (account_slots.h); main installs the stored notifier.
extern const NotifierProvider<AccountSlotsNotifier> accountSlotsProvider;

// ---- the account's life -------------------------------------------------------------------

// The credentials, or none (none stored, or loading them failed).
class CredentialsNotifier : public AsyncNotifier<std::optional<TelegramCredentials>> {
 public:
  // Stores the credentials, then makes them the value.
  QCoro::Task<void> save(TelegramCredentials credentials);

 protected:
  QCoro::Task<std::optional<TelegramCredentials>> build(Ref ref) override;

 private:
  Ref ref_;
};
extern const AsyncNotifierProvider<CredentialsNotifier> credentialsProvider;

// The account of the active slot: none without credentials; restarted (the previous one
// disposed first) when the credentials or the active slot change; the slot is removed when
// the account's authorization state becomes closed.
extern const AsyncProvider<std::shared_ptr<Account>> telegramProvider;
// The ready account; reading it while there is none fails with the StateError
// "Telegram account is not ready".
extern const Provider<std::shared_ptr<Account>> accountProvider;
// The account's AuthorizationState; null while there is no account or no state yet.
extern const Provider<td_api::TdObjectPtr> authStateProvider;

// ---- derived views of the account ---------------------------------------------------------

extern const Provider<td_api::TdObjectPtr> meProvider;
extern const Provider<std::int64_t> usersRevisionProvider;
extern const Family<std::int64_t, Provider<td_api::TdObjectPtr>> userProvider;
extern const Family<std::int64_t, Provider<td_api::TdObjectPtr>> chatProvider;
// Chat-list keys: "main", "archive", "folder:" and an id, "hidden", and the chat-type tabs
// "type:private", "type:group", "type:channel", "type:bot", "type:unread".
extern const Family<QString, Provider<std::vector<td_api::TdObjectPtr>>> chatListProvider;
extern const Family<QString, Provider<int>> unreadCountProvider;
extern const Provider<std::vector<td_api::TdObjectPtr>> foldersProvider;
extern const Provider<td_api::TdObjectPtr> connectionStateProvider;
extern const Provider<std::vector<td_api::TdObjectPtr>> storyFeedProvider;
// Streams of one file: the cached File (null when not cached), then every update. fileProvider
// also starts a download when the file is not complete. Released when nothing reads them.
extern const Family<std::int32_t, StreamProvider<td_api::TdObjectPtr>> fileProvider;
extern const Family<std::int32_t, StreamProvider<td_api::TdObjectPtr>> fileStateProvider;

// ---- local --------------------------------------------------------------------------------

// The chat the chat screen shows, or none.
class OpenChatNotifier : public Notifier<std::optional<std::int64_t>> {
 public:
  ~OpenChatNotifier() override;
  void set(std::optional<std::int64_t> chatId) { setState(chatId); }
  // At the end of the current turn: clears the value if it is still `chatId`.
  void close(std::int64_t chatId);

 protected:
  std::optional<std::int64_t> build(Ref&) override { return std::nullopt; }

 private:
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
extern const NotifierProvider<OpenChatNotifier> openChatProvider;

// Ties the computing holder to `observable` (an Observable or a Counter): the holder is
// invalidated when it changes, the listener goes when the computation is disposed; returns
// the current value.
template <typename O>
auto watchListenable(Ref& ref, O& observable) -> std::decay_t<decltype(observable.value())> {
  auto subscription = std::make_shared<Subscription>(
      observable.listen([ref](const auto&) { ref.invalidateSelf(); }));
  ref.onDispose([subscription] { subscription->cancel(); });
  return observable.value();
}

// Whether a chat belongs to a chat-type tab ("type:" keys; other "type:" keys match all).
bool matchesChatType(const Account& account, const td_api::TdObject& chat, const QString& key);

}  // namespace norvel
