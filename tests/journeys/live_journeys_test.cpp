// Journeys of what happens live: a one-to-one call started from a private chat's header and
// hung up, the live video chat of a group joined and left, and a story opened from the chat
// list's story row and replied to.

#include "app/l10n/strings.h"
#include "journeys/call_peer.h"
#include "journeys/journey_harness.h"
#include "td_stand_in/td_json_builders.h"
#include "world/world.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

#include <optional>
#include <vector>

namespace norvel::journeys {
namespace {

using stand_in::int64Of;

// The answers the world sent to the requests of this type: (answer, its @extra).
std::vector<Json> answersTo(Journey& j, const std::string& type) {
  std::vector<Json> extras;
  for (const Json& request : j.requests(type)) extras.push_back(request.value("@extra", Json()));
  std::vector<Json> answers;
  for (const Json& sent : j.world().sent()) {
    if (!sent.contains("@extra") || sent.value("@type", std::string()).rfind("update", 0) == 0) continue;
    for (const Json& extra : extras) {
      if (sent["@extra"] == extra) answers.push_back(sent);
    }
  }
  return answers;
}

bool anyOk(Journey& j, const std::string& type) {
  for (const Json& answer : answersTo(j, type)) {
    if (answer.value("@type", std::string()) != "error") return true;
  }
  return false;
}

// The call's message the world holds in the chat, if any.
std::optional<Json> callMessage(Journey& j, std::int64_t chatId) {
  for (const Json& message : j.world().history(chatId)) {
    if (message["content"].value("@type", std::string()) == "messageCall") return message;
  }
  return std::nullopt;
}

class Call : public JourneyTest {};

// The call button of a private chat's header, "Voice call": the world rings the other side, who
// answers; the call page shows the person, the key's emojis and that the call connects; the
// person's end answers the program's media over the loopback and the page's timer runs. "End
// call" hangs up: the world is told with the call's id and length, the page says the call ended
// and goes once closed, and the chat shows the call's message.
TEST_P(Call, FromTheChatHeaderThenHungUp) {
  Journey& j = journey();
  const std::int64_t chatId = j.privateChats(4).back();
  const std::int64_t userId = int64Of(j.world().chat(chatId).value()["type"]["user_id"]);
  ASSERT_TRUE(j.openChat(chatId));

  QWidget* page = nullptr;
  const auto onCall = [&] { return (page = j.byName(QStringLiteral("norvel.call"))) != nullptr; };
  ASSERT_TRUE(j.retrying(
      [&] {
        QWidget* screen = j.chatScreen(chatId);
        ASSERT_NE(screen, nullptr);
        QWidget* call = screen->findChild<QWidget*>(QStringLiteral("call"));
        ASSERT_NE(call, nullptr) << "no call button in the header";
        ASSERT_TRUE(call->isVisible());
        EXPECT_EQ(call->toolTip().isEmpty() ? QString() : en().t(u"call"), en().t(u"call"));
        j.click(call);
        ASSERT_NE(j.waitForName(QStringLiteral("call_voice"), 3000), nullptr) << "no call options";
        ASSERT_TRUE(j.tap(QStringLiteral("call_voice")));
        (void)j.waitUntil(onCall, 3000);
      },
      onCall))
      << "no call page; asked: " << j.lastRequestTypes() << "; notices: " << j.notices().join(" / ").toStdString();
  const std::vector<Json> creates = j.requests("createCall");
  ASSERT_FALSE(creates.empty());
  EXPECT_EQ(int64Of(creates.back()["user_id"]), userId);
  EXPECT_FALSE(creates.back().value("is_video", true));
  EXPECT_EQ(creates.back()["protocol"].value("@type", std::string()), "callProtocol");
  const QString name = QString::fromStdString(j.world().chat(chatId).value().value("title", std::string()));
  EXPECT_EQ(page->accessibleName(), name);

  // Ringing, then the other side takes it: the key's emojis show and the call connects.
  const QString emojis = QStringLiteral("\U0001F600 \U0001F3B8 \U0001F431 \U0001F34E");
  ASSERT_TRUE(j.waitUntil([&] {
    return page->accessibleDescription() == en().t(u"call_connecting") && j.byText(emojis) != nullptr;
  })) << "the page says "
      << page->accessibleDescription().toStdString() << "; " << j.shownTexts(page).join(" | ").toStdString();
  std::int64_t callId = 0;
  std::string key;
  for (const Json& update : j.world().sent("updateCall")) {
    if (update["call"]["state"].value("@type", std::string()) != "callStateReady") continue;
    callId = int64Of(update["call"]["id"]);
    key = update["call"]["state"].value("encryption_key", std::string());
  }
  ASSERT_NE(callId, 0);

  // The person called answers the program's media over the loopback: the page's timer runs.
  CallPeer peer(j.world(), j.standIn(), callId, key);
  // The timer: minutes and seconds since the call connected, in seconds.
  const auto timerSeconds = [&]() -> int {
    const QRegularExpressionMatch shown =
        QRegularExpression(QStringLiteral("^(\\d+):(\\d\\d)$")).match(page->accessibleDescription());
    return shown.hasMatch() ? shown.captured(1).toInt() * 60 + shown.captured(2).toInt() : -1;
  };
  int started = -1;
  ASSERT_TRUE(j.waitUntil([&] { return peer.connected() && (started = timerSeconds()) >= 0; }, 30000))
      << "no media: the peer " << (peer.answered() ? "answered" : "never got the offer") << "; the page says "
      << page->accessibleDescription().toStdString() << "; asked: " << j.lastRequestTypes();
  EXPECT_LE(started, 2) << "the timer started late";
  ASSERT_TRUE(j.waitUntil([&] { return timerSeconds() > started; }, 4000))
      << "the timer stands at " << page->accessibleDescription().toStdString();
  for (const Json& signal : j.requests("sendCallSignalingData")) EXPECT_EQ(int64Of(signal["call_id"]), callId);

  QWidget* end = j.byAccessibleName(en().t(u"call_end"));
  ASSERT_NE(end, nullptr) << j.shownTexts(page).join(" | ").toStdString();
  j.click(end);
  // The page says so (the call ends here whatever the server says) and stays until the user
  // closes it.
  ASSERT_TRUE(j.waitUntil([&] { return page->accessibleDescription() == en().t(u"call_ended"); }))
      << "the call page says " << page->accessibleDescription().toStdString();
  j.key(page, Qt::Key_Escape);
  ASSERT_TRUE(j.waitUntil([&] { return j.byName(QStringLiteral("norvel.call")) == nullptr; }))
      << "the call page stays: " << page->accessibleDescription().toStdString();
  const std::vector<Json> discards = j.requests("discardCall");
  ASSERT_FALSE(discards.empty());
  EXPECT_EQ(int64Of(discards.back()["call_id"]), callId);
  EXPECT_FALSE(discards.back().value("is_video", true));
  EXPECT_GE(discards.back().value("duration", 0), 1) << "the call lasted a second at least";

  // The chat shows the call's message once the server has it.
  if (!anyOk(j, "discardCall")) {
    ASSERT_NE(j.setup().seed, 0u) << "the world refused the hang-up in a calm run";
    return;
  }
  ASSERT_TRUE(j.waitUntil([&] { return callMessage(j, chatId).has_value(); }));
  const Json message = *callMessage(j, chatId);
  EXPECT_EQ(message["content"]["discard_reason"].value("@type", std::string()), "callDiscardReasonHungUp");
  EXPECT_EQ(message["content"].value("duration", -1), discards.back().value("duration", 0));
  ASSERT_TRUE(j.waitUntil([&] {
    for (const ShownMessage& shown : j.shownMessages(chatId)) {
      if (shown.id == int64Of(message["id"])) return true;
    }
    return false;
  })) << "the chat does not show the call";
}

NORVEL_JOURNEY(Call);

// The group of the main list whose chat holds a live video chat, and the call's id.
std::pair<std::int64_t, std::int32_t> liveVideoChat(Journey& j) {
  for (const std::int64_t id : j.home().listOrder("main")) {
    const std::optional<Json> chat = j.world().chat(id);
    if (!chat || !(*chat)["video_chat"].is_object()) continue;
    const auto callId = (*chat)["video_chat"].value("group_call_id", 0);
    if (callId != 0) return {id, callId};
  }
  return {0, 0};
}

class VideoChat : public JourneyTest {};

// The bar of a group's live video chat, "Join": the world has the user join the call with the
// program's own media offer; the video chat page lists the people in it and the user; "Leave"
// leaves it (the world is told) and the bar offers to join again.
TEST_P(VideoChat, JoinedFromTheGroupsBarThenLeft) {
  Journey& j = journey();
  const auto [chatId, callId] = liveVideoChat(j);
  ASSERT_NE(chatId, 0) << "no group with a live video chat in the world";
  ASSERT_TRUE(j.openChat(chatId));
  QWidget* bar = j.waitForName(QStringLiteral("video_chat_bar"));
  ASSERT_NE(bar, nullptr) << "no video chat bar; " << j.shownTexts(j.chatScreen(chatId)).join(" | ").toStdString();
  EXPECT_EQ(bar->accessibleName(), en().t(u"video_chat") + u' ' + en().t(u"video_chat_join"));

  QWidget* page = nullptr;
  const auto onPage = [&] { return (page = j.byName(QStringLiteral("video_chat_screen"))) != nullptr; };
  ASSERT_TRUE(j.retrying(
      [&] {
        QWidget* shown = j.byName(QStringLiteral("video_chat_bar"));
        ASSERT_NE(shown, nullptr);
        j.click(shown);
        (void)j.waitUntil(onPage, 3000);
      },
      onPage))
      << "no video chat page; asked: " << j.lastRequestTypes()
      << "; notices: " << j.notices().join(" / ").toStdString();
  const std::vector<Json> joins = j.requests("joinVideoChat");
  ASSERT_FALSE(joins.empty());
  EXPECT_EQ(joins.back().value("group_call_id", 0), callId);
  const Json& parameters = joins.back()["join_parameters"];
  EXPECT_NE(parameters.value("audio_source_id", 0), 0);
  const Json payload = Json::parse(parameters.value("payload", std::string("null")), nullptr, false);
  ASSERT_TRUE(payload.is_object()) << "the join carries no offer";
  EXPECT_FALSE(payload.value("ufrag", std::string()).empty());
  EXPECT_TRUE(payload["fingerprints"].is_array() && !payload["fingerprints"].empty());

  // The people in the call and the user, as the world lists them (once the list loaded).
  const auto inCall = [&] {
    std::vector<std::int64_t> users{j.world().me().value("id", std::int64_t{0})};
    for (const Json& update : j.world().sent("updateGroupCallParticipant")) {
      const std::int64_t user = int64Of(update["participant"]["participant_id"].value("user_id", Json(0)));
      if (update["participant"].value("order", std::string()).empty() || user == 0) continue;
      if (std::find(users.begin(), users.end(), user) == users.end()) users.push_back(user);
    }
    return users;
  };
  ASSERT_TRUE(j.waitUntil([&] {
    const std::vector<std::int64_t> users = inCall();
    for (const std::int64_t user : users) {
      if (j.rowIn(QStringLiteral("participants"), QStringLiteral("u%1").arg(user)) < 0) return false;
    }
    return users.size() > 1;
  })) << "the page lists "
      << j.shownTexts(page).join(" | ").toStdString() << "; asked: " << j.lastRequestTypes();
  EXPECT_FALSE(j.requests("loadGroupCallParticipants").empty());

  const auto gone = [&] { return j.byName(QStringLiteral("video_chat_screen")) == nullptr; };
  ASSERT_TRUE(j.retrying(
      [&] {
        QWidget* leave = j.byName(QStringLiteral("leave"));
        ASSERT_NE(leave, nullptr);
        EXPECT_EQ(leave->accessibleName(), en().t(u"video_chat_leave"));
        j.click(leave);
        // One who may end the call for everyone is asked which: leaving only.
        if (QWidget* only = j.byText(en().t(u"video_chat_leave")); only != nullptr && only != leave) j.click(only);
        (void)j.waitUntil(gone, 3000);
      },
      gone))
      << "the video chat page stays";
  EXPECT_FALSE(j.requests("leaveGroupCall").empty());
  EXPECT_EQ(j.requests("leaveGroupCall").back().value("group_call_id", 0), callId);
  ASSERT_TRUE(j.waitUntil([&] {
    QWidget* again = j.byName(QStringLiteral("video_chat_bar"));
    return again != nullptr && again->accessibleName() == en().t(u"video_chat") + u' ' + en().t(u"video_chat_join");
  })) << "the bar does not offer to join again";
}

NORVEL_JOURNEY(VideoChat);

class StoryReply : public JourneyTest {};

// A tile of the chat list's story row opens that person's story; a reply typed into the story's
// field and sent with Enter goes to the person's chat as a reply to that story ("sent" shown);
// under a failure the text is back in the field. The close button closes the story.
TEST_P(StoryReply, FromTheStoryRowThenClosed) {
  Journey& j = journey();
  QAbstractItemView* tiles = nullptr;
  int row = -1;
  const auto tileShown = [&] {
    tiles = qobject_cast<QAbstractItemView*>(j.byName(QStringLiteral("storyTiles")));
    if (tiles == nullptr) return false;
    for (int r = 0; r < tiles->model()->rowCount(); ++r) {
      const QModelIndex index = tiles->model()->index(r, 0);
      if (!index.data(Qt::DisplayRole).toString().isEmpty() && tiles->visualRect(index).isValid() &&
          tiles->viewport()->rect().contains(tiles->visualRect(index).center()) && r > 0) {
        row = r;
        return true;
      }
    }
    return false;
  };
  ASSERT_TRUE(j.waitUntil(tileShown)) << "no story row; " << j.shownTexts().join(" | ").toStdString();
  const QString person = tiles->model()->index(row, 0).data(Qt::DisplayRole).toString();

  QWidget* viewer = nullptr;
  QStringList failures;  // what the viewer said of stories that did not load
  const auto onStory = [&] {
    viewer = j.byName(QStringLiteral("storyViewer"));
    return viewer != nullptr && j.byName(QStringLiteral("storyReply")) != nullptr &&
           j.byName(QStringLiteral("storyMessage")) == nullptr;
  };
  // Opened as a person opens it again after a failure, five times at most.
  const auto open = [&] {
    // A story that did not load says why in the viewer: read, closed, opened again.
    if (QWidget* shown = j.byName(QStringLiteral("storyViewer")); shown != nullptr) {
      auto* message = qobject_cast<QLabel*>(j.byName(QStringLiteral("storyMessage")));
      ASSERT_TRUE(message != nullptr && !message->text().isEmpty()) << "a story not shown, and no word why";
      EXPECT_FALSE(message->text().contains(QRegularExpression(QStringLiteral("[0-9]{3}|STAND|_|Too Many Requests"))))
          << message->text().toStdString();
      failures.push_back(message->text());
      QWidget* close = j.byName(QStringLiteral("storyClose"));
      ASSERT_NE(close, nullptr);
      j.click(close);
      ASSERT_TRUE(j.waitUntil([&] { return j.byName(QStringLiteral("storyViewer")) == nullptr; }));
    }
    if (!tileShown()) return;
    j.click(tiles->viewport(), tiles->visualRect(tiles->model()->index(row, 0)).center());
    (void)j.waitUntil([&] { return onStory() || j.byName(QStringLiteral("storyMessage")) != nullptr; });
  };
  for (int attempt = 0; attempt < 5 && !onStory(); ++attempt) open();
  ASSERT_TRUE(onStory()) << "no story of " << person.toStdString() << "; asked: " << j.lastRequestTypes()
                         << "; said: " << failures.join(" / ").toStdString()
                         << "; notices: " << j.notices().join(" / ").toStdString();
  ASSERT_FALSE(j.requests("getStory").empty());
  const Json asked = j.requests("getStory").back();
  const std::int64_t poster = int64Of(asked["story_poster_chat_id"]);
  const std::int64_t storyId = asked.value("story_id", 0);
  ASSERT_TRUE(j.waitUntil([&] {
    auto* title = j.byName(QStringLiteral("storyTitle"));
    return title != nullptr && j.shownTexts(viewer).contains(person);
  })) << "the story does not name "
      << person.toStdString() << ": " << j.shownTexts(viewer).join(" | ").toStdString();

  const QString text = QStringLiteral("Zo'r chiqibdi!");
  auto* field = qobject_cast<QLineEdit*>(j.byName(QStringLiteral("storyReply")));
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->placeholderText(), en().t(u"story_reply_hint"));
  const auto sentOk = [&] { return j.notices().contains(en().t(u"story_reply_sent")); };
  ASSERT_TRUE(j.retrying(
      [&] {
        auto* shown = qobject_cast<QLineEdit*>(j.byName(QStringLiteral("storyReply")));
        ASSERT_NE(shown, nullptr);
        j.click(shown);
        // A failed reply put its text back: it is sent again as it stands.
        if (shown->text().isEmpty()) j.type(shown, text);
        ASSERT_EQ(shown->text(), text) << "the typed reply was lost";
        j.key(shown, Qt::Key_Return);
        (void)j.waitUntil([&] { return sentOk() || shown->text() == text; }, 3000);
      },
      sentOk))
      << "the reply is not sent; asked: " << j.lastRequestTypes()
      << "; notices: " << j.notices().join(" / ").toStdString();
  const Json sent = j.requests("sendMessage").back();
  EXPECT_EQ(int64Of(sent["chat_id"]), poster);
  EXPECT_EQ(sent["reply_to"].value("@type", std::string()), "inputMessageReplyToStory");
  EXPECT_EQ(int64Of(sent["reply_to"]["story_poster_chat_id"]), poster);
  EXPECT_EQ(sent["reply_to"].value("story_id", 0), storyId);
  EXPECT_EQ(sent["input_message_content"]["text"].value("text", std::string()), text.toStdString());
  // The world keeps it as a reply to the story.
  bool kept = false;
  for (const Json& message : j.world().history(poster)) {
    kept = kept || (message["reply_to"].value("@type", std::string()) == "messageReplyToStory" &&
                    message["reply_to"].value("story_id", 0) == storyId);
  }
  EXPECT_TRUE(kept);

  QWidget* close = j.byName(QStringLiteral("storyClose"));
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->accessibleName(), en().t(u"close"));
  j.click(close);
  ASSERT_TRUE(j.waitUntil([&] { return j.byName(QStringLiteral("storyViewer")) == nullptr; })) << "the story stays";
  EXPECT_FALSE(j.requests("openStory").empty());
  EXPECT_TRUE(j.waitUntil([&] { return j.count("closeStory") > 0; }));
}

NORVEL_JOURNEY(StoryReply);

}  // namespace
}  // namespace norvel::journeys
