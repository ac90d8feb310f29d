// Paying a regular invoice against the stand-in: the order of the steps, what each request
// carries, the amounts in each currency's own decimals, the temporary password's one-minute
// rule, the addresses that leave the program, and amounts that do not add up.
#include "payments_window.h"
#include "support/log_capture.h"

#include <QTest>

#include <gtest/gtest.h>

#include <limits>

namespace norvel::testing {
namespace {

std::size_t sent(PaymentsWindow& w, const char* type) { return w.sent(type); }

TEST(InvoicePayment, AnInvoiceThatNeedsNothingIsPaidWithEmptyIdsAndNoOrderRequests) {
  PaymentsWindow w;
  w.pay(CardInvoiceSpec{});
  // One saved card: no choice; a valid password: no prompt; the confirmation only.
  ASSERT_NE(w.dialog(), nullptr);
  EXPECT_EQ(w.dialogTitle(), QStringLiteral("Woollen cat socks"));
  EXPECT_TRUE(w.dialogBody().contains(QStringLiteral("12.50 USD"))) << w.dialogBody().toStdString();
  EXPECT_TRUE(w.dialogBody().contains(QStringLiteral("Visa *4242")));
  ASSERT_TRUE(w.press("confirm"));
  EXPECT_EQ(w.outcome, QStringLiteral("paid"));
  EXPECT_EQ(w.toast(), w.t("payment_done"));
  EXPECT_EQ(sent(w, "getSavedOrderInfo"), 0u);
  EXPECT_EQ(sent(w, "validateOrderInfo"), 0u);
  const auto paid = w.last("sendPaymentForm");
  ASSERT_TRUE(paid);
  EXPECT_EQ((*paid)["order_info_id"], "");
  EXPECT_EQ((*paid)["shipping_option_id"], "");
  EXPECT_EQ((*paid)["credentials"]["@type"], "inputCredentialsSaved");
  EXPECT_EQ((*paid)["credentials"]["saved_credentials_id"], "card_visa");
  EXPECT_EQ(int64Of((*paid)["payment_form_id"]), 91);
  EXPECT_EQ(int64Of((*paid)["input_invoice"]["message_id"]), 42);
  EXPECT_EQ(int64Of((*paid)["tip_amount"]), 0);
}

// The confirmed amount is the invoice's parts and the chosen shipping option's, each written
// with the decimals its currency has; the shipping rows show each option's own total.
TEST(InvoicePayment, AmountsAreSummedAndWrittenWithTheCurrencysDecimals) {
  struct Case {
    const char* currency;
    std::vector<std::int64_t> parts;
    std::vector<std::int64_t> shipping;
    const char* row;      // the shipping row's amount
    const char* confirm;  // the total in the confirmation
  } cases[] = {
      {"USD", {100, 25}, {30, 20}, "0.50 USD", "1.75 USD"},
      {"JPY", {500}, {}, nullptr, "500 JPY"},
      {"KWD", {1500}, {}, nullptr, "1.500 KWD"},
      {"EUR", {5}, {}, nullptr, "0.05 EUR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.currency);
    PaymentsWindow w;
    CardInvoiceSpec shape;
    shape.currency = c.currency;
    shape.parts = c.parts;
    shape.needShipping = !c.shipping.empty();
    if (shape.needShipping) {
      w.standIn().on("getSavedOrderInfo").fail(404, "Not Found");
      w.standIn()
          .on("validateOrderInfo")
          .answer({{"@type", "validatedOrderInfo"},
                   {"order_info_id", "order_7"},
                   {"shipping_options", {BotFixture::shippingOption("post", "Post", c.shipping)}}});
    }
    w.pay(shape);
    if (shape.needShipping) {
      ASSERT_TRUE(w.press("next"));
      int marked = -1;
      const QStringList rows = w.optionLabels(&marked);
      ASSERT_EQ(rows.size(), 1);
      EXPECT_EQ(rows[0], QStringLiteral("Post \u00B7 ") + QString::fromLatin1(c.row));
      EXPECT_EQ(marked, -1);  // nothing chosen at first
      ASSERT_TRUE(w.press("option0"));
    }
    EXPECT_TRUE(w.dialogBody().contains(QString::fromLatin1(c.confirm))) << w.dialogBody().toStdString();
    ASSERT_TRUE(w.press("confirm"));
    EXPECT_EQ(w.outcome, QStringLiteral("paid"));
    if (shape.needShipping) {
      EXPECT_EQ(w.last("sendPaymentForm")->value("order_info_id", ""), "order_7");
      EXPECT_EQ(w.last("sendPaymentForm")->value("shipping_option_id", ""), "post");
    }
  }
}

TEST(InvoicePayment, TheOrderDialogIsFilledFromSavedInfoAndSendsTrimmedTexts) {
  // Without saved info in the form, the account's is asked for; a failure there leaves the
  // fields empty (the country "UZ") and writes one line.
  {
    test::LogCapture log;
    PaymentsWindow w;
    w.standIn().on("getSavedOrderInfo").fail(404, "Not Found");
    w.standIn()
        .on("validateOrderInfo")
        .answer({{"@type", "validatedOrderInfo"}, {"order_info_id", "order_1"}, {"shipping_options", Json::array()}});
    CardInvoiceSpec shape;
    shape.needName = shape.needEmail = shape.needShipping = true;
    w.pay(shape);
    EXPECT_EQ(sent(w, "getSavedOrderInfo"), 1u);
    EXPECT_TRUE(log.contains("no saved order info: "));
    EXPECT_EQ(w.dialogTitle(), w.t("payment_order_info"));
    EXPECT_EQ(w.field("order_phone"), nullptr);  // not needed, not shown
    ASSERT_NE(w.field("order_name"), nullptr);
    EXPECT_EQ(w.field("order_name")->text(), QString());
    EXPECT_EQ(w.field("order_country")->text(), QStringLiteral("UZ"));
    w.field("order_name")->setText(QStringLiteral("  Aziz Rahimov "));
    w.field("order_email")->setText(QStringLiteral(" aziz@example.uz"));
    w.field("order_country")->setText(QStringLiteral(" kz "));
    w.field("order_city")->setText(QStringLiteral("Almaty"));
    ASSERT_TRUE(w.press("next"));
    const auto validated = w.last("validateOrderInfo");
    ASSERT_TRUE(validated);
    const Json& order = (*validated)["order_info"];
    EXPECT_EQ(order["name"], "Aziz Rahimov");
    EXPECT_EQ(order["phone_number"], "");
    EXPECT_EQ(order["email_address"], "aziz@example.uz");
    EXPECT_EQ(order["shipping_address"]["country_code"], "KZ");
    EXPECT_EQ(order["shipping_address"]["city"], "Almaty");
    EXPECT_EQ((*validated)["allow_save"], true);
    // No shipping options: no choice, nothing added; the confirmation is next.
    EXPECT_TRUE(w.dialogBody().contains(QStringLiteral("12.50 USD")));
    ASSERT_TRUE(w.press("confirm"));
    EXPECT_EQ(w.last("sendPaymentForm")->value("order_info_id", ""), "order_1");
    EXPECT_EQ(w.last("sendPaymentForm")->value("shipping_option_id", ""), "");
  }
  // Saved info in the form: no request, the fields show it; no address needed, none is sent.
  {
    PaymentsWindow w;
    w.standIn()
        .on("validateOrderInfo")
        .answer({{"@type", "validatedOrderInfo"}, {"order_info_id", "order_2"}, {"shipping_options", Json::array()}});
    CardInvoiceSpec shape;
    shape.needPhone = true;
    shape.savedOrderInfo = BotFixture::shopCardInvoice().savedOrderInfo;
    w.pay(shape);
    EXPECT_EQ(sent(w, "getSavedOrderInfo"), 0u);
    ASSERT_NE(w.field("order_phone"), nullptr);
    EXPECT_EQ(w.field("order_phone")->text(), QStringLiteral("+998 90 123 45 67"));
    ASSERT_TRUE(w.press("next"));
    EXPECT_TRUE((*w.last("validateOrderInfo"))["order_info"]["shipping_address"].is_null());
  }
  // Cancelling the dialog ends the payment before any card step; so does cancelling it when it
  // came back after a refusal.
  for (const bool refuse : {false, true}) {
    PaymentsWindow w;
    if (refuse) w.standIn().on("validateOrderInfo").fail(400, "REQ_INFO_NAME_INVALID");
    CardInvoiceSpec shape;
    shape.needName = true;
    w.pay(shape);
    if (refuse) {
      ASSERT_TRUE(w.press("next"));
      EXPECT_EQ(w.toast(), w.t("err_REQ_INFO_NAME_INVALID"));
    }
    ASSERT_TRUE(w.press("cancel"));
    EXPECT_EQ(w.outcome, refuse ? QStringLiteral("failed") : QStringLiteral("cancelled"));
    EXPECT_EQ(sent(w, "validateOrderInfo"), refuse ? 1u : 0u);
    EXPECT_EQ(sent(w, "getTemporaryPasswordState"), 0u);
    EXPECT_EQ(sent(w, "sendPaymentForm"), 0u);
  }
}

// An order the server refuses comes back in the dialog as it was typed, the refusal shown in
// words; corrected, it is validated again and the payment goes on.
TEST(InvoicePayment, ARefusedOrderComesBackAsTypedToBeCorrected) {
  PaymentsWindow w;
  w.standIn()
      .on("validateOrderInfo")
      .fail(400, "ADDRESS_CITY_INVALID")
      .answer({{"@type", "validatedOrderInfo"}, {"order_info_id", "order_3"}, {"shipping_options", Json::array()}});
  CardInvoiceSpec shape;
  shape.needName = shape.needShipping = true;
  shape.savedOrderInfo = BotFixture::shopCardInvoice().savedOrderInfo;
  w.pay(shape);
  ASSERT_NE(w.field("order_name"), nullptr);
  w.field("order_name")->setText(QStringLiteral("Aziz Rahimov"));
  w.field("order_street2")->setText(QStringLiteral("kv. 12"));
  w.field("order_city")->setText(QStringLiteral("  "));
  ASSERT_TRUE(w.press("next"));
  EXPECT_EQ(w.toast(), w.t("err_ADDRESS_CITY_INVALID"));
  ASSERT_EQ(w.dialogTitle(), w.t("payment_order_info"));
  EXPECT_EQ(w.field("order_name")->text(), QStringLiteral("Aziz Rahimov"));
  EXPECT_EQ(w.field("order_street2")->text(), QStringLiteral("kv. 12"));
  EXPECT_EQ(w.field("order_street1")->text(), QStringLiteral("Amir Temur ko'chasi 15"));
  EXPECT_EQ(w.field("order_city")->text(), QString());
  w.field("order_city")->setText(QStringLiteral("Samarqand"));
  ASSERT_TRUE(w.press("next"));
  const auto validations = w.standIn().requests(0, "validateOrderInfo");
  ASSERT_EQ(validations.size(), 2u);
  EXPECT_EQ(validations[1].request["order_info"]["name"], "Aziz Rahimov");
  EXPECT_EQ(validations[1].request["order_info"]["shipping_address"]["city"], "Samarqand");
  ASSERT_TRUE(w.press("confirm"));
  EXPECT_EQ(w.outcome, QStringLiteral("paid"));
  EXPECT_EQ(w.last("sendPaymentForm")->value("order_info_id", ""), "order_3");
}

// The account's client closes under the order dialog (TDLib starting again): nothing more can
// go through it, so the payment ends instead of bringing the dialog back for ever.
TEST(InvoicePayment, AClosedClientEndsThePaymentAtTheOrder) {
  PaymentsWindow w;
  CardInvoiceSpec shape;
  shape.needName = true;
  w.pay(shape);
  ASSERT_EQ(w.dialogTitle(), w.t("payment_order_info"));
  w.standIn().push(w.w->account->client().clientId(), si::updateAuthorizationState("authorizationStateClosed"));
  w.settle();
  ASSERT_TRUE(w.press("next"));
  EXPECT_EQ(w.outcome, QStringLiteral("failed"));
  EXPECT_EQ(w.dialog(), nullptr);
  EXPECT_EQ(w.sent("validateOrderInfo"), 0u);
  EXPECT_EQ(w.sent("sendPaymentForm"), 0u);
}

TEST(InvoicePayment, AWrongPasswordIsAskedForAgainAndAnExpiredOneIsSaidInWords) {
  PaymentsWindow w;
  w.standIn()
      .on("getTemporaryPasswordState")
      .answer({{"@type", "temporaryPasswordState"}, {"has_password", false}, {"valid_for", 0}});
  w.standIn()
      .on("createTemporaryPassword")
      .fail(400, "PASSWORD_HASH_INVALID")
      .answer({{"@type", "temporaryPasswordState"}, {"has_password", true}, {"valid_for", 1800}});
  // TDLib's own refusal when the password ran out before the form went.
  w.standIn().on("sendPaymentForm").fail(400, "Temporary password required to use saved credentials");
  w.pay(CardInvoiceSpec{});
  for (const char* typed : {"wrong-one", "right-one"}) {
    SCOPED_TRACE(typed);
    ASSERT_EQ(w.dialogTitle(), w.t("payment_password"));
    ASSERT_NE(w.field("field"), nullptr);
    EXPECT_EQ(w.field("field")->text(), QString());
    w.field("field")->setText(QString::fromLatin1(typed));
    ASSERT_TRUE(w.press("ok"));
  }
  const auto created = w.standIn().requests(0, "createTemporaryPassword");
  ASSERT_EQ(created.size(), 2u);
  EXPECT_EQ(created[1].request["password"], "right-one");
  ASSERT_TRUE(w.press("confirm"));
  EXPECT_EQ(w.outcome, QStringLiteral("failed"));
  EXPECT_EQ(w.toast(), w.t("payment_password_expired"));
}

TEST(InvoicePayment, SeveralCardsAreChosenWithTheFirstMarked) {
  PaymentsWindow w;
  CardInvoiceSpec shape;
  shape.cards = {{"card_visa", "Visa *4242"}, {"card_humo", "Humo *8600"}};
  w.pay(shape);
  EXPECT_EQ(w.dialogTitle(), w.t("payment_card"));
  int marked = -1;
  EXPECT_EQ(w.optionLabels(&marked), (QStringList{QStringLiteral("Visa *4242"), QStringLiteral("Humo *8600")}));
  EXPECT_EQ(marked, 0);
  ASSERT_TRUE(w.press("option1"));
  EXPECT_TRUE(w.dialogBody().contains(QStringLiteral("Humo *8600")));
  ASSERT_TRUE(w.press("confirm"));
  EXPECT_EQ((*w.last("sendPaymentForm"))["credentials"]["saved_credentials_id"], "card_humo");
}

// The temporary password is asked for only when none has more than a minute left; a blank
// entry stops the payment, and the password typed never reaches the log.
TEST(InvoicePayment, TheTemporaryPasswordIsAskedOnlyWhenAMinuteOrLessIsLeft) {
  struct Case {
    bool hasPassword;
    int validFor;
    const char* typed;  // null: not asked
    const char* outcome;
    std::size_t created;
  } cases[] = {
      {true, 61, nullptr, "paid", 0},
      {true, 60, "hunter2-secret", "paid", 1},
      {false, 0, "hunter2-secret", "paid", 1},
      {true, 60, "   ", "cancelled", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.validFor);
    test::LogCapture log;
    PaymentsWindow w;
    w.standIn()
        .on("getTemporaryPasswordState")
        .answer({{"@type", "temporaryPasswordState"}, {"has_password", c.hasPassword}, {"valid_for", c.validFor}});
    w.standIn()
        .on("createTemporaryPassword")
        .answer({{"@type", "temporaryPasswordState"}, {"has_password", true}, {"valid_for", 1800}});
    w.pay(CardInvoiceSpec{});
    if (c.typed != nullptr) {
      EXPECT_EQ(w.dialogTitle(), w.t("payment_password"));
      QLineEdit* field = w.field("field");
      ASSERT_NE(field, nullptr);
      EXPECT_EQ(field->echoMode(), QLineEdit::Password);
      field->setText(QString::fromLatin1(c.typed));
      ASSERT_TRUE(w.press("ok"));
    }
    if (std::string(c.outcome) == "paid") {
      ASSERT_TRUE(w.press("confirm"));
    }
    EXPECT_EQ(w.outcome, QString::fromLatin1(c.outcome));
    const auto created = w.standIn().requests(0, "createTemporaryPassword");
    ASSERT_EQ(created.size(), c.created);
    if (c.created == 1) {
      EXPECT_EQ(created[0].request["password"], c.typed);
      EXPECT_EQ(int64Of(created[0].request["valid_for"]), 1800);
    }
    EXPECT_EQ(sent(w, "sendPaymentForm"), std::string(c.outcome) == "paid" ? 1u : 0u);
    for (const std::string& line : log.lines) EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
  }
}

// A verification address is opened when it is a web address over https, and the payment is
// pending either way (it may already be under way); without a saved card, only a provider of
// its own page is opened.
TEST(InvoicePayment, AddressesLeaveTheProgramOnlyOverHttps) {
  struct Case {
    const char* name;
    Json provider;
    bool cards;
    Json result;
    const char* outcome;
    const char* opened;  // null: nothing
    const char* toast;
  } cases[] = {
      {"verification",
       nullptr,
       true,
       {{"@type", "paymentResult"}, {"success", true}, {"verification_url", "https://pay.example.uz/3ds?o=1"}},
       "pending",
       "https://pay.example.uz/3ds?o=1",
       ""},
      {"verification not https",
       nullptr,
       true,
       {{"@type", "paymentResult"}, {"success", false}, {"verification_url", "javascript:alert(1)"}},
       "pending",
       nullptr,
       "payment_address_invalid"},
      {"verification does not parse",
       nullptr,
       true,
       {{"@type", "paymentResult"}, {"success", false}, {"verification_url", "https://exa mple.uz/%zz"}},
       "pending",
       nullptr,
       "payment_address_invalid"},
      {"refused",
       nullptr,
       true,
       {{"@type", "paymentResult"}, {"success", false}, {"verification_url", ""}},
       "failed",
       nullptr,
       ""},
      {"provider page",
       {{"@type", "paymentProviderOther"}, {"url", "https://provider.example.uz/pay/91"}},
       false,
       nullptr,
       "pending",
       "https://provider.example.uz/pay/91",
       ""},
      {"provider page over http",
       {{"@type", "paymentProviderOther"}, {"url", "http://provider.example.uz/pay"}},
       false,
       nullptr,
       "failed",
       nullptr,
       "payment_address_invalid"},
      {"no page", nullptr, false, nullptr, "failed", nullptr, "payment_card_unsupported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PaymentsWindow w;
    if (!c.result.is_null()) w.standIn().on("sendPaymentForm").answer(c.result);
    CardInvoiceSpec shape;
    shape.provider = c.provider;
    if (!c.cards) shape.cards.clear();
    w.pay(shape);
    if (c.cards) {
      ASSERT_TRUE(w.press("confirm"));
    }
    EXPECT_EQ(w.outcome, QString::fromLatin1(c.outcome));
    if (c.opened == nullptr) {
      EXPECT_TRUE(w.opened.empty());
    } else {
      ASSERT_EQ(w.opened.size(), 1u);
      EXPECT_EQ(w.opened[0], QUrl(QString::fromLatin1(c.opened)));
    }
    if (*c.toast != '\0') {
      EXPECT_EQ(w.toast(), w.t(c.toast));
    }
    EXPECT_EQ(sent(w, "sendPaymentForm"), c.cards ? 1u : 0u);
    if (!c.cards) {
      EXPECT_EQ(sent(w, "getTemporaryPasswordState"), 0u);
    }
  }
}

// Amounts beyond the 64-bit range fail the payment before anything is confirmed or sent.
TEST(InvoicePayment, AnAmountThatOverflowsFailsThePaymentInsteadOfAWrongTotal) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(priceTotal({}), 0);
  PaymentsWindow w;
  CardInvoiceSpec shape;
  shape.parts = {kMax, 1};
  w.pay(shape);
  EXPECT_EQ(w.outcome, QStringLiteral("failed"));
  EXPECT_EQ(w.dialog(), nullptr);
  EXPECT_EQ(w.toast(), w.t("payment_amount_invalid"));
  EXPECT_EQ(sent(w, "sendPaymentForm"), 0u);

  // The parts alone fit, the shipping option on top does not.
  PaymentsWindow s;
  s.standIn()
      .on("validateOrderInfo")
      .answer({{"@type", "validatedOrderInfo"},
               {"order_info_id", "o"},
               {"shipping_options", {BotFixture::shippingOption("far", "Far away", {kMax})}}});
  CardInvoiceSpec shipped;
  shipped.needShipping = true;
  shipped.parts = {10};
  s.standIn().on("getSavedOrderInfo").fail(404, "Not Found");
  s.pay(shipped);
  ASSERT_TRUE(s.press("next"));
  ASSERT_TRUE(s.press("option0"));
  EXPECT_EQ(s.outcome, QStringLiteral("failed"));
  EXPECT_EQ(s.toast(), s.t("payment_amount_invalid"));
  EXPECT_EQ(s.sent("sendPaymentForm"), 0u);
}

// A page closed while a dialog of the payment is up ends it there: no further request.
TEST(InvoicePayment, APageThatIsGoneEndsThePaymentWithoutFurtherRequests) {
  PaymentsWindow w;
  auto* from = new QWidget;
  spawn(w.w->navigator->push(from), "payment page");
  w.settle();
  w.pay(CardInvoiceSpec{}, from);
  ASSERT_NE(w.dialog(), nullptr);
  QWidget* confirmation = w.dialog();
  ASSERT_TRUE(Navigator::close(from));
  w.settle();
  Navigator::close(confirmation, true);
  w.settle();
  EXPECT_EQ(w.outcome, QStringLiteral("cancelled"));
  EXPECT_EQ(w.sent("sendPaymentForm"), 0u);
}

}  // namespace
}  // namespace norvel::testing
