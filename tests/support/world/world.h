#pragma once

// A world with state beside the TDLib stand-in: the fixture account's chats, messages, users,
// files, options and settings held as data that the program's requests read and change, each
// answered as TDLib 1.8.67 answers it (the same answer class, the same updates in the same order)
// from a thread of the world's own, after a short delay on a clock the test controls.
//
// How a test uses it:
//
//   fixtures::HomeAccount home;
//   world::World world(home);                  // the home account, its contacts, privacy,
//   world.install(stand_in::TdStandIn::instance());   // storage and folder fixtures, then the world
//   ... start the program (composeServices, fixture_app) ...
//   world.runUntil([&] { return screenShowsTick(); });   // pumps Qt events, moves the world's clock
//   EXPECT_EQ(world.received("sendMessage").size(), 1u);  // the requests the world took, in order
//   EXPECT_EQ(world.chatList("main").front(), chatId);     // what the world holds now
//
// With WorldOptions{.fixtures = false} the world installs only its own handlers, on top of
// whatever was installed before it (fixture_app installs its fixtures first): requests the
// world does not change are handed to the handler that was there (answered from the world's
// thread all the same), and requests nothing answers go to the stand-in's rules.
//
// Time: every answer is due a few milliseconds of the world's clock after its request. With
// WorldClock::Automatic (the default) the clock jumps to the next due answer as soon as
// everything due before it has gone out, so nothing waits on real time; with WorldClock::Manual
// only advance() and runUntil() move it (for a test that looks at a pending state); with
// WorldClock::RealTime it is the steady clock (fixture_app, where a person looks).
//
// Faults: faults(seed) (or NORVEL_WORLD_SEED=<seed> in the environment, read by the
// constructor) makes a share of the requests that reach the network fail with TDLib's errors
// (400s, 429 "Too Many Requests: retry after N", 500), a share answered up to several seconds
// late, and once the client closed as after a TDLib restart (authorizationStateClosing, then
// authorizationStateClosed; the program opens a new client, which starts from the start
// updates). Requests TDLib answers without the network (getOption, setTdlibParameters, getChat
// of a known chat, viewMessages, setChatDraftMessage, ...) never fail. The same seed and the
// same requests give the same faults: faultLog() lists them, and a failing journey is replayed
// by hand with NORVEL_WORLD_SEED set to the seed its log names.

#include "td_stand_in/td_stand_in.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace norvel::fixtures {
class HomeAccount;
}

namespace norvel::world {

using Json = stand_in::Json;

enum class WorldClock { Automatic, Manual, RealTime };

struct WorldOptions {
  WorldClock clock = WorldClock::Automatic;
  // Milliseconds of the world's clock between a request and its answer, and between a sent
  // message's answer and its updateMessageSendSucceeded.
  int answerDelayMs = 10;
  int sendDelayMs = 150;
  // Milliseconds between two updateFile of a download or an upload (four steps each).
  int fileStepMs = 40;
  // Install the home account and the fixtures a journey needs (contacts, privacy, storage,
  // folders) before the world; false: only the world, on top of what is installed already.
  bool fixtures = true;
  // The date (Unix seconds) of the world's clock at 0 with the Automatic and Manual clocks; the
  // RealTime clock starts at the machine's time.
  std::int32_t startDate = 1'765'800'600;
};

// An account the world signs in: its number (the digits alone) and the code sent to it.
struct SignInAccount {
  std::string phone;
  std::string code;
};

struct SignInOptions {
  SignInAccount home{"998901234567", "24680"};
  // A second account with a user, contacts and chats of its own (secondAccountChats()).
  SignInAccount second{"998935550101", "13579"};
  // The first database folder the program opens holds the home account, signed in (a profile
  // in use); false: a fresh profile, where every folder starts signed out.
  bool homeSignedIn = false;
};

// The invite link the world knows (checkChatInviteLink), to a group the account is not in.
inline constexpr const char* kInviteLink = "https://t.me/+Kitob2026Klub";
inline constexpr const char* kInviteTitle = "Kitobxonlar klubi";

struct FaultOptions {
  int failPercent = 12;   // requests that reach the network and fail
  int latePercent = 15;   // requests answered late
  int maxLateMs = 4000;   // the most a late answer is late, in the world's milliseconds
  bool restart = true;    // the client closes once, after `restartAfter` requests of any kind
  int restartAfter = -1;  // -1: chosen by the seed (between the 40th and the 120th)
};

// One fault the world made: the n-th request of a type (from 1) and what befell it.
struct FaultRecord {
  std::string type;
  int nth = 0;
  std::string fault;  // "error <code> <message>", "late <ms>", "restart"
  bool operator==(const FaultRecord&) const = default;
};

class World {
 public:
  explicit World(const fixtures::HomeAccount& home, WorldOptions options = {});
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // Installs the world's handlers (and with options.fixtures the fixtures first). Install once,
  // last; the world's thread runs from here until the World is destroyed.
  void install(stand_in::TdStandIn& standIn);

  // Turns the fault mode on with `seed` (see above); off again with faultsOff().
  void faults(std::uint32_t seed, FaultOptions options = {});
  void faultsOff();
  // NORVEL_WORLD_SEED, when set to a number.
  static std::optional<std::uint32_t> seedFromEnvironment();
  std::optional<std::uint32_t> seed() const;
  std::vector<FaultRecord> faultLog() const;

  // The world's clock, in milliseconds.
  std::int64_t now() const;
  // Moves the clock `ms` forward and returns once everything due by then has gone out to the
  // stand-in (the program takes it in when its event loop runs).
  void advance(std::int64_t ms);
  // Runs the Qt event loop and moves the world's clock (50 ms a step with the Manual clock)
  // until `done` holds or `realTimeoutMs` of real time have passed; false on the time-out.
  bool runUntil(const std::function<bool()>& done, int realTimeoutMs = 10'000);
  // True when no answer or update is waiting in the world (none due later either).
  bool idle() const;

  // The requests the world took, in order, as the program sent them (of one type, or all).
  std::vector<Json> received(const std::string& type = {}) const;
  // Forgets what received() and sent() would list so far (for a long run that reads neither).
  void forgetLogs();
  std::optional<Json> lastReceived(const std::string& type) const;
  // The objects the world sent (answers and updates, "@extra" included), of one type or all.
  std::vector<Json> sent(const std::string& type = {}) const;

  // What the world holds now.
  std::optional<Json> chat(std::int64_t chatId) const;
  // The chat's messages the world holds, newest first (the fixture's history once the chat was
  // written to or read through the world, and what was sent since).
  std::vector<Json> history(std::int64_t chatId) const;
  std::optional<Json> message(std::int64_t chatId, std::int64_t messageId) const;
  // A chat list's chat ids in TDLib's order (pinned first, then by order): "main", "archive".
  std::vector<std::int64_t> chatList(const std::string& key) const;
  std::optional<Json> option(const std::string& name) const;
  Json me() const;
  // The client the world answers (the newest it met).
  int client() const;

  // Changes a test makes as the network would.
  // The server refuses messages to this chat: sending answers pending, then
  // updateMessageSendFailed with 403 "CHAT_WRITE_FORBIDDEN".
  void forbidWriting(std::int64_t chatId);
  // A message from someone else arrives in the chat (updateNewMessage, updateChatLastMessage,
  // updateChatReadInbox with the unread count) for the newest client; returns it (null for a
  // chat the world does not know). `entities`: the text's textEntity list (links, mentions).
  Json arrive(std::int64_t chatId, std::int64_t senderUserId, const std::string& text,
              const Json& entities = Json::array());
  // Puts `count` messages older than the chat's oldest into its history, quietly: as TDLib's
  // database holds what earlier sessions received, so no update tells of them and the chat's
  // last message, order and unread count stay as they are (texts of several lengths, from the
  // chat's other side and the account in turn; a channel's from the channel). Call it before a
  // client reads the chat's history. Returns how many were put (none for an empty or unknown
  // chat, fewer where the ids below the oldest run out).
  int putHistory(std::int64_t chatId, int count);
  // A document from someone else arrives, as arrive() does a text: a file of `size` bytes named
  // `fileName`, on the server only (downloadFile fetches it).
  Json arriveDocument(std::int64_t chatId, std::int64_t senderUserId, const std::string& fileName, std::int64_t size);
  // Closes the client as after a TDLib restart, now.
  void restart();

  // Sign-in as TDLib keeps it, per database folder (setTdlibParameters' database_directory),
  // from the next client on: a folder that was signed in starts ready, any other asks for a
  // phone number (and one left waiting for its code asks for the code again).
  // setAuthenticationPhoneNumber: authorizationStateWaitCode with the code's
  // authenticationCodeInfo, then ok (400 PHONE_NUMBER_INVALID for what is no number);
  // checkAuthenticationCode: 400 PHONE_CODE_INVALID for a wrong code, else
  // authorizationStateReady with the account's start updates, then ok; a number of no account
  // is asked to register. logOut leaves the folder signed out. Without signIn every client
  // is the home account's, signed in.
  void signIn(SignInOptions options = {});
  // The second account's own user and its chats, in the order of its main list.
  Json secondAccountMe() const;
  std::vector<Json> secondAccountChats() const;
  // The shop of the fixture's bots (world_handlers_pay.cpp): the first bot's menu button opens
  // its mini-app (openWebApp gives a launch, closeWebApp ends it); the second bot sells by a
  // Stars invoice (getPaymentForm gives a form of a new id, sendPaymentForm with that id takes
  // the Stars, posts the payment's service message and marks the invoice paid); the gift
  // catalogue (getAvailableGifts) sells for Stars (sendGift takes them and posts the gift in
  // the receiver's chat). A purchase beyond the balance is refused with TDLib's 400
  // "BALANCE_TOO_LOW" and changes nothing; every change of the balance comes as
  // updateOwnedStarCount.
  struct Shop {
    std::int64_t appBotId = 0;
    std::string menuText;  // the menu button's text
    std::string appUrl;    // the mini-app's address
    std::int64_t shopBotId = 0;
    std::string invoiceTitle;
    std::int64_t invoiceStars = 0;
    std::vector<std::pair<std::int64_t, std::int64_t>> gifts;  // id and price in Stars, in the catalogue's order
  };
  Shop shop() const;
  // The Stars the account owns (none at first); set as a purchase elsewhere would, announced to
  // the newest client.
  std::int64_t starCount() const;
  void setStarCount(std::int64_t count);
  // The shop bot sends its Stars invoice to the user (as arrive() does a text); the message.
  Json offerInvoice();
  // The shop bot sends a card invoice (fixtures::BotFixture::shopCardInvoice(): name, phone and
  // a shipping address needed, two saved cards); the message. Its order information is checked
  // as the server does (REQ_INFO_NAME_INVALID, ADDRESS_CITY_INVALID, ...), a valid one opens two
  // shipping options, and a saved card pays once a temporary password was made with
  // kPaymentPassword; the payment's message opens a receipt of the order, the shipping and the
  // card. With `providerPage` the form lists no saved card: a new card is entered on the
  // provider's own page (kProviderPage and the form's id).
  Json offerCardInvoice(bool providerPage = false);
  // What changes on the server's side while a card payment is on its way: the validated orders
  // expire (their payment is refused with ORDER_INFO_INVALID), the bot no longer delivers by a
  // shipping option it offered for the orders validated so far (SHIPPING_NOT_AVAILABLE; a new
  // validation asks the bot again), the provider declines a saved card (PAYMENT_CREDENTIALS_INVALID;
  // the form still lists it), TDLib's temporary password runs out (TDLib's "Temporary password
  // required to use saved credentials").
  void expireCardOrders();
  void withdrawShippingOption(const std::string& id);
  void declineSavedCard(const std::string& id);
  void expireTemporaryPassword();
  static constexpr const char* kProviderPage = "https://pay.provider.example/card?form=";
  static constexpr const char* kPaymentPassword = "Samarqand-1";

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// The request types the world answers itself (the rest are handed on).
const std::vector<std::string>& worldRequestTypes();

}  // namespace norvel::world
