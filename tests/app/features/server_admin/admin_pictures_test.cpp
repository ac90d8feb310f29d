/*
 * Renders the moderation login and panel to PNG files across languages, themes and window sizes,
 * and checks the state behind most pictures. Each combination gets its own AdminWindow with its
 * own fake server, so a scripted failure or a missing key does not carry over to the next picture.
 * A test opens a screen, waits on load counters and loaded pictures, checks shown() where a ring
 * or an error could stand in for the content, and then renders. The images are not compared with
 * anything here; the assertions concern the widgets alone.
 */
#include "admin_window.h"

#include <QLabel>
#include <QLineEdit>

namespace norvel::testing {
namespace {

// Pictures of the login and of each tab of the panel in every language, theme and width, with
// the fake server's queues; each must show its content (not a ring, not an error).
TEST(AdminPictures, TheLoginAndThePanel) {
  for (const PictureCase& c : pictureCases()) {
    {
      // Without a stored key the long press leads to the login instead of the panel. The inner
      // scope closes this window before the one with a key is built.
      AdminWindow w({.language = c.language, .dark = c.dark, .size = c.size, .storedKey = std::nullopt});
      auto* login = w.openPanel<AdminLoginScreen>();
      ASSERT_NE(login, nullptr);
      login->keyField()->setText(QStringLiteral("secret"));
      renderPng(w.window.get(), c.size, pictureName("server_admin", "login", c.language, c.dark, c.size));
    }
    AdminWindow w({.language = c.language, .dark = c.dark, .size = c.size});
    auto* panel = w.openPanel<AdminPanelScreen>();
    ASSERT_NE(panel, nullptr);
    // Both queues load when the panel opens, whichever tab is in front, so this one wait also
    // covers the shops tab selected below.
    ASSERT_TRUE(w.waitFor(
        [&] { return panel->adsQueue()->loadsFinished() >= 1 && panel->shopsQueue()->loadsFinished() >= 1; }));
    ASSERT_TRUE(w.waitForPictures());
    EXPECT_EQ(panel->adsQueue()->shown(), QStringLiteral("list"));
    renderPng(w.window.get(), c.size, pictureName("server_admin", "ads", c.language, c.dark, c.size));
    panel->selectTab(1);
    ASSERT_TRUE(w.waitForPictures());
    EXPECT_EQ(panel->shopsQueue()->shown(), QStringLiteral("list"));
    renderPng(w.window.get(), c.size, pictureName("server_admin", "shops", c.language, c.dark, c.size));
    w.tap(panel->shopsQueue()->segments()->segment(1));
    // Load one was the waiting shops, load two is the closing requests; rendering earlier could
    // picture the previous segment.
    ASSERT_TRUE(w.waitFor([&] { return panel->shopsQueue()->loadsFinished() >= 2; }));
    ASSERT_TRUE(w.waitForPictures());
    renderPng(w.window.get(), c.size, pictureName("server_admin", "closing", c.language, c.dark, c.size));
    panel->selectTab(2);
    ASSERT_TRUE(w.waitFor([&] { return panel->usersList()->customers().size() == 4u; }));
    renderPng(w.window.get(), c.size, pictureName("server_admin", "users", c.language, c.dark, c.size));
  }
}

TEST(AdminPictures, TheReasonDialogAndTheEmptyAndFailedStates) {
  for (const char* language : {"uz", "ru", "en"}) {
    for (bool dark : {false, true}) {
      const QSize size(380, 760);
      // One window gives both states: the scripted 503 fails the ads, while a server without the
      // moderation records has no waiting shop and leaves the second tab empty.
      AdminWindow w({.language = language, .dark = dark, .size = size, .moderation = false});
      w.server.script("GET", QStringLiteral("/v1/admin/ads"), {.status = 503, .body = "{}"});
      auto* panel = w.openPanel<AdminPanelScreen>();
      ASSERT_NE(panel, nullptr);
      ASSERT_TRUE(w.waitFor(
          [&] { return panel->adsQueue()->loadsFinished() >= 1 && panel->shopsQueue()->loadsFinished() >= 1; }));
      EXPECT_EQ(panel->adsQueue()->shown(), QStringLiteral("failure"));
      renderPng(w.window.get(), size, pictureName("server_admin", "failed", language, dark, size));
      panel->selectTab(1);
      w.settle();
      EXPECT_EQ(panel->shopsQueue()->shown(), QStringLiteral("empty"));
      auto* empty = panel->shopsQueue()->findChild<QWidget*>(QStringLiteral("empty"));
      ASSERT_NE(empty, nullptr);
      EXPECT_EQ(empty->findChild<QLabel*>(QStringLiteral("title"))->text(),
                Strings(QString::fromLatin1(language)).t(u"admin_no_pending"));
      renderPng(w.window.get(), size, pictureName("server_admin", "empty", language, dark, size));
      // A refusal asks for its reason first, so a default Ad is enough to bring up the dialog,
      // which is pictured and never confirmed.
      w.run(panel->adsQueue()->decide(Ad{}, false));
      ASSERT_NE(w.topModal(), nullptr);
      w.topModal()->findChild<QLineEdit*>(QStringLiteral("reason"))->setText(QStringLiteral("Rasm xira"));
      renderPng(w.window.get(), size, pictureName("server_admin", "reason", language, dark, size));
    }
  }
}

// A key the server no longer takes: the panel stays, each queue shows the server's words.
TEST(AdminPictures, ARefusedKeyInPlaceOfTheQueues) {
  for (const PictureCase& c : pictureCases(QSize(480, 800), QSize(1280, 800))) {
    // Any stored key opens the panel without a login; the refusal comes with the loads, and a
    // refused load still counts as finished.
    AdminWindow w({.language = c.language, .dark = c.dark, .size = c.size, .storedKey = QStringLiteral("revoked")});
    auto* panel = w.openPanel<AdminPanelScreen>();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(w.waitFor(
        [&] { return panel->adsQueue()->loadsFinished() >= 1 && panel->shopsQueue()->loadsFinished() >= 1; }));
    EXPECT_EQ(panel->adsQueue()->shown(), QStringLiteral("failure"));
    EXPECT_EQ(panel->adsQueue()->state()->failureText(),
              Strings(QString::fromLatin1(c.language)).t(u"api_ADMIN_KEY_INVALID"));
    renderPng(w.window.get(), c.size, pictureName("server_admin", "key_refused", c.language, c.dark, c.size));
  }
}

}  // namespace
}  // namespace norvel::testing
