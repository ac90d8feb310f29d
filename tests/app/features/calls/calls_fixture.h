#pragma once

#include "app/widgets/system_handoff.h"
#include "support/screen_window.h"
#include "td_stand_in/td_json_builders.h"
#include "tdlib_ex/td_api.h"

#include <QCoro/QCoroTask>

#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The account the calls tests run on: two people in private chats (Dilnoza and Sergey), a group,
// and a third person (Aziz) with no chat; call and conference-call messages built to order.
namespace norvel::testing::calls_fixture {

namespace si = stand_in;
using si::Json;

inline constexpr std::int64_t kDilnoza = 10;
inline constexpr std::int64_t kSergey = 11;
inline constexpr std::int64_t kAziz = 12;
// The chat id is the basic group's id, 20 in account(), with a minus sign.
inline constexpr std::int64_t kGroup = -20;

// Private chats carry the id of the person in them, which the message builders count on when they
// pick a sender.
inline si::ScriptedAccount account() {
  si::ScriptedAccount account;
  account.users = {si::user({.id = kDilnoza, .firstName = "Dilnoza", .lastName = "Karimova"}),
                   si::user({.id = kSergey, .firstName = "Sergey"}), si::user({.id = kAziz, .firstName = "Aziz"})};
  account.chats = {si::chat({.id = kDilnoza, .type = si::chatTypePrivate(kDilnoza), .title = "Dilnoza Karimova"}),
                   si::chat({.id = kSergey, .type = si::chatTypePrivate(kSergey), .title = "Sergey"}),
                   si::chat({.id = kGroup, .type = si::chatTypeBasicGroup(20), .title = "Oila"})};
  return account;
}

// The defaults describe an incoming voice call from Dilnoza that was hung up with no duration.
// Give a different id to a second message in the same chat.
struct Call {
  std::int64_t id = 1;
  std::int64_t chatId = kDilnoza;
  bool outgoing = false;
  bool video = false;
  std::string reason = "callDiscardReasonHungUp";
  std::int64_t duration = 0;
  // Calls that keep this default share one moment, so set it where order or day matters.
  std::int32_t date = 1'700'000'000;
};
inline Json callMessage(const Call& call) {
  // An incoming call is sent by chatId itself: with kSergey the sender is user 11. That holds for
  // private chats only, since a group's id is not a user's.
  return si::message({.id = call.id,
                      .chatId = call.chatId,
                      .senderUserId = call.outgoing ? ScreenWindow::kMe : call.chatId,
                      .date = call.date,
                      .isOutgoing = call.outgoing,
                      .content = {{"@type", "messageCall"},
                                  {"unique_id", call.id},
                                  {"is_video", call.video},
                                  {"discard_reason", {{"@type", call.reason}}},
                                  {"duration", call.duration}}});
}

// The id starts at 50, apart from the 1 in Call, so one default message of both kinds can stand in
// the same chat.
struct Conference {
  std::int64_t id = 50;
  std::int64_t chatId = kDilnoza;
  bool outgoing = false;
  bool active = true;
  bool missed = false;
  bool video = false;
};
inline Json conferenceMessage(const Conference& call) {
  // Takes the sender from chatId as callMessage does, so it needs a private chat too. Duration and
  // other participants are fixed at zero and none.
  return si::message({.id = call.id,
                      .chatId = call.chatId,
                      .senderUserId = call.outgoing ? ScreenWindow::kMe : call.chatId,
                      .isOutgoing = call.outgoing,
                      .content = {{"@type", "messageGroupCall"},
                                  {"unique_id", call.id},
                                  {"is_active", call.active},
                                  {"was_missed", call.missed},
                                  {"is_video", call.video},
                                  {"duration", 0},
                                  {"other_participant_ids", Json::array()}}});
}

// A message as the program holds it once TDLib's answer is decoded.
inline std::shared_ptr<const td_api::Message> decoded(const Json& message) {
  // Goes through text, so the decoder receives freshly parsed JSON that shares nothing with the
  // builder's value.
  return td_api::Message::fromJson(nlohmann::json::parse(message.dump()));
}

// The total is the length of the given list, so an empty list makes a valid answer with no
// results.
inline Json foundMessages(const std::vector<Json>& messages) {
  return {{"@type", "foundMessages"}, {"total_count", messages.size()}, {"messages", messages}, {"next_offset", ""}};
}

// What the contacts picker gives back: the ids in pick order, or nothing when it was left.
inline QCoro::Task<std::optional<std::vector<std::int64_t>>> picked(std::optional<std::vector<std::int64_t>> ids) {
  // The ids are taken by value, so they live in the coroutine and not in the caller. No value and
  // an empty list stay two different answers.
  co_return ids;
}

// Records what is handed to the desktop's sharing.
struct RecordingShare final : ShareService {
  // Texts and file paths land in this one list in the order they were shared.
  std::vector<QString> texts;
  void shareText(QWidget*, const QString& text) override { texts.push_back(text); }
  void shareFile(QWidget*, const QString& path) override { texts.push_back(path); }
};

}  // namespace norvel::testing::calls_fixture
