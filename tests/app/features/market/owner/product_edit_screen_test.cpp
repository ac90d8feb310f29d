/*
 * Drives the product editor by taps, keys and direct calls, then judges it by the requests the
 * loopback server received and by what the form shows. Files to pick are queued in pickedMedia
 * before the tap that asks for them, and scripted server answers are set before the request they
 * are meant for. A successful save or delete is recognised by the editor no longer being the
 * navigator's top page. Where nothing may be sent, the tests let the window settle first, so that
 * a stray request would have had time to appear.
 */
#include "app/features/market/product_edit_screen.h"

#include "app/features/market/owner_widgets.h"
#include "app/routes/business.h"
#include "app/widgets/settings_row.h"
#include "owner_window.h"
#include "support/mp4_clip.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace norvel::testing::product_edit_screen_test {
namespace {

using Json = nlohmann::ordered_json;

// New products are posted here; edits and deletions go to a path with the product's own id.
const QString kAdd = QStringLiteral("/v1/market/me/shops/shop-mine/products");

// Gives a copy of the seeded product as the server has it, so a test can change it without
// touching the server. The loop binds to a member of the temporary Shop, which keeps the whole
// Shop alive until the loop ends. If the product is missing, the failure is recorded and an empty
// Product returned, so the calling test still runs on.
Product honey(OwnerWindow& w) {
  for (const Product& product : w.ownShop().products) {
    if (product.id == u"p-honey") return product;
  }
  ADD_FAILURE() << "no honey";
  return {};
}

// Without a product the form creates one; with a product it edits that one. The null check only
// records a failure, as a function that returns a value cannot use ASSERT, so callers go on to use
// the pointer either way.
ProductEditScreen* openEditor(OwnerWindow& w, std::optional<Product> product = std::nullopt) {
  auto* screen =
      w.open<ProductEditScreen>(routes::business::ProductEdit{.shopId = QStringLiteral("shop-mine"), .product = product});
  EXPECT_NE(screen, nullptr);
  return screen;
}

// Sets the whole text at once instead of pressing keys, which is how spaces such as those in "
// 99000 " get into a number field. The digits-only test uses real key presses for that reason.
void type(ProductEditScreen* screen, const char* name, const char* text) {
  screen->field(QString::fromLatin1(name))->setText(QString::fromUtf8(text));
}

TEST(ProductEditor, ANewProductIsSentAsTyped) {
  struct Case {
    const char* price;
    const char* oldPrice;
    const char* stock;
    Json sentOld;
    std::int64_t sentStock;
  };
  // An old price that is empty or "0" is sent as null, and an empty stock as 0. In the last row
  // the spaces are trimmed, so " 120000 " and " 3 " arrive as the numbers 120000 and 3.
  const Case cases[] = {
      {"99000", "", "", nullptr, 0},
      {"99000", "0", "5", nullptr, 5},
      {"99000", "120000", "12", 120000, 12},
      {" 99000 ", " 120000 ", " 3 ", 120000, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.price) + "|" + c.oldPrice + "|" + c.stock);
    OwnerWindow w;
    ProductEditScreen* screen = openEditor(w);
    EXPECT_EQ(screen->field(QStringLiteral("initial_stock"))->text(), QStringLiteral("0"));
    type(screen, "title", "  Linden honey ");
    type(screen, "price", c.price);
    type(screen, "old_price", c.oldPrice);
    type(screen, "initial_stock", c.stock);
    type(screen, "sku", " LND-1 ");
    type(screen, "description", " Light and floral. ");
    screen->categoryBox()->setCurrentIndex(9);
    // QComboBox emits activated only when a user picks an entry, not on setCurrentIndex, so the
    // signal is sent by hand to stand for the user's choice. Entry 9 is the one sent as "food".
    Q_EMIT screen->categoryBox()->activated(9);
    w.tap(screen->saveButton());
    ASSERT_TRUE(w.waitFor([&] { return w.navigator->top() != screen; }));
    const auto sent = w.requests("POST", kAdd);
    ASSERT_EQ(sent.size(), 1u);
    // Json is the ordered kind, so the comparison covers the order of the keys as well as their
    // values. A missing old price must still be present as null; leaving the key out would fail.
    const Json expected{
        {"title", "Linden honey"},     {"description", "Light and floral."}, {"category", "food"},     {"sku", "LND-1"},
        {"price_uzs", 99000},          {"old_price_uzs", c.sentOld},         {"media", Json::array()}, {"active", true},
        {"initial_stock", c.sentStock}};
    EXPECT_EQ(sent[0].json(), expected);
  }
}

TEST(ProductEditor, TitleAndPriceAreRequired) {
  struct Case {
    const char* title;
    const char* price;
    bool titleRefused;
    bool priceRefused;
  };
  // Spaces alone count as no title: in the second row the price 1000 is accepted and only the
  // title is refused. The first row shows that both errors appear together, not one after the
  // other.
  const Case cases[] = {{"", "", true, true}, {"   ", "1000", true, false}, {"Honey", "", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.title) + "|" + c.price);
    OwnerWindow w;
    ProductEditScreen* screen = openEditor(w);
    type(screen, "title", c.title);
    type(screen, "price", c.price);
    w.tap(screen->saveButton());
    w.settle();
    EXPECT_EQ(screen->field(QStringLiteral("title"))->error().has_value(), c.titleRefused);
    EXPECT_EQ(screen->field(QStringLiteral("price"))->error().has_value(), c.priceRefused);
    EXPECT_TRUE(w.requests("POST", kAdd).empty());
    EXPECT_EQ(w.navigator->top(), screen);
  }
}

TEST(ProductEditor, PricesTakeDigitsOnlyAndNoMoreThanEleven) {
  OwnerWindow w;
  ProductEditScreen* screen = openEditor(w);
  for (const char* name : {"price", "old_price", "initial_stock"}) {
    SCOPED_TRACE(name);
    QLineEdit* line = screen->field(QString::fromLatin1(name))->line();
    // The stock field starts with "0", which would otherwise take up one of the eleven places.
    line->clear();
    line->setFocus();
    // The letter, dash, dot and space are dropped, which leaves the fourteen digits
    // 12345678901234; the field stops after eleven, at 12345678901.
    QTest::keyClicks(line, QStringLiteral("12a-3.4 5678901234"));
    EXPECT_EQ(line->text(), QStringLiteral("12345678901"));
  }
}

TEST(ProductEditor, EditingSendsNoInitialStockAndKeepsAnUnknownCategory) {
  OwnerWindow w;
  Product product = honey(w);
  // This category is not in the box's list, so the box shows no selection (index -1). The
  // product's own value must still go back to the server, or saving any other change would lose
  // it.
  product.category = QStringLiteral("bee-products");
  ProductEditScreen* screen = openEditor(w, product);
  EXPECT_EQ(screen->field(QStringLiteral("initial_stock")), nullptr);
  EXPECT_EQ(screen->categoryBox()->currentIndex(), -1);
  EXPECT_EQ(screen->field(QStringLiteral("old_price"))->text(), QStringLiteral("1500000"));
  ASSERT_EQ(screen->slots().size(), 1u);
  // The seeded product is active, so one tap switches it off and the body must say false.
  w.tap(screen->activeRow());
  w.tap(screen->saveButton());
  ASSERT_TRUE(w.waitFor([&] { return w.navigator->top() != screen; }));
  const auto sent = w.requests("PUT", QStringLiteral("/v1/market/me/products/p-honey"));
  ASSERT_EQ(sent.size(), 1u);
  const Json body = sent[0].json();
  EXPECT_FALSE(body.contains("initial_stock"));
  EXPECT_EQ(body["category"], "bee-products");
  EXPECT_EQ(body["active"], false);
  EXPECT_EQ(body["media"], Json::array({product.media[0].toJson()}));
}

TEST(ProductEditor, AFailedSaveKeepsTheFormAndSaysWhyWhereItBelongs) {
  struct Case {
    const char* code;
    const char* where;
  };
  // The error's place depends on its code: the product limit concerns the whole save, a missing
  // medium concerns the gallery. Both also appear as a toast.
  const Case cases[] = {{"PRODUCT_LIMIT_REACHED", "save_error"}, {"MEDIA_NOT_FOUND", "media_error"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    OwnerWindow w;
    // The code is spliced between two raw strings, giving for example
    // {"detail":{"code":"MEDIA_NOT_FOUND"}}.
    w.server.script("POST", kAdd, {409, QByteArray(R"({"detail":{"code":")") + c.code + R"("}})"});
    ProductEditScreen* screen = openEditor(w);
    type(screen, "title", "Linden honey");
    type(screen, "price", "99000");
    type(screen, "description", "Light and floral.");
    w.tap(screen->saveButton());
    // The server records the request before the form has its answer, so the wait also needs
    // saving() to be over before the error is looked for.
    ASSERT_TRUE(w.waitFor([&] { return !w.requests("POST", kAdd).empty() && !screen->saving(); }));
    const QString text = w.t(QString(QStringLiteral("api_") + QString::fromLatin1(c.code)));
    EXPECT_EQ(w.navigator->top(), screen);
    EXPECT_EQ(w.toast(), text);
    auto* label = screen->findChild<QLabel*>(QString::fromLatin1(c.where));
    EXPECT_TRUE(label->isVisibleTo(screen));
    EXPECT_EQ(label->text(), text);
    EXPECT_EQ(screen->field(QStringLiteral("title"))->text(), QStringLiteral("Linden honey"));
    EXPECT_EQ(screen->field(QStringLiteral("description"))->text(), QStringLiteral("Light and floral."));
    EXPECT_TRUE(screen->saveButton()->isEnabled());
  }
}

TEST(ProductEditor, ASecondPressWhileSavingAddsNoSecondProduct) {
  OwnerWindow w;
  ProductEditScreen* screen = openEditor(w);
  type(screen, "title", "Linden honey");
  type(screen, "price", "99000");
  spawn(screen->save(), "first");
  // The second call comes before the test waits for any answer, so it meets a save still in
  // progress. It goes to save() directly because the disabled button would swallow a second tap.
  spawn(screen->save(), "second");
  EXPECT_FALSE(screen->saveButton()->isEnabled());
  ASSERT_TRUE(w.waitFor([&] { return w.navigator->top() != screen; }));
  w.settle();
  EXPECT_EQ(w.requests("POST", kAdd).size(), 1u);
}

TEST(ProductEditor, PickedFilesAreCheckedHereBeforeTheyGoUp) {
  OwnerWindow w;
  ProductEditScreen* screen = openEditor(w);
  auto tap = [&](const char* tile) { w.tap(screen->findChild<QWidget*>(QString::fromLatin1(tile))); };
  // Nothing that is no picture leaves as a photo; a text is no video either.
  w.pickedMedia = {{w.file(QStringLiteral("photo.jpg"), "#!/bin/sh\nrm -rf ~\n")}};
  tap("add_photo");
  EXPECT_EQ(w.toast(), w.t(u"api_MEDIA_TYPE_NOT_SUPPORTED"));
  w.pickedMedia = {{w.file(QStringLiteral("clip.mp4"), "just text")}};
  tap("add_video");
  EXPECT_EQ(w.toast(), w.t(u"api_MEDIA_TYPE_NOT_SUPPORTED"));
  // The file is only a few dozen bytes long, so it is refused for the 9000 × 9000 pixels in its
  // header, not for its length on disk.
  w.pickedMedia = {{w.hugePicture(QStringLiteral("huge.png"))}};
  tap("add_photo");
  EXPECT_EQ(w.toast(), w.t(u"api_FILE_TOO_LARGE"));
  w.settle();
  EXPECT_EQ(w.uploads(), 0);
  EXPECT_TRUE(screen->slots().empty());

  // A wide picture goes up scaled down; the video as it is.
  w.pickedMedia = {{w.picture(QStringLiteral("wide.png"), QSize(3200, 1000))}, {w.video(QStringLiteral("tour.mp4"))}};
  tap("add_photo");
  tap("add_video");
  // The video's length is read by the media module, whose first start in a process may build
  // the media framework's plug-in registry: on a loaded machine that takes seconds.
  ASSERT_TRUE(w.waitFor([&] { return screen->slots().size() == 2u && !screen->uploading(); }, 30000));
  ASSERT_EQ(w.uploads(), 2);
  // The photo picker took as many as there were places; the video picker offered MP4 only.
  EXPECT_EQ(w.pictureLimits.back(), ProductEditScreen::kMaxMedia);
  EXPECT_EQ(w.videoTypes.back(), QStringList{QStringLiteral("video/mp4")});
  // The stored bytes are fetched back by the slot's address, so the width is that of the uploaded
  // picture: 3200 pixels halved to 1600.
  const std::optional<QByteArray> stored = w.server.media(screen->slots()[0].item->url);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(QImage::fromData(*stored).width(), 1600);
  EXPECT_FALSE(screen->slots()[0].isVideo);
  EXPECT_TRUE(screen->slots()[1].isVideo);
}

// The length is read here before anything goes up: a video of more than a minute is refused
// with the limit's words and takes no place; one of a minute or less goes up.
TEST(ProductEditor, AVideoLongerThanAMinuteNeverGoesUp) {
  struct Case {
    int seconds;
    bool goesUp;
  };
  // 61 seconds is just over the limit and 5 well under it. The clips are really generated at that
  // length, since the form reads the length from the file and not from its name.
  for (const Case c : {Case{61, false}, Case{5, true}}) {
    SCOPED_TRACE(c.seconds);
    OwnerWindow w;
    ProductEditScreen* screen = openEditor(w);
    const QString clip = w.files.filePath(QStringLiteral("clip-%1.mp4").arg(c.seconds));
    ASSERT_TRUE(test::makeMp4Clip(clip, c.seconds));
    w.pickedMedia = {{clip}};
    w.tap(screen->findChild<QWidget*>(QStringLiteral("add_video")));
    if (c.goesUp) {
      ASSERT_TRUE(w.waitFor([&] { return screen->slots().size() == 1u && !screen->uploading(); }));
      EXPECT_EQ(w.uploads(), 1);
      EXPECT_TRUE(screen->slots()[0].isVideo);
    } else {
      // Reading the length takes time, so the toast is polled for. Each toast() call also moves
      // the test clock past the snack bar's exit time, letting a waiting toast come forward.
      ASSERT_TRUE(w.waitFor([&] { return !w.toast().isEmpty(); }, 8000));
      EXPECT_EQ(w.toast(), w.t(u"ad_spec_video_limit"));
      w.settle();
      EXPECT_EQ(w.uploads(), 0);
      EXPECT_TRUE(screen->slots().empty());
    }
  }
}

TEST(ProductEditor, AFailedUploadTakesItsPlaceAway) {
  OwnerWindow w;
  ProductEditScreen* screen = openEditor(w);
  // The refusal is held back, so the form is seen while it uploads however fast the machine is.
  w.server.script("POST", QStringLiteral("/v1/media"),
                  {.status = 415, .body = R"({"detail":{"code":"MEDIA_TYPE_NOT_SUPPORTED"}})", .holdMs = 300});
  // Two pictures come from one pick, but the script answers just one upload with the refusal. The
  // other is stored, so two uploads must leave one slot, and the counter ends at 1/10.
  w.pickedMedia = {{w.picture(QStringLiteral("a.png")), w.picture(QStringLiteral("b.png"))}};
  w.tap(screen->findChild<QWidget*>(QStringLiteral("add_photo")));
  // Checked right after the tap with no waiting, while the held answer keeps the upload open.
  EXPECT_TRUE(screen->uploading());
  EXPECT_FALSE(screen->saveButton()->isEnabled());
  EXPECT_EQ(screen->saveButton()->label(), w.t(u"uploading"));
  ASSERT_TRUE(w.waitFor([&] { return w.uploads() == 2 && !screen->uploading(); }));
  EXPECT_EQ(w.toast(), w.t(u"api_MEDIA_TYPE_NOT_SUPPORTED"));
  ASSERT_EQ(screen->slots().size(), 1u);
  EXPECT_TRUE(screen->slots()[0].item.has_value());
  EXPECT_EQ(screen->saveButton()->label(), w.t(u"done"));
  EXPECT_EQ(screen->mediaCounter()->text(), w.t(u"product_media_hint") + QStringLiteral("  1/10"));
}

TEST(ProductEditor, TheGalleryHoldsTenAndTheCoverIsTheFirstPhoto) {
  OwnerWindow w;
  Product product = honey(w);
  product.media.clear();
  product.media.push_back(MediaItem{true, QStringLiteral("https://youtu.be/dQw4w9WgXcQ")});
  // One video and eight photos fill nine of the ten places, with the video deliberately in front.
  for (int i = 0; i < 8; ++i) product.media.push_back(MediaItem{false, QStringLiteral("/media/p%1.png").arg(i)});
  ProductEditScreen* screen = openEditor(w, product);
  ASSERT_EQ(screen->slots().size(), 9u);
  // A video in front is no cover.
  EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("cover_strip")), nullptr);

  // With one place left only the first of the picked photos goes up.
  w.pickedMedia = {
      {w.picture(QStringLiteral("a.png")), w.picture(QStringLiteral("b.png")), w.picture(QStringLiteral("c.png"))}};
  // The fake picker records the limit but still hands over all three files, so the form itself has
  // to cut them down to the one free place.
  w.tap(screen->findChild<QWidget*>(QStringLiteral("add_photo")));
  EXPECT_EQ(w.pictureLimits.back(), 1) << "one place: the picker takes one";
  // The counter already says 10/10 during the upload: a place is taken when the upload starts, not
  // when it ends.
  EXPECT_EQ(screen->mediaCounter()->text(), w.t(u"product_media_hint") + QStringLiteral("  10/10"));
  ASSERT_TRUE(w.waitFor([&] { return !screen->uploading(); }));
  EXPECT_EQ(w.uploads(), 1);
  ASSERT_EQ(screen->slots().size(), 10u);
  for (const char* tile : {"add_photo", "add_video"}) {
    EXPECT_FALSE(screen->findChild<QWidget*>(QString::fromLatin1(tile))->isEnabled()) << tile;
  }
  const int asked = w.picksAsked;
  // Calling the methods directly gets past the disabled tiles and shows that they refuse a full
  // gallery themselves, before a picker opens.
  spawn(screen->addPhotos(), "full");
  spawn(screen->addVideo(), "full");
  w.settle();
  EXPECT_EQ(w.picksAsked, asked);

  // A photo made the cover moves to the front and carries the strip.
  const int photo = screen->slots()[3].key;
  const QString url = screen->slots()[3].item->url;
  // Slots are addressed by key because positions change: the photo moves from place 3 to 0 and
  // pushes the video to 1. The same key still finds the photo for removeSlot further down.
  screen->makeCover(photo);
  w.settle();
  EXPECT_EQ(screen->slots()[0].item->url, url);
  EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("cover_strip")), nullptr);
  // The video cannot be made the cover.
  const int video = screen->slots()[1].key;
  screen->makeCover(video);
  EXPECT_EQ(screen->slots()[0].item->url, url);
  screen->removeSlot(photo);
  EXPECT_EQ(screen->slots().size(), 9u);
  EXPECT_TRUE(screen->findChild<QWidget*>(QStringLiteral("add_photo"))->isEnabled());
}

TEST(ProductEditor, DeletingAsksFirstAndClosesOnlyOnceTheServerAgreed) {
  OwnerWindow w;
  ProductEditScreen* screen = openEditor(w, honey(w));
  const QString path = QStringLiteral("/v1/market/me/products/p-honey");
  w.tap(screen->deleteButton());
  ASSERT_TRUE(w.navigator->topIsModal());
  // Leaving the dialog without choosing counts as a no, so no DELETE may go out.
  w.navigator->maybePop();
  w.settle();
  EXPECT_TRUE(w.requests("DELETE", path).empty());

  w.server.script("DELETE", path, {500, R"({"detail":"down"})"});
  w.tap(screen->deleteButton());
  ASSERT_TRUE(w.navigator->topIsModal());
  auto buttons = w.navigator->top()->findChildren<QPushButton*>();
  ASSERT_FALSE(buttons.empty());
  // The dialog's last button is the one that confirms.
  w.tap(buttons.back());
  ASSERT_TRUE(
      w.waitFor([&] { return w.requests("DELETE", path).size() == 1u && screen->deleteButton()->isEnabled(); }));
  EXPECT_EQ(w.navigator->top(), screen);

  w.tap(screen->deleteButton());
  // The buttons are looked up again because this is a new dialog; the earlier pointers belong to
  // the one already closed.
  buttons = w.navigator->top()->findChildren<QPushButton*>();
  w.tap(buttons.back());
  ASSERT_TRUE(w.waitFor([&] { return w.navigator->top() != screen; }));
  // One request that failed and one that was accepted. The dismissed dialog added none.
  EXPECT_EQ(w.requests("DELETE", path).size(), 2u);
}

}  // namespace
}  // namespace norvel::testing::product_edit_screen_test
