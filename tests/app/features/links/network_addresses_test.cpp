// Every place that opens an address the network (or a bot, or a site) gave, each asked to open
// a safe, a dangerous and a user-blocked address: the safe one leaves at once, the dangerous one
// only past the warning, the blocked one never. The places reach the desktop only through the
// link opener; scripts/desktop-handoffs keeps it that way.
#include "app/core/async/task_helpers.h"
#include "app/features/chat/bot_keyboard.h"
#include "app/features/payments/bank_card_sheet.h"
#include "app/features/payments/payments_window.h"
#include "app/features/services/external_login_link.h"
#include "app/features/services/network_lookups.h"
#include "app/state/link_policy.h"

#include <gtest/gtest.h>

namespace norvel::testing::network_addresses_test {
namespace {

// The safe address: it is expected to launch with no card in between.
constexpr char kSafe[] = "https://site.example.org/done";
// The text before the "@" is user information, so the host is evil.example.net although the
// address starts like a bank's. QUrl::toString() keeps a user name, which lets the test compare
// the launched address with this text in full.
constexpr char kDangerous[] = "https://bank.example.org@evil.example.net/pay";
// The host is a subdomain of blocked.example.org, the entry the test adds to the user's list, so
// this address also needs an entry to cover the hosts below it.
constexpr char kBlocked[] = "https://pay.blocked.example.org/x";

// Searches the topmost route only, so a button on a covered sheet is not found. Null means no
// route or no such button, and the test uses that to prove "openAnyway" is absent.
QAbstractButton* buttonOnTop(PaymentsWindow& w, const char* name) {
  return w.top() != nullptr ? w.top()->findChild<QAbstractButton*>(QString::fromLatin1(name)) : nullptr;
}

// Returns false for a missing button instead of failing itself, so the caller's ASSERT_TRUE stops
// the caller. Settling after the click lets the work it started run before anything is checked.
bool pressOnTop(PaymentsWindow& w, const char* name) {
  QAbstractButton* b = buttonOnTop(w, name);
  if (b == nullptr) return false;
  b->click();
  w.settle();
  return true;
}

Json starsForm() {
  return {{"@type", "paymentForm"},
          {"id", "77"},
          {"type", {{"@type", "paymentFormTypeStars"}, {"star_count", 50}}},
          {"seller_bot_user_id", BotFixture::shopBotId},
          {"product_info",
           {{"@type", "productInfo"},
            {"title", "Stickers"},
            {"description", si::formattedText("Cats")},
            {"photo", nullptr}}}};
}

// One row of the table. A new place that opens a given address needs only another row, and the
// three verdicts are then run on it.
struct Place {
  const char* name;
  // Makes the place open `url`, as far as the address handed to the opener.
  std::function<void(PaymentsWindow&, const std::string& url)> open;
};

const Place kPlaces[] = {
    {"the bank card sheet's link",
     [](PaymentsWindow& w, const std::string& url) {
       // The answer is scripted before the sheet is spawned, since the sheet asks for it while
       // settling. The list holds one action, so its button is action_0.
       w.standIn()
           .on("getBankCardInfo")
           .answer({{"@type", "bankCardInfo"},
                    {"title", "Kapitalbank Visa"},
                    {"actions", {{{"@type", "bankCardActionOpenUrl"}, {"text", "Open"}, {"url", url}}}}});
       spawn(showBankCardInfo(w.page, w.w->account, QStringLiteral("4111 1111 1111 1111")), "bank card");
       w.settle();
       ASSERT_TRUE(pressOnTop(w, "action_0"));
     }},
    {"an invoice's provider page",
     [](PaymentsWindow& w, const std::string& url) {
       // No button is pressed: starting the payment is itself expected to hand over the provider's
       // address.
       CardInvoiceSpec shape;
       shape.provider = {{"@type", "paymentProviderOther"}, {"url", url}};
       shape.cards.clear();
       w.pay(shape);
     }},
    {"a card payment's verification page",
     [](PaymentsWindow& w, const std::string& url) {
       // An unsuccessful result that carries a verification address: the address reaches the
       // opener only after "confirm" has sent the form.
       w.standIn()
           .on("sendPaymentForm")
           .answer({{"@type", "paymentResult"}, {"success", false}, {"verification_url", url}});
       w.pay(CardInvoiceSpec{});
       ASSERT_TRUE(w.press("confirm"));
     }},
    {"a Stars payment's verification page",
     [](PaymentsWindow& w, const std::string& url) {
       // Two answers are needed: the Stars form for the sheet, then the payment result with the
       // address under test once "confirm" is pressed.
       w.standIn().on("getPaymentForm").answer(starsForm());
       w.standIn()
           .on("sendPaymentForm")
           .answer({{"@type", "paymentResult"}, {"success", false}, {"verification_url", url}});
       spawn(payInputInvoice(w.page, w.w->account,
                             std::make_shared<td_api::InputInvoiceMessage>(BotFixture::shopBotId, 42)),
             "stars");
       w.settle();
       ASSERT_TRUE(w.press("confirm"));
     }},
    {"the page of an external login link",
     [](PaymentsWindow& w, const std::string& url) {
       // With skip_confirmation set, the address is expected to go to the opener without a
       // question, so nothing is pressed.
       w.standIn()
           .on("getExternalLinkInfo")
           .answer({{"@type", "loginUrlInfoOpen"}, {"url", url}, {"skip_confirmation", true}});
       spawn(openExternalLoginLink(w.page, w.w->account, QStringLiteral("https://shop.example.org/login")),
             "login link");
       w.settle();
     }},
    {"the page a site's login request leads to",
     [](PaymentsWindow& w, const std::string& url) {
       // The address in this answer is a fixed one that only leads to the question. The one under
       // test comes from getExternalLink after "allow", so the launched list shows which of the
       // two was used.
       w.standIn()
           .on("getExternalLinkInfo")
           .answer({{"@type", "loginUrlInfoRequestConfirmation"},
                    {"url", "https://shop.example.org/login"},
                    {"domain", "shop.example.org"},
                    {"bot_user_id", BotFixture::shopBotId},
                    {"request_write_access", false}});
       w.standIn().on("getExternalLink").answer({{"@type", "httpUrl"}, {"url", url}});
       spawn(openExternalLoginLink(w.page, w.w->account, QStringLiteral("https://shop.example.org/login")),
             "login link");
       w.settle();
       ASSERT_TRUE(pressOnTop(w, "allow"));
     }},
    {"a bot's URL button",
     [](PaymentsWindow& w, const std::string& url) {
       // The address is passed in directly, so no answer has to be scripted.
       spawn(openButtonUrl(w.page, QString::fromStdString(url), false), "button");
       w.settle();
     }},
    {"a collectible's marketplace page",
     [](PaymentsWindow& w, const std::string& url) {
       auto info =
           std::make_shared<const td_api::CollectibleItemInfo>(1'765'800'000, "USD", 150000, "TON", 1'500'000'000, url);
       spawn(showCollectibleInfoDialog(w.page, info, QStringLiteral("@club")), "collectible");
       w.settle();
       ASSERT_TRUE(pressOnTop(w, "marketplace"));
     }},
};

// Keeps the order and any repeats, so comparing the whole list also catches a second launch or a
// stray one.
std::vector<QString> launched(const PaymentsWindow& w) {
  std::vector<QString> out;
  for (const auto& l : w.recorder->launched) out.push_back(l.address.toString());
  return out;
}

// Each verdict gets a window of its own, so neither a launch nor a blocked domain carries over to
// the next one. The traces name the place and the verdict when a check fails.
TEST(NetworkAddresses, EveryPlaceOpensThroughTheLinkSafetyVerdict) {
  for (const Place& place : kPlaces) {
    SCOPED_TRACE(place.name);
    {
      SCOPED_TRACE("safe");
      PaymentsWindow w;
      place.open(w, kSafe);
      EXPECT_EQ(buttonOnTop(w, "openAnyway"), nullptr);
      EXPECT_EQ(launched(w), std::vector<QString>{QString::fromLatin1(kSafe)});
    }
    {
      SCOPED_TRACE("dangerous");
      PaymentsWindow w;
      place.open(w, kDangerous);
      ASSERT_NE(w.top(), nullptr);
      EXPECT_EQ(w.top()->objectName(), QStringLiteral("riskyLinkCard"));
      // Checked before the button is pressed: the card alone must not let the address out.
      EXPECT_TRUE(launched(w).empty());
      ASSERT_TRUE(pressOnTop(w, "openAnyway"));
      EXPECT_EQ(launched(w), std::vector<QString>{QString::fromLatin1(kDangerous)});
    }
    {
      SCOPED_TRACE("blocked by the user");
      PaymentsWindow w;
      // True puts the domain on the blocked list. It has to be there before the place opens the
      // address, as the verdict falls during that call.
      ASSERT_TRUE(w.w->container->notifier(linkPolicyProvider).addDomain(QStringLiteral("blocked.example.org"), true));
      place.open(w, kBlocked);
      ASSERT_NE(w.top(), nullptr);
      EXPECT_EQ(w.top()->objectName(), QStringLiteral("riskyLinkCard"));
      EXPECT_EQ(buttonOnTop(w, "openAnyway"), nullptr);
      ASSERT_TRUE(pressOnTop(w, "dontOpen"));
      // Checked after the card is closed, so a launch triggered by closing it would show too.
      EXPECT_TRUE(launched(w).empty());
    }
  }
}

}  // namespace
}  // namespace norvel::testing::network_addresses_test
