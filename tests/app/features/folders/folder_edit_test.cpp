/*
 * Exercises the folder editor, its icon table and its name limit against a window whose TDLib
 * replies are scripted. Tests of the screen share one path: build a FoldersWindow with a callback
 * that scripts replies, open the editor on the Edit route, act through its widgets, then read back
 * the requests that were sent. Replies are scripted before the editor opens because an existing
 * folder is requested on opening, and a preview as soon as something is included. The helper tests
 * for icons and names need no window. The last tests cover the list of included chats and the
 * modal picker that edits a copy of it.
 */
#include "app/features/folders/folder_edit_screen.h"
#include "app/features/folders/folder_icon.h"
#include "app/features/folders/folder_lists.h"
#include "app/routes/folders.h"
#include "app/widgets/icons.h"
#include "app/widgets/settings_row.h"
#include "folders_window.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QRawFont>
#include <QToolButton>

namespace norvel::testing {
namespace {

// Without an id the editor starts a new folder and has nothing to load. With an id it first asks
// for getChatFolder, so the test has to script that reply beforehand.
FolderEditScreen* openEditor(FoldersWindow& w, std::optional<std::int64_t> id = std::nullopt) {
  return w.openPage<FolderEditScreen>(routes::folders::Edit{id});
}

// A preview takes two replies, the chat count and the default icon name. The preview row appears
// only once both have succeeded, so a test that expects the row needs the pair.
void answerPreviews(si::TdStandIn& standIn, int count = 4, const std::string& icon = "Work") {
  standIn.on("getChatFolderChatCount").answer(Json{{"@type", "count"}, {"count", count}});
  standIn.on("getChatFolderDefaultIconName").answer(Json{{"@type", "chatFolderIcon"}, {"name", icon}});
}

// Selecting everything first makes the first key replace the old name instead of adding to it.
// Keys arrive one by one, so the length limit is applied after each character, as in real typing.
void typeName(FolderEditScreen* screen, const QString& text) {
  screen->nameField()->setFocus();
  screen->nameField()->selectAll();
  QTest::keyClicks(screen->nameField(), text);
}

// The lookup is exact and case-sensitive: "Work" finds the briefcase while "work" does not. Empty
// and unknown names fall back to kFolderGlyph rather than failing.
TEST(FolderIcon, KnownNamesHaveTheirGlyphAndOthersTheFolder) {
  EXPECT_EQ(folderIcon(QStringLiteral("Work")), Icon::Briefcase);
  EXPECT_EQ(folderIcon(QStringLiteral("Love")), Icon::HeartFilled);
  for (const char* other : {"", "work", "Unknown", "Folder"}) {
    EXPECT_EQ(folderIcon(QString::fromLatin1(other)), kFolderGlyph) << other;
  }
}

TEST(FolderIcon, EveryGlyphOfTheTableIsInTheIconFont) {
  int count = 0;
  const FolderIconEntry* table = folderIconTable(&count);
  // Adding or removing a table entry means changing this count and the one at the end of the test.
  // It is an ASSERT because the loop below relies on the table having the expected size.
  ASSERT_EQ(count, 29);
  // QRawFont stands for one physical font, so supportsCharacter answers for the icon font itself.
  // A QFont could substitute a glyph from another font and hide a missing one.
  const QRawFont font = QRawFont::fromFont(iconFont(24));
  ASSERT_TRUE(font.isValid());
  std::set<char16_t> glyphs;
  for (int i = 0; i < count; ++i) {
    const char16_t codePoint = glyphOf(table[i].glyph).codePoint;
    EXPECT_TRUE(font.supportsCharacter(QChar(codePoint))) << QString::fromUtf16(table[i].name).toStdString();
    glyphs.insert(codePoint);
  }
  EXPECT_TRUE(font.supportsCharacter(QChar(glyphOf(kFolderGlyph).codePoint)));
  // The set drops repeated code points, so its size reaches 29 only if no two entries share a
  // picture.
  EXPECT_EQ(glyphs.size(), 29u) << "each name shows its own picture";
}

// The function receives the text before and after an edit, because what is kept depends on where
// the change was made. The limit counts UTF-16 units, but the result has to end between whole
// visible characters.
TEST(FitFolderName, NeverCutsACharacterInHalf) {
  const QString family =
      QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");  // 8 units
  // One visible character but two UTF-16 units, so it needs two free places below the limit.
  const QString cat = QString::fromUtf8("\xF0\x9F\x90\xB1");  // a surrogate pair
  struct Case {
    const char* name;
    QString before, after, expected;
  };
  // With a limit of 12, "abcdef" plus the family is 6 + 8 = 14, so the whole family is dropped,
  // not just its last parts. "ab", the cat and the family make 2 + 2 + 8 = 12 and fit, leaving
  // only "x" out. For an insertion in the middle, 11 + 2 = 13 is refused by dropping the inserted
  // cat, so the tail the user already had stays intact, while 10 + 2 = 12 is accepted.
  const Case cases[] = {
      {"within the limit", "Work", "Workers", "Workers"},
      {"typing past the limit", "abcdefghijkl", "abcdefghijklm", "abcdefghijkl"},
      {"a pasted text is cut at the limit", "", "abcdefghijklmnop", "abcdefghijkl"},
      {"a surrogate pair that would cross it", "abcdefghijk", "abcdefghijk" + cat, "abcdefghijk"},
      {"a surrogate pair that fits", "abcdefghij", "abcdefghij" + cat, "abcdefghij" + cat},
      {"a joined emoji sequence", "abcdef", "abcdef" + family, "abcdef"},
      {"whole characters before the one that crosses", "", "ab" + cat + family + "x", "ab" + cat + family},
      {"an insertion in the middle", "abcdefghijk", "abc" + cat + "defghijk", "abcdefghijk"},
      {"an insertion in the middle that fits", "abcdefghij", "abc" + cat + "defghij", "abc" + cat + "defghij"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fitFolderName(c.before, c.after, kFolderNameLimit), c.expected) << c.name;
  }
}

TEST(FolderEditScreen, TheNameFieldKeepsTwelveUnitsByWholeCharactersAndCountsThem) {
  FoldersWindow w({}, {}, [](si::TdStandIn& standIn) { answerPreviews(standIn); });
  FolderEditScreen* screen = openEditor(w);
  ASSERT_NE(screen, nullptr);
  const QString cat = QString::fromUtf8("\xF0\x9F\x90\xB1");
  typeName(screen, QStringLiteral("abcdefghijk"));
  EXPECT_EQ(screen->counter()->text(), QStringLiteral("11/12"));
  // 11 units plus 2 would be 13, so the field goes back to its old text instead of keeping half of
  // the pair.
  screen->nameField()->insert(cat);
  EXPECT_EQ(screen->nameField()->text(), QStringLiteral("abcdefghijk"));
  // Removing one letter leaves 10 units, and the same insertion now lands exactly on 12. The
  // counter reports units, so the single cat raises it by two.
  screen->nameField()->backspace();
  screen->nameField()->insert(cat);
  EXPECT_EQ(screen->nameField()->text(), QStringLiteral("abcdefghij") + cat);
  EXPECT_EQ(screen->counter()->text(), QStringLiteral("12/12"));
}

TEST(FolderEditScreen, ANewFolderOfGroupsIsSentWithTheDefaults) {
  FoldersWindow w({}, {}, [](si::TdStandIn& standIn) {
    answerPreviews(standIn);
    standIn.on("createChatFolder").answer(folderInfo(7, "Guruhlar"));
  });
  FolderEditScreen* screen = openEditor(w);
  ASSERT_NE(screen, nullptr);
  // There is nothing to fetch for a new folder, so the editor is usable at once.
  EXPECT_FALSE(screen->isLoading());
  EXPECT_EQ(screen->appBar()->title(), w.t(u"new_folder"));
  // The surrounding spaces are typed on purpose: the request below must carry the trimmed name.
  typeName(screen, QStringLiteral(" Guruhlar "));
  w.tap(screen->typeRow(QStringLiteral("groups")));
  EXPECT_TRUE(screen->typeRow(QStringLiteral("groups"))->isOn());
  w.tap(screen->saveButton());
  // Checks the complete folder object, since createChatFolder has to receive every field,
  // including those the user never touched.
  const Json folder = FoldersWindow::last("createChatFolder")["folder"];
  EXPECT_EQ(folder["name"]["text"]["text"], "Guruhlar");
  EXPECT_EQ(folder["name"]["text"]["entities"], Json::array());
  EXPECT_EQ(folder["name"]["animate_custom_emoji"], false);
  // No icon was chosen, so the field is sent as null and not filled with the name suggested by the
  // preview.
  EXPECT_TRUE(folder["icon"].is_null());
  EXPECT_EQ(folder["color_id"], -1);
  EXPECT_EQ(folder["is_shareable"], false);
  for (const char* list : {"pinned_chat_ids", "included_chat_ids", "excluded_chat_ids"}) {
    EXPECT_EQ(folder[list], Json::array()) << list;
  }
  // Archived chats are the one exclusion that starts switched on in a new folder. The other two
  // exclusions and the untouched chat types start off.
  EXPECT_EQ(folder["exclude_archived"], true);
  EXPECT_EQ(folder["exclude_muted"], false);
  EXPECT_EQ(folder["exclude_read"], false);
  EXPECT_EQ(folder["include_groups"], true);
  for (const char* flag : {"include_contacts", "include_non_contacts", "include_bots", "include_channels"}) {
    EXPECT_EQ(folder[flag], false) << flag;
  }
  // Saved: the editor closed.
  EXPECT_NE(w.navigator->top(), screen);
}

// An edit sends the whole folder back, so a field the editor dropped or reset would be lost on the
// server. The loaded folder therefore has non-default values in fields without a control, such as
// color_id and pinned_chat_ids, and only the name is changed.
TEST(FolderEditScreen, EditingKeepsWhatTheEditorDoesNotShow) {
  const Json loaded = chatFolder("Ish", {{"icon", {{"@type", "chatFolderIcon"}, {"name", "Work"}}},
                                         {"color_id", 3},
                                         {"is_shareable", true},
                                         {"pinned_chat_ids", {40, 41}},
                                         {"included_chat_ids", {40, 41, 42}},
                                         {"excluded_chat_ids", {50}},
                                         {"exclude_muted", true},
                                         {"include_channels", true}});
  FoldersWindow w({}, {folderInfo(3, "Ish", "Work")}, [loaded](si::TdStandIn& standIn) {
    answerPreviews(standIn);
    // The condition ties this reply to folder 3, so the test also depends on the editor asking for
    // the id it was opened with.
    standIn.on("getChatFolder").where({{"chat_folder_id", 3}}).answer(loaded);
    standIn.on("editChatFolder").answer(folderInfo(3, "Ishxona", "Work"));
  });
  FolderEditScreen* screen = openEditor(w, 3);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->appBar()->title(), w.t(u"edit_folder"));
  EXPECT_EQ(screen->nameField()->text(), QStringLiteral("Ish"));
  EXPECT_TRUE(screen->typeRow(QStringLiteral("channels"))->isOn());
  EXPECT_FALSE(screen->typeRow(QStringLiteral("groups"))->isOn());
  EXPECT_TRUE(screen->exclusion(QStringLiteral("exclude_muted"))->isOn());
  // Off here although a new folder starts with it on: the loaded values replace the initial ones.
  EXPECT_FALSE(screen->exclusion(QStringLiteral("exclude_archived"))->isOn());
  typeName(screen, QStringLiteral("Ishxona"));
  w.tap(screen->saveButton());
  const Json sent = FoldersWindow::last("editChatFolder");
  EXPECT_EQ(sent["chat_folder_id"], 3);
  const Json& folder = sent["folder"];
  EXPECT_EQ(folder["name"]["text"]["text"], "Ishxona");
  // Includes both fields with a control that was left alone and fields that the editor does not
  // show. Each has to equal its loaded value.
  for (const char* kept : {"icon", "color_id", "is_shareable", "pinned_chat_ids", "excluded_chat_ids",
                           "included_chat_ids", "exclude_muted", "include_channels"}) {
    EXPECT_TRUE(same(folder[kept], loaded[kept])) << kept;
  }
}

// A failed load ends the loading state and reports the error in a toast. The controls then show
// what a new folder starts with: an empty name and exclude_archived on.
TEST(FolderEditScreen, AFailedLoadIsShownAndLeavesTheInitialValues) {
  FoldersWindow w({}, {},
                  [](si::TdStandIn& standIn) { standIn.on("getChatFolder").fail(400, "CHAT_FOLDER_NOT_FOUND"); });
  FolderEditScreen* screen = openEditor(w, 9);
  ASSERT_NE(screen, nullptr);
  EXPECT_FALSE(screen->isLoading());
  EXPECT_TRUE(screen->saveButton()->isEnabled());
  EXPECT_FALSE(w.toast().isEmpty());
  EXPECT_TRUE(screen->nameField()->text().isEmpty());
  EXPECT_TRUE(screen->exclusion(QStringLiteral("exclude_archived"))->isOn());
}

TEST(FolderEditScreen, WhileLoadingThereIsNothingToSave) {
  // The held request gets no reply, which freezes the screen in its loading state for the checks
  // below.
  FoldersWindow w({}, {}, [](si::TdStandIn& standIn) { standIn.on("getChatFolder").hold(); });
  FolderEditScreen* screen = openEditor(w, 3);
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(screen->isLoading());
  EXPECT_FALSE(screen->saveButton()->isEnabled());
  EXPECT_FALSE(screen->nameField()->isVisible());
}

// The editor itself checks for a non-blank name and at least one included chat or type. A refusal
// shows a toast, sends nothing and leaves the editor open so the input can be corrected.
TEST(FolderEditScreen, AnEmptyNameOrNothingIncludedIsRefusedLocally) {
  struct Case {
    const char* name;
    QString typed;
    bool groups;
  };
  // Each case breaks one rule only. The first two include groups, so just the name can be at
  // fault; the third has a valid name, so just the missing content can be.
  const Case cases[] = {{"a name of spaces", QStringLiteral("   "), true},
                        {"no name", QString(), true},
                        {"nothing included", QStringLiteral("Ish"), false}};
  for (const Case& c : cases) {
    FoldersWindow w({}, {}, [](si::TdStandIn& standIn) { answerPreviews(standIn); });
    FolderEditScreen* screen = openEditor(w);
    ASSERT_NE(screen, nullptr);
    // With no text to type, the field is left untouched, which covers a user who goes straight to
    // saving.
    if (!c.typed.isEmpty()) typeName(screen, c.typed);
    if (c.groups) screen->toggleType(QStringLiteral("groups"));
    w.tap(screen->saveButton());
    EXPECT_EQ(w.toast(), w.t(u"folder_invalid")) << c.name;
    EXPECT_EQ(FoldersWindow::sent("createChatFolder"), 0) << c.name;
    EXPECT_EQ(w.navigator->top(), screen) << c.name;
  }
}

// The preview depends on which chats the folder would hold, and the name has no influence on that.
// Typing must therefore not cost a request per key, while a changed type or exclusion must ask
// again.
TEST(FolderEditScreen, TheNameDoesNotChangeThePreviewButATypeDoes) {
  FoldersWindow w({}, {}, [](si::TdStandIn& standIn) { answerPreviews(standIn, 6, "Groups"); });
  FolderEditScreen* screen = openEditor(w);
  ASSERT_NE(screen, nullptr);
  EXPECT_FALSE(screen->previewRow()->isVisible()) << "nothing included yet";
  screen->toggleType(QStringLiteral("groups"));
  // Lets the pending preview requests and their replies finish before anything is counted.
  w.settle();
  const QString key = screen->previewKey();
  // Kept as a baseline: typing has to leave it at 1, and the later exclusion has to raise it to 2.
  const int counted = FoldersWindow::sent("getChatFolderChatCount");
  EXPECT_EQ(counted, 1);
  EXPECT_EQ(FoldersWindow::sent("getChatFolderDefaultIconName"), 1);
  EXPECT_TRUE(screen->previewRow()->isVisible());
  EXPECT_EQ(screen->previewRow()->title(), w.t(u"folder_chat_count", {{QStringLiteral("n"), QStringLiteral("6")}}));
  typeName(screen, QStringLiteral("Guruh"));
  w.settle();
  // The key is built with a fixed name, so it stays equal across renames and the editor can tell
  // that nothing relevant changed.
  EXPECT_EQ(screen->previewKey(), key);
  EXPECT_EQ(FoldersWindow::sent("getChatFolderChatCount"), counted);
  w.tap(screen->exclusion(QStringLiteral("exclude_read")));
  EXPECT_NE(screen->previewKey(), key);
  EXPECT_EQ(FoldersWindow::sent("getChatFolderChatCount"), counted + 1);
  // The key is the folder itself, named "-".
  const Json decoded = Json::parse(screen->previewKey().toStdString());
  EXPECT_EQ(decoded["name"]["text"]["text"], "-");
  EXPECT_EQ(decoded["exclude_read"], true);
}

// The count succeeds and only the icon name fails, which shows that half a preview is not
// displayed. The preview is a mere hint, so unlike a failed load its failure raises no toast.
TEST(FolderEditScreen, AFailedPreviewHidesTheRowQuietly) {
  FoldersWindow w({}, {}, [](si::TdStandIn& standIn) {
    standIn.on("getChatFolderChatCount").answer(Json{{"@type", "count"}, {"count", 2}});
    standIn.on("getChatFolderDefaultIconName").fail(500, "INTERNAL");
  });
  FolderEditScreen* screen = openEditor(w);
  screen->toggleType(QStringLiteral("bots"));
  w.settle();
  EXPECT_FALSE(screen->previewRow()->isVisible());
  EXPECT_TRUE(w.toast().isEmpty());
}

// Guards against late replies: when the folder changes faster than the answers arrive, an answer
// to an earlier state must not overwrite the current one.
TEST(FolderEditScreen, TenQuickTogglesShowTheLastPreviewOnly) {
  FoldersWindow w({}, {}, [](si::TdStandIn& standIn) {
    // Counts are held so that the test can answer them later in an order of its own, while icon
    // names are answered straight away.
    standIn.on("getChatFolderChatCount").hold();
    standIn.on("getChatFolderDefaultIconName").answer(Json{{"@type", "chatFolderIcon"}, {"name", "Groups"}});
  });
  FolderEditScreen* screen = openEditor(w);
  screen->toggleType(QStringLiteral("contacts"));
  w.settle();
  // Ten toggles are an even number, so exclude_muted ends off, as it began. The final folder
  // equals the one after the contacts toggle, with the opposite state in between.
  for (int i = 0; i < 10; ++i) {
    w.tap(screen->exclusion(QStringLiteral("exclude_muted")));
  }
  const auto requests = FoldersWindow::standIn().requests(0, "getChatFolderChatCount");
  // At least one older request is needed, or there would be no late answer to ignore. The exact
  // number is left open.
  ASSERT_GE(requests.size(), 2u);
  // Answered newest first: the older answers come last and must not replace the newest.
  const Json newest = requests.back().request["folder"];
  for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
    // Matches by folder content rather than by position, because states repeat when a switch is
    // flipped back and forth. Every request for the final state gets 10 and those for the other
    // state get 99, so a 99 in the row can only come from an outdated answer.
    const bool isNewest = it->request["folder"] == newest;
    FoldersWindow::standIn().reply(*it, Json{{"@type", "count"}, {"count", isNewest ? 10 : 99}});
    w.settle();
  }
  EXPECT_TRUE(screen->previewRow()->isVisible());
  EXPECT_EQ(screen->previewRow()->title(), w.t(u"folder_chat_count", {{QStringLiteral("n"), QStringLiteral("10")}}));
}

// Only chat 40 is known to the window, so 41 has no title to show. It must still be counted in the
// subtitle and sent on saving, or a mere save would remove it from the folder.
TEST(FolderEditScreen, AnUncachedIncludedChatHasNoRowButIsCountedAndSent) {
  const Json loaded = chatFolder("Ish", {{"included_chat_ids", {40, 41}}});
  FoldersWindow w({.chats = {si::chat({.id = 40, .type = si::chatTypeBasicGroup(4), .title = "Team", .order = 9})}}, {},
                  [loaded](si::TdStandIn& standIn) {
                    answerPreviews(standIn);
                    standIn.on("getChatFolder").answer(loaded);
                    standIn.on("editChatFolder").answer(folderInfo(3, "Ish"));
                  });
  FolderEditScreen* screen = openEditor(w, 3);
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(screen->chatRows()->orderModel()->rows().size(), 1u);
  EXPECT_EQ(screen->chatRows()->orderModel()->rows()[0].title, QStringLiteral("Team"));
  EXPECT_EQ(screen->addChatsRow()->subtitle(), Strings(QStringLiteral("en")).count(u"chats", 2));
  w.tap(screen->saveButton());
  EXPECT_EQ(FoldersWindow::last("editChatFolder")["folder"]["included_chat_ids"], Json::array({40, 41}));
}

// Deleting the only chat clears the subtitle and hides the list, so no empty block or count of
// zero remains.
TEST(FolderEditScreen, RemovingAChatTakesItOut) {
  const Json loaded = chatFolder("Ish", {{"included_chat_ids", {40}}});
  FoldersWindow w({.chats = {si::chat({.id = 40, .type = si::chatTypeBasicGroup(4), .title = "Team", .order = 9})}}, {},
                  [loaded](si::TdStandIn& standIn) {
                    answerPreviews(standIn);
                    standIn.on("getChatFolder").answer(loaded);
                  });
  FolderEditScreen* screen = openEditor(w, 3);
  screen->chatRows()->click(40, OrderList::Part::Delete);
  EXPECT_TRUE(screen->includedChats().empty());
  EXPECT_TRUE(screen->addChatsRow()->subtitle().isEmpty());
  EXPECT_FALSE(screen->chatRows()->isVisible());
}

// The falling order values put the chats in the main list as 40, 41, 42, the sequence the picker
// is expected to show.
std::vector<Json> mainChats() {
  return {si::chat({.id = 40, .type = si::chatTypeBasicGroup(4), .title = "Team", .order = 9}),
          si::chat({.id = 41, .type = si::chatTypeBasicGroup(5), .title = "Family", .order = 8}),
          si::chat({.id = 42, .type = si::chatTypeBasicGroup(6), .title = "Club", .order = 7})};
}

// The picker offers the main chat list with the folder's chats already ticked. Confirming writes
// its selection back to the editor.
TEST(FolderEditScreen, ThePickerStartsFromTheChatSetAndDoneReplacesIt) {
  const Json loaded = chatFolder("Ish", {{"included_chat_ids", {40, 77}}});
  FoldersWindow w({.chats = mainChats()}, {}, [loaded](si::TdStandIn& standIn) {
    answerPreviews(standIn);
    standIn.on("getChatFolder").answer(loaded);
    standIn.on("getChats").answer(chats({40, 41, 42}));
  });
  FolderEditScreen* screen = openEditor(w, 3);
  // Returns while the picker is still open, which lets the test work with the modal before the
  // operation ends.
  w.run(screen->addChats());
  const Json asked = FoldersWindow::last("getChats");
  EXPECT_EQ(asked["chat_list"]["@type"], "chatListMain");
  EXPECT_EQ(asked["limit"], 200);
  ASSERT_TRUE(w.navigator->topIsModal());
  auto* list = w.firstOnTop<ChatCheckList>();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->ids(), (std::vector<std::int64_t>{40, 41, 42}));
  EXPECT_TRUE(list->isChecked(40));
  EXPECT_FALSE(list->isChecked(41));
  // The set starts as {40, 77}. Unticking 40 leaves {77}, and ticking 42 appends it, giving {77,
  // 42}.
  list->toggle(40);
  list->toggle(42);
  w.tap(w.topButton(QStringLiteral("confirm")));
  // 77 is not in the main list and stays picked.
  EXPECT_EQ(screen->includedChats(), (std::vector<std::int64_t>{77, 42}));
}

TEST(FolderEditScreen, DismissingThePickerKeepsTheChats) {
  const Json loaded = chatFolder("Ish", {{"included_chat_ids", {40}}});
  FoldersWindow w({.chats = mainChats()}, {}, [loaded](si::TdStandIn& standIn) {
    answerPreviews(standIn);
    standIn.on("getChatFolder").answer(loaded);
    standIn.on("getChats").fail(500, "INTERNAL");
  });
  FolderEditScreen* screen = openEditor(w, 3);
  w.run(screen->addChats());
  // A failed load of the list is shown and the picker opens anyway.
  EXPECT_FALSE(w.toast().isEmpty());
  ASSERT_TRUE(w.navigator->topIsModal());
  auto* list = w.firstOnTop<ChatCheckList>();
  ASSERT_NE(list, nullptr);
  // This changes the selection inside the picker only. Without a confirmation it is discarded, so
  // the folder still holds 40.
  list->toggle(40);
  w.dismiss();
  EXPECT_EQ(screen->includedChats(), std::vector<std::int64_t>{40});
}

TEST(FolderEditScreen, ThePickerIsThreeQuartersOfTheWindowHigh) {
  FoldersWindow w({.size = QSize(420, 520), .chats = mainChats()}, {}, [](si::TdStandIn& standIn) {
    standIn.on("getChats").answer(chats({40, 41, 42}));
  });
  FolderEditScreen* screen = openEditor(w);
  w.run(screen->addChats());
  auto* sheet = w.firstOnTop<ChatCheckSheet>();
  ASSERT_NE(sheet, nullptr);
  // Three quarters of the 520 pixel window is 390; the margin of 2 leaves room for rounding.
  EXPECT_NEAR(sheet->height(), 390, 2);
}

}  // namespace
}  // namespace norvel::testing
