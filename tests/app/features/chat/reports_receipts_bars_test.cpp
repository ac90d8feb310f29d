#include "app/core/formatters/value_formatters.h"
#include "app/features/chat/chat_action_bar.h"
#include "app/features/chat/chat_slots.h"
#include "app/features/chat/moderation_window.h"
#include "app/features/chat/payment_receipt.h"
#include "app/features/chat/pending_bot_message_bar.h"
#include "app/features/chat/report_chat.h"
#include "app/features/messages/message_media.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/sheet_row.h"
#include "app/widgets/theme_style.h"
#include "support/markup_probe.h"
#include "support/render_png.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace norvel::testing {
namespace {

// ---- reports ------------------------------------------------------------------------------

// A report names the chat and the messages by their kinds of id, never by bare numbers.
using ReportCall = decltype(&reportChat);
// The positive check gives the two negative ones their meaning: if the signature changed in some
// other way, those would hold for the wrong reason. All four arguments are spelled out because a
// function pointer type carries no default arguments, though calls below leave the message list
// out.
static_assert(
    std::is_invocable_v<ReportCall, QWidget*, std::shared_ptr<TelegramAccount>, ChatId, std::vector<MessageId>>);
// Holds only while a bare number does not convert to ChatId by itself, so making that constructor
// implicit breaks the build here.
static_assert(
    !std::is_invocable_v<ReportCall, QWidget*, std::shared_ptr<TelegramAccount>, std::int64_t, std::vector<MessageId>>);
// A vector does not convert to a vector of another element type, so this pins the element type of
// the parameter itself.
static_assert(
    !std::is_invocable_v<ReportCall, QWidget*, std::shared_ptr<TelegramAccount>, ChatId, std::vector<std::int64_t>>);

// Builds the answer that makes the flow show a sheet of choices. Each pair is the option's id,
// which goes back in the next request, and the text on its row.
Json optionsAsked(std::vector<std::pair<std::string, std::string>> options) {
  // Starting from an explicit array keeps an empty list of options as [] instead of null.
  Json list = Json::array();
  for (const auto& [id, text] : options) list.push_back({{"@type", "reportOption"}, {"id", id}, {"text", text}});
  return {{"@type", "reportChatResultOptionRequired"}, {"title", "Why?"}, {"options", list}};
}
// A null optional leaves is_optional out of the answer altogether, which is how a test gets the
// missing field; true and false are written as they are.
Json textAsked(const std::string& optionId, Json optional) {
  Json out = {{"@type", "reportChatResultTextRequired"}, {"option_id", optionId}};
  if (!optional.is_null()) out["is_optional"] = optional;
  return out;
}
// The answer that ends a report with success; the flow then shows the report_sent message.
const Json kOk = {{"@type", "reportChatResultOk"}};

// The option rows of the open sheet, in order.
std::vector<QAbstractButton*> optionRows(const FlowWindow& w) {
  return w.shownAll<QAbstractButton>(QStringLiteral("option"));
}

// Replaces the whole content of the open dialog's field, so a second call does not append to the
// first. The ASSERT macros need a function returning void, and a failure here leaves only this
// helper: the calling test runs on with the failure recorded.
void typeDetails(FlowWindow& w, const QString& text) {
  DialogCard* card = w.dialog();
  ASSERT_NE(card, nullptr);
  auto* field = card->findChild<QPlainTextEdit*>(QStringLiteral("field"));
  ASSERT_NE(field, nullptr);
  field->setPlainText(text);
}

// The network's steps in turn: each request carries what was gathered so far, the messages
// always; Ok at once sends one request.
TEST(Report, EachRequestCarriesWhatWasGatheredSoFar) {
  {
    // The shortest path: no message list is passed and the first answer is already Ok, so there is
    // neither a sheet nor a dialog.
    FlowWindow w;
    w.td.standIn().on("reportChat").answer(kOk);
    // The returned flow is held in a local, so whatever it owns lives until the checks of this
    // block are done.
    auto flow = reportChat(w.screen, w.account, ChatId(w.chat));
    w.settle(3);
    ASSERT_EQ(w.sent("reportChat").size(), 1u);
    EXPECT_EQ(w.snacks->currentText(), stringsOf(w.screen).t(u"report_sent"));
  }
  FlowWindow w;
  // Chained answers are used up in order, one for each request: a first sheet, a second sheet, the
  // question for a text, then Ok. That makes four requests for two clicks and one confirmed
  // dialog, as the opening request counts too.
  w.td.standIn()
      .on("reportChat")
      .answer(optionsAsked({{"c3BhbQ==", "Spam"}, {"dmlvbGVuY2U=", "Violence"}}))
      .answer(optionsAsked({{"YWQ=", "Advertising"}, {"c2NhbQ==", "Scam"}}))
      .answer(textAsked("c2NhbQ==", false))
      .answer(kOk);
  auto flow = reportChat(w.screen, w.account, ChatId(w.chat), {MessageId(serverId(3)), MessageId(serverId(4))});
  w.settle(3);
  auto rows = optionRows(w);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1]->text(), "Violence");
  rows[0]->click();
  w.settle(3);
  // The rows are looked up again because these belong to the second answer; the pointers from the
  // first sheet must not be used past the click.
  rows = optionRows(w);
  ASSERT_EQ(rows.size(), 2u);
  rows[1]->click();
  w.settle(3);
  // The blanks at both ends are there to be cut: the expected text of the last request has none.
  typeDetails(w, QStringLiteral("  They sell fake tickets  "));
  w.confirmDialog();
  const auto sent = w.sent("reportChat");
  ASSERT_EQ(sent.size(), 4u);
  // One pair of option id and text for each request. The opening request has neither, each click
  // brings the id of the clicked row, and the last request repeats the id named by the text
  // question together with the typed text. The first choice is not kept: its id is replaced by the
  // second.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"", ""}, {"c3BhbQ==", ""}, {"c2NhbQ==", ""}, {"c2NhbQ==", "They sell fake tickets"}};
  for (std::size_t i = 0; i < sent.size(); ++i) {
    // The default "?" tells a missing field from an empty one, so the opening request passes only
    // if it really carries an empty option_id and text.
    EXPECT_EQ(sent[i].request.value("option_id", "?"), expected[i].first) << i;
    EXPECT_EQ(sent[i].request.value("text", "?"), expected[i].second) << i;
    // The size is asserted first because the next line reads the second element.
    ASSERT_EQ(sent[i].request["message_ids"].size(), 2u) << i;
    EXPECT_EQ(int64Of(sent[i].request["message_ids"][1]), serverId(4));
  }
  EXPECT_EQ(w.snacks->currentText(), stringsOf(w.screen).t(u"report_sent"));
}

// An optional text may go out empty; a required one cannot, and the dialog stays until there
// is one. A missing is_optional counts as required.
TEST(Report, OnlyAnOptionalTextMayBeEmpty) {
  // The null Json stands for the missing field, since textAsked drops it; the trace then names the
  // pass as true, false or null.
  for (const Json& optional : {Json(true), Json(false), Json()}) {
    SCOPED_TRACE(optional.dump());
    FlowWindow w;
    w.td.standIn().on("reportChat").answer(textAsked("b3RoZXI=", optional)).answer(kOk);
    auto flow = reportChat(w.screen, w.account, ChatId(w.chat));
    w.settle(3);
    DialogCard* card = w.dialog();
    ASSERT_NE(card, nullptr);
    auto* field = card->findChild<QPlainTextEdit*>(QStringLiteral("field"));
    ASSERT_NE(field, nullptr);
    // The type is tested before the value is read, because get<bool>() throws on a null Json. Null
    // therefore falls on the required side, like false.
    const bool isOptional = optional.is_boolean() && optional.get<bool>();
    EXPECT_EQ(field->placeholderText(),
              stringsOf(w.screen).t(isOptional ? u"report_details_optional" : u"report_details_hint"));
    // Blanks alone count as no text: an optional question sends them as "", and a required one
    // does not send at all.
    typeDetails(w, QStringLiteral("   "));
    w.confirmDialog();
    if (isOptional) {
      ASSERT_EQ(w.sent("reportChat").size(), 2u);
      EXPECT_EQ(w.sent("reportChat")[1].request.value("text", "?"), "");
      // What follows is about a required text only.
      continue;
    }
    // Still only the opening request, so confirming with blanks sent nothing.
    EXPECT_EQ(w.sent("reportChat").size(), 1u) << "send did nothing";
    // The same card is expected, not just some dialog; field, taken from it above, is used again
    // below.
    ASSERT_EQ(w.dialog(), card) << "the dialog stays";
    // Longer than the limit on purpose. The field itself cuts the text, which the next line sees
    // before anything is sent.
    typeDetails(w, QString(2000, QLatin1Char('x')));
    EXPECT_EQ(field->toPlainText().size(), kReportDetailsLimit);
    w.confirmDialog();
    ASSERT_EQ(w.sent("reportChat").size(), 2u);
    // The request holds UTF-8 bytes while the field counts UTF-16 units. The two sizes agree here
    // because the text is plain x letters, one byte each.
    EXPECT_EQ(w.sent("reportChat")[1].request.value("text", "").size(), static_cast<std::size_t>(kReportDetailsLimit));
  }
}

// A network that keeps asking ends after the sixth request without a word; a failure is
// shown and ends the report; closing the sheet ends it silently.
TEST(Report, EndsAfterSixRequestsOnAFailureAndWhenClosed) {
  {
    FlowWindow w;
    // A single scripted answer goes on serving later requests, so this network asks for an option
    // without end.
    w.td.standIn().on("reportChat").answer(optionsAsked({{"YQ==", "A"}}));
    auto flow = reportChat(w.screen, w.account, ChatId(w.chat));
    w.settle(3);
    // The opening call sends request 1 and the clicks at i = 0 to 4 send requests 2 to 6, each
    // bringing a new sheet. The click at i = 5 answers the sixth sheet and sends nothing more,
    // which leaves six requests and no sheet.
    for (int i = 0; i < 6; ++i) {
      auto rows = optionRows(w);
      ASSERT_EQ(rows.size(), 1u) << i;
      rows[0]->click();
      w.settle(3);
    }
    EXPECT_EQ(w.sent("reportChat").size(), 6u);
    EXPECT_TRUE(optionRows(w).empty());
    EXPECT_TRUE(w.snacks->currentText().isEmpty());
  }
  {
    FlowWindow w;
    // The error is not retried: one request, then a message. Its wording is left open and only
    // checked not to be empty.
    w.td.standIn().on("reportChat").fail(400, "CHAT_INVALID");
    auto flow = reportChat(w.screen, w.account, ChatId(w.chat));
    w.settle(3);
    EXPECT_EQ(w.sent("reportChat").size(), 1u);
    EXPECT_FALSE(w.snacks->currentText().isEmpty());
  }
  {
    FlowWindow w;
    w.td.standIn().on("reportChat").answer(optionsAsked({{"YQ==", "A"}}));
    auto flow = reportChat(w.screen, w.account, ChatId(w.chat));
    w.settle(3);
    // Closing the sheet makes no choice, so the opening request stays the only one and no message
    // appears.
    w.dismiss();
    EXPECT_EQ(w.sent("reportChat").size(), 1u);
    EXPECT_TRUE(w.snacks->currentText().isEmpty());
  }
}

// ---- receipts -----------------------------------------------------------------------------

Json priceParts(std::vector<int> amounts) {
  // Amounts are whole numbers in the currency's smallest unit, so 1000 in USD is ten dollars. The
  // label is the same for each part, as the tests look only at the sums.
  Json out = Json::array();
  for (const int amount : amounts)
    out.push_back({{"@type", "labeledPricePart"}, {"label", "part"}, {"amount", amount}});
  return out;
}

// A receipt paid in money. The shipping flag changes three fields together: need_shipping_address,
// is_flexible and the shipping option itself. The charge is 1000 + 250 + 100 = 1350 without
// shipping, and the option's 500 + 25 bring it to 1875.
Json regularReceipt(std::int64_t seller, bool shipping) {
  Json invoice = {{"@type", "invoice"},
                  {"currency", "USD"},
                  {"price_parts", priceParts({1000, 250})},
                  {"subscription_period", 0},
                  {"max_tip_amount", 500},
                  {"suggested_tip_amounts", Json::array()},
                  {"recurring_payment_terms_of_service_url", ""},
                  {"terms_of_service_url", ""},
                  {"is_test", false},
                  {"need_name", false},
                  {"need_phone_number", false},
                  {"need_email_address", false},
                  {"need_shipping_address", shipping},
                  {"send_phone_number_to_provider", false},
                  {"send_email_address_to_provider", false},
                  {"is_flexible", shipping}};
  // Stays a JSON null when nothing is shipped, so the receipt still has the shipping_option key,
  // with no object behind it.
  Json option = nullptr;
  if (shipping)
    option = {{"@type", "shippingOption"}, {"id", "post"}, {"title", "Post"}, {"price_parts", priceParts({500, 25})}};
  return {{"@type", "paymentReceipt"},
          {"product_info",
           {{"@type", "productInfo"},
            {"title", "Dutar lessons"},
            {"description", si::formattedText("Ten lessons")},
            {"photo", nullptr}}},
          {"date", localTime(9, 14, 0)},
          {"seller_bot_user_id", seller},
          {"type",
           {{"@type", "paymentReceiptTypeRegular"},
            {"payment_provider_user_id", seller},
            {"invoice", invoice},
            {"order_info", nullptr},
            {"shipping_option", option},
            {"credentials_title", "Visa *4242"},
            {"tip_amount", 100}}}};
}

// A receipt paid in stars has no invoice, price parts or tip; its amount is star_count alone. The
// empty description also covers a product without one.
Json starsReceipt(std::int64_t seller) {
  return {{"@type", "paymentReceipt"},
          {"product_info",
           {{"@type", "productInfo"},
            {"title", "Sticker pack"},
            {"description", si::formattedText("")},
            {"photo", nullptr}}},
          {"date", localTime(9, 15, 0)},
          {"seller_bot_user_id", seller},
          {"type", {{"@type", "paymentReceiptTypeStars"}, {"star_count", 250}, {"transaction_id", "tx-8f3a2c"}}}};
}

QString valueOf(FlowWindow& w, const char* row) {
  QWidget* shown = w.shown(QString::fromLatin1(row));
  if (shown == nullptr) return QStringLiteral("<none>");
  auto* value = shown->findChild<QLabel*>(QStringLiteral("value"));
  return value ? value->text() : QString();
}

// The total is what was charged: the price parts, the tip and the shipping option's parts; a
// stars receipt shows its stars and a selectable transaction id.
TEST(Receipt, TheTotalIsTheCharge) {
  // The stars flag picks the builder of the receipt. With it set, shipping has no effect, because
  // starsReceipt takes no such argument.
  struct Case {
    const char* name;
    bool stars;
    bool shipping;
    QString total;
  };
  // The sums are written out part by part to show what goes into each total: 1875 with shipping,
  // 1350 without. The stars case expects the plain count and the star character, with no currency
  // formatting.
  for (const Case& c : {Case{"tip and shipping", false, true, formatInvoiceAmount(1000 + 250 + 100 + 500 + 25, "USD")},
                        Case{"tip only", false, false, formatInvoiceAmount(1000 + 250 + 100, "USD")},
                        Case{"stars", true, false, QString::fromUtf8("250 \u2B50")}}) {
    SCOPED_TRACE(c.name);
    FlowWindow w;
    // privateChat gives a chat id and a user id, and true asks for a bot's chat. The receipt names
    // its seller by user, hence second.
    const std::int64_t seller = w.privateChat(true).second;
    w.td.standIn().on("getPaymentReceipt").answer(c.stars ? starsReceipt(seller) : regularReceipt(seller, c.shipping));
    // total_amount is 1875 in all three cases while the expected totals are 1875, 1350 and 250
    // stars. The last two pass only if the sheet takes its total from the receipt and not from
    // this message.
    Json content = {{"@type", "messagePaymentSuccessful"},
                    {"invoice_chat_id", w.chat},
                    {"invoice_message_id", 5},
                    {"currency", "USD"},
                    {"total_amount", 1875},
                    {"subscription_until_date", 0},
                    {"is_recurring", false},
                    {"is_first_recurring", false},
                    {"invoice_name", ""}};
    const auto message = w.messageOf({{"content", content}});
    auto flow = showPaymentReceipt(w.screen, w.account, message);
    w.settle(3);
    const auto sent = w.sent("getPaymentReceipt");
    ASSERT_EQ(sent.size(), 1u);
    // The receipt is asked for by the id of the message handed to showPaymentReceipt, not by the
    // invoice_message_id in its content.
    EXPECT_EQ(int64Of(sent[0].request["message_id"]), message->id);
    EXPECT_EQ(valueOf(w, "receipt_total"), c.total);
    EXPECT_EQ(valueOf(w, "receipt_seller"), QString::fromStdString(w.account->userName(UserId(seller))));
    // Checks only that there is a date row; its wording is not compared.
    EXPECT_NE(valueOf(w, "date"), QStringLiteral("<none>"));
    auto* transaction = w.shown(QStringLiteral("receipt_transaction"));
    // Works both ways: the transaction row must be there for stars and must be absent for a
    // receipt in money.
    EXPECT_EQ(transaction != nullptr, c.stars);
    if (transaction != nullptr) {
      auto* value = transaction->findChild<QLabel*>(QStringLiteral("value"));
      EXPECT_EQ(value->text(), "tx-8f3a2c");
      EXPECT_TRUE(value->textInteractionFlags() & Qt::TextSelectableByMouse);
    }
  }
}

// The strings of the network on the receipt and the report sheet (the seller bot's name, the
// product, the sheet's title) are shown as the characters they are, never as markup.
TEST(ReceiptAndReport, MarkupFromTheNetworkIsShownAsText) {
  const QString markup = QString::fromStdString(kMarkup);
  {
    FlowWindow w;
    const std::int64_t seller = w.privateChat(true).second;
    // The seller's name is not part of the receipt, which has only a user id, so the markup has to
    // enter through the account's user. It is applied before the sheet opens and looks the name
    // up.
    test::StandInAccounts::apply(
        *w.account,
        Json{{"@type", "updateUser"}, {"user", si::user({.id = seller, .firstName = kMarkup, .isBot = true})}});
    Json receipt = regularReceipt(seller, false);
    receipt["product_info"]["title"] = kMarkup;
    receipt["product_info"]["description"] = si::formattedText(kMarkup);
    w.td.standIn().on("getPaymentReceipt").answer(receipt);
    // total_amount agrees with the receipt built above without shipping: 1000 + 250 + 100 = 1350.
    Json content = {{"@type", "messagePaymentSuccessful"},
                    {"invoice_chat_id", w.chat},
                    {"invoice_message_id", 5},
                    {"currency", "USD"},
                    {"total_amount", 1350},
                    {"subscription_until_date", 0},
                    {"is_recurring", false},
                    {"is_first_recurring", false},
                    {"invoice_name", ""}};
    auto flow = showPaymentReceipt(w.screen, w.account, w.messageOf({{"content", content}}));
    w.settle(3);
    // Makes sure the new name reached the sheet; otherwise the count of literal strings below
    // would be short for another reason.
    ASSERT_EQ(valueOf(w, "receipt_seller"), markup);
    QWidget* sheet = w.shown(QStringLiteral("payment_receipt"));
    ASSERT_NE(sheet, nullptr);
    // The probe walks the sheet and reports two things: texts that were taken as markup, which
    // must be none, and how many show the markup's characters as they stand.
    const MarkupShown shown = markupShown(*sheet);
    EXPECT_TRUE(shown.interpreted.isEmpty()) << shown.interpreted.join(u'\n').toStdString();
    EXPECT_EQ(shown.literal, 3) << "the seller, the product's title and its description";
  }
  FlowWindow w;
  // The markup goes into both the title and the only option. The probe counts one of them, and the
  // option row is a button that is compared by its text further down.
  Json asked = optionsAsked({{"YQ==", kMarkup}});
  asked["title"] = kMarkup;
  w.td.standIn().on("reportChat").answer(asked);
  auto flow = reportChat(w.screen, w.account, ChatId(w.chat));
  w.settle(3);
  QWidget* sheet = w.shown(QStringLiteral("report_options"));
  ASSERT_NE(sheet, nullptr);
  const MarkupShown shown = markupShown(*sheet);
  EXPECT_TRUE(shown.interpreted.isEmpty()) << shown.interpreted.join(u'\n').toStdString();
  EXPECT_EQ(shown.literal, 1) << "the title";
  const auto rows = optionRows(w);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]->text(), markup) << "an option row paints its text as it is";
  w.dismiss();
}

// ---- the chat action bar ------------------------------------------------------------------

struct BarWindow : FlowWindow {
  // Null until make() runs, so labels() and direct uses of bar must come after it.
  ChatActionBarView* bar = nullptr;
  explicit BarWindow(std::int64_t chatId) : FlowWindow(chatId) {}
  // Changes the account's chat, not the bar, so it works on both sides of make(): before it, to
  // set what the bar opens with, and after it, to test a live change. It addresses the window's
  // current chat, and a null actionBar takes the action bar away.
  void setBar(Json actionBar) {
    test::StandInAccounts::apply(*account,
                                 Json{{"@type", "updateChatActionBar"}, {"chat_id", chat}, {"action_bar", actionBar}});
    settle(2);
  }
  // Reads chat at the moment of the call, so a test that wants another chat must set it first. The
  // bar gets a fixed size and is shown, and the settle lets it fill in before the caller looks.
  ChatActionBarView* make() {
    bar = new ChatActionBarView(*container, chat, screen);
    bar->resize(480, 60);
    bar->show();
    settle(2);
    return bar;
  }
  // Texts of the action buttons in order. The close button is not among them, so an empty list
  // still goes with a bar that can be closed.
  QStringList labels() const {
    QStringList out;
    for (QAbstractButton* b : bar->buttons()) out.append(b->text());
    return out;
  }
};

// Only the month and the year vary. A year of 0 stands for an unknown registration date, and the
// bar then shows no info line even if a month is given.
Json accountInfo(int month, int year) {
  return {{"@type", "accountInfo"},     {"registration_month", month},
          {"registration_year", year},  {"phone_number_country_code", "UZ"},
          {"last_name_change_date", 0}, {"last_photo_change_date", 0}};
}

// What each kind shows: its info line and buttons, always the close button.
TEST(ActionBar, EachKindShowsItsInfoAndButtons) {
  // Serves to find a chat with a person and to build the expected strings. It stays alive through
  // the test because its clock also formats the date expected for the join request.
  FlowWindow probe;
  const std::int64_t person = probe.privateChat(false).first;
  const Strings strings = stringsOf(probe.screen);
  // An empty info means that no line is expected. infoAlone is true where the text is all the bar
  // has to say, with no action buttons under it.
  struct Case {
    const char* name;
    Json bar;
    QString info;
    bool infoAlone;
    QStringList buttons;
  };
  // Two cases differ only in the year: month 3 of year 0 gives no line, month 3 of 2019 gives
  // "03.2019", with the month padded to two digits. The country goes into the line as its
  // two-letter code.
  const std::vector<Case> cases = {
      {"invite members", {{"@type", "chatActionBarInviteMembers"}}, {}, false, {}},
      {"report spam",
       {{"@type", "chatActionBarReportSpam"}, {"can_unarchive", false}},
       {},
       false,
       {strings.t(u"report_spam")}},
      {"add-block without info",
       {{"@type", "chatActionBarReportAddBlock"}, {"can_unarchive", false}, {"account_info", nullptr}},
       {},
       false,
       {strings.t(u"add_contact"), strings.t(u"block")}},
      {"add-block of year 0",
       {{"@type", "chatActionBarReportAddBlock"}, {"can_unarchive", false}, {"account_info", accountInfo(3, 0)}},
       {},
       false,
       {strings.t(u"add_contact"), strings.t(u"block")}},
      {"add-block in March 2019",
       {{"@type", "chatActionBarReportAddBlock"}, {"can_unarchive", false}, {"account_info", accountInfo(3, 2019)}},
       strings.t(u"account_registered", {{QStringLiteral("date"), QStringLiteral("03.2019")},
                                         {QStringLiteral("country"), QStringLiteral("UZ")}}),
       false,
       {strings.t(u"add_contact"), strings.t(u"block")}},
      {"add contact", {{"@type", "chatActionBarAddContact"}}, {}, false, {strings.t(u"add_contact")}},
      {"share phone", {{"@type", "chatActionBarSharePhoneNumber"}}, {}, false, {strings.t(u"share_my_phone")}},
      {"join request",
       {{"@type", "chatActionBarJoinRequest"},
        {"title", "Chess club"},
        {"is_channel", false},
        {"request_date", localTime(9, 9, 30)}},
       strings.t(
           u"join_request_group_info",
           {{QStringLiteral("title"), QStringLiteral("Chess club")},
            {QStringLiteral("date"), formatChatTime(localTime(9, 9, 30), strings.languageCode(), probe.td.clock)}}),
       true,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new window for each case, so no bar or update is left over from the one before.
    BarWindow w(person);
    w.setBar(c.bar);
    w.make();
    EXPECT_TRUE(w.bar->isVisible());
    EXPECT_EQ(w.bar->infoText(), c.info);
    EXPECT_EQ(w.bar->infoIsAlone(), c.infoAlone);
    EXPECT_EQ(w.labels(), c.buttons);
    // The pointer is asserted because the next line reads the tooltip through it.
    ASSERT_NE(w.bar->closeButton(), nullptr);
    EXPECT_EQ(w.bar->closeButton()->toolTip(), strings.t(u"hide"));
  }
  {
    SCOPED_TRACE("the join request's info is larger than a line above buttons");
    BarWindow w(person);
    w.setBar({{"@type", "chatActionBarJoinRequest"},
              {"title", "Chess club"},
              {"is_channel", true},
              {"request_date", localTime(9, 9, 30)}});
    w.make();
    // The font is copied by value and the label is looked up again after the next update, so the
    // comparison does not depend on the bar keeping the same label.
    const QFont alone = w.bar->findChild<QLabel*>(QStringLiteral("info"))->font();
    w.setBar(
        {{"@type", "chatActionBarReportAddBlock"}, {"can_unarchive", false}, {"account_info", accountInfo(3, 2019)}});
    const QFont above = w.bar->findChild<QLabel*>(QStringLiteral("info"))->font();
    // QFontInfo gives the size in pixels however the font was set; QFont::pixelSize() is -1 for a
    // font sized in points.
    EXPECT_GT(QFontInfo(alone).pixelSize(), QFontInfo(above).pixelSize());
    w.setBar(nullptr);
    EXPECT_FALSE(w.bar->isVisible()) << "no action bar, no space";
  }
  {
    SCOPED_TRACE("share phone with a user the account does not know");
    BarWindow w(person);
    // A copy of a known chat with a new id and a new user id. No updateUser is applied for that
    // user, which is what makes it unknown to the account.
    Json chat = w.chatJson(person);
    chat["id"] = 777'000'111;
    chat["type"] = si::chatTypePrivate(777'000'222);
    // The action bar goes in with the chat itself, because setBar would still address the window's
    // old chat here.
    chat["action_bar"] = {{"@type", "chatActionBarSharePhoneNumber"}};
    test::StandInAccounts::apply(*w.account, si::updateNewChat(chat));
    w.settle(2);
    // Has to precede make(), which hands chat to the bar.
    w.chat = 777'000'111;
    w.make();
    // With no known user the share button is left out, but the bar can still be closed.
    EXPECT_TRUE(w.labels().isEmpty());
    EXPECT_NE(w.bar->closeButton(), nullptr);
  }
}

// The close button and the actions send their requests; a cancelled block sends nothing, a
// failed one keeps the bar; a report removes the bar whatever it came to.
TEST(ActionBar, ActionsSendTheirRequests) {
  FlowWindow probe;
  const auto [person, user] = probe.privateChat(false);
  {
    BarWindow w(person);
    w.td.standIn().on("removeChatActionBar").answer(si::ok());
    w.setBar({{"@type", "chatActionBarInviteMembers"}});
    w.make()->closeButton()->click();
    w.settle(3);
    ASSERT_EQ(w.sent("removeChatActionBar").size(), 1u);
    EXPECT_EQ(int64Of(w.sent("removeChatActionBar")[0].request["chat_id"]), person);
    EXPECT_TRUE(w.bar->isVisible()) << "the bar waits for TDLib's update";
  }
  {
    BarWindow w(person);
    w.td.standIn().on("addContact").answer(si::ok());
    w.setBar({{"@type", "chatActionBarAddContact"}});
    w.make()->buttons()[0]->click();
    w.settle(3);
    const auto sent = w.sent("addContact");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(int64Of(sent[0].request["user_id"]), user);
    // The default is true, so a request without the field fails too: adding the contact must state
    // that the phone number is not shared.
    EXPECT_EQ(sent[0].request.value("share_phone_number", true), false);
    // The name sent is the one the account already has for this user.
    EXPECT_EQ(sent[0].request["contact"].value("first_name", ""), w.account->users.value(user)->firstName);
  }
  for (const int then : {0, 1, 2}) {  // cancelled, refused, done
    SCOPED_TRACE(then);
    BarWindow w(person);
    // Only pass 1 gets an error. In the cancelled pass the ok is scripted as well but must not be
    // asked for.
    if (then == 1) {
      w.td.standIn().on("setMessageSenderBlockList").fail(400, "USER_ID_INVALID");
    } else {
      w.td.standIn().on("setMessageSenderBlockList").answer(si::ok());
    }
    w.td.standIn().on("removeChatActionBar").answer(si::ok());
    w.setBar({{"@type", "chatActionBarReportAddBlock"}, {"can_unarchive", false}, {"account_info", nullptr}});
    // This kind of bar has two buttons, add contact at 0 and block at 1.
    w.make()->buttons()[1]->click();
    w.settle(3);
    DialogCard* card = w.dialog();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(MenuWindow::titleOf(card), stringsOf(w.screen).t(u"block"));
    if (then == 0) {
      w.dismiss();
    } else {
      w.confirmDialog();
    }
    // Expected block and removal requests by pass: cancelled 0 and 0, refused 1 and 0, done 1 and
    // 1.
    EXPECT_EQ(w.sent("setMessageSenderBlockList").size(), then == 0 ? 0u : 1u);
    EXPECT_EQ(w.sent("removeChatActionBar").size(), then == 2 ? 1u : 0u) << "removed only after the block took";
    if (then == 2) {
      // The block names the user as sender, not the private chat the bar stands in.
      EXPECT_EQ(int64Of(w.sent("setMessageSenderBlockList")[0].request["sender_id"]["user_id"]), user);
      EXPECT_EQ(w.sent("setMessageSenderBlockList")[0].request["block_list"].value("@type", ""), "blockListMain");
    }
  }
  // Unlike the block, the report needs no confirmation, and the removal follows in both passes,
  // even after a refusal.
  for (const bool reportFails : {false, true}) {
    SCOPED_TRACE(reportFails ? "report refused" : "report sent");
    BarWindow w(person);
    if (reportFails) {
      w.td.standIn().on("reportChat").fail(400, "PEER_ID_INVALID");
    } else {
      w.td.standIn().on("reportChat").answer(kOk);
    }
    w.td.standIn().on("removeChatActionBar").answer(si::ok());
    w.setBar({{"@type", "chatActionBarReportSpam"}, {"can_unarchive", false}});
    w.make()->buttons()[0]->click();
    // Two requests follow one click, the report and the removal, so both need time to go through.
    w.settle(4);
    ASSERT_EQ(w.sent("reportChat").size(), 1u);
    // The whole chat is reported, so the list of messages must be empty.
    EXPECT_TRUE(w.sent("reportChat")[0].request["message_ids"].empty());
    EXPECT_EQ(w.sent("removeChatActionBar").size(), 1u);
  }
}

// ---- the pending bot message bar ------------------------------------------------------------

Json pendingUpdate(std::int64_t chat, std::int64_t draft, bool canStop, Json content) {
  // Updates with the same draft id carry on one pending message, so a test changes the text or
  // can_stop by sending the same draft again.
  return {{"@type", "updatePendingMessage"},
          {"chat_id", chat},
          {"forum_topic_id", 0},
          {"draft_id", draft},
          {"can_stop", canStop},
          {"keep_on_stop", false},
          {"content", content}};
}

// The bar is made in the constructor, before any pending update, so these tests see it react to
// updates instead of opening with one. The base class is built first and provides the account,
// chat and screen passed to it.
struct PendingWindow : FlowWindow {
  PendingBotMessageBar* bar = nullptr;
  explicit PendingWindow(std::int64_t chatId) : FlowWindow(chatId) {
    bar = new PendingBotMessageBar(account, chat, screen);
    bar->resize(480, 80);
    settle(1);
  }
  void apply(const Json& update) {
    test::StandInAccounts::apply(*account, update);
    settle(1);
  }
  // isHidden() looks only at the bar's own state, while isVisible() would also be false when a
  // parent is not shown.
  bool shows() const { return !bar->isHidden(); }
};

// The chat screen's maker of the bar gives none while the account starts again (its client
// closed), so the screen asks again at its next update; with the account back it gives the bar.
TEST(PendingBotBar, TheScreensMakerWaitsForTheAccount) {
  FlowWindow w;
  ChatSlots slots;
  addChatBarSlots(slots);
  // The slot must be filled before it is called below.
  ASSERT_TRUE(slots.pendingBotBar);
  w.restart.takeDown(*w.container);
  QWidget* bar = nullptr;
  // The assignment sits inside the macro so that the returned pointer can be checked next: the
  // maker must give null, not throw, while the client is gone.
  ASSERT_NO_THROW(bar = slots.pendingBotBar(*w.container, ChatId(w.chat), w.screen));
  EXPECT_EQ(bar, nullptr);
  w.restart.bringBack(*w.container);
  bar = slots.pendingBotBar(*w.container, ChatId(w.chat), w.screen);
  // The slot returns a plain QWidget, so the cast confirms which bar was made.
  EXPECT_NE(dynamic_cast<PendingBotMessageBar*>(bar), nullptr);
}

// The text (or "bot_writing"), the spinner and "stop" only when the bot lets it stop; a stop
// of another draft leaves the bar, a press on "stop" asks TDLib to stop this draft.
TEST(PendingBotBar, ShowsTheTextAndStopsOnlyWhenAllowed) {
  FlowWindow probe;
  const std::int64_t bot = probe.privateChat(true).first;
  ASSERT_NE(bot, 0);
  PendingWindow w(bot);
  EXPECT_FALSE(w.shows()) << "no entry, no bar";
  // can_stop is false here, so the text and the spinner appear without the button.
  w.apply(pendingUpdate(bot, 41, false, si::messageText("Here is the plan for")));
  EXPECT_TRUE(w.shows());
  EXPECT_EQ(w.bar->text(), "Here is the plan for");
  EXPECT_TRUE(w.bar->spinning());
  EXPECT_TRUE(w.bar->stopButton()->isHidden());
  // The same draft 41 with content that is not text: the bar falls back to the bot_writing string,
  // and can_stop now brings the button out.
  w.apply(pendingUpdate(bot, 41, true,
                        {{"@type", "messageDice"},
                         {"initial_state", nullptr},
                         {"final_state", nullptr},
                         {"emoji", "\xF0\x9F\x8E\xB2"},
                         {"value", 0},
                         {"success_animation_frame_number", 0}}));
  EXPECT_EQ(w.bar->text(), stringsOf(w.screen).t(u"bot_writing"));
  EXPECT_FALSE(w.bar->stopButton()->isHidden());
  w.td.standIn().on("stopPendingMessage").answer(si::ok());
  w.bar->stopButton()->click();
  w.settle(3);
  const auto sent = w.sent("stopPendingMessage");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(int64Of(sent[0].request["draft_id"]), 41);
  EXPECT_EQ(int64Of(sent[0].request["chat_id"]), bot);
  EXPECT_TRUE(w.shows()) << "until TDLib says so";
  // Draft 40 is not the one shown, so this stop must not touch the bar; the same update with 41
  // then hides it.
  w.apply({{"@type", "updateStopMessageDraft"}, {"chat_id", bot}, {"forum_topic_id", 0}, {"draft_id", 40}});
  EXPECT_TRUE(w.shows()) << "another draft";
  w.apply({{"@type", "updateStopMessageDraft"}, {"chat_id", bot}, {"forum_topic_id", 0}, {"draft_id", 41}});
  EXPECT_FALSE(w.shows());
}

// The bar goes when the bot's message arrives, and when the period TDLib shows a pending
// message for has passed since its last update (a newer update starts the period again).
TEST(PendingBotBar, GoesWhenTheMessageArrivesOrThePeriodPasses) {
  FlowWindow probe;
  const auto [botChat, botUser] = probe.privateChat(true);
  {
    PendingWindow w(botChat);
    w.bar->show();
    w.apply(pendingUpdate(botChat, 7, true, si::messageText("Thinking")));
    ASSERT_TRUE(w.shows());
    // A real message from the bot in the same chat ends the pending one, though it carries no
    // draft id.
    w.apply(si::updateNewMessage(
        si::message({.id = serverId(90), .chatId = botChat, .senderUserId = botUser, .text = "Done"})));
    EXPECT_FALSE(w.shows());
    // The account's own entry is gone too, so the bar is not merely hidden over a leftover.
    EXPECT_EQ(w.account->pendingMessages.find(botChat), nullptr);
  }
  {
    PendingWindow w(botChat);
    w.bar->show();
    // Sets the period to 30 seconds, before the pending message comes in.
    w.apply(si::updateOption("pending_text_message_period", {{"@type", "optionValueInteger"}, {"value", 30}}));
    w.apply(pendingUpdate(botChat, 8, true, si::messageText("Thinking")));
    // Time is moved by hand, so nothing waits. The first update is at 0 s and the second at 20 s.
    // At 40 s the bar still stands, because only 20 s have passed since the second; at 50 s the
    // full 30 have, and it goes.
    w.td.clock.advance(std::chrono::seconds(20));
    w.apply(pendingUpdate(botChat, 8, true, si::messageText("Thinking harder")));
    w.td.clock.advance(std::chrono::seconds(20));
    w.settle(1);
    EXPECT_TRUE(w.shows()) << "20 s after the latest update";
    // Kept to see that expiry raises the revision, although no update from TDLib arrives at that
    // moment.
    const auto before = w.account->pendingRevision.value();
    w.td.clock.advance(std::chrono::seconds(10));
    w.settle(1);
    EXPECT_FALSE(w.shows());
    EXPECT_GT(w.account->pendingRevision.value(), before);
  }
}

// ---- pictures ---------------------------------------------------------------------------

// The report's options sheet and details dialog, a regular receipt, the action bar with the
// account's registration line and the pending bot bar with a long text, in every language,
// brightness and width, drawn to build/report_pictures for a person to look at. The bars'
// buttons stay inside the bar, the receipt's values inside the window.
TEST(ReportPictures, SheetsAndBarsInEachLanguageBrightnessAndWidth) {
  // A directory given from outside is kept. Otherwise the pictures go to report_pictures under the
  // current directory, and the setting then holds for the rest of the process.
  if (qEnvironmentVariableIsEmpty("NORVEL_PNG_DIR")) {
    qputenv("NORVEL_PNG_DIR", QDir::current().absoluteFilePath(QStringLiteral("report_pictures")).toUtf8());
  }
  // Both boxes are mapped to the window of outer before they are compared, so the two widgets must
  // be in the same window. Touching an edge still counts as inside.
  const auto within = [](const QWidget* inner, const QWidget* outer) {
    const QRect box(inner->mapTo(outer->window(), QPoint()), inner->size());
    const QRect bounds(outer->mapTo(outer->window(), QPoint()), outer->size());
    return bounds.contains(box);
  };
  // The fixture's chats are the same in every window: one look finds the person and the bot.
  std::int64_t person = 0;
  // Both ids are chat ids, the first of each pair, because the windows below are opened by chat.
  std::int64_t bot = 0;
  {
    FlowWindow probe;
    person = probe.privateChat(false).first;
    bot = probe.privateChat(true).first;
  }
  ASSERT_NE(person, 0);
  ASSERT_NE(bot, 0);
  // Three languages, two widths and two brightnesses give 12 rounds, and each draws five pictures:
  // options, details, receipt, action bar and pending bar.
  for (const char* language : {"uz", "ru", "en"}) {
    for (const QSize size : {QSize(480, 800), QSize(1280, 800)}) {
      for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        // Gives names such as uz_dark_480, which follow the kind of picture. The height is the
        // same for both sizes and is left out.
        const QString name = QStringLiteral("%1_%2_%3")
                                 .arg(QString::fromLatin1(language),
                                      brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                      QString::number(size.width()));
        SCOPED_TRACE(name.toStdString());
        const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
        // Gives a window this round's theme, language and size. The action bar is made after this
        // call, but the pending bar already exists by then and has to take the change over.
        const auto dress = [&](FlowWindow& w) {
          w.scope->setTheme(theme);
          w.scope->setStrings(Strings(QString::fromLatin1(language)));
          applyTheme(theme, w.window.get());
          w.resize(size);
          w.settle(2);
        };
        {
          // The report and then the receipt, on the same channel's screen: once the report's
          // dialog is closed the screen has no route over it, as in a window of its own.
          FlowWindow w(0, size);
          dress(w);
          // Counted before the report opens, to compare with the count after its dialog is closed.
          const int routes = w.routes();
          w.td.standIn()
              .on("reportChat")
              .answer(optionsAsked(
                  {{"MQ==", "Spam"},
                   {"Mg==", "Violence"},
                   {"Mw==", "Child abuse"},
                   {"NA==", "Illegal goods and services"},
                   {"NQ==", "Personal data published without consent, doxxing and other violations of privacy"}}));
          auto flow = reportChat(w.screen, w.account, ChatId(w.chat));
          w.settle(3);
          ASSERT_FALSE(optionRows(w).empty());
          ASSERT_FALSE(renderPng(w.window.get(), size, QStringLiteral("options_") + name).isNull());
          // Scripted before the click, so the next reportChat request gets the question for a text
          // instead of the options again.
          w.td.standIn().on("reportChat").answer(textAsked("NQ==", true));
          // The last option is the one with the long text, and its id is the one the text question
          // names.
          optionRows(w).back()->click();
          w.settle(3);
          ASSERT_NE(w.dialog(), nullptr);
          typeDetails(w, QStringLiteral("The post shows my home address and phone number."));
          w.settle(1);
          ASSERT_FALSE(renderPng(w.window.get(), size, QStringLiteral("details_") + name).isNull());
          w.dismiss();
          ASSERT_EQ(w.routes(), routes) << "the report left a route open";
          EXPECT_TRUE(w.snacks->currentText().isEmpty()) << "closing the dialog ends the report silently";
          const std::int64_t seller = w.privateChat(true).second;
          w.td.standIn().on("getPaymentReceipt").answer(regularReceipt(seller, true));
          // The message is the fixture's default one, as the receipt's content comes from the
          // scripted answer.
          auto receipt = showPaymentReceipt(w.screen, w.account, w.messageOf());
          w.settle(3);
          QWidget* total = w.shown(QStringLiteral("receipt_total"));
          ASSERT_NE(total, nullptr);
          EXPECT_TRUE(within(total, w.window.get()));
          ASSERT_FALSE(renderPng(w.window.get(), size, QStringLiteral("receipt_") + name).isNull());
          w.dismiss();
        }
        {
          BarWindow w(person);
          dress(w);
          w.setBar({{"@type", "chatActionBarReportAddBlock"},
                    {"can_unarchive", true},
                    {"account_info", accountInfo(3, 2019)}});
          // In C++17 and later make() is evaluated before the arguments, so bar is already set
          // when its size hint is read. The bar takes the full width of the window and the height
          // it asks for.
          w.make()->resize(size.width(), w.bar->sizeHint().height());
          w.settle(2);
          for (QAbstractButton* button : w.bar->buttons())
            EXPECT_TRUE(within(button, w.bar)) << button->text().toStdString();
          ASSERT_FALSE(renderPng(w.window.get(), size, QStringLiteral("action_bar_") + name).isNull());
        }
        {
          PendingWindow w(bot);
          dress(w);
          w.apply(
              pendingUpdate(bot, 5, true,
                            si::messageText("Here is the plan for the trip: first the old city and its markets, then "
                                            "the museum of applied arts, lunch by the canal, and in the evening the "
                                            "concert hall, where tickets are still left for the second row")));
          // Resized only after the long text is in, so that the size hint takes it into account.
          w.bar->resize(size.width(), w.bar->sizeHint().height());
          w.settle(2);
          ASSERT_TRUE(w.shows());
          EXPECT_TRUE(within(w.bar->stopButton(), w.bar));
          ASSERT_FALSE(renderPng(w.window.get(), size, QStringLiteral("pending_") + name).isNull());
        }
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
