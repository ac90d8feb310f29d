#pragma once

#include "app/core/async/broadcast_stream.h"
#include "app/core/async/clock.h"
#include "app/core/async/observable.h"
#include "app/core/async/subscription.h"
#include "app/core/ids.h"
#include "app/core/tdlib/td_client.h"
#include "app/state/shell_inputs.h"
#include "app/state/telegram/insertion_map.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

class QThreadPool;

namespace norvel {

class AccountContactLog;
class AccountMessageArchive;
class ChatListOrder;
class ChatListSnapshot;
struct ChatListing;
class GhostSendGate;
class SecureStore;

// Make the two journals for a data directory (the full path of the file is the directory,
// the separator and the file name). The defaults make the do-nothing bases of
// account_journals.h.
using MessageArchiveFactory = std::function<std::unique_ptr<AccountMessageArchive>(const QString& path)>;
using ContactLogFactory = std::function<std::unique_ptr<AccountContactLog>(const QString& path)>;

// What an account needs of the machine besides TDLib. The secure store and the clock are the
// process's (main's, or a test's) and must be given; every other member may stay empty: the
// user's application-support folder, do-nothing journals and no network kind.
struct AccountEnvironment {
  SecureStore* secureStore = nullptr;  // required; not owned; must outlive the account
  Clock* clock = nullptr;              // required; not owned; must outlive the account
  // What the store and the clock belong to, kept while the account (a copy of this
  // environment) lives: work the account still finishes after its window went can use them.
  std::shared_ptr<const void> keeper;
  QString supportDirectory;            // the folder that holds "tdlib"
  MessageArchiveFactory archiveFactory;
  ContactLogFactory contactLogFactory;
  // The device's network kind ("wifi", "mobile", "roaming", "none", ...) or nothing.
  std::function<QCoro::Task<std::optional<std::string>>()> networkType;
};

// TDLib could not open an account's database; the text names TDLib's reason.
class DatabaseOpenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// True for the phone numbers of TDLib's test data centres: an optional "+", 99966, one digit
// from 1 to 3, then exactly four digits.
bool isTestDcPhone(std::string_view phone);

// Whether `file` has a complete local copy; false for null.
bool isDownloaded(const td_api::File* file);
// Whether the user is a bot.
bool isBot(const td_api::User& user);

// The kinds of notification scope whose settings the account keeps.
enum class NotificationScopeKind { PrivateChats, GroupChats, ChannelChats };

// A chat action that is running now: who (user id, chat id, or 0) does what.
struct ActiveChatAction {
  std::int64_t senderId = 0;
  std::shared_ptr<const td_api::ChatAction> action;  // never the cancel kind
};

// The suggested actions as the account holds them. Every change is a new list, which tells
// the listeners even when it holds the same actions as before.
struct SuggestedActionList {
  std::vector<std::shared_ptr<const td_api::SuggestedAction>> actions;
  std::uint64_t version = 0;
  bool operator==(const SuggestedActionList&) const = default;
};

// One account slot's live connection to the messaging network. Made by start() and owned by
// the state holder of the active slot, which calls dispose() before it drops the account
// and removes the slot when authState becomes authorizationStateClosed.
//
// Owns the slot's TdClient, its data directory, the message archive and contact log, and the
// caches that TDLib's updates fill (see takeUpdate). Screens read the caches and watch the
// change counters: chatListRevision, usersRevision and the per-chat counters are raised at
// most once per turn of the event loop, at its end; every other counter at once by its
// update. Message, call and file updates are passed on, synchronously, on messageEvents(),
// callEvents() and fileEvents() after the caches took them. Only the account's update
// handling and its friends below change the caches and raise the counters: a screen that
// changes what the account holds asks a request family.
//
// Lives on the UI thread and is used only there. Work that outlives a call (the sign-in
// steps, requests) is tied to the account: it ends quietly once the account is destroyed.
class TelegramAccount final : public QObject {
  // What the update handlers and the families write; readers see it through the views below.
  struct Caches {
    InsertionMap<std::int64_t, std::shared_ptr<const td_api::Chat>> chats;
    InsertionMap<std::int64_t, std::shared_ptr<const td_api::User>> users;
    InsertionMap<std::int64_t, std::shared_ptr<const td_api::BasicGroup>> basicGroups;
    InsertionMap<std::int64_t, std::shared_ptr<const td_api::Supergroup>> supergroups;
    InsertionMap<std::int64_t, std::shared_ptr<const td_api::File>> files;
    InsertionMap<std::string, std::shared_ptr<const td_api::OptionValue>> options;
    std::vector<std::shared_ptr<const td_api::AttachmentMenuBot>> attachmentMenuBots;
    // chat id -> sender id -> action, senders in the order they first appeared.
    InsertionMap<std::int64_t, InsertionMap<std::int64_t, ActiveChatAction>> chatActions;
    InsertionMap<std::int64_t, std::int64_t> onlineMemberCounts;
    std::map<std::string, bool> fullyLoadedLists;
    std::vector<std::shared_ptr<const td_api::ChatFolderInfo>> chatFolders;
    InsertionMap<std::int64_t, InsertionMap<std::int64_t, std::shared_ptr<const td_api::DirectMessagesChatTopic>>>
        directMessagesTopics;
    Counter topicsRevision;
    std::shared_ptr<const td_api::WebBrowserSettings> webBrowserSettings;
    Counter webBrowserSettingsRevision;
    Observable<std::shared_ptr<const td_api::UpdateTermsOfService>> termsOfService;
    Observable<SuggestedActionList> suggestedActions;
    InsertionMap<std::int64_t, std::shared_ptr<const td_api::Community>> communities;
    Counter communitiesRevision;
    std::shared_ptr<const td_api::AutosaveSettings> autosaveSettings;
    std::vector<std::shared_ptr<const td_api::CloseBirthdayUser>> closeBirthdayUsers;
    bool areTagsEnabled = false;
    InsertionMap<std::string, std::int64_t> unreadCounts;
    InsertionMap<std::int64_t, std::shared_ptr<const td_api::ChatActiveStories>> activeStories;
    Counter storiesRevision;
    InsertionMap<std::int64_t, std::shared_ptr<const td_api::SecretChat>> secretChats;
    InsertionMap<std::int64_t, std::shared_ptr<const td_api::Message>> replyMarkupMessages;
    std::shared_ptr<const td_api::ReactionNotificationSettings> reactionNotificationSettings;
    std::vector<std::shared_ptr<const td_api::TextCompositionStyle>> textCompositionStyles;
    Counter textStylesRevision;
    std::vector<std::shared_ptr<const td_api::AccentColor>> accentColors;
    std::vector<std::shared_ptr<const td_api::ProfileAccentColor>> profileAccentColors;
    std::vector<std::string> activeEmojiReactions;
    Observable<std::shared_ptr<const td_api::UnconfirmedSession>> unconfirmedSession;
    std::vector<std::shared_ptr<const td_api::EmojiChatTheme>> emojiChatThemes;
    InsertionMap<std::int64_t, std::shared_ptr<const td_api::QuickReplyShortcut>> quickReplyShortcuts;
    std::vector<std::int64_t> quickReplyShortcutIds;
    Counter quickRepliesRevision;
    InsertionMap<std::int64_t, std::shared_ptr<const td_api::UpdatePendingMessage>> pendingMessages;
    Counter pendingRevision;
    InsertionMap<std::int64_t, std::vector<std::shared_ptr<const td_api::WelcomeMessage>>> welcomeMessages;
    Counter welcomeMessagesRevision;
    Observable<std::shared_ptr<const td_api::AuthorizationState>> authState;
    Observable<std::shared_ptr<const td_api::ConnectionState>> connectionState;
    Counter chatListRevision;
    Counter usersRevision;
    Counter foldersRevision;
    std::map<NotificationScopeKind, std::shared_ptr<const td_api::ScopeNotificationSettings>> scopeNotificationSettings;
    bool storiesFullyLoaded = false;
  };

 public:
  using ChatPtr = std::shared_ptr<const td_api::Chat>;
  using UserPtr = std::shared_ptr<const td_api::User>;
  using FilePtr = std::shared_ptr<const td_api::File>;
  using UpdatePtr = std::shared_ptr<const td_api::Update>;
  using ChatListPtr = std::shared_ptr<const td_api::ChatList>;
  using ChatTransform = std::function<ChatPtr(const td_api::Chat&)>;

  // ---- Lifecycle ----

  // Sets TDLib's log level once per process, creates the data directory, reads the test
  // data centre marker, creates the client, loads the archive and then the contact log, and
  // subscribes the update handler last. Fails with the failure of any step, and with
  // std::invalid_argument when the environment lacks its secure store or clock.
  static QCoro::Task<std::unique_ptr<TelegramAccount>> start(std::int64_t slot, TelegramCredentials credentials,
                                                             std::string languageCode,
                                                             AccountEnvironment environment = {});
  // The slot's data directory: <support>/tdlib/account_<slot>. An empty `supportDirectory`
  // means the user's application-support folder.
  static QString directoryFor(std::int64_t slot, const QString& supportDirectory = {});
  // The path of the test data centre marker ".test_dc" in `directory`; touches no disk.
  static QString testDcMarker(const QString& directory);
  // Deletes the slot's database key from `store`. A store that failed is written to the debug
  // log, a key that does not exist is ignored.
  static QCoro::Task<void> forgetDatabaseKey(std::int64_t slot, SecureStore& store);
  // "velq.tdlib.dbkey.<slot>"
  static QString databaseKeyName(std::int64_t slot);
  // 32 bytes from the system's secure random source, standard Base64 (44 characters).
  static std::string newDatabaseKey();
  static std::string deviceModel();

  ~TelegramAccount() override;

  // Ends the account: saves the archive and the contact log, asks TDLib to close and waits
  // for authorizationStateClosed (at most 5 s together), stops handling updates, cancels the chat-action timers and closes the three event
  // streams. Never fails.
  QCoro::Task<void> dispose();
  // Completes once TDLib has opened the slot's database (it took the parameters, or it is
  // already past asking for them); fails with DatabaseOpenError when it could not (a database
  // another program holds, a folder it may not write). The future may outlive the account.
  Future<void> whenOpened();
  // TDLib's logOut; its failure passes to the caller. TDLib then reports the closed state.
  QCoro::Task<void> logOut();
  // Asks TDLib for the authorization state and handles it when its kind changed.
  QCoro::Task<void> refreshAuthState();
  QCoro::Task<void> setOnline(bool online);
  // Asks TDLib for more chats of `list`; false once the list is known to be fully loaded.
  QCoro::Task<bool> loadChats(ChatListPtr list, std::int64_t limit = 100);
  QCoro::Task<void> loadStories();
  QCoro::Task<void> loadAutosaveSettings();
  QCoro::Task<void> reportNetworkType();
  // The slot's database key: the secure store's, moved there from the ".key" file when it
  // can be, else the ".key" file's.
  QCoro::Task<std::string> databaseKey();

  // The one entry point for feature requests: the client's send, unchanged.
  template <typename R = td_api::TdObject>
  QCoro::Task<std::shared_ptr<const R>> send(const td_api::TdFunction& request) {
    return client_->send<R>(request);
  }
  template <typename Request>
  requires std::is_base_of_v<td_api::TdFunction, Request> && requires { typename Request::ReturnType; }
  QCoro::Task<std::shared_ptr<const typename Request::ReturnType>> send(const Request& request) {
    return client_->send(request);
  }

  std::int64_t slot() const { return slot_; }
  TdClient& client() { return *client_; }
  const QString& directory() const { return directory_; }
  AccountMessageArchive& archive() { return *archive_; }
  AccountContactLog& contactChanges() { return *contactChanges_; }
  const TelegramCredentials& credentials() const { return credentials_; }
  const std::string& localeCode() const { return localeCode_; }
  bool useTestDc() const { return useTestDc_; }
  const std::optional<std::string>& testPhone() const { return testPhone_; }
  bool disposing() const { return disposing_; }
  Clock& clock() { return *clock_; }

  // ---- Caches ----
  // Filled by takeUpdate and by the request families (state/actions) with what their answers
  // bring. Everyone else reads them through these const views of the account's own members
  // (Caches, written only by the account and the friends named below); scripts/account-caches
  // keeps screens off the tests' own access and off the account's local changes.
  const decltype(Caches::chats)& chats = caches_.chats;
  const decltype(Caches::users)& users = caches_.users;
  const decltype(Caches::basicGroups)& basicGroups = caches_.basicGroups;
  const decltype(Caches::supergroups)& supergroups = caches_.supergroups;
  const decltype(Caches::files)& files = caches_.files;
  const decltype(Caches::options)& options = caches_.options;
  const decltype(Caches::attachmentMenuBots)& attachmentMenuBots = caches_.attachmentMenuBots;
  const decltype(Caches::chatActions)& chatActions = caches_.chatActions;
  const decltype(Caches::onlineMemberCounts)& onlineMemberCounts = caches_.onlineMemberCounts;
  const decltype(Caches::fullyLoadedLists)& fullyLoadedLists = caches_.fullyLoadedLists;
  const decltype(Caches::chatFolders)& chatFolders = caches_.chatFolders;
  const decltype(Caches::directMessagesTopics)& directMessagesTopics = caches_.directMessagesTopics;
  const decltype(Caches::topicsRevision)& topicsRevision = caches_.topicsRevision;
  const decltype(Caches::webBrowserSettings)& webBrowserSettings = caches_.webBrowserSettings;
  const decltype(Caches::webBrowserSettingsRevision)& webBrowserSettingsRevision = caches_.webBrowserSettingsRevision;
  const decltype(Caches::termsOfService)& termsOfService = caches_.termsOfService;
  const decltype(Caches::suggestedActions)& suggestedActions = caches_.suggestedActions;
  const decltype(Caches::communities)& communities = caches_.communities;
  const decltype(Caches::communitiesRevision)& communitiesRevision = caches_.communitiesRevision;
  const decltype(Caches::autosaveSettings)& autosaveSettings = caches_.autosaveSettings;
  const decltype(Caches::closeBirthdayUsers)& closeBirthdayUsers = caches_.closeBirthdayUsers;
  const decltype(Caches::areTagsEnabled)& areTagsEnabled = caches_.areTagsEnabled;
  const decltype(Caches::unreadCounts)& unreadCounts = caches_.unreadCounts;
  const decltype(Caches::activeStories)& activeStories = caches_.activeStories;
  const decltype(Caches::storiesRevision)& storiesRevision = caches_.storiesRevision;
  const decltype(Caches::secretChats)& secretChats = caches_.secretChats;
  const decltype(Caches::replyMarkupMessages)& replyMarkupMessages = caches_.replyMarkupMessages;
  const decltype(Caches::reactionNotificationSettings)& reactionNotificationSettings =
      caches_.reactionNotificationSettings;
  const decltype(Caches::textCompositionStyles)& textCompositionStyles = caches_.textCompositionStyles;
  const decltype(Caches::textStylesRevision)& textStylesRevision = caches_.textStylesRevision;
  const decltype(Caches::accentColors)& accentColors = caches_.accentColors;
  const decltype(Caches::profileAccentColors)& profileAccentColors = caches_.profileAccentColors;
  const decltype(Caches::activeEmojiReactions)& activeEmojiReactions = caches_.activeEmojiReactions;
  const decltype(Caches::unconfirmedSession)& unconfirmedSession = caches_.unconfirmedSession;
  const decltype(Caches::emojiChatThemes)& emojiChatThemes = caches_.emojiChatThemes;
  const decltype(Caches::quickReplyShortcuts)& quickReplyShortcuts = caches_.quickReplyShortcuts;
  const decltype(Caches::quickReplyShortcutIds)& quickReplyShortcutIds = caches_.quickReplyShortcutIds;
  const decltype(Caches::quickRepliesRevision)& quickRepliesRevision = caches_.quickRepliesRevision;
  const decltype(Caches::pendingMessages)& pendingMessages = caches_.pendingMessages;
  const decltype(Caches::pendingRevision)& pendingRevision = caches_.pendingRevision;
  const decltype(Caches::welcomeMessages)& welcomeMessages = caches_.welcomeMessages;
  const decltype(Caches::welcomeMessagesRevision)& welcomeMessagesRevision = caches_.welcomeMessagesRevision;
  const decltype(Caches::authState)& authState = caches_.authState;
  const decltype(Caches::connectionState)& connectionState = caches_.connectionState;
  const decltype(Caches::chatListRevision)& chatListRevision = caches_.chatListRevision;
  const decltype(Caches::usersRevision)& usersRevision = caches_.usersRevision;
  const decltype(Caches::foldersRevision)& foldersRevision = caches_.foldersRevision;
  const decltype(Caches::scopeNotificationSettings)& scopeNotificationSettings = caches_.scopeNotificationSettings;
  const decltype(Caches::storiesFullyLoaded)& storiesFullyLoaded = caches_.storiesFullyLoaded;

  // ---- Event streams (closed by dispose) ----

  BroadcastStream<FilePtr>& fileEvents() { return fileEvents_; }
  // The twelve message update kinds, unchanged, after the account's own work on them.
  BroadcastStream<UpdatePtr>& messageEvents() { return messageEvents_; }
  // The six call update kinds, unchanged.
  BroadcastStream<UpdatePtr>& callEvents() { return callEventController_; }

  // ---- Change counters ----

  // The chat's own counter, made at 0 on first use; the account raises it when it marks the
  // chat (see markChat).
  const Counter& chatRevision(ChatId chatId) { return chatCounter(chatId); }

  // ---- Lookups ----

  UserId myId() const;
  UserPtr me() const;
  std::string userName(UserId userId) const;
  std::string senderName(const td_api::MessageSender* sender) const;
  UserPtr privateUser(const td_api::Chat& chat) const;
  std::optional<std::string> usernameOf(const td_api::Chat& chat) const;
  // The cached user, else TDLib's answer (not cached); a TDLib error gives nothing.
  QCoro::Task<UserPtr> getUser(UserId userId);
  std::shared_ptr<const td_api::Supergroup> supergroupOf(const td_api::Chat& chat) const;
  std::shared_ptr<const td_api::BasicGroup> basicGroupOf(const td_api::Chat& chat) const;
  std::shared_ptr<const td_api::SecretChat> secretChatOf(const td_api::Chat& chat) const;
  bool isForum(const td_api::Chat& chat) const;
  bool isGroup(const td_api::Chat& chat) const;
  bool isSavedMessages(const td_api::Chat& chat) const;
  std::shared_ptr<const td_api::ChatMemberStatus> myStatus(const td_api::Chat& chat) const;
  bool isMember(const td_api::Chat& chat) const;
  bool isAdmin(const td_api::Chat& chat) const;
  std::int64_t memberCount(const td_api::Chat& chat) const;
  bool canSendMessages(const td_api::Chat& chat) const;
  NotificationScopeKind notificationScopeOf(const td_api::Chat& chat) const;
  bool isMuted(const td_api::Chat& chat) const;
  std::shared_ptr<const td_api::ChatPosition> positionIn(const td_api::Chat& chat, const td_api::ChatList& list) const;
  // The cached chats of `list`: pinned first, then by greater order, then by greater id. The
  // same shared list for every read until the list changes.
  ChatListSnapshot chatList(const td_api::ChatList& list) const;
  // The same chats as plain pointers, alive while the listing's keeper is (ChatListing).
  ChatListing chatListing(const td_api::ChatList& list) const;
  bool isListFullyLoaded(const td_api::ChatList& list) const;
  // The unread count to show: less the chat's ghost-read base, never below 0.
  std::int64_t unreadFor(const td_api::Chat& chat);
  std::int64_t unreadInList(const std::string& key);
  // The cached chat, else TDLib's answer (not cached); failures pass to the caller.
  QCoro::Task<ChatPtr> getChat(ChatId chatId);
  std::vector<std::shared_ptr<const td_api::ChatActiveStories>> storyFeed() const;
  // The local path of the complete file, or nothing; never fails on a TDLib error.
  QCoro::Task<std::optional<std::string>> downloadFile(FileId fileId, std::int64_t priority = 16);
  void cancelDownload(FileId fileId);
  // The file events of one file.
  Subscription fileUpdates(FileId fileId, QObject* context, std::function<void(const FilePtr&)> onFile,
                           std::function<void()> onDone = {});
  // Keeps the user's own name for a chat in its client data (empty: removes it).
  QCoro::Task<void> setLocalChatName(ChatId chatId, std::string name);

  // ---- Ghost reading ----

  // Ghost mode on the account's send path (ghost_send_gate.h): while on, no request of the
  // gate's table reaches TDLib, whoever sends it. Off until set.
  void setGhostMode(bool on);
  bool ghostMode() const;
  // chat id -> ghost-read base, read from the file on first use.
  const InsertionMap<std::int64_t, std::int64_t>& ghostReadBase();
  QString ghostReadPath() const;
  // What a ghost-read file holds: the bases, and the members that are not a chat id with a
  // message count, kept as they were written (name, value's JSON text) to be saved again.
  struct GhostReadFile {
    InsertionMap<std::int64_t, std::int64_t> bases;
    std::vector<std::pair<std::string, std::string>> unread;
  };
  // Reads a ghost-read file; throws std::runtime_error for one that is not a JSON object.
  // Any thread.
  static GhostReadFile decodeGhostRead(const QByteArray& bytes);
  // Waits until every ghost-read save started so far is on disk (tests, disposal).
  void waitForGhostReadSaves();
  std::size_t pendingActionTimers() const { return actionTimers_.size(); }

  // The request families that keep what their answers bring in the caches, and mark what
  // they changed.
  friend struct AuthActions;
  friend struct ChatActions;
  friend struct MediaActions;
  friend struct PrivacyActions;
  // The ghost-mode gate of the send path and the history read chats here only while ghost mode
  // is on (markReadLocally).
  friend class GhostSendGate;
  friend class ChatHistory;
  // Tests' own access (tests/support/account_caches.h); the program defines none.
  friend struct AccountCacheAccess;

 private:
  TelegramAccount(std::int64_t slot, std::unique_ptr<TdClient> client, QString directory,
                  AccountEnvironment environment);

  // ---- Local changes: the update handling and the friends above ----

  // Applies one object of the client's update stream; objects of other kinds are ignored.
  void takeUpdate(const td_api::TdObjectPtr& object);
  void takeAuthorizationState(std::shared_ptr<const td_api::AuthorizationState> state);
  // Replaces a cached chat by transform(chat) and marks it; an unknown chat does nothing.
  void updateChat(ChatId chatId, const ChatTransform& transform, bool affectsList = true);
  void setPosition(ChatId chatId, std::shared_ptr<const td_api::ChatPosition> position);
  void markList();
  void markUsers();
  void markChat(ChatId chatId, bool affectsList = true);
  // The counter chatRevision shows, made at 0 on first use.
  Counter& chatCounter(ChatId chatId);
  void takeChatAction(ChatId chatId, std::int64_t senderId, std::shared_ptr<const td_api::ChatAction> action);
  void clearChatAction(ChatId chatId, std::int64_t senderId);
  // Reads a chat in ghost mode: its unread messages stop counting here, not on the server.
  void markReadLocally(ChatId chatId);

  // ---- The account's own work ----

  QCoro::Task<void> handleAuthorizationState(std::shared_ptr<const td_api::AuthorizationState> state);
  QCoro::Task<void> afterLogin();
  QCoro::Task<void> setupLanguagePacks();
  QCoro::Task<std::string> readDatabaseKey();
  // The updates of one chat's fields; false for an update of another kind.
  bool onChatUpdate(const td_api::Update& update);
  void onSuggestedActions(const td_api::UpdateSuggestedActions& update);
  void adjustGhostRead(ChatId chatId, std::int64_t unreadCount);
  InsertionMap<std::int64_t, std::int64_t>& loadGhostRead();
  void saveGhostRead();
  void flushMarkedChats();
  // Takes the chat's pending message away, with its timer.
  void dropPending(std::int64_t chatId);
  // The entry goes once the period has passed without a newer update of it.
  void expirePendingLater(std::shared_ptr<const td_api::UpdatePendingMessage> entry);
  SecureStore& secureStore();

  Caches caches_;
  std::int64_t slot_;
  // Before the client: it outlives every request the client may still be asked to send.
  std::unique_ptr<GhostSendGate> ghostGate_;
  std::unique_ptr<TdClient> client_;
  QString directory_;
  AccountEnvironment environment_;
  Clock* clock_;
  std::unique_ptr<AccountMessageArchive> archive_;
  std::unique_ptr<AccountContactLog> contactChanges_;
  std::optional<InsertionMap<std::int64_t, std::int64_t>> ghostReadBases_;
  // Members of the ghost-read file that could not be read, written back with every save.
  std::vector<std::pair<std::string, std::string>> ghostReadUnread_;
  std::map<std::int64_t, std::unique_ptr<Counter>> chatRevisions_;
  // The lists' order of the cached chats; told of every replacement in `chats`.
  std::unique_ptr<ChatListOrder> listOrder_;
  BroadcastStream<FilePtr> fileEvents_;
  BroadcastStream<UpdatePtr> messageEvents_;
  BroadcastStream<UpdatePtr> callEventController_;
  Subscription updateSubscription_;
  // Keyed by the (chat id, sender id) pair itself, so two pairs never share a timer.
  std::map<std::pair<std::int64_t, std::int64_t>, Clock::TimerHandle> actionTimers_;
  TurnCoalescer listMark_;
  TurnCoalescer usersMark_;
  bool disposing_ = false;
  // The database's opening: none yet, done, or failed with openFailure_.
  enum class Opening { Pending, Opened, Failed };
  void settleOpening(Opening outcome, std::string failure = {});
  Opening opening_ = Opening::Pending;
  std::string openFailure_;
  std::vector<Completer<void>> openWaiters_;
  std::vector<std::int64_t> markedChats_;
  std::set<std::int64_t> markedChatSet_;
  TelegramCredentials credentials_;
  std::string localeCode_ = "en";
  bool useTestDc_ = false;
  std::optional<std::string> testPhone_;
  std::uint64_t suggestedVersion_ = 0;
  std::unique_ptr<QThreadPool> ghostReadWriter_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The caches and the counters are const to whoever holds a non-const account.
static_assert(
    std::is_const_v<std::remove_reference_t<decltype(std::declval<TelegramAccount&>().chats)>> &&
    std::is_const_v<std::remove_reference_t<decltype(std::declval<TelegramAccount&>().authState)>> &&
    std::is_const_v<
        std::remove_reference_t<decltype(std::declval<TelegramAccount&>().chatRevision(std::declval<ChatId>()))>>);

}  // namespace norvel
