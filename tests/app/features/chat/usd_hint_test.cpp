/*
 * Checks the dollar value shown under the total of a payment receipt, first as a plain text
 * conversion and then on the opened receipt sheet. The sheet tests take one path: a FlowWindow is
 * made, the outcome of getCurrencyExchangeRates is set (rates, a failure or a held request), and
 * only then openReceipt sets the language, answers getPaymentReceipt and collects the widgets to
 * look at. The rates have to be set before openReceipt, because the sheet asks for them while it
 * opens. The last test draws the receipt to pictures instead of comparing its texts.
 */
#include "app/features/chat/usd_hint.h"

#include "app/features/chat/moderation_window.h"
#include "app/features/chat/payment_receipt.h"
#include "app/features/messages/message_media.h"
#include "app/widgets/theme_style.h"
#include "support/render_png.h"
#include "tdlib_ex/td_api.h"

#include <QDir>
#include <QLabel>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

// The value in dollars: read with the currency's own digits, then divided by the rate; nothing
// where there is nothing to convert.
TEST(UsdHintText, ConvertsWithTheCurrencysDigits) {
  // `rate` is how many units of the currency make one dollar, so the amount is divided by it. An
  // empty `text` means that no hint is expected at all, which is not the same as an empty string.
  struct Case {
    const char* name;
    std::int64_t amount;
    const char16_t* currency;
    std::optional<double> rate;
    const char16_t* language;
    std::optional<QString> text;
  };
  // The amount stays 1000, so only the digits and the rate move the result: 10.00 EUR / 4.0 =
  // 2.50, 1000 JPY / 150.0 = 6.67 after rounding, 1.000 KWD / 0.25 = 4.00. The Russian row repeats
  // the euro value with a decimal comma.
  const Case cases[] = {
      {"dollars stay as they are", 1000, u"USD", 1.0, u"en", std::nullopt},
      {"no rate", 1000, u"EUR", std::nullopt, u"en", std::nullopt},
      {"rate 0", 1000, u"EUR", 0.0, u"en", std::nullopt},
      {"negative rate", 1000, u"EUR", -2.0, u"en", std::nullopt},
      {"two-digit currency", 1000, u"EUR", 4.0, u"en", QStringLiteral("≈ $2.50")},
      {"currency without decimals", 1000, u"JPY", 150.0, u"en", QStringLiteral("≈ $6.67")},
      {"three-digit currency", 1000, u"KWD", 0.25, u"en", QStringLiteral("≈ $4.00")},
      {"separators of the language", 1000, u"EUR", 4.0, u"ru", QStringLiteral("≈ $2,50")},
      {"not a currency code", 1000, u"euro", 4.0, u"en", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(usdHintText(c.amount, c.currency, c.rate, c.language), c.text);
  }
}

// Amounts are in the smallest unit of the currency: 275 is 2.75 in euros.
Json priceParts(std::vector<int> amounts) {
  Json out = Json::array();
  for (const int amount : amounts)
    out.push_back({{"@type", "labeledPricePart"}, {"label", "part"}, {"amount", amount}});
  return out;
}

// A regular receipt of 18.75 in `currency` (two price parts and a tip).
Json receiptIn(const std::string& currency, std::int64_t seller) {
  // The receipt has no field for its total. It is the price parts, 1500 + 275, plus the tip_amount
  // of 100 that sits outside the invoice: 1875. A change to one of them also changes the dollars
  // the tests below expect.
  Json invoice = {{"@type", "invoice"},
                  {"currency", currency},
                  {"price_parts", priceParts({1500, 275})},
                  {"subscription_period", 0},
                  {"max_tip_amount", 500},
                  {"suggested_tip_amounts", Json::array()},
                  {"recurring_payment_terms_of_service_url", ""},
                  {"terms_of_service_url", ""},
                  {"is_test", false},
                  {"need_name", false},
                  {"need_phone_number", false},
                  {"need_email_address", false},
                  {"need_shipping_address", false},
                  {"send_phone_number_to_provider", false},
                  {"send_email_address_to_provider", false},
                  {"is_flexible", false}};
  return {{"@type", "paymentReceipt"},
          {"product_info",
           {{"@type", "productInfo"},
            {"title", "Dutar lessons"},
            {"description", si::formattedText("Ten lessons")},
            {"photo", nullptr}}},
          {"date", 1'700'000'000},
          {"seller_bot_user_id", seller},
          {"type",
           {{"@type", "paymentReceiptTypeRegular"},
            {"payment_provider_user_id", seller},
            {"invoice", invoice},
            {"order_info", nullptr},
            {"shipping_option", nullptr},
            {"credentials_title", "Visa *4242"},
            {"tip_amount", 100}}}};
}

// A list of pairs keeps the order and allows a currency twice, which the test of the winning rate
// depends on.
Json rates(std::vector<std::pair<std::string, double>> list) {
  Json out = Json::array();
  for (const auto& [currency, rate] : list) {
    out.push_back({{"@type", "currencyExchangeRate"}, {"currency", currency}, {"rate", rate}});
  }
  return {{"@type", "currencyExchangeRates"}, {"rates", out}};
}

// TDLib 1.8.67 knows no such request.
void ratesAbsent(FlowWindow& w) {
  // The request ends in an error instead of staying open, so the sheet sees a finished failure,
  // unlike the held request in LateRatesGrowTheSheet.
  w.td.standIn()
      .on("getCurrencyExchangeRates")
      .fail(400, "Failed to parse JSON object as TDLib request: Unknown class \"getCurrencyExchangeRates\"");
}

// The pointers own nothing and are looked up once, just after the opening. A hint that appears
// later has to be looked up again.
struct ReceiptShown {
  QWidget* total = nullptr;
  QLabel* hint = nullptr;  // the hint on screen, null when none is
  QWidget* sheet = nullptr;
};

// The chat is made first because the receipt carries its seller's id. The settling lets the
// answers arrive before the widgets are looked up.
ReceiptShown openReceipt(FlowWindow& w, const std::string& currency, const char* language = "en") {
  w.scope->setStrings(Strings(QString::fromLatin1(language)));
  const std::int64_t seller = w.privateChat(true).second;
  w.td.standIn().on("getPaymentReceipt").answer(receiptIn(currency, seller));
  spawn(showPaymentReceipt(w.screen, w.account, w.messageOf()), "receipt");
  w.settle(3);
  ReceiptShown shown;
  shown.total = w.shown(QStringLiteral("receipt_total"));
  // A dynamic_cast of null is null, so a hint that is not on screen needs no check of its own.
  shown.hint = dynamic_cast<QLabel*>(w.shown(QStringLiteral("usd_hint")));
  shown.sheet = w.shown(QStringLiteral("payment_receipt"));
  return shown;
}

// Gives an empty string when the total or its label is not found, so a comparison fails instead of
// the test crashing.
QString totalText(const ReceiptShown& shown) {
  auto* value = shown.total ? shown.total->findChild<QLabel*>(QStringLiteral("value")) : nullptr;
  return value ? value->text() : QString();
}

// Under the total of a receipt in euros, its value in dollars at the network's rate (a later
// rate of the same currency wins); a receipt in dollars has none.
TEST(UsdHint, TheReceiptShowsTheDollarsUnderItsTotal) {
  {
    FlowWindow w;
    // 18.75 / 0.5 = 37.50 shows that the last EUR entry counts; the first would give 18.75 / 2.0,
    // about 9.38.
    w.td.standIn().on("getCurrencyExchangeRates").answer(rates({{"EUR", 2.0}, {"JPY", 150.0}, {"EUR", 0.5}}));
    const ReceiptShown shown = openReceipt(w, "EUR");
    ASSERT_NE(shown.total, nullptr);
    ASSERT_NE(shown.hint, nullptr);
    EXPECT_EQ(shown.hint->text(), QStringLiteral("≈ $37.50"));
    EXPECT_GT(shown.hint->height(), 0);
    // Both tops are mapped to the window so that they can be compared whatever the parents are.
    // The - 1 allows an overlap of one pixel row.
    EXPECT_GE(shown.hint->mapTo(w.window.get(), QPoint()).y(),
              shown.total->mapTo(w.window.get(), QPoint()).y() + shown.total->height() - 1)
        << "under the total";
  }
  {
    FlowWindow w;
    // USD has a valid rate here, so the hint stays away because of the currency and not for want
    // of a rate.
    w.td.standIn().on("getCurrencyExchangeRates").answer(rates({{"USD", 1.0}, {"EUR", 0.5}}));
    const ReceiptShown shown = openReceipt(w, "USD");
    ASSERT_NE(shown.total, nullptr);
    EXPECT_EQ(shown.hint, nullptr);
  }
}

// Without the rates (the request unknown to TDLib, or a currency they lack) the receipt is the
// same as before, and nothing is reported.
TEST(UsdHint, NoRatesShowNothingAndTheReceiptStaysWhole) {
  for (const bool absent : {true, false}) {
    SCOPED_TRACE(absent ? "request absent" : "currency missing");
    FlowWindow w;
    if (absent) {
      ratesAbsent(w);
    } else {
      w.td.standIn().on("getCurrencyExchangeRates").answer(rates({{"JPY", 150.0}}));
    }
    const ReceiptShown shown = openReceipt(w, "EUR");
    ASSERT_NE(shown.total, nullptr);
    EXPECT_EQ(totalText(shown), formatInvoiceAmount(1500 + 275 + 100, "EUR"));
    EXPECT_EQ(shown.hint, nullptr);
    // findChild also finds hidden widgets: the label exists, but its size hint of 0 by 0 asks the
    // layout for no room.
    auto* hidden = w.window->findChild<QLabel*>(QStringLiteral("usd_hint"));
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->sizeHint(), QSize(0, 0));
    // Exactly one request: a failure or a list without the currency does not lead to a second try.
    EXPECT_EQ(w.sent("getCurrencyExchangeRates").size(), 1u);
    EXPECT_TRUE(w.snacks->currentText().isEmpty()) << "no error shown";
    EXPECT_NE(w.shown(QStringLiteral("receipt_seller")), nullptr);
  }
}

// Rates that come after the sheet opened bring the hint in, and the sheet grows to hold it.
TEST(UsdHint, LateRatesGrowTheSheet) {
  FlowWindow w;
  w.td.standIn().on("getCurrencyExchangeRates").hold();
  ReceiptShown shown = openReceipt(w, "EUR");
  ASSERT_NE(shown.sheet, nullptr);
  EXPECT_EQ(shown.hint, nullptr) << "nothing while the rates load";
  // Taken while the request is still held, so it is the height without the hint.
  const int before = shown.sheet->height();
  const auto asked = w.sent("getCurrencyExchangeRates");
  ASSERT_EQ(asked.size(), 1u);
  w.td.standIn().reply(asked[0], rates({{"EUR", 0.5}}));
  w.settle(3);
  auto* hint = dynamic_cast<QLabel*>(w.shown(QStringLiteral("usd_hint")));
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->text(), QStringLiteral("≈ $37.50"));
  EXPECT_GT(shown.sheet->height(), before);
  const QRect inSheet(hint->mapTo(shown.sheet, QPoint()), hint->size());
  EXPECT_TRUE(shown.sheet->rect().contains(inSheet)) << "the whole line is inside the sheet";
}

// The receipt with and without the hint in every language, brightness and width, drawn to
// build/usd_hint_pictures for a person to look at.
TEST(UsdHintPictures, TheReceiptWithAndWithoutTheHint) {
  // A folder already given in the environment is kept; the default is set before the first picture
  // is drawn.
  if (qEnvironmentVariableIsEmpty("NORVEL_PNG_DIR")) {
    qputenv("NORVEL_PNG_DIR", QDir::current().absoluteFilePath(QStringLiteral("usd_hint_pictures")).toUtf8());
  }
  for (const char* language : {"uz", "ru", "en"}) {
    for (const QSize size : {QSize(360, 720), QSize(1280, 800)}) {
      for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        // 3 languages, 2 sizes, 2 brightnesses and 2 rate states make 24 pictures, with names such
        // as receipt_uz_light_360_hint.
        for (const bool withRates : {true, false}) {
          const QString name =
              QStringLiteral("%1_%2_%3_%4")
                  .arg(QString::fromLatin1(language),
                       brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light"),
                       QString::number(size.width()), withRates ? QStringLiteral("hint") : QStringLiteral("plain"));
          SCOPED_TRACE(name.toStdString());
          FlowWindow w(0, size);
          const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
          w.scope->setTheme(theme);
          applyTheme(theme, w.window.get());
          w.resize(size);
          w.settle(2);
          if (withRates) {
            w.td.standIn().on("getCurrencyExchangeRates").answer(rates({{"EUR", 0.92}}));
          } else {
            ratesAbsent(w);
          }
          const ReceiptShown shown = openReceipt(w, "EUR", language);
          ASSERT_NE(shown.total, nullptr);
          EXPECT_EQ(shown.hint != nullptr, withRates);
          ASSERT_FALSE(renderPng(w.window.get(), size, QStringLiteral("receipt_") + name).isNull());
        }
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
