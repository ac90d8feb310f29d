#include "app/features/folders/folders_screen.h"

#include "app/features/folders/folder_lists.h"
#include "app/routes/folders.h"
#include "app/routes/settings.h"
#include "app/widgets/brand_views.h"
#include "app/widgets/settings_row.h"
#include "folders_window.h"

#include <QLabel>

namespace norvel::testing {
namespace {

// The tests below rely on these ids and this order: a list of 2, 3, 4 is the untouched starting
// state.
std::vector<Json> threeFolders() {
  return {folderInfo(2, "Oila", "Love"), folderInfo(3, "Ish", "Work"), folderInfo(4, "Kanallar", "Channels")};
}

std::vector<std::int64_t> shownIds(const OrderList* list) {
  std::vector<std::int64_t> ids;
  for (const OrderRow& row : list->orderModel()->rows()) ids.push_back(row.id);
  return ids;
}

// Gives null when the page on top is not a FoldersScreen, because openPage casts dynamically. That
// is why tests assert on the result before using it.
FoldersScreen* openFolders(FoldersWindow& w) {
  return w.openPage<FoldersScreen>(routes::settings::Folders{});
}

TEST(NextFolderOrder, MovesTheDraggedFolderInTheNewestOrderStillInFlight) {
  // `from` is an index into `reported`, the list on screen, and not into an order in flight. `to`
  // is the index the folder has once it has been taken out and put back. `inFlight` runs from
  // oldest to newest.
  struct Case {
    const char* name;
    std::vector<std::int64_t> reported;
    std::vector<std::vector<std::int64_t>> inFlight;
    int from, to;
    std::vector<std::int64_t> expected;
  };
  const Case cases[] = {
      {"first of three to last", {2, 3, 4}, {}, 0, 2, {3, 4, 2}},
      {"last to first", {2, 3, 4}, {}, 2, 0, {4, 2, 3}},
      {"a drop past the end lands last", {2, 3, 4}, {}, 0, 7, {3, 4, 2}},
      // The list still shows 2,3,4 while the first drag (2 to the end) is in flight: dragging
      // 3 to the top keeps 2 at the end instead of undoing the first drag.
      {"second drag keeps the first", {2, 3, 4}, {{3, 4, 2}}, 1, 0, {3, 4, 2}},
      {"newest of several in flight", {2, 3, 4}, {{3, 4, 2}, {4, 3, 2}}, 1, 0, {3, 4, 2}},
      // A folder came or went meanwhile: the orders in flight no longer describe the list.
      {"other folders in flight are ignored", {2, 3, 4, 5}, {{3, 4, 2}}, 3, 0, {5, 2, 3, 4}},
      {"a row that is not there changes nothing", {2, 3}, {}, 5, 0, {2, 3}},
  };
  // In the case of the second drag, index 1 of the reported 2,3,4 names folder 3. The move is then
  // made in 3,4,2, where 3 is already first, so the result is 3,4,2. Made in the reported order it
  // would give 3,2,4 and lose the first drag.
  for (const Case& c : cases) {
    EXPECT_EQ(nextFolderOrder(c.reported, c.inFlight, c.from, c.to), c.expected) << c.name;
  }
}

TEST(FoldersScreen, WithoutFoldersShowsTheHintAndTheRecommendedFoldersOnly) {
  FoldersWindow w({}, {}, [](si::TdStandIn&) {});
  // Set after the window is built but before the page opens. The server's handler reads this field
  // when the request comes, so the page gets this value.
  w.server.recommended = Json::array({Json{{"@type", "recommendedChatFolder"},
                                           {"folder", chatFolder("Unread", {{"exclude_read", true}})},
                                           {"description", "Chats with unread messages"}}});
  FoldersScreen* screen = openFolders(w);
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(screen->findChild<QWidget*>(QStringLiteral("folders_hint"))->isVisible());
  EXPECT_FALSE(screen->tagsGroup()->isVisible());
  EXPECT_FALSE(screen->myFoldersHeader()->isVisible());
  // With no folders the list is there but has no rows, while the header and the tags group are
  // hidden.
  EXPECT_EQ(screen->folderList()->orderModel()->rowCount(), 0);
  EXPECT_TRUE(screen->recommendedSection()->isVisible());
  ASSERT_EQ(screen->recommendedRows().size(), 1u);
  EXPECT_EQ(screen->recommendedRows()[0]->title(), QStringLiteral("Unread"));
  EXPECT_EQ(screen->recommendedRows()[0]->subtitle(), QStringLiteral("Chats with unread messages"));
}

TEST(FoldersScreen, RecommendedFoldersFailingOrEmptyLeaveTheSectionOut) {
  // Both ways of having nothing to recommend: an error, and a good answer whose list is empty
  // because server.recommended keeps its default.
  for (const bool fails : {true, false}) {
    FoldersWindow w({}, threeFolders(), [fails](si::TdStandIn& standIn) {
      if (fails)
        standIn.handle("getRecommendedChatFolders",
                       [](int, const Json&) -> std::optional<Json> { return si::error(500, "INTERNAL"); });
    });
    FoldersScreen* screen = openFolders(w);
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->recommendedSection()->isVisible()) << fails;
    EXPECT_TRUE(w.toast().isEmpty()) << "a failed recommendation is not shown";
  }
}

TEST(FoldersScreen, AddingARecommendedFolderSendsItUnchangedAndAsksForTheRecommendationsAgain) {
  FoldersWindow w;
  // Two fields differ from the chatFolder defaults, so a page that rebuilt the folder from its
  // title alone would fail the comparison below.
  const Json unread = chatFolder("Unread", {{"exclude_read", true}, {"include_contacts", true}});
  w.server.recommended =
      Json::array({Json{{"@type", "recommendedChatFolder"}, {"folder", unread}, {"description", "x"}}});
  FoldersScreen* screen = openFolders(w);
  ASSERT_EQ(screen->recommendedRows().size(), 1u);
  // Opening the page has already asked for the recommendations, so the count is taken here and the
  // check is for one more.
  const int asked = FoldersWindow::sent("getRecommendedChatFolders");
  // Emptied before the tap, since adding the folder makes the page ask again and that answer has
  // to hide the section.
  w.server.recommended = Json::array();
  w.tap(screen->recommendedRows()[0]);
  // Compared with same(), which ignores the order of keys.
  EXPECT_TRUE(same(FoldersWindow::last("createChatFolder")["folder"], unread));
  EXPECT_EQ(FoldersWindow::sent("getRecommendedChatFolders"), asked + 1);
  EXPECT_FALSE(screen->recommendedSection()->isVisible());
  // The server numbers a new folder 100 plus the folders it has. It had none, so the id is 100,
  // and the row comes from the update sent after the answer.
  EXPECT_EQ(shownIds(screen->folderList()), std::vector<std::int64_t>{100});
}

TEST(FoldersScreen, TheTagsSwitchIsOnlyForPremiumUsers) {
  for (const bool premium : {false, true}) {
    FoldersWindow w({.premium = premium}, threeFolders());
    FoldersScreen* screen = openFolders(w);
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->tagsGroup()->isVisible());
    EXPECT_TRUE(screen->myFoldersHeader()->isVisible());
    EXPECT_EQ(screen->tagsSwitch()->isEnabled(), premium);
    EXPECT_EQ(screen->tagsSwitch()->subtitle(), w.t(premium ? u"folder_tags_hint" : u"folder_tags_premium"));
    // Tapped in both cases: without premium the switch is disabled and the tap must send nothing.
    // Tags start off in each window, so the switch ends up on exactly when the request went out.
    w.tap(screen->tagsSwitch());
    EXPECT_EQ(FoldersWindow::sent("toggleChatFolderTags"), premium ? 1 : 0);
    // The switch follows what TDLib reports.
    EXPECT_EQ(screen->tagsSwitch()->isOn(), premium);
  }
}

TEST(FoldersScreen, DraggingTheFirstOfThreeToTheEndSendsTheNewOrderAndWaitsForTheReport) {
  // The request is held so that the time between the drag and TDLib's report can be looked at.
  FoldersWindow w({}, threeFolders(), [](si::TdStandIn& standIn) { standIn.on("reorderChatFolders").hold(); });
  w.server.passReorder = true;
  FoldersScreen* screen = openFolders(w);
  ASSERT_EQ(shownIds(screen->folderList()), (std::vector<std::int64_t>{2, 3, 4}));
  // Folder 2 leaves index 0 and lands at index 2: 2,3,4 becomes 3,4,2.
  screen->moveFolder(0, 2);
  w.settle();
  const Json sent = FoldersWindow::last("reorderChatFolders");
  EXPECT_EQ(sent["chat_folder_ids"], Json::array({3, 4, 2}));
  EXPECT_EQ(sent["main_chat_list_position"], 0);
  // Nothing moves on screen before TDLib reports it.
  EXPECT_EQ(shownIds(screen->folderList()), (std::vector<std::int64_t>{2, 3, 4}));
  // With passReorder set the server does not reorder its own folders, so the test puts them in the
  // new order by hand and then pushes the update.
  w.server.folders = {threeFolders()[1], threeFolders()[2], threeFolders()[0]};
  w.report();
  EXPECT_EQ(shownIds(screen->folderList()), (std::vector<std::int64_t>{3, 4, 2}));
}

TEST(FoldersScreen, ADropOnTheListIsTheMoveItShows) {
  FoldersWindow w({}, threeFolders());
  FoldersScreen* screen = openFolders(w);
  // The moves go through the model's moveRow, the call a drop on the view ends in, so the step
  // from Qt's destination row to moveFolder's index is covered as well.
  QAbstractItemModel* model = screen->folderList()->model();
  // Dropped where it already is: nothing to send.
  EXPECT_TRUE(model->moveRow(QModelIndex(), 0, QModelIndex(), 1));
  // Lets pending work run first, so that a request sent by mistake would be counted.
  w.settle();
  EXPECT_EQ(FoldersWindow::sent("reorderChatFolders"), 0);
  // Qt names the row the dropped one goes before: before the end is the last place.
  EXPECT_TRUE(model->moveRow(QModelIndex(), 0, QModelIndex(), 3));
  w.settle();
  EXPECT_EQ(FoldersWindow::last("reorderChatFolders")["chat_folder_ids"], Json::array({3, 4, 2}));
  // The server has answered and reported the move before this one, so the list now shows 3,4,2 and
  // row 2 is folder 2. Moving it before row 0 gives 2,3,4.
  EXPECT_TRUE(model->moveRow(QModelIndex(), 2, QModelIndex(), 0));
  w.settle();
  EXPECT_EQ(FoldersWindow::last("reorderChatFolders")["chat_folder_ids"], Json::array({2, 3, 4}));
  EXPECT_EQ(screen->folderList()->selectionMode(), QAbstractItemView::SingleSelection)
      << "the view drags the selection";
}

TEST(FoldersScreen, TwoQuickDragsDoNotUndoEachOther) {
  FoldersWindow w({}, threeFolders(), [](si::TdStandIn& standIn) { standIn.on("reorderChatFolders").hold(); });
  w.server.passReorder = true;
  FoldersScreen* screen = openFolders(w);
  screen->moveFolder(0, 2);  // Oila to the end: 3, 4, 2
  w.settle();
  screen->moveFolder(1, 0);  // Ish (still shown second) to the top
  w.settle();
  // Both requests stay unanswered up to here, and they are kept so that each can be answered
  // below.
  const auto requests = FoldersWindow::standIn().requests(0, "reorderChatFolders");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].request["chat_folder_ids"], Json::array({3, 4, 2}));
  // The second drag ends in the same order as the first, 3,4,2, yet it is sent and counted as an
  // order of its own.
  EXPECT_EQ(screen->ordersInFlight().size(), 2u);
  // The answers come without an updateChatFolders. An order stops being in flight when its request
  // is answered, not when the list is reported.
  for (const auto& request : requests) FoldersWindow::standIn().reply(request, si::ok());
  w.settle();
  EXPECT_TRUE(screen->ordersInFlight().empty());
}

TEST(FoldersScreen, AFailedReorderIsShownAndTheListStaysAsReported) {
  FoldersWindow w({}, threeFolders(),
                  [](si::TdStandIn& standIn) { standIn.on("reorderChatFolders").fail(400, "FOLDERS_INVALID"); });
  w.server.passReorder = true;
  FoldersScreen* screen = openFolders(w);
  // Would have given 4,2,3. The refusal must leave 2,3,4 on screen and nothing in flight, or the
  // next drag would start from an order TDLib turned down.
  screen->moveFolder(2, 0);
  w.settle();
  EXPECT_FALSE(w.toast().isEmpty());
  EXPECT_EQ(shownIds(screen->folderList()), (std::vector<std::int64_t>{2, 3, 4}));
  EXPECT_TRUE(screen->ordersInFlight().empty());
}

TEST(FoldersScreen, RowsOpenTheEditorTheLinksAndTheDeletion) {
  // These answers serve the pages and the question opened below. The deletion itself is left to
  // the folder server, which drops the folder and reports the rest.
  FoldersWindow w({}, threeFolders(), [](si::TdStandIn& standIn) {
    standIn.on("getChatFolder").answer(chatFolder("Ish"));
    standIn.on("getChatFolderInviteLinks")
        .answer(Json{{"@type", "chatFolderInviteLinks"}, {"invite_links", Json::array()}});
    standIn.on("getChatFolderChatsToLeave").answer(chats({}));
  });
  FoldersScreen* screen = openFolders(w);
  OrderList* list = screen->folderList();
  ASSERT_EQ(list->orderModel()->rows()[1].title, QStringLiteral("Ish"));
  // The first argument is the folder's id, not its row: id 3 is the row at index 1.
  list->click(3, OrderList::Part::Row);
  w.settle();
  ASSERT_NE(w.opened.last<routes::folders::Edit>(), nullptr);
  EXPECT_EQ(w.opened.last<routes::folders::Edit>()->folderId, 3);
  // Takes the opened page away so that the next click is made with the folder list on top again.
  w.navigator->removeRoute(w.navigator->top());
  w.settle();
  list->click(3, OrderList::Part::Share);
  w.settle();
  ASSERT_NE(w.opened.last<routes::folders::Links>(), nullptr);
  EXPECT_EQ(w.opened.last<routes::folders::Links>()->name, QStringLiteral("Ish"));
  w.navigator->removeRoute(w.navigator->top());
  w.settle();
  list->click(3, OrderList::Part::Delete);
  w.settle();
  ASSERT_NE(w.topButton(QStringLiteral("confirm")), nullptr);
  w.tap(w.topButton(QStringLiteral("confirm")));
  EXPECT_EQ(FoldersWindow::last("deleteChatFolder")["chat_folder_id"], 3);
  // The row goes when the server reports the folders left after the deletion.
  EXPECT_EQ(shownIds(list), (std::vector<std::int64_t>{2, 4}));
}

TEST(FoldersScreen, ARowTellsItsButtonsFromItsBody) {
  FoldersWindow w({}, threeFolders());
  FoldersScreen* screen = openFolders(w);
  OrderList* list = screen->folderList();
  const QRect first = list->rowRect(list->model()->index(0, 0));
  ASSERT_TRUE(first.isValid());
  // The buttons sit at the end of the row as wide as the view, on a narrow window too.
  EXPECT_EQ(first.right(), list->viewport()->width() - 1);
  EXPECT_EQ(list->partAt(first.topLeft() + QPoint(30, first.height() / 2)), OrderList::Part::Row);
  EXPECT_EQ(list->partAt(OrderList::shareRect(first).center().toPoint()), OrderList::Part::Share);
  EXPECT_EQ(list->partAt(OrderList::deleteRect(first).center().toPoint()), OrderList::Part::Delete);
  // The drag handle is not a button of its own: a press there counts as the row.
  EXPECT_EQ(list->partAt(OrderList::handleRect(first).center().toPoint()), OrderList::Part::Row);
  // The list does not scroll by itself: it is as high as its rows.
  EXPECT_EQ(list->height(), 3 * OrderList::kRowHeight);
}

TEST(FoldersScreen, TheAddButtonOpensTheEditorOfANewFolder) {
  FoldersWindow w;
  FoldersScreen* screen = openFolders(w);
  w.tap(screen->addButton());
  ASSERT_NE(w.opened.last<routes::folders::Edit>(), nullptr);
  // A route without a folder id stands for a new folder, whereas a click on a row passes that
  // folder's id.
  EXPECT_FALSE(w.opened.last<routes::folders::Edit>()->folderId);
}

// ---- the pinned order ----

std::vector<Json> pinnedChats() {
  return {si::chat({.id = 10, .type = si::chatTypeBasicGroup(1), .title = "Alpha", .order = 50, .isPinned = true}),
          si::chat({.id = 11, .type = si::chatTypeBasicGroup(2), .title = "Beta", .order = 40, .isPinned = true}),
          si::chat({.id = 12, .type = si::chatTypeBasicGroup(3), .title = "Gamma", .order = 30, .isPinned = true}),
          si::chat({.id = 13, .type = si::chatTypeBasicGroup(4), .title = "Delta", .order = 20})};
}

TEST(PinnedOrderScreen, WithoutPinnedChatsSaysNothingIsHere) {
  // The one chat is in the main list but not pinned, so the page has no rows to build: it makes
  // the text and no list at all.
  FoldersWindow w({.chats = {si::chat({.id = 13, .type = si::chatTypeBasicGroup(4), .title = "Delta", .order = 20})}});
  auto* screen = w.openPage<PinnedOrderScreen>(routes::folders::PinnedOrder{.listKey = "main"});
  ASSERT_NE(screen, nullptr);
  ASSERT_NE(screen->emptyText(), nullptr);
  EXPECT_EQ(static_cast<QLabel*>(screen->emptyText())->text(), w.t(u"nothing_here"));
  EXPECT_EQ(screen->list(), nullptr);
}

TEST(PinnedOrderScreen, ADropMovesAtOnceAndSendsTheWholeOrderEvenWhenItFails) {
  FoldersWindow w({.chats = pinnedChats()}, {}, [](si::TdStandIn& standIn) {
    standIn.handle("setPinnedChats",
                   [](int, const Json&) -> std::optional<Json> { return si::error(400, "PINNED_DIALOGS_TOO_MUCH"); });
  });
  auto* screen = w.openPage<PinnedOrderScreen>(routes::folders::PinnedOrder{.listKey = "main"});
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->ids(), (std::vector<std::int64_t>{10, 11, 12}));
  ASSERT_NE(screen->list(), nullptr);
  EXPECT_EQ(screen->list()->orderModel()->rows()[1].title, QStringLiteral("Beta"));
  screen->reorder(0, 2);
  // Checked before settle(), so the row has moved without waiting for the answer.
  EXPECT_EQ(shownIds(screen->list()), (std::vector<std::int64_t>{11, 12, 10}));
  w.settle();
  const Json sent = FoldersWindow::last("setPinnedChats");
  EXPECT_EQ(sent["chat_list"]["@type"], "chatListMain");
  // The request carries all the pinned ids in their new order, not just the chat that moved:
  // 10,11,12 becomes 11,12,10.
  EXPECT_EQ(sent["chat_ids"], Json::array({11, 12, 10}));
  EXPECT_FALSE(w.toast().isEmpty());
  // A failure leaves the moved order.
  EXPECT_EQ(screen->ids(), (std::vector<std::int64_t>{11, 12, 10}));
}

TEST(PinnedOrderScreen, RowsAreTitledInTheWindowsLanguage) {
  for (const char* language : {"en", "ru"}) {
    // The private chat is with user 1, who is the signed-in account itself, so its row is titled
    // as saved messages and not with the chat's own title.
    FoldersWindow w({.language = language,
                     .chats = {si::chat(
                         {.id = 1, .type = si::chatTypePrivate(1), .title = "Anvar", .order = 60, .isPinned = true})}});
    auto* screen = w.openPage<PinnedOrderScreen>(routes::folders::PinnedOrder{.listKey = "main"});
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->list(), nullptr);
    // The expected text is built from the loop's language because the window's t() looks up
    // English whatever language the window has.
    EXPECT_EQ(screen->list()->orderModel()->rows()[0].title,
              Strings(QString::fromLatin1(language)).t(u"saved_messages"));
  }
}

TEST(PinnedOrderScreen, TheOrderIsTakenOnceWhenThePageOpens) {
  FoldersWindow w({.chats = pinnedChats()});
  auto* screen = w.openPage<PinnedOrderScreen>(routes::folders::PinnedOrder{.listKey = "main"});
  ASSERT_NE(screen, nullptr);
  // Pins chat 13 in the main list while the page is open. The page must keep its three ids, so an
  // update cannot shift rows under a drag.
  StandInAccounts::apply(*w.account, si::updateChatPosition(13, si::chatPosition(si::chatListMain(), 20, true)));
  w.settle();
  EXPECT_EQ(screen->ids(), (std::vector<std::int64_t>{10, 11, 12}));
}

TEST(PinnedOrderScreen, AFolderKeyTakesThePinsOfThatFolder) {
  Json chat = si::chat({.id = 20, .type = si::chatTypeBasicGroup(9), .title = "Work chat", .order = 10});
  // The chat now has two positions: not pinned in the main list, pinned in folder 3. Pins belong
  // to a list and not to the chat, so the two keys below must give different results.
  chat["positions"].push_back(si::chatPosition(si::chatListFolder(3), 10, true));
  FoldersWindow w({.chats = {chat}}, threeFolders());
  auto* main = w.openPage<PinnedOrderScreen>(routes::folders::PinnedOrder{.listKey = "main"});
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(main->ids().empty());
  auto* folder =
      w.openPage<PinnedOrderScreen>(routes::folders::PinnedOrder{.listKey = "folder:3"});
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->ids(), std::vector<std::int64_t>{20});
}

}  // namespace
}  // namespace norvel::testing
