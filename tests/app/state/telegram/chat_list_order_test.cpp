// The account's incremental list order against a full sort of every cached chat, the rule the
// lists followed before they were kept in order.
#include "app/state/telegram/chat_list_order.h"

#include "account_test_support.h"
#include "app/state/telegram/chat_list_keys.h"

#include <algorithm>
#include <random>
#include <tuple>

namespace norvel {
namespace {

using namespace testing;

// The positions in this array matter: the seeded test takes kKeys[0] as main and draws an index
// with pick(0, 3), so a fifth key would go undrawn until that upper bound is raised.
const std::vector<std::string> kKeys = {"main", "archive", "folder:1", "folder:2"};

// Turns a key back into a list object. For "folder:2" the seven characters of the prefix are
// dropped and the rest parsed as 2; a key that is neither "archive" nor a folder comes out as
// main.
Json listOfKey(const std::string& key) {
  if (key == "archive") return si::chatListArchive();
  if (key.starts_with("folder:")) return si::chatListFolder(std::stoi(key.substr(7)));
  return si::chatListMain();
}

// Every cached chat whose first position for the list has an order, sorted: pinned first,
// then greater order, then greater id.
std::vector<TelegramAccount::ChatPtr> sortedReference(const TelegramAccount& account, const std::string& key) {
  // Pinned flag, order, id, chat: the comparator below reads the first three by index.
  std::vector<std::tuple<bool, std::int64_t, std::int64_t, TelegramAccount::ChatPtr>> kept;
  for (const auto& [id, chat] : account.chats) {
    for (const auto& position : chat->positions) {
      // Null positions and those of other lists are passed over without ending the search for this
      // list's first position.
      if (!position || !position->list || chatListKey(*position->list) != key) continue;
      // The break below runs for order 0 too, so a zero in the first matching position hides the
      // chat even if a later one for the same list is not zero. It also keeps a chat from being
      // listed twice.
      if (position->order != 0) kept.emplace_back(position->isPinned, position->order, id, chat);
      break;
    }
  }
  // The id settles ties on pin and order, so the result does not depend on the order in which the
  // cache is walked or on the sort being stable.
  std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
    if (std::get<0>(a) != std::get<0>(b)) return std::get<0>(a);
    if (std::get<1>(a) != std::get<1>(b)) return std::get<1>(a) > std::get<1>(b);
    return std::get<2>(a) > std::get<2>(b);
  });
  std::vector<TelegramAccount::ChatPtr> chats;
  for (auto& entry : kept) chats.push_back(std::get<3>(entry));
  return chats;
}

// A template because it reads snapshots, vectors of shared pointers and a listing's plain pointers
// alike; it needs iteration and an id behind each pointer.
template <typename Chats>
std::vector<std::int64_t> idsOf(const Chats& chats) {
  std::vector<std::int64_t> ids;
  for (const auto& chat : chats) ids.push_back(chat->id);
  return ids;
}

class ChatListOrderTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    startAccount();
  }

  // Compares ids first, which also proves equal lengths, and then objects. The text in "when" goes
  // into the failure message, so a mismatch names the update that caused it.
  void expectListsMatchTheSort(const std::string& when) {
    for (const std::string& key : kKeys) {
      const auto listed = account->chatList(*chatListFromKey(key));
      const auto reference = sortedReference(*account, key);
      ASSERT_EQ(idsOf(listed), idsOf(reference)) << key << " after " << when;
      // The very objects the cache holds now, not the ones a list was built from.
      for (std::size_t i = 0; i < listed.size(); ++i) {
        // This compares pointers, not contents. A list that kept the old object after a title
        // change would pass the id check above and fail here.
        ASSERT_EQ(listed[i], account->chats.value(listed[i]->id)) << key << " row " << i << " after " << when;
      }
    }
  }
};

// Runs 1500 random updates per seed on a fresh account and checks the four lists after each one,
// so a failure points at the first step that broke the order.
TEST_F(ChatListOrderTest, SeededUpdatesKeepEveryListInTheOrderOfAFullSort) {
  for (const unsigned seed : {1u, 28u, 4242u}) {
    standIn().reset();
    startAccount(static_cast<std::int64_t>(seed));
    std::mt19937 random(seed);
    // Both ends are included. The draws share one engine, so adding or moving a draw changes the
    // whole sequence after it, and the standard does not fix how the distribution maps numbers, so
    // a failing step is repeatable with the same standard library.
    auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
    // Few order values, so that chats tie on order and the id decides.
    auto anyOrder = [&]() -> std::int64_t { return pick(0, 3) == 0 ? 0 : pick(1, 12) * 1000; };
    // About one position in six is pinned, independently of its order, so pinned positions with
    // order 0 occur as well.
    auto anyPosition = [&] {
      return si::chatPosition(listOfKey(kKeys[static_cast<std::size_t>(pick(0, 3))]), anyOrder(), pick(0, 5) == 0);
    };
    // Zero to two positions. Both may name the same list, which exercises the rule that the first
    // one counts, and the empty array covers a chat that is in no list.
    auto somePositions = [&] {
      Json positions = Json::array();
      for (int n = pick(0, 2); n > 0; --n) positions.push_back(anyPosition());
      return positions;
    };
    std::int64_t messageId = 100;
    for (int step = 0; step < 1500; ++step) {
      // With 60 ids and 1500 steps a chat is hit about 25 times, while early steps can also name
      // chats that have not been announced yet.
      const std::int64_t chatId = pick(1, 60);
      std::string what;
      switch (pick(0, 6)) {
        // The id may already be cached, so this covers a chat announced again with different
        // positions as well as a first arrival.
        case 0: {
          Json chat = chatWith(chatId, si::chatTypePrivate(chatId));
          chat["positions"] = somePositions();
          apply(si::updateNewChat(chat));
          what = "a new chat";
          break;
        }
        case 1:
        case 2:
          apply(si::updateChatPosition(chatId, anyPosition()));
          what = "a position";
          break;
        case 3:
          apply(si::updateChatLastMessage(
              chatId, si::message({.id = ++messageId, .chatId = chatId, .senderUserId = chatId, .text = "m"}),
              somePositions()));
          what = "a last message";
          break;
        case 4:
          // The draft itself is null throughout; what varies here is the positions that travel
          // with it.
          apply(Json{{"@type", "updateChatDraftMessage"},
                     {"chat_id", chatId},
                     {"draft_message", nullptr},
                     {"positions", somePositions()}});
          what = "a draft";
          break;
        case 5:
          // A title carries no positions, so the order must stay the same while the listed object
          // changes.
          apply(Json{{"@type", "updateChatTitle"}, {"chat_id", chatId}, {"title", "T" + std::to_string(step)}});
          what = "a title";
          break;
        default:
          // Order 0 takes the chat out of main. Other lists get their removals from the zeros that
          // anyOrder draws.
          apply(si::updateChatPosition(chatId, si::chatPosition(listOfKey(kKeys[0]), 0)));
          what = "a removal from main";
          break;
      }
      expectListsMatchTheSort("seed " + std::to_string(seed) + " step " + std::to_string(step) + ", " + what);
      // A failed ASSERT inside the helper leaves just the helper, so without this check the loop
      // would go on and report the same breakage for step after step.
      if (HasFatalFailure()) return;
    }
    // Two empty lists also match, so this guards against a run that passed without comparing
    // anything in main.
    EXPECT_FALSE(account->chatList(*chatListFromKey("main")).empty()) << "the sequence never filled main";
    // The wait is a call on the account and so has to come before the reset.
    account->waitForGhostReadSaves();
    account.reset();
    settle();
  }
}

// A reader keeps the list it read while updates arrive; reads between two changes share one
// list, and a change to one list leaves the others' shared lists as they are.
TEST_F(ChatListOrderTest, ReadersKeepTheListTheyReadAndShareItUntilItChanges) {
  // Orders 100 to 500 for ids 1 to 5, so main reads 5, 4, 3, 2, 1.
  for (std::int64_t id = 1; id <= 5; ++id) {
    Json chat = chatWith(id, si::chatTypePrivate(id));
    chat["positions"] = Json::array({si::chatPosition(si::chatListMain(), 100 * id)});
    apply(si::updateNewChat(chat));
  }
  Json archived = chatWith(9, si::chatTypePrivate(9));
  archived["positions"] = Json::array({si::chatPosition(si::chatListArchive(), 50)});
  apply(si::updateNewChat(archived));

  const ChatListSnapshot held = account->chatList(*chatListFromKey("main"));
  const std::vector<std::int64_t> heldIds = idsOf(held);
  // Ids and pointers are copied out so that the snapshot is later compared with something other
  // than itself. The copied pointers also keep the old objects alive, so a new chat cannot turn up
  // at an old address and look unchanged.
  const std::vector<TelegramAccount::ChatPtr> heldObjects = held.chats();
  ASSERT_EQ(heldIds, (std::vector<std::int64_t>{5, 4, 3, 2, 1}));
  EXPECT_TRUE(account->chatList(*chatListFromKey("main")).sameListAs(held));

  // The archive changes: main's shared list stays the one read.
  apply(si::updateChatPosition(9, si::chatPosition(si::chatListArchive(), 70)));
  EXPECT_TRUE(account->chatList(*chatListFromKey("main")).sameListAs(held));

  // Main changes: chat 1 rises, chat 3 gets a new title (a new object at the same place).
  apply(si::updateChatPosition(1, si::chatPosition(si::chatListMain(), 900)));
  apply(Json{{"@type", "updateChatTitle"}, {"chat_id", 3}, {"title", "Renamed"}});
  EXPECT_EQ(idsOf(held), heldIds);
  EXPECT_EQ(held.chats(), heldObjects);
  const ChatListSnapshot now = account->chatList(*chatListFromKey("main"));
  EXPECT_FALSE(now.sameListAs(held));
  // Order 900 puts chat 1 ahead of chat 5 with 500. That pushes chat 3 from row 2 to row 3, which
  // is why the checks below pair now[3] with heldObjects[2].
  EXPECT_EQ(idsOf(now), (std::vector<std::int64_t>{1, 5, 4, 3, 2}));
  EXPECT_EQ(now[3]->title, "Renamed");
  EXPECT_NE(now[3], heldObjects[2]);
  expectListsMatchTheSort("the rise and the title");
}

// A listing's plain pointers stay on the chats as they were read, however the chats change,
// leave or the account goes, while its keeper lives; the chats let go of go with the keeper.
TEST_F(ChatListOrderTest, AListingKeepsTheChatsItReadAliveUntilItsKeeperGoes) {
  for (std::int64_t id = 1; id <= 4; ++id) {
    Json chat = chatWith(id, si::chatTypePrivate(id));
    chat["positions"] = Json::array({si::chatPosition(si::chatListMain(), 100 * id)});
    apply(si::updateNewChat(chat));
  }
  ChatListing held = account->chatListing(*chatListFromKey("main"));
  ASSERT_EQ(idsOf(held.chats), (std::vector<std::int64_t>{4, 3, 2, 1}));
  ASSERT_TRUE(held.keeper);
  // Taken before the rename, so it watches the object that the rename replaces. Being weak, it
  // does not keep that object alive itself.
  const std::weak_ptr<const td_api::Chat> renamed = account->chats.value(3);
  const std::string oldTitle = held.chats[1]->title;

  // Chat 1 rises, chat 3 is renamed, chat 2 leaves the list.
  apply(si::updateChatPosition(1, si::chatPosition(si::chatListMain(), 900)));
  apply(Json{{"@type", "updateChatTitle"}, {"chat_id", 3}, {"title", "Renamed"}});
  apply(si::updateChatPosition(2, si::chatPosition(si::chatListMain(), 0)));
  EXPECT_EQ(idsOf(held.chats), (std::vector<std::int64_t>{4, 3, 2, 1}));
  EXPECT_EQ(held.chats[1]->title, oldTitle);
  // The cache holds a new object for chat 3 by now, so the old one lives on through the listing's
  // keeper.
  EXPECT_FALSE(renamed.expired());

  const ChatListing now = account->chatListing(*chatListFromKey("main"));
  // The orders are now 900, 400 and 300; chat 2 dropped out with order 0.
  EXPECT_EQ(idsOf(now.chats), (std::vector<std::int64_t>{1, 4, 3}));
  EXPECT_EQ(now.chats[2]->title, "Renamed");
  EXPECT_EQ(idsOf(now.chats), idsOf(account->chatList(*chatListFromKey("main"))));
  EXPECT_EQ(now.ids, idsOf(now.chats));
  EXPECT_EQ(held.ids, (std::vector<std::int64_t>{4, 3, 2, 1}));

  // The account goes: both listings still read the chats they listed.
  account->waitForGhostReadSaves();
  account.reset();
  settle();
  EXPECT_EQ(held.chats[0]->id, 4);
  EXPECT_EQ(now.chats[2]->title, "Renamed");
  // From here on the plain pointers in held.chats must not be followed, which is why its last read
  // comes before this line. The second listing has its own keeper and stays readable.
  held.keeper.reset();
  EXPECT_TRUE(renamed.expired()) << "the replaced chat went with the keeper that held it";
  EXPECT_EQ(now.chats[0]->id, 1);
}

// The rules one at a time, on the order itself: chats given as (id, positions).
TEST(ChatListOrderRules, PlacesFollowTheFirstPositionPinnedOrderAndId) {
  struct Position {
    std::string key;
    std::int64_t order;
    bool pinned = false;
  };
  struct Case {
    const char* name;
    std::vector<std::pair<std::int64_t, std::vector<Position>>> chats;
    std::vector<std::int64_t> main;
  };
  // In the case about the first position, chat 1 has main orders 0 then 50 and is left out, while
  // chat 2 has 3 then 0 and is listed, giving {2}.
  const std::vector<Case> cases = {
      {"greater order first", {{1, {{"main", 5}}}, {2, {{"main", 9}}}, {3, {{"main", 7}}}}, {2, 3, 1}},
      {"pinned before a greater order", {{1, {{"main", 90}}}, {2, {{"main", 5, true}}}}, {2, 1}},
      {"pinned among themselves by order",
       {{1, {{"main", 3, true}}}, {2, {{"main", 8, true}}}, {3, {{"main", 99}}}},
       {2, 1, 3}},
      {"equal order: the greater id first", {{4, {{"main", 5}}}, {9, {{"main", 5}}}, {6, {{"main", 5}}}}, {9, 6, 4}},
      {"order 0 is not listed", {{1, {{"main", 0}}}, {2, {{"main", 4}}}}, {2}},
      {"the first position of a list counts", {{1, {{"main", 0}, {"main", 50}}}, {2, {{"main", 3}, {"main", 0}}}}, {2}},
      {"other lists do not count", {{1, {{"archive", 50}}}, {2, {{"folder:1", 8}, {"main", 2}}}}, {2}},
  };
  for (const Case& c : cases) {
    // A new order per case, since the cases reuse the same ids.
    ChatListOrder order;
    for (const auto& [id, positions] : c.chats) {
      Json json = chatWith(id, si::chatTypePrivate(id));
      json["positions"] = Json::array();
      for (const Position& p : positions)
        json["positions"].push_back(si::chatPosition(listOfKey(p.key), p.order, p.pinned));
      // The cast yields null if the JSON did not convert to a chat, and the assertion then stops
      // before a null reaches replace.
      const auto chat = std::dynamic_pointer_cast<const td_api::Chat>(td_api::ConvertExtensions::toTdObject(json));
      ASSERT_TRUE(chat) << c.name;
      // No previous chat is given, so this is a plain insertion.
      order.replace(nullptr, chat);
    }
    EXPECT_EQ(idsOf(order.chats("main")), c.main) << c.name;
    EXPECT_EQ(order.size("main"), c.main.size()) << c.name;
  }
}

TEST(ChatListOrderRules, AChatThatLeavesTheCacheLeavesEveryList) {
  ChatListOrder order;
  Json json = chatWith(5, si::chatTypePrivate(5));
  json["positions"] =
      Json::array({si::chatPosition(si::chatListMain(), 10), si::chatPosition(si::chatListArchive(), 3)});
  const auto chat = std::dynamic_pointer_cast<const td_api::Chat>(td_api::ConvertExtensions::toTdObject(json));
  order.replace(nullptr, chat);
  // Shows that the chat was listed in the archive, so the empty list below means it was removed.
  ASSERT_EQ(order.size("archive"), 1u);
  // The old chat with no successor is how a departure is expressed; both lists must drop it in
  // this one call.
  order.replace(chat.get(), nullptr);
  EXPECT_TRUE(order.chats("main").empty());
  EXPECT_TRUE(order.chats("archive").empty());
}

}  // namespace
}  // namespace norvel
