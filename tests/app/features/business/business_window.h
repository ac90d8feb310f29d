#pragma once

#include "app/core/api/velq_api.h"
#include "app/core/async/task_helpers.h"
#include "app/core/theme.h"
#include "app/features/business/business_destinations.h"
#include "app/features/business/net_image.h"
#include "app/state/api/velq_api_provider.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/destinations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/theme_style.h"
#include "fake_velq_server.h"
#include "support/render_png.h"
#include "support/stand_in_accounts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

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
};

// A signed-in stand-in account in a window as the root view builds one (theme, texts, root
// navigator, snack bars, the manual clock), the maker's server played by the loopback fake
// (its catalogue seeded), the preferences and the picture cache in temporary folders, and the
// program's table of destinations with the marketplace's; every opening is recorded.
struct BusinessWindow {
  static constexpr std::int64_t kMe = 1;

  test::StandInAccounts td;
  test::FakeVelqServer server;
  QTemporaryDir prefsDir;
  QTemporaryDir cacheDir;
  std::shared_ptr<Preferences> prefs;
  std::shared_ptr<TelegramAccount> account;
  std::shared_ptr<VelqApi> api;
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  AppScope* scope = nullptr;
  Navigator* navigator = nullptr;
  SnackBarHost* snacks = nullptr;
  std::vector<QString> opened;
  std::vector<QVariantMap> openedParams;
  std::vector<QString> urlsOpened;

  explicit BusinessWindow(BusinessWindowOptions options = {}) {
    if (options.catalogue) server.seedCatalogue();
    si::ScriptedAccount script;
    script.me = si::user({.id = kMe, .firstName = "Anvar", .lastName = "Karimov", .username = options.username,
                          .phoneNumber = "998901234567"});
    account = td.startSignedIn(script);
    prefs = Preferences::open(prefsDir.filePath(QStringLiteral("prefs.json")));
    if (!options.region.isEmpty()) prefs->setString(QStringLiteral("hubRegion"), options.region);
    api = std::make_shared<VelqApi>(td.store, td.clock, options.baseUrl.isEmpty() ? server.baseUrl() : options.baseUrl);
    auto table = std::make_shared<DestinationTable>();
    addBusinessDestinations(*table);
    for (const QString& name : table->names()) {
      Destination destination = *table->find(name);
      if (!destination.build) continue;
      destination.build = [this, name, build = destination.build](const DestinationRequest& request) {
        opened.push_back(name);
        openedParams.push_back(request.params);
        return build(request);
      };
      table->add(name, destination);
    }
    auto loader = std::make_shared<NetImageLoader>(cacheDir.filePath(QStringLiteral("images")), options.baseUrl.isEmpty() ? server.baseUrl() : options.baseUrl);
    std::vector<Override> overrides = {
        accountProvider.overrideWithValue(account), sharedPreferencesProvider.overrideWithValue(prefs),
        clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock)), velqApiProvider.overrideWithValue(api),
        netImageLoaderProvider.overrideWithValue(loader),
        destinationTableProvider.overrideWithValue(std::shared_ptr<const DestinationTable>(table))};
    for (Override& o : options.overrides) overrides.push_back(std::move(o));
    container = std::make_unique<ProviderContainer>(std::move(overrides));
    scope = new AppScope(window.get(), *container, td.clock);
    scope->services().openUrl = [this](const QUrl& url) { urlsOpened.push_back(url.toString()); };
    scope->services().handoff.launch = [this](const QUrl& url) {
      urlsOpened.push_back(url.toString());
      return true;
    };
    setTheme(options.dark);
    scope->setStrings(Strings(QString::fromLatin1(options.language)));
    navigator = new Navigator;
    navigator->setHome(new QWidget);
    scope->setRootNavigator(navigator);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(navigator);
    snacks = new SnackBarHost(window.get(), td.clock);
    scope->setSnackBarHost(snacks);
    window->resize(options.size);
    window->show();
    settle();
  }
  ~BusinessWindow() {
    window.reset();
    container.reset();
    api.reset();
    account.reset();
  }

  void setTheme(bool dark) {
    const Theme theme = buildTheme(dark ? Brightness::Dark : Brightness::Light, QColor::fromRgba(0xFF0B7A75u), {}, false);
    applyTheme(theme, window.get());
    scope->setTheme(theme);
  }

  // Pushes the destination `name` as a tap would and gives its page.
  template <typename Page>
  Page* open(const QString& name, QVariantMap params = {}) {
    spawn(openDestination(navigator, name, std::move(params)), "open the page");
    settle();
    return dynamic_cast<Page*>(navigator->top());
  }

  void settle() {
    test::StandInAccounts::settle();
    spinEvents();
  }
  // Runs the event loop (the loopback server answers over real sockets) until `done` holds.
  bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
      if (timer.elapsed() > timeoutMs) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      test::StandInAccounts::settle();
    }
    settle();
    return true;
  }
  void tap(QWidget* widget, QPoint at = {}) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
    settle();
  }
  QString toast() const { return snacks->currentText(); }
  QString t(QStringView key, const Strings::Params& params = {}) const { return Strings(QStringLiteral("en")).t(key, params); }
  QAbstractButton* dialogButton(const QString& objectName) const {
    if (!navigator->topIsModal()) return nullptr;
    return navigator->top()->findChild<QAbstractButton*>(objectName);
  }
  // The first child of `parent` that is a T (findChild matches any QWidget for a class
  // without a meta-object of its own).
  template <typename T>
  static T* childOf(const QWidget* parent, const QString& name = {}) {
    for (QWidget* child : parent->findChildren<QWidget*>(name)) {
      if (auto* typed = dynamic_cast<T*>(child)) return typed;
    }
    return nullptr;
  }
  std::vector<test::RecordedRequest> requests(const QByteArray& method, const QString& path) const {
    return server.requestsTo(method, path);
  }
};

// Every language, theme and width a picture of a screen is taken in.
struct PictureCase {
  const char* language;
  bool dark;
  QSize size;
};
inline std::vector<PictureCase> pictureCases() {
  std::vector<PictureCase> out;
  for (const char* language : {"uz", "ru", "en"}) {
    for (bool dark : {false, true}) {
      for (QSize size : {QSize(380, 820), QSize(900, 700)}) out.push_back({language, dark, size});
    }
  }
  return out;
}

}  // namespace norvel::testing
