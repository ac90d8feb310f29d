// Journeys of polls: voting in a poll of the fixture and taking the vote back.

#include "journeys/journey_harness.h"

#include "app/features/chat/chat_message_delegate.h"
#include "app/features/messages/message_media.h"
#include "app/features/messages/poll_view.h"
#include "td_stand_in/td_json_builders.h"
#include "world/world.h"

#include <QListView>

#include <algorithm>
#include <vector>

namespace norvel::journeys {
namespace {

struct FoundPoll {
  std::int64_t chatId = 0;
  std::int64_t messageId = 0;
};

// An open poll of a single answer among the newest messages of a chat the user writes in (a
// private chat or a group where everyone may write), none of its options chosen.
FoundPoll openPoll(Journey& j) {
  const fixtures::HomeAccount& home = j.home();
  for (const std::int64_t id : home.listOrder("main")) {
    const Json* chat = home.chat(id);
    if (chat == nullptr) continue;
    const std::string type = (*chat)["type"].value("@type", "");
    const bool writes = (type == "chatTypePrivate" && id != home.myId()) ||
                        (type == "chatTypeBasicGroup" && (*chat)["permissions"].value("can_send_basic_messages", false));
    const auto found = home.script().messages.find(id);
    if (!writes || found == home.script().messages.end()) continue;
    std::vector<Json> newest = found->second;
    std::sort(newest.begin(), newest.end(),
              [](const Json& a, const Json& b) { return stand_in::int64Of(a["id"]) > stand_in::int64Of(b["id"]); });
    for (std::size_t i = 0; i < std::min<std::size_t>(4, newest.size()); ++i) {
      const Json& content = newest[i]["content"];
      if (content.value("@type", "") != "messagePoll") continue;
      const Json& poll = content["poll"];
      const bool chosen = std::any_of(poll["options"].begin(), poll["options"].end(),
                                      [](const Json& o) { return o.value("is_chosen", false); });
      if (!poll.value("is_closed", true) && !poll.value("allows_multiple_answers", true) && !chosen &&
          poll["type"].value("@type", "") == "pollTypeRegular")
        return {id, stand_in::int64Of(newest[i]["id"])};
    }
  }
  return {};
}

class VotePoll : public JourneyTest {};

// A tap on a poll's first option votes for it: the world counts the vote and the poll shows its
// results; a tap on it again takes the vote back, and the poll hides them again.
TEST_P(VotePoll, AndRetractTheVote) {
  Journey& j = journey();
  const FoundPoll found = openPoll(j);
  ASSERT_NE(found.chatId, 0) << "no open poll among the newest messages of a chat the user writes in";
  ASSERT_TRUE(j.openChat(found.chatId));

  // The poll view of the message as the chat paints it, and where its row lies in the list.
  struct Painted {
    const PollView* poll = nullptr;
    QPoint option;  // the first option's row, in the list's viewport
  };
  const auto painted = [&]() -> Painted {
    QListView* list = j.messageList(found.chatId);
    if (list == nullptr) return {};
    for (const ShownMessage& message : j.shownMessages(found.chatId)) {
      if (message.id != found.messageId) continue;
      const QRect row = j.rowRect(found.chatId, message.row);
      const auto* delegate = dynamic_cast<ChatMessageDelegate*>(list->itemDelegate());
      const MessageBubble* bubble =
          delegate != nullptr ? delegate->bubbleOf(list->model()->index(message.row, 0), list->viewport()->width(), list)
                              : nullptr;
      const auto* media = bubble != nullptr ? dynamic_cast<const MessageMedia*>(bubble->media()) : nullptr;
      const auto* poll = media != nullptr ? dynamic_cast<const PollView*>(media->view()) : nullptr;
      if (poll == nullptr) return {};
      const QRectF box = bubble->sectionRect(BubbleSection::Media);
      const double top = row.bottom() + 1 - bubble->height();
      return {poll, (QPointF(row.left(), top) + box.topLeft() + poll->rowRect(0).center()).toPoint()};
    }
    return {};
  };
  ASSERT_TRUE(j.waitUntil([&] { return painted().poll != nullptr; })) << "the poll is not shown";
  EXPECT_FALSE(painted().poll->showsResults()) << "results before any vote";

  const auto chosenInWorld = [&] {
    const std::optional<Json> message = j.world().message(found.chatId, found.messageId);
    std::vector<int> chosen;
    if (!message) return chosen;
    const Json& options = (*message)["content"]["poll"]["options"];
    for (std::size_t i = 0; i < options.size(); ++i) {
      if (options[i].value("is_chosen", false)) chosen.push_back(static_cast<int>(i));
    }
    return chosen;
  };
  const auto tapFirst = [&] {
    const Painted now = painted();
    ASSERT_NE(now.poll, nullptr);
    j.click(j.messageList(found.chatId)->viewport(), now.option);
  };

  ASSERT_TRUE(j.retrying(tapFirst, [&] {
    const Painted now = painted();
    return chosenInWorld() == std::vector<int>{0} && now.poll != nullptr && now.poll->showsResults();
  })) << "no vote; asked: " << j.lastRequestTypes() << "; notices: " << j.notices().join(" / ").toStdString();
  const std::vector<Json> votes = j.requests("setPollAnswer");
  ASSERT_FALSE(votes.empty());
  EXPECT_EQ(votes.back()["option_ids"], Json::array({0}));
  EXPECT_EQ(stand_in::int64Of(votes.back()["message_id"]), found.messageId);

  ASSERT_TRUE(j.retrying(tapFirst, [&] {
    const Painted now = painted();
    return chosenInWorld().empty() && now.poll != nullptr && !now.poll->showsResults();
  })) << "the vote stays; asked: " << j.lastRequestTypes() << "; notices: " << j.notices().join(" / ").toStdString();
  EXPECT_EQ(j.requests("setPollAnswer").back()["option_ids"], Json::array());
}

NORVEL_JOURNEY(VotePoll);

}  // namespace
}  // namespace norvel::journeys
