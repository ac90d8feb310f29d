inline auto ask(TelegramAccount& account) { return account.send(td_api::GetChat(1)); }
