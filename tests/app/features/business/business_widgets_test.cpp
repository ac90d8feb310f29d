/*
 * Checks the helper functions and small widgets that the business screens share. The plain cases
 * run pure functions over tables of inputs: error texts, money, addresses, validators, status
 * chips and the copied card number. The SharedViews cases need a live window: a widget goes in
 * through the navigator, settle() lets pending work run, and then the widget or the snack bar is
 * read. Expected texts are looked up by key in the same Strings, so rewording a translation breaks
 * nothing here while picking another key does.
 */
#include "app/features/business/business_widgets.h"

#include "business_window.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>

namespace norvel::testing {
namespace {

// Handed to the address checks as the configured server; whether an absolute address may be loaded
// depends on its host and port matching this one or on a host known to be public.
const QString kBase = QStringLiteral("https://api.velq.example");

TEST(ApiErrorText, OwnTextsAndTheGenericOne) {
  const Strings en(QStringLiteral("en"));
  struct Case {
    const char* code;
    const char16_t* key;
  } cases[] = {{"STOCK_NOT_ENOUGH", u"api_STOCK_NOT_ENOUGH"},
               {"NETWORK", u"api_NETWORK"},
               {"VALIDATION_FAILED", u"api_VALIDATION_FAILED"},
               {"RECEIPT_TOO_LARGE", u"api_RECEIPT_TOO_LARGE"}};
  // The status is 409 in every row, so it is the code alone that picks the text: the key is "api_"
  // followed by the code.
  for (const Case& c : cases) {
    EXPECT_EQ(apiErrorText(en, ApiException(QString::fromLatin1(c.code), 409)), en.t(c.key)) << c.code;
  }
  // Codes without a text of their own fall back to one generic sentence with the code filled in,
  // so a code the client has never heard of still shows up in what the user reads.
  for (const char* code : {"SERVER_ERROR", "ADMIN_KEY_REQUIRED", "SOMETHING_NEW"}) {
    EXPECT_EQ(apiErrorText(en, ApiException(QString::fromLatin1(code), 500)),
              en.t(u"api_generic", {{QStringLiteral("code"), QString::fromLatin1(code)}}))
        << code;
  }
}

TEST(FormatUzs, GroupsThousandsWithNarrowSpaces) {
  const Strings en(QStringLiteral("en"));
  // U+202F, the narrow no-break space, is spelled by its number because in the source it would
  // look like an ordinary space; it also keeps an amount from breaking across lines.
  const QString n(QChar(0x202F));
  struct Case {
    std::int64_t amount;
    QString digits;
  } cases[] = {{0, QStringLiteral("0")},
               {999, QStringLiteral("999")},
               {100, QStringLiteral("100")},
               {1000, QStringLiteral("1") + n + QStringLiteral("000")},
               {1250000, QStringLiteral("1") + n + QStringLiteral("250") + n + QStringLiteral("000")},
               {-1000, QStringLiteral("-1") + n + QStringLiteral("000")},
               {-100, QStringLiteral("-100")}};
  // The negative rows guard the sign: "-100" has four characters but three digits, so grouping by
  // string length would wrongly put a space after the minus. 1250000 needs two separators, which a
  // single split would miss.
  for (const Case& c : cases) {
    EXPECT_EQ(formatUzs(en, c.amount), en.t(u"som", {{QStringLiteral("n"), c.digits}})) << c.amount;
  }
}

TEST(AddressTests, HttpsAndServerMedia) {
  // The two answers are independent: "/media/logo.png" is no https address yet is media, and a
  // foreign https picture is the reverse. Spaces around the text are dropped, while a space or a
  // quote inside it refuses the address. The scheme must be in lower case for isHttpsUrl.
  struct Case {
    const char* text;
    bool https;
    bool media;
  } cases[] = {
      // An https address of a host the server does not name is no picture of the server's.
      {"https://shop.example/a.png", true, false},
      {"  https://shop.example/a.png  ", true, false},
      {"https://api.velq.example/pictures/a.png", true, true},
      {"https://i.ytimg.com/vi/abc/hqdefault.jpg", true, true},
      {"https://shop.example/a b.png", false, false},
      {"  https://shop.example/a b.png ", false, false},
      {"HTTPS://shop.example/a.png", false, false},
      {"https://", false, false},
      {"https://x.example/\"onload", false, false},
      {"http://shop.example/a.png", false, false},
      {"/media/logo.png", false, true},
      {" /media/logo.png ", false, true},
      {"/static/logo.png", false, false},
      {"ftp://shop.example/a.png", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isHttpsUrl(QString::fromUtf8(c.text)), c.https) << c.text;
    EXPECT_EQ(isLoadableMedia(QString::fromUtf8(c.text), kBase), c.media) << c.text;
  }
  // isLoadable judges an absolute address, so the server's own path is joined to the base first.
  EXPECT_TRUE(isLoadable(kBase + QStringLiteral("/media/a.png"), kBase));
  // The host is the server's, but 8443 is not the default https port of the base, and both have to
  // match.
  EXPECT_FALSE(isLoadable(QStringLiteral("https://api.velq.example:8443/a.png"), kBase)) << "another port";
  // The local network is never reached, however it is written; the configured server may be
  // anywhere.
  for (const char* address :
       {"https://127.0.0.1/a.png", "https://localhost/a.png", "https://printer.local/a.png", "https://10.1.2.3/a.png",
        "https://172.20.0.1/a.png", "https://192.168.1.1/a.png", "https://169.254.169.254/latest", "https://[::1]/a.png",
        "https://[fd00::1]/a.png", "https://[fe80::1]/a.png", "https://[::ffff:192.168.0.1]/a.png",
        "https://100.64.0.1/a.png", "https://0.0.0.0/a.png"}) {
    EXPECT_FALSE(isLoadable(QString::fromLatin1(address), kBase)) << address;
  }
  // A loopback address is let through here because it equals the configured server, port included;
  // the next line changes 8443 to 9000 and is refused.
  EXPECT_TRUE(isLoadable(QStringLiteral("https://127.0.0.1:8443/pictures/a.png"), QStringLiteral("https://127.0.0.1:8443")));
  EXPECT_FALSE(isLoadable(QStringLiteral("https://127.0.0.1:9000/a.png"), QStringLiteral("https://127.0.0.1:8443")));
  // This address begins with the very characters of the base, so a plain prefix comparison would
  // accept it; the host has to be compared as a whole.
  EXPECT_FALSE(isLoadable(QStringLiteral("http://api.velq.example.evil/media/a.png"),
                          QStringLiteral("http://api.velq.example")));
}

TEST(AddressTests, TheLocalNetworkIsKnownInEveryForm) {
  for (const char* host : {"localhost", "LOCALHOST.", "a.localhost", "nas.local", "127.0.0.2", "10.0.0.1", "172.31.255.255",
                           "192.168.0.10", "169.254.1.1", "100.127.0.1", "224.0.0.1", "255.255.255.255", "::", "::1",
                           "[::1]", "fc00::1", "fe80::abcd", "::ffff:10.0.0.1", "ff02::1"}) {
    EXPECT_TRUE(isPrivateNetworkHost(QString::fromLatin1(host))) << host;
  }
  for (const char* host : {"example.com", "8.8.8.8", "172.32.0.1", "100.128.0.1", "2001:4860:4860::8888", "localhost.example",
                           "i.ytimg.com"}) {
    EXPECT_FALSE(isPrivateNetworkHost(QString::fromLatin1(host))) << host;
  }
}

TEST(AddressTests, OnlyWebLinksOpenFromBanners) {
  // Unlike isHttpsUrl, this check takes plain http and a scheme in capitals.
  for (const char* link : {"https://bazaar.example", "http://bazaar.example/sale?x=1", "HTTPS://BAZAAR.EXAMPLE/"}) {
    EXPECT_TRUE(isWebLink(QString::fromLatin1(link))) << link;
  }
  for (const char* link :
       {"javascript:alert(1)", "file:///etc/passwd", "tg://resolve?domain=x", "mailto:a@b.example", "tel:+998901234567",
        "ftp://files.example/x", "data:text/html,<b>x</b>", "https://", "//bazaar.example", "bazaar.example", ""}) {
    EXPECT_FALSE(isWebLink(QString::fromLatin1(link))) << link;
  }
}

TEST(Validators, RequiredUrlsAndMedia) {
  const Strings en(QStringLiteral("en"));
  const QString required = en.t(u"field_required");
  const QString invalid = en.t(u"url_invalid");
  using V = std::optional<QString> (*)(const Strings&, const std::optional<QString>&);
  struct Case {
    // A function pointer in the row lets one loop run four validators that share a signature.
    V validator;
    std::optional<QString> value;
    // No value here means the input is accepted. Emptiness is judged before form: a required
    // address that is empty yields the "required" text, and one with the wrong scheme yields the
    // "invalid" text.
    std::optional<QString> error;
  } cases[] = {
      {validateRequired, std::nullopt, required},
      {validateRequired, QStringLiteral("   "), required},
      {validateRequired, QStringLiteral(" x "), std::nullopt},
      {validateOptionalUrl, QString(), std::nullopt},
      {validateOptionalUrl, QStringLiteral("shop.example"), invalid},
      {validateOptionalUrl, QStringLiteral(" https://shop.example "), std::nullopt},
      {validateRequiredUrl, QString(), required},
      {validateRequiredUrl, QStringLiteral("http://shop.example"), invalid},
      {validateMediaUrl, QStringLiteral("/media/12-a.png"), std::nullopt},
      {validateMediaUrl, QString(), required},
      {validateMediaUrl, QStringLiteral("/static/a.png"), invalid},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.validator(en, c.value), c.error) << c.value.value_or(QStringLiteral("(none)")).toStdString();
}

TEST(StatusChips, AdStateAndEnd) {
  // A fixed moment passed into chipOf keeps the outcome independent of the day the test runs.
  const QDateTime now = QDateTime::fromString(QStringLiteral("2026-12-17T10:00:00Z"), Qt::ISODate);
  Ad ad;
  ad.status = AdStatus::approved;
  ad.endsAt = now.addDays(-1);
  EXPECT_EQ(QStringView(chipOf(ad, now).labelKey), u"status_ended");
  ad.endsAt = now.addDays(1);
  EXPECT_EQ(QStringView(chipOf(ad, now).labelKey), u"status_approved");
  // Without an end date an approved ad does not run out, so a missing end must not be read as a
  // past one.
  ad.endsAt.reset();
  EXPECT_EQ(QStringView(chipOf(ad, now).labelKey), u"status_approved");
  // The end matters only to an approved ad.
  ad.status = AdStatus::pendingReview;
  // The same past end that turned the approved ad into an ended one above.
  ad.endsAt = now.addDays(-1);
  EXPECT_EQ(QStringView(chipOf(ad, now).labelKey), u"status_pending_review");
  EXPECT_EQ(chipOf(ListingStatus::closed).color, QColor::fromRgb(0x8E8E93));
  EXPECT_EQ(QStringView(chipOf(ListingStatus::pending).labelKey), u"status_pending");
}

TEST(CardPayment, CopiesTheDigitsAlone) {
  EXPECT_EQ(cardNumberForCopy(QStringLiteral("8600 1234 5678 9012")), QStringLiteral("8600123456789012"));
  EXPECT_EQ(cardNumberForCopy(QStringLiteral(" 8600\u00A01234\t5678 ")), QStringLiteral("860012345678"));
}

// GoogleTest makes a new fixture for each test, so every case starts with its own window and an
// empty snack bar. The fake server gets no catalogue, as these widgets are given their data
// directly.
class SharedViews : public ::testing::Test {
 protected:
  BusinessWindow w{{.catalogue = false}};
};

TEST_F(SharedViews, ApiGuardToastsServerFailuresAndPassesOthers) {
  auto* view = new QWidget;
  w.navigator->setHome(view);
  w.settle();
  // The unreachable co_return makes the lambda a coroutine; the exception is then stored in the
  // task and comes out where it is awaited, as with a real request.
  auto fails = [](QString code) -> QCoro::Task<int> {
    throw ApiException(code, 409);
    co_return 0;
  };
  // Two layers tell two things apart: the outer one is filled once the guard has returned, the
  // inner one stays empty when the guarded call failed.
  std::optional<std::optional<int>> result;
  spawn(
      [&]() -> QCoro::Task<void> {
        result = co_await apiGuard(view, [&] { return fails(QStringLiteral("STOCK_NOT_ENOUGH")); });
      }(),
      "guard");
  w.settle();
  // Stops the test here, since the next line looks inside the result.
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(result->has_value());
  EXPECT_EQ(w.toast(), w.t(u"api_STOCK_NOT_ENOUGH"));

  // A decoding error is not an answer from the server, so the guard must hand it on to its caller
  // instead of turning it into a toast.
  auto decoding = []() -> QCoro::Task<int> {
    throw DecodeError("a shop without a name");
    co_return 0;
  };
  bool passed = false;
  spawn(
      [&]() -> QCoro::Task<void> {
        try {
          co_await apiGuard(view, [&] { return decoding(); });
        } catch (const DecodeError&) {
          passed = true;
        }
      }(),
      "guard");
  w.settle();
  EXPECT_TRUE(passed);
  EXPECT_EQ(w.toast(), w.t(u"api_STOCK_NOT_ENOUGH"));  // nothing new was shown
}

TEST_F(SharedViews, ApiGuardShowsNothingForAClosedView) {
  auto* page = new QWidget;
  spawn(w.navigator->push(page), "page");
  w.settle();
  QPointer<QWidget> view(page);
  // Holds the request open until the page has gone; completing it is what lets the failure happen.
  Completion<void> gate;
  auto slow = [&]() -> QCoro::Task<int> {
    co_await gate;
    throw ApiException(QStringLiteral("SERVER_ERROR"), 500);
  };
  bool ended = false;
  spawn(
      [&]() -> QCoro::Task<void> {
        const auto r = co_await apiGuard(page, [&] { return slow(); });
        ended = !r.has_value();
      }(),
      "guard");
  // The order matters: this round starts the call and leaves it waiting at the gate, the pop then
  // closes the page, and only afterwards does the error arrive.
  w.settle();
  w.navigator->maybePop();
  w.settle();
  gate.complete();
  w.settle();
  EXPECT_TRUE(ended);
  EXPECT_TRUE(w.toast().isEmpty());
}

TEST_F(SharedViews, PriceLineShowsTheDiscount) {
  Product discounted;
  discounted.priceUzs = 90000;
  discounted.oldPriceUzs = 100000;
  auto* line = new PriceLine(discounted, false);
  w.navigator->setHome(line);
  w.settle();
  // (100000 - 90000) / 100000 is 10 percent.
  EXPECT_EQ(discounted.discountPercent(), 10);
  EXPECT_EQ(static_cast<TintedLabel*>(line->price())->colour(), discountRed());
  EXPECT_TRUE(line->oldPrice()->isVisible());
  EXPECT_TRUE(line->oldPrice()->font().strikeOut());
  EXPECT_EQ(line->oldPrice()->text(), formatUzs(Strings(QStringLiteral("en")), 100000));

  Product plain;
  plain.priceUzs = 100000;
  plain.oldPriceUzs = 90000;  // not higher: no discount
  // The same widget is reused, so the red and the struck-out price of the former product have to
  // be taken back.
  line->setProduct(plain);
  EXPECT_FALSE(static_cast<TintedLabel*>(line->price())->colour().isValid());
  EXPECT_FALSE(line->oldPrice()->isVisible());
  EXPECT_EQ(DiscountBadge(10).text(), QStringLiteral("-10%"));
}

TEST_F(SharedViews, CardPaymentBoxWithoutACard) {
  AdsConfig config;
  int uploads = 0;
  // With both flags false the button offers a first upload and reacts to a tap; the next test
  // passes both as true and gets the other label and a disabled button.
  auto* box = new CardPaymentBox(config, 70000, false, false, [&] { ++uploads; });
  w.navigator->setHome(box);
  w.settle();
  auto* missing = box->findChild<QLabel*>(QStringLiteral("card_missing"));
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->text(), w.t(u"ad_card_missing"));
  EXPECT_EQ(box->findChild<QWidget*>(QStringLiteral("card_panel")), nullptr);
  EXPECT_EQ(box->uploadButton()->text(), w.t(u"ad_upload_receipt"));
  w.tap(box->uploadButton());
  EXPECT_EQ(uploads, 1);
}

TEST_F(SharedViews, CardPaymentBoxCopiesTheCardAndWaitsWhileUploading) {
  AdsConfig config;
  config.cardNumber = QStringLiteral("8600 0000 0000 0001");
  config.cardHolder = QStringLiteral("VELQ LLC");
  auto* box = new CardPaymentBox(config, 70000, true, true, [] {});
  w.navigator->setHome(box);
  w.settle();
  EXPECT_EQ(box->uploadButton()->text(), w.t(u"ad_reupload_receipt"));
  EXPECT_FALSE(box->uploadButton()->isEnabled());
  // Copying must still work while the upload button is disabled.
  w.tap(box->findChild<QAbstractButton*>(QStringLiteral("copy_card")));
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("8600000000000001"));
  EXPECT_EQ(w.toast(), w.t(u"copied"));
}

TEST_F(SharedViews, AdMediaPreviewKinds) {
  // These previews are never shown: the kind follows from the address and the video flag at
  // construction.
  AdMediaPreview picture(QStringLiteral("/media/a.png"), false);
  EXPECT_EQ(picture.kind(), AdMediaPreview::Kind::Image);
  AdMediaPreview still(QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ"), true);
  EXPECT_EQ(still.kind(), AdMediaPreview::Kind::VideoStill);
  EXPECT_EQ(still.imageUrl(), videoStillUrl(QStringLiteral("dQw4w9WgXcQ")));
  AdMediaPreview plain(QStringLiteral("https://cdn.example/clip.mp4"), true);
  EXPECT_EQ(plain.kind(), AdMediaPreview::Kind::PlainVideo);
  EXPECT_TRUE(plain.imageUrl().isEmpty());
  // With no picture address there must be no image widget that would try to load one.
  EXPECT_EQ(BusinessWindow::childOf<NetImage>(&plain), nullptr);
  EXPECT_NE(BusinessWindow::childOf<NetImage>(&still), nullptr);
}

}  // namespace
}  // namespace norvel::testing
