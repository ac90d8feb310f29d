/*
 * Fills in the shop editor, saves, and compares the JSON the loopback server received with what
 * was typed, for new shops and for existing ones. Logos come from the pickedImages queue, which
 * has to be filled before the pick button is tapped; the upload goes out on its own, and the shop
 * learns of it only with the next save. Failures are scripted on the server beforehand, and the
 * form must then stay open with its contents. The editor leaves the top of the navigator once a
 * save succeeds.
 */
#include "app/features/market/shop_edit_screen.h"

#include "app/features/market/owner_widgets.h"
#include "app/routes/business.h"
#include "app/widgets/destinations.h"
#include "owner_window.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace norvel::testing {
namespace {

using Json = nlohmann::ordered_json;

const QString kShops = QStringLiteral("/v1/market/me/shops");

// No shop means the form creates one. The result is not checked here, so it is null if the page on
// top is no ShopEditScreen.
ShopEditScreen* openEditor(OwnerWindow& w, std::optional<Shop> shop = std::nullopt) {
  return w.open<ShopEditScreen>(routes::business::ShopEdit{shop});
}

TEST(ShopEditor, TheDraftIsWhatTheFieldsSayTrimmed) {
  struct Case {
    const char* name;
    const char* telegram;
    // The field whose error stops the save, or none.
    const char* refusedField;
    const char* sentName;
    const char* sentTelegram;
  };
  // Both fields are trimmed and one leading @ is dropped, so "  @tea_house " is sent as
  // "tea_house". Four letters ("abcd") pass while three ("tea") do not; an @ further in, a slash
  // or an underscore at the end is refused too. Rows with a refused field leave the sent values
  // empty, as nothing is sent.
  const Case cases[] = {
      {"", "", "name", "", ""},
      {"   ", "", "name", "", ""},
      {"  Tea House  ", "  @tea_house ", nullptr, "Tea House", "tea_house"},
      {"Tea", "plain", nullptr, "Tea", "plain"},
      {"Tea", "abcd", nullptr, "Tea", "abcd"},
      // Names the network refuses would never become a link to the shop's chat.
      {"Tea", "tea@house@", "telegram", "", ""},
      {"Tea", "tea", "telegram", "", ""},
      {"Tea", "t.me/tea_house", "telegram", "", ""},
      {"Tea", "tea_house_", "telegram", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + std::string("|") + c.telegram);
    // The hub's region is set here because the form offers no typed region in this test, yet the
    // body must carry "Samarqand".
    OwnerWindow w({.region = QStringLiteral("Samarqand")});
    ShopEditScreen* screen = openEditor(w);
    ASSERT_NE(screen, nullptr);
    screen->nameField()->setText(QString::fromUtf8(c.name));
    screen->telegramField()->setText(QString::fromUtf8(c.telegram));
    screen->phoneField()->setText(QStringLiteral(" +998 90 000 00 00 "));
    w.tap(screen->saveButton());
    if (c.refusedField) {
      if (std::string(c.refusedField) == "name") {
        EXPECT_EQ(screen->nameField()->error(), w.t(u"field_required"));
      } else {
        EXPECT_EQ(screen->nameField()->error(), std::nullopt);
        EXPECT_EQ(screen->telegramField()->error(), w.t(u"shop_telegram_invalid"));
        // A refused name stays in the field exactly as typed, so the user can correct it.
        EXPECT_EQ(screen->telegramField()->text(), QString::fromUtf8(c.telegram));
      }
      w.settle();
      EXPECT_TRUE(w.requests("POST", kShops).empty());
      EXPECT_EQ(w.navigator->top(), screen);
      continue;
    }
    ASSERT_TRUE(w.waitFor([&] { return !w.requests("POST", kShops).empty() && w.navigator->top() != screen; }));
    const Json body = w.requests("POST", kShops)[0].json();
    // Every key, in the server's order; a new shop takes the hub's region and has no logo.
    const Json expected{{"name", c.sentName},           {"description", ""},          {"region", "Samarqand"},
                        {"phone", "+998 90 000 00 00"}, {"telegram", c.sentTelegram}, {"logo_url", ""}};
    EXPECT_EQ(body, expected);
  }
}

TEST(ShopEditor, AFailedSaveKeepsEverythingTypedAndSaysWhy) {
  OwnerWindow w;
  w.server.script("POST", kShops, {409, R"({"detail":{"code":"SHOP_LIMIT_REACHED"}})"});
  // The outer optional is filled when the editor closes, the inner one only if it closed with a
  // saved shop. Shared ownership lets the coroutine write its result even if the test has already
  // returned on a failed ASSERT.
  auto editing = std::make_shared<std::optional<std::optional<Shop>>>();
  // The lambda captures nothing and takes its values as parameters, which are kept in the
  // coroutine's frame. Captures would live in the temporary lambda, which is gone before the
  // coroutine resumes.
  spawn(
      [](OwnerWindow* w, auto result) -> QCoro::Task<void> {
        auto opening = open(w->navigator, routes::business::ShopEdit{});
        *result = co_await opening;
      }(&w, editing),
      "shop editor");
  w.settle();
  auto* screen = dynamic_cast<ShopEditScreen*>(w.navigator->top());
  ASSERT_NE(screen, nullptr);
  screen->nameField()->setText(QStringLiteral("Tea House"));
  screen->descriptionField()->setText(QStringLiteral("Green and black tea"));
  w.tap(screen->saveButton());
  ASSERT_TRUE(w.waitFor([&] { return !screen->saving(); }));
  EXPECT_EQ(w.navigator->top(), screen);
  EXPECT_EQ(screen->nameField()->text(), QStringLiteral("Tea House"));
  EXPECT_EQ(screen->descriptionField()->text(), QStringLiteral("Green and black tea"));
  EXPECT_EQ(w.toast(), w.t(u"api_SHOP_LIMIT_REACHED"));
  auto* error = screen->findChild<QLabel*>(QStringLiteral("save_error"));
  EXPECT_TRUE(error->isVisibleTo(screen));
  EXPECT_EQ(error->text(), w.t(u"api_SHOP_LIMIT_REACHED"));
  EXPECT_TRUE(screen->saveButton()->isEnabled());
  // The caller that opened the editor must still be waiting: a failed save gives it no result.
  EXPECT_FALSE(editing->has_value());

  // Saving again sends the same draft and gives the saved shop.
  w.tap(screen->saveButton());
  ASSERT_TRUE(w.waitFor([&] { return editing->has_value(); }));
  ASSERT_TRUE(editing->value().has_value());
  const Shop* saved = &*editing->value();
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->name, QStringLiteral("Tea House"));
  const auto sent = w.requests("POST", kShops);
  ASSERT_EQ(sent.size(), 2u);
  // The refusal applied to the first request only, so the second is accepted. Equal bodies show
  // that the failure changed nothing in the draft.
  EXPECT_EQ(sent[0].json(), sent[1].json());
}

TEST(ShopEditor, ASecondPressWhileSavingSendsNothingMore) {
  OwnerWindow w;
  ShopEditScreen* screen = openEditor(w);
  screen->nameField()->setText(QStringLiteral("Tea House"));
  // Both presses land before any answer can.
  spawn(screen->save(), "first");
  // A direct call, because the button is disabled by now and a tap would prove nothing about
  // save() itself.
  spawn(screen->save(), "second");
  EXPECT_TRUE(screen->saving());
  EXPECT_FALSE(screen->saveButton()->isEnabled());
  ASSERT_TRUE(w.waitFor([&] { return w.navigator->top() != screen; }));
  w.settle();
  EXPECT_EQ(w.requests("POST", kShops).size(), 1u);
}

TEST(ShopEditor, EditingKeepsTheShopsRegionAndItsFields) {
  // The hub's region differs from the shop's on purpose: only a new shop takes the hub's, and an
  // edited one must not be moved to "Buxoro".
  OwnerWindow w({.region = QStringLiteral("Buxoro")});
  std::optional<Shop> shop = w.ownShop(QStringLiteral("shop-mine-2"));
  // Changes the test's copy only, so the server first hears of this region when the form sends it.
  shop->region = QStringLiteral("Qoraqalpog'iston Respublikasi (eski)");
  ShopEditScreen* screen = openEditor(w, *shop);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->nameField()->text(), QStringLiteral("Anvar Crafts"));
  // A region outside the list shows as it is and goes back unchanged.
  EXPECT_EQ(screen->regionBox()->currentText(), shop->region);
  screen->nameField()->setText(QStringLiteral("Anvar Crafts & Co"));
  w.tap(screen->saveButton());
  const QString path = kShops + QStringLiteral("/shop-mine-2");
  ASSERT_TRUE(w.waitFor([&] { return !w.requests("PUT", path).empty(); }));
  const Json body = w.requests("PUT", path)[0].json();
  EXPECT_EQ(body["name"], "Anvar Crafts & Co");
  EXPECT_EQ(body["region"], shop->region.toStdString());
  // This field was never touched, so it has to come back as the shop had it.
  EXPECT_EQ(body["telegram"], "velq_shop");
}

TEST(ShopEditor, TheLogoIsCheckedBeforeItGoesUpAndReachesTheShopWhenSaved) {
  OwnerWindow w;
  ShopEditScreen* screen = openEditor(w);
  screen->nameField()->setText(QStringLiteral("Tea House"));
  // The name says PNG but the content is SVG text, so a check by file extension would let it
  // through.
  w.pickedImages = {w.file(QStringLiteral("logo.png"), "<svg onload=alert(1)>")};
  w.tap(screen->findChild<QPushButton*>(QStringLiteral("pick_logo")));
  EXPECT_EQ(w.toast(), w.t(u"api_MEDIA_TYPE_NOT_SUPPORTED"));
  EXPECT_EQ(w.uploads(), 0);
  EXPECT_FALSE(screen->uploadProgress().has_value());

  w.pickedImages = {w.picture(QStringLiteral("logo.png"))};
  w.tap(screen->findChild<QPushButton*>(QStringLiteral("pick_logo")));
  ASSERT_TRUE(w.waitFor([&] { return !screen->uploadProgress().has_value(); }));
  EXPECT_EQ(w.uploads(), 1);
  EXPECT_TRUE(screen->logo().startsWith(QStringLiteral("/media/")));
  // Uploading stores the picture but creates no shop; that waits for the save.
  EXPECT_TRUE(w.requests("POST", kShops).empty());
  // Copied before the tap, since a successful save closes the page and the screen should not be
  // read after that.
  const std::string logo = screen->logo().toStdString();
  w.tap(screen->saveButton());
  ASSERT_TRUE(w.waitFor([&] { return !w.requests("POST", kShops).empty(); }));
  EXPECT_EQ(w.requests("POST", kShops)[0].json()["logo_url"], logo);
}

TEST(ShopEditor, NothingIsSavedWhileTheLogoGoesUp) {
  OwnerWindow w;
  ShopEditScreen* screen = openEditor(w);
  screen->nameField()->setText(QStringLiteral("Tea House"));
  w.server.setNeverAnswer(true);
  // A second picture is queued so that a wrongly started second pick would find a file and go on,
  // and not end quietly on an empty queue.
  w.pickedImages = {w.picture(QStringLiteral("logo.png")), w.picture(QStringLiteral("second.png"))};
  w.tap(screen->findChild<QPushButton*>(QStringLiteral("pick_logo")));
  ASSERT_TRUE(screen->uploadProgress().has_value());
  EXPECT_FALSE(screen->saveButton()->isEnabled());
  EXPECT_FALSE(screen->findChild<QPushButton*>(QStringLiteral("pick_logo"))->isEnabled());
  // Neither a save nor a second logo starts meanwhile.
  spawn(screen->save(), "save during upload");
  spawn(screen->pickLogo(), "second logo");
  w.settle();
  // The count covers the tap and the direct call together, so 1 means that pickLogo() returned
  // before asking for a file.
  EXPECT_EQ(w.picksAsked, 1);
  EXPECT_FALSE(screen->saving());
  EXPECT_TRUE(w.requests("POST", kShops).empty());
}

TEST(ShopEditor, AFailedLogoUploadKeepsThePreviousLogo) {
  OwnerWindow w;
  std::optional<Shop> shop = w.ownShop();
  ShopEditScreen* screen = openEditor(w, *shop);
  w.server.script("POST", QStringLiteral("/v1/media"), {413, R"({"detail":{"code":"FILE_TOO_LARGE"}})"});
  w.pickedImages = {w.picture(QStringLiteral("logo.png"))};
  w.tap(screen->findChild<QPushButton*>(QStringLiteral("pick_logo")));
  ASSERT_TRUE(w.waitFor([&] { return !screen->uploadProgress().has_value(); }));
  EXPECT_EQ(w.toast(), w.t(u"api_FILE_TOO_LARGE"));
  // The old address is replaced only by a successful upload, so saving after this failure would
  // still send the shop's present logo.
  EXPECT_EQ(screen->logo(), shop->logoUrl);
}

}  // namespace
}  // namespace norvel::testing
