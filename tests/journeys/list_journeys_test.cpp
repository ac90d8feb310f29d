// Journeys of the chat list: archiving a chat from its menu and bringing it back from the archive.

#include "journeys/journey_harness.h"

#include "app/features/home/chat_list_model.h"
#include "app/l10n/strings.h"
#include "world/world.h"

#include <QAbstractItemView>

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

}  // namespace
}  // namespace norvel::journeys
