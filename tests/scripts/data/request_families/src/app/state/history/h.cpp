// Not a screen: the history may build what it needs.
auto asking = account.send(td_api::GetChat(chatId));
