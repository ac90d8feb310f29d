#pragma once

#include "app/core/async/subscription.h"
#include "app/state/account_slots.h"
#include "app/state/holder_container.h"
#include "app/state/settings_notifier.h"
#include "app/state/shell_inputs.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The shell's own state holders: the credentials, the settings fields the shell reads, the
// account slots and the open chat. Each is a definition; values live in the ProviderContainer
// the root view owns. The holders of the signed-in account itself are in
// session/account_holders.h. The inputs built elsewhere come in through three root overrides:
//   credentialsStoreProvider  the credentials store (load / save)
//   shellSettingsProvider     the settings fields the shell reads
//   accountSlotsProvider      the account slots (StoredAccountSlotsNotifier in main)
namespace norvel {

// ---- inputs -------------------------------------------------------------------------------

struct CredentialsStore {
  std::function<QCoro::Task<std::optional<TelegramCredentials>>()> load;
  std::function<QCoro::Task<void>(TelegramCredentials)> save;
};
extern const Provider<std::shared_ptr<CredentialsStore>> credentialsStoreProvider;
extern const Provider<ShellSettings> shellSettingsProvider;
// The key-value preference store is sharedPreferencesProvider (settings_notifier.h).

// The account slots (account_slots.h); main installs the stored notifier.
extern const NotifierProvider<AccountSlotsNotifier> accountSlotsProvider;

// ---- the credentials ----------------------------------------------------------------------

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
  auto subscription = std::make_shared<Subscription>(observable.listen([ref](const auto&) { ref.invalidateSelf(); }));
  ref.onDispose([subscription] { subscription->cancel(); });
  return observable.value();
}

}  // namespace norvel
