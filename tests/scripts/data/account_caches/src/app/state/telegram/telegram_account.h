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
};
