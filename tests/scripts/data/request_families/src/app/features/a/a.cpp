// GetChat(1) in a comment is not a request built.
void Screen::open() {
  auto asking = account->send(td_api::GetChat(chatId));
  const char* text = "LeaveChat(2)";
  auto me = account->send(td_api::GetMe());
  auto leaving = account->send(LeaveChat{chatId});
  auto chat = ChatActions::chat(*account, chatId);
}
