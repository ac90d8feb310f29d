// Journeys of a chat as a whole: pinning a message and taking it off (the pinned bar), muting
// and unmuting from the chat's menu, and reading in ghost mode.

#include "journeys/journey_harness.h"

#include "app/features/chat/chat_pinned_bar.h"
#include "app/features/search/search_results_model.h"
#include "app/l10n/strings.h"
#include "tdlib_ex/td_api.h"
#include "world/world.h"

#include <QAbstractItemView>


namespace norvel::journeys {
namespace {

std::int64_t chatIdOf(const Json& request) { return stand_in::int64Of(request.value("chat_id", Json(0))); }

class PinMessage : public JourneyTest {};

// "Pin" on a message's menu: the pinned bar shows it above the chat; "Unpin" takes it away.
TEST_P(PinMessage, AndUnpinItTheBarFollows) {
  Journey& j = journey();
  const std::int64_t chatId = j.privateChats(7).back();
  ASSERT_TRUE(j.openChat(chatId));
  const QString text = QStringLiteral("Manzil: Navoiy ko'chasi 12");
  ASSERT_TRUE(j.sendText(chatId, text));

  const auto barShows = [&] {
    // The bar paints the pinned message's preview under its label.
    const auto* bar = dynamic_cast<const PinnedBar*>(j.byName(QStringLiteral("pinned_bar")));
    return bar != nullptr && bar->preview().contains(text);
  };
  ASSERT_TRUE(j.retrying(
      [&] {
        ASSERT_NE(j.openMessageMenu(chatId, text), nullptr);
        ASSERT_TRUE(j.tap(QStringLiteral("pin")));
      },
      barShows))
      << "no pinned bar; " << j.shownTexts().join(" | ").toStdString();
  const std::vector<Json> pins = j.requests("pinChatMessage");
  ASSERT_FALSE(pins.empty());
  EXPECT_EQ(chatIdOf(pins.back()), chatId);
  EXPECT_EQ(stand_in::int64Of(pins.back()["message_id"]), j.shownMessage(chatId, text)->id);

  ASSERT_TRUE(j.retrying(
      [&] {
        ASSERT_NE(j.openMessageMenu(chatId, text), nullptr);
        QWidget* entry = j.byName(QStringLiteral("pin"));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->accessibleName().isEmpty() ? en().t(u"unpin") : entry->accessibleName(), en().t(u"unpin"));
        j.click(entry);
      },
      [&] { return !barShows(); }))
      << "the bar stays";
  EXPECT_FALSE(j.requests("unpinChatMessage").empty());
}

NORVEL_JOURNEY(PinMessage);

class MuteChat : public JourneyTest {};

// "Mute" on the chat's menu in the list: the world is told to mute it for good; the menu then
// offers "Unmute", which unmutes it.
TEST_P(MuteChat, AndUnmuteFromTheList) {
  Journey& j = journey();
  const std::int64_t chatId = j.privateChats(8).back();
  const auto muteFor = [&] {
    const std::vector<Json> asked = j.requests("setChatNotificationSettings");
    return asked.empty() ? -1 : asked.back()["notification_settings"].value("mute_for", -1);
  };
  const auto menuSays = [&](const char16_t* key) {
    QWidget* row = j.byName(QStringLiteral("chat_action_mute"));
    return row != nullptr && j.shownTexts(row).contains(en().t(key));
  };
  ASSERT_TRUE(j.retrying(
      [&] {
        ASSERT_NE(j.openChatMenu(chatId), nullptr);
        ASSERT_TRUE(menuSays(u"mute")) << j.shownTexts(j.byName(QStringLiteral("chat_actions"))).join(" | ").toStdString();
        ASSERT_TRUE(j.tap(QStringLiteral("chat_action_mute")));
      },
      [&] { return muteFor() > 0; }))
      << "not muted";
  EXPECT_EQ(chatIdOf(j.requests("setChatNotificationSettings").back()), chatId);

  ASSERT_TRUE(j.retrying(
      [&] {
        ASSERT_NE(j.openChatMenu(chatId), nullptr);
        ASSERT_TRUE(menuSays(u"unmute")) << "the menu does not offer to unmute";
        ASSERT_TRUE(j.tap(QStringLiteral("chat_action_mute")));
      },
      [&] { return muteFor() == 0; }))
      << "not unmuted";
  ASSERT_NE(j.openChatMenu(chatId), nullptr);
  EXPECT_TRUE(menuSays(u"mute"));
  j.key(j.root(), Qt::Key_Escape);
}

NORVEL_JOURNEY(MuteChat);

class Forward : public JourneyTest {};

// "Forward" on a message's menu, two chats ticked in the picker (each found by typing its name)
// and sent: each chat receives the message, which shows there, and the notice says so.
TEST_P(Forward, ToTwoChats) {
  Journey& j = journey();
  const std::vector<std::int64_t> people = j.privateChats(12);
  const std::int64_t from = people.at(9);
  const std::vector<std::int64_t> to = {people.at(10), people.at(11)};
  ASSERT_TRUE(j.openChat(from));
  const QString text = QStringLiteral("Ertangi yig'ilish soat 9 da");
  const auto sent = j.sendText(from, text);
  ASSERT_TRUE(sent);

  const auto reached = [&](std::int64_t chatId) {
    for (const Json& asked : j.requests("forwardMessages")) {
      if (chatIdOf(asked) == chatId && stand_in::int64Of(asked["from_chat_id"]) == from &&
          asked["message_ids"] == Json::array({sent->id}))
        return true;
    }
    return false;
  };
  ASSERT_TRUE(j.retrying(
      [&] {
        ASSERT_NE(j.openMessageMenu(from, text), nullptr);
        ASSERT_TRUE(j.tap(QStringLiteral("forward")));
        QWidget* filter = j.waitForName(QStringLiteral("forward_filter"));
        ASSERT_NE(filter, nullptr) << "no forward picker";
        for (const std::int64_t chatId : to) {
          j.click(filter);
          j.key(filter, Qt::Key_A, Qt::ControlModifier);
          j.type(filter, j.titleOf(chatId).left(12));
          ASSERT_TRUE(j.waitUntil([&] { return j.tapRow(QStringLiteral("forward_rows"), j.titleOf(chatId)); }))
              << "no row for " << j.titleOf(chatId).toStdString();
        }
        ASSERT_TRUE(j.tap(QStringLiteral("forward_send")));
      },
      [&] { return reached(to[0]) && reached(to[1]) && j.notices().contains(en().t(u"forwarded")); }))
      << "forwarded to " << reached(to[0]) << reached(to[1]) << "; notices: " << j.notices().join(" / ").toStdString();

  // The second chat shows the message.
  ASSERT_TRUE(j.openChat(to[1]));
  EXPECT_TRUE(j.waitUntil([&] { return j.shownMessage(to[1], text).has_value(); })) << "not in the chat";
}

NORVEL_JOURNEY(Forward);

// Whether the home search's results list a found message of this text (as its row paints it).
bool listsMessage(Journey& j, const QString& text) {
  auto* view = qobject_cast<QAbstractItemView*>(j.byName(QStringLiteral("search_results")));
  const auto* model = view != nullptr ? dynamic_cast<const SearchResultsModel*>(view->model()) : nullptr;
  if (model == nullptr) return false;
  for (const SearchRow& row : model->rows()) {
    if (row.kind != SearchRow::Kind::Message || !row.message || !row.message->content) continue;
    const auto* content = td_api::as<td_api::MessageText>(row.message->content.get());
    if (content != nullptr && content->text && QString::fromStdString(content->text->text) == text) return true;
  }
  return false;
}

class SearchHashtag : public JourneyTest {};

// A text with a hashtag sent in a chat; the home's search, the hashtag typed: the world is
// asked for messages of every chat, and the result lists the text.
TEST_P(SearchHashtag, FindsTheMessageInEveryChat) {
  Journey& j = journey();
  const std::int64_t chatId = j.privateChats(5).back();
  ASSERT_TRUE(j.openChat(chatId));
  const QString tag = QStringLiteral("#samarqand");
  const QString text = QStringLiteral("Ertaga ") + tag + QStringLiteral(" sayohati");
  ASSERT_TRUE(j.sendText(chatId, text));
  j.backToList();

  const auto asked = [&] {
    for (const Json& search : j.requests("searchMessages")) {
      if (QString::fromStdString(search.value("query", std::string())) == tag) return true;
    }
    return false;
  };
  ASSERT_TRUE(j.retrying(
      [&] {
        // Each try from the home, as a person starts a search over.
        if (j.byName(QStringLiteral("search_field")) != nullptr) (void)j.tap(QStringLiteral("back"));
        j.backToList();
        {
          QWidget* search = j.byName(QStringLiteral("searchBox"));
          if (search == nullptr) search = j.byToolTip(en().t(u"search"));
          ASSERT_NE(search, nullptr) << j.shownTexts().join(" | ").toStdString();
          j.click(search);
        }
        QWidget* field = j.waitForName(QStringLiteral("search_field"));
        ASSERT_NE(field, nullptr);
        j.click(field);
        j.key(field, Qt::Key_A, Qt::ControlModifier);
        j.type(field, tag);
        j.key(field, Qt::Key_Return);
      },
      [&] { return asked() && listsMessage(j, text); }))
      << "asked: " << j.lastRequestTypes(40) << "; rows: " << [&] {
           QStringList rows;
           auto* view = qobject_cast<QAbstractItemView*>(j.byName(QStringLiteral("search_results")));
           for (int row = 0; view != nullptr && row < view->model()->rowCount(); ++row)
             rows << view->model()->index(row, 0).data(Qt::DisplayRole).toString();
           return rows.join(" / ").toStdString();
         }() << "; answered: " << (j.world().sent("messages").empty() ? std::string() : j.world().sent("foundMessages").empty() ? std::string() : j.world().sent("foundMessages").back().dump().substr(0, 400));
}

NORVEL_JOURNEY(SearchHashtag);

class GhostRead : public JourneyTest {
 protected:
  bool ghostMode() const override { return true; }
};

// In ghost mode a chat with unread messages is opened and read: its row no longer counts them,
// and no read reaches the world.
TEST_P(GhostRead, TheChatReadsLocallyAndTheWorldIsNotTold) {
  Journey& j = journey();
  std::int64_t chatId = 0;
  int unread = 0;
  for (const std::int64_t id : j.privateChats(20)) {
    const Json* chat = j.home().chat(id);
    unread = chat != nullptr ? chat->value("unread_count", 0) : 0;
    if (unread > 0) {
      chatId = id;
      break;
    }
  }
  ASSERT_NE(chatId, 0) << "no unread private chat in the fixture";
  const auto counts = [&] { return j.chatTileText(chatId).split(QStringLiteral(", ")).contains(QString::number(unread)); };
  ASSERT_TRUE(j.waitUntil(counts)) << j.chatTileText(chatId).toStdString();

  ASSERT_TRUE(j.openChat(chatId));
  j.settle(10);
  j.backToList();
  ASSERT_TRUE(j.waitUntil([&] { return !j.chatTileText(chatId).isEmpty() && !counts(); }))
      << "the row still counts: " << j.chatTileText(chatId).toStdString();
  for (const char* type : {"viewMessages", "readAllChatMentions", "readAllChatReactions", "openMessageContent"}) {
    EXPECT_TRUE(j.requests(type).empty()) << type << " reached the world";
  }
}

NORVEL_JOURNEY(GhostRead);

}  // namespace
}  // namespace norvel::journeys
