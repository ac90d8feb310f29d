#include "app/state/telegram/ghost_send_gate.h"

#include "app/state/telegram/chat_list_snapshot.h"
#include "app/state/telegram/telegram_account.h"
#include "tdlib_ex/td_api.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace norvel {

namespace {

using Local = GhostLocalForm;

// setOption "online" to true: presence. Going offline is what ghost mode wants, so it passes.
bool goesOnline(const td_api::Json& request) {
  if (request.value("name", std::string()) != "online") return false;
  const auto value = request.find("value");
  if (value == request.end() || !value->is_object()) return false;
  const auto flag = value->find("value");
  return value->value("@type", std::string()) == "optionValueBoolean" && flag != value->end() && flag->is_boolean() &&
         flag->get<bool>();
}

// Every request of TDLib 1.8.67 that tells someone else what the user read, viewed, opened or
// does, or that the user is online. Looked at and left out, because nobody else learns from them:
// - openChat, closeChat: they tell TDLib which chat is on screen (supergroups and channels send
//   their updates for open chats only); reading is viewMessages' work, which is kept back;
// - setOption "online" false, toggleChatIsMarkedAsUnread, setDirectMessagesChatTopicIsMarkedAsUnread:
//   offline is what ghost mode shows, the marks are the user's own;
// - viewTrendingStickerSets: marks featured sticker sets seen for the user's own devices;
// - viewPremiumFeature, clickPremiumSubscriptionButton, openChatSimilarChat, openBotSimilarBot,
//   openGiftAuction, closeGiftAuction: Telegram's own statistics and update subscriptions;
// - openWebApp, sendWebAppData, joinVideoChat, joinGroupCall, reactions, votes and messages: acts
//   the user chose to show.
// TDLib's synchronous execute takes none of the table's requests, so TdClient's send path is
// the only way out for them.
// Not in 1.8.67: viewSponsoredMessage (sponsored messages are viewed with viewMessages) and
// readAllMessageThreadMentions / readAllMessageThreadReactions (readAllForumTopic* took their
// place).
constexpr std::array kRules = {
    GhostRule{"viewMessages", "read receipts, the view counters of channel posts and the views of sponsored messages",
              Local::ReadChat},
    GhostRule{"readChatList", "read receipts for every chat of a chat list", Local::ReadList},
    GhostRule{"readAllChatMentions", "that the messages mentioning the user were read", Local::Refused},
    GhostRule{"readAllChatReactions", "that the reactions to the user's messages were seen", Local::Refused},
    GhostRule{"readAllChatPollVotes", "that the votes in the user's polls were seen", Local::Refused},
    GhostRule{"readAllForumTopicMentions", "that the mentions in a forum topic were read", Local::Refused},
    GhostRule{"readAllForumTopicReactions", "that the reactions in a forum topic were seen", Local::Refused},
    GhostRule{"readAllForumTopicPollVotes", "that the poll votes in a forum topic were seen", Local::Refused},
    GhostRule{"readAllDirectMessagesChatTopicReactions",
              "that the reactions in a channel's direct-messages topic were seen", Local::Refused},
    GhostRule{"readBusinessMessage", "a read receipt on behalf of a business account", Local::Refused},
    GhostRule{"openStory", "a view in the story's viewer list", Local::Nothing},
    GhostRule{"closeStory", "the end of a story view", Local::Nothing},
    GhostRule{"joinLiveStory", "a viewer of a live story, among its viewers", Local::Refused},
    GhostRule{"sendMessageViewMetrics", "how long a message was on screen, for the chat's statistics", Local::Nothing},
    GhostRule{"listenToAudio", "a listen of a music track, counted for it", Local::Nothing},
    GhostRule{"openMessageContent", "that a voice or video note was played, or self-destructing media was opened",
              Local::Nothing},
    GhostRule{"sendChatAction", "typing, recording, uploading, choosing a sticker or watching an animation",
              Local::Nothing},
    GhostRule{"setOption", "that the user is online", Local::Nothing, &goesOnline},
    GhostRule{"clickAnimatedEmojiMessage", "the emoji's effect, played for the other person as well",
              Local::UsualAnimation},
    GhostRule{"viewSponsoredChat", "a view counted for the advertiser", Local::Nothing},
    GhostRule{"openSponsoredChat", "a click counted for the advertiser", Local::Nothing},
    GhostRule{"clickChatSponsoredMessage", "a click counted for the advertiser", Local::Nothing},
    GhostRule{"viewVideoMessageAdvertisement", "a view counted for the advertiser", Local::Nothing},
    GhostRule{"clickVideoMessageAdvertisement", "a click counted for the advertiser", Local::Nothing},
};

td_api::TdObjectPtr ok() { return std::make_shared<td_api::Ok>(); }

td_api::TdObjectPtr error(std::int64_t code, std::string message) {
  return std::make_shared<td_api::TdError>(code, std::move(message));
}

}  // namespace

std::span<const GhostRule> ghostRules() { return kRules; }

const GhostRule* ghostRuleFor(std::string_view type, const td_api::Json& request) {
  for (const GhostRule& rule : kRules) {
    if (rule.request == type && (!rule.applies || rule.applies(request))) return &rule;
  }
  return nullptr;
}

td_api::TdObjectPtr GhostSendGate::intercept(std::string_view type, const td_api::Json& request) {
  if (!on_) return nullptr;
  const GhostRule* rule = ghostRuleFor(type, request);
  if (!rule) return nullptr;
  switch (rule->local) {
    case Local::ReadChat: {
      const auto chatId = request.find("chat_id");
      if (chatId != request.end() && chatId->is_number_integer())
        account_.markReadLocally(ChatId(chatId->get<std::int64_t>()));
      return ok();
    }
    case Local::ReadList: {
      const auto list = request.find("chat_list");
      td_api::ChatList::Ptr chatList;
      try {
        if (list != request.end()) chatList = td_api::ChatList::fromJson(*list);
      } catch (const std::exception&) {
      }
      if (!chatList) return error(400, "Chat list must be non-empty");
      for (const auto& chat : account_.chatList(*chatList)) account_.markReadLocally(ChatId(chat->id));
      return ok();
    }
    case Local::Nothing:
      return ok();
    case Local::UsualAnimation:
      return error(404, "Not Found");
    case Local::Refused:
      return error(403, std::string(kGhostModeRefusal));
  }
  return error(403, std::string(kGhostModeRefusal));
}

void TelegramAccount::setGhostMode(bool on) { ghostGate_->setOn(on); }

bool TelegramAccount::ghostMode() const { return ghostGate_->isOn(); }

}  // namespace norvel
