// The world's answers to what happens live: one-to-one calls, a group's video chat and the
// stories of the people the user follows, as TDLib 1.8.67 answers them.
//
//  - createCall: callId, the call pending (updateCall before the answer, then created, then
//    received by the other side), then the other side answers: callStateExchangingKeys and
//    callStateReady (WebRTC, direct path allowed, a 256-byte key). sendCallSignalingData: ok
//    (nobody on the other end speaks WebRTC here). discardCall: callStateHangingUp, then
//    callStateDiscarded, then the call's message in the private chat (updateNewMessage,
//    updateChatLastMessage).
//  - The first basic group of the main list holds a live video chat (its chat's video_chat):
//    getGroupCall, joinVideoChat (the server's transport as its join answer, updateGroupCall
//    joined, the user as a participant), loadGroupCallParticipants (ok, then the participants as
//    updateGroupCallParticipant), leaveGroupCall (updateGroupCall not joined, the user's
//    participant with an empty order).
//  - getStory: a photo story of one of the chat's active stories the program was told of (404
//    "Story not found" for any other); openStory, closeStory: ok.

#include "fixtures/story_fixture.h"
#include "td_stand_in/td_json_builders.h"
#include "world/world_state.h"

#include <QByteArray>

#include <algorithm>
#include <map>
#include <random>
#include <set>

namespace norvel::world {

namespace si = stand_in;
using si::int64Of;

struct LiveState {
  struct Call {
    std::int64_t id = 0;
    std::int64_t userId = 0;
    bool video = false;
    bool ended = false;
    Json state;
  };
  std::map<std::int64_t, Call> calls;
  std::int64_t nextCallId = 1;

  struct VideoChat {
    std::int64_t chatId = 0;
    std::int32_t id = 0;
    bool joined = false;
    std::int64_t mySource = 0;
    std::vector<std::int64_t> speakers;  // users of the group who are in the call
  };
  std::optional<VideoChat> videoChat;

  // The stories of each chat the program was told of (updateChatActiveStories).
  std::map<std::int64_t, std::set<std::int32_t>> stories;
};

namespace {

constexpr std::int32_t kVideoChatId = 4'200;

std::string typeOf(const Json& object) { return object.is_object() ? object.value("@type", std::string()) : ""; }

Json callOf(const LiveState::Call& call) {
  return Json{{"@type", "call"},        {"id", call.id},       {"unique_id", std::to_string(9'000'000 + call.id)},
              {"user_id", call.userId}, {"is_outgoing", true}, {"is_video", call.video},
              {"state", call.state}};
}

Json updateCall(const LiveState::Call& call) { return Json{{"@type", "updateCall"}, {"call", callOf(call)}}; }

Json pending(bool created, bool received) {
  return Json{{"@type", "callStatePending"}, {"is_created", created}, {"is_received", received}};
}

// The state of a call the other side took: WebRTC over the direct path, the call's key.
Json ready(std::int64_t callId) {
  std::mt19937 random(static_cast<std::uint32_t>(callId) * 2'654'435'761U);
  QByteArray key(256, Qt::Uninitialized);
  for (char& byte : key) byte = static_cast<char>(random() & 0xFF);
  return Json{{"@type", "callStateReady"},
              {"protocol",
               {{"@type", "callProtocol"},
                {"udp_p2p", true},
                {"udp_reflector", true},
                {"min_layer", 65},
                {"max_layer", 92},
                {"library_versions", Json::array({"10.0.0"})}}},
              {"servers", Json::array()},
              {"config", ""},
              {"encryption_key", key.toBase64().toStdString()},
              {"emojis", Json::array({"\xF0\x9F\x98\x80", "\xF0\x9F\x8E\xB8", "\xF0\x9F\x90\xB1", "\xF0\x9F\x8D\x8E"})},
              {"allow_p2p", true},
              {"is_group_call_supported", false},
              {"custom_parameters", ""}};
}

Json groupCallOf(const LiveState::VideoChat& chat) {
  const int count = static_cast<int>(chat.speakers.size()) + (chat.joined ? 1 : 0);
  return Json{{"@type", "groupCall"},
              {"id", chat.id},
              {"unique_id", "88001"},
              {"title", ""},
              {"invite_link", ""},
              {"paid_message_star_count", 0},
              {"scheduled_start_date", 0},
              {"enabled_start_notification", false},
              {"is_active", true},
              {"is_video_chat", true},
              {"is_live_story", false},
              {"is_rtmp_stream", false},
              {"is_joined", chat.joined},
              {"need_rejoin", false},
              {"is_owned", false},
              {"can_be_managed", false},
              {"participant_count", count},
              {"has_hidden_listeners", false},
              {"loaded_all_participants", false},
              {"message_sender_id", nullptr},
              {"recent_speakers", Json::array()},
              {"is_my_video_enabled", false},
              {"is_my_video_paused", false},
              {"can_enable_video", true},
              {"mute_new_participants", false},
              {"can_toggle_mute_new_participants", false},
              {"can_send_messages", true},
              {"are_messages_allowed", true},
              {"can_toggle_are_messages_allowed", false},
              {"can_delete_messages", false},
              {"record_duration", 0},
              {"is_video_recorded", false},
              {"duration", 0}};
}

Json participant(std::int64_t userId, std::int64_t source, bool me, bool muted, std::string order) {
  return Json{{"@type", "groupCallParticipant"},
              {"participant_id", si::messageSenderUser(userId)},
              {"audio_source_id", source},
              {"screen_sharing_audio_source_id", 0},
              {"video_info", nullptr},
              {"screen_sharing_video_info", nullptr},
              {"bio", ""},
              {"is_current_user", me},
              {"is_speaking", false},
              {"is_hand_raised", false},
              {"can_be_muted_for_all_users", false},
              {"can_be_unmuted_for_all_users", false},
              {"can_be_muted_for_current_user", !me},
              {"can_be_unmuted_for_current_user", false},
              {"is_muted_for_all_users", muted},
              {"is_muted_for_current_user", false},
              {"can_unmute_self", true},
              {"volume_level", 10000},
              {"order", std::move(order)}};
}

Json updateParticipant(std::int32_t callId, Json one) {
  return Json{{"@type", "updateGroupCallParticipant"}, {"group_call_id", callId}, {"participant", std::move(one)}};
}

// The server's side of the join as the group call's media server answers it: its ICE
// credentials, its certificate's fingerprint and a host candidate.
std::string joinAnswer() {
  std::string fingerprint;
  for (int i = 0; i < 32; ++i) {
    static const char* hex = "0123456789ABCDEF";
    if (i > 0) fingerprint += ':';
    const int byte = (i * 37 + 11) & 0xFF;
    fingerprint += hex[byte >> 4];
    fingerprint += hex[byte & 0xF];
  }
  const Json answer{
      {"transport",
       {{"ufrag", "wrld"},
        {"pwd", "worldvideochatpassword0"},
        {"fingerprints", Json::array({Json{{"hash", "sha-256"}, {"setup", "passive"}, {"fingerprint", fingerprint}}})},
        {"candidates", Json::array({Json{{"generation", "0"},
                                         {"component", "1"},
                                         {"protocol", "udp"},
                                         {"port", "9"},
                                         {"ip", "127.0.0.1"},
                                         {"foundation", "1"},
                                         {"id", "1"},
                                         {"priority", "2130706431"},
                                         {"type", "host"},
                                         {"network", "1"}}})}}}};
  return answer.dump();
}

}  // namespace

void World::State::seedLive() {
  live = std::make_shared<LiveState>();
  // Over fixtures installed before the world (fixture_app's pages), their calls stay theirs.
  if (!options.fixtures) return;
  for (const std::int64_t id : home.listOrder("main")) {
    const auto found = chats.find(id);
    if (found == chats.end() || typeOf(found->second["type"]) != "chatTypeBasicGroup") continue;
    LiveState::VideoChat chat{.chatId = id, .id = kVideoChatId};
    // The people who wrote in the group are in its call, three at most.
    const auto history = home.script().messages.find(id);
    if (history != home.script().messages.end()) {
      for (const Json& m : history->second) {
        if (typeOf(m["sender_id"]) != "messageSenderUser") continue;
        const std::int64_t user = int64Of(m["sender_id"]["user_id"]);
        if (user == myId || !users.contains(user) || chat.speakers.size() == 3) continue;
        if (std::find(chat.speakers.begin(), chat.speakers.end(), user) == chat.speakers.end())
          chat.speakers.push_back(user);
      }
    }
    if (chat.speakers.empty()) continue;
    found->second["video_chat"] = Json{{"@type", "videoChat"},
                                       {"group_call_id", kVideoChatId},
                                       {"has_participants", true},
                                       {"default_participant_id", nullptr}};
    touch(id);
    live->videoChat = chat;
    return;
  }
}

void World::State::noteLive(const Json& object) {
  if (typeOf(object) != "updateChatActiveStories" || !live) return;
  const Json& active = object["active_stories"];
  auto& ids = live->stories[int64Of(active.value("chat_id", Json(0)))];
  for (const Json& info : active.value("stories", Json::array())) ids.insert(info.value("story_id", 0));
}

std::optional<Outcome> World::State::answerLive(int client, const std::string& type, const Json& r) {
  static const std::set<std::string, std::less<>> types = {"createCall",
                                                           "acceptCall",
                                                           "sendCallSignalingData",
                                                           "discardCall",
                                                           "sendCallRating",
                                                           "sendCallDebugInformation",
                                                           "sendCallLog",
                                                           "getGroupCall",
                                                           "joinVideoChat",
                                                           "loadGroupCallParticipants",
                                                           "leaveGroupCall",
                                                           "toggleGroupCallParticipantIsMuted",
                                                           "setGroupCallParticipantIsSpeaking",
                                                           "getStory",
                                                           "openStory",
                                                           "closeStory"};
  if (!types.contains(type)) return std::nullopt;
  // A handler installed before the world (a page's own fixture) answers its requests, asked
  // here as the world asks it for the types it does not change; then the rules.
  const auto theirs = [&]() -> Outcome {
    bool held = false;
    if (auto out = previousAnswer(client, type, r, &held)) return std::move(*out);
    return held ? Outcome::held() : Outcome::handOn();
  };
  if (previous.contains(type)) return theirs();
  LiveState& l = *live;
  // ---- One-to-one calls.
  if (type == "createCall") {
    const std::int64_t userId = int64Of(r.value("user_id", Json(0)));
    const auto user = users.find(userId);
    if (user == users.end()) return Outcome::of(si::error(400, "USER_ID_INVALID"));
    if (userId == myId || typeOf(user->second["type"]) != "userTypeRegular") {
      return Outcome::of(si::error(400, "USER_IS_BOT"));
    }
    LiveState::Call call{.id = l.nextCallId++, .userId = userId, .video = r.value("is_video", false)};
    call.state = pending(false, false);
    Outcome out = Outcome::of(Json{{"@type", "callId"}, {"id", call.id}}, {updateCall(call)});
    // The server has the call, the other side's device rings, the other side answers.
    call.state = pending(true, false);
    out.steps.push_back(Step{.afterMs = 200, .updates = {updateCall(call)}});
    call.state = pending(true, true);
    out.steps.push_back(Step{.afterMs = 400, .updates = {updateCall(call)}});
    call.state = Json{{"@type", "callStateExchangingKeys"}};
    out.steps.push_back(Step{.afterMs = 1'200, .updates = {updateCall(call)}});
    call.state = ready(call.id);
    out.steps.push_back(Step{.afterMs = 1'300, .updates = {updateCall(call)}});
    l.calls[call.id] = call;
    return out;
  }
  if (type == "acceptCall" || type == "sendCallSignalingData" || type == "discardCall" || type == "sendCallRating" ||
      type == "sendCallDebugInformation" || type == "sendCallLog") {
    const auto found = l.calls.find(int64Of(r.value("call_id", Json(0))));
    if (found == l.calls.end()) return theirs();  // a call of a page's own
    LiveState::Call& call = found->second;
    if (type == "acceptCall") return Outcome::of(si::error(400, "Call is already accepted"));
    if (type != "discardCall") return Outcome::of(si::ok());
    if (call.ended) return Outcome::of(si::ok());
    call.ended = true;
    const bool connected = typeOf(call.state) == "callStateReady";
    call.state = Json{{"@type", "callStateHangingUp"}};
    Outcome out = Outcome::of(si::ok(), {updateCall(call)});
    const Json reason{{"@type", connected ? "callDiscardReasonHungUp" : "callDiscardReasonMissed"}};
    call.state = Json{{"@type", "callStateDiscarded"},
                      {"reason", reason},
                      {"need_rating", false},
                      {"need_debug_information", false},
                      {"need_log", false}};
    std::vector<Json> after{updateCall(call)};
    const Json content{{"@type", "messageCall"},
                       {"unique_id", std::to_string(9'000'000 + call.id)},
                       {"is_video", call.video},
                       {"discard_reason", reason},
                       {"duration", connected ? std::max(0, r.value("duration", 0)) : 0}};
    for (Json& update : postOwn(client, call.userId, content)) after.push_back(std::move(update));
    out.steps.push_back(Step{.afterMs = 100, .updates = std::move(after)});
    return out;
  }

  // ---- The group's video chat.
  if (type == "getGroupCall" || type == "joinVideoChat" || type == "loadGroupCallParticipants" ||
      type == "leaveGroupCall" || type == "toggleGroupCallParticipantIsMuted" ||
      type == "setGroupCallParticipantIsSpeaking") {
    const auto id = static_cast<std::int32_t>(r.value("group_call_id", 0));
    // A call the world does not hold is the rules' (a page's own call).
    if (!l.videoChat || id != l.videoChat->id) return theirs();
    LiveState::VideoChat& chat = *l.videoChat;
    if (type == "getGroupCall") return Outcome::of(groupCallOf(chat));
    if (type == "joinVideoChat") {
      // A join while joined (a client opened again after a restart) takes the place of the
      // earlier connection, as the server has it.
      const Json& parameters = r.value("join_parameters", Json());
      if (!parameters.is_object() || parameters.value("payload", std::string()).empty()) {
        return Outcome::of(si::error(400, "Join parameters must be non-empty"));
      }
      chat.joined = true;
      chat.mySource = parameters.value("audio_source_id", std::int64_t{0});
      return Outcome::of(Json{{"@type", "text"}, {"text", joinAnswer()}}, {},
                         {Json{{"@type", "updateGroupCall"}, {"group_call", groupCallOf(chat)}},
                          updateParticipant(chat.id, participant(myId, chat.mySource, true,
                                                                 parameters.value("is_muted", true), "1"))});
    }
    if (!chat.joined) return Outcome::of(si::error(400, "GROUPCALL_JOIN_MISSING"));
    if (type == "loadGroupCallParticipants") {
      Outcome out = Outcome::of(si::ok());
      std::int64_t order = 9'000;
      std::int64_t source = 50'001;
      for (const std::int64_t user : chat.speakers) {
        out.after.push_back(
            updateParticipant(chat.id, participant(user, source++, false, false, std::to_string(order))));
        order -= 1'000;
      }
      return out;
    }
    if (type == "leaveGroupCall") {
      chat.joined = false;
      return Outcome::of(si::ok(), {},
                         {updateParticipant(chat.id, participant(myId, chat.mySource, true, true, "")),
                          Json{{"@type", "updateGroupCall"}, {"group_call", groupCallOf(chat)}}});
    }
    return Outcome::of(si::ok());
  }

  // ---- Stories.
  if (type == "getStory") {
    const std::int64_t poster = int64Of(r.value("story_poster_chat_id", Json(0)));
    const auto id = static_cast<std::int32_t>(r.value("story_id", 0));
    if (!chats.contains(poster)) return Outcome::of(si::error(400, "Chat not found"));
    if (id <= 0) return Outcome::of(si::error(400, "Invalid story identifier specified"));
    const auto known = l.stories.find(poster);
    if (known == l.stories.end() || !known->second.contains(id)) return Outcome::of(si::error(404, "Story not found"));
    const auto fileId = static_cast<std::int32_t>(800'000 + (poster % 1'000) * 100 + id);
    Json file = si::file({.id = fileId, .size = 64'000});
    const Json story = fixtures::StoryFixture::story(
        poster, id, dateLocked() - 600, fixtures::StoryFixture::photoContent(file, 540, 960), poster == myId);
    learnFiles(story);
    return Outcome::of(story);
  }
  if (type == "openStory" || type == "closeStory") {
    if (!chats.contains(int64Of(r.value("story_poster_chat_id", Json(0))))) {
      return Outcome::of(si::error(400, "Chat not found"));
    }
    return Outcome::of(si::ok());
  }
  return std::nullopt;
}

}  // namespace norvel::world
