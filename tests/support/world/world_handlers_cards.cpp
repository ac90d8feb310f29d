// The world's card invoices: the shop bot's invoice in a currency other than Stars
// (World::offerCardInvoice), its payment form with the provider's two saved cards (or, for an
// invoice of the provider's own page, none), the check of the order's information and the
// shipping options it opens, the temporary password a saved card is paid with, the payment and
// its receipt, as TDLib 1.8.67 answers them; and what can change on the server's side while a
// payment is on its way. Invoices the world did not post itself are left to the fixtures and
// the shop.

#include "fixtures/bot_fixture.h"
#include "td_stand_in/td_json_builders.h"
#include "world/world_state.h"

#include <algorithm>
#include <map>
#include <set>

namespace norvel::world {

namespace si = stand_in;
using si::int64Of;

struct CardState {
  // The card invoices the world posted, by message id: whether the provider's own page takes
  // the card (no saved card in the form).
  std::map<std::int64_t, bool> offered;
  std::int64_t nextForm = 71'000'001;
  std::map<std::int64_t, std::int64_t> forms;  // the invoice message of every form handed out, by form id
  std::int64_t nextOrder = 1;
  struct Order {
    std::int64_t messageId = 0;
    Json info;
  };
  std::map<std::string, Order> orders;  // every validated order, by its id
  Json savedOrderInfo;                  // what the last validation allowed to keep
  std::int64_t passwordUntil = -1;      // the world time (ms) the temporary password lasts until
  // The shipping options the bot withdrew from the orders validated so far, by order id; a new
  // validation asks the bot again.
  std::map<std::string, std::set<std::string>> withdrawn;
  std::set<std::string> declined;  // saved cards the provider declines
  struct Paid {
    Json order;
    std::string shipping;
    std::string cardTitle;
  };
  std::map<std::int64_t, Paid> paid;  // the invoices paid, by message id
  std::map<std::int64_t, std::int64_t> receipts;  // the invoice of every payment message, by its id
};

namespace {

std::string typeOf(const Json& object) {
  return object.is_object() ? object.value("@type", std::string()) : std::string();
}

CardState& cardsOf(World::State& s) {
  if (!s.cards) s.cards = std::make_shared<CardState>();
  return *s.cards;
}

fixtures::CardInvoiceSpec shape() { return fixtures::BotFixture::shopCardInvoice(); }

// The shop bot: the fixture's second bot, as the shop's (world_handlers_pay.cpp) counts them.
std::int64_t shopBotOf(const fixtures::HomeAccount& home) {
  int bots = 0;
  for (const Json& user : home.script().users) {
    if (typeOf(user["type"]) == "userTypeBot" && ++bots == 2) return user.value("id", std::int64_t{0});
  }
  return 0;
}

std::int64_t totalOf(const fixtures::CardInvoiceSpec& terms) {
  std::int64_t total = 0;
  for (const std::int64_t part : terms.parts) total += part;
  return total;
}

// The shipping options a valid address opens, as the bot answers them.
Json shippingOptions() {
  return Json::array({fixtures::BotFixture::shippingOption("courier", "Courier in Tashkent", {1500}),
                      fixtures::BotFixture::shippingOption("post", "Uzbekistan Post", {500, 200})});
}

Json shippingOption(const std::string& id) {
  for (const Json& option : shippingOptions()) {
    if (option.value("id", std::string()) == id) return option;
  }
  return nullptr;
}

std::int64_t shippingTotal(const std::string& id) {
  for (const Json& option : shippingOptions()) {
    if (option.value("id", std::string()) != id) continue;
    std::int64_t total = 0;
    for (const Json& part : option["price_parts"]) total += part.value("amount", std::int64_t{0});
    return total;
  }
  return -1;
}

bool blank(const Json& object, const char* key) {
  return !object.is_object() || object.value(key, std::string()).find_first_not_of(" \t\n") == std::string::npos;
}

// The server's refusal of order information the invoice needs and lacks; empty when it is whole.
std::string refusalOf(const fixtures::CardInvoiceSpec& terms, const Json& info) {
  if (terms.needName && blank(info, "name")) return "REQ_INFO_NAME_INVALID";
  if (terms.needPhone && blank(info, "phone_number")) return "REQ_INFO_PHONE_INVALID";
  if (terms.needEmail && blank(info, "email_address")) return "REQ_INFO_EMAIL_INVALID";
  if (terms.needShipping) {
    const Json address = info.is_object() ? info.value("shipping_address", Json()) : Json();
    if (blank(address, "street_line1")) return "ADDRESS_STREET_LINE1_INVALID";
    if (blank(address, "city")) return "ADDRESS_CITY_INVALID";
    if (blank(address, "country_code")) return "ADDRESS_COUNTRY_INVALID";
    if (blank(address, "postal_code")) return "ADDRESS_POSTCODE_INVALID";
  }
  return {};
}

}  // namespace

std::optional<Outcome> World::State::cardAnswer(int client, const std::string& type, const Json& r) {
  static const std::set<std::string, std::less<>> types = {"getPaymentForm",          "validateOrderInfo",
                                                           "sendPaymentForm",         "getTemporaryPasswordState",
                                                           "createTemporaryPassword", "getPaymentReceipt"};
  if (!types.contains(type)) return std::nullopt;
  CardState& cards = cardsOf(*this);
  const std::int64_t now = nowLocked();
  const fixtures::CardInvoiceSpec terms = shape();

  // ---- The receipt of a card payment the world took; any other goes to the shop.
  if (type == "getPaymentReceipt") {
    const std::int64_t chatId = int64Of(r.value("chat_id", Json(0)));
    const auto receipt = cards.receipts.find(int64Of(r.value("message_id", Json(0))));
    if (receipt == cards.receipts.end() || chatOf(chatId, client) == nullptr) return std::nullopt;
    const auto& list = messagesOf(chatId, client);
    const auto invoiceMessage = list.find(receipt->second);
    const auto payment = list.find(receipt->first);
    const CardState::Paid& paid = cards.paid.at(receipt->second);
    Json form = fixtures::BotFixture::regularPaymentForm(terms);
    return Outcome::of(Json{
        {"@type", "paymentReceipt"},
        {"product_info", invoiceMessage != list.end() ? invoiceMessage->second["content"]["product_info"] : Json()},
        {"date", payment != list.end() ? payment->second.value("date", 0) : 0},
        {"seller_bot_user_id", chatId},
        {"type",
         {{"@type", "paymentReceiptTypeRegular"},
          {"payment_provider_user_id", 0},
          {"invoice", form["type"]["invoice"]},
          {"order_info", paid.order},
          {"shipping_option", paid.shipping.empty() ? Json() : shippingOption(paid.shipping)},
          {"credentials_title", paid.cardTitle},
          {"tip_amount", 0}}}});
  }

  // ---- The temporary password: what a saved card is paid with.
  if (type == "getTemporaryPasswordState" || type == "createTemporaryPassword") {
    if (type == "createTemporaryPassword") {
      if (r.value("password", std::string()) != World::kPaymentPassword) {
        return Outcome::of(si::error(400, "PASSWORD_HASH_INVALID"));
      }
      const std::int64_t validFor = r.value("valid_for", std::int64_t{0});
      if (validFor < 60 || validFor > 86400) return Outcome::of(si::error(400, "TMP_PASSWORD_INVALID"));
      cards.passwordUntil = now + validFor * 1000;
    }
    const std::int64_t left = cards.passwordUntil > now ? (cards.passwordUntil - now) / 1000 : 0;
    return Outcome::of(Json{{"@type", "temporaryPasswordState"}, {"has_password", left > 0}, {"valid_for", left}});
  }

  // ---- The invoice's requests: only for an invoice the world posted.
  const Json& input = r["input_invoice"];
  if (typeOf(input) != "inputInvoiceMessage") return std::nullopt;
  const std::int64_t chatId = int64Of(input.value("chat_id", Json(0)));
  const std::int64_t messageId = int64Of(input.value("message_id", Json(0)));
  const auto offered = cards.offered.find(messageId);
  if (offered == cards.offered.end() || chatOf(chatId, client) == nullptr) return std::nullopt;
  const bool providerPage = offered->second;

  if (type == "getPaymentForm") {
    const std::int64_t id = cards.nextForm++;
    cards.forms[id] = messageId;
    const Json& invoice = messagesOf(chatId, client)[messageId];
    Json form = fixtures::BotFixture::regularPaymentForm(terms);
    form["id"] = std::to_string(id);
    form["seller_bot_user_id"] = int64Of(invoice["sender_id"].value("user_id", Json(0)));
    form["product_info"] = invoice["content"]["product_info"];
    form["type"]["saved_order_info"] = cards.savedOrderInfo.is_null() ? terms.savedOrderInfo : cards.savedOrderInfo;
    if (providerPage) {
      form["type"]["saved_credentials"] = Json::array();
      form["type"]["payment_provider"] = {{"@type", "paymentProviderOther"},
                                          {"url", World::kProviderPage + std::to_string(id)}};
    }
    return Outcome::of(std::move(form));
  }
  if (type == "validateOrderInfo") {
    const Json info = r.value("order_info", Json());
    if (const std::string refusal = refusalOf(terms, info); !refusal.empty()) {
      return Outcome::of(si::error(400, refusal));
    }
    const std::string id = "order_" + std::to_string(cards.nextOrder++);
    cards.orders[id] = {messageId, info};
    if (r.value("allow_save", false)) cards.savedOrderInfo = info;
    return Outcome::of(Json{{"@type", "validatedOrderInfo"},
                            {"order_info_id", id},
                            {"shipping_options", terms.needShipping ? shippingOptions() : Json::array()}});
  }

  // sendPaymentForm. TDLib's own check comes first: a saved card needs a temporary password.
  const Json& credentials = r["credentials"];
  if (typeOf(credentials) == "inputCredentialsSaved" && cards.passwordUntil <= now) {
    return Outcome::of(si::error(400, "Temporary password required to use saved credentials"));
  }
  const auto form = cards.forms.find(int64Of(r.value("payment_form_id", Json(0))));
  if (form == cards.forms.end() || form->second != messageId) return Outcome::of(si::error(400, "FORM_EXPIRED"));
  if (cards.paid.contains(messageId)) return Outcome::of(si::error(400, "INVOICE_ALREADY_PAID"));
  const bool needsOrder = terms.needName || terms.needPhone || terms.needEmail || terms.needShipping;
  const auto order = cards.orders.find(r.value("order_info_id", std::string()));
  if (needsOrder && (order == cards.orders.end() || order->second.messageId != messageId)) {
    return Outcome::of(si::error(400, "ORDER_INFO_INVALID"));
  }
  std::int64_t shipping = 0;
  const std::string shippingId = r.value("shipping_option_id", std::string());
  if (terms.needShipping) {
    shipping = shippingTotal(shippingId);
    const auto withdrawn = cards.withdrawn.find(order->first);
    if (shipping < 0 || (withdrawn != cards.withdrawn.end() && withdrawn->second.contains(shippingId))) {
      return Outcome::of(si::error(400, "SHIPPING_NOT_AVAILABLE"));
    }
  }
  if (typeOf(credentials) != "inputCredentialsSaved") return Outcome::of(si::error(400, "PAYMENT_CREDENTIALS_INVALID"));
  const std::string card = credentials.value("saved_credentials_id", std::string());
  const auto used = std::find_if(terms.cards.begin(), terms.cards.end(), [&](const auto& c) { return c.first == card; });
  if (providerPage || used == terms.cards.end() || cards.declined.contains(card)) {
    return Outcome::of(si::error(400, "PAYMENT_CREDENTIALS_INVALID"));
  }
  cards.paid[messageId] = {needsOrder ? order->second.info : Json(), terms.needShipping ? shippingId : "",
                           used->second};
  const Json paidContent{{"@type", "messagePaymentSuccessful"},
                         {"invoice_chat_id", chatId},
                         {"invoice_message_id", messageId},
                         {"currency", terms.currency},
                         {"total_amount", totalOf(terms) + shipping},
                         {"subscription_until_date", 0},
                         {"is_recurring", false},
                         {"is_first_recurring", false},
                         {"invoice_name", ""}};
  std::vector<Json> updates = postOwn(client, chatId, paidContent);
  std::int64_t receiptId = 0;
  for (const Json& u : updates) {
    if (typeOf(u) == "updateNewMessage") receiptId = int64Of(u["message"]["id"]);
  }
  cards.receipts[receiptId] = messageId;
  Json& held = messagesOf(chatId, client)[messageId];
  held["content"]["receipt_message_id"] = receiptId;
  updates.push_back(Json{{"@type", "updateMessageContent"},
                         {"chat_id", chatId},
                         {"message_id", messageId},
                         {"new_content", held["content"]}});
  rewrote(chatId);
  return Outcome::of(Json{{"@type", "paymentResult"}, {"success", true}, {"verification_url", ""}}, std::move(updates));
}

Json World::offerCardInvoice(bool providerPage) {
  State& s = *state_;
  std::lock_guard lock(s.mutex);
  const fixtures::CardInvoiceSpec terms = shape();
  const std::int64_t shopBotId = shopBotOf(s.home);
  Json made;
  Delivery d;
  d.client = s.lastClient;
  d.after = s.arrival(shopBotId, shopBotId, "", Json::array(), &made,
                      fixtures::BotFixture::cardInvoice(terms.title, terms.currency, totalOf(terms)));
  if (d.after.empty() || !made.is_object()) return nullptr;
  cardsOf(s).offered[int64Of(made["id"])] = providerPage;
  s.plan.add(s.nowLocked(), std::move(d));
  s.busy = true;
  s.wake.notify_all();
  return made;
}

void World::expireCardOrders() {
  std::lock_guard lock(state_->mutex);
  cardsOf(*state_).orders.clear();
}

void World::withdrawShippingOption(const std::string& id) {
  std::lock_guard lock(state_->mutex);
  CardState& cards = cardsOf(*state_);
  for (const auto& order : cards.orders) cards.withdrawn[order.first].insert(id);
}

void World::declineSavedCard(const std::string& id) {
  std::lock_guard lock(state_->mutex);
  cardsOf(*state_).declined.insert(id);
}

void World::expireTemporaryPassword() {
  std::lock_guard lock(state_->mutex);
  cardsOf(*state_).passwordUntil = -1;
}

}  // namespace norvel::world
