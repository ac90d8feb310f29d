#pragma once

// What the tests of message contents share when they need no chat screen: a signed-in account
// on the TDLib stand-in in a shown window with the program's scope around it, the file objects
// TDLib sends while a file downloads, and pictures written for a test's media.

#include "app/state/preferences.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/navigator.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/widget_fixture.h"
#include "support/account_restart.h"
#include "support/stand_in_accounts.h"
#include "td_stand_in/td_json_builders.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace norvel::testing {

namespace si = stand_in;
using si::Json;

// A file TDLib knows of but has not downloaded; `expected` is its expected size (the size when
// negative).
inline Json remoteFile(std::int32_t id, std::int64_t size, std::int64_t expected = -1) {
  Json f = si::file({.id = id, .size = size});
  f["expected_size"] = expected < 0 ? size : expected;
  return f;
}

// A file downloaded whole to `path`.
inline Json completeFile(std::int32_t id, std::int64_t size, const QString& path) {
  return si::file(
      {.id = id, .size = size, .localPath = path.toStdString(), .downloadedSize = size, .downloadCompleted = true});
}

// A file `done` bytes into its download.
inline Json downloadingFile(std::int32_t id, std::int64_t size, std::int64_t done, std::int64_t expected = -1) {
  Json f = si::file(
      {.id = id, .size = size, .localPath = "/tmp/partial", .downloadedSize = done, .downloadingActive = true});
  f["expected_size"] = expected < 0 ? size : expected;
  return f;
}

// Files made for a test's media, removed with it.
struct MediaFiles {
  QTemporaryDir dir;

  // A bright picture of `size` (the labels drawn over a poster must stay legible on it).
  QString poster(const QString& name, QSize size, QColor from = QColor(255, 250, 210),
                 QColor to = QColor(140, 200, 255)) {
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    p.fillRect(image.rect(), gradient);
    p.end();
    const QString path = dir.filePath(name);
    image.save(path, "JPEG");
    return path;
  }
  // A file of a few bytes that no player can read.
  QString bytes(const QString& name, const QByteArray& content = QByteArray("webm")) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    return f.fileName();
  }
};

// A signed-in account (the own user 1, Ann 2) on the stand-in, its settings in a file of their
// own, and a 480 × 800 window with the program's scope: a navigator, a snack bar host on the
// stand-in's clock, and the addresses the views ask the system to open recorded in `opened`. A
// test's own window calls open() with its overrides (players, settings) once its members are
// made, then show() once its widgets are in the window, and close() first in its destructor
// when the views it shows use those members.
struct MediaWindow {
  test::StandInAccounts td;
  std::shared_ptr<TelegramAccount> account;
  // Takes the account away and gives it back, as while it starts again.
  test::AccountRestart restart;
  QTemporaryDir home;
  std::shared_ptr<Preferences> preferences = Preferences::open(home.filePath(QStringLiteral("preferences.json")));
  std::unique_ptr<ProviderContainer> container;
  // Ghost mode reaches the account as the program's account holder does it.
  ProviderContainer::Subscription ghostFollow;
  std::unique_ptr<QWidget> window;
  AppScope* scope = nullptr;
  SnackBarHost* snacks = nullptr;
  std::vector<QUrl> opened;

  MediaWindow() {
    si::ScriptedAccount script;
    script.me = si::user({.id = 1, .firstName = "Me", .online = true});
    script.users = {si::user({.id = 2, .firstName = "Ann"})};
    account = td.startSignedIn(script);
  }
  ~MediaWindow() { close(); }
  MediaWindow(const MediaWindow&) = delete;
  MediaWindow& operator=(const MediaWindow&) = delete;

  // `overrides`: the test's own; the account and the settings file are added here.
  void open(std::vector<Override> overrides = {}) {
    overrides.push_back(restart.ready(account));
    overrides.push_back(sharedPreferencesProvider.overrideWith([this](Ref&) { return preferences; }));
    container = std::make_unique<ProviderContainer>(std::move(overrides));
    ghostFollow = followGhostMode(*container, account);
    window = std::make_unique<QWidget>();
    scope = new AppScope(window.get(), *container, td.clock);
    auto* navigator = new Navigator(window.get());
    navigator->setHome(new QWidget);
    scope->setRootNavigator(navigator);
    snacks = new SnackBarHost(window.get(), td.clock);
    scope->setSnackBarHost(snacks);
    scope->services().openUrl = [this](const QUrl& url) { opened.push_back(url); };
  }
  void show() {
    window->resize(480, 800);
    window->show();
    spinEvents();
  }
  // The window, then the providers, then the account.
  void close() {
    window.reset();
    container.reset();
    account.reset();
  }

  void settle() {
    test::StandInAccounts::settle();
    spinEvents();
  }
  // An update as TDLib pushes it.
  void push(const Json& update) {
    test::StandInAccounts::apply(*account, update);
    settle();
  }
  // Writes `bytes` to a file of the account's folder; its path.
  QString write(const QString& name, const QByteArray& bytes = QByteArray("0123456789")) {
    QFile f(home.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
  }
  // The priorities of the downloadFile requests of `fileId`, in the order sent.
  std::vector<std::int64_t> downloadPriorities(std::int32_t fileId) const {
    std::vector<std::int64_t> out;
    for (const auto& r : td.standIn().requests(0, "downloadFile")) {
      if (r.request.value("file_id", 0) == fileId) out.push_back(r.request.value("priority", 0));
    }
    return out;
  }
  // How many requests of `type` named `fileId`.
  std::size_t requestsFor(const std::string& type, std::int32_t fileId) const {
    std::size_t n = 0;
    for (const auto& r : td.standIn().requests(0, type)) n += r.request.value("file_id", 0) == fileId ? 1 : 0;
    return n;
  }
};

}  // namespace norvel::testing
