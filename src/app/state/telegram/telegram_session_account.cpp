/*
 * Adapts one TelegramAccount to the interface the session code works with. Reads are answered
 * straight from the account's caches, while requests are coroutines that await the account's own
 * task. Objects cross the interface as the base TdObject, so methods needing a concrete type cast
 * down and give a neutral answer (0, false or null) when the object is something else. A start
 * wraps the account first and then waits for its database, so the adapter is handed out only once
 * that has opened.
 */
#include "app/state/telegram/telegram_session_account.h"

#include "app/core/async/task_helpers.h"
#include "tdlib_ex/td_api.h"

#include <limits>
#include <stdexcept>

namespace norvel {

namespace {

using td_api::TdObjectPtr;

// A vector of derived pointers does not convert to a vector of base pointers, so the range
// constructor converts them one by one. Ptr is deduced; T only names the element type at the call.
template <typename T, typename Ptr>
std::vector<TdObjectPtr> objects(const std::vector<Ptr>& items) {
  return std::vector<TdObjectPtr>(items.begin(), items.end());
}

const td_api::Chat* asChat(const td_api::TdObject& object) { return dynamic_cast<const td_api::Chat*>(&object); }

}  // namespace

// Members are initialized in declaration order, so account_ is already set when the two mirrors
// read their starting values through it. The parameter itself is empty by then.
TelegramSessionAccount::TelegramSessionAccount(std::unique_ptr<TelegramAccount> account)
    : account_(std::move(account)),
      authState_(account_->authState.value()),
      connectionState_(account_->connectionState.value()) {
  // The listeners capture a bare this, which ties them to the adapter's lifetime; the destructor
  // cancels them before the mirrors they write to go away.
  authSubscription_ = account_->authState.listen([this](const auto& state) { authState_.set(state); });
  connectionSubscription_ =
      account_->connectionState.listen([this](const auto& state) { connectionState_.set(state); });
}

TelegramSessionAccount::~TelegramSessionAccount() {
  authSubscription_.cancel();
  connectionSubscription_.cancel();
}

namespace {

QCoro::Task<std::shared_ptr<Account>> startAccount(int slot, TelegramCredentials credentials, QString localeCode,
                                                   AccountEnvironment environment) {
  auto starting =
      TelegramAccount::start(slot, std::move(credentials), localeCode.toStdString(), std::move(environment));
  std::unique_ptr<TelegramAccount> account = co_await starting;
  auto wrapped = std::make_shared<TelegramSessionAccount>(std::move(account));
  // A database that cannot be opened is the start's failure, shown on the start error page,
  // not an account that never gets past its first state.
  std::exception_ptr failure;
  try {
    Future<void> opened = wrapped->telegram().whenOpened();
    co_await opened;
  } catch (const DatabaseOpenError&) {
    // A catch handler cannot contain co_await, so the exception is kept here and the account is
    // disposed of after the block. The caller sees the failure only once that disposal has
    // finished.
    failure = std::current_exception();
  }
  if (failure) {
    auto disposing = wrapped->dispose();
    co_await disposing;
    std::rethrow_exception(failure);
  }
  co_return wrapped;
}

}  // namespace

AccountStarter TelegramSessionAccount::starter(AccountEnvironment environment) {
  // The coroutine gets its state as parameters: the lambda's captures may be gone before it ends.
  return [environment](int slot, TelegramCredentials credentials, QString localeCode) {
    // environment is copied, not moved, so the same starter can be called again for another slot.
    return startAccount(slot, std::move(credentials), std::move(localeCode), environment);
  };
}

int TelegramSessionAccount::slot() const { return static_cast<int>(account_->slot()); }

TdObjectPtr TelegramSessionAccount::me() const { return account_->me(); }
TdObjectPtr TelegramSessionAccount::user(std::int64_t userId) const { return account_->users.value(userId); }
TdObjectPtr TelegramSessionAccount::chat(std::int64_t chatId) const { return account_->chats.value(chatId); }

std::int64_t TelegramSessionAccount::chatId(const td_api::TdObject& chat) const {
  const auto* c = asChat(chat);
  return c ? c->id : 0;
}

std::vector<TdObjectPtr> TelegramSessionAccount::chatList(const QString& listKey) const {
  std::shared_ptr<const td_api::ChatList> list;
  try {
    list = chatListFromKey(listKey.toStdString());
  } catch (const std::invalid_argument&) {
    return {};  // "folder:" without a folder id names no list
  }
  return objects<td_api::Chat>(account_->chatList(*list));
}

int TelegramSessionAccount::unreadInList(const QString& listKey) const {
  return static_cast<int>(account_->unreadInList(listKey.toStdString()));
}

std::vector<TdObjectPtr> TelegramSessionAccount::chatFolders() const {
  return objects<td_api::ChatFolderInfo>(account_->chatFolders);
}

std::vector<TdObjectPtr> TelegramSessionAccount::storyFeed() const {
  return objects<td_api::ChatActiveStories>(account_->storyFeed());
}

TdObjectPtr TelegramSessionAccount::privateUser(const td_api::TdObject& chat) const {
  const auto* c = asChat(chat);
  return c ? account_->privateUser(*c) : nullptr;
}

bool TelegramSessionAccount::isBot(const td_api::TdObject& user) const {
  const auto* u = dynamic_cast<const td_api::User*>(&user);
  // Both casts accept a null pointer's result quietly: a user without a type is simply not a bot.
  return u && dynamic_cast<const td_api::UserTypeBot*>(u->type.get()) != nullptr;
}

bool TelegramSessionAccount::isGroup(const td_api::TdObject& chat) const {
  const auto* c = asChat(chat);
  return c && account_->isGroup(*c);
}

bool TelegramSessionAccount::isChannel(const td_api::TdObject& chat) const {
  const auto* c = asChat(chat);
  // A channel is a supergroup with its isChannel flag set, so the chat's type is looked at before
  // the flag. A chat of another type, or with no type, gives false.
  const auto* type = c ? dynamic_cast<const td_api::ChatTypeSupergroup*>(c->type.get()) : nullptr;
  return type && type->isChannel;
}

int TelegramSessionAccount::unreadFor(const td_api::TdObject& chat) const {
  const auto* c = asChat(chat);
  return c ? static_cast<int>(account_->unreadFor(*c)) : 0;
}

bool TelegramSessionAccount::isMarkedAsUnread(const td_api::TdObject& chat) const {
  const auto* c = asChat(chat);
  return c && c->isMarkedAsUnread;
}

TdObjectPtr TelegramSessionAccount::file(std::int32_t fileId) const { return account_->files.value(fileId); }

bool TelegramSessionAccount::isDownloaded(const td_api::TdObject& file) const {
  const auto* f = dynamic_cast<const td_api::File*>(&file);
  // A file with no local part counts as not downloaded, and so does one that is only partly there.
  return f && f->local && f->local->isDownloadingCompleted;
}

void TelegramSessionAccount::startDownload(std::int32_t fileId) {
  // This method returns nothing to await, so the task is handed to spawn; a caller interested in
  // the file's progress subscribes through fileUpdates.
  spawn(account_->downloadFile(fileId), "file download");
}

Subscription TelegramSessionAccount::fileUpdates(std::int32_t fileId, std::function<void(const TdObjectPtr&)> onFile) {
  // The account reports a typed file pointer, and the inner lambda passes it on as a base pointer.
  // onFile is moved into that lambda, so it lives as long as the listener does.
  return account_->fileUpdates(fileId, nullptr,
                               [onFile = std::move(onFile)](const TelegramAccount::FilePtr& f) { onFile(f); });
}

QCoro::Task<void> TelegramSessionAccount::dispose() {
  auto disposing = account_->dispose();
  co_await disposing;
}

std::int64_t TelegramSessionAccount::myId() const { return account_->myId(); }

QCoro::Task<void> TelegramSessionAccount::setOnline(bool online) {
  auto setting = account_->setOnline(online);
  co_await setting;
}

QCoro::Task<void> TelegramSessionAccount::refreshAuthState() {
  auto refreshing = account_->refreshAuthState();
  co_await refreshing;
}

Subscription TelegramSessionAccount::listenMessageEvents(std::function<void(const TdObjectPtr& update)> onUpdate) {
  return account_->messageEvents().listen(
      [onUpdate = std::move(onUpdate)](const TelegramAccount::UpdatePtr& update) { onUpdate(update); });
}

void TelegramSessionAccount::setArchiveFlags(bool keepDeleted, bool keepEditHistory) {
  account_->archive().setKept(keepDeleted, keepEditHistory);
}

bool TelegramSessionAccount::isMuted(const td_api::TdObject& chat) const {
  const auto* c = asChat(chat);
  return c && account_->isMuted(*c);
}

QCoro::Task<TdObjectPtr> TelegramSessionAccount::send(const td_api::TdFunction& request) {
  // request is a reference and is not copied into the coroutine's frame, so the caller should keep
  // it alive until the task has finished.
  auto sending = account_->send(request);
  co_return co_await sending;
}

QCoro::Task<void> TelegramSessionAccount::deleteMessages(std::int64_t chatId, std::vector<std::int64_t> messageIds,
                                                         bool revoke) {
  // Marked first: the deletion TDLib reports back is the user's own and is not kept.
  account_->archive().markOwnDelete(chatId, messageIds);
  // The ids are moved out only now, after markOwnDelete has read them; with the two steps swapped
  // it would be given an emptied list.
  auto sending = account_->send(td_api::DeleteMessages(chatId, std::move(messageIds), revoke));
  co_await sending;
}

QCoro::Task<void> TelegramSessionAccount::applyCacheLimits(int keepMediaDays, int maxCacheGb) {
  constexpr std::int64_t kNoSizeLimit = 2199023254528;  // 2 TiB: TDLib's "no limit"
  constexpr std::int64_t kNoLimit = std::numeric_limits<std::int32_t>::max();
  // Zero or a negative setting means no limit. Otherwise gigabytes become bytes, so 5 gives
  // 5368709120. The cast comes before the shift because 2 << 30 already exceeds a 32-bit int.
  const std::int64_t size = maxCacheGb < 1 ? kNoSizeLimit : std::int64_t(maxCacheGb) << 30;
  // Days become seconds, so 7 gives 604800, with the same widening before the multiplication.
  const std::int64_t ttl = keepMediaDays < 1 ? kNoLimit : std::int64_t(keepMediaDays) * 86400;
  // Only size and age are limited here: the file count gets kNoLimit, and the 3600 seconds spare
  // files created within the last hour.
  auto sending = account_->send(td_api::OptimizeStorage(size, ttl, kNoLimit, 3600, {}, {}));
  co_await sending;
}

std::shared_ptr<TelegramAccount> telegramOf(const std::shared_ptr<Account>& account) {
  auto adapter = std::dynamic_pointer_cast<TelegramSessionAccount>(account);
  if (!adapter) return nullptr;
  // The aliasing constructor points at the inner account but shares the adapter's reference count,
  // so holding the result keeps the adapter, and with it the account, alive. A null input fails
  // the cast above and gives null.
  return std::shared_ptr<TelegramAccount>(adapter, &adapter->telegram());
}

}  // namespace norvel
