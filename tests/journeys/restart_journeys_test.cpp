// Journeys through a TDLib restart: the client closes under open pages and the program comes
// back on a new client, with nothing it showed failing unhandled.

#include "journeys/journey_harness.h"

#include "app/l10n/strings.h"
#include "world/world.h"

#include <QTextEdit>

#include <exception>

namespace norvel::journeys {
namespace {

class RestartWithPagesOpen : public JourneyTest {};

// The home's search open over a chat, and TDLib closes the client: the program comes back on
// the new client, the pages of the account that ended closed and the new session's home
// shown; the log tells of no unhandled failure (a view that read the account while it started
// again waited for it), and the chat opens and takes a text.
TEST_P(RestartWithPagesOpen, TheHomeComesBackAndTheChatWritesAgain) {
  Journey& j = journey();
  const std::int64_t chatId = j.privateChats(4).back();
  ASSERT_TRUE(j.openChat(chatId));
  ASSERT_TRUE(j.sendText(chatId, QStringLiteral("Hozir qaytaman")));
  // The account's client; 0 while the account starts again.
  const auto clientNow = [&] {
    try {
      return j.client();
    } catch (const std::exception&) {
      return 0;
    }
  };
  // A fault run's own restart may have come meanwhile: the journey goes on once the program
  // is on the world's newest client.
  ASSERT_TRUE(j.waitUntil([&] { return clientNow() != 0 && clientNow() == j.world().client(); }, 20000))
      << "no client: " << j.shownTexts().join(" | ").toStdString();
  j.backToList();
  QWidget* search = j.byName(QStringLiteral("searchBox"));
  if (search == nullptr) search = j.byToolTip(en().t(u"search"));
  ASSERT_NE(search, nullptr) << j.shownTexts().join(" | ").toStdString();
  const int before = clientNow();
  ASSERT_NE(before, 0);
  // The client closes while the search page loads what it shows.
  j.click(search);
  // Without its field the page has closed already: a fault run's own restart came as it opened.
  if (j.byName(QStringLiteral("search_field")) != nullptr) j.world().restart();
  ASSERT_TRUE(j.waitUntil([&] { return clientNow() != 0 && clientNow() != before; }, 20000))
      << "no new client: " << j.shownTexts().join(" | ").toStdString();
  j.settle();
  EXPECT_TRUE(j.unhandledLines().empty()) << j.unhandledLines().front();
  // The pages of the account that ended have closed: the new session's home shows.
  ASSERT_TRUE(j.waitUntil([&] { return j.chatList() != nullptr && j.chatRow(j.titleOf(chatId)) >= 0; }))
      << j.shownTexts().join(" | ").toStdString();

  ASSERT_TRUE(j.openChat(chatId)) << j.shownTexts().join(" | ").toStdString();
  const QString text = QStringLiteral("Yana shu yerdaman");
  ASSERT_TRUE(j.sendText(chatId, text));
  const std::vector<Json> sent = j.world().received("sendMessage");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back()["input_message_content"]["text"].value("text", std::string()), text.toStdString());
  EXPECT_EQ(j.world().client(), j.client()) << "the text went to the closed client";
  EXPECT_TRUE(j.unhandledLines().empty()) << j.unhandledLines().front();
}

NORVEL_JOURNEY(RestartWithPagesOpen);

}  // namespace
}  // namespace norvel::journeys
