#pragma once

// The hub's screens in a window as the root view builds one: a signed-in stand-in account with
// a few public chats, the maker's server played by the loopback fake, the preferences in a file
// of the test, the hub's destinations registered and every address that would leave the
// program recorded instead.

#include "api_test_support.h"
#include "app/core/api/velq_api.h"
#include "app/core/async/task_helpers.h"
#include "app/core/secure_store.h"
#include "app/core/theme.h"
#include "app/features/business/hub_region.h"
#include "app/features/business/net_image.h"
#include "app/features/hub/hub_destinations.h"
#include "app/features/links/link_services.h"
#include "app/state/api/velq_api_provider.h"
#include "app/state/preferences.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/destinations.h"
#include "app/widgets/feedback.h"
#include "app/widgets/navigator.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/system_handoff.h"
#include "app/widgets/widget_fixture.h"
#include "fake_velq_server.h"
#include "support/account_restart.h"
#include "support/render_png.h"
#include "support/stand_in_accounts.h"
#include "td_stand_in/td_json_builders.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace norvel::testing {

struct HubWindowOptions {
  const char* language = "en";
  bool dark = false;
  QSize size = {420, 900};
  // Routes of other areas, added to the hub's own.
  std::function<void(DestinationTable&)> destinations;
  // Overrides of the container (a route a test records in place of the hub's own).
  std::vector<Override> overrides;
};

struct RecordingShare final : ShareService {
  std::vector<QString> texts;
  void shareText(QWidget*, const QString& text) override { texts.push_back(text); }
  void shareFile(QWidget*, const QString&) override {}
};

struct HubWindow {
  static constexpr std::int64_t kMe = 1;
  static constexpr std::int64_t kMusicChannel = -1001;
  static constexpr std::int64_t kGamesGroup = -1002;

  test::StandInAccounts td;
  test::FakeVelqServer server;
  MemorySecureStore store;
  QTemporaryDir home;
  std::shared_ptr<VelqApi> api;
  std::shared_ptr<Preferences> preferences;
  std::shared_ptr<TelegramAccount> account;
  // Takes the account away and gives it back, as while it starts again.
  test::AccountRestart restart;
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  AppScope* scope = nullptr;
  Navigator* navigator = nullptr;
  SnackBarHost* snacks = nullptr;
  RecordingShare share;
  // The public chats the account knows.
  std::vector<stand_in::Json> chats;
  // What the link router's launcher was handed.
  std::shared_ptr<std::vector<QUrl>> launched = std::make_shared<std::vector<QUrl>>();

  explicit HubWindow(HubWindowOptions options = {}) {
    namespace si = stand_in;
    si::ScriptedAccount script;
    script.me = si::user({.id = kMe, .firstName = "Me", .online = true});
    script.chats = {
        si::chat({.id = kMusicChannel, .type = si::chatTypeSupergroup(1, true), .title = "Musiqa olami", .order = 10}),
        si::chat({.id = kGamesGroup, .type = si::chatTypeSupergroup(2, false), .title = "O'yinchilar", .order = 9})};
    chats = script.chats;
    account = td.startSignedIn(script);
    for (const si::Json& chat : chats) test::StandInAccounts::apply(*account, si::updateNewChat(chat));
    api = std::make_shared<VelqApi>(store, td.clock, server.baseUrl());
    preferences = Preferences::open(home.filePath("prefs.json"));
    auto table = std::make_shared<DestinationTable>();
    addHubDestinations(*table);
    if (options.destinations) options.destinations(*table);
    LinkServices links = defaultLinkServices();
    links.launch = [launched = launched](QWidget*, const QUrl& address, LaunchMode) {
      launched->push_back(address);
      return true;
    };
    std::vector<Override> overrides{
        restart.ready(account),
        velqApiProvider.overrideWithValue(api),
        sharedPreferencesProvider.overrideWithValue(preferences),
        clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock)),
        linkServicesProvider.overrideWithValue(links),
        destinationTableProvider.overrideWithValue(std::shared_ptr<const DestinationTable>(table))};
    for (Override& added : options.overrides) overrides.push_back(std::move(added));
    container = std::make_unique<ProviderContainer>(std::move(overrides));
    const DressedWindow dressed =
        dressWindow(window.get(), *container, td.clock, options.language, options.dark, options.size);
    scope = dressed.scope;
    navigator = dressed.navigator;
    snacks = dressed.snacks;
    scope->services().handoff.share = &share;
    settle();
  }
  ~HubWindow() {
    const std::weak_ptr<VelqApi> client = api;
    window.reset();
    container.reset();
    account.reset();
    api.reset();
    // A task still waiting on an exchange holds the client, whose reply timers use the clock: let
    // the answers come in while the clock and the server exist, so the client goes first.
    EXPECT_TRUE(waitFor([&] { return client.expired(); })) << "an exchange of the client never ended";
    // What the window handed to deleteLater goes now, while the clock, the store and the
    // server it may still use exist; so do the tasks of the calls the client ended as it went.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();
  }

  // The slot's next account after a restart: a new client with the same chats in its caches.
  std::shared_ptr<TelegramAccount> startAgain() {
    std::shared_ptr<TelegramAccount> next = td.start();
    for (const stand_in::Json& chat : chats) test::StandInAccounts::apply(*next, stand_in::updateNewChat(chat));
    settle();
    return next;
  }

  template <typename Page>
  Page* open(Page* page) {
    spawn(
        [](Navigator* n, QWidget* p) -> QCoro::Task<void> {
          auto pushing = n->push<bool>(p);
          co_await pushing;
        }(navigator, page),
        "open the page");
    settle();
    return page;
  }
  void settle() {
    for (int i = 0; i < 4; ++i) {
      test::StandInAccounts::settle();
      spinEvents();
    }
  }
  // Lets the loopback server's answers come in until `done` holds.
  bool waitFor(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
      if (timer.elapsed() > ms) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      settle();
    }
    return true;
  }
  // Paints the window and lets in the pictures its paint asked for, again while a paint asks
  // for more (a picture that arrives can change what is shown); false when they never came.
  bool waitForPictures() {
    const std::shared_ptr<NetImageLoader> loader = container->read(netImageLoaderProvider);
    window->show();
    for (int round = 0; round < 8; ++round) {
      const int before = loader->requestsStarted();
      (void)window->grab();
      if (!waitFor([&] { return loader->pendingCount() == 0; })) return false;
      if (loader->requestsStarted() == before) return true;
    }
    return false;
  }
  // Lets answers come in for a while, for checks that something did not happen.
  void pump(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      settle();
    }
  }
  std::vector<test::RecordedRequest> placeRequests() const {
    return server.requestsTo("GET", QStringLiteral("/v1/places"));
  }
};

}  // namespace norvel::testing
