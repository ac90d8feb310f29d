inline void forget(TelegramAccount& account) { account.directMessagesTopics.erase(1); }
