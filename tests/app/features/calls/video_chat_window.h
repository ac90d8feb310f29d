#pragma once

// The video chat screens on a signed-in stand-in account: the user Anvar (1) with Ann (10) and
// Bob (11), the group "Reading club" and a call service attached to the account, whose media
// engine plays test sounds on 127.0.0.1. Whatever the test scripts answers the video chat
// requests.

#include "app/core/calls/webrtc/gst/media_source_factory.h"
#include "app/features/calls/call_buttons.h"
#include "app/features/calls/video_chat_bar.h"
#include "app/features/calls/video_chat_screen.h"
#include "app/features/calls/video_chat_start.h"
#include "app/state/calls/call_service.h"
#include "app/state/calls/group_call_session.h"
#include "app/state/session/session_scope.h"
#include "support/fake_media_server.h"
#include "support/screen_window.h"

#include <QListView>
#include <QSlider>

#include <memory>

namespace norvel::testing {

class QuietRinger final : public calls::CallRinger {
 public:
  void loop(const QString&) override {}
  void stopLoop() override {}
  void vibrate() override {}
};

struct VideoChatWindowOptions {
  const char* language = "en";
  bool dark = false;
  QSize size = {380, 520};
  // The user's status in the group.
  stand_in::Json status = {
      {"@type", "chatMemberStatusCreator"}, {"custom_title", ""}, {"is_anonymous", false}, {"is_member", true}};
  std::function<void(stand_in::TdStandIn&)> script;
  // The video chat of the group that GetGroupCall answers (chat calls) and the media server
  // plays; a conference is created with the same id.
  test::GroupCallFields call = {.id = 7, .participantCount = 3};
};

struct VideoChatWindow {
  static constexpr std::int64_t kMe = 1;
  static constexpr std::int64_t kAnn = 10;
  static constexpr std::int64_t kBob = 11;
  static constexpr std::int64_t kGroup = -500;
  static constexpr std::int64_t kBasicGroup = 500;

  static constexpr int kMediaTimeoutMs = 45000;

  std::shared_ptr<calls::CallService> service;
  test::FakeMediaServer server;
  std::unique_ptr<ScreenWindow> w;
  // The page the flows start from, as a chat screen would be.
  QWidget* page = nullptr;

 private:
  std::int64_t callId_;

 public:
  explicit VideoChatWindow(VideoChatWindowOptions options = {}) : callId_(options.call.id) {
    namespace si = stand_in;
    calls::CallService::Options media;
    media.sources = [] { return std::make_unique<webrtc::TestSourceFactory>(0, 520.0); };
    media.localAddresses = {QStringLiteral("127.0.0.1")};
    media.ringer = std::make_shared<QuietRinger>();
    service = std::make_shared<calls::CallService>(std::move(media));
    ScreenWindowOptions screen;
    screen.language = options.language;
    screen.dark = options.dark;
    screen.size = options.size;
    screen.account.users = {si::user({.id = kAnn, .firstName = "Ann"}), si::user({.id = kBob, .firstName = "Bob"})};
    screen.account.chats = {
        si::chat({.id = kGroup, .type = si::chatTypeBasicGroup(kBasicGroup), .title = "Reading club", .order = 5})};
    screen.script = [this, options](stand_in::TdStandIn& standIn) {
      server.install(standIn, 0, options.call.id);
      setCall(options.call);
      standIn.on("loadGroupCallParticipants").answer(stand_in::ok());
      standIn.on("leaveGroupCall").answer(stand_in::ok());
      standIn.on("endGroupCall").answer(stand_in::ok());
      standIn.on("setGroupCallParticipantIsSpeaking").answer(stand_in::ok());
      for (const char* type : {"toggleGroupCallParticipantIsMuted", "toggleGroupCallParticipantIsHandRaised",
                               "setGroupCallParticipantVolumeLevel"}) {
        standIn.on(type).answer(stand_in::ok());
      }
      if (options.script) options.script(standIn);
    };
    screen.provide = [this](ScreenWindow&, std::vector<Override>& overrides) {
      auto services = std::make_shared<SessionServices>();
      services->calls = service;
      overrides.push_back(sessionServicesProvider.overrideWithValue(services));
    };
    w = std::make_unique<ScreenWindow>(std::move(screen));
    test::StandInAccounts::apply(*w->account, si::Json{{"@type", "updateBasicGroup"},
                                                       {"basic_group",
                                                        {{"@type", "basicGroup"},
                                                         {"id", kBasicGroup},
                                                         {"member_count", 3},
                                                         {"status", options.status},
                                                         {"is_active", true},
                                                         {"upgraded_to_supergroup_id", 0}}}});
    service->attach(*w->account);
    page = w->push(new QWidget);
    w->settle();
  }
  ~VideoChatWindow() {
    service->detach();
    w->settle();
  }

  static void setCall(const test::GroupCallFields& call) {
    test::StandInAccounts::standIn()
        .on("getGroupCall")
        .where({{"group_call_id", call.id}})
        .answer(test::groupCallJson(call));
  }
  bool waitFor(const std::function<bool()>& done) { return w->waitFor(done, kMediaTimeoutMs); }
  // The screen on top of the window, or null.
  VideoChatScreen* screen() const { return dynamic_cast<VideoChatScreen*>(w->navigator->top()); }
  // Opens the group's video chat as the bar does and waits for its screen, joined.
  VideoChatScreen* join() {
    w->run(openVideoChat(page, w->account, kGroup, callId()));
    if (!waitFor([&] { return screen() != nullptr && screen()->session()->joined(); })) return nullptr;
    w->settle();
    return screen();
  }
  std::int64_t callId() const { return callId_; }
  // A participant update of the call, as TDLib sends it, shown at the end of the turn.
  void participant(const test::ParticipantFields& fields) {
    test::StandInAccounts::apply(*w->account, test::updateParticipant(callId_, fields));
    w->settle();
  }
  void callUpdate(test::GroupCallFields fields) {
    fields.id = callId_;
    test::StandInAccounts::apply(*w->account, test::updateGroupCall(fields));
    w->settle();
  }
  // The user as TDLib lists them once joined.
  test::ParticipantFields me() const {
    return {.userId = kMe, .audioSourceId = server.lastPayload().value("ssrc", std::int64_t{0}), .isCurrentUser = true};
  }

  ScreenWindow& operator*() { return *w; }
  ScreenWindow* operator->() { return w.get(); }
  std::shared_ptr<const td_api::Chat> group() const { return w->account->chats.value(kGroup); }
  // Picks row `index` of the option dialog on top.
  void pickOption(int index) {
    QWidget* dialog = w->topModal();
    ASSERT_NE(dialog, nullptr);
    auto* row = dialog->findChild<QAbstractButton*>(QStringLiteral("option%1").arg(index));
    ASSERT_NE(row, nullptr);
    row->click();
    w->settle();
  }
  // The rows of the participant sheet on top, by name, in order.
  QStringList sheetRows() const {
    QStringList names;
    if (QWidget* sheet = w->topModal()) {
      for (auto* row : sheet->findChildren<QAbstractButton*>()) names.append(row->objectName());
    }
    return names;
  }
  // Opens the participant sheet of the row of `key`.
  void openSheet(const QString& key) {
    ASSERT_NE(screen(), nullptr);
    w->run(screen()->participantMenu(key));
    ASSERT_TRUE(w->topModal() != nullptr);
  }

  // Clicks the row named `name` of the sheet on top.
  void pickRow(const QString& name) {
    QWidget* sheet = w->topModal();
    ASSERT_NE(sheet, nullptr);
    auto* row = ScreenWindow::childOf<QAbstractButton>(sheet, name);
    ASSERT_NE(row, nullptr) << name.toStdString();
    row->click();
    w->settle();
  }
};

}  // namespace norvel::testing
