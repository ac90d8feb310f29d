// Journeys of links the desktop hands over: the desktop starts the program again with the link
// on its command line, and that second start hands it to the program running on the profile
// through the profile's channel, as main does (a request "open_link" with the link).

#include "journeys/journey_harness.h"

#include "app/core/instance_channel.h"
#include "app/features/links/incoming_links.h"
#include "world/world.h"

#include <QJsonObject>
#include <QLabel>
#include <QStandardPaths>

#include <atomic>
#include <thread>

namespace norvel::journeys {
namespace {

// The second start of the program with `link` among its arguments: what it hands over, from a
// thread of its own while the running program's event loop turns. True once the running
// program took the link.
bool handOver(Journey& j, const QString& link) {
  const std::optional<QString> taken = IncomingLinks::fromArguments({QStringLiteral("--"), link});
  if (!taken) return false;
  const QJsonObject request{{QStringLiteral("command"), QStringLiteral("open_link")}, {QStringLiteral("link"), *taken}};
  const QString profile = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  std::atomic<bool> done = false;
  std::atomic<bool> accepted = false;
  std::thread second([&] {
    accepted = InstanceChannel::handOver(profile, request, 5000);
    done = true;
  });
  (void)j.waitUntil([&] { return done.load(); }, 8000);
  second.join();
  return accepted;
}

// A username of the user of the private chat, when the user has one.
std::string usernameOf(Journey& j, std::int64_t chatId) {
  const Json* chat = j.home().chat(chatId);
  if (chat == nullptr) return {};
  const std::int64_t userId = stand_in::int64Of((*chat)["type"]["user_id"]);
  for (const Json& user : j.home().script().users) {
    if (stand_in::int64Of(user["id"]) != userId || !user["usernames"].is_object()) continue;
    const Json& active = user["usernames"]["active_usernames"];
    if (active.is_array() && !active.empty()) return active.front().get<std::string>();
  }
  return {};
}

class DesktopLink : public JourneyTest {};

// With one chat open, the desktop hands over a t.me link of another chat's user: the program
// asks TDLib what the link is, looks the username up and shows that chat. Then it hands over an
// invite link: the join preview of the group it leads to, with the group's title, and closing
// it joins nothing.
TEST_P(DesktopLink, OpensTheChatOfAUsernameAndTheSheetOfAnInvite) {
  Journey& j = journey();
  std::int64_t target = 0;
  std::string username;
  const std::vector<std::int64_t> chats = j.privateChats(20);
  for (const std::int64_t id : chats) {
    if (!(username = usernameOf(j, id)).empty()) {
      target = id;
      break;
    }
  }
  ASSERT_NE(target, 0) << "no user of a private chat has a username";
  const std::int64_t other = chats.front() != target ? chats.front() : chats.back();
  ASSERT_TRUE(j.openChat(other));

  const QString link = QStringLiteral("https://t.me/") + QString::fromStdString(username);
  // A lookup that failed is told; the person follows the link again.
  bool taken = false;
  ASSERT_TRUE(j.retrying([&] { taken = handOver(j, link) || taken; },
                         [&] { return j.chatScreen(target) != nullptr && j.composerInput(target) != nullptr; }))
      << "the chat of the link is not shown; taken: " << taken << "; asked: " << j.lastRequestTypes()
      << "; notices: " << j.notices().join(" / ").toStdString();
  EXPECT_TRUE(taken) << "the running program did not take the link";
  bool parsed = false;
  for (const Json& request : j.requests("getInternalLinkType")) parsed = parsed || request.value("link", "") == link.toStdString();
  EXPECT_TRUE(parsed) << "the link never went to TDLib";
  ASSERT_FALSE(j.requests("searchPublicChat").empty());
  EXPECT_EQ(j.requests("searchPublicChat").back().value("username", std::string()), username);

  const QString invite = QString::fromLatin1(world::kInviteLink);
  QWidget* sheet = nullptr;
  ASSERT_TRUE(j.retrying([&] { (void)handOver(j, invite); },
                         [&] { return (sheet = j.byName(QStringLiteral("joinPreviewSheet"))) != nullptr; }))
      << "no join preview; asked: " << j.lastRequestTypes() << "; notices: " << j.notices().join(" / ").toStdString();
  auto* title = sheet->findChild<QLabel*>(QStringLiteral("title"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), QString::fromLatin1(world::kInviteTitle));
  ASSERT_FALSE(j.requests("checkChatInviteLink").empty());
  EXPECT_EQ(j.requests("checkChatInviteLink").back().value("invite_link", std::string()), world::kInviteLink);
  j.key(sheet, Qt::Key_Escape);
  EXPECT_TRUE(j.waitUntil([&] { return j.byName(QStringLiteral("joinPreviewSheet")) == nullptr; })) << "the sheet stays";
  j.settle();
  EXPECT_TRUE(j.requests("joinChatByInviteLink").empty()) << "a closed preview joined the group";
}

NORVEL_JOURNEY(DesktopLink);

}  // namespace
}  // namespace norvel::journeys
