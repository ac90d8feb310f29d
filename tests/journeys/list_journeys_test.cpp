// Journeys of the chat list: archiving a chat from its menu and bringing it back from the
// archive, and a new folder of one chat made in the settings, shown as a tab of the home.

#include "journeys/journey_harness.h"

#include "app/features/folders/folder_lists.h"
#include "app/features/home/chat_list_model.h"
#include "app/features/home/home_screen.h"
#include "app/l10n/strings.h"
#include "app/shell/velq_app.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "tdlib_ex/td_api.h"
#include "world/world.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QWheelEvent>

#include <algorithm>
#include <vector>

namespace norvel::journeys {
namespace {

bool holds(const std::vector<std::int64_t>& ids, std::int64_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// The last addChatToList of the chat names this list type.
bool askedToMove(Journey& j, std::int64_t chatId, const std::string& listType) {
  for (const Json& asked : j.requests("addChatToList")) {
    if (stand_in::int64Of(asked.value("chat_id", Json(0))) == chatId &&
        asked["chat_list"].value("@type", std::string()) == listType)
      return true;
  }
  return false;
}

// The row of the shown list that stands for the archive (it has no chat), clicked.
bool tapArchiveRow(Journey& j) {
  QAbstractItemView* list = j.chatList();
  const auto* model = list != nullptr ? qobject_cast<ChatListModel*>(list->model()) : nullptr;
  if (model == nullptr) return false;
  const auto& rows = model->rows();
  const auto found = std::find_if(rows.begin(), rows.end(), [](const ChatRow& row) { return row.chat == nullptr; });
  if (found == rows.end()) return false;
  const QModelIndex index = model->index(static_cast<int>(found - rows.begin()), 0);
  list->scrollTo(index);
  j.settle(1);
  j.click(list->viewport(), list->visualRect(index).center());
  return true;
}

bool menuSays(Journey& j, const char16_t* key) {
  QWidget* row = j.byName(QStringLiteral("chat_action_archive"));
  return row != nullptr && j.shownTexts(row).contains(en().t(key));
}

class ArchiveChat : public JourneyTest {};

// "Archive" on a chat's menu: the world moves the chat to the archive and the main list no
// longer shows it; in the archive its menu offers "Unarchive", which brings it back to the main
// list.
TEST_P(ArchiveChat, AndUnarchiveFromTheArchive) {
  Journey& j = journey();
  const std::int64_t chatId = j.privateChats(6).back();
  const QString title = j.titleOf(chatId);
  ASSERT_TRUE(j.waitUntil([&] { return j.chatRow(title) >= 0; }));

  ASSERT_TRUE(j.retrying(
      [&] {
        if (j.chatRow(title) < 0) return;  // gone already: the world took an earlier try
        ASSERT_NE(j.openChatMenu(chatId), nullptr);
        ASSERT_TRUE(menuSays(j, u"archive"))
            << j.shownTexts(j.byName(QStringLiteral("chat_actions"))).join(" | ").toStdString();
        ASSERT_TRUE(j.tap(QStringLiteral("chat_action_archive")));
      },
      [&] { return holds(j.world().chatList("archive"), chatId) && j.chatRow(title) < 0; }))
      << "not archived; main list shows it: " << (j.chatRow(title) >= 0)
      << "; asked: " << j.lastRequestTypes() << "; notices: " << j.notices().join(" / ").toStdString();
  EXPECT_TRUE(askedToMove(j, chatId, "chatListArchive"));
  EXPECT_FALSE(holds(j.world().chatList("main"), chatId)) << "the world keeps it in the main list";

  // The archive row opens the archive, which lists the chat.
  ASSERT_TRUE(j.waitUntil([&] { return tapArchiveRow(j) && j.byName(QStringLiteral("archive")) != nullptr; }))
      << "no archive row; " << j.shownTexts().join(" | ").toStdString();
  ASSERT_TRUE(j.waitUntil([&] { return j.chatRow(title) >= 0; }))
      << "the archive does not list the chat; " << j.shownTexts().join(" | ").toStdString();

  ASSERT_TRUE(j.retrying(
      [&] {
        if (j.chatRow(title) < 0) return;
        ASSERT_NE(j.openChatMenu(chatId), nullptr);
        ASSERT_TRUE(menuSays(j, u"unarchive")) << "the menu does not offer to unarchive";
        ASSERT_TRUE(j.tap(QStringLiteral("chat_action_archive")));
      },
      [&] { return holds(j.world().chatList("main"), chatId) && j.chatRow(title) < 0; }))
      << "not unarchived; asked: " << j.lastRequestTypes() << "; notices: " << j.notices().join(" / ").toStdString();
  EXPECT_TRUE(askedToMove(j, chatId, "chatListMain"));
  EXPECT_FALSE(holds(j.world().chatList("archive"), chatId));

  // Back home, the main list shows the chat again.
  j.backToList();
  if (j.byName(QStringLiteral("archive")) != nullptr) (void)j.tap(QStringLiteral("back"));
  EXPECT_TRUE(j.waitUntil([&] { return j.byName(QStringLiteral("archive")) == nullptr && j.chatRow(title) >= 0; }))
      << "the main list does not show it; " << j.shownTexts().join(" | ").toStdString();
}

NORVEL_JOURNEY(ArchiveChat);

// The folder of this name the program knows, 0 when none.
std::int64_t folderNamed(Journey& j, const QString& name) {
  for (const auto& folder : j.root()->container().read(foldersProvider)) {
    if (folder && folder->name && folder->name->text && QString::fromStdString(folder->name->text->text) == name)
      return folder->id;
  }
  return 0;
}

// Taps the home's tab of this list key: a pill of the narrow home (scrolled into view as a
// finger's wheel does), an entry of the wide home's rail. False when the home has no such tab.
bool tapTab(Journey& j, const QString& key) {
  const std::vector<ListTab> tabs = homeTabs(j.root()->container().read(settingsProvider).chatTypeTabs,
                                             j.root()->container().read(foldersProvider), en());
  const auto found = std::find_if(tabs.begin(), tabs.end(), [&](const ListTab& tab) { return tab.key == key; });
  if (found == tabs.end()) return false;
  const int index = static_cast<int>(found - tabs.begin());
  if (auto* rail = dynamic_cast<FolderRail*>(j.byName(QStringLiteral("folderRail")))) {
    j.click(rail, rail->entryRect(index).center());
    return true;
  }
  auto* strip = dynamic_cast<HomeTabStrip*>(j.byName(QStringLiteral("pillTabs")));
  if (strip == nullptr) return false;
  for (int turn = 0; turn < 40 && strip->pillRect(index).right() > strip->width(); ++turn) {
    const QPointF at(strip->width() / 2.0, strip->height() / 2.0);
    QWheelEvent wheel(at, strip->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(strip, &wheel);
  }
  j.click(strip, strip->pillRect(index).center());
  return true;
}

class MakeFolder : public JourneyTest {};

// Settings, "Chat folders", "New folder": a name typed, one chat ticked in the picker, saved.
// The world is asked for a folder of that name holding that chat, the home shows the folder's
// tab, and the tab lists the chat.
TEST_P(MakeFolder, OfOneChatItsTabListsIt) {
  Journey& j = journey();
  const std::int64_t chatId = j.privateChats(3).back();
  const QString title = j.titleOf(chatId);
  const QString name = QStringLiteral("Oila");
  ASSERT_TRUE(openSettings(j, {"chat_folders"})) << j.shownTexts().join(" | ").toStdString();
  ASSERT_NE(j.waitForName(QStringLiteral("new_folder")), nullptr);
  ASSERT_TRUE(j.tap(QStringLiteral("new_folder")));
  auto* field = qobject_cast<QLineEdit*>(j.waitForName(QStringLiteral("folder_name")));
  ASSERT_NE(field, nullptr);
  j.click(field);
  j.type(field, name);
  ASSERT_TRUE(j.retrying(
      [&] {
        ASSERT_TRUE(j.tap(QStringLiteral("add_chats")));
        ASSERT_NE(j.waitForName(QStringLiteral("chat_checks")), nullptr);
      },
      [&] { return j.byName(QStringLiteral("chat_checks")) != nullptr; }));
  ASSERT_TRUE(j.waitUntil([&] { return j.rowIn(QStringLiteral("chat_checks"), title) >= 0; }))
      << "the picker does not list " << title.toStdString();
  ASSERT_TRUE(j.tapRow(QStringLiteral("chat_checks"), title));
  const auto* checks = dynamic_cast<const ChatCheckList*>(j.byName(QStringLiteral("chat_checks")));
  ASSERT_NE(checks, nullptr);
  EXPECT_TRUE(checks->isChecked(chatId)) << "the tap did not tick the chat";
  ASSERT_TRUE(j.tap(QStringLiteral("confirm")));
  ASSERT_TRUE(j.waitUntil([&] { return j.byName(QStringLiteral("chat_checks")) == nullptr; }));

  ASSERT_TRUE(j.retrying(
      [&] {
        if (j.byName(QStringLiteral("norvel.folderEdit")) == nullptr) return;
        EXPECT_EQ(field->text(), name) << "the name was lost";
        ASSERT_TRUE(j.tap(QStringLiteral("save")));
      },
      [&] { return folderNamed(j, name) != 0 && j.byName(QStringLiteral("norvel.folderEdit")) == nullptr; }))
      << "no folder; asked: " << j.lastRequestTypes() << "; notices: " << j.notices().join(" / ").toStdString();
  const std::vector<Json> made = j.requests("createChatFolder");
  ASSERT_FALSE(made.empty());
  const Json& folder = made.back()["folder"];
  EXPECT_EQ(folder["name"]["text"].value("text", std::string()), name.toStdString());
  EXPECT_EQ(folder["included_chat_ids"].size(), 1u);
  EXPECT_EQ(stand_in::int64Of(folder["included_chat_ids"][0]), chatId);

  // The home's tab of the folder, tapped, lists the chat.
  const QString key = QStringLiteral("folder:%1").arg(folderNamed(j, name));
  j.backToList();
  ASSERT_TRUE(j.waitUntil([&] { return j.chatList() != nullptr; }));
  ASSERT_TRUE(tapTab(j, key)) << "the home shows no tab for the folder";
  ASSERT_TRUE(j.waitUntil([&] {
    const auto* model = j.chatList() != nullptr ? qobject_cast<ChatListModel*>(j.chatList()->model()) : nullptr;
    return model != nullptr && model->listKey() == key && j.chatRow(title) >= 0;
  })) << "the folder's tab does not list the chat; shown: " << j.shownTexts().join(" | ").toStdString()
      << "; asked: " << j.lastRequestTypes();
}

NORVEL_JOURNEY(MakeFolder);

}  // namespace
}  // namespace norvel::journeys
