#pragma once

#include "app/core/api/velq_api.h"
#include "app/core/async/task_helpers.h"
#include "app/core/theme.h"
#include "app/features/business/business_destinations.h"
#include "app/routes/business.h"
#include "app/features/business/net_image.h"
#include "app/state/api/velq_api_provider.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/destinations.h"
#include "support/titled_pages.h"
#include "app/widgets/navigator.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "fake_velq_server.h"
#include "support/screen_window.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace norvel::testing {

namespace si = stand_in;

struct BusinessWindowOptions {
  const char* language = "en";
  bool dark = false;
  QSize size = QSize(420, 860);
  // The server's address; the loopback fake's when empty.
  QString baseUrl;
  bool catalogue = true;
  std::string username = "anvar_uz";
  // The hub's chosen region, stored before the window is made; none keeps the default.
  QString region;
  std::vector<Override> overrides;
  // Adds the routes of a feature built on the marketplace beside its own, before the openings
  // are recorded; the owner's pages it leaves out are titled pages.
  std::function<void(DestinationTable&)> moreDestinations;
};

// Paints the window of `w` and lets in the pictures its paint asked for of the loopback server,
// again while a paint asks for more (a picture that arrives can change what is shown); false
// when they did not come.
inline bool waitForNetPictures(ScreenWindow& w) {
  const std::shared_ptr<NetImageLoader> loader = w.container->read(netImageLoaderProvider);
  for (int round = 0; round < 8; ++round) {
    const int before = loader->requestsStarted();
    (void)w.window->grab();
    if (!w.waitFor([&] { return loader->pendingCount() == 0; })) return false;
    if (loader->requestsStarted() == before) return true;
  }
  return false;
}

// What the business window holds before its screens are made: the maker's server played by the
// loopback fake (its catalogue seeded), the client of that server and the picture cache.
struct BusinessServer {
  explicit BusinessServer(bool catalogue) {
    if (catalogue) server.seedCatalogue();
  }
  test::FakeVelqServer server;
  QTemporaryDir cacheDir;
  std::shared_ptr<VelqApi> api;
};

// The maker's screens on a signed-in stand-in account (Anvar, with a username and a phone), in a
// screen window with the marketplace's destinations; the server's client and the picture loader
// talk to the loopback fake unless the options name another address.
struct BusinessWindow : BusinessServer, ScreenWindow {
  explicit BusinessWindow(BusinessWindowOptions options = {})
      : BusinessServer(options.catalogue), ScreenWindow(screenOptions(*this, options)) {}
  ~BusinessWindow() {
    window.reset();
    container.reset();
    // A request still out (an upload the server never answers) ends now, while the clock its
    // time limits run on is still there: a waiting task keeps the client alive, and the
    // server's going after the stand-in would wake it on a clock that is gone.
    if (api) {
      for (QNetworkReply* reply : api->findChildren<QNetworkReply*>()) reply->abort();
    }
    settle();
    api.reset();
    account.reset();
  }

  void setTheme(bool dark) {
    const Theme theme =
        buildTheme(dark ? Brightness::Dark : Brightness::Light, QColor::fromRgba(0xFF0B7A75u), {}, false);
    applyTheme(theme, window.get());
    scope->setTheme(theme);
  }
  // The snack bar's text as it is now (the clock stays where it is).
  QString toast() const { return snacks->currentText(); }
  QAbstractButton* dialogButton(const QString& objectName) const {
    if (!navigator->topIsModal()) return nullptr;
    return navigator->top()->findChild<QAbstractButton*>(objectName);
  }
  std::vector<test::RecordedRequest> requests(const QByteArray& method, const QString& path) const {
    return server.requestsTo(method, path);
  }
  // Whether the server's client has a request whose answer it has not yet taken in.
  bool requestOut() const { return api && !api->findChildren<QNetworkReply*>().isEmpty(); }
  bool waitForPictures() { return waitForNetPictures(*this); }

 private:
  // `options` outlives the call: the window is made inside the constructor that holds it.
  static ScreenWindowOptions screenOptions(BusinessServer& held, BusinessWindowOptions& options) {
    ScreenWindowOptions out;
    out.language = options.language;
    out.dark = options.dark;
    out.size = options.size;
    // One round: a test may look at the page while the loopback server's answer is still out.
    out.settleRounds = 1;
    out.account.me = stand_in::user({.id = kMe,
                                     .firstName = "Anvar",
                                     .lastName = "Karimov",
                                     .username = options.username,
                                     .phoneNumber = "998901234567"});
    out.destinations = [&options](DestinationTable& table) {
      addBusinessDestinations(table);
      if (options.moreDestinations) options.moreDestinations(table);
      test::addTitledPageIfMissing<routes::business::ShopEdit>(table, QStringLiteral("biz_open_shop"));
      test::addTitledPageIfMissing<routes::business::MyShop>(table, QStringLiteral("biz_my_shop"));
      test::addTitledPageIfMissing<routes::business::AdCreate>(table, QStringLiteral("ad_new"));
      test::addTitledPageIfMissing<routes::business::AdPayment>(table, QStringLiteral("ad_pay_title"));
    };
    out.provide = [&held, &options](ScreenWindow& w, std::vector<Override>& overrides) {
      if (!options.region.isEmpty()) w.prefs->setString(QStringLiteral("hubRegion"), options.region);
      const QString baseUrl = options.baseUrl.isEmpty() ? held.server.baseUrl() : options.baseUrl;
      held.api = std::make_shared<VelqApi>(w.td.store, w.td.clock, baseUrl);
      auto loader = std::make_shared<NetImageLoader>(held.cacheDir.filePath(QStringLiteral("images")), baseUrl);
      overrides.push_back(velqApiProvider.overrideWithValue(held.api));
      overrides.push_back(netImageLoaderProvider.overrideWithValue(loader));
      for (Override& o : options.overrides) overrides.push_back(std::move(o));
    };
    return out;
  }
};

}  // namespace norvel::testing
