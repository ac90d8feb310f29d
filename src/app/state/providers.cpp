/*
 * Defines the shell's holders for the credentials, the settings it reads, the account slots and
 * the open chat. The credentials holder loads and saves through the store that
 * credentialsStoreProvider supplies, so that provider must be overridden first. A failed load ends
 * as no credentials, not as an error.
 */
#include "app/state/providers.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/end_of_turn_queue.h"
#include "app/core/async/state_error.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"

#include <algorithm>

namespace norvel {

// ---- inputs -------------------------------------------------------------------------------

const Provider<std::shared_ptr<CredentialsStore>> credentialsStoreProvider(
    "credentialsStoreProvider", [](Ref&) -> std::shared_ptr<CredentialsStore> {
      throw StateError("credentialsStoreProvider is overridden in main()");
    });

const Provider<ShellSettings> shellSettingsProvider("shellSettingsProvider", [](Ref&) { return ShellSettings(); });

const NotifierProvider<AccountSlotsNotifier> accountSlotsProvider("accountSlotsProvider");

// ---- the account's life -------------------------------------------------------------------

QCoro::Task<std::optional<TelegramCredentials>> CredentialsNotifier::build(Ref ref) {
  ref_ = ref;
  try {
    auto store = ref.read(credentialsStoreProvider);
    co_return co_await store->load();
  } catch (...) {
    debugLog("credentials unavailable: " + failureText(std::current_exception()));
    co_return std::nullopt;
  }
}

QCoro::Task<void> CredentialsNotifier::save(TelegramCredentials credentials) {
  auto store = ref_.container().read(credentialsStoreProvider);
  auto saving = store->save(credentials);
  co_await saving;
  // Reached only once the store has saved: a failure leaves at the co_await and the old value
  // stays.
  setValue(credentials);
}

const AsyncNotifierProvider<CredentialsNotifier> credentialsProvider("credentialsProvider");

// ---- local --------------------------------------------------------------------------------

OpenChatNotifier::~OpenChatNotifier() { *alive_ = false; }

void OpenChatNotifier::close(std::int64_t chatId) {
  std::weak_ptr<bool> alive = alive_;
  // The notifier may be destroyed before the turn ends, so the queued call checks `alive` before
  // it touches `this`.
  atEndOfTurn([this, alive, chatId] {
    auto locked = alive.lock();
    if (!locked || !*locked) return;
    // If set(8) follows close(5) in the same turn, the value is 8 by now and stays.
    if (state() == chatId) setState(std::nullopt);
  });
}

const NotifierProvider<OpenChatNotifier> openChatProvider("openChatProvider");

}  // namespace norvel
