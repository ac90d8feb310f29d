/*
 * Runs ChatHistory on a started account against a scripted TDLib and checks the message list it
 * builds. HistoryServer answers history requests from a table of messages, while tests push live
 * updates straight into the account, so the two can disagree on purpose. A test usually fills the
 * server, calls begin(), opens a history and runs its loads; to study a race it holds a request,
 * lets something else happen and then replies by hand. ChangeFollower rebuilds the list from
 * change reports alone, which proves that the reports are complete and not just that the list is
 * right.
 */
#include "app/state/history/chat_history.h"

#include "app/core/tdlib/td_test_support.h"
#include "app/state/history/journals.h"
#include "app/state/history/message_archive.h"
#include "app/state/telegram/account_test_support.h"
#include "history_test_support.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <map>

namespace norvel::chat_history_test {
namespace {

using namespace testing;

constexpr std::int64_t kChat = 5;
constexpr std::int64_t kUser = 7;

// The end of a task that has no value: when it ended and how.
struct Ending {
  // Set on success and on failure alike, so a test that waits for it must look at failure to tell
  // the two apart.
  bool done = false;
  std::exception_ptr failure;
};

// Starts watching a task without blocking on it, which a test needs when the task waits for a held
// page. Both callbacks share ownership of the ending, so it stays valid whichever of the task and
// the test finishes first. A task that is dropped midway leaves done false.
std::shared_ptr<Ending> follow(QCoro::Task<void>&& task) {
  auto ending = std::make_shared<Ending>();
  whenDone(
      std::move(task), nullptr, [ending] { ending->done = true; },
      [ending](std::exception_ptr failure) {
        // The failure is stored before done is set, so whoever sees done also sees how the task
        // ended.
        ending->failure = failure;
        ending->done = true;
      });
  return ending;
}

// An ordinary text message tagged with the thread it belongs to. A thread's history picks live
// messages by this tag, not by the chat id alone.
Json threadMessage(std::int64_t chatId, std::int64_t id, std::int64_t threadId) {
  Json m = textMessageJson(chatId, id);
  m["topic_id"] = Json{{"@type", "messageTopicThread"}, {"message_thread_id", threadId}};
  return m;
}

// The chat's history paged newest first; from_message_id 0 starts at the newest, otherwise at
// the first message older than it, moved towards newer ones by a negative offset. With
// `includeFrom` it pages as TDLib does: the page starts at from_message_id itself. `pageCaps`
// shortens the next pages one by one (TDLib answers what it has at hand, often less than
// asked). Requests the test wants to answer itself are held.
class HistoryServer {
 public:
  // The order within a chat does not matter, because page() sorts a copy by id. Live updates do
  // not change this table: a message deleted by an update is still served until the test erases it
  // here.
  std::map<std::int64_t, std::vector<Json>> messages;  // by chat id
  // Upper limit for a page whatever the request asks for: a request for 50 with a cap of 5 gets at
  // most 5 messages.
  std::size_t pageCap = 50;
  bool includeFrom = false;
  // Consumed from the front, one entry for each page built, and mutable because page() is const.
  // Once it is empty, pageCap alone limits the pages.
  mutable std::deque<std::size_t> pageCaps;
  std::function<bool(const Json& request)> holdIf;

  // The scripted default for the three history requests is to hold them, and the handler is asked
  // first. When it returns nullopt the request falls back to that default and stays open until the
  // test replies. The handler reads the server's fields at each request, so a test may change
  // holdIf or the caps at any time after this call.
  void install(si::TdStandIn& standIn) {
    standIn.on("getChatHistory").hold();
    standIn.on("getMessageThreadHistory").hold();
    standIn.on("getForumTopicHistory").hold();
    for (const char* type : {"getChatHistory", "getMessageThreadHistory", "getForumTopicHistory"}) {
      standIn.handle(type, [this](int, const Json& r) -> std::optional<Json> {
        if (holdIf && holdIf(r)) return std::nullopt;
        return page(r);
      });
    }
  }

  // Builds the answer to one history request. Tests also call it directly to reply to a request
  // they held, and such a call uses up an entry of pageCaps too. A chat that has no entry in the
  // table gets an empty page.
  Json page(const Json& r) const {
    const std::int64_t chatId = r.value("chat_id", std::int64_t{0});
    const std::int64_t from = r.value("from_message_id", std::int64_t{0});
    const std::int64_t offset = r.value("offset", std::int64_t{0});
    std::size_t limit = std::min<std::size_t>(r.value("limit", std::size_t{0}), pageCap);
    auto found = messages.find(chatId);
    std::vector<Json> history = found == messages.end() ? std::vector<Json>{} : found->second;
    std::sort(history.begin(), history.end(), [](const Json& a, const Json& b) { return a["id"] > b["id"]; });
    std::ptrdiff_t at = 0;
    if (from != 0) {
      // Index of the message the page is counted from. With messages 1 to 200 and from_message_id
      // 90 this is index 111 (message 89) when the start is excluded, and 110 (message 90) when it
      // is included. If nothing is that old, it is the size of the list and the page can come out
      // empty.
      at = std::find_if(history.begin(), history.end(),
                        [this, from](const Json& m) { return includeFrom ? m["id"] <= from : m["id"] < from; }) -
           history.begin();
    }
    // A negative offset moves the start towards newer messages and stops at the newest; a positive
    // one is ignored. From index 111 with offset -25 the page starts at index 86, which is message
    // 114 of 200.
    std::ptrdiff_t start = std::max<std::ptrdiff_t>(0, at + std::min<std::int64_t>(offset, 0));
    if (!pageCaps.empty()) {
      // A short page keeps the messages nearest to the one it was asked from.
      const std::size_t cap = std::min(limit, pageCaps.front());
      pageCaps.pop_front();
      // Without this shift a short page with a negative offset would keep the messages farthest
      // from the requested one and leave a gap. Example: from message 115 of 200, included, at
      // index 85 with offset -49 and a cap of 20, the start moves from index 36 to 66, so the page
      // is 134 to 115 and joins the list.
      if (cap < limit) start = std::max(start, at - static_cast<std::ptrdiff_t>(cap) + 1);
      limit = cap;
    }
    std::vector<Json> out;
    for (auto i = static_cast<std::size_t>(start); i < history.size() && out.size() < limit; ++i)
      out.push_back(history[i]);
    return si::messages(out);
  }

  // Appends the ids first to last, both included. Filling the same range twice would list each
  // message twice, so a test that refills a chat clears the table first.
  void fill(std::int64_t chatId, std::int64_t first, std::int64_t last) {
    for (std::int64_t id = first; id <= last; ++id) messages[chatId].push_back(textMessageJson(chatId, id));
  }
};

class ChatHistoryTest : public AccountTest {
 protected:
  // The journals go into the environment before begin() starts the account; archive() relies on
  // the account having one.
  void SetUp() override {
    AccountTest::SetUp();
    installJournals(environment);
  }
  // The history was built on a reference to the account, so it has to go before the base class
  // tears the account down.
  void TearDown() override {
    history.reset();
    AccountTest::TearDown();
  }

  // A signed-in account that knows the chat, with the history server answering pages.
  void begin(Json chat = chatWith(kChat, si::chatTypePrivate(kUser), 100)) {
    // The script and the history server are installed before the account starts, so requests made
    // during the start already find their answers. The chat is applied afterwards, because updates
    // need a started account.
    si::ScriptedAccount script;
    script.me = si::user({.id = 1, .firstName = "Me"});
    script.users = {si::user({.id = kUser, .firstName = "Ann"})};
    script.install(standIn());
    server.install(standIn());
    startAccount();
    apply(si::updateNewChat(std::move(chat)));
    endTurn();
  }

  ChatHistory& open(bool ghost = false, std::optional<std::int64_t> thread = {},
                    std::vector<ChatHistory::MessagePtr> roots = {}) {
    // The new history is built before the assignment destroys the old one. Tests that open a
    // second one therefore reset the first themselves, so that two histories of the same chat are
    // not alive together. References returned earlier dangle after that.
    history = std::make_unique<ChatHistory>(*account, kChat, ghost, thread, std::move(roots));
    listening = history->addListener(nullptr, [this] { ++notified; });
    return *history;
  }

  // For loads that can finish on their own. A load whose page is held goes through follow()
  // instead, since waiting here would block before the test could send the reply.
  void run(QCoro::Task<void> task) {
    test::awaitTask(std::move(task));
    settle();
  }

  std::vector<std::int64_t> ids() const {
    std::vector<std::int64_t> out;
    for (const auto& m : history->messages()) out.push_back(m->id);
    return out;
  }
  // Ids in list order, newest first, with both ends included: range(3, 1) gives 3, 2, 1.
  static std::vector<std::int64_t> range(std::int64_t newest, std::int64_t oldest) {
    std::vector<std::int64_t> out;
    for (std::int64_t id = newest; id >= oldest; --id) out.push_back(id);
    return out;
  }

  // Dereferences the result unchecked, so it may be called only after begin().
  MessageArchive& archive() { return *messageArchiveOf(*account); }

  HistoryServer server;
  std::unique_ptr<ChatHistory> history;
  Subscription listening;
  int notified = 0;
};

// An outgoing text to be sent tomorrow; pending while TDLib is still sending it to the scheduled
// list.
Json scheduledMessageJson(std::int64_t chatId, std::int64_t id, bool pending) {
  Json m = textMessageJson(chatId, id, "later", true);
  m["scheduling_state"] = {
      {"@type", "messageSchedulingStateSendAtDate"}, {"send_date", 1'700'086'400}, {"repeat_period", 0}};
  if (pending) m["sending_state"] = {{"@type", "messageSendingStatePending"}, {"sending_id", 0}};
  return m;
}

// The unread count stays 10 whatever ids are passed. What differs between the tests is how far the
// last read message lies from the last message, and that decides whether the first page reaches
// the end.
Json unreadChat(std::int64_t lastRead, std::int64_t lastMessage) {
  return si::chat({.id = kChat,
                   .type = si::chatTypePrivate(kUser),
                   .title = "Ann",
                   .order = 100,
                   .lastMessage = textMessageJson(kChat, lastMessage),
                   .unreadCount = 10,
                   .lastReadInboxMessageId = lastRead});
}

// The first page is centred on the last read message 90 with offset -25 and limit 50. Message 89
// is at index 11, so the start is cut off at 0 and the page runs from 100 to 51. It holds the
// chat's last message, hence no newer pages, and message 101 may be added live.
TEST_F(ChatHistoryTest, AnUnreadChatLoadsAroundTheLastReadMessageAndThenShowsNewMessagesLive) {
  server.fill(kChat, 1, 100);
  begin(unreadChat(90, 100));
  auto& h = open();
  run(h.loadInitial());

  const auto pages = sent("getChatHistory");
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].request["from_message_id"], 90);
  EXPECT_EQ(pages[0].request["offset"], -25);
  EXPECT_EQ(pages[0].request["limit"], 50);
  EXPECT_EQ(ids(), range(100, 51));
  EXPECT_EQ(h.firstUnreadId(), 91);
  EXPECT_FALSE(h.hasNewer()) << "the chat's last message is in the page";
  EXPECT_TRUE(h.hasOlder());
  EXPECT_TRUE(h.isLoaded());
  EXPECT_FALSE(h.loading());
  EXPECT_EQ(sent("openChat").size(), 1u);

  apply(si::updateNewMessage(textMessageJson(kChat, 101)));
  EXPECT_EQ(h.messages().front()->id, 101);
}

// Here the page around message 90 runs from 114 to 65 and stops well short of 200. A live message
// added on top would hide the gap from 115 to 200, so it has to wait until the pages reach the
// end.
TEST_F(ChatHistoryTest, AnUnreadChatFarFromTheEndWaitsForNewerPages) {
  server.fill(kChat, 1, 200);
  begin(unreadChat(90, 200));
  auto& h = open();
  run(h.loadInitial());
  EXPECT_EQ(ids(), range(114, 65));
  EXPECT_TRUE(h.hasNewer());

  apply(si::updateNewMessage(textMessageJson(kChat, 201)));
  EXPECT_EQ(h.indexOf(201), -1) << "not inserted while the list does not reach the newest message";

  // The newer page is asked from 114 with offset -49 and limit 50, which gives 162 to 113.
  // Messages 114 and 113 are already listed and must not be doubled.
  run(h.loadNewer());
  const auto pages = sent("getChatHistory");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[1].request["from_message_id"], 114);
  EXPECT_EQ(pages[1].request["offset"], -49);
  EXPECT_EQ(ids(), range(162, 65));
  EXPECT_TRUE(h.hasNewer());

  // Message 201 came only as an update and is not in the server's table, so the latest page starts
  // at 200.
  run(h.jumpToLatest());
  EXPECT_EQ(ids(), range(200, 151));
  EXPECT_FALSE(h.hasNewer());
  EXPECT_TRUE(h.hasOlder());
}

// The first load keeps asking for pages until one of its limits is reached. Pages of 5 stop at the
// fourth request with 20 messages, and pages of 10 stop at the third with 30. A chat of 7 gives 5,
// then 2, then an empty page, which makes three requests.
TEST_F(ChatHistoryTest, TheLatestLoadStopsAtFourPagesOrThirtyMessagesOrAnEmptyPage) {
  struct Case {
    const char* what;
    std::int64_t messages;
    std::size_t pageCap;
    std::size_t requests;
    std::size_t listed;
  };
  const Case cases[] = {
      {"small pages: four of them", 100, 5, 4, 20},
      {"thirty gathered after three pages", 100, 10, 3, 30},
      {"the first full page is enough", 100, 50, 1, 50},
      {"an empty page ends it", 7, 5, 3, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server.messages.clear();
    server.fill(kChat, 1, c.messages);
    server.pageCap = c.pageCap;
    // One account serves all the cases, so its recorded requests add up. That is why each case
    // counts from the number seen before its own load.
    if (!account) begin();
    const std::size_t before = sent("getChatHistory").size();
    auto& h = open();
    run(h.loadInitial());
    EXPECT_EQ(sent("getChatHistory").size() - before, c.requests);
    EXPECT_EQ(h.messages().size(), c.listed);
    EXPECT_EQ(h.messages().front()->id, c.messages);
    history.reset();
  }
}

// Archived deletions older than the loaded range must not show while there may be server messages
// between them. The first load therefore ends at 40; message 10 appears with the next older load,
// and one more load is needed to learn that nothing follows. The total is 21 from the server plus
// 1 from the archive.
TEST_F(ChatHistoryTest, OlderPagesThenArchivedDeletionsThenTheEnd) {
  server.fill(kChat, 40, 60);
  begin();
  // Message 10 was seen and then deleted by its sender: the archive keeps it.
  apply(si::updateNewMessage(textMessageJson(kChat, 10)));
  apply(si::updateDeleteMessages(kChat, {10}));
  ASSERT_TRUE(archive().isDeleted(ChatId(kChat), MessageId(10)));

  auto& h = open();
  run(h.loadInitial());
  EXPECT_EQ(ids(), range(60, 40));
  run(h.loadOlder());
  EXPECT_EQ(h.messages().back()->id, 10);
  EXPECT_TRUE(h.hasOlder());
  run(h.loadOlder());
  EXPECT_FALSE(h.hasOlder());
  EXPECT_EQ(h.messages().size(), 22u);
  const std::size_t requests = sent("getChatHistory").size();
  run(h.loadOlder());
  EXPECT_EQ(sent("getChatHistory").size(), requests) << "nothing more to ask for";
}

// With nothing on the server and nothing in the archive, the first load already settles that there
// are no older messages. Once message 3 has been seen and deleted, the archive is the only source
// that can fill a new history.
TEST_F(ChatHistoryTest, AChatWithoutMessagesShowsItsArchivedDeletions) {
  begin();
  auto& h = open();
  run(h.loadInitial());
  EXPECT_TRUE(h.messages().empty());
  EXPECT_FALSE(h.hasOlder());

  apply(si::updateNewMessage(textMessageJson(kChat, 3)));
  apply(si::updateDeleteMessages(kChat, {3}));
  history.reset();
  auto& again = open();
  run(again.loadInitial());
  EXPECT_EQ(ids(), (std::vector<std::int64_t>{3}));
  EXPECT_TRUE(again.hasOlder());
}

TEST_F(ChatHistoryTest, ADeletionLandsInTheArchiveStaysInTheListAndShowsAgainInANewHistory) {
  server.fill(kChat, 1, 10);
  begin();
  auto& h = open();
  run(h.loadInitial());
  ASSERT_EQ(h.messages().size(), 10u);

  // Loaded messages are remembered by the archive, so someone else's deletion is kept.
  apply(si::updateDeleteMessages(kChat, {5, 6}, /*isPermanent=*/true));
  // The list is 10 down to 1, so message 5 sits at index 5; an unchanged index shows that neither
  // deleted message left the list.
  EXPECT_EQ(h.indexOf(5), 5);
  EXPECT_TRUE(archive().isDeleted(ChatId(kChat), MessageId(5)));
  // Gone from TDLib for good; a new history merges the kept ones back in.
  std::erase_if(server.messages[kChat], [](const Json& m) { return m["id"] == 5 || m["id"] == 6; });
  history.reset();
  auto& again = open();
  run(again.loadInitial());
  EXPECT_EQ(ids(), range(10, 1));

  // Dismissing acts on both places. If the archive still held the message, the next history would
  // merge it back in.
  again.dismissDeleted(5);
  EXPECT_EQ(again.indexOf(5), -1);
  EXPECT_FALSE(archive().isDeleted(ChatId(kChat), MessageId(5)));
}

// Four deletions with different outcomes. One that only concerns the cache changes nothing, one
// that is not permanent removes the message, and one marked beforehand as the user's own removes
// it as well. A permanent deletion by someone else leaves the message listed, and 8 is at index 0
// because 10 and 9 are gone by then.
TEST_F(ChatHistoryTest, DeletionsRemoveMessagesUnlessFromTheCacheOrKept) {
  server.fill(kChat, 1, 10);
  begin();
  auto& h = open();
  run(h.loadInitial());
  archive().markOwnDelete(ChatId(kChat), {MessageId(9)});
  apply(si::updateDeleteMessages(kChat, {10}, /*isPermanent=*/false, /*fromCache=*/true));
  EXPECT_EQ(h.indexOf(10), 0) << "only TDLib's cache lost it";
  apply(si::updateDeleteMessages(kChat, {10}, /*isPermanent=*/false, /*fromCache=*/false));
  EXPECT_EQ(h.indexOf(10), -1) << "not permanent: not archived, but removed";
  apply(si::updateDeleteMessages(kChat, {9}));
  EXPECT_EQ(h.indexOf(9), -1) << "the user's own deletion";
  apply(si::updateDeleteMessages(kChat, {8}));
  EXPECT_EQ(h.indexOf(8), 0) << "someone else's deletion is kept";
}

// The older page requested from 151 belongs to the list 200 to 151. If it were appended after the
// jump, messages around 150 would land in a list that runs from 44 to 1 and break its order. The
// late page must still clear the loading state.
TEST_F(ChatHistoryTest, APageThatArrivesAfterAJumpReplacedTheListIsDropped) {
  server.fill(kChat, 1, 200);
  begin();
  auto& h = open();
  run(h.loadInitial());
  ASSERT_EQ(ids(), range(200, 151));

  server.holdIf = [](const Json& r) { return r["from_message_id"] == 151; };
  auto older = follow(h.loadOlder());
  settle();
  ASSERT_TRUE(h.loading());
  const auto held = standIn().lastRequest("getChatHistory", account->client().clientId());
  ASSERT_TRUE(held.has_value());
  ASSERT_EQ(held->request["from_message_id"], 151);

  // The jump does not wait for the load in flight. Its page starts at index 156, which is message
  // 44, and runs out at message 1 after 44 messages instead of 50.
  EXPECT_TRUE(test::awaitTask(h.jumpTo(20)));
  settle();
  const auto jumped = ids();
  ASSERT_EQ(jumped, range(44, 1));
  EXPECT_TRUE(h.hasNewer());

  standIn().reply(*held, server.page(held->request));
  ASSERT_TRUE(settleUntil([&] { return older->done; }));
  EXPECT_EQ(ids(), jumped) << "the old list's page does not mix into the new one";
  EXPECT_FALSE(h.loading());
  // Message 1 is listed, but no page has yet come back without older messages, so the history
  // cannot know that it is at the end.
  EXPECT_TRUE(h.hasOlder());
}

// The same race with the very first load: its page from the newest message arrives when the jump
// has already put a list in place. Message 200 must stay out, and the history still counts as
// loaded.
TEST_F(ChatHistoryTest, AFirstLoadThatEndsAfterAJumpLeavesTheJumpsList) {
  server.fill(kChat, 1, 200);
  server.holdIf = [](const Json& r) { return r["from_message_id"] == 0; };
  begin();
  auto& h = open();
  auto first = follow(h.loadInitial());
  settle();
  const auto held = standIn().lastRequest("getChatHistory", account->client().clientId());
  ASSERT_TRUE(held.has_value());

  EXPECT_TRUE(test::awaitTask(h.jumpTo(20)));
  standIn().reply(*held, server.page(held->request));
  ASSERT_TRUE(settleUntil([&] { return first->done; }));
  settle();
  EXPECT_NE(h.indexOf(20), -1);
  EXPECT_EQ(h.indexOf(200), -1);
  EXPECT_TRUE(h.isLoaded());
}

// A list that replaces the whole one is gathered from pages answered before some live events:
// a message that came, an edit and a deletion while its later pages were on the way are in
// the list it brings, as they would be had they come after it.
TEST_F(ChatHistoryTest, LiveEventsWhileAReplacingListGathersAreInIt) {
  struct Case {
    const char* what;
    std::function<QCoro::Task<void>(ChatHistory&)> start;
    // The page request held while the events come.
    std::int64_t heldFrom;
    std::vector<std::int64_t> listed;
  };
  auto without = [](std::vector<std::int64_t> ids, std::int64_t gone) {
    std::erase(ids, gone);
    return ids;
  };
  // With pages of 10 that repeat their starting message, the load gathers 10, 19, 28 and then 37
  // messages, so it stops at the fourth page with 40 down to 4. The live events then add 41 and
  // take 33 away.
  std::vector<std::int64_t> latest = without(range(40, 4), 33);
  latest.insert(latest.begin(), 41);
  const std::vector<Case> cases{
      {"the first load of the latest messages", [](ChatHistory& h) { return h.loadInitial(); }, 31, latest},
      {"the jump back to the latest messages",
       [](ChatHistory& h) -> QCoro::Task<void> {
         co_await h.jumpTo(25);
         co_await h.jumpToLatest();
       },
       31, latest},
      // Short of the newest message, the list takes no new one.
      {"a jump to a message", [](ChatHistory& h) -> QCoro::Task<void> { co_await h.jumpTo(36); }, 36,
       without(range(40, 31), 33)},
  };
  server.fill(kChat, 1, 40);
  server.pageCap = 10;
  server.includeFrom = true;
  begin();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::int64_t heldFrom = c.heldFrom;
    server.holdIf = [heldFrom](const Json& r) { return r["from_message_id"] == heldFrom; };
    auto& h = open();
    auto done = follow(c.start(h));
    std::optional<si::RecordedRequest> held;
    // Waits for the request from heldFrom itself, because earlier pages of the same load, or an
    // earlier jump, send the same request type first.
    ASSERT_TRUE(settleUntil([&] {
      held = standIn().lastRequest("getChatHistory", account->client().clientId());
      return held && held->request["from_message_id"] == heldFrom;
    }));
    apply(si::updateNewMessage(textMessageJson(kChat, 41)));
    apply(Json{{"@type", "updateMessageContent"},
               {"chat_id", kChat},
               {"message_id", 35},
               {"new_content", si::messageText("edited")}});
    // Not permanent, so the archive does not keep message 33. A deletion that is kept would leave
    // it in the list and the case would prove nothing.
    apply(si::updateDeleteMessages(kChat, {33}, /*isPermanent=*/false));
    server.holdIf = nullptr;
    // The server's table still has message 33 and the old text of 35, so this reply is as stale as
    // a page answered before the events. Only the history's own record of the events can correct
    // it.
    standIn().reply(*held, server.page(held->request));
    ASSERT_TRUE(settleUntil([&] { return done->done; }));
    ASSERT_FALSE(done->failure);

    EXPECT_EQ(ids(), c.listed);
    const int edited = h.indexOf(35);
    ASSERT_GE(edited, 0);
    EXPECT_EQ(MessageArchive::textOf(h.messages()[static_cast<std::size_t>(edited)]->content.get()), "edited");
    listening.cancel();
    history.reset();
    settle();
  }
}

// A failed jump must leave the user where they were, whether the server has no such message or
// answers with an error. A message that is already listed counts as a success.
TEST_F(ChatHistoryTest, JumpToAMessageThatIsNotThereChangesNothing) {
  server.fill(kChat, 100, 200);
  begin();
  auto& h = open();
  run(h.loadInitial());
  const auto before = ids();
  EXPECT_FALSE(test::awaitTask(h.jumpTo(20)));
  EXPECT_EQ(ids(), before);
  EXPECT_TRUE(test::awaitTask(h.jumpTo(180))) << "already listed";
  standIn().on("getChatHistory").fail(400, "MESSAGE_ID_INVALID");
  // Returning nullopt hands the request on to the scripted failure set above; with the server's
  // own handler in place, that failure would not be reached. Message 120 does exist in the table,
  // so it is the error that makes the jump fail.
  standIn().handle("getChatHistory", [](int, const Json&) { return std::optional<Json>(); });
  EXPECT_FALSE(test::awaitTask(h.jumpTo(120)));
  EXPECT_EQ(ids(), before);
}

// After a failure hasOlder stays true, so the same page can be asked for again. The listener is
// expected to be called exactly once for the whole failed load.
TEST_F(ChatHistoryTest, AFailedPageLeavesTheListAndClearsLoading) {
  server.fill(kChat, 100, 200);
  begin();
  auto& h = open();
  run(h.loadInitial());
  const auto before = ids();
  const int calls = notified;
  standIn().on("getChatHistory").fail(500, "INTERNAL");
  standIn().handle("getChatHistory", [](int, const Json&) { return std::optional<Json>(); });
  run(h.loadOlder());
  EXPECT_EQ(ids(), before);
  EXPECT_TRUE(h.hasOlder());
  EXPECT_FALSE(h.loading());
  EXPECT_EQ(notified, calls + 1);
}

// A live message goes into the list only if it belongs to this chat and is not there yet. Ids
// decide the order, so when pending message 1000 becomes 21 the old entry has to go and the new
// one takes its place above 20.
TEST_F(ChatHistoryTest, LiveEventsKeepTheListOrderedAndUnique) {
  server.fill(kChat, 10, 20);
  begin();
  auto& h = open();
  run(h.loadInitial());

  apply(si::updateNewMessage(textMessageJson(kChat, 15)));
  EXPECT_EQ(h.messages().size(), 11u) << "a message already listed is not added twice";
  apply(si::updateNewMessage(textMessageJson(99, 30)));
  EXPECT_EQ(h.indexOf(30), -1) << "another chat";

  // A pending message gets its final id, which sorts it among the others.
  apply(si::updateNewMessage(textMessageJson(kChat, 1000, "sending", true)));
  ASSERT_EQ(h.messages().front()->id, 1000);
  Json sent = textMessageJson(kChat, 21, "sent", true);
  apply(Json{{"@type", "updateMessageSendSucceeded"}, {"message", sent}, {"old_message_id", 1000}});
  EXPECT_EQ(h.indexOf(1000), -1);
  EXPECT_EQ(h.indexOf(21), 0);
  EXPECT_EQ(ids(), range(21, 10));

  apply(Json{{"@type", "updateMessageIsPinned"}, {"chat_id", kChat}, {"message_id", 12}, {"is_pinned", true}});
  EXPECT_TRUE(h.messages()[static_cast<std::size_t>(h.indexOf(12))]->isPinned);
}

// A null in an update means that the field is now empty, not that it is unchanged. The view counts
// must therefore disappear from the listed message.
TEST_F(ChatHistoryTest, PartialUpdatesCanEmptyAFieldThroughTheJsonPatch) {
  Json withInfo = textMessageJson(kChat, 3);
  withInfo["interaction_info"] = Json{{"@type", "messageInteractionInfo"},
                                      {"view_count", 9},
                                      {"forward_count", 1},
                                      {"reply_info", nullptr},
                                      {"reactions", nullptr}};
  server.messages[kChat] = {withInfo};
  begin();
  auto& h = open();
  run(h.loadInitial());
  ASSERT_NE(h.messages()[0]->interactionInfo, nullptr);

  apply(Json{
      {"@type", "updateMessageInteractionInfo"}, {"chat_id", kChat}, {"message_id", 3}, {"interaction_info", nullptr}});
  EXPECT_EQ(h.messages()[0]->interactionInfo, nullptr);
  apply(Json{{"@type", "updateMessageEdited"},
             {"chat_id", kChat},
             {"message_id", 3},
             {"edit_date", 1'700'000'777},
             {"reply_markup", nullptr}});
  EXPECT_EQ(h.messages()[0]->editDate, 1'700'000'777);
}

// The list shows only the current text, while the text before the edit goes to the archive as a
// version. The loaded message has to be known to the archive before the edit comes, or there would
// be no old text to keep.
TEST_F(ChatHistoryTest, AnEditKeepsTheOldTextAsAVersionAndShowsTheNewOne) {
  server.messages[kChat] = {textMessageJson(kChat, 3, "helo")};
  begin();
  auto& h = open();
  run(h.loadInitial());
  apply(Json{{"@type", "updateMessageContent"},
             {"chat_id", kChat},
             {"message_id", 3},
             {"new_content", si::messageText("hello")}});
  EXPECT_EQ(MessageArchive::textOf(h.messages()[0]->content.get()), "hello");
  const auto versions = archive().versionsOf(ChatId(kChat), MessageId(3));
  ASSERT_EQ(versions.size(), 1u);
  EXPECT_EQ(MessageArchive::textOf(versions[0].content.get()), "helo");
}

// The root is message 50 itself, passed in by the caller, and it has no thread tag. The first page
// brings 61 and 60, the second is empty, and the root then closes the list. Live messages of
// thread 77 or without a thread are refused.
TEST_F(ChatHistoryTest, AThreadTakesOnlyItsMessagesAndShowsItsRootsAtTheOldestEnd) {
  constexpr std::int64_t kThread = 50;
  server.messages[kChat] = {threadMessage(kChat, 60, kThread), threadMessage(kChat, 61, kThread)};
  begin();
  auto root = decodeAs<td_api::Message>(textMessageJson(kChat, kThread));
  auto& h = open(false, kThread, {root});
  run(h.loadInitial());
  EXPECT_EQ(sent("getMessageThreadHistory").size(), 2u);
  EXPECT_EQ(sent("getMessageThreadHistory")[0].request["message_id"], kThread);
  EXPECT_EQ(ids(), (std::vector<std::int64_t>{61, 60, 50}));

  apply(si::updateNewMessage(threadMessage(kChat, 62, kThread)));
  apply(si::updateNewMessage(threadMessage(kChat, 63, 77)));
  apply(si::updateNewMessage(textMessageJson(kChat, 64)));
  EXPECT_EQ(ids(), (std::vector<std::int64_t>{62, 61, 60, 50}));
}

TEST_F(ChatHistoryTest, ATopicTakesOnlyItsOwnMessagesAndArchivedDeletions) {
  auto inTopic = [](std::int64_t id, std::int64_t topic) {
    Json m = textMessageJson(kChat, id);
    m["topic_id"] = Json{{"@type", "messageTopicForum"}, {"forum_topic_id", topic}};
    return m;
  };
  server.messages[kChat] = {inTopic(20, 9), inTopic(21, 9)};
  begin();
  // Kept deletions of the chat: one of this topic, one of another.
  apply(si::updateNewMessage(inTopic(3, 9)));
  apply(si::updateNewMessage(inTopic(4, 8)));
  apply(si::updateDeleteMessages(kChat, {3, 4}));
  // Built here directly because open() has no parameter for a topic. The fixture's listener is
  // therefore not attached to this history.
  history =
      std::make_unique<ChatHistory>(*account, kChat, false, std::nullopt, std::vector<ChatHistory::MessagePtr>{}, 9);
  auto& h = *history;
  run(h.loadInitial());
  const auto pages = sent("getForumTopicHistory");
  ASSERT_FALSE(pages.empty());
  EXPECT_EQ(pages[0].request["forum_topic_id"], 9);
  EXPECT_EQ(pages[0].request["limit"], 50);
  // Deletion 3 is older than the loaded messages and waits for the older load, as in a plain chat.
  // Deletion 4 belongs to topic 8 and must not appear at either step.
  EXPECT_EQ(ids(), (std::vector<std::int64_t>{21, 20}));
  run(h.loadOlder());
  EXPECT_EQ(ids(), (std::vector<std::int64_t>{21, 20, 3}));

  apply(si::updateNewMessage(inTopic(22, 8)));
  apply(si::updateNewMessage(inTopic(23, 9)));
  EXPECT_EQ(h.messages().front()->id, 23);
  EXPECT_EQ(h.indexOf(22), -1);
}

TEST_F(ChatHistoryTest, ViewedMessagesAreReportedOnceAndNeverInGhostMode) {
  begin(unreadChat(90, 100));
  auto& h = open();
  // Ids that are zero or negative are dropped, and those reported before are filtered out. The
  // three calls lead to two requests, one with 91 and 92 and one with 93; the last call has
  // nothing left to send.
  h.markViewed({0, -3, 91, 92});
  h.markViewed({92, 93});
  h.markViewed({91});
  settle();
  const auto views = sent("viewMessages");
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(views[0].request["message_ids"], Json::array({91, 92}));
  EXPECT_EQ(views[0].request["force_read"], true);
  EXPECT_EQ(views[1].request["message_ids"], Json::array({93}));

  history.reset();
  auto& ghost = open(true);
  // Ghost mode sends no request and notes a base value for the chat in the account instead. The
  // note is written after the current work, so it is absent until endTurn(). The expected 10 is
  // the unread count that unreadChat() gives the chat.
  ghost.markViewed({94});
  EXPECT_TRUE(account->ghostReadBase().find(kChat) == nullptr) << "only after the current work";
  endTurn();
  settle();
  EXPECT_EQ(sent("viewMessages").size(), 2u);
  ASSERT_NE(account->ghostReadBase().find(kChat), nullptr);
  EXPECT_EQ(*account->ghostReadBase().find(kChat), 10);
}

TEST_F(ChatHistoryTest, SponsoredMessagesOfAChannelAreLoadedAndViewedOnce) {
  standIn()
      .on("getChatSponsoredMessages")
      .answer(Json{{"@type", "sponsoredMessages"},
                   {"messages",
                    Json::array({Json{
                        {"@type", "sponsoredMessage"},
                        {"message_id", 4},
                        {"is_recommended", false},
                        {"can_be_reported", false},
                        {"content", si::messageText("ad")},
                        {"sponsor", {{"@type", "advertisementSponsor"}, {"url", ""}, {"photo", nullptr}, {"info", ""}}},
                        {"title", "t"},
                        {"button_text", "b"},
                        {"accent_color_id", 0},
                        {"background_custom_emoji_id", "0"},
                        {"additional_info", ""}}})},
                   {"messages_between", 10}});
  begin(chatWith(kChat, si::chatTypeSupergroup(3, true), 100));
  auto& h = open();
  run(h.loadInitial());
  // The sponsored messages come by a request of their own, so the end of the first load does not
  // mean that they are there.
  ASSERT_TRUE(settleUntil([&] { return h.sponsoredMessages().size() == 1; }));
  h.markSponsoredViewed(4);
  h.markSponsoredViewed(4);
  settle();
  const auto views = sent("viewMessages");
  // Two calls for the same sponsored message give one request. It is sent with force_read false,
  // unlike the views of ordinary messages.
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0].request["force_read"], false);
}

TEST_F(ChatHistoryTest, APrivateChatWithAPersonAsksForNoSponsoredMessages) {
  begin();
  auto& h = open();
  run(h.loadInitial());
  settle();
  EXPECT_TRUE(sent("getChatSponsoredMessages").empty());
}

// dispose() closes the chat and cuts off listeners and updates, but the object lives on. A page
// already on its way may still fill the list, as long as nobody is notified about it.
TEST_F(ChatHistoryTest, AfterDisposeAPageStillArrivesButNobodyIsCalled) {
  server.fill(kChat, 1, 10);
  server.holdIf = [](const Json& r) { return r["from_message_id"] == 0; };
  begin();
  auto& h = open();
  auto load = follow(h.loadInitial());
  settle();
  const auto held = standIn().lastRequest("getChatHistory", account->client().clientId());
  ASSERT_TRUE(held.has_value());
  h.dispose();
  const int calls = notified;
  standIn().reply(*held, server.page(held->request));
  ASSERT_TRUE(settleUntil([&] { return load->done; }));
  EXPECT_EQ(h.messages().size(), 10u);
  EXPECT_EQ(notified, calls);
  EXPECT_EQ(sent("closeChat").size(), 1u);
  apply(si::updateNewMessage(textMessageJson(kChat, 11)));
  EXPECT_EQ(h.indexOf(11), -1) << "events are no longer followed";
}

// Unlike after dispose(), the object itself is gone when the reply arrives. The load must stop
// without touching it and without reporting an end, so done stays false.
TEST_F(ChatHistoryTest, DestroyingTheHistoryWhileAPageIsInFlightEndsTheLoadQuietly) {
  server.fill(kChat, 1, 10);
  server.holdIf = [](const Json&) { return true; };
  begin();
  auto& h = open();
  auto load = follow(h.loadInitial());
  settle();
  const auto held = standIn().lastRequest("getChatHistory", account->client().clientId());
  ASSERT_TRUE(held.has_value());
  history.reset();
  standIn().reply(*held, server.page(held->request));
  settle();
  EXPECT_FALSE(load->done) << "the load ends quietly, without a result or a failure";
}

// Follows a history through its change reports alone, as a list model does, and notes where a
// report did not tell the whole truth: the ids it names must carry the old list to the new
// one, and exactly the messages it calls replaced may hold a new object.
class ChangeFollower {
 public:
  // Copies the current list before subscribing, so a follower can also be attached to a history
  // that is already loaded.
  explicit ChangeFollower(ChatHistory& history) : history_(history) {
    take();
    subscription_ = history.addChangeListener(nullptr, [this](const ChatHistory::Change& c) { follow(c); });
  }
  std::vector<ChatHistory::Change> changes;
  // One text for each mismatch between a report and the list. They are collected instead of
  // failing at once, and a test expects this to be empty at its end.
  std::vector<std::string> faults;

 private:
  using Source = ChatHistory::Change::Source;
  // Takes the list over as it stands. This is right at the start and after a NewList report, and
  // it also brings the mirror back in step after a mismatch, so that one fault does not cause more
  // in later reports.
  void take() {
    mirror_.clear();
    objects_.clear();
    for (const auto& m : history_.messages()) {
      mirror_.push_back(m->id);
      objects_[m->id] = m.get();
    }
  }
  void fault(const std::string& what, std::int64_t id) { faults.push_back(what + " " + std::to_string(id)); }
  // Called when the history has already changed, so every index read from it is a final one. The
  // reported steps are replayed on the old mirror, and the result is then compared with the actual
  // list.
  void follow(const ChatHistory::Change& c) {
    changes.push_back(c);
    if (c.source == Source::NewList) {
      take();
      return;
    }
    // Removals come first, because the final indexes used for the insertions no longer count the
    // removed messages.
    for (const std::int64_t id : c.removed) {
      if (std::erase(mirror_, id) == 0) fault("removed but not listed", id);
      objects_.erase(id);
    }
    std::vector<std::int64_t> inserted = c.inserted;
    // Inserting in the order of the final indexes makes each index valid when it is used. With 20
    // and 19 listed, 22 goes to index 0 and then 21 to index 1; the other way round, 21 would end
    // up below 20.
    std::sort(inserted.begin(), inserted.end(),
              [this](std::int64_t a, std::int64_t b) { return history_.indexOf(a) < history_.indexOf(b); });
    for (const std::int64_t id : inserted) {
      const int at = history_.indexOf(id);
      // An index beyond the mirror's end means that a message before it was not reported. An id
      // that is already known was reported as new twice.
      if (at < 0 || at > static_cast<int>(mirror_.size()) || objects_.contains(id)) {
        fault("inserted out of place", id);
        continue;
      }
      mirror_.insert(mirror_.begin() + at, id);
      objects_[id] = history_.messages()[static_cast<std::size_t>(at)].get();
    }
    for (const std::int64_t id : c.replaced) {
      const int at = history_.indexOf(id);
      if (at < 0 || !objects_.contains(id)) {
        fault("replaced but not listed", id);
        continue;
      }
      const td_api::Message* now = history_.messages()[static_cast<std::size_t>(at)].get();
      // A replacement has to bring a new object. If the address is the same, the message was
      // reported without need.
      if (objects_[id] == now) fault("replaced but the same object", id);
      objects_[id] = now;
    }
    std::vector<std::int64_t> listed;
    for (const auto& m : history_.messages()) {
      listed.push_back(m->id);
      // The opposite check: a listed message whose object changed must have been named as
      // replaced, or a view relying on the reports would keep showing the old one.
      if (objects_.contains(m->id) && objects_[m->id] != m.get()) fault("changed without a report", m->id);
    }
    if (listed != mirror_) {
      faults.push_back("the reports do not add up to the list");
      take();
    }
  }

  ChatHistory& history_;
  std::vector<std::int64_t> mirror_;
  // Addresses used only to tell one object from another; they are not dereferenced, so it does not
  // matter that they own nothing.
  std::map<std::int64_t, const td_api::Message*> objects_;
  Subscription subscription_;
};

using Source = ChatHistory::Change::Source;

// Pages as TDLib answers them: a page starts at the message it was asked from, and may be
// shorter than asked (the first one is often a single message).
TEST_F(ChatHistoryTest, PagesReportTheIdsTheyAddedAtTheirEnd) {
  server.includeFrom = true;
  server.fill(kChat, 1, 60);
  server.pageCaps = {1, 20, 20};
  begin();
  auto& h = open();
  ChangeFollower follower(h);
  run(h.loadInitial());
  ASSERT_EQ(ids(), range(60, 22));
  server.pageCaps = {5};
  run(h.loadOlder());
  run(h.loadOlder());
  // This page holds message 1 alone, which is already listed. A page that adds nothing marks the
  // end, and it is still reported as an older page with no ids.
  run(h.loadOlder());
  EXPECT_FALSE(h.hasOlder());
  const std::vector<ChatHistory::Change> expected = {
      {.source = Source::NewList},
      {.source = Source::OlderPage, .inserted = range(21, 18)},
      {.source = Source::OlderPage, .inserted = range(17, 1)},
      {.source = Source::OlderPage},
  };
  EXPECT_EQ(follower.changes, expected);
  EXPECT_EQ(follower.faults, std::vector<std::string>{});
  EXPECT_EQ(ids(), range(60, 1));
}

// The first page runs from 115 to 66. The short newer page is 134 to 115 and adds 19 messages, and
// the full one after it is 183 to 134 and adds 49. The jump replaces the whole list, so it is
// reported without ids.
TEST_F(ChatHistoryTest, NewerPagesReportAtTheNewEndAndJumpsAsANewList) {
  server.includeFrom = true;
  server.fill(kChat, 1, 200);
  begin(unreadChat(90, 200));
  auto& h = open();
  ChangeFollower follower(h);
  run(h.loadInitial());
  ASSERT_EQ(ids(), range(115, 66));
  server.pageCaps = {20};
  run(h.loadNewer());
  run(h.loadNewer());
  ASSERT_TRUE(test::awaitTask(h.jumpTo(10)));
  settle();
  const std::vector<ChatHistory::Change> expected = {
      {.source = Source::NewList},
      {.source = Source::NewerPage, .inserted = range(134, 116)},
      {.source = Source::NewerPage, .inserted = range(183, 135)},
      {.source = Source::NewList},
  };
  EXPECT_EQ(follower.changes, expected);
  EXPECT_EQ(follower.faults, std::vector<std::string>{});
}

// With a bound on the loaded messages, a page that passes it drops the other end in its own
// change: that end has pages again, and the change says what came and what went.
TEST_F(ChatHistoryTest, AnOlderPageBeyondTheBoundDropsTheNewestMessages) {
  server.includeFrom = true;
  server.fill(kChat, 1, 60);
  server.pageCaps = {1, 20, 20};
  begin();
  auto& h = open();
  h.setLoadedBound(45);
  ChangeFollower follower(h);
  run(h.loadInitial());
  ASSERT_EQ(ids(), range(60, 22));
  server.pageCaps = {5};
  run(h.loadOlder());
  EXPECT_FALSE(h.hasNewer()) << "43 messages are within the bound";
  run(h.loadOlder());
  const std::vector<ChatHistory::Change> expected = {
      {.source = Source::NewList},
      {.source = Source::OlderPage, .inserted = range(21, 18)},
      {.source = Source::OlderPage, .inserted = range(17, 1), .removed = range(60, 46)},
  };
  EXPECT_EQ(follower.changes, expected);
  EXPECT_EQ(follower.faults, std::vector<std::string>{});
  EXPECT_EQ(ids(), range(45, 1));
  EXPECT_TRUE(h.hasNewer());
  // The dropped end comes back as a newer page, which drops the oldest in turn.
  run(h.loadNewer());
  EXPECT_EQ(follower.faults, std::vector<std::string>{});
  EXPECT_EQ(ids(), range(60, 16));
  EXPECT_TRUE(h.hasOlder());
}

// The mirror case with a bound of 60. 50 messages plus 19 make 69, so 9 go; 60 plus 49 make 109,
// so 49 go. Each drop belongs to the same report as the page that caused it.
TEST_F(ChatHistoryTest, ANewerPageBeyondTheBoundDropsTheOldestMessages) {
  server.includeFrom = true;
  server.fill(kChat, 1, 200);
  begin(unreadChat(90, 200));
  auto& h = open();
  h.setLoadedBound(60);
  ChangeFollower follower(h);
  run(h.loadInitial());
  ASSERT_EQ(ids(), range(115, 66));
  server.pageCaps = {20};
  run(h.loadNewer());
  run(h.loadNewer());
  const std::vector<ChatHistory::Change> expected = {
      {.source = Source::NewList},
      {.source = Source::NewerPage, .inserted = range(134, 116), .removed = range(74, 66)},
      {.source = Source::NewerPage, .inserted = range(183, 135), .removed = range(123, 75)},
  };
  EXPECT_EQ(follower.changes, expected);
  EXPECT_EQ(follower.faults, std::vector<std::string>{});
  EXPECT_EQ(ids(), range(183, 124));
  EXPECT_TRUE(h.hasOlder());
}

TEST_F(ChatHistoryTest, LiveEventsReportWhatTheyChanged) {
  server.includeFrom = true;
  server.fill(kChat, 10, 20);
  begin();
  auto& h = open();
  run(h.loadInitial());
  // Attached after the first load, so its NewList report does not appear among the changes of the
  // cases.
  ChangeFollower follower(h);
  const auto live = [](std::vector<std::int64_t> inserted, std::vector<std::int64_t> replaced,
                       std::vector<std::int64_t> removed) {
    return ChatHistory::Change{.source = Source::Live, .inserted = inserted, .replaced = replaced, .removed = removed};
  };
  struct Case {
    const char* what;
    std::function<void()> event;
    std::vector<ChatHistory::Change> reports;
  };
  // The cases run in order on one list and build on each other, so moving one changes what the
  // later ones find. An empty list of reports means that no change was announced, while a report
  // without ids means that one was announced although no listed message was added, replaced or
  // removed.
  const Case cases[] = {
      {"a new message", [&] { apply(si::updateNewMessage(textMessageJson(kChat, 21))); }, {live({21}, {}, {})}},
      {"a message already listed", [&] { apply(si::updateNewMessage(textMessageJson(kChat, 15))); }, {}},
      {"another chat's message", [&] { apply(si::updateNewMessage(textMessageJson(99, 30))); }, {}},
      {"a sent message takes its final id",
       [&] {
         apply(si::updateNewMessage(textMessageJson(kChat, 1000, "sending", true)));
         apply(Json{{"@type", "updateMessageSendSucceeded"},
                    {"message", textMessageJson(kChat, 22, "sent", true)},
                    {"old_message_id", 1000}});
       },
       {live({1000}, {}, {}), live({22}, {}, {1000})}},
      {"a final id that arrived first",
       [&] {
         apply(si::updateNewMessage(textMessageJson(kChat, 1001, "sending", true)));
         // The final message 23 is listed before the success update arrives. That update must then
         // replace the entry and remove 1001 instead of inserting 23 a second time.
         apply(si::updateNewMessage(textMessageJson(kChat, 23, "sent", true)));
         apply(Json{{"@type", "updateMessageSendSucceeded"},
                    {"message", textMessageJson(kChat, 23, "sent", true)},
                    {"old_message_id", 1001}});
       },
       {live({1001}, {}, {}), live({23}, {}, {}), live({}, {23}, {1001})}},
      {"a message scheduled, sent to the scheduled list",
       [&] {
         apply(si::updateNewMessage(scheduledMessageJson(kChat, 1002, /*pending=*/true)));
         // Neither the pending message nor its final version with the scheduling state may enter
         // the ordinary history, so both updates pass without a report.
         apply(Json{{"@type", "updateMessageSendSucceeded"},
                    {"message", scheduledMessageJson(kChat, 2'000'004, /*pending=*/false)},
                    {"old_message_id", 1002}});
       },
       {}},
      {"an edit",
       [&] {
         apply(Json{{"@type", "updateMessageEdited"},
                    {"chat_id", kChat},
                    {"message_id", 12},
                    {"edit_date", 1'700'000'777},
                    {"reply_markup", nullptr}});
       },
       {live({}, {12}, {})}},
      {"new content",
       [&] {
         apply(Json{{"@type", "updateMessageContent"},
                    {"chat_id", kChat},
                    {"message_id", 13},
                    {"new_content", si::messageText("new")}});
       },
       {live({}, {13}, {})}},
      {"pinned",
       [&] {
         apply(Json{{"@type", "updateMessageIsPinned"}, {"chat_id", kChat}, {"message_id", 14}, {"is_pinned", true}});
       },
       {live({}, {14}, {})}},
      {"an edit of a message not listed",
       [&] {
         apply(Json{{"@type", "updateMessageIsPinned"}, {"chat_id", kChat}, {"message_id", 5}, {"is_pinned", true}});
       },
       {live({}, {}, {})}},
      {"deleted for good by someone else: kept",
       [&] { apply(si::updateDeleteMessages(kChat, {17}, /*isPermanent=*/true)); },
       {live({}, {}, {})}},
      {"deleted, not kept",
       [&] {
         // Message 99 is not in the list and is left out of the report. The removed ids come in
         // list order, 11 before 10, not in the order of the update.
         apply(si::updateDeleteMessages(kChat, {10, 11, 99}, /*isPermanent=*/false));
       },
       {live({}, {}, {11, 10})}},
      {"a kept deletion dismissed", [&] { h.dismissDeleted(17); }, {live({}, {}, {17})}},
  };
  for (const Case& c : cases) {
    // Only the changes are cleared between cases. Faults add up over the whole run and are checked
    // once at the end.
    follower.changes.clear();
    c.event();
    EXPECT_EQ(follower.changes, c.reports) << c.what;
  }
  EXPECT_EQ(follower.faults, std::vector<std::string>{});
}

// Threads follow the same paging rules. The first load takes 90 to 71 and 71 to 52, which is 39
// messages, and the next page adds only 51. The page after that brings nothing new, and this is
// the moment when the root joins the list, reported as part of an older page.
TEST_F(ChatHistoryTest, AThreadReportsItsRootsWithTheLastOlderPage) {
  constexpr std::int64_t kThread = 50;
  server.includeFrom = true;
  for (std::int64_t id = 51; id <= 90; ++id) server.messages[kChat].push_back(threadMessage(kChat, id, kThread));
  server.pageCap = 20;
  begin();
  auto root = decodeAs<td_api::Message>(textMessageJson(kChat, kThread));
  auto& h = open(false, kThread, {root});
  ChangeFollower follower(h);
  run(h.loadInitial());
  run(h.loadOlder());
  run(h.loadOlder());
  ASSERT_EQ(follower.changes.size(), 3u);
  EXPECT_EQ(follower.changes[1], (ChatHistory::Change{.source = Source::OlderPage, .inserted = {51}}));
  EXPECT_EQ(follower.changes[2], (ChatHistory::Change{.source = Source::OlderPage, .inserted = {kThread}}));
  EXPECT_EQ(follower.faults, std::vector<std::string>{});
  EXPECT_EQ(h.messages().back()->id, kThread);
}

}  // namespace
}  // namespace norvel::chat_history_test
