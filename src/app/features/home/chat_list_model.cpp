#include "app/features/home/chat_list_model.h"

#include "app/state/providers.h"
#include "app/state/session/account_holders.h"
#include "tdlib_ex/td_api.h"

namespace norvel {

ChatListModel::ChatListModel(ProviderContainer& container, Clock& clock, QString listKey, bool showArchiveRow,
                             QObject* parent)
    : RowListModel<ChatRow>(clock, parent),
      container_(container),
      listKey_(std::move(listKey)),
      showArchiveRow_(showArchiveRow) {
  auto stale = [this](const auto&, const auto&) { requestRebuild(); };
  watches_.push_back(container_.listen(chatListProvider(listKey_), stale));
  if (showArchiveRow_) watches_.push_back(container_.listen(chatListProvider(QStringLiteral("archive")), stale));
  watches_.push_back(container_.listen(openChatProvider, stale));
  rebuild();
}

ChatListModel::~ChatListModel() = default;

void ChatListModel::rebuild() {
  std::vector<ChatRow> next;
  std::shared_ptr<TelegramAccount> account;
  std::vector<std::shared_ptr<const td_api::Chat>> chats;
  std::vector<std::shared_ptr<const td_api::Chat>> archived;
  try {
    account = container_.read(accountProvider);
    chats = container_.read(chatListProvider(listKey_));
    if (showArchiveRow_) archived = container_.read(chatListProvider(QStringLiteral("archive")));
  } catch (...) {
    // No ready account (signed out meanwhile): no rows, and nothing to throw into the loop.
    apply({});
    return;
  }
  const std::optional<std::int64_t> open = container_.read(openChatProvider);
  next.reserve(chats.size() + 1);
  if (!archived.empty()) {
    ChatRow row;
    row.id = kArchiveRowId;
    for (const auto& chat : archived) {
      if (static_cast<int>(row.archivedHead.size()) < kArchiveHead) row.archivedHead.push_back(chat);
      if (account->unreadFor(*chat) > 0) ++row.archivedUnread;
    }
    next.push_back(std::move(row));
  }
  for (auto& chat : chats) {
    const std::int64_t id = chat->id;
    ChatRow row;
    row.id = id;
    row.chat = std::move(chat);
    row.selected = open == id;
    next.push_back(std::move(row));
  }
  apply(std::move(next));
}

QVariant ChatListModel::rowData(const ChatRow& row, int role) const {
  if (role == Qt::DisplayRole && row.chat) return QString::fromStdString(row.chat->title);
  return {};
}

}  // namespace norvel
