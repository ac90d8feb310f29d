#pragma once

// The video chat screens on a signed-in stand-in account: the user Anvar (1) with Ann (10) and
// Bob (11), the group "Reading club" and a call service attached to the account, whose media
// engine plays test sounds on 127.0.0.1. Whatever the test scripts answers the video chat
// requests.

#include "app/core/calls/webrtc/media_source_factory.h"
#include "app/features/calls/call_buttons.h"
#include "app/features/calls/video_chat_bar.h"
#include "app/features/calls/video_chat_screen.h"
#include "app/features/calls/video_chat_start.h"
#include "app/state/calls/call_service.h"
#include "app/state/calls/group_call_session.h"
#include "app/state/session/session_scope.h"
#include "support/screen_window.h"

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
  stand_in::Json status = {{"@type", "chatMemberStatusCreator"}, {"custom_title", ""}, {"is_anonymous", false},
                           {"is_member", true}};
  std::function<void(stand_in::TdStandIn&)> script;
};

struct VideoChatWindow {
  static constexpr std::int64_t kMe = 1;
  static constexpr std::int64_t kAnn = 10;
  static constexpr std::int64_t kBob = 11;
  static constexpr std::int64_t kGroup = -500;
  static constexpr std::int64_t kBasicGroup = 500;

  std::shared_ptr<calls::CallService> service;
  std::unique_ptr<ScreenWindow> w;
  // The page the flows start from, as a chat screen would be.
  QWidget* page = nullptr;

  explicit VideoChatWindow(VideoChatWindowOptions options = {}) {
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
    screen.account.chats = {si::chat({.id = kGroup, .type = si::chatTypeBasicGroup(kBasicGroup), .title = "Reading club",
                                      .order = 5})};
    screen.script = options.script;
    screen.provide = [this](ScreenWindow&, std::vector<Override>& overrides) {
      auto services = std::make_shared<SessionServices>();
      services->calls = service;
      overrides.push_back(sessionServicesProvider.overrideWithValue(services));
    };
    w = std::make_unique<ScreenWindow>(std::move(screen));
    test::StandInAccounts::apply(
        *w->account, si::Json{{"@type", "updateBasicGroup"},
                              {"basic_group", {{"@type", "basicGroup"}, {"id", kBasicGroup}, {"member_count", 3},
                                               {"status", options.status}, {"is_active", true},
                                               {"upgraded_to_supergroup_id", 0}}}});
    service->attach(*w->account);
    page = w->push(new QWidget);
    w->settle();
  }
  ~VideoChatWindow() {
    service->detach();
    w->settle();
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
