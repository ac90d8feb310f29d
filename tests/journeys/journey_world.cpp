#include "journeys/journey_world.h"

#include "fixtures/home_account.h"
#include "td_stand_in/td_json_builders.h"
#include "world/world.h"

#include <QString>

#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace norvel::journeys {

using stand_in::int64Of;

struct JourneyAnswers::State {
  State(const fixtures::HomeAccount& h, const world::World& w) : home(h), world(w) {
    // Takes the ids once, from the script, so messages that appear in the world later can be told
    // from the fixture's own.
    for (const auto& [chatId, messages] : home.script().messages) {
      for (const Json& message : messages) fixtureIds.emplace(chatId, message.value("id", std::int64_t{0}));
    }
  }

  // Both are borrowed, so they must outlive this state.
  const fixtures::HomeAccount& home;
  const world::World& world;
  // Null until install(); pump() uses it only for held requests, which only an installed handler
  // can add.
  stand_in::TdStandIn* standIn = nullptr;
  // Keyed by chat and message together, because a TDLib message id is unique only within its chat.
  std::set<std::pair<std::int64_t, std::int64_t>> fixtureIds;  // read only after construction

  struct Held {
    int client;
    Json request;
  };
  std::mutex mutex;
  std::vector<Held> held;  // guarded by mutex
};

namespace {

Json messageProperties(bool own) {
  Json p{{"@type", "messageProperties"}};
  for (const char* key :
       {"can_add_offer", "can_add_tasks", "can_be_approved", "can_be_copied", "can_be_copied_to_secret_chat",
        "can_be_declined", "can_be_deleted_only_for_self", "can_be_deleted_for_all_users", "can_be_edited",
        "can_be_forwarded", "can_be_paid", "can_be_pinned", "can_be_replied", "can_be_replied_in_another_chat",
        "can_be_saved", "can_be_shared_in_story", "can_delete_reactions", "can_edit_media", "can_edit_scheduling_state",
        "can_edit_suggested_post_info", "can_get_author", "can_get_embedding_code", "can_get_link",
        "can_get_media_timestamp_links", "can_get_message_thread", "can_get_poll_vote_statistics", "can_get_read_date",
        "can_get_statistics", "can_get_video_advertisements", "can_get_viewers", "can_mark_tasks_as_done",
        "can_recognize_speech", "can_report_chat", "can_report_reactions", "can_report_supergroup_spam",
        "can_set_fact_check"}) {
    p[key] = false;
  }
  // Runs after the loop that clears every flag, so the order of the two matters.
  for (const char* key : {"can_be_copied", "can_be_copied_to_secret_chat", "can_be_deleted_only_for_self",
                          "can_be_forwarded", "can_be_pinned", "can_be_replied", "can_be_replied_in_another_chat",
                          "can_be_saved"}) {
    p[key] = true;
  }
  if (own) {
    p["can_be_edited"] = true;
    p["can_be_deleted_for_all_users"] = true;
  }
  p["custom_emoji_ids"] = Json::array();
  p["has_protected_content_by_current_user"] = false;
  p["has_protected_content_by_other_user"] = false;
  p["need_show_statistics"] = false;
  return p;
}

}  // namespace

JourneyAnswers::JourneyAnswers(const fixtures::HomeAccount& home, const world::World& world)
    : state_(std::make_shared<State>(home, world)) {}
JourneyAnswers::~JourneyAnswers() = default;

void JourneyAnswers::install(stand_in::TdStandIn& standIn) {
  state_->standIn = &standIn;
  // A weak reference lets the handler outlast this object: once the state is gone it declines the
  // request.
  std::weak_ptr<State> weak = state_;
  for (const char* type : {"getMessageProperties"}) {
    standIn.handleText(type, [weak](int client, const Json& request) -> std::optional<std::string> {
      const auto state = weak.lock();
      if (!state) return std::nullopt;
      std::lock_guard lock(state->mutex);
      state->held.push_back({client, request});
      return std::string();  // held: pump() answers
    });
  }
  // setBio: ok (the world keeps the bio when it answers the request itself).
  standIn.handle("setBio", [](int, const Json&) -> std::optional<Json> { return stand_in::ok(); });

  // searchPublicMessagesByTag: no public post of the fixture carries a tag.
  standIn.handle("searchPublicMessagesByTag", [](int, const Json&) -> std::optional<Json> {
    return Json{{"@type", "foundMessages"}, {"total_count", 0}, {"messages", Json::array()}, {"next_offset", ""}};
  });

  // searchQuote: where the quote stands in the text, in UTF-16 code units.
  standIn.handle("searchQuote", [](int, const Json& r) -> std::optional<Json> {
    const QString text = QString::fromStdString(r["text"].value("text", std::string()));
    const QString quote = QString::fromStdString(r["quote"].value("text", std::string()));
    // indexOf finds an empty quote at 0, so that case is turned into "not found" here. Otherwise
    // the first match counts: "hi" in "😀 hi" gives 3, as the emoji takes two units.
    const qsizetype at = quote.isEmpty() ? -1 : text.indexOf(quote);
    if (at < 0) return stand_in::error(404, "Not Found");
    return Json{{"@type", "foundPosition"}, {"position", at}};
  });
}

void JourneyAnswers::pump() {
  std::vector<State::Held> held;
  {
    std::lock_guard lock(state_->mutex);
    // Swapping under the lock leaves it free during delivery, so a request that comes in meanwhile
    // can be queued and waits for the next pump().
    held.swap(state_->held);
  }
  for (const State::Held& h : held) {
    const Json& r = h.request;
    const std::string type = r.value("@type", std::string());
    const std::int64_t chatId = int64Of(r.value("chat_id", Json(0)));
    const std::int64_t messageId = int64Of(r.value("message_id", Json(0)));
    const std::optional<Json> message = state_->world.message(chatId, messageId);
    // Stays the answer when the world has no such message, so each held request still gets a
    // reply.
    Json answer = stand_in::error(404, "Not Found");
    if (message && type == "getMessageProperties") {
      // An outgoing message from the fixture does not count as own: it can be copied or forwarded,
      // but not edited or deleted for all.
      const bool own = message->value("is_outgoing", false) && !state_->fixtureIds.contains({chatId, messageId});
      answer = messageProperties(own);
    }
    // The request's "@extra" goes back with the answer, which is how a TDLib client matches the
    // two.
    state_->standIn->deliver(h.client, r.value("@extra", Json()), std::move(answer));
  }
}

}  // namespace norvel::journeys
