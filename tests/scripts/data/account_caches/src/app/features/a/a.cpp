// Writes the account's public caches straight from a screen, by put, assignment, clear or a
// mutable reference, beside lines that only read them.
void Screen::load() {
  account->chats.put(1, chat);
  account.options = {};
  held->scopeNotificationSettings[kind] = settings;
  auto& mine = account->chats;
  const auto& fine = account->chats;
  auto& cast = const_cast<Map&>(account->directMessagesTopics);
  const auto read = account->chats.value(1);
  // account->chats.put(2, chat) in a comment
  const char* text = "account->storiesFullyLoaded = true";
  const auto& option = poll->options[i];
  if (row.chats == other) account->clear();
  account->storiesFullyLoaded = true;
}
