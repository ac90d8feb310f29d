#include "app/state/session/marked_messages.h"

#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"

#include <algorithm>

namespace norvel {

QString MarkedMessagesNotifier::keyFor(int slot) { return QStringLiteral("markedMessages.") + QString::number(slot); }

std::vector<MarkedMessage> MarkedMessagesNotifier::build(Ref& ref) {
  const int slot = ref.watch(readySlotProvider);
  store_ = ref.watch(sharedPreferencesProvider);
  key_ = keyFor(slot);
  std::vector<MarkedMessage> marks;
  for (const QString& text : store_->getStringList(key_).value_or(QStringList())) {
    const QStringList parts = text.split(u':');
    if (parts.size() != 2) continue;
    bool chatOk = false;
    bool messageOk = false;
    const qlonglong chatId = parts[0].toLongLong(&chatOk);
    const qlonglong messageId = parts[1].toLongLong(&messageOk);
    // Parts that are not decimal integers are never written; reading skips them.
    if (chatOk && messageOk) marks.emplace_back(chatId, messageId);
  }
  return marks;
}

void MarkedMessagesNotifier::toggle(std::int64_t chatId, std::int64_t messageId) {
  const MarkedMessage pair(chatId, messageId);
  std::vector<MarkedMessage> next;
  if (isMarked(chatId, messageId)) {
    next = state();
    std::erase(next, pair);
  } else {
    next.push_back(pair);
    next.insert(next.end(), state().begin(), state().end());
  }
  QStringList texts;
  for (const auto& [chat, message] : next) texts.append(QString::number(chat) + u':' + QString::number(message));
  store_->setStringList(key_, texts);
  setState(std::move(next));
}

bool MarkedMessagesNotifier::isMarked(std::int64_t chatId, std::int64_t messageId) const {
  return std::find(state().begin(), state().end(), MarkedMessage(chatId, messageId)) != state().end();
}

const NotifierProvider<MarkedMessagesNotifier> markedMessagesProvider("markedMessagesProvider");

}  // namespace norvel
