#pragma once

// One signed-in account (user 100) on the stand-in with its call service, and the fake media
// server answering its group-call joins: the video chat 7 of chat -1001500 joins for real,
// over 127.0.0.1. The requests a joined call sends are answered as TDLib does; tests script
// the rest (or refusals) on top.

#include "app/core/calls/webrtc/peer_connection.h"
#include "app/state/calls/call_service.h"
#include "support/fake_media_server.h"
#include "support/stand_in_accounts.h"
#include "td_stand_in/scripted_clients.h"

#include <QTest>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace norvel::test {

using namespace std::chrono_literals;

constexpr std::int64_t kMe = 100;
constexpr std::int64_t kChat = -1001500;
constexpr std::int64_t kCall = 7;
// Generous: several builds share this machine's cores.
constexpr int kGroupCallTimeoutMs = 45000;

class GroupCallRig {
 public:
  explicit GroupCallRig(GroupCallFields call = {.id = kCall}) {
    stand_in::TdStandIn& standIn = StandInAccounts::standIn();
    client = standIn.stats().lastClientId + 1;
    stand_in::ScriptedAccount script;
    script.me = stand_in::user({.id = kMe, .firstName = "Ann"});
    stand_in::installForClient(script, standIn, client);
    account = accounts.start(1);
    server.install(standIn, client, call.id);
    setCall(call);
    standIn.on("loadGroupCallParticipants").answer(stand_in::ok());
    standIn.on("leaveGroupCall").answer(stand_in::ok());
    standIn.on("endGroupCall").answer(stand_in::ok());
    standIn.on("setGroupCallParticipantIsSpeaking").answer(stand_in::messageSenderUser(kMe));
    standIn.on("toggleGroupCallParticipantIsMuted").answer(stand_in::ok());
    standIn.on("toggleGroupCallParticipantIsHandRaised").answer(stand_in::ok());
    standIn.on("sendGroupCallMessage").answer(stand_in::ok());
    calls::CallService::Options options;
    options.sources = [] { return std::make_unique<webrtc::TestSourceFactory>(0, 440.0); };
    options.localAddresses = {QStringLiteral("127.0.0.1")};
    service = std::make_unique<calls::CallService>(std::move(options));
    service->attach(*account);
  }
  ~GroupCallRig() {
    service->detach();
    StandInAccounts::settle();
  }

  static stand_in::TdStandIn& standIn() { return StandInAccounts::standIn(); }
  void setCall(const GroupCallFields& call) {
    standIn().on("getGroupCall").where({{"group_call_id", call.id}}).answer(groupCallJson(call));
  }
  std::shared_ptr<calls::GroupCallSession> join(std::int64_t callId = kCall) {
    return awaitTask(service->joinVideoChat(kChat, callId), kGroupCallTimeoutMs);
  }
  void apply(const Json& update) { StandInAccounts::apply(*account, update); }
  std::vector<Json> requests(const std::string& type) const {
    std::vector<Json> found;
    for (const auto& recorded : standIn().requests(client, type)) found.push_back(recorded.request);
    return found;
  }
  bool waitFor(const std::function<bool()>& done, int timeoutMs = kGroupCallTimeoutMs) {
    return QTest::qWaitFor(
        [&] {
          accounts.clock.advance(0ms);
          return done();
        },
        timeoutMs);
  }
  // The user as TDLib lists them once joined, under the audio source the join announced.
  ParticipantFields me() const {
    return {.userId = kMe, .audioSourceId = server.lastPayload().value("ssrc", std::int64_t{0}), .isCurrentUser = true};
  }
  std::size_t transceivers(const calls::GroupCallSession& session) const {
    return session.peer() ? session.peer()->transceivers().size() : 0;
  }

  StandInAccounts accounts;
  std::shared_ptr<TelegramAccount> account;
  int client = 0;
  FakeMediaServer server;
  std::unique_ptr<calls::CallService> service;
};

}  // namespace norvel::test
