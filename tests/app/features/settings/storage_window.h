#pragma once

// The data and storage pages on a signed-in stand-in account with three cached chats, in a
// window as the root view builds one: the storage destinations registered, the gallery written
// into a folder of the test (or refused), the settings in a file of the test.

#include "app/features/settings/settings_destinations.h"
#include "app/features/settings/storage_destinations.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/feedback.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/settings_row.h"
#include "host/plugins/platform_plugins.h"
#include "support/screen_window.h"
#include "td_stand_in/td_json_builders.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace norvel::testing {

struct StorageWindowOptions {
  const char* language = "en";
  bool dark = false;
  QSize size = {420, 900};
};

struct StorageWindow : ScreenWindow {
  static constexpr std::int64_t kAnnChat = 100;
  static constexpr std::int64_t kGroupChat = 200;
  static constexpr std::int64_t kChannelChat = -1001;

  QTemporaryDir home;
  velq::host::GallerySaverPlugin saver;

  explicit StorageWindow(StorageWindowOptions options = {}) : ScreenWindow(screenOptions(options)) {
    allowGallery(true);
    scope->services().gallerySaver = &saver;
    settle();
  }
  // The pages go before the saver they were handed.
  ~StorageWindow() { window.reset(); }

  // A gallery below a folder that can be written, or below a plain file (nothing can be made).
  void allowGallery(bool allowed) {
    if (allowed) {
      saver.setFolders(home.filePath("Pictures"), home.filePath("Videos"));
      return;
    }
    QFile blocker(home.filePath("blocker"));
    blocker.open(QIODevice::WriteOnly);
    saver.setFolders(home.filePath("blocker/Pictures"), home.filePath("blocker/Videos"));
  }

  template <typename Page>
  Page* open(Page* page) {
    return push(page);
  }
  void tap(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    button->click();
    settle();
  }
  QWidget* topDialog() const { return topModal(); }
  // Presses the open dialog's confirm or cancel button.
  void answerDialog(bool yes) {
    QWidget* dialog = topDialog();
    ASSERT_NE(dialog, nullptr);
    // The buttons' row is cancel, then the confirm button (not always named).
    const QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
    QPushButton* button = dialog->findChild<QPushButton*>("confirm");
    if (yes && button == nullptr && !buttons.isEmpty()) button = buttons.last();
    if (!yes) button = buttons.isEmpty() || buttons.first()->objectName() == "confirm" ? nullptr : buttons.first();
    ASSERT_NE(button, nullptr);
    button->click();
    settle();
  }
  void dismissDialog() { dismiss(); }
  AppSettings settings() const { return container->read(settingsProvider); }
  // Equal JSON objects, whatever the order of their keys.
  static bool sameJson(const stand_in::Json& a, const stand_in::Json& b) {
    return nlohmann::json::parse(a.dump()) == nlohmann::json::parse(b.dump());
  }

 private:
  static ScreenWindowOptions screenOptions(const StorageWindowOptions& options) {
    namespace si = stand_in;
    ScreenWindowOptions out;
    out.language = options.language;
    out.dark = options.dark;
    out.size = options.size;
    out.account.me = si::user({.id = kMe, .firstName = "Me", .online = true});
    out.account.users = {si::user({.id = 10, .firstName = "Ann", .isContact = true})};
    out.account.chats = {
        si::chat({.id = kAnnChat, .type = si::chatTypePrivate(10), .title = "Ann", .order = 10}),
        si::chat({.id = kGroupChat, .type = si::chatTypeBasicGroup(7), .title = "Family", .order = 9}),
        si::chat({.id = kChannelChat, .type = si::chatTypeSupergroup(1, true), .title = "News", .order = 8})};
    out.destinations = addStorageDestinations;
    return out;
  }
};

}  // namespace norvel::testing
