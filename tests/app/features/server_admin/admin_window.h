#pragma once

#include "app/features/server_admin/admin_lists.h"
#include "app/features/server_admin/admin_panel_screen.h"
#include "app/routes/hub.h"
#include "app/state/api/admin_key.h"
#include "app/widgets/destinations.h"
#include "business_window.h"
#include "support/await_task.h"

namespace norvel::testing {

struct AdminWindowOptions {
  const char* language = "en";
  bool dark = false;
  QSize size = QSize(420, 860);
  // The server's moderation queues and customers (seedModeration) besides its catalogue.
  bool moderation = true;
  // The key stored before the window opens; none for a machine that never logged in.
  std::optional<QString> storedKey = test::FakeVelqServer::adminKey();
};

// The moderation panel's window: the loopback fake with its catalogue and queues, the server's
// client over the window's secure store, and the panel's destination.
struct AdminWindow : BusinessServer, ScreenWindow {
  explicit AdminWindow(AdminWindowOptions options = {})
      : BusinessServer(true), ScreenWindow(screenOptions(*this, options)) {
    if (options.moderation) server.seedModeration();
    if (options.storedKey) test::awaitTask(td.store.write(QStringLiteral("velq.api.admin_key"), *options.storedKey));
  }
  ~AdminWindow() {
    const std::weak_ptr<VelqApi> client = api;
    window.reset();
    container.reset();
    api.reset();
    account.reset();
    // A task still waiting on an exchange holds the client, whose reply timers use the clock: let
    // the answers come in while the clock and the server exist, so the client goes first.
    EXPECT_TRUE(waitFor([&] { return client.expired(); })) << "an exchange of the client never ended";
    // The tasks of the calls the client ended as it went run to their end.
    settle();
  }

  std::optional<QString> storedKey() const {
    const auto& values = td.store.values();
    const auto it = values.find(QStringLiteral("velq.api.admin_key"));
    return it == values.end() ? std::nullopt : std::optional<QString>(it->second);
  }
  // Opens the panel as the settings' long press does and gives the page on top.
  template <typename Page>
  Page* openPanel() {
    spawn(norvel::open(navigator, routes::hub::AdminPanel{}), "open the panel");
    waitFor([&] { return dynamic_cast<Page*>(navigator->top()) != nullptr; }, 3000);
    return dynamic_cast<Page*>(navigator->top());
  }
  AdminPanelScreen* panel() const { return dynamic_cast<AdminPanelScreen*>(navigator->top()); }
  QString toastNow() const { return snacks->currentText(); }
  std::vector<test::RecordedRequest> requests(const QByteArray& method, const QString& path) const {
    return server.requestsTo(method, path);
  }
  // Paints the window and lets in the pictures its paint asked for; false when they did not come.
  bool waitForPictures() { return waitForNetPictures(*this); }
  // Lets the loopback's answers arrive for `ms` of the real clock.
  void pause(int ms) {
    waitFor([] { return false; }, ms);
  }

 private:
  static ScreenWindowOptions screenOptions(BusinessServer& held, AdminWindowOptions& options) {
    ScreenWindowOptions out;
    out.language = options.language;
    out.dark = options.dark;
    out.size = options.size;
    out.settleRounds = 1;
    out.destinations = addServerAdminDestinations;
    out.provide = [&held](ScreenWindow& w, std::vector<Override>& overrides) {
      held.api = std::make_shared<VelqApi>(w.td.store, w.td.clock, held.server.baseUrl());
      overrides.push_back(velqApiProvider.overrideWithValue(held.api));
      overrides.push_back(netImageLoaderProvider.overrideWithValue(
          std::make_shared<NetImageLoader>(held.cacheDir.filePath(QStringLiteral("images")), held.server.baseUrl())));
    };
    return out;
  }
};

}  // namespace norvel::testing
