/*
 * Runs the ad creation page and the ad payment page in a window against a scripted server, from
 * filling in the form to sending the receipt or cancelling the ad. The fixture holds the window
 * and a folder for files, and its helpers open a page or bring an ad into being through the form.
 * Tests decide what the pickers hand over and what the server answers, tap the page's buttons, and
 * then compare what the page shows with the requests the server recorded. Answers arrive on the
 * real event loop, while time-outs and the life of a toast are passed by moving the window's
 * clock.
 */
#include "app/features/business/business_widgets.h"
#include "app/features/business/hub_region.h"
#include "app/features/market/ad_create_screen.h"
#include "app/features/market/ad_payment_screen.h"
#include "app/features/market/market_views.h"
#include "app/routes/business.h"
#include "app/widgets/platform_services.h"
#include "market_window.h"
#include "support/mp4_clip.h"

#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>

namespace norvel::testing {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// The path is taken by value and so lives in the coroutine's own frame; the picker functions below
// can return this task without keeping anything alive for it.
QCoro::Task<std::optional<QString>> answerPath(std::optional<QString> path) { co_return path; }

struct Ads : ::testing::Test {
  BusinessWindow w{marketOptions({.region = QStringLiteral("Samarqand")})};
  QTemporaryDir files;

  // A picture file the picker hands over.
  QString picture(const char* name) {
    // A real image, encoded as PNG whatever ending the name has, so a check of the content accepts
    // it as a picture.
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    const QString path = files.filePath(QString::fromLatin1(name));
    image.save(path, "PNG");
    return path;
  }
  // A file holding `bytes`, whatever its name says.
  QString bytes(const char* name, const QByteArray& content) {
    const QString path = files.filePath(QString::fromLatin1(name));
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(content);
    return path;
  }
  // The first bytes of an ISO media file of `brand` ("mp42" is MP4, "qt  " QuickTime).
  static QByteArray isoMedia(const char* brand) {
    // The length is given because the data begins with a zero byte, at which a plain C string
    // would end. The size field says 0x18 = 24 bytes: these eight, then four each for the brand,
    // the version and two compatible brands.
    QByteArray out(
        "\x00\x00\x00\x18"
        "ftyp",
        8);
    out.append(brand, 4).append(QByteArray("\x00\x00\x00\x00", 4)).append(brand, 4).append("isom");
    // The rest is zeros: the header names the type, but there is no film behind it.
    return out.append(QByteArray(2048, '\0'));
  }
  // What the picture picker and the video picker hand over; the types the video picker offered.
  void pickWith(std::optional<QString> path) {
    // Both pickers get the same answer, so a test need not care which one the page opens. No path
    // stands for a pick the user cancelled. A later call replaces the answer.
    w.scope->services().pickImage = [path](int, int) { return answerPath(path); };
    w.scope->services().handoff.pickVideo = [this, path](QStringList types) {
      videoTypes.push_back(types);
      return answerPath(path);
    };
  }
  // Gains an entry whenever the video picker opens; picking a picture adds none.
  std::vector<QStringList> videoTypes;
  AdCreateScreen* create() {
    auto* screen = w.open<AdCreateScreen>(routes::business::AdCreate{});
    EXPECT_NE(screen, nullptr);
    // There is no total until the price is known, so the wait makes sure that tests start on a
    // page that is ready.
    EXPECT_TRUE(w.waitFor([&] { return screen->total().has_value(); }));
    return screen;
  }
  // Takes an ad the test made up, which the server need not know. Unlike create() it does not wait
  // for anything, because a test also looks at the page while its settings are still loading.
  AdPaymentScreen* pay(const Ad& ad) {
    auto* screen =
        w.open<AdPaymentScreen>(routes::business::AdPayment{.ad = ad});
    EXPECT_NE(screen, nullptr);
    return screen;
  }
  // An ad of the customer on the server, awaiting its payment.
  Ad serverAd() {
    // Goes through the form, so the server itself holds the ad and the id is its own. On return
    // the payment page is open, and tests take it from the top of the navigator.
    AdCreateScreen* screen = create();
    screen->titleField()->setText(QStringLiteral("Honey week"));
    screen->mediaField()->setText(QStringLiteral("/media/banner-bazaar.png"));
    w.tap(screen->submitButton());
    EXPECT_TRUE(w.waitFor([&] { return w.opened.last<routes::business::AdPayment>() != nullptr; }));
    const auto* payment = w.opened.last<routes::business::AdPayment>();
    // After a failed wait the test is already marked as failed; the empty ad just avoids following
    // a null pointer.
    return payment ? payment->ad : Ad();
  }
  std::vector<test::RecordedRequest> posts() const { return w.requests("POST", QStringLiteral("/v1/ads")); }
};

TEST_F(Ads, TheHubRegionIsChosenAndThePriceFollowsRegionsAndDays) {
  AdCreateScreen* screen = create();
  EXPECT_EQ(screen->regions(), (std::vector<QString>{"Samarqand"}));
  // The price is the rate times regions times days: 10,000 × 1 × 7 = 70,000 at the start, and
  // 120,000 once the slider stands at 12.
  EXPECT_EQ(screen->total(), 10000 * 1 * 7);
  screen->daysSlider()->setValue(12);
  EXPECT_EQ(screen->total(), 10000 * 1 * 12);

  w.tap(screen->allRegionsChip());
  EXPECT_EQ(screen->regions().size(), hubRegions().size());
  // With all 14 regions chosen, 10,000 × 14 × 12 makes 1,680,000.
  EXPECT_EQ(screen->total(), 10000 * 14 * 12);
  // The second tap clears the whole choice, the hub's own region included. An ad without a region
  // cannot be sent, so the button goes off.
  w.tap(screen->allRegionsChip());
  EXPECT_TRUE(screen->regions().empty());
  EXPECT_FALSE(screen->submitButton()->isEnabled());
  // Tapped one by one, the chips add up to the full set, and the chip for all regions has to
  // follow although it was not touched itself.
  for (ChoiceChip* chip : screen->regionChips()) w.tap(chip);
  EXPECT_TRUE(screen->allRegionsChip()->isChecked());
  EXPECT_TRUE(screen->submitButton()->isEnabled());
}

TEST_F(Ads, TheFormIsCheckedOnSendAndNothingInvalidIsSent) {
  AdCreateScreen* screen = create();
  // Every row has one thing wrong, and the field column names the input that must carry the error.
  // A path on the server counts as a valid media address, so in the last row the link alone is at
  // fault.
  const struct {
    const char* title;
    const char* media;
    const char* link;
    const char* field;
    const char16_t* error;
  } cases[] = {
      {"", "https://cdn.example/a.png", "", "title", u"field_required"},
      {"Sale", "", "", "media", u"field_required"},
      {"Sale", "http://cdn.example/a.png", "", "media", u"url_invalid"},
      {"Sale", "/media/a.png", "ftp://example.com", "link", u"url_invalid"},
  };
  // The rows share one page, so all three inputs are written anew for each and nothing of the row
  // before is left in them.
  for (const auto& c : cases) {
    screen->titleField()->setText(QString::fromLatin1(c.title));
    screen->mediaField()->setText(QString::fromLatin1(c.media));
    screen->linkField()->setText(QString::fromLatin1(c.link));
    w.tap(screen->submitButton());
    EXPECT_EQ(screen->errorOf(QString::fromLatin1(c.field)), w.t(c.error)) << c.title << c.media << c.link;
  }
  // The preview stands in the title's caption while the title is empty.
  screen->titleField()->clear();
  EXPECT_EQ(screen->previewAd().title, w.t(u"ad_title"));
  w.settle();
  // Looked at once for all rows, after the window has settled, so that a request sent late would
  // be seen too.
  EXPECT_TRUE(posts().empty());
}

TEST_F(Ads, ASendPostsTheDraftInTheHubOrderAndThePaymentPageTakesThePlace) {
  AdCreateScreen* screen = create();
  w.tap(screen->regionChips()[0]);  // Toshkent, first in the hub's order, chosen after Samarqand
  screen->titleField()->setText(QStringLiteral("  Honey week "));
  screen->textField()->setPlainText(QStringLiteral("Mountain honey"));
  screen->mediaField()->setText(QStringLiteral("/media/banner-bazaar.png"));
  w.tap(screen->videoToggle());
  // Taken with the creation page open: a payment page that replaces it keeps this number, one
  // pushed over it would add one.
  const int depth = w.navigator->depth();
  w.tap(screen->submitButton());
  ASSERT_TRUE(w.waitFor([&] { return w.opened.last<routes::business::AdPayment>() != nullptr; }));
  ASSERT_EQ(posts().size(), 1u);
  const Json body = posts()[0].json();
  // The spaces typed around the title are cut off before it is sent.
  EXPECT_EQ(body["title"], "Honey week");
  // The toggle decides the kind; the .png ending of the address has no say in it.
  EXPECT_EQ(body["media_type"], "video");
  EXPECT_EQ(body["regions"], Json::array({"Toshkent", "Samarqand"}));
  EXPECT_EQ(body["days"], 7);
  w.settle();
  // The creation page is gone; going back from the payment leads where it came from.
  EXPECT_EQ(w.navigator->depth(), depth);
  EXPECT_NE(dynamic_cast<AdPaymentScreen*>(w.navigator->top()), nullptr);
}

TEST_F(Ads, AFailedSendKeepsTheFormAndASecondPressSendsNothingMore) {
  AdCreateScreen* screen = create();
  screen->titleField()->setText(QStringLiteral("Honey week"));
  screen->mediaField()->setText(QStringLiteral("https://cdn.example/banner.png"));
  w.server.script("POST", QStringLiteral("/v1/ads"),
                  test::ScriptedAnswer{.status = 422, .body = R"({"detail":{"code":"VALIDATION_FAILED"}})"});
  w.tap(screen->submitButton());
  ASSERT_TRUE(w.waitFor([&] { return !screen->submitting(); }));
  EXPECT_EQ(w.toast(), w.t(u"api_VALIDATION_FAILED"));
  EXPECT_EQ(screen->titleField()->text(), QStringLiteral("Honey week"));
  EXPECT_EQ(screen->mediaField()->text(), QStringLiteral("https://cdn.example/banner.png"));
  EXPECT_EQ(w.navigator->top(), screen);

  w.server.setNeverAnswer(true);
  w.tap(screen->submitButton());
  EXPECT_TRUE(screen->submitting());
  EXPECT_FALSE(screen->submitButton()->isEnabled());
  // The button is off, so the second press is made by calling submit() directly. This shows that
  // the page itself turns down a send while one is running and does not rely on the button.
  spawn(screen->submit(), "second press");
  // The condition never holds, so this waits the full 200 ms and gives an unwanted request time to
  // arrive.
  w.waitFor([] { return false; }, 200);
  // One is the refused send and one the unanswered send; a second press that went through would
  // make three.
  EXPECT_EQ(posts().size(), 2u);
  // The unanswered send times out before the window goes; the form is still there.
  w.server.setNeverAnswer(false);
  w.td.clock.advance(60s);
  ASSERT_TRUE(w.waitFor([&] { return !screen->submitting(); }));
  EXPECT_EQ(screen->titleField()->text(), QStringLiteral("Honey week"));
}

TEST_F(Ads, AnUploadFillsTheAddressAndTheServerDecidesTheKind) {
  AdCreateScreen* screen = create();
  pickWith(picture("clip.png"));
  // The server says the file is a video.
  w.server.script("POST", QStringLiteral("/v1/media"),
                  test::ScriptedAnswer{.body = R"({"type":"video","url":"/media/clip.mp4"})"});
  EXPECT_FALSE(screen->isVideo());
  w.tap(screen->uploadButton());
  // uploading() is also false before an upload has begun, so the address is waited for as well.
  ASSERT_TRUE(w.waitFor([&] { return !screen->uploading() && !screen->mediaField()->text().isEmpty(); }));
  EXPECT_EQ(screen->mediaField()->text(), QStringLiteral("/media/clip.mp4"));
  // The page stood on pictures and a PNG was picked, so the change can only come from the type in
  // the server's answer.
  EXPECT_TRUE(screen->isVideo());

  // A refused upload keeps the address; nothing picked sends nothing.
  pickWith(bytes("clip.mp4", isoMedia("mp42")));
  // The page is on video since the last answer, so a file with an MP4 header was picked: it passes
  // the page's own check, and the refusal comes from the server.
  w.server.script("POST", QStringLiteral("/v1/media"),
                  test::ScriptedAnswer{.status = 413, .body = R"({"detail":{"code":"FILE_TOO_LARGE"}})"});
  w.tap(screen->uploadButton());
  ASSERT_TRUE(w.waitFor([&] { return !screen->uploading() && !w.toast().isEmpty(); }));
  EXPECT_EQ(w.toast(), w.t(u"api_FILE_TOO_LARGE"));
  EXPECT_EQ(screen->mediaField()->text(), QStringLiteral("/media/clip.mp4"));
  // Counted here so that the check below compares with the uploads already made and does not
  // depend on their number.
  const std::size_t uploads = w.requests("POST", QStringLiteral("/v1/media")).size();
  pickWith(std::nullopt);
  w.tap(screen->uploadButton());
  w.waitFor([] { return false; }, 100);
  EXPECT_EQ(w.requests("POST", QStringLiteral("/v1/media")).size(), uploads);
}

TEST_F(Ads, TheMediaIsCheckedHereBeforeItGoesUp) {
  AdCreateScreen* screen = create();
  // A known address to start from: a refused file must not replace or clear it.
  screen->mediaField()->setText(QStringLiteral("/media/kept.png"));
  const char16_t* notAllowed = u"api_MEDIA_TYPE_NOT_SUPPORTED";
  const struct {
    const char* what;
    bool video;
    QString path;
    const char16_t* refusal;
  } cases[] = {
      {"text under a picture's name", false, bytes("notes.png", "not a picture at all"), notAllowed},
      {"an empty file", false, bytes("empty.jpg", {}), notAllowed},
      {"more than a picture may weigh", false, bytes("huge.png", QByteArray(11 * 1024 * 1024, 'x')),
       u"api_FILE_TOO_LARGE"},
      {"a picture for a video", true, picture("still.png"), notAllowed},
      {"QuickTime under an MP4 name", true, bytes("clip.mp4", isoMedia("qt  ")), notAllowed},
      {"text under an MP4 name", true, bytes("notes.mp4", "plain text"), notAllowed},
  };
  // The 11 MB file is no picture either, yet it is refused for its size, so the size is checked
  // before the content. The kind is chosen before the file, because the page checks against the
  // chosen kind.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    w.tap(c.video ? screen->videoToggle() : screen->imageToggle());
    pickWith(c.path);
    w.tap(screen->uploadButton());
    w.settle();
    EXPECT_FALSE(screen->uploading());
    EXPECT_EQ(w.toast(), w.t(c.refusal));
    // The refusal is told twice: in the toast, which goes away, and under the field, where it
    // stays until an upload succeeds.
    EXPECT_EQ(screen->errorOf(QStringLiteral("media")), w.t(c.refusal));
    EXPECT_EQ(screen->mediaField()->text(), QStringLiteral("/media/kept.png"));
    EXPECT_EQ(screen->isVideo(), c.video);
    // The toast has had its time before the next case.
    w.td.clock.advance(10s);
    w.settle();
  }
  // The record covers all the rows above: the page refused the files without asking the server.
  EXPECT_TRUE(w.requests("POST", QStringLiteral("/v1/media")).empty());

  // An MP4 under any name goes up, and the refusal under the field is gone.
  pickWith(bytes("clip.bin", isoMedia("mp42")));
  w.tap(screen->uploadButton());
  // The video's length is read by the media module, whose first start in a process may build
  // the media framework's plug-in registry: on a loaded machine that takes seconds.
  ASSERT_TRUE(w.waitFor([&] { return !screen->uploading() && screen->mediaField()->text() != u"/media/kept.png"; },
                        30000));
  EXPECT_EQ(w.requests("POST", QStringLiteral("/v1/media")).size(), 1u);
  EXPECT_EQ(screen->errorOf(QStringLiteral("media")), QString());
}

// A video's length is read before it goes up: one of more than a minute is refused with the
// limit's words; a shorter one goes up and the button's ring shows the part sent.
TEST_F(Ads, AVideoLongerThanAMinuteIsRefusedAndAnUploadShowsItsProgress) {
  AdCreateScreen* screen = create();
  screen->mediaField()->setText(QStringLiteral("/media/kept.png"));
  w.tap(screen->videoToggle());
  const QString longClip = files.filePath(QStringLiteral("long.mp4"));
  const QString shortClip = files.filePath(QStringLiteral("short.mp4"));
  // The two clips lie on either side of the limit of 60 s, the first by a single second.
  ASSERT_TRUE(test::makeMp4Clip(longClip, 61));
  ASSERT_TRUE(test::makeMp4Clip(shortClip, 5));

  pickWith(longClip);
  w.tap(screen->uploadButton());
  // Finding the length is asynchronous. The toast is part of the condition because uploading()
  // alone would also hold before the work has started.
  ASSERT_TRUE(w.waitFor([&] { return !screen->uploading() && !w.toast().isEmpty(); }, 8000));
  EXPECT_EQ(w.toast(), w.t(u"ad_spec_video_limit"));
  EXPECT_EQ(screen->errorOf(QStringLiteral("media")), w.t(u"ad_spec_video_limit"));
  EXPECT_EQ(screen->mediaField()->text(), QStringLiteral("/media/kept.png"));
  EXPECT_TRUE(w.requests("POST", QStringLiteral("/v1/media")).empty());
  ASSERT_FALSE(videoTypes.empty());
  EXPECT_EQ(videoTypes.back(), QStringList{QStringLiteral("video/mp4")}) << "the picker offers videos only";

  // The answer waits, so the part sent is seen on the button before it comes.
  w.server.script("POST", QStringLiteral("/v1/media"),
                  test::ScriptedAnswer{.body = R"({"type":"video","url":"/media/short.mp4"})", .holdMs = 600});
  pickWith(shortClip);
  w.tap(screen->uploadButton());
  // There is a value while part of the file has been sent and the answer is still out; the held
  // answer keeps that moment long enough to be seen.
  ASSERT_TRUE(w.waitFor([&] { return screen->shownProgress().has_value(); }, 8000));
  EXPECT_TRUE(screen->uploading());
  EXPECT_GT(*screen->shownProgress(), 0.0);
  EXPECT_FALSE(screen->uploadButton()->isEnabled());
  ASSERT_TRUE(w.waitFor([&] { return !screen->uploading(); }, 8000));
  // The progress is taken away at the end and not left at its last value, so the button goes back
  // to its usual look.
  EXPECT_EQ(screen->shownProgress(), std::nullopt);
  EXPECT_EQ(screen->mediaField()->text(), QStringLiteral("/media/short.mp4"));
  // The good upload also clears the refusal that the long clip left under the field.
  EXPECT_EQ(screen->errorOf(QStringLiteral("media")), QString());
}

TEST_F(Ads, AReceiptTheServerWouldRefuseNeverGoesUp) {
  // Ends with the payment page of this ad open, which is the page looked up next.
  const Ad ad = serverAd();
  auto* screen = dynamic_cast<AdPaymentScreen*>(w.navigator->top());
  ASSERT_NE(screen, nullptr);
  const QString receipt = QStringLiteral("/v1/ads/") + ad.id + QStringLiteral("/receipt");
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  const QString webp = files.filePath(QStringLiteral("receipt.webp"));
  // Writing WebP takes an image plug-in of Qt. Where that is absent the test stops here and does
  // not go on with a file that holds no picture.
  ASSERT_TRUE(image.save(webp, "WEBP"));
  const struct {
    const char* what;
    QString path;
    const char16_t* refusal;
  } cases[] = {
      {"text under a picture's name", bytes("receipt.jpg", "not a picture at all"), u"api_RECEIPT_NOT_AN_IMAGE"},
      {"a WebP picture", webp, u"api_RECEIPT_NOT_AN_IMAGE"},
      {"more than 5 MB", bytes("receipt.png", QByteArray(6 * 1024 * 1024, 'x')), u"api_RECEIPT_TOO_LARGE"},
  };
  // The WebP file is a genuine picture, so the row shows that the kind of image matters and not
  // just that it is one. The 6 MB file is refused for its size although its content is no image
  // either.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pickWith(c.path);
    w.tap(screen->receiptButton());
    w.settle();
    EXPECT_EQ(w.toast(), w.t(c.refusal));
    EXPECT_FALSE(screen->uploading());
    EXPECT_TRUE(screen->receiptButton()->isEnabled());
    EXPECT_FALSE(screen->ad().hasReceipt);
    // The first two rows expect the same words, so the old toast has to be gone before the next
    // row; otherwise it could pass for the new one.
    w.td.clock.advance(10s);
    w.settle();
  }
  EXPECT_TRUE(w.requests("POST", receipt).empty());
}

TEST_F(Ads, ThePaymentPageFollowsTheStatus) {
  Ad ad;
  ad.id = QStringLiteral("ad-x");
  ad.title = QStringLiteral("Spring sale");
  ad.mediaUrl = QStringLiteral("/media/banner-tech.png");
  ad.regions = {QStringLiteral("Toshkent")};
  ad.days = 7;
  // Agrees with the rest of the ad: one region for 7 days at 10,000 a day.
  ad.priceUzs = 70000;
  const struct {
    AdStatus status;
    std::optional<QString> reason;
    bool steps;
    bool cancel;
  } cases[] = {{AdStatus::approved, std::nullopt, false, false},
               {AdStatus::rejected, std::nullopt, true, true},
               {AdStatus::rejected, QStringLiteral("Blurry"), true, true},
               {AdStatus::awaitingPayment, std::nullopt, true, true}};
  for (const auto& c : cases) {
    ad.status = c.status;
    ad.rejectReason = c.reason;
    AdPaymentScreen* screen = pay(ad);
    // An approved ad has nothing left to pay, so the settings are not waited for in that case.
    w.waitFor([&] { return screen->configLoaded() || !screen->canPay(); });
    // The accessors give null for a button that was not built, so the pointers themselves tell
    // which parts the page has.
    EXPECT_EQ(screen->receiptButton() != nullptr, c.steps);
    EXPECT_EQ(screen->cancelButton() != nullptr, c.cancel);
    // The box depends on the reason and not on the status: an ad rejected without a reason shows
    // none.
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("reject_reason")) != nullptr, c.reason.has_value());
    if (c.steps) {
      EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("card_panel")), nullptr);
    }
  }
}

TEST_F(Ads, WithoutACardOrWhileTheSettingsLoadTheReceiptCanStillBeSent) {
  Ad ad;
  ad.id = QStringLiteral("ad-x");
  ad.title = QStringLiteral("Spring sale");
  ad.mediaUrl = QStringLiteral("/media/banner-tech.png");
  ad.status = AdStatus::awaitingPayment;
  w.server.script("GET", QStringLiteral("/v1/ads/config"),
                  test::ScriptedAnswer{.body = R"({"price_per_region_day_uzs":10000,"max_days":30,"card_number":""})"});
  AdPaymentScreen* missing = pay(ad);
  ASSERT_TRUE(w.waitFor([&] { return missing->configLoaded(); }));
  EXPECT_NE(missing->findChild<QWidget*>(QStringLiteral("card_missing")), nullptr);
  EXPECT_TRUE(missing->receiptButton()->isEnabled());

  w.server.setNeverAnswer(true);
  AdPaymentScreen* loading = pay(ad);
  w.waitFor([] { return false; }, 100);
  // Loading is not the same as having no card. Until the settings are known the page shows neither
  // the card nor the words that it is missing, and the receipt button works all the same.
  EXPECT_FALSE(loading->configLoaded());
  EXPECT_EQ(loading->findChild<QWidget*>(QStringLiteral("card_missing")), nullptr);
  EXPECT_EQ(loading->findChild<QWidget*>(QStringLiteral("card_panel")), nullptr);
  EXPECT_TRUE(loading->receiptButton()->isEnabled());
  w.server.setNeverAnswer(false);
  // The unanswered request times out before the window goes.
  w.td.clock.advance(60s);
  // configLoaded() also turns true when the request has failed: it says that loading is over, not
  // that a card came with it. That is why there is still no card panel afterwards.
  ASSERT_TRUE(w.waitFor([&] { return loading->configLoaded(); }));
  EXPECT_EQ(loading->findChild<QWidget*>(QStringLiteral("card_panel")), nullptr);
}

TEST_F(Ads, AReceiptCountsOnlyOnceTheServerTookIt) {
  const Ad ad = serverAd();
  auto* screen = dynamic_cast<AdPaymentScreen*>(w.navigator->top());
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(w.waitFor([&] { return screen->configLoaded(); }));
  const QString receipt = QStringLiteral("/v1/ads/") + ad.id + QStringLiteral("/receipt");
  // The rows use up two columns between them: an answer is scripted where the server refuses, and
  // a picked file without an answer stands for the cut connection. The cancelled pick has neither.
  const struct {
    const char* what;
    std::optional<test::ScriptedAnswer> answer;
    bool picked;
    const char16_t* toast;
  } failures[] = {
      {"cancelled pick", std::nullopt, false, nullptr},
      {"refused", test::ScriptedAnswer{.status = 413, .body = R"({"detail":{"code":"RECEIPT_TOO_LARGE"}})"}, true,
       u"api_RECEIPT_TOO_LARGE"},
      {"cut connection", std::nullopt, true, u"api_NETWORK"},
  };
  for (const auto& c : failures) {
    const bool cut = c.picked && !c.answer;
    if (c.answer) w.server.script("POST", receipt, *c.answer);
    // A cut connection: the server never answers and the upload's time runs out.
    w.server.setNeverAnswer(cut);
    pickWith(c.picked ? std::optional<QString>(picture("receipt.png")) : std::nullopt);
    const std::size_t before = w.requests("POST", receipt).size();
    w.tap(screen->receiptButton());
    if (cut) {
      // The clock may move only once the request has reached the server. A jump made earlier would
      // be over before the upload's time began to run, and the upload would then hang.
      ASSERT_TRUE(w.waitFor([&] { return w.requests("POST", receipt).size() > before; }));
      w.td.clock.advance(200s);
    }
    ASSERT_TRUE(w.waitFor([&] { return !screen->uploading(); }, 20000)) << c.what;
    w.waitFor([] { return false; }, 50);
    // A picked file makes exactly one request, so a failed upload is not repeated on its own; a
    // cancelled pick makes none.
    EXPECT_EQ(w.requests("POST", receipt).size(), before + (c.picked ? 1 : 0)) << c.what;
    // None of the failures may move the ad forward: the status, the receipt mark and the step on
    // the page stay as they were until the server accepts a file.
    EXPECT_EQ(screen->ad().status, AdStatus::awaitingPayment) << c.what;
    EXPECT_FALSE(screen->ad().hasReceipt) << c.what;
    EXPECT_FALSE(screen->stepDone(1)) << c.what;
    if (c.toast) {
      EXPECT_EQ(w.toast(), w.t(c.toast)) << c.what;
    }
    EXPECT_NE(w.toast(), w.t(u"ad_receipt_sent")) << c.what;
  }
  w.server.setNeverAnswer(false);
  // The last failure's toast has had its time.
  w.td.clock.advance(10s);
  w.settle();

  pickWith(picture("receipt.png"));
  w.tap(screen->receiptButton());
  // The page's own ad is what changes, so the wait ends when the server's yes has been taken over
  // and not merely when the request was sent.
  ASSERT_TRUE(w.waitFor([&] { return screen->ad().hasReceipt; }));
  EXPECT_EQ(w.toast(), w.t(u"ad_receipt_sent"));
  EXPECT_EQ(screen->ad().status, AdStatus::pendingReview);
  EXPECT_TRUE(screen->stepDone(1));
  EXPECT_TRUE(screen->stepDone(2));
  // The button stays after a success, with other words: a receipt can still be replaced by a new
  // one.
  EXPECT_EQ(screen->receiptButton()->text(), w.t(u"ad_reupload_receipt"));
}

TEST_F(Ads, CancellingAsksFirstAndClosesOnlyOnceTheServerRemovedIt) {
  const Ad ad = serverAd();
  auto* screen = dynamic_cast<AdPaymentScreen*>(w.navigator->top());
  ASSERT_NE(screen, nullptr);
  const QString path = QStringLiteral("/v1/ads/") + ad.id;
  w.tap(screen->cancelButton());
  ASSERT_NE(w.dialogButton(QStringLiteral("confirm")), nullptr);
  // Dismissed: nothing is sent.
  w.navigator->maybePop();
  w.settle();
  EXPECT_TRUE(w.requests("DELETE", path).empty());

  // The scripted answer serves a single request. The next DELETE is handled by the server in its
  // usual way, which the last part of the test builds on.
  w.server.script("DELETE", path, test::ScriptedAnswer{.status = 500, .body = R"({"detail":{"code":"BOOM"}})"});
  w.tap(screen->cancelButton());
  w.tap(w.dialogButton(QStringLiteral("confirm")));
  // The request is recorded before its answer is back, so the count alone would be reached too
  // early. The button being on again shows that the failure has been dealt with.
  ASSERT_TRUE(w.waitFor([&] { return w.requests("DELETE", path).size() == 1 && screen->cancelButton()->isEnabled(); }));
  EXPECT_EQ(w.navigator->top(), screen);

  w.tap(screen->cancelButton());
  w.tap(w.dialogButton(QStringLiteral("confirm")));
  ASSERT_TRUE(w.waitFor([&] { return w.navigator->top() != screen; }));
  // One refused and one accepted; the dialog dismissed at the start added nothing.
  EXPECT_EQ(w.requests("DELETE", path).size(), 2u);
}

}  // namespace
}  // namespace norvel::testing
