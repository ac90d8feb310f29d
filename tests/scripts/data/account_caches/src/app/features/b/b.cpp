// Calls the account's own local changes from a screen, beside setPosition on a cursor and flush on
// a player, which share no more than the method's name.
void Screen::read() {
  account_->markReadLocally(ChatId(chatId_));
  session.account()->setPosition(ChatId(1), position);
  cursor.setPosition(at);
  updateChat(watch);
  target->markChat(ChatId(1));
  account->chatRevision(ChatId(1)).bump();
  Counter& revision = account->chatRevision(ChatId(1));
  const Counter& fine = account->chatRevision(ChatId(1));
  changes_ = account->chatRevision(ChatId(1)).listen(this, [this](const std::int64_t&) { refresh(); });
  // account_->markReadLocally(ChatId(2)) in a comment
  const char* text = "account->takeUpdate(update)";
  player_->flush();
}
