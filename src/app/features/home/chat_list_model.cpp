#include "app/features/home/chat_list_model.h"

#include "app/state/providers.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "tdlib_ex/td_api.h"

#include <utility>

namespace norvel {

ChatListModel::ChatListModel(ProviderContainer& container, Clock& clock, QString listKey, bool showArchiveRow,
                             QObject* parent)
    : RowListModel<ChatRow>(clock, parent),
      container_(container),
      listKey_(std::move(listKey)),
      showArchiveRow_(showArchiveRow) {
  // The lists are read only when a rebuild runs: watching their holders would recompute the
  // whole list at the end of every turn that changed a chat, not once per merged rebuild.
  auto stale = [this](const auto&, const auto&) { requestRebuild(); };
  watches_.push_back(container_.listen(accountProvider, [this](const auto&, const auto&) {
    followAccount();
    requestRebuild();
  }));
  watches_.push_back(container_.listen(shellSettingsProvider, stale));  // the hidden chats
  watches_.push_back(container_.listen(usersRevisionProvider, stale));  // the bot and private tabs
  watches_.push_back(container_.listen(openChatProvider, stale));
  followAccount();
  rebuild();
}

ChatListModel::~ChatListModel() { listChanges_.cancel(); }

void ChatListModel::followAccount() {
  listChanges_.cancel();
  try {
    const std::shared_ptr<TelegramAccount> account = container_.read(accountProvider);
    listChanges_ = account->chatListRevision.listen(this, [this](const std::int64_t&) { requestRebuild(); });
  } catch (...) {
    // No ready account: the next one is followed when it comes.
  }
}

void ChatListModel::rebuild() {
  std::vector<ChatRow> next;
  std::shared_ptr<TelegramAccount> account;
  ChatListing chats;
  ChatListSnapshot archived;
  try {
    account = container_.read(accountProvider);
    chats = readChatListing(container_, listKey_);
    if (showArchiveRow_) archived = container_.read(chatListProvider(QStringLiteral("archive")));
  } catch (...) {
    // No ready account (signed out meanwhile): no rows, and nothing to throw into the loop.
    apply({});
    shown_ = {};
    archive_ = {};
    return;
  }
  const std::optional<std::int64_t> open = container_.read(openChatProvider);
  // The archive row keeps its summary while what it shows stays the same, so it repaints only
  // when that changed; a new summary is held until the rows no longer point to the old one.
  std::shared_ptr<const ArchiveSummary> archive;
  if (!archived.empty()) {
    auto summary = std::make_shared<ArchiveSummary>();
    for (const auto& chat : archived) {
      if (static_cast<int>(summary->head.size()) < kArchiveHead) summary->head.push_back(chat);
      if (account->unreadFor(*chat) > 0) ++summary->unread;
    }
    archive = archive_ && *archive_ == *summary ? archive_ : std::move(summary);
  }
  next.resize(chats.chats.size() + (archive ? 1 : 0));
  ChatRow* out = next.data();
  if (archive) {
    out->id = kArchiveRowId;
    out->archive = archive.get();
    ++out;
  }
  // The ids come from the listing: building the rows reads no chat's memory.
  const std::int64_t selected = open.value_or(0);
  for (std::size_t i = 0; i < chats.ids.size(); ++i, ++out) {
    out->id = ChatId(chats.ids[i]);
    out->chat = chats.chats[i];
    out->selected = open && selected == chats.ids[i];
  }
  // The rows shown until now point at chats the previous keeper holds: it goes once they are replaced (and a
  // chat object is never freed and made again at the same address while both are compared).
  const std::shared_ptr<const void> previous = std::exchange(shown_, std::move(chats.keeper));
  const std::shared_ptr<const ArchiveSummary> previousArchive = std::exchange(archive_, std::move(archive));
  apply(std::move(next));
}

QVariant ChatListModel::rowData(const ChatRow& row, int role) const {
  if (role == Qt::DisplayRole && row.chat) return QString::fromStdString(row.chat->title);
  if (role == Qt::AccessibleTextRole && describe_) return describe_(row);
  return {};
}

}  // namespace norvel

#include "moc_chat_list_model.cpp"
