// A family keeps what an answer brings.
void keep(TelegramAccount& account, ChatPtr chat) { account.chats.put(chat->id, chat); }
