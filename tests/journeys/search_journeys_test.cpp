// Journeys of finding a message in a chat: the chat's search lists what matches, and a result
// tapped brings its message into view, marked, also when it lies far back in the history.

#include "journeys/journey_harness.h"

#include "app/features/chat/chat_message_model.h"
#include "app/l10n/strings.h"
#include "app/shell/velq_app.h"
#include "app/widgets/list_model_base.h"
#include "world/world.h"

#include <QLineEdit>
#include <QListView>
#include <QPointer>

#include <vector>

namespace norvel::journeys {
namespace {

std::string listsOf(Journey& j) {
  std::string out;
  for (QListView* v : j.root()->findChildren<QListView*>()) {
    out += "\n  list " + v->objectName().toStdString() + " visible=" + std::to_string(v->isVisible()) +
           " rows=" + std::to_string(v->model() ? v->model()->rowCount() : -1) + " in:";
    for (QWidget* w = v->parentWidget(); w; w = w->parentWidget())
      out += " " + w->objectName().toStdString() + (w->isVisible() ? "" : "(hidden)");
  }
  return out;
}

class SearchInChat : public JourneyTest {};

// Two hundred and fifty messages arrive in a chat, three of them about "plov"; the chat's search for "Plov"
// asks the world once for the chat's matches (from the newest, no filter), lists the three,
// newest first, and nothing else; from the newest messages the oldest of them, out of the
// history the chat holds, is tapped: the world is asked for the history around it, and the chat shows
// it in view, marked as the message jumped to.
TEST_P(SearchInChat, FindsAnOldMessageAndJumpsToIt) {
  Journey& j = journey();
  const std::int64_t chatId = j.privateChats(6).back();
  std::vector<std::int64_t> matching;  // oldest first
  std::vector<QString> matchingTexts;
  for (int i = 0; i < 250; ++i) {
    const bool plov = i == 2 || i == 131 || i == 238;
    const QString text = plov ? QStringLiteral("Kechqurun plov bo'ladi, %1-kun").arg(i)
                              : QStringLiteral("Oddiy xabar raqami %1").arg(i);
    const Json made = j.world().arrive(chatId, chatId, text.toStdString());
    ASSERT_FALSE(made.is_null()) << "the world does not know the chat";
    if (plov) {
      matching.push_back(stand_in::int64Of(made["id"]));
      matchingTexts.push_back(text);
    }
  }
  ASSERT_TRUE(j.openChat(chatId));
  // The chat opens at its first unread message; the button at the bottom goes to the newest,
  // which leaves the oldest behind (a failed page is asked for again by the same button).
  const QString newest = QStringLiteral("Oddiy xabar raqami 249");
  ASSERT_TRUE(j.retrying(
      [&] {
        // A chat closed under the journey (the client restarted) is opened again from the list.
        if (j.chatScreen(chatId) == nullptr && !j.openChat(chatId)) return;
        if (QWidget* down = j.waitForName(QStringLiteral("scroll_down"), 3000)) j.click(down);
      },
      [&] { return j.shownMessage(chatId, newest).has_value() && !j.shownMessage(chatId, matchingTexts.front()); }))
      << "the newest is not shown; chat shown: " << (j.chatScreen(chatId) != nullptr)
      << "; its row: " << j.chatRow(j.titleOf(chatId)) << "; rows: " << j.shownMessages(chatId).size()
      << "; shown: " << j.shownTexts().mid(0, 40).join(" | ").toStdString() << listsOf(j);
  ASSERT_FALSE(j.shownMessage(chatId, matchingTexts.front()).has_value())
      << "the oldest match was loaded with the chat: the jump would prove nothing";

  // The search page closes with a tap, and its widgets with it.
  QPointer<QWidget> page;
  QPointer<QLineEdit> field;
  QPointer<QListView> results;
  const auto listed = [&] {
    std::vector<std::int64_t> ids;
    for (int row = 0; results != nullptr && row < results->model()->rowCount(); ++row) {
      ids.push_back(results->model()->index(row, 0).data(ListModelBase::IdRole).toLongLong());
    }
    return ids;
  };
  const std::vector<std::int64_t> newestFirst(matching.rbegin(), matching.rend());
  // The chat's menu, its "search", the query typed; a failed search leaves the list as it was,
  // and Enter asks again, as a person does. True once the matches are listed.
  const auto search = [&] {
    if ((page = j.byName(QStringLiteral("chat_search"))) == nullptr) {
      // The chat closed under it (the client restarted): opened again from the list.
      if (j.chatScreen(chatId) == nullptr && !j.openChat(chatId)) return false;
      QWidget* menu = j.byName(QStringLiteral("chat_menu"));
      if (menu == nullptr) return false;
      j.click(menu);
      QWidget* popup = j.waitForName(QStringLiteral("chat_menu_popup"));
      QWidget* entry = popup != nullptr ? popup->findChild<QWidget*>(QStringLiteral("search")) : nullptr;
      if (entry == nullptr) return false;
      j.click(entry);
      if ((page = j.waitForName(QStringLiteral("chat_search"))) == nullptr) return false;
    }
    field = page->findChild<QLineEdit*>(QStringLiteral("chat_search_field"));
    results = page->findChild<QListView*>(QStringLiteral("chat_search_results"));
    if (field == nullptr || results == nullptr) return false;
    if (field->text() != QStringLiteral("Plov")) {
      j.click(field);
      j.key(field, Qt::Key_A, Qt::ControlModifier);
      j.type(field, QStringLiteral("Plov"));
    }
    return j.retrying([&] { j.key(field, Qt::Key_Return); }, [&] { return listed() == newestFirst; });
  };
  bool searched = false;
  ASSERT_TRUE(j.retrying([&] { searched = search(); }, [&] { return searched; })) << "listed " << listed().size() << " rows; asked: " << j.lastRequestTypes()
                        << "; shown: " << (page ? j.shownTexts(page).join(" | ").toStdString() : j.shownTexts().join(" | ").toStdString()) << listsOf(j);
  EXPECT_EQ(field->text(), QStringLiteral("Plov")) << "the query was lost";
  const std::vector<Json> asked = j.requests("searchChatMessages");
  ASSERT_FALSE(asked.empty());
  for (const Json& request : asked) {
    EXPECT_EQ(stand_in::int64Of(request["chat_id"]), chatId);
    EXPECT_EQ(request.value("query", std::string()), "Plov");
    EXPECT_EQ(stand_in::int64Of(request["from_message_id"]), 0);
    EXPECT_EQ(request.value("offset", -1), 0);
    EXPECT_EQ(request.value("limit", 0), 100);
    EXPECT_TRUE(request["filter"].is_null()) << request["filter"].dump();
  }

  const std::int64_t target = matching.front();
  QPointer<QListView> list;
  QPointer<ChatMessageModel> model;
  const auto inView = [&] {
    list = j.messageList(chatId);
    model = list != nullptr ? qobject_cast<ChatMessageModel*>(list->model()) : nullptr;
    if (model == nullptr) return false;
    const auto shown = j.shownMessage(chatId, matchingTexts.front());
    return shown && list->viewport()->rect().intersects(list->visualRect(model->index(shown->row, 0)));
  };
  const auto marked = [&] {
    const int row = model != nullptr ? model->rowOfMessage(target) : -1;
    return row >= 0 && model->rowAt(row).highlighted;
  };
  // The oldest match tapped; a jump whose history request failed says so, and the search is
  // made again from the chat.
  ASSERT_TRUE(j.retrying(
      [&] {
        if (!search()) return;
        const QModelIndex found = results->model()->index(static_cast<int>(newestFirst.size()) - 1, 0);
        results->scrollTo(found);
        j.settle(1);
        j.click(results->viewport(), results->visualRect(found).center());
      },
      [&] { return j.byName(QStringLiteral("chat_search")) == nullptr && inView() && marked(); }))
      << "the message jumped to is not in view and marked; listed: " << [&] {
           std::string ids;
           for (const std::int64_t id : listed()) ids += std::to_string(id) + " ";
           return ids;
         }() << "(expected " << newestFirst.front() << " ...); shown: "
      << (j.byName(QStringLiteral("chat_search")) ? j.shownTexts(j.byName(QStringLiteral("chat_search"))).join(" | ").toStdString() : "")
      << "; notices: " << j.notices().join(" / ").toStdString()
      << "; asked: " << j.lastRequestTypes();
  bool aroundTarget = false;
  for (const Json& request : j.requests("getChatHistory")) {
    if (stand_in::int64Of(request["chat_id"]) == chatId && stand_in::int64Of(request["from_message_id"]) == target)
      aroundTarget = true;
  }
  EXPECT_TRUE(aroundTarget) << "the history around the message was never asked for";
  // The messages next to it came with it: the page holds the newer neighbour too.
  EXPECT_TRUE(j.shownMessage(chatId, QStringLiteral("Oddiy xabar raqami 3")).has_value())
      << "the message stands alone";
}

NORVEL_JOURNEY(SearchInChat);

}  // namespace
}  // namespace norvel::journeys
