#include "app/features/admin/members_screen.h"

#include "admin_window.h"
#include "app/features/admin/rights_editors.h"
#include "app/widgets/settings_row.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

namespace norvel::testing {
namespace {

using namespace profile_fixture;

constexpr std::int64_t kBob = 20;
constexpr std::int64_t kCarl = 21;

// Rows are compared by key, so the checks do not depend on names or on how a row is drawn.
std::int64_t shownId(MembersScreen* page, int row) { return memberKey(*page->model()->at(row)); }

std::vector<std::int64_t> shownIds(MembersScreen* page) {
  std::vector<std::int64_t> ids;
  for (int i = 0; i < page->model()->count(); ++i) ids.push_back(shownId(page, i));
  return ids;
}

// In the order the request writes it: the stand-in compares objects key by key in order.
Json searchFilter(const char* query) { return {{"query", query}, {"@type", "supergroupMembersFilterSearch"}}; }

// Types into the search field and lets the search run, leaving the page settled.
void type(AdminWindow& w, MembersScreen* page, const QString& text) {
  page->searchField()->setText(text);
  // QLineEdit::setText emits textChanged but not textEdited, which is kept for edits by the user,
  // so the signal is sent by hand.
  Q_EMIT page->searchField()->textEdited(text);
  // The debounce runs on the window's test clock; moving it on by the full delay fires the search
  // without real waiting.
  w.td.clock.advance(MembersScreen::kDebounce);
  w.settle();
}

// Checks the action keys and their order as computed from the account's own rights, the kind of
// chat and the member's status.
TEST(MemberActions, OffersWhatTheAccountMayDoToTheMember) {
  AdminWindow w;
  struct Case {
    const char* what;
    std::int64_t chatId;
    Json member;
    QStringList keys;
  };
  const Json restricted = {{"@type", "chatMemberStatusRestricted"},
                           {"is_member", true},
                           {"restricted_until_date", 0},
                           {"permissions", td_api::ChatPermissions().toJson()}};
  const Json banned = {{"@type", "chatMemberStatusBanned"}, {"banned_until_date", 0}};
  // These cases are seen by an owner. A restricted member offers both "unban" and "ban", a banned
  // one no further "ban". An administrator offers "dismiss" and "promote" only if can_be_edited is
  // set, and a channel subscriber has no "tag" or "restrict". The owner and the account itself
  // offer nothing.
  const Case cases[] = {
      {"plain member",
       kSupergroupChat,
       chatMember(kAnn, memberStatus("chatMemberStatusMember")),
       {"message", "promote", "tag", "restrict", "ban"}},
      {"editable administrator",
       kSupergroupChat,
       chatMember(kAnn, adminStatus(rightsWith({"can_invite_users"}))),
       {"message", "promote", "dismiss", "transfer"}},
      {"administrator of someone else",
       kSupergroupChat,
       chatMember(kAnn, adminStatus(rightsWith({}), false)),
       {"message", "transfer"}},
      {"restricted member",
       kSupergroupChat,
       chatMember(kAnn, restricted),
       {"message", "promote", "tag", "restrict", "unban", "ban"}},
      {"banned member", kSupergroupChat, chatMember(kAnn, banned), {"message", "promote", "tag", "unban"}},
      {"channel subscriber",
       kChannelChat,
       chatMember(kAnn, memberStatus("chatMemberStatusMember")),
       {"message", "promote", "ban"}},
      {"the owner", kSupergroupChat, chatMember(kAnn, memberStatus("chatMemberStatusCreator")), {}},
      {"the account itself", kSupergroupChat, chatMember(kMe, memberStatus("chatMemberStatusMember")), {}},
  };
  // Both chats need the owner's status before the loop, as the cases switch between the supergroup
  // and the channel.
  w.setMyStatus(kSupergroupChat, memberStatus("chatMemberStatusCreator"));
  w.setMyStatus(kChannelChat, memberStatus("chatMemberStatusCreator"));
  for (const Case& c : cases) {
    const auto member = td_api::ChatMember::fromJson(c.member);
    EXPECT_EQ(memberActionKeys(*w.account, *w.account->chats.value(c.chatId), *member), c.keys) << c.what;
  }
  // An administrator who may only restrict: no promotion, no tags, no transfer.
  w.setMyStatus(kSupergroupChat, adminStatus(rightsWith({"can_restrict_members"})));
  const auto member = td_api::ChatMember::fromJson(chatMember(kAnn, memberStatus("chatMemberStatusMember")));
  // Even for the same plain member the list shrinks from five keys to three, since "promote" and
  // "tag" need rights this administrator lacks.
  EXPECT_EQ(memberActionKeys(*w.account, *w.account->chats.value(kSupergroupChat), *member),
            QStringList({"message", "restrict", "ban"}));
}

TEST(MembersScreen, SearchesEveryListButTheAdministrators) {
  AdminWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("getSupergroupMembers").answer(chatMembers({}));
  auto* admins = w.push(new MembersScreen(*w.container, w.navigator, kSupergroupChat, "admins"));
  // The administrators' list has no field at all, so callers must expect a null pointer for this
  // filter.
  EXPECT_EQ(admins->searchField(), nullptr);
  EXPECT_EQ(standIn.requests(0, "getSupergroupMembers").back().request["filter"]["@type"],
            "supergroupMembersFilterAdministrators");
  for (const char* filter : {"recent", "restricted", "banned"}) {
    auto* page = w.push(new MembersScreen(*w.container, w.navigator, kSupergroupChat, filter));
    EXPECT_NE(page->searchField(), nullptr) << filter;
  }
}

TEST(MembersScreen, AnOvertakenSearchDoesNotReplaceTheNewerOne) {
  AdminWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("getSupergroupMembers").answer(chatMembers({chatMember(kAnn, memberStatus("chatMemberStatusMember"))}));
  // The general answer above serves the first load; this rule and the next take over for the two
  // searches. The one for "a" stays unanswered.
  standIn.on("getSupergroupMembers").where({{"filter", searchFilter("a")}}).hold();
  standIn.on("getSupergroupMembers")
      .where({{"filter", searchFilter("ab")}})
      .answer(chatMembers({chatMember(kBob, memberStatus("chatMemberStatusMember"))}));
  auto* page = w.push(new MembersScreen(*w.container, w.navigator, kSupergroupChat, "recent"));
  ASSERT_EQ(shownIds(page), std::vector<std::int64_t>({kAnn}));
  type(w, page, "a");
  // Typed while "a" is still waiting, so its answer arrives first although it was asked for
  // second.
  type(w, page, "ab");
  EXPECT_EQ(shownIds(page), std::vector<std::int64_t>({kBob}));
  std::optional<si::RecordedRequest> late;
  // Finds the held request again by its filter, so that the reply goes to the search for "a".
  for (const auto& request : standIn.requests(0, "getSupergroupMembers")) {
    if (request.request["filter"] == searchFilter("a")) late = request;
  }
  ASSERT_TRUE(late);
  // Carl is in no other answer, so he would stand out if the late reply reached the list.
  standIn.reply(*late, chatMembers({chatMember(kCarl, memberStatus("chatMemberStatusMember"))}));
  w.settle();
  EXPECT_EQ(shownIds(page), std::vector<std::int64_t>({kBob})) << "the late answer to \"a\" is dropped";
}

TEST(MembersScreen, SearchesABasicGroupByNameHere) {
  AdminWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  // This answer holds the whole membership, with no paging or query, so the search has to filter
  // the loaded members itself.
  standIn.on("getBasicGroupFullInfo")
      .answer({{"@type", "basicGroupFullInfo"},
               {"description", ""},
               {"creator_user_id", kMe},
               {"members",
                {chatMember(kMe, memberStatus("chatMemberStatusCreator")),
                 chatMember(kAnn, memberStatus("chatMemberStatusMember")),
                 chatMember(kBot, memberStatus("chatMemberStatusMember"))}}});
  auto* page = w.push(new MembersScreen(*w.container, w.navigator, kGroupChat, "recent"));
  EXPECT_EQ(shownIds(page).size(), 3u);
  // The query loses its blanks but keeps its letter case, while the match ignores case: "hELp"
  // finds the bot and neither of the other two.
  type(w, page, "  hELp ");
  EXPECT_EQ(page->query(), "hELp");
  EXPECT_EQ(shownIds(page), std::vector<std::int64_t>({kBot}));
  type(w, page, "nobody");
  EXPECT_TRUE(shownIds(page).empty());
  // A search without a match must say so and not just leave a blank list.
  EXPECT_TRUE(page->findChild<QWidget*>("members_empty")->isVisible());
}

TEST(MembersScreen, AFailedLoadKeepsTheRowsAndSaysWhy) {
  AdminWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("getSupergroupMembers").answer(chatMembers({chatMember(kAnn, memberStatus("chatMemberStatusMember"))}));
  auto* page = w.push(new MembersScreen(*w.container, w.navigator, kSupergroupChat, "recent"));
  // The failure is set only after the page has loaded Ann, so there is a row that could be lost.
  standIn.on("getSupergroupMembers").fail(400, "CHAT_ADMIN_REQUIRED");
  type(w, page, "x");
  EXPECT_EQ(shownIds(page), std::vector<std::int64_t>({kAnn}));
  EXPECT_EQ(w.snacks->currentText(), "CHAT_ADMIN_REQUIRED");
}

// A supergroup of `total` members that TDLib hands out `pageSize` at a time at most, whatever
// the limit asked for, as it may.
struct BigGroup {
  std::int64_t total;
  std::int64_t pageSize;
  // The handler copies this pointer, so the offsets it records are the ones the test reads through
  // its own BigGroup.
  std::shared_ptr<std::vector<std::int64_t>> offsets = std::make_shared<std::vector<std::int64_t>>();
  void install() const {
    // The captures are copies of the fields, so the handler does not depend on this object staying
    // alive.
    test::StandInAccounts::standIn().handle(
        "getSupergroupMembers", [total = total, pageSize = pageSize, offsets = offsets](int, const Json& request) {
          const std::int64_t offset = request["offset"].get<std::int64_t>();
          offsets->push_back(offset);
          // A page ends at the nearest of the group's end, the limit asked for and the page size.
          // With 170 per page, the read at offset 9860 would reach 10'030 but stops at 10'000,
          // giving 140 members. An offset at or past the total gives an empty page.
          const std::int64_t end = std::min({total, offset + request["limit"].get<std::int64_t>(), offset + pageSize});
          std::vector<Json> members;
          for (std::int64_t id = offset; id < end; ++id) {
            // Ids are derived from the position, so a page fetched twice repeats the same members
            // and a skipped one leaves a gap in the count.
            members.push_back(chatMember(1000 + id, memberStatus("chatMemberStatusMember")));
          }
          Json answer = chatMembers(members, total);
          // TDLib returns @extra unchanged so that an answer can be matched to its request; a
          // handler that builds its own answer has to copy it.
          answer["@extra"] = request["@extra"];
          return std::optional<Json>(answer);
        });
  }
};

void scrollToTheEnd(AdminWindow& w, MembersScreen* page, int rounds) {
  for (int i = 0; i < rounds; ++i) {
    QScrollBar* bar = page->list()->verticalScrollBar();
    // The maximum grows with each loaded page, so it is read again in each round; one round brings
    // the list to its current end once.
    bar->setValue(bar->maximum());
    w.settle();
  }
}

TEST(MembersScreen, PagesThroughALargeGroupAskingForEachPageOnce) {
  struct Case {
    std::int64_t pageSize;
    std::size_t requests;
  };
  // The request counts are the total divided by the page size, rounded up: 10'000 / 200 = 50, and
  // 10'000 / 170 = 58.8, so 59. No extra read is allowed at the end. The size of 170 shows that
  // the next offset follows the members received, not the limit asked for.
  for (const Case& c : {Case{200, 50}, Case{170, 59}}) {
    AdminWindow w({.size = {420, 900}});
    const BigGroup group{10'000, c.pageSize};
    group.install();
    auto* page = w.push(new MembersScreen(*w.container, w.navigator, kSupergroupChat, "recent"));
    EXPECT_EQ(page->model()->count(), c.pageSize) << "one page until the list is scrolled";
    // 80 rounds are more than the 59 pages needed, so the surplus rounds also check that a
    // complete list asks for nothing more.
    scrollToTheEnd(w, page, 80);
    const std::vector<std::int64_t> ids = shownIds(page);
    EXPECT_EQ(ids.size(), 10'000u) << c.pageSize;
    EXPECT_EQ(std::set<std::int64_t>(ids.begin(), ids.end()).size(), ids.size()) << "no member twice";
    EXPECT_EQ(group.offsets->size(), c.requests) << c.pageSize;
    EXPECT_EQ(std::set<std::int64_t>(group.offsets->begin(), group.offsets->end()).size(), group.offsets->size())
        << "no page asked for twice";
    // A reload starts again from the first page and replaces the list.
    spawn(page->load(), "reload");
    w.settle();
    EXPECT_EQ(page->model()->count(), c.pageSize);
    // The last offset is 0 again, so the reload did not continue from where the scrolling had
    // stopped.
    EXPECT_EQ(group.offsets->back(), 0);
  }
}

TEST(MembersScreen, ARepeatedPageDoesNotListAMemberTwice) {
  AdminWindow w;
  MemberListModel model;
  const auto ann = td_api::ChatMember::fromJson(chatMember(kAnn, memberStatus("chatMemberStatusMember")));
  const auto bob = td_api::ChatMember::fromJson(chatMember(kBob, memberStatus("chatMemberStatusMember")));
  // Ann appears twice within one page and is listed once, so duplicates are dropped on a reset as
  // well.
  model.reset({ann, bob, ann});
  EXPECT_EQ(model.count(), 2);
  // The returned count is of rows really added; here both members are already listed, so it is 0
  // and the list is unchanged.
  EXPECT_EQ(model.append({bob, ann}), 0);
  EXPECT_EQ(model.count(), 2);
}

// The members page with Ann in the given status, the account owning the supergroup.
MembersScreen* openWithAnn(AdminWindow& w, const Json& annStatus) {
  // Status and answer are both set before the page is pushed, since it loads its members while it
  // opens.
  w.setMyStatus(kSupergroupChat, memberStatus("chatMemberStatusCreator"));
  test::StandInAccounts::standIn().on("getSupergroupMembers").answer(chatMembers({chatMember(kAnn, annStatus)}));
  return w.push(new MembersScreen(*w.container, w.navigator, kSupergroupChat, "recent"));
}

TEST(MembersScreen, ChangingARestrictionKeepsItsEnd) {
  AdminWindow w;
  constexpr std::int64_t kUntil = 1'900'000'000;
  Json permissions = td_api::ChatPermissions().toJson();
  // This permission is set because the editor has no switch for it; saving must carry it over from
  // the old status and not reset it to false.
  permissions["can_edit_tag"] = true;
  const Json restricted = {{"@type", "chatMemberStatusRestricted"},
                           {"is_member", true},
                           {"restricted_until_date", kUntil},
                           {"permissions", permissions}};
  MembersScreen* page = openWithAnn(w, restricted);
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("setChatMemberStatus").answer(si::ok());
  // The action waits for the editor to be closed, so it is started as a task while the test goes
  // on to work the editor.
  spawn(page->act(page->model()->at(0), "restrict"), "restrict");
  w.settle();
  // A page of another type on top gives null here, which the next line turns into a clear failure.
  auto* editor = dynamic_cast<ToggleEditor*>(w.navigator->top());
  ASSERT_NE(editor, nullptr);
  // The permission starts out false, so one click makes it true in the saved status.
  editor->switchRow("can_send_photos")->click();
  editor->saveButton()->click();
  w.settle();
  const auto sent = standIn.requests(0, "setChatMemberStatus");
  ASSERT_EQ(sent.size(), 1u);
  const Json& status = sent[0].request["status"];
  EXPECT_EQ(status["@type"], "chatMemberStatusRestricted");
  // The editor changes what is allowed and not for how long, so the end date has to come back
  // exactly as it was.
  EXPECT_EQ(status["restricted_until_date"], kUntil);
  EXPECT_EQ(status["permissions"]["can_send_photos"], true);
  EXPECT_EQ(status["permissions"]["can_edit_tag"], true) << "a permission without a switch keeps its value";
  EXPECT_EQ(w.navigator->top(), page);
}

TEST(MembersScreen, UnbanningMakesABannedMemberANonMemberAndARestrictedOneAMember) {
  const Json restricted = {{"@type", "chatMemberStatusRestricted"},
                           {"is_member", true},
                           {"restricted_until_date", 0},
                           {"permissions", td_api::ChatPermissions().toJson()}};
  const Json banned = {{"@type", "chatMemberStatusBanned"}, {"banned_until_date", 0}};
  // One action leads to two results: a banned person has already left the chat and becomes a
  // non-member, while a restricted one is still in it and becomes a plain member.
  for (const auto& [status, expected] : std::vector<std::pair<Json, const char*>>{
           {banned, "chatMemberStatusLeft"}, {restricted, "chatMemberStatusMember"}}) {
    AdminWindow w;
    MembersScreen* page = openWithAnn(w, status);
    si::TdStandIn& standIn = test::StandInAccounts::standIn();
    standIn.on("setChatMemberStatus").answer(si::ok());
    // Counted before the action, so the check below sees just the one reload it causes.
    const std::size_t loads = standIn.requests(0, "getSupergroupMembers").size();
    spawn(page->act(page->model()->at(0), "unban"), "unban");
    w.settle();
    ASSERT_EQ(standIn.requests(0, "setChatMemberStatus").size(), 1u);
    EXPECT_EQ(standIn.requests(0, "setChatMemberStatus")[0].request["status"]["@type"], expected);
    EXPECT_EQ(standIn.requests(0, "getSupergroupMembers").size(), loads + 1) << "read again after the change";
  }
}

TEST(MembersScreen, BansOnlyAfterAConfirmationNamingThePersonAsTheyAreCalled) {
  // The name looks like markup on purpose; a label that interpreted it would show a bold "Ann"
  // without the tags.
  AdminWindow w({.annFirstName = "<b>Ann</b>"});
  MembersScreen* page = openWithAnn(w, memberStatus("chatMemberStatusMember"));
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  // The ban is refused so that the reload after a failed action is covered too.
  standIn.on("banChatMember").fail(400, "USER_ADMIN_INVALID");
  const std::size_t loads = standIn.requests(0, "getSupergroupMembers").size();
  spawn(page->act(page->model()->at(0), "ban"), "ban");
  w.settle();
  QWidget* dialog = w.topDialog();
  ASSERT_NE(dialog, nullptr);
  bool named = false;
  for (QLabel* label : dialog->findChildren<QLabel*>()) {
    // QLabel's default text format guesses and would render such a name as rich text, so the label
    // that contains it must be set to plain text. If no label contains it, `named` stays false and
    // the check fails.
    if (label->text().contains("<b>Ann</b>")) named = label->textFormat() == Qt::PlainText;
  }
  EXPECT_TRUE(named) << "the name is shown as written, never as markup";
  ASSERT_TRUE(w.choose("confirm"));
  // Counted after the confirmation is accepted, so exactly one ban follows from one confirmation.
  ASSERT_EQ(standIn.requests(0, "banChatMember").size(), 1u);
  EXPECT_EQ(standIn.requests(0, "banChatMember")[0].request["banned_until_date"], 0);
  EXPECT_EQ(standIn.requests(0, "getSupergroupMembers").size(), loads + 1) << "read again after a refusal too";
}

}  // namespace
}  // namespace norvel::testing
