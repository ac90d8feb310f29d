#include "app/state/providers.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/end_of_turn_queue.h"
#include "app/core/async/state_error.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"

#include <algorithm>

namespace norvel {

namespace {

using td_api::TdObjectPtr;
using Chats = std::vector<TdObjectPtr>;

// Ends the account; the slot's lease goes when it has closed.
QCoro::Task<void> closeAccount(std::shared_ptr<Account> account, std::shared_ptr<SlotLocks::Lease> lease) {
  auto disposing = account->dispose();
  co_await disposing;
}

bool hidden(const std::vector<std::int64_t>& ids, std::int64_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

// ---- inputs -------------------------------------------------------------------------------

const Provider<std::shared_ptr<CredentialsStore>> credentialsStoreProvider(
    "credentialsStoreProvider", [](Ref&) -> std::shared_ptr<CredentialsStore> {
      throw StateError("credentialsStoreProvider is overridden in main()");
    });

const Provider<AccountStarter> accountStarterProvider("accountStarterProvider", [](Ref&) -> AccountStarter {
  throw StateError("accountStarterProvider is overridden in main()");
});

const Provider<ShellSettings> shellSettingsProvider("shellSettingsProvider",
                                                    [](Ref&) { return ShellSettings(); });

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
  setValue(credentials);
}

const AsyncNotifierProvider<CredentialsNotifier> credentialsProvider("credentialsProvider");

namespace {

// Only the active slot: adding, removing or labelling slots does not restart the account.
const Provider<int> activeSlotProvider("activeSlotProvider",
                                       [](Ref& ref) { return ref.watch(accountSlotsProvider).active; });

}  // namespace

const AsyncProvider<std::shared_ptr<Account>> telegramProvider(
    "telegramProvider", [](Ref ref) -> QCoro::Task<std::shared_ptr<Account>> {
      const std::optional<TelegramCredentials> credentials = co_await ref.watchFuture(credentialsProvider);
      if (!credentials) co_return std::shared_ptr<Account>();
      const int slot = ref.watch(activeSlotProvider);
      // Read once: a change of language does not restart the account.
      const QString localeCode = ref.read(shellSettingsProvider).localeCode;
      const AccountStarter start = ref.read(accountStarterProvider);
      // The slot's previous account may still be closing (a quick switch away and back): its
      // database is opened again only once it has closed. The lease is held until this
      // account has closed too.
      const std::shared_ptr<SlotLocks> locks = ref.read(slotLocksProvider);
      auto acquiring = locks->acquire(slot);
      std::shared_ptr<SlotLocks::Lease> lease = co_await acquiring;
      if (!ref.mounted()) throw ComputationSuperseded();
      // Built apart from the co_await: GCC 12 destroys temporaries of an awaited call twice.
      auto starting = start(slot, *credentials, localeCode);
      std::shared_ptr<Account> account = co_await starting;
      // Disposed first, then the listener removed. A computation superseded while the account
      // was starting runs both at once, so no late account is left running.
      ref.onDispose([account, lease] { spawn(closeAccount(account, lease), "account dispose"); });
      auto listener = std::make_shared<Subscription>();
      ref.onDispose([listener] { listener->cancel(); });
      if (ref.mounted()) {
        *listener = account->authState().listen([ref, slot](const TdObjectPtr& state) {
          if (!state || state->getConstructor() != "authorizationStateClosed" || !ref.mounted()) return;
          spawn(ref.container().notifier(accountSlotsProvider).removeSlot(slot), "remove slot");
        });
      }
      co_return account;
    });

const Provider<std::shared_ptr<Account>> accountProvider("accountProvider", [](Ref& ref) {
  const auto value = ref.watch(telegramProvider);
  if (!value.hasValue() || !value.value()) throw StateError("Telegram account is not ready");
  return value.value();
});

const Provider<TdObjectPtr> authStateProvider("authStateProvider", [](Ref& ref) -> TdObjectPtr {
  const auto value = ref.watch(telegramProvider);
  if (!value.hasValue() || !value.value()) return nullptr;
  return watchListenable(ref, value.value()->authState());
});

// ---- derived views ------------------------------------------------------------------------

const Provider<TdObjectPtr> meProvider("meProvider", [](Ref& ref) {
  auto account = ref.watch(accountProvider);
  watchListenable(ref, account->usersRevision());
  return account->me();
});

const Provider<std::int64_t> usersRevisionProvider("usersRevisionProvider", [](Ref& ref) {
  auto account = ref.watch(accountProvider);
  return watchListenable(ref, account->usersRevision());
});

const Family<std::int64_t, Provider<TdObjectPtr>> userProvider("userProvider", [](const std::int64_t& id) {
  return [id](Ref& ref) {
    auto account = ref.watch(accountProvider);
    watchListenable(ref, account->usersRevision());
    return account->user(id);
  };
});

const Family<std::int64_t, Provider<TdObjectPtr>> chatProvider("chatProvider", [](const std::int64_t& id) {
  return [id](Ref& ref) {
    auto account = ref.watch(accountProvider);
    watchListenable(ref, account->chatRevision(id));
    watchListenable(ref, account->usersRevision());
    return account->chat(id);
  };
});

namespace {

// Only the hidden chat ids of the settings.
const Provider<std::vector<std::int64_t>> hiddenChatIdsProvider(
    "hiddenChatIdsProvider", [](Ref& ref) { return ref.watch(shellSettingsProvider).hiddenChatIds; });

}  // namespace

bool matchesChatType(const Account& account, const td_api::TdObject& chat, const QString& key) {
  if (key == u"type:private") {
    const TdObjectPtr user = account.privateUser(chat);
    return user && !account.isBot(*user);
  }
  if (key == u"type:group") return account.isGroup(chat);
  if (key == u"type:channel") return account.isChannel(chat);
  if (key == u"type:bot") {
    const TdObjectPtr user = account.privateUser(chat);
    return user && account.isBot(*user);
  }
  if (key == u"type:unread") return account.unreadFor(chat) >= 1 || account.isMarkedAsUnread(chat);
  return true;
}

const Family<QString, Provider<Chats>> chatListProvider("chatListProvider", [](const QString& key) {
  return [key](Ref& ref) {
    auto account = ref.watch(accountProvider);
    watchListenable(ref, account->chatListRevision());
    const std::vector<std::int64_t> hiddenIds = ref.watch(hiddenChatIdsProvider);
    Chats out;
    if (key == u"hidden") {
      if (hiddenIds.empty()) return out;
      for (const char* list : {"main", "archive"}) {
        for (const TdObjectPtr& chat : account->chatList(QString::fromLatin1(list))) {
          if (hidden(hiddenIds, account->chatId(*chat))) out.push_back(chat);
        }
      }
      return out;
    }
    const bool tab = key.startsWith(u"type:");
    for (const TdObjectPtr& chat : account->chatList(tab ? QStringLiteral("main") : key)) {
      if (tab && !matchesChatType(*account, *chat, key)) continue;
      if (!hiddenIds.empty() && hidden(hiddenIds, account->chatId(*chat))) continue;
      out.push_back(chat);
    }
    return out;
  };
});

const Family<QString, Provider<int>> unreadCountProvider("unreadCountProvider", [](const QString& key) {
  return [key](Ref& ref) {
    auto account = ref.watch(accountProvider);
    watchListenable(ref, account->foldersRevision());
    return account->unreadInList(key);
  };
});

const Provider<Chats> foldersProvider("foldersProvider", [](Ref& ref) {
  auto account = ref.watch(accountProvider);
  watchListenable(ref, account->foldersRevision());
  return account->chatFolders();
});

const Provider<TdObjectPtr> connectionStateProvider("connectionStateProvider", [](Ref& ref) {
  auto account = ref.watch(accountProvider);
  return watchListenable(ref, account->connectionState());
});

const Provider<Chats> storyFeedProvider("storyFeedProvider", [](Ref& ref) {
  auto account = ref.watch(accountProvider);
  watchListenable(ref, account->storiesRevision());
  return account->storyFeed();
});

namespace {

StreamProvider<TdObjectPtr>::Compute fileStream(std::int32_t id, bool download) {
  return [id, download](Ref& ref, StreamSink<TdObjectPtr> sink) {
    auto account = ref.watch(accountProvider);
    const TdObjectPtr cached = account->file(id);
    sink(cached);
    if (download && (!cached || !account->isDownloaded(*cached))) account->startDownload(id);
    auto updates = std::make_shared<Subscription>(
        account->fileUpdates(id, [sink](const TdObjectPtr& file) { sink(file); }));
    ref.onDispose([updates] { updates->cancel(); });
  };
}

}  // namespace

const Family<std::int32_t, StreamProvider<TdObjectPtr>> fileProvider(
    "fileProvider", [](const std::int32_t& id) { return fileStream(id, true); }, {.autoDispose = true});

const Family<std::int32_t, StreamProvider<TdObjectPtr>> fileStateProvider(
    "fileStateProvider", [](const std::int32_t& id) { return fileStream(id, false); }, {.autoDispose = true});

// ---- local --------------------------------------------------------------------------------

OpenChatNotifier::~OpenChatNotifier() { *alive_ = false; }

void OpenChatNotifier::close(std::int64_t chatId) {
  std::weak_ptr<bool> alive = alive_;
  atEndOfTurn([this, alive, chatId] {
    auto locked = alive.lock();
    if (!locked || !*locked) return;
    if (state() == chatId) setState(std::nullopt);
  });
}

const NotifierProvider<OpenChatNotifier> openChatProvider("openChatProvider");

}  // namespace norvel
