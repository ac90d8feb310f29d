QCoro::Task<ChatPtr> ChatActions::chat(TelegramAccount& account, std::int64_t id) {
  co_return co_await sent(account, GetChat(id));
}
QCoro::Task<OkPtr> ChatActions::leave(TelegramAccount& account, std::int64_t id) {
  co_return co_await sent(account, td_api::LeaveChat{id});
}
