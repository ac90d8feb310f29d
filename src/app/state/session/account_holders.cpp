#include "app/state/session/account_holders.h"

#include "app/core/async/state_error.h"
#include "app/core/async/task_helpers.h"
#include "app/state/session/draft_carrier.h"
#include "app/state/settings_notifier.h"
#include "app/state/slot_locks.h"
#include "app/state/telegram/chat_list_keys.h"
#include "app/state/telegram/chat_list_snapshot.h"
#include "app/state/telegram/object_queries.h"
#include "tdlib_ex/td_api.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace norvel {

namespace {

using ChatPtr = std::shared_ptr<const td_api::Chat>;
using Chats = std::vector<ChatPtr>;
using FilePtr = std::shared_ptr<const td_api::File>;

// The coroutine gets its state as parameters: the starter's captures may be gone before it ends.
QCoro::Task<std::shared_ptr<TelegramAccount>> startAccount(int slot, TelegramCredentials credentials,
                                                           QString localeCode, AccountEnvironment environment) {
  auto starting =
      TelegramAccount::start(slot, std::move(credentials), localeCode.toStdString(), std::move(environment));
  std::shared_ptr<TelegramAccount> account(co_await starting);
  // A database that cannot be opened is the start's failure, shown on the start error page,
  // not an account that never gets past its first state.
  std::exception_ptr failure;
  try {
    Future<void> opened = account->whenOpened();
    co_await opened;
  } catch (const DatabaseOpenError&) {
    failure = std::current_exception();
  }
  if (failure) {
    auto disposing = account->dispose();
    co_await disposing;
    std::rethrow_exception(failure);
  }
  co_return account;
}

// Ends the account; the slot's lease goes when it has closed.
QCoro::Task<void> closeAccount(std::shared_ptr<TelegramAccount> account, std::shared_ptr<SlotLocks::Lease> lease) {
  auto disposing = account->dispose();
  co_await disposing;
}

bool hidden(const std::vector<std::int64_t>& ids, std::int64_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The cached chats of the list a key names; "folder:" without a folder id names none.
ChatListSnapshot listOf(const TelegramAccount& account, const QString& key) {
  try {
    return account.chatList(*chatListFromKey(key.toStdString()));
  } catch (const std::invalid_argument&) {
    return {};
  }
}

// Only the active slot: adding, removing or labelling slots does not restart the account.
const Provider<int> activeSlotProvider("activeSlotProvider",
                                       [](Ref& ref) { return ref.watch(accountSlotsProvider).active; });

// Only the hidden chat ids of the settings.
const Provider<std::vector<std::int64_t>> hiddenChatIdsProvider("hiddenChatIdsProvider", [](Ref& ref) {
  return ref.watch(shellSettingsProvider).hiddenChatIds;
});

}  // namespace

ProviderContainer::Subscription followGhostMode(ProviderContainer& container, std::weak_ptr<TelegramAccount> account) {
  const auto apply = [account](bool on) {
    if (const auto held = account.lock()) held->setGhostMode(on);
  };
  try {
    apply(container.read(settingsProvider).ghostMode);
  } catch (const StateError&) {
    // No preference store in this container: there is no setting to follow.
  }
  return container.listen(settingsProvider,
                          [apply](const AppSettings&, const AppSettings& next) { apply(next.ghostMode); });
}

AccountStarter accountStarter(AccountEnvironment environment) {
  return [environment](int slot, TelegramCredentials credentials, QString localeCode) {
    return startAccount(slot, std::move(credentials), std::move(localeCode), environment);
  };
}

const Provider<AccountStarter> accountStarterProvider("accountStarterProvider", [](Ref&) -> AccountStarter {
  throw StateError("accountStarterProvider is overridden in main()");
});

// ---- the account's life -------------------------------------------------------------------

const AsyncProvider<std::shared_ptr<TelegramAccount>> telegramProvider(
    "telegramProvider", [](Ref ref) -> QCoro::Task<std::shared_ptr<TelegramAccount>> {
      const std::optional<TelegramCredentials> credentials = co_await ref.watchFuture(credentialsProvider);
      if (!credentials) co_return std::shared_ptr<TelegramAccount>();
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
      std::shared_ptr<TelegramAccount> account = co_await starting;
      if (!ref.mounted()) {
        // Superseded while starting, or its container is gone (the program closing): the
        // container must not be reached, and the late account closes at once, keeping the
        // slot's lease until it has.
        spawn(closeAccount(account, lease), "account dispose");
        throw ComputationSuperseded();
      }
      auto ghost = std::make_shared<ProviderContainer::Subscription>(followGhostMode(ref.container(), account));
      ref.onDispose([ghost] { ghost->cancel(); });
      // Disposed first, then the listener removed. A computation superseded while the account
      // was starting runs both at once, so no late account is left running.
      ref.onDispose([account, lease] { spawn(closeAccount(account, lease), "account dispose"); });
      auto listener = std::make_shared<Subscription>();
      ref.onDispose([listener] { listener->cancel(); });
      if (ref.mounted()) {
        // A session that ended (logged out here or elsewhere, the account deleted) passes
        // through authorizationStateLoggingOut: its close removes the slot and its data. A
        // client TDLib closed by itself keeps its authorization in the slot's database: the
        // slot's account starts again on it.
        // Drafts typed on the slot's previous client that TDLib had not taken when it closed
        // go to this one once it is signed in.
        const std::shared_ptr<DraftCarrier> drafts = ref.read(draftCarrierProvider);
        std::weak_ptr<TelegramAccount> weak = account;
        auto loggingOut = std::make_shared<bool>(false);
        *listener = account->authState.listen(
            [ref, slot, loggingOut, drafts, weak](const std::shared_ptr<const td_api::AuthorizationState>& state) {
              if (!state || !ref.mounted()) return;
              const std::string_view kind = state->getConstructor();
              if (kind == td_api::AuthorizationStateReady::kTypeName) {
                if (const auto ready = weak.lock()) drafts->deliver(ready);
              }
              if (kind == "authorizationStateLoggingOut") *loggingOut = true;
              if (kind != "authorizationStateClosed") return;
              if (*loggingOut) {
                drafts->forget(slot);
                spawn(ref.container().notifier(accountSlotsProvider).removeSlot(slot), "remove slot");
              } else {
                ref.invalidateSelf();
              }
            });
        const auto& now = account->authState.value();
        if (now && now->getConstructor() == td_api::AuthorizationStateReady::kTypeName) drafts->deliver(account);
      }
      co_return account;
    });

const Provider<std::shared_ptr<TelegramAccount>> accountProvider("accountProvider", [](Ref& ref) {
  const auto value = ref.watch(telegramProvider);
  if (!value.hasValue() || !value.value()) throw NotReady("Telegram account is not ready");
  return value.value();
});

const Provider<int> readySlotProvider("readySlotProvider",
                                      [](Ref& ref) { return static_cast<int>(ref.watch(accountProvider)->slot()); });

const Provider<std::shared_ptr<const td_api::AuthorizationState>> authStateProvider(
    "authStateProvider", [](Ref& ref) -> std::shared_ptr<const td_api::AuthorizationState> {
      const auto value = ref.watch(telegramProvider);
      if (!value.hasValue() || !value.value()) return nullptr;
      return watchListenable(ref, value.value()->authState);
    });

// ---- derived views ------------------------------------------------------------------------

const Provider<std::shared_ptr<const td_api::User>> meProvider("meProvider", [](Ref& ref) {
  auto account = ref.watch(accountProvider);
  watchListenable(ref, account->usersRevision);
  return account->me();
});

const Provider<std::int64_t> usersRevisionProvider("usersRevisionProvider", [](Ref& ref) {
  auto account = ref.watch(accountProvider);
  return watchListenable(ref, account->usersRevision);
});

const Family<std::int64_t, Provider<std::shared_ptr<const td_api::User>>> userProvider(
    "userProvider", [](const std::int64_t& id) {
      return [id](Ref& ref) {
        auto account = ref.watch(accountProvider);
        watchListenable(ref, account->usersRevision);
        return account->users.value(id);
      };
    });

const Family<std::int64_t, Provider<ChatPtr>> chatProvider("chatProvider", [](const std::int64_t& id) {
  return [id](Ref& ref) {
    auto account = ref.watch(accountProvider);
    watchListenable(ref, account->chatRevision(ChatId(id)));
    watchListenable(ref, account->usersRevision);
    return account->chats.value(id);
  };
});

bool matchesChatType(TelegramAccount& account, const td_api::Chat& chat, const QString& key) {
  if (key == u"type:private") {
    const auto user = account.privateUser(chat);
    return user && !isBot(*user);
  }
  if (key == u"type:group") return account.isGroup(chat);
  if (key == u"type:channel") return isChannel(chat);
  if (key == u"type:bot") {
    const auto user = account.privateUser(chat);
    return user && isBot(*user);
  }
  if (key == u"type:unread") return account.unreadFor(chat) >= 1 || chat.isMarkedAsUnread;
  return true;
}

const Family<QString, Provider<ChatListSnapshot>> chatListProvider("chatListProvider", [](const QString& key) {
  return [key](Ref& ref) {
    auto account = ref.watch(accountProvider);
    watchListenable(ref, account->chatListRevision);
    const std::vector<std::int64_t> hiddenIds = ref.watch(hiddenChatIdsProvider);
    Chats out;
    if (key == u"hidden") {
      if (hiddenIds.empty()) return ChatListSnapshot();
      for (const char* list : {"main", "archive"}) {
        for (const ChatPtr& chat : listOf(*account, QString::fromLatin1(list))) {
          if (hidden(hiddenIds, chat->id)) out.push_back(chat);
        }
      }
      return ChatListSnapshot(std::move(out));
    }
    const bool tab = key.startsWith(u"type:");
    ChatListSnapshot listed = listOf(*account, tab ? QStringLiteral("main") : key);
    // A list with nothing to leave out is the account's shared list itself, not a copy.
    if (!tab && hiddenIds.empty()) return listed;
    for (const ChatPtr& chat : listed) {
      if (tab && !matchesChatType(*account, *chat, key)) continue;
      if (!hiddenIds.empty() && hidden(hiddenIds, chat->id)) continue;
      out.push_back(chat);
    }
    return ChatListSnapshot(std::move(out));
  };
});

ChatListing readChatListing(ProviderContainer& container, const QString& key) {
  const std::shared_ptr<TelegramAccount> account = container.read(accountProvider);
  if (key == u"hidden" || key.startsWith(u"type:") || !container.read(hiddenChatIdsProvider).empty())
    return container.read(chatListProvider(key)).listing();
  try {
    return account->chatListing(*chatListFromKey(key.toStdString()));
  } catch (const std::invalid_argument&) {
    return {};
  }
}

const Family<QString, Provider<int>> unreadCountProvider("unreadCountProvider", [](const QString& key) {
  return [key](Ref& ref) {
    auto account = ref.watch(accountProvider);
    watchListenable(ref, account->foldersRevision);
    return static_cast<int>(account->unreadInList(key.toStdString()));
  };
});

const Provider<std::vector<std::shared_ptr<const td_api::ChatFolderInfo>>> foldersProvider(
    "foldersProvider", [](Ref& ref) {
      auto account = ref.watch(accountProvider);
      watchListenable(ref, account->foldersRevision);
      return account->chatFolders;
    });

const Provider<std::shared_ptr<const td_api::ConnectionState>> connectionStateProvider(
    "connectionStateProvider", [](Ref& ref) {
      auto account = ref.watch(accountProvider);
      return watchListenable(ref, account->connectionState);
    });

const Provider<std::vector<std::shared_ptr<const td_api::ChatActiveStories>>> storyFeedProvider(
    "storyFeedProvider", [](Ref& ref) {
      auto account = ref.watch(accountProvider);
      watchListenable(ref, account->storiesRevision);
      return account->storyFeed();
    });

namespace {

StreamProvider<FilePtr>::Compute fileStream(std::int32_t id, bool download) {
  return [id, download](Ref& ref, StreamSink<FilePtr> sink) {
    auto account = ref.watch(accountProvider);
    const FilePtr cached = account->files.value(id);
    sink(cached);
    if (download && !isDownloaded(cached.get())) spawn(account->downloadFile(fileIdOf(id)), "file download");
    auto updates = std::make_shared<Subscription>(
        account->fileUpdates(fileIdOf(id), nullptr, [sink](const FilePtr& file) { sink(file); }));
    ref.onDispose([updates] { updates->cancel(); });
  };
}

}  // namespace

const Family<std::int32_t, StreamProvider<FilePtr>> fileProvider(
    "fileProvider", [](const std::int32_t& id) { return fileStream(id, true); }, {.autoDispose = true});

const Family<std::int32_t, StreamProvider<FilePtr>> fileStateProvider(
    "fileStateProvider", [](const std::int32_t& id) { return fileStream(id, false); }, {.autoDispose = true});

}  // namespace norvel
