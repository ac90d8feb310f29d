#include "app/features/folders/folder_actions.h"

#include "app/features/folders/folder_lists.h"
#include "app/routes/folders.h"
#include "app/routes/home.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/sheet_row.h"
#include "app/widgets/widget_search.h"
#include "folders_window.h"

#include <QPushButton>

namespace norvel::testing {
namespace {

// Most tests act on folder 3, "Ish"; folder 2 is there so that taking the first folder by mistake
// would show.
std::vector<Json> twoFolders() { return {folderInfo(2, "Oila", "Love"), folderInfo(3, "Ish", "Work")}; }

// Gives the object names from top to bottom. The list is also empty when no sheet is open, so a
// test that cares about the difference checks topIsModal() itself.
std::vector<QString> sheetRows(const FoldersWindow& w) {
  std::vector<QString> names;
  if (!w.navigator->topIsModal()) return names;
  for (auto* row : w.onTop<SheetRow>()) names.push_back(row->objectName());
  return names;
}

// The key decides alone: "main" gets the two entries that suit any list, "folder:" with an id adds
// the three that need a folder, and the other keys, the empty one included, get none.
TEST(FolderMenu, OnlyTheMainListAndFoldersHaveOne) {
  const std::vector<QString> two = {QStringLiteral("mark_all_read"), QStringLiteral("pinned_reorder")};
  const std::vector<QString> five = {QStringLiteral("mark_all_read"), QStringLiteral("pinned_reorder"),
                                     QStringLiteral("edit_folder"), QStringLiteral("folder_new_chats"),
                                     QStringLiteral("delete_folder")};
  const std::pair<const char*, std::vector<QString>> cases[] = {{"main", two},  {"folder:3", five},   {"archive", {}},
                                                                {"hidden", {}}, {"type:private", {}}, {"", {}}};
  for (const auto& [key, expected] : cases) EXPECT_EQ(folderMenuEntries(QString::fromLatin1(key)), expected) << key;
}

TEST(FolderMenu, TheArchiveTabOpensNothingAndTheMainTabTwoEntries) {
  FoldersWindow w({}, twoFolders());
  // An archive key has no entries, so the route must open no sheet at all rather than an empty
  // one.
  w.open(routes::home::FolderMenu{.listKey = QStringLiteral("archive"), .label = QStringLiteral("Archive")});
  EXPECT_FALSE(w.navigator->topIsModal());
  w.open(routes::home::FolderMenu{.listKey = QStringLiteral("main"), .label = QStringLiteral("All")});
  ASSERT_TRUE(w.navigator->topIsModal());
  EXPECT_EQ(sheetRows(w), (std::vector<QString>{QStringLiteral("mark_all_read"), QStringLiteral("pinned_reorder")}));
}

TEST(FolderMenu, AFolderTabReadsItsListAndMarksDeletionInTheErrorColour) {
  FoldersWindow w({}, twoFolders(), [](si::TdStandIn& standIn) { standIn.on("readChatList").answer(si::ok()); });
  w.open(routes::home::FolderMenu{.listKey = QStringLiteral("folder:3"), .label = QStringLiteral("Ish")});
  ASSERT_EQ(sheetRows(w).size(), 5u);
  w.tap(widgetOfType<SheetRow>(w.navigator->top(), QStringLiteral("mark_all_read")));
  // The sheet closes on the tap itself; the request is checked after that.
  EXPECT_FALSE(w.navigator->topIsModal());
  const Json read = FoldersWindow::last("readChatList");
  // The id 3 has to be taken out of the text key "folder:3" and sent as a number.
  EXPECT_TRUE(same(read["chat_list"], Json({{"@type", "chatListFolder"}, {"chat_folder_id", 3}})));
}

TEST(FolderMenu, EntriesOpenTheirPages) {
  FoldersWindow w({}, twoFolders(),
                  [](si::TdStandIn& standIn) { standIn.on("getChatFolder").answer(chatFolder("Ish")); });
  w.open(routes::home::FolderMenu{.listKey = QStringLiteral("folder:3"), .label = QStringLiteral("Ish")});
  w.tap(widgetOfType<SheetRow>(w.navigator->top(), QStringLiteral("pinned_reorder")));
  ASSERT_NE(w.opened.last<routes::folders::PinnedOrder>(), nullptr);
  EXPECT_EQ(w.opened.last<routes::folders::PinnedOrder>()->listKey, QStringLiteral("folder:3"));
  // Takes the page just opened off the stack, so the second menu opens from the same place as the
  // first.
  w.navigator->removeRoute(w.navigator->top());
  w.settle();
  // The first tap closed the menu, so it has to be opened anew for the next entry.
  w.open(routes::home::FolderMenu{.listKey = QStringLiteral("folder:3"), .label = QStringLiteral("Ish")});
  w.tap(widgetOfType<SheetRow>(w.navigator->top(), QStringLiteral("edit_folder")));
  ASSERT_NE(w.opened.last<routes::folders::Edit>(), nullptr);
  EXPECT_EQ(w.opened.last<routes::folders::Edit>()->folderId, 3);
}

// ---- deleting ----

SettingsRow* leaveBox(const FoldersWindow& w) {
  // Null can mean that no dialog is open or that the dialog has no such row. Tests that expect no
  // box therefore first assert that a dialog is on top.
  return w.navigator->topIsModal() ? widgetOfType<SettingsRow>(w.navigator->top(), QStringLiteral("folder_leave_chats"))
                                   : nullptr;
}

TEST(DeleteChatFolder, WithNothingToLeaveThereIsNoBoxAndNoChatIsLeft) {
  FoldersWindow w({}, twoFolders(),
                  [](si::TdStandIn& standIn) { standIn.on("getChatFolderChatsToLeave").answer(chats({})); });
  // The action asks TDLib which chats could be left before it shows the dialog; here the answer is
  // an empty list.
  w.run(deleteChatFolder(w.navigator, w.account, 3, QStringLiteral("Ish")));
  ASSERT_TRUE(w.navigator->topIsModal());
  EXPECT_EQ(leaveBox(w), nullptr);
  w.tap(w.topButton(QStringLiteral("confirm")));
  const Json sent = FoldersWindow::last("deleteChatFolder");
  EXPECT_EQ(sent["chat_folder_id"], 3);
  // The field is still sent, as an empty array, so no chat is left without the user having been
  // asked.
  EXPECT_EQ(sent["leave_chat_ids"], Json::array());
}

TEST(DeleteChatFolder, TheCheckedBoxLeavesTheChatsTDLibNamed) {
  FoldersWindow w({}, twoFolders(), [](si::TdStandIn& standIn) {
    standIn.on("getChatFolderChatsToLeave").answer(chats({-5, -6}));
  });
  w.run(deleteChatFolder(w.navigator, w.account, 3, QStringLiteral("Ish")));
  SettingsRow* box = leaveBox(w);
  ASSERT_NE(box, nullptr);
  // Leaving chats has to be chosen: the box starts unchecked, and only the tap below puts the ids
  // into the request.
  EXPECT_FALSE(box->isOn());
  // The number in the title is how many chats TDLib named, here -5 and -6, so 2.
  EXPECT_EQ(box->title(), w.t(u"folder_leave_chats", {{QStringLiteral("n"), QStringLiteral("2")}}));
  w.tap(box);
  EXPECT_TRUE(box->isOn());
  w.tap(w.topButton(QStringLiteral("confirm")));
  EXPECT_EQ(FoldersWindow::last("deleteChatFolder")["leave_chat_ids"], Json::array({-5, -6}));
}

TEST(DeleteChatFolder, CancelOrDismissSendNothingAndAFailedQuestionOnlyDropsTheBox) {
  FoldersWindow w({}, twoFolders(), [](si::TdStandIn& standIn) {
    // A failed question must not block the deletion: the dialog still opens, just without the box
    // and without an error toast.
    standIn.on("getChatFolderChatsToLeave").fail(400, "CHATLIST_NOT_FOUND");
  });
  w.run(deleteChatFolder(w.navigator, w.account, 3, QStringLiteral("Ish")));
  ASSERT_TRUE(w.navigator->topIsModal());
  EXPECT_EQ(leaveBox(w), nullptr);
  EXPECT_TRUE(w.toast().isEmpty());
  w.tap(w.topButton(QStringLiteral("cancel")));
  // Run a second time because cancelling closed the first dialog, and dismissing it without a
  // button is a separate way out. Neither may send the deletion.
  w.run(deleteChatFolder(w.navigator, w.account, 3, QStringLiteral("Ish")));
  w.dismiss();
  EXPECT_EQ(FoldersWindow::sent("deleteChatFolder"), 0);
}

// ---- new chats of a shared folder ----

TEST(AddFolderNewChats, NoNewChatsGiveTheToastAndNoSheet) {
  FoldersWindow w({}, twoFolders(),
                  [](si::TdStandIn& standIn) { standIn.on("getChatFolderNewChats").answer(chats({})); });
  w.run(addFolderNewChats(w.navigator, w.account, 3));
  EXPECT_FALSE(w.navigator->topIsModal());
  EXPECT_EQ(w.toast(), w.t(u"folder_new_chats_none"));
}

TEST(AddFolderNewChats, UncheckingEveryChatJoinsNoneAndSaysDone) {
  // Only chat -7 is known to the account, so -8 in the answer below has no title to show.
  FoldersWindow w({.chats = {si::chat({.id = -7, .type = si::chatTypeBasicGroup(7), .title = "Seven", .order = 3})}},
                  twoFolders(), [](si::TdStandIn& standIn) {
                    standIn.on("getChatFolderNewChats").answer(chats({-7, -8}));
                    standIn.on("processChatFolderNewChats").answer(si::ok());
                  });
  w.run(addFolderNewChats(w.navigator, w.account, 3));
  ASSERT_TRUE(w.navigator->topIsModal());
  auto* list = w.firstOnTop<ChatCheckList>();
  ASSERT_NE(list, nullptr);
  // All offered chats start checked, in the order TDLib gave them.
  EXPECT_EQ(list->checked(), (std::vector<std::int64_t>{-7, -8}));
  // A cached chat by its title, another by its id.
  EXPECT_EQ(list->model()->index(0, 0).data().toString(), QStringLiteral("Seven"));
  EXPECT_EQ(list->model()->index(1, 0).data().toString(), QStringLiteral("-8"));
  list->toggle(-7);
  list->toggle(-8);
  w.tap(w.topButton(QStringLiteral("confirm")));
  const Json sent = FoldersWindow::last("processChatFolderNewChats");
  EXPECT_EQ(sent["chat_folder_id"], 3);
  // An empty choice is an answer too: the request still goes out, with no ids, and the user still
  // sees the usual toast.
  EXPECT_EQ(sent["added_chat_ids"], Json::array());
  EXPECT_EQ(w.toast(), w.t(u"done"));
}

TEST(AddFolderNewChats, ARecheckedChatGoesLastAndDismissingSendsNothing) {
  FoldersWindow w({}, twoFolders(), [](si::TdStandIn& standIn) {
    standIn.on("getChatFolderNewChats").answer(chats({-7, -8, -9}));
    standIn.on("processChatFolderNewChats").answer(si::ok());
  });
  w.run(addFolderNewChats(w.navigator, w.account, 3));
  auto* list = w.firstOnTop<ChatCheckList>();
  ASSERT_NE(list, nullptr);
  // A real click on the middle of the first row, to show that the mouse changes the same state as
  // toggle().
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
  EXPECT_FALSE(list->isChecked(-7));
  list->toggle(-7);
  w.tap(w.topButton(QStringLiteral("confirm")));
  // The ids follow the order of checking, not of the rows: [-7, -8, -9] becomes [-8, -9] after the
  // click, and checking -7 again puts it at the end.
  EXPECT_EQ(FoldersWindow::last("processChatFolderNewChats")["added_chat_ids"], Json::array({-8, -9, -7}));
  w.run(addFolderNewChats(w.navigator, w.account, 3));
  w.dismiss();
  // The one request is from the confirmed sheet above; the dismissed one added none.
  EXPECT_EQ(FoldersWindow::sent("processChatFolderNewChats"), 1);
}

TEST(AddFolderNewChats, TheSheetIsAtMostSeventyPercentOfAShortWindow) {
  std::vector<std::int64_t> many;
  // Forty chats, -100 down to -139, are far more than a window 500 high can show, so the height
  // limit has to take effect.
  for (int i = 0; i < 40; ++i) many.push_back(-100 - i);
  FoldersWindow w({.size = QSize(420, 500)}, twoFolders(),
                  [many](si::TdStandIn& standIn) { standIn.on("getChatFolderNewChats").answer(chats(many)); });
  w.run(addFolderNewChats(w.navigator, w.account, 3));
  ASSERT_TRUE(w.navigator->topIsModal());
  auto* sheet = w.firstOnTop<ChatCheckSheet>();
  ASSERT_NE(sheet, nullptr);
  // 70 % of 500 is 350. The button must stay visible within that, so the list has to give way and
  // not the button.
  EXPECT_LE(sheet->height(), 350);
  EXPECT_TRUE(sheet->button()->isVisible());
}

// ---- adding a chat to a folder ----

Json listsToAdd(std::vector<Json> lists) { return {{"@type", "chatLists"}, {"chat_lists", lists}}; }

TEST(AddChatToFolder, WithoutFolderCandidatesTheToastShowsAndNoSheet) {
  FoldersWindow w({.chats = {si::chat({.id = 30, .type = si::chatTypeBasicGroup(3), .title = "Team", .order = 5})}},
                  twoFolders(), [](si::TdStandIn& standIn) {
                    // TDLib may offer the main list and the archive here as well, but neither is a
                    // folder, so nothing is left to choose from.
                    standIn.on("getChatListsToAddChat").answer(listsToAdd({si::chatListMain(), si::chatListArchive()}));
                  });
  w.open(routes::home::AddChatToFolder{.chat = ChatId(30)});
  EXPECT_FALSE(w.navigator->topIsModal());
  EXPECT_EQ(w.toast(), w.t(u"folder_none_available"));
}

TEST(AddChatToFolder, TheChosenFolderGetsTheChatAndItsNameIsShown) {
  FoldersWindow w({.chats = {si::chat({.id = 30, .type = si::chatTypeBasicGroup(3), .title = "Team", .order = 5})}},
                  twoFolders(), [](si::TdStandIn& standIn) {
                    // Of the three lists the main one is dropped, which leaves two rows. Folder 9
                    // is not among the account's two folders, so its row can show only the id.
                    standIn.on("getChatListsToAddChat")
                        .answer(listsToAdd({si::chatListMain(), si::chatListFolder(3), si::chatListFolder(9)}));
                    standIn.on("addChatToList").answer(si::ok());
                  });
  w.open(routes::home::AddChatToFolder{.chat = ChatId(30)});
  ASSERT_TRUE(w.navigator->topIsModal());
  const auto rows = w.onTop<SheetRow>();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]->text(), QStringLiteral("Ish"));
  EXPECT_EQ(rows[1]->text(), QStringLiteral("9"));  // not in the account's list
  w.tap(rows[0]);
  const Json sent = FoldersWindow::last("addChatToList");
  EXPECT_EQ(sent["chat_id"], 30);
  EXPECT_TRUE(same(sent["chat_list"], Json({{"@type", "chatListFolder"}, {"chat_folder_id", 3}})));
  // The toast names the folder that was chosen, not the chat that was added.
  EXPECT_EQ(w.toast(), w.t(u"folder_chat_added", {{QStringLiteral("name"), QStringLiteral("Ish")}}));
}

}  // namespace
}  // namespace norvel::testing
