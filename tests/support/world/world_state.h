#pragma once

// The world's data and its thread (world.cpp), and the answers to the requests that read or
// change the data (world_handlers.cpp). Internal to the world library.

#include "fixtures/home_account.h"
#include "td_stand_in/td_stand_in.h"
#include "world/world.h"
#include "world/world_time.h"

#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace norvel::fixtures {
class PrivacyFixture;
class StorageFixture;
class FolderFixture;
}  // namespace norvel::fixtures

namespace norvel::world {

using detail::Delivery;

// A later step of an answer: updates (and no answer) some milliseconds after the answer.
struct Step {
  std::int64_t afterMs = 0;
  std::vector<Json> updates;
  Json answer;  // set: the request's answer comes with this step instead (a synchronous download)
};

// How the world answers one request.
struct Outcome {
  enum class Way { Answer, HandOn, Held };
  Way way = Way::Answer;
  Json answer;
  std::vector<Json> before;
  std::vector<Json> after;
  std::vector<Step> steps;

  static Outcome handOn() { return Outcome{Way::HandOn, nullptr, {}, {}, {}}; }
  static Outcome held() { return Outcome{Way::Held, nullptr, {}, {}, {}}; }
  static Outcome of(Json answer, std::vector<Json> before = {}, std::vector<Json> after = {}) {
    return Outcome{Way::Answer, std::move(answer), std::move(before), std::move(after), {}};
  }
};

// The files of a message's content that are on disk and not on the server yet, as uploads that
// start again from nothing (a message sent again after a failure; world_handlers_media.cpp).
void unsentFiles(const Json& content, std::vector<Json>& uploads);

// The server's refusal of a photo whose file is no picture (400 IMAGE_PROCESS_FAILED, which
// TDLib passes on in updateMessageSendFailed once the file is uploaded); nothing for any other
// content (world_handlers_media.cpp).
std::optional<Json> pictureRefusal(const Json& content);

// The fault a request meets, decided before the world answers it.
struct Fault {
  bool fails = false;
  int code = 0;
  std::string message;
  double retryAfter = 0;
  std::int64_t lateMs = 0;
};

// What the live handlers keep: calls, the video chat (world_handlers_live.cpp).
struct LiveState;
// The shop's data (world_handlers_pay.cpp).
struct ShopState;
struct CardState;

struct World::State {
  State(const fixtures::HomeAccount& home, WorldOptions options);
  ~State();

  // The thread and the clock (world.cpp).
  void run();
  std::int64_t nowLocked() const;
  std::int32_t dateLocked() const;
  void take(int client, Json request);  // from td_send: queues the request
  void process(int client, Json request, std::int64_t at);
  void schedule(int client, const Json& request, Outcome outcome, const Fault& fault);
  void deliver(Delivery delivery);
  Fault faultFor(const std::string& type);

  // The answers (world_handlers.cpp). Called on the world's thread with the mutex held.
  Outcome answer(int client, const std::string& type, const Json& request, const Fault& fault);
  // A message of a chat as TDLib gives it at the request being answered: a failed one's
  // retry_after is the time left of its wait.
  Json asHeldNow(std::int64_t chatId, const Json& message) const;
  // Sign-in and the second account (world_handlers_accounts.cpp): nothing for a request the
  // rest of the chain answers.
  std::optional<Outcome> answerAccounts(int client, const std::string& type, const Json& request, const Fault& fault);
  std::optional<Outcome> answerLinks(int client, const std::string& type, const Json& request, const Fault& fault);
  // The handler installed before the world, asked on the world's thread; nothing when there is
  // none or it hands the request on. `held` tells a held request (an empty answer) apart.
  std::optional<std::vector<Json>> askPrevious(int client, const std::string& type, const Json& request,
                                               bool* held = nullptr);
  // The previous handler's answer as the world's outcome (its files learnt, the first object the
  // answer and the rest sent after it); nothing as askPrevious.
  std::optional<Outcome> previousAnswer(int client, const std::string& type, const Json& request, bool* held);
  void learnFiles(const Json& object, const std::string& holder = {});
  // A message from someone else, as the server hands it to TDLib: its updates (world_handlers.cpp).
  // `content`, when set, in place of the text (world_handlers_media.cpp makes media contents).
  std::vector<Json> arrival(std::int64_t chatId, std::int64_t senderUserId, const std::string& text,
                            const Json& entities, Json* made, const Json& content = nullptr);
  // Older history put in without a word to any client (world_handlers_history.cpp).
  int putHistory(std::int64_t chatId, int count);
  // A document's content as it arrives: a remote file of `size` bytes (world_handlers_media.cpp).
  Json arrivingDocument(const std::string& fileName, std::int64_t size);
  void seed();
  // Calls, the video chat and stories (world_handlers_live.cpp): the live state seeded, and the
  // answer to one of their requests (nothing for any other type).
  void seedLive();
  std::optional<Outcome> answerLive(int client, const std::string& type, const Json& request);
  // What the fixtures told the program that the live answers keep to (the chats' stories).
  void noteLive(const Json& object);
  // A message of the user's own that the server adds to a chat (a call's message): its
  // updateNewMessage and updateChatLastMessage.
  std::vector<Json> postOwn(int client, std::int64_t chatId, Json content);
  // The bots' mini-app, the Stars invoice, the Stars and the gifts (world_handlers_pay.cpp): the
  // answer to a request of theirs, nothing for any other; the menu button of a bot's botInfo.
  std::optional<Outcome> shopAnswer(int client, const std::string& type, const Json& request);
  // The card invoices the world posts, their forms, orders, temporary password and payment
  // (world_handlers_cards.cpp); nothing for any other request or invoice.
  std::optional<Outcome> cardAnswer(int client, const std::string& type, const Json& request);
  Json menuButtonOf(std::int64_t botUserId) const;

  // What the handlers share.
  Json* chatOf(std::int64_t chatId, int client);
  void materialize(std::int64_t chatId, int client);
  std::map<std::int64_t, Json>& messagesOf(std::int64_t chatId, int client);
  Json positionsOf(const Json& chat) const;
  void touch(std::int64_t chatId) { changedChats.insert(chatId); }
  // The chat's messages changed: its reads are the world's from now (over the fixture's).
  void rewrote(std::int64_t chatId) {
    changedChats.insert(chatId);
    changedHistories.insert(chatId);
  }

  WorldOptions options;
  const fixtures::HomeAccount& home;
  stand_in::TdStandIn* standIn = nullptr;
  std::map<std::string, stand_in::TdStandIn::TextHandler> previous;
  std::unique_ptr<fixtures::PrivacyFixture> privacy;
  std::unique_ptr<fixtures::StorageFixture> storage;
  std::unique_ptr<fixtures::FolderFixture> folders;
  QTemporaryDir files;  // downloads the world completes and copies of uploads (0700)

  mutable std::mutex mutex;
  std::condition_variable wake;     // the world's thread: a request, a clock move, the end
  std::condition_variable settled;  // advance(): everything due has gone out
  std::thread thread;
  bool stopping = false;
  bool busy = false;
  std::int64_t clock = 0;  // the Automatic and Manual clocks, in milliseconds
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  struct Arrival {
    int client;
    Json request;
    std::int64_t at;  // the world's clock when td_send took it
  };
  std::deque<Arrival> inbox;
  std::int64_t arrivedAt = 0;  // of the request being answered
  detail::Plan plan;
  std::vector<Json> receivedList;
  std::vector<Json> sentList;
  int lastClient = 0;

  // The account.
  std::int64_t myId = 0;
  Json me;
  bool meChanged = false;
  std::map<std::int64_t, Json> users;
  std::map<std::int64_t, Json> chats;
  std::set<std::int64_t> changedChats;
  std::set<std::int64_t> changedHistories;
  std::map<std::int64_t, std::set<std::int64_t>> deletedMessages;  // by chat: gone since the fixture's
  std::map<std::int64_t, std::set<std::int64_t>> addedMessages;    // by chat: written since
  // When TDLib lets a failed message be sent again (its try_resend_at, on the world's clock), by
  // chat and message.
  std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> resendAt;
  std::vector<std::int64_t> createdChats;
  std::set<int> clientsKnowingCreated;
  std::map<std::int64_t, std::map<std::int64_t, Json>> messages;  // chats the world holds whole
  std::map<std::int64_t, Json> supergroups;
  std::map<std::int64_t, Json> basicGroups;
  std::map<std::int64_t, std::set<std::int64_t>> groupMembers;  // of groups the world made
  std::map<std::int64_t, std::string> chatDescriptions;  // set by setChatDescription
  std::set<std::int64_t> changedGroups;
  std::map<std::int32_t, Json> fileIndex;
  // What a known file holds, by the object it came in: "picture" (a photo size, a thumbnail, a
  // chat or profile photo), "document", or "media" (video, sound, animation: bytes the world
  // cannot make, so their downloads stall as on a network that never answers).
  std::map<std::int32_t, std::string> fileKinds;
  std::map<std::string, Json> optionValues;
  std::set<std::string> changedOptions;
  std::map<std::string, Json> scopeSettings;  // by the scope's type
  std::optional<std::string> bio;
  std::map<std::string, Json> privacyRules;  // by the setting's type
  Json autosave;
  std::shared_ptr<ShopState> shop;  // made on the shop's first use (world_handlers_pay.cpp)
  std::shared_ptr<CardState> cards;  // made on the first card invoice's use (world_handlers_cards.cpp)
  std::set<std::int64_t> forbidden;
  std::shared_ptr<LiveState> live;
  std::int64_t nextGroupId = 4'100'000;
  std::int32_t nextFileId = 900'000;
  std::int64_t nextAlbumId = 77'000'000'000;

  // Sign-in by folder and the second account, once World::signIn turned them on.
  struct Accounts;
  std::shared_ptr<Accounts> accounts;

  // The replied message and the home search's reads of the world (world_handlers_replies.cpp);
  // nothing for another type.
  std::optional<Outcome> answerReplies(int client, const std::string& type, const Json& request);

  // The chat lists' unread counters as last told, by list key (world_handlers_unread.cpp):
  // taken from the chats at the start; the updates of what changed since, placed in an
  // answer after the update that changed them, or appended to a list of updates.
  std::map<std::string, fixtures::ListUnread> unreadTold;
  void seedUnreadCounts();
  std::vector<Json> unreadCountChanges();
  void tellUnreadCounts(const std::string& type, Outcome& out);
  void appendUnreadCounts(std::vector<Json>& updates);

  // Faults.
  std::optional<std::uint32_t> faultSeed;
  FaultOptions faultOptions;
  std::map<std::string, int> typeCounts;
  int networkRequests = 0;
  int requestCount = 0;  // every request the world took
  bool restarted = false;
  std::vector<FaultRecord> faultRecords;
};

// Requests TDLib answers without the network: never failed, never late.
bool answeredLocally(const std::string& type);
// Requests that send messages: TDLib answers them at once with the messages being sent, and
// what the network does to them (a failure, a delay) shows in the sending's result.
bool sendsMessages(const std::string& type);

}  // namespace norvel::world
