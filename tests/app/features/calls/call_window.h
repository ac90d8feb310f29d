#pragma once

// Two signed-in stand-in accounts (Ann, user 100, and Bob, user 200) with a call service each,
// the stand-in playing the network between them, and a window per side as the root view
// builds one: the session view of the account as the root navigator's home, which opens the
// call page for the service's current call.

#include "app/core/calls/webrtc/gst/media_source_factory.h"
#include "app/core/calls/webrtc/media_engine.h"
#include "app/features/calls/call_buttons.h"
#include "app/features/calls/call_colors.h"
#include "app/features/calls/call_screen.h"
#include "app/shell/session_view.h"
#include "app/state/calls/call_network.h"
#include "app/state/calls/call_service.h"
#include "app/state/preferences.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/navigator.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/widget_fixture.h"
#include "support/render_png.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <vector>

namespace norvel::testing {

using calls::CallPhase;
using calls::CallService;
using calls::CallSession;

// Test pictures of a chosen size on both sides (the machine's own devices are never opened).
class SizedSources final : public webrtc::TestSourceFactory {
 public:
  explicit SizedSources(double toneHz, QSize size) : webrtc::TestSourceFactory(2, toneHz), size_(size) {}
  QSize captureSize() override { return size_; }

 private:
  QSize size_;
};

// Rings without a sound.
class SilentRinger final : public calls::CallRinger {
 public:
  void loop(const QString&) override {}
  void stopLoop() override {}
  void vibrate() override {}
};

struct CallPairOptions {
  test::CallScript script;
  QSize pictures{320, 240};
};

class CallPair {
 public:
  explicit CallPair(CallPairOptions options = {}) {
    network.playCalls(options.script);
    serviceA = make(440.0, options.pictures, nullptr);
    serviceB = make(660.0, options.pictures, &captureB);
    serviceA->attach(*network.a);
    serviceB->attach(*network.b);
  }
  ~CallPair() {
    std::vector<std::shared_ptr<CallSession>> ending = serviceA->sessions();
    for (const auto& session : serviceB->sessions()) ending.push_back(session);
    serviceA->detach();
    serviceB->detach();
    (void)QTest::qWaitFor(
        [&] {
          return std::all_of(ending.begin(), ending.end(),
                             [](const auto& session) { return session->peer() == nullptr; });
        },
        10000);
    test::StandInAccounts::settle();
  }

  // Ann calls Bob; false unless both sessions came.
  [[nodiscard]] bool ring(bool video = false) {
    test::awaitTask(serviceA->startCall(test::kUserB, video));
    return network.waitFor([&] { return serviceA->current() && serviceB->current(); });
  }
  // Ann calls Bob, Bob answers; false unless both connected.
  [[nodiscard]] bool connect(bool video = false) {
    if (!ring(video)) return false;
    test::awaitTask(serviceB->current()->accept());
    return network.waitFor([&] { return bothActive(); });
  }
  bool bothActive() const {
    return serviceA->current() && serviceB->current() && serviceA->current()->phase() == CallPhase::Active &&
           serviceB->current()->phase() == CallPhase::Active;
  }
  // The requests of `type` a side sent.
  int sent(bool sideA, const std::string& type) const {
    return static_cast<int>(
        test::StandInAccounts::standIn().requests(sideA ? network.clientA() : network.clientB(), type).size());
  }

  test::CallNetwork network;
  std::shared_ptr<CallService> serviceA;
  std::shared_ptr<CallService> serviceB;
  // Bob's microphone and camera, which a test may hold back (his side then stays connecting).
  test::HeldCapture captureB{[this]() -> webrtc::MediaEngine& { return serviceB->engine(); }};
  QTemporaryDir logs;

 private:
  std::shared_ptr<CallService> make(double toneHz, QSize pictures, test::HeldCapture* capture) {
    CallService::Options options;
    if (capture) options.capture = capture->capture();
    options.sources = [toneHz, pictures] { return std::make_unique<SizedSources>(toneHz, pictures); };
    options.localAddresses = {QStringLiteral("127.0.0.1")};
    options.logFolder = QDir(logs.path()).filePath(QStringLiteral("calls"));
    options.ringer = std::make_shared<SilentRinger>();
    return std::make_shared<CallService>(std::move(options));
  }
};

struct CallWindowOptions {
  const char* language = "en";
  bool dark = false;
  QSize size = {380, 520};
};

// The window of one side.
class CallWindow {
 public:
  CallWindow(std::shared_ptr<TelegramAccount> account, std::shared_ptr<CallService> service, ManualClock& clock,
             CallWindowOptions options = {})
      : account_(std::move(account)), service_(std::move(service)) {
    auto services = std::make_shared<SessionServices>();
    services->calls = service_;
    container_ = std::make_unique<ProviderContainer>(std::vector<Override>{
        sharedPreferencesProvider.overrideWithValue(Preferences::open(prefs_.filePath("prefs.json"))),
        accountProvider.overrideWithValue(account_),
        clockProvider.overrideWithValue(static_cast<Clock*>(&clock)),
        sessionServicesProvider.overrideWithValue(services),
    });
    window = std::make_unique<QWidget>();
    const DressedWindow dressed =
        dressWindow(window.get(), *container_, clock, options.language, options.dark, options.size);
    navigator = dressed.navigator;
    snacks = dressed.snacks;
    SessionView::Options scopeOptions;
    scopeOptions.callScreen = [this](const std::shared_ptr<CallSessionRef>& call) -> QWidget* {
      return new CallScreen(*container_, std::dynamic_pointer_cast<CallSession>(call), service_.get());
    };
    scope = new SessionView(*container_, static_cast<int>(account_->slot()), new QWidget, scopeOptions);
    navigator->setHome(scope);
    settle();
  }
  ~CallWindow() {
    window.reset();
    container_.reset();
  }

  void settle() {
    for (int i = 0; i < 4; ++i) {
      test::StandInAccounts::settle();
      spinEvents();
    }
  }
  // The call page on top, or null.
  CallScreen* page() const { return dynamic_cast<CallScreen*>(scope->callRoute()); }
  std::vector<QString> controlLabels() const {
    std::vector<QString> labels;
    if (CallScreen* shown = page()) {
      for (RoundButton* button : shown->controls()) labels.push_back(button->label());
    }
    return labels;
  }
  bool ratingShown() const {
    CallScreen* shown = page();
    if (!shown) return false;
    const auto& stars = shown->stars();
    return !shown->ratingText().isEmpty() && shown->skipButton()->isVisible() &&
           std::all_of(stars.begin(), stars.end(), [](StarButton* star) { return star->isVisible(); });
  }
  QImage render(const QString& name) { return renderPng(window.get(), window->size(), name); }

  std::unique_ptr<QWidget> window;
  Navigator* navigator = nullptr;
  SnackBarHost* snacks = nullptr;
  SessionView* scope = nullptr;

 private:
  QTemporaryDir prefs_;
  std::shared_ptr<TelegramAccount> account_;
  std::shared_ptr<CallService> service_;
  std::unique_ptr<ProviderContainer> container_;
};

// Clicks `button` as the user does.
inline void click(QAbstractButton* button) {
  button->click();
  spinEvents();
}

}  // namespace norvel::testing
