// A family keeps what an answer brings.
void keep(TelegramAccount& account, ChatPtr chat) { account.chats.put(chat->id, chat); }
void readQuietly(TelegramAccount& account, ChatId chatId) { account.markReadLocally(chatId); }
