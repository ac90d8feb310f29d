/*
 * Renders the folder pages as pictures in each combination of three languages, light and dark, and
 * a narrow and a wide window. That makes 3 x 2 x 2 = 12 windows with five pictures each, 60 in
 * all. One script of replies feeds every window, so the pictures differ only by those settings.
 * The test's own expectations check just that the editor opens and that a page is visible at the
 * end.
 */
#include "app/features/folders/folder_actions.h"
#include "app/features/folders/folder_edit_screen.h"
#include "app/features/folders/folder_links_screen.h"
#include "app/features/folders/folders_screen.h"
#include "app/routes/folders.h"
#include "app/routes/home.h"
#include "app/routes/settings.h"
#include "folders_window.h"

#include <QLineEdit>

namespace norvel::testing {
namespace {

// The last folder has no icon name, for which folderIcon gives kFolderGlyph, and a 20-character
// name, longer than the 12 units the editor accepts. It shows how the list copes with both.
std::vector<Json> folders() {
  return {folderInfo(2, "Oila", "Love"), folderInfo(3, "Ish", "Work"), folderInfo(4, "Kanallar", "Channels"),
          folderInfo(5, "Juda uzun papka nomi", "")};
}

// The first title is long so that the narrow pictures show how a row handles it. The ids match
// those used in the scripted replies.
std::vector<Json> someChats() {
  return {si::chat(
              {.id = 40, .type = si::chatTypeBasicGroup(4), .title = "Loyiha jamoasi va hamkorlar guruhi", .order = 9}),
          si::chat({.id = 41, .type = si::chatTypeBasicGroup(5), .title = "Oila", .order = 8})};
}

void script(si::TdStandIn& standIn) {
  standIn.on("getChatFolder").answer(chatFolder("Ish", {{"included_chat_ids", {40, 41}}, {"include_groups", true}}));
  standIn.on("getChatFolderChatCount").answer(Json{{"@type", "count"}, {"count", 27}});
  standIn.on("getChatFolderDefaultIconName").answer(Json{{"@type", "chatFolderIcon"}, {"name", "Groups"}});
  // One link has no name and the other has one, so the picture contains both a row titled by
  // address and a row titled by name.
  standIn.on("getChatFolderInviteLinks")
      .answer(Json{{"@type", "chatFolderInviteLinks"},
                   {"invite_links",
                    {{{"@type", "chatFolderInviteLink"},
                      {"invite_link", "https://t.me/addlist/AbCdEfGhIjKlMnOp"},
                      {"name", ""},
                      {"chat_ids", {40, 41}}},
                     {{"@type", "chatFolderInviteLink"},
                      {"invite_link", "https://t.me/addlist/x"},
                      {"name", "Jamoa uchun havola"},
                      {"chat_ids", {40}}}}}});
  // Chat -9 is not among the window's chats, so this reply also includes one without local data.
  standIn.on("getChatFolderNewChats").answer(chats({40, 41, -9}));
}

TEST(FoldersPictures, EveryPageInEveryLanguageBrightnessAndWidth) {
  for (const char* language : {"uz", "ru", "en"}) {
    for (const bool dark : {false, true}) {
      for (const QSize size : {QSize(400, 760), QSize(1280, 760)}) {
        // Language, brightness and size are given when the window is built, so every combination
        // gets a fresh one and no page state carries over.
        FoldersWindow w({.language = language, .dark = dark, .premium = true, .size = size, .chats = someChats()},
                        folders(), script);
        // Set before the folder list is opened, so that the recommendation is available when that
        // page loads.
        w.server.recommended = Json::array({Json{{"@type", "recommendedChatFolder"},
                                                 {"folder", chatFolder("O'qilmagan")},
                                                 {"description", "Yangi xabarli chatlar"}}});
        w.open(routes::settings::Folders{});
        renderPng(w.window.get(), size, pictureName("folders", "list", language, dark, size));
        auto* edit = w.openPage<FolderEditScreen>(routes::folders::Edit{.folderId = 3});
        ASSERT_NE(edit, nullptr);
        // 11 units, just inside the limit of 12, which shows the field and its counter almost
        // full.
        edit->nameField()->setText(QStringLiteral("Ishxonadagi"));
        w.settle();
        renderPng(w.window.get(), size, pictureName("folders", "edit", language, dark, size));
        w.open(routes::folders::Links{.folderId = 3, .name = "Ish"});
        renderPng(w.window.get(), size, pictureName("folders", "links", language, dark, size));
        w.open(routes::home::FolderMenu{.listKey = QStringLiteral("folder:3"), .label = QStringLiteral("Ish")});
        renderPng(w.window.get(), size, pictureName("folders", "menu", language, dark, size));
        // Closes the menu so that the sheet with new chats is drawn over the links page and not on
        // top of the menu.
        w.dismiss();
        w.run(addFolderNewChats(w.navigator, w.account, 3));
        renderPng(w.window.get(), size, pictureName("folders", "new_chats", language, dark, size));
        w.dismiss();
        // After both overlays are dismissed, a visible page must remain on top of the navigator.
        EXPECT_TRUE(w.navigator->top()->isVisible());
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
