#include "app/features/settings/blocked_users_screen.h"

#include "app/features/settings/close_friends_screen.h"
#include "app/routes/contacts.h"
#include "app/routes/settings.h"
#include "privacy_window.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QListView>
#include <QToolButton>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

// The id is -100 followed by 1234, the supergroup id that channel() puts into the chat's type; if
// one changes, the other must follow.
constexpr std::int64_t kChannel = -1001234;
constexpr std::int64_t kNoPhone = 2000;

si::Json channel() { return si::chat({.id = kChannel, .type = si::chatTypeSupergroup(1234, true), .title = "Kanal"}); }

// The people of the block list: users 1000, 1001, ... with phone numbers, one user without a
// visible number and a channel.
PrivacyWindowOptions people(int users) {
  // User i gets the id 1000 + i and the number "99890" followed by 1000000 + i, so i = 0 gives
  // 998901000000, which the grouping check reads back. people(3) thus knows the ids 1000 to 1002,
  // besides kNoPhone and the channel.
  PrivacyWindowOptions options;
  for (int i = 0; i < users; ++i) {
    options.users.push_back(si::user({.id = 1000 + i,
                                      .firstName = "Person " + std::to_string(i),
                                      .phoneNumber = "99890" + std::to_string(1000000 + i)}));
  }
  options.users.push_back(si::user({.id = kNoPhone, .firstName = "Hidden", .lastName = "Number"}));
  options.chats.push_back(channel());
  return options;
}

si::Json userSender(std::int64_t id) { return {{"@type", "messageSenderUser"}, {"user_id", id}}; }

// A sender holds either user_id or chat_id. value() reads the absent one as 0 on both sides, so
// one expression serves users and chats. Both sides must have "@type", because the const
// operator[] does not supply a key that is not there.
bool sameSender(const si::Json& a, const si::Json& b) {
  return a["@type"] == b["@type"] && a.value("user_id", std::int64_t{0}) == b.value("user_id", std::int64_t{0}) &&
         a.value("chat_id", std::int64_t{0}) == b.value("chat_id", std::int64_t{0});
}

// The server's block list: answers each read with the page it asks for, as TDLib does, after
// telling the client of the blocked chats.
struct BlockList {
  // The server's state. The handler reads it anew at each request, so a test changes the next
  // answer by changing this vector.
  std::vector<si::Json> senders;
  // The handler keeps a pointer to this object, so the list must outlive the window that sends the
  // requests. The tests declare it before the window, which is therefore destroyed first.
  void install(si::TdStandIn& s) {
    s.handle("getBlockedMessageSenders", [this, &s](int client, const si::Json& request) -> std::optional<si::Json> {
      for (const si::Json& sender : senders) {
        if (sender["@type"] == "messageSenderChat") s.push(client, si::updateNewChat(channel()));
      }
      // Both numbers are cut to the vector, so the iterators below stay inside it. With 150
      // senders, offset 0 and limit 100 give the first 100; offset 200 becomes 150 and leaves a
      // limit of 0, an empty page. total_count reports all 150 either way.
      const auto offset = std::min<std::size_t>(request.value("offset", 0), senders.size());
      const auto limit = std::min<std::size_t>(request.value("limit", 0), senders.size() - offset);
      return si::Json{
          {"@type", "messageSenders"},
          {"total_count", senders.size()},
          {"senders", std::vector<si::Json>(senders.begin() + static_cast<std::ptrdiff_t>(offset),
                                            senders.begin() + static_cast<std::ptrdiff_t>(offset + limit))}};
    });
  }
};

struct BlockedWindow : PrivacyWindow {
  BlockedUsersScreen* page = nullptr;
  // `more` runs after the list is installed, so a handler it sets for the same request takes the
  // place of the list's own; the failed-read test relies on that. The list is taken by reference
  // and must live as long as the window.
  explicit BlockedWindow(BlockList& list, PrivacyWindowOptions options = people(3),
                         const std::function<void(si::TdStandIn&)>& more = {})
      : PrivacyWindow(std::move(options), [&list, more](si::TdStandIn& s) {
          list.install(s);
          if (more) more(s);
        }) {
    // The cast gives null when the route opened some other page. The first test asserts on it; the
    // helpers below use the page without a check.
    page = dynamic_cast<BlockedUsersScreen*>(open(routes::settings::BlockedUsers{}));
  }
  std::vector<PrivacyListRow> persons() const {
    std::vector<PrivacyListRow> out;
    for (const PrivacyListRow& row : page->model()->rows()) {
      if (row.kind == PrivacyListRow::Kind::Person) out.push_back(row);
    }
    return out;
  }
  // Users, chats and the page's fixed rows such as kBlockRow are all looked up by one id, which
  // lets tapRow serve people and the block action alike.
  QModelIndex indexOf(std::int64_t id) const { return page->model()->index(page->model()->rowOf(id)); }
  void clickAt(QPoint at) {
    QTest::mouseClick(page->listView()->viewport(), Qt::LeftButton, {}, at);
    settle();
  }
  // Scrolls first because visualRect is in viewport coordinates: for a row outside the visible
  // part the centre would lie outside the viewport and the click would miss it.
  void tapRow(std::int64_t id) {
    page->listView()->scrollTo(indexOf(id));
    clickAt(page->listView()->visualRect(indexOf(id)).center());
  }
  // The delegate tells where the button lies within the row, so the rectangle is asked for after
  // scrolling, when the row has its final place. The ASSERT leaves just this helper; the calling
  // test goes on to its own checks.
  void tapButton(std::int64_t id) {
    page->listView()->scrollTo(indexOf(id));
    const QRect button = page->delegate()->buttonRect(indexOf(id));
    ASSERT_FALSE(button.isEmpty());
    clickAt(button.center());
  }
};

// The window knows three numbered users, yet none is blocked, so the page has to take its people
// from the block list and not from the cache. The exact list of kinds also shows that no title row
// with a count appears.
TEST(BlockedUsersScreen, WithNoneItShowsTheBlockRowTheHintAndTheNoBlockedText) {
  BlockList list;
  BlockedWindow w(list);
  ASSERT_NE(w.page, nullptr);
  EXPECT_EQ(w.page->showing(), PrivacyListPage::Showing::List);
  std::vector<PrivacyListRow::Kind> kinds;
  for (const PrivacyListRow& row : w.page->model()->rows()) kinds.push_back(row.kind);
  EXPECT_EQ(kinds, (std::vector{PrivacyListRow::Kind::Action, PrivacyListRow::Kind::Hint, PrivacyListRow::Kind::Note}));
  EXPECT_EQ(w.page->rowById(BlockedUsersScreen::kBlockRow)->text, w.t(u"block_user"));
  EXPECT_EQ(w.page->rowById(BlockedUsersScreen::kHintRow)->text, w.t(u"blocked_hint"));
  EXPECT_EQ(w.page->rowById(BlockedUsersScreen::kNoneRow)->text, w.t(u"no_blocked"));
}

TEST(BlockedUsersScreen, ListsTheFirstHundredOfManyAndItsTitleCountsThoseListed) {
  BlockList list;
  list.senders.push_back({{"@type", "messageSenderChat"}, {"chat_id", kChannel}});
  list.senders.push_back(userSender(kNoPhone));
  // 2 + 148 makes 150 senders, 50 more than one page holds. The first page is then the channel,
  // kNoPhone and the users 1000 to 1097.
  for (int i = 0; i < 148; ++i) list.senders.push_back(userSender(1000 + i));
  BlockedWindow w(list, people(148));
  ASSERT_EQ(w.sent("getBlockedMessageSenders"), 1);
  const si::Json read = w.last("getBlockedMessageSenders");
  EXPECT_EQ(read["limit"], 100);
  EXPECT_EQ(read["offset"], 0);
  EXPECT_EQ(read["block_list"]["@type"], "blockListMain");
  const auto persons = w.persons();
  ASSERT_EQ(persons.size(), 100u) << "only the first page is read";
  EXPECT_EQ(w.page->rowById(BlockedUsersScreen::kTitleRow)->text, w.t(u"blocked_count", {{"n", "100"}}))
      << "the listed senders, not the server's 150";

  // The channel: its own avatar and title, no second line.
  EXPECT_EQ(persons[0].chatId, kChannel);
  // A chat's row leaves userId at 0 and carries its id in chatId.
  EXPECT_EQ(persons[0].userId, 0);
  EXPECT_EQ(persons[0].text, QStringLiteral("Kanal"));
  EXPECT_TRUE(persons[0].lines.isEmpty());
  // A user without a visible number: the last-seen line instead.
  EXPECT_EQ(persons[1].userId, kNoPhone);
  EXPECT_EQ(persons[1].text, QStringLiteral("Hidden Number"));
  // The wording of the last-seen line is left free: it has to be there, and it must not be a phone
  // number, which would start with a plus.
  EXPECT_FALSE(persons[1].lines.isEmpty());
  EXPECT_FALSE(persons[1].lines.startsWith(u'+'));
  // A user with one: the number, grouped as TDLib groups it.
  EXPECT_EQ(persons[2].userId, 1000);
  EXPECT_EQ(persons[2].lines, QStringLiteral("+998 90 100 00 00"));
  EXPECT_EQ(persons[2].endText, w.t(u"unblock"));
}

TEST(BlockedUsersScreen, AUserTheCacheDoesNotKnowGetsNoSecondLine) {
  BlockList list;
  // people(3) ends at 1002, so the account has no user 777. The row must still be listed, though
  // neither a number nor a last-seen time is known for it.
  list.senders.push_back(userSender(777));
  BlockedWindow w(list);
  const auto persons = w.persons();
  ASSERT_EQ(persons.size(), 1u);
  EXPECT_TRUE(persons[0].lines.isEmpty());
}

TEST(BlockedUsersScreen, UnblockTakesTheSenderOffAndReadsTheListAgainAlsoAfterAFailure) {
  BlockList list;
  list.senders = {userSender(1000), {{"@type", "messageSenderChat"}, {"chat_id", kChannel}}};
  // The handler has two outcomes: a chat is refused, a user is erased from the shared list. The
  // erasing happens before the ok is returned, so the read that follows the answer already finds
  // the shorter list.
  BlockedWindow w(list, people(3), [&list](si::TdStandIn& s) {
    s.handle("setMessageSenderBlockList", [&list](int, const si::Json& request) -> std::optional<si::Json> {
      if (request["sender_id"]["@type"] == "messageSenderChat") return si::error(400, "CHANNEL_PRIVATE");
      std::erase_if(list.senders, [&](const si::Json& sender) { return sameSender(sender, request["sender_id"]); });
      return si::ok();
    });
  });
  w.tapButton(1000);
  ASSERT_EQ(w.sent("setMessageSenderBlockList"), 1);
  EXPECT_TRUE(sameSender(w.last("setMessageSenderBlockList")["sender_id"], userSender(1000)));
  EXPECT_TRUE(w.last("setMessageSenderBlockList")["block_list"].is_null()) << "no list unblocks";
  EXPECT_EQ(w.sent("getBlockedMessageSenders"), 2);
  ASSERT_EQ(w.persons().size(), 1u);
  EXPECT_EQ(w.persons()[0].chatId, kChannel);
  EXPECT_EQ(w.page->rowById(BlockedUsersScreen::kTitleRow)->text, w.t(u"blocked_count", {{"n", "1"}}));

  w.tapButton(kChannel);
  EXPECT_EQ(w.sent("setMessageSenderBlockList"), 2);
  EXPECT_FALSE(w.snacks->currentText().isEmpty()) << "the refusal is shown";
  // Three reads: at opening, after the unblock and after the refusal. The channel is still listed
  // because the refused request left the server's list as it was.
  EXPECT_EQ(w.sent("getBlockedMessageSenders"), 3) << "read again after the failure too";
  EXPECT_EQ(w.persons().size(), 1u);
}

TEST(BlockedUsersScreen, TheBlockRowBlocksTheUserPickedFromTheContacts) {
  BlockList list;
  BlockedWindow w(list, people(3), [&list](si::TdStandIn& s) {
    s.handle("setMessageSenderBlockList", [&list](int, const si::Json& request) -> std::optional<si::Json> {
      // Stores the sender just as the request named it, so blocking the wrong user would come back
      // as the wrong row in the next read.
      list.senders.insert(list.senders.begin(), request["sender_id"]);
      return si::ok();
    });
  });
  // Left without a choice: nothing is sent.
  w.tapRow(BlockedUsersScreen::kBlockRow);
  EXPECT_EQ(w.opened.lastName(), QString(routes::contacts::PickOne::kName));
  EXPECT_EQ(w.sent("setMessageSenderBlockList"), 0);

  // From here on the picker returns a choice: user 1001 as the account's cache holds it, one of
  // the three that people(3) made.
  w.pickOne = [&w]() -> std::optional<std::shared_ptr<const td_api::User>> { return w.account->users.value(1001); };
  w.tapRow(BlockedUsersScreen::kBlockRow);
  ASSERT_EQ(w.sent("setMessageSenderBlockList"), 1);
  EXPECT_TRUE(sameSender(w.last("setMessageSenderBlockList")["sender_id"], userSender(1001)));
  EXPECT_EQ(w.last("setMessageSenderBlockList")["block_list"]["@type"], "blockListMain");
  ASSERT_EQ(w.persons().size(), 1u) << "read again";
  EXPECT_EQ(w.persons()[0].userId, 1001);
}

TEST(BlockedUsersScreen, AFailedReadShowsItsErrorInPlaceOfTheList) {
  BlockList list;
  BlockedWindow w(list, people(1), [](si::TdStandIn& s) {
    // Handed on to the rules, which refuse.
    s.handle("getBlockedMessageSenders", [](int, const si::Json&) -> std::optional<si::Json> { return std::nullopt; });
    // This rule is reached because the handler above declines by returning nothing. The handler
    // that BlockList installed would have answered the read itself.
    s.on("getBlockedMessageSenders").fail(500, "INTERNAL_ERROR");
  });
  EXPECT_EQ(w.page->showing(), PrivacyListPage::Showing::Error);
  EXPECT_FALSE(w.page->errorLabel()->text().isEmpty());
}

// ---- close friends ------------------------------------------------------------------------------

constexpr std::int64_t kOutsider = 3000;  // a close friend who is no contact

// The contacts come as 1004, 1000, 1001, 1002, 1003, out of numeric order, so a page that sorted
// them by id would be noticed. Of the two friends, 1001 has a row to tick and kOutsider has none.
struct FriendsWindow : PrivacyWindow {
  CloseFriendsScreen* page = nullptr;
  explicit FriendsWindow(const std::function<void(si::TdStandIn&)>& more = {})
      : PrivacyWindow(people(5), [more](si::TdStandIn& s) {
          s.on("getContacts")
              .answer({{"@type", "users"}, {"total_count", 5}, {"user_ids", {1004, 1000, 1001, 1002, 1003}}});
          s.on("getCloseFriends").answer({{"@type", "users"}, {"total_count", 2}, {"user_ids", {kOutsider, 1001}}});
          s.on("setCloseFriends").answer(si::ok());
          // Runs last, so that a test's rule for a request replaces the default answer given
          // above.
          if (more) more(s);
        }) {
    page = dynamic_cast<CloseFriendsScreen*>(open(routes::settings::CloseFriends{}));
  }
  std::vector<std::pair<std::int64_t, bool>> ticks() const {
    std::vector<std::pair<std::int64_t, bool>> out;
    for (const PrivacyListRow& row : page->model()->rows()) {
      if (row.kind == PrivacyListRow::Kind::Person) out.emplace_back(row.userId, row.checked);
    }
    return out;
  }
  // Does not scroll, unlike the helper of BlockedWindow: the row must already lie in the viewport
  // for the click to reach it.
  void tapRow(std::int64_t id) {
    const QModelIndex index = page->model()->index(page->model()->rowOf(id));
    QTest::mouseClick(page->listView()->viewport(), Qt::LeftButton, {}, page->listView()->visualRect(index).center());
    settle();
  }
};

TEST(CloseFriendsScreen, TicksTheContactsInTheirOrderAndDoneKeepsTheFriendsWhoAreNoContacts) {
  FriendsWindow w;
  ASSERT_NE(w.page, nullptr);
  EXPECT_TRUE(w.page->doneButton()->isEnabled());
  using Tick = std::pair<std::int64_t, bool>;
  EXPECT_EQ(w.ticks(), (std::vector<Tick>{{1004, false}, {1000, false}, {1001, true}, {1002, false}, {1003, false}}));
  EXPECT_EQ(w.page->model()->rowAt(0).text, w.t(u"close_friends_hint"));
  // The choice starts as 3000, 1001. Ticking 1003 appends it, tapping 1001 takes it out and
  // ticking 1004 appends again, which leaves 3000, 1003, 1004: the order of choosing, not the
  // order of the rows.
  w.tapRow(1003);
  w.tapRow(1001);
  w.tapRow(1004);
  EXPECT_EQ(w.ticks(), (std::vector<Tick>{{1004, true}, {1000, false}, {1001, false}, {1002, false}, {1003, true}}));
  EXPECT_EQ(w.sent("setCloseFriends"), 0) << "a tick sends nothing";
  w.tap(w.page->doneButton());
  ASSERT_EQ(w.sent("setCloseFriends"), 1);
  EXPECT_EQ(w.last("setCloseFriends")["user_ids"], (std::vector<std::int64_t>{kOutsider, 1003, 1004}))
      << "in the order chosen, the outsider kept";
  EXPECT_NE(w.navigator->top(), w.page) << "closed once the network took it";
}

TEST(CloseFriendsScreen, LeavingByTheBackButtonSendsNothing) {
  FriendsWindow w;
  // A tick is made first, so there is a changed choice to discard when the page is left.
  w.tapRow(1000);
  ASSERT_TRUE(w.navigator->maybePop());
  w.settle();
  EXPECT_EQ(w.sent("setCloseFriends"), 0);
}

TEST(CloseFriendsScreen, AFailedLoadLeavesTheProgressAndDoneOff) {
  // The contacts still arrive; the failure of the one list is enough to keep the page on its
  // progress.
  FriendsWindow w([](si::TdStandIn& s) { s.on("getCloseFriends").fail(500, "INTERNAL_ERROR"); });
  EXPECT_EQ(w.page->showing(), PrivacyListPage::Showing::Loading);
  EXPECT_FALSE(w.page->doneButton()->isEnabled());
  EXPECT_FALSE(w.snacks->currentText().isEmpty());
}

TEST(CloseFriendsScreen, AFailedSaveKeepsThePageAndTheChoice) {
  FriendsWindow w([](si::TdStandIn& s) { s.on("setCloseFriends").fail(400, "USER_ID_INVALID"); });
  w.tapRow(1002);
  w.tap(w.page->doneButton());
  EXPECT_EQ(w.navigator->top(), w.page);
  // The two friends loaded at the start, followed by the newly ticked 1002: the refusal undid
  // nothing.
  EXPECT_EQ(w.page->chosen(), (std::vector<std::int64_t>{kOutsider, 1001, 1002}));
}

TEST(CloseFriendsScreen, DoneIsOffUntilBothListsCame) {
  // The request stays unanswered while the contacts arrive. A save sends the whole list of
  // friends, so Done before the friends are known would drop those the page had not yet heard of.
  FriendsWindow w([](si::TdStandIn& s) { s.on("getCloseFriends").hold(); });
  EXPECT_EQ(w.sent("getContacts"), 1);
  EXPECT_FALSE(w.page->doneButton()->isEnabled());
  EXPECT_EQ(w.page->showing(), PrivacyListPage::Showing::Loading);
}

// ---- pictures -------------------------------------------------------------------------------------

TEST(BlockedUsersScreen, Pictures) {
  for (const char* language : {"uz", "ru", "en"}) {
    for (bool dark : {false, true}) {
      // Three languages, two themes and two sizes make 12 windows, each drawn once per page.
      for (QSize size : {QSize(360, 760), QSize(1280, 760)}) {
        PrivacyWindowOptions options = people(6);
        // A very long name, to show how a row copes with it at a width of 360.
        options.users.push_back(si::user({.id = 2001,
                                          .firstName = "Aleksandra Konstantinovna",
                                          .lastName = "Vasilevskaya-Rozhdestvenskaya",
                                          .phoneNumber = "998901112233"}));
        options.language = language;
        options.dark = dark;
        options.size = size;
        BlockList list;
        list.senders = {userSender(2001),
                        {{"@type", "messageSenderChat"}, {"chat_id", kChannel}},
                        userSender(kNoPhone),
                        userSender(1000),
                        userSender(1001)};
        BlockedWindow w(list, options, [](si::TdStandIn& s) {
          // The close-friends page stays on its progress until both lists have come, so its
          // picture needs both answers.
          s.on("getContacts").answer({{"@type", "users"}, {"total_count", 4}, {"user_ids", {1000, 1001, 1002, 2001}}});
          s.on("getCloseFriends").answer({{"@type", "users"}, {"total_count", 1}, {"user_ids", {1001}}});
        });
        EXPECT_FALSE(
            renderPng(w.window.get(), size, pictureName("blocked_users", "list", language, dark, size)).isNull());
        // Opened in the same window once the blocked list has been drawn; the next picture shows
        // this page instead.
        w.open(routes::settings::CloseFriends{});
        EXPECT_FALSE(
            renderPng(w.window.get(), size, pictureName("close_friends", "list", language, dark, size)).isNull());
      }
    }
  }
  BlockList none;
  BlockedWindow w(none);
  EXPECT_FALSE(renderPng(w.window.get(), QSize(420, 860), QStringLiteral("blocked_users_none")).isNull());
}

}  // namespace
}  // namespace norvel::testing
