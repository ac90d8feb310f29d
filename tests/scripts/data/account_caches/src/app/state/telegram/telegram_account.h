// Keeps one account's caches as public containers, open to reading and direct writing, while the
// methods that take updates and mark chats stay private. Outside code follows a chat through the
// const counter of chatRevision.
class TelegramAccount final : public QObject {
 public:
  std::int64_t slot() const { return slot_; }

  // ---- Caches ----

  InsertionMap<std::int64_t, ChatPtr> chats;
  InsertionMap<std::int64_t, InsertionMap<std::int64_t, std::shared_ptr<const td_api::DirectMessagesChatTopic>>>
      directMessagesTopics;
  InsertionMap<std::string, std::shared_ptr<const td_api::OptionValue>> options;
  std::map<NotificationScopeKind, std::shared_ptr<const td_api::ScopeNotificationSettings>> scopeNotificationSettings;
  bool storiesFullyLoaded = false;

  // ---- Event streams (closed by dispose) ----

  BroadcastStream<FilePtr>& fileEvents() { return fileEvents_; }
  void clear();
  // Hands out the counter of the private chatCounter as const; the method itself cannot be const,
  // since chatCounter is not.
  const Counter& chatRevision(ChatId chatId) { return chatCounter(chatId); }

 private:
  // ---- Local changes ----

  void takeUpdate(const td_api::TdObjectPtr& object);
  void setPosition(ChatId chatId, std::shared_ptr<const td_api::ChatPosition> position);
  void markChat(ChatId chatId, bool affectsList = true);
  Counter& chatCounter(ChatId chatId);
  void markReadLocally(ChatId chatId);

  // ---- The account's own work ----

  void flush();
};
