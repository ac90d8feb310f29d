// The world's shop: a bot's mini-app, a bot's Stars invoice, the account's Stars and the gift
// catalogue, answered as TDLib answers them (see World::Shop).

#include "fixtures/bot_fixture.h"
#include "fixtures/gift_fixture.h"
#include "fixtures/mini_app_bots.h"
#include "td_stand_in/td_json_builders.h"
#include "world/world_state.h"

#include <algorithm>
#include <map>
#include <set>

namespace norvel::world {

namespace si = stand_in;
using si::int64Of;

struct ShopState {
  World::Shop facts;
  std::int64_t stars = 0;
  std::vector<Json> gifts;  // the catalogue's gift objects
  std::int64_t nextLaunch = 7001;
  std::int64_t nextForm = 61'000'001;
  struct Form {
    std::int64_t chatId = 0;
    std::int64_t messageId = 0;
  };
  std::map<std::int64_t, Form> forms;  // every form handed out, by its id
  std::map<std::int64_t, std::int64_t> receipts;  // the payment message of each paid invoice message, by the invoice's id
};

namespace {

constexpr char kMenuText[] = "Ob-havo";

std::string typeOf(const Json& object) {
  return object.is_object() ? object.value("@type", std::string()) : std::string();
}

Json updateOf(const char* type, std::initializer_list<std::pair<const char*, Json>> fields) {
  Json u{{"@type", type}};
  for (const auto& [key, value] : fields) u[key] = value;
  return u;
}

Json starAmount(std::int64_t count) { return Json{{"@type", "starAmount"}, {"star_count", count}, {"nanostar_count", 0}}; }

Json ownedStars(std::int64_t count) { return updateOf("updateOwnedStarCount", {{"star_amount", starAmount(count)}}); }

// The fixture's bots, in the order the account lists them.
std::vector<std::int64_t> botsOf(const fixtures::HomeAccount& home) {
  std::vector<std::int64_t> bots;
  for (const Json& user : home.script().users) {
    if (typeOf(user["type"]) == "userTypeBot") bots.push_back(user.value("id", std::int64_t{0}));
  }
  return bots;
}

World::Shop factsOf(const fixtures::HomeAccount& home) {
  const std::vector<std::int64_t> bots = botsOf(home);
  World::Shop facts;
  facts.appBotId = bots.size() > 0 ? bots[0] : 0;
  facts.shopBotId = bots.size() > 1 ? bots[1] : 0;
  facts.menuText = kMenuText;
  facts.appUrl = fixtures::MiniAppBots::pageUrl();
  const Json invoice = fixtures::BotFixture::starsInvoice(50);
  facts.invoiceTitle = invoice["product_info"].value("title", std::string());
  facts.invoiceStars = invoice.value("total_amount", std::int64_t{0});
  facts.gifts = {{5'100'001, 50}, {5'100'002, 500}};
  return facts;
}

ShopState& shopOf(World::State& s) {
  if (!s.shop) {
    s.shop = std::make_shared<ShopState>();
    s.shop->facts = factsOf(s.home);
    const char* emoji[] = {"🧸", "💎"};
    for (std::size_t i = 0; i < s.shop->facts.gifts.size(); ++i) {
      const auto [id, stars] = s.shop->facts.gifts[i];
      s.shop->gifts.push_back(fixtures::gift_json::regularGift(
          {.id = id, .stars = stars, .sticker = fixtures::gift_json::sticker(static_cast<std::int32_t>(880'000 + i), emoji[i % 2])}));
    }
    s.learnFiles(Json(s.shop->gifts));
  }
  return *s.shop;
}

// A message of `content` in the chat, as the server hands one over (its id the chat's next, the
// chat moved to the top): its updates, updateNewMessage first. An own message leaves the unread
// count as it was.
// Whether the client of now was told of the chat (updateNewChat since it started).
bool announced(const World::State& s, std::int64_t chatId) {
  for (auto it = s.sentList.rbegin(); it != s.sentList.rend(); ++it) {
    const std::string type = typeOf(*it);
    if (type == "updateNewChat" && int64Of((*it)["chat"]["id"]) == chatId) return true;
    if (type == "updateAuthorizationState" && typeOf((*it)["authorization_state"]) == "authorizationStateClosed") {
      return false;
    }
  }
  return false;
}

std::vector<Json> post(World::State& s, std::int64_t chatId, std::int64_t senderUserId, bool outgoing,
                       const Json& content, Json* made) {
  // TDLib tells a client of a chat before anything about it: a chat the program has not loaded
  // yet (beyond its pages of the list) comes first, without positions.
  Json news;
  if (!announced(s, chatId) && s.chats.contains(chatId)) {
    Json chat = s.chats[chatId];
    chat["positions"] = Json::array();
    news = si::updateNewChat(chat);
  }
  Json m;
  std::vector<Json> updates = s.arrival(chatId, senderUserId, "", Json::array(), &m);
  if (updates.size() < 2 || !m.is_object()) return {};
  if (!news.is_null()) updates.insert(updates.begin(), news);
  m["content"] = content;
  m["is_outgoing"] = outgoing;
  const std::size_t first = news.is_null() ? 0 : 1;
  updates[first]["message"] = m;
  updates[first + 1]["last_message"] = m;
  s.messagesOf(chatId, s.lastClient)[int64Of(m["id"])] = m;
  Json& chat = s.chats[chatId];
  chat["last_message"] = m;
  if (outgoing) {
    chat["unread_count"] = std::max(0, chat.value("unread_count", 1) - 1);
    updates.pop_back();
  }
  if (made) *made = m;
  return updates;
}

// The invoice of an inputInvoiceMessage, as the world holds it; null when there is none.
Json* invoiceMessage(World::State& s, int client, const Json& input) {
  if (typeOf(input) != "inputInvoiceMessage") return nullptr;
  const std::int64_t chatId = int64Of(input.value("chat_id", Json(0)));
  if (s.chatOf(chatId, client) == nullptr) return nullptr;
  auto& list = s.messagesOf(chatId, client);
  const auto found = list.find(int64Of(input.value("message_id", Json(0))));
  if (found == list.end() || typeOf(found->second["content"]) != "messageInvoice") return nullptr;
  return &found->second;
}

}  // namespace

Json World::State::menuButtonOf(std::int64_t botUserId) const {
  const World::Shop facts = factsOf(home);
  if (botUserId == 0 || botUserId != facts.appBotId) return nullptr;
  return Json{{"@type", "botMenuButton"}, {"text", facts.menuText}, {"url", facts.appUrl}};
}

std::optional<Outcome> World::State::shopAnswer(int client, const std::string& type, const Json& r) {
  static const std::set<std::string, std::less<>> types = {
      "openWebApp", "getWebAppUrl", "closeWebApp", "getPaymentForm", "sendPaymentForm", "getPaymentReceipt",
      "getAvailableGifts", "sendGift", "getStarTransactions", "getStarSubscriptions"};
  if (!types.contains(type)) return std::nullopt;
  // A fixture installed before the world, or a test's rule, plays its own bots, invoices and
  // gifts (fixture_app's pages): the shop answers what none of them does.
  bool held = false;
  if (auto out = previousAnswer(client, type, r, &held)) return out;
  if (held || standIn->answerByRule(client, r)) return Outcome::held();
  ShopState& shop = shopOf(*this);
  const auto isBot = [this](std::int64_t userId) {
    const auto found = users.find(userId);
    return found != users.end() && typeOf(found->second["type"]) == "userTypeBot";
  };

  // ---- Mini-apps: the address comes back with the launch's data after its fragment.
  if (type == "openWebApp" || type == "getWebAppUrl") {
    const std::int64_t botId = int64Of(r.value("bot_user_id", Json(0)));
    if (!isBot(botId)) return Outcome::of(si::error(400, "Bot not found"));
    if (type == "openWebApp" && chatOf(int64Of(r.value("chat_id", Json(0))), client) == nullptr) {
      return Outcome::of(si::error(400, "Chat not found"));
    }
    const std::string url = r.value("url", std::string());
    if (url.rfind("https://", 0) != 0) return Outcome::of(si::error(400, "BUTTON_URL_INVALID"));
    const std::string launched = url + "#tgWebAppData=query_id%3DAAE" + std::to_string(shop.nextLaunch) +
                                 "&tgWebAppVersion=9.1&tgWebAppPlatform=tdesktop";
    const Json address{{"@type", "webAppUrl"}, {"url", launched}, {"require_same_origin", false}};
    if (type == "getWebAppUrl") return Outcome::of(address);
    return Outcome::of(Json{{"@type", "webAppInfo"}, {"launch_id", std::to_string(shop.nextLaunch++)}, {"url", address}});
  }
  // TDLib forgets a launch it closes and answers ok whether or not it knew it.
  if (type == "closeWebApp") return Outcome::of(si::ok());

  // ---- The Stars invoice.
  if (type == "getPaymentForm") {
    const Json* invoice = invoiceMessage(*this, client, r["input_invoice"]);
    if (invoice == nullptr) return Outcome::of(si::error(400, "Message not found"));
    const Json& content = (*invoice)["content"];
    if (content.value("currency", std::string()) != "XTR") return Outcome::of(si::error(400, "Invoice is not payable here"));
    const std::int64_t id = shop.nextForm++;
    shop.forms[id] = {int64Of((*invoice)["chat_id"]), int64Of((*invoice)["id"])};
    const std::int64_t seller = int64Of((*invoice)["sender_id"].value("user_id", Json(0)));
    return Outcome::of(Json{{"@type", "paymentForm"},
                            {"id", std::to_string(id)},
                            {"type", {{"@type", "paymentFormTypeStars"}, {"star_count", content.value("total_amount", 0)}}},
                            {"seller_bot_user_id", seller},
                            {"product_info", content["product_info"]}});
  }
  if (type == "sendPaymentForm") {
    Json* invoice = invoiceMessage(*this, client, r["input_invoice"]);
    if (invoice == nullptr) return Outcome::of(si::error(400, "Message not found"));
    const std::int64_t chatId = int64Of((*invoice)["chat_id"]);
    const std::int64_t messageId = int64Of((*invoice)["id"]);
    const auto form = shop.forms.find(int64Of(r.value("payment_form_id", Json(0))));
    if (form == shop.forms.end() || form->second.chatId != chatId || form->second.messageId != messageId) {
      return Outcome::of(si::error(400, "FORM_EXPIRED"));
    }
    if (shop.receipts.contains(messageId)) return Outcome::of(si::error(400, "INVOICE_ALREADY_PAID"));
    const std::int64_t price = (*invoice)["content"].value("total_amount", std::int64_t{0});
    if (price > shop.stars) return Outcome::of(si::error(400, "BALANCE_TOO_LOW"));
    shop.stars -= price;
    const Json paid{{"@type", "messagePaymentSuccessful"},
                    {"invoice_chat_id", chatId},
                    {"invoice_message_id", messageId},
                    {"currency", "XTR"},
                    {"total_amount", price},
                    {"subscription_until_date", 0},
                    {"is_recurring", false},
                    {"is_first_recurring", false},
                    {"invoice_name", ""}};
    Json receipt;
    std::vector<Json> updates{ownedStars(shop.stars)};
    for (Json& u : post(*this, chatId, myId, true, paid, &receipt)) updates.push_back(std::move(u));
    // The invoice the receipt answers comes back marked with it (invoice is still valid: post()
    // adds a message of a newer id to the same map).
    Json& held = messagesOf(chatId, client)[messageId];
    held["content"]["receipt_message_id"] = int64Of(receipt["id"]);
    shop.receipts[messageId] = int64Of(receipt["id"]);
    updates.push_back(updateOf("updateMessageContent",
                               {{"chat_id", chatId}, {"message_id", messageId}, {"new_content", held["content"]}}));
    rewrote(chatId);
    return Outcome::of(Json{{"@type", "paymentResult"}, {"success", true}, {"verification_url", ""}},
                       std::move(updates));
  }
  if (type == "getPaymentReceipt") {
    const std::int64_t chatId = int64Of(r.value("chat_id", Json(0)));
    if (chatOf(chatId, client) == nullptr) return Outcome::of(si::error(400, "Chat not found"));
    auto& list = messagesOf(chatId, client);
    const auto found = list.find(int64Of(r.value("message_id", Json(0))));
    if (found == list.end()) return Outcome::of(si::error(400, "Message not found"));
    const Json& content = found->second["content"];
    if (typeOf(content) != "messagePaymentSuccessful") return Outcome::of(si::error(400, "Message has no payment"));
    const auto invoice = list.find(int64Of(content["invoice_message_id"]));
    const Json product = invoice != list.end() ? invoice->second["content"]["product_info"] : Json(nullptr);
    return Outcome::of(Json{{"@type", "paymentReceipt"},
                            {"product_info", product},
                            {"date", found->second.value("date", 0)},
                            {"seller_bot_user_id", chatId},
                            {"type",
                             {{"@type", "paymentReceiptTypeStars"},
                              {"star_count", content.value("total_amount", 0)},
                              {"transaction_id", "stx" + std::to_string(int64Of(found->second["id"]))}}}});
  }

  // ---- Gifts and the balance.
  if (type == "getAvailableGifts") {
    Json gifts = Json::array();
    for (const Json& gift : shop.gifts) {
      gifts.push_back({{"@type", "availableGift"}, {"gift", gift}, {"resale_count", 0}, {"min_resale_star_count", 0}, {"title", ""}});
    }
    return Outcome::of(Json{{"@type", "availableGifts"}, {"gifts", gifts}});
  }
  if (type == "sendGift") {
    const std::int64_t giftId = int64Of(r.value("gift_id", Json(0)));
    const auto gift = std::find_if(shop.gifts.begin(), shop.gifts.end(),
                                   [giftId](const Json& g) { return int64Of(g["id"]) == giftId; });
    if (gift == shop.gifts.end()) return Outcome::of(si::error(400, "STARGIFT_INVALID"));
    const Json& owner = r["owner_id"];
    const std::int64_t userId = int64Of(owner.value("user_id", Json(0)));
    if (typeOf(owner) != "messageSenderUser" || !users.contains(userId)) {
      return Outcome::of(si::error(400, "User not found"));
    }
    const std::int64_t price = gift->value("star_count", std::int64_t{0});
    if (price > shop.stars) return Outcome::of(si::error(400, "BALANCE_TOO_LOW"));
    shop.stars -= price;
    std::vector<Json> updates{ownedStars(shop.stars)};
    if (chats.contains(userId)) {
      const Json sent{{"@type", "messageGift"},
                      {"gift", *gift},
                      {"sender_id", si::messageSenderUser(myId)},
                      {"receiver_id", si::messageSenderUser(userId)},
                      {"received_gift_id", ""},
                      {"text", r.contains("text") ? r["text"] : si::formattedText("")},
                      {"unique_gift_number", 0},
                      {"sell_star_count", gift->value("default_sell_star_count", 0)},
                      {"prepaid_upgrade_star_count", 0},
                      {"is_upgrade_separate", false},
                      {"is_from_auction", false},
                      {"is_private", r.value("is_private", false)},
                      {"is_saved", false},
                      {"is_prepaid_upgrade", false},
                      {"can_be_upgraded", false},
                      {"was_converted", false},
                      {"was_upgraded", false},
                      {"was_refunded", false},
                      {"upgraded_received_gift_id", ""},
                      {"prepaid_upgrade_hash", ""}};
      for (Json& u : post(*this, userId, myId, true, sent, nullptr)) updates.push_back(std::move(u));
    }
    return Outcome::of(si::ok(), std::move(updates));
  }
  if (type == "getStarTransactions") {
    return Outcome::of(Json{{"@type", "starTransactions"},
                            {"star_amount", starAmount(shop.stars)},
                            {"transactions", Json::array()},
                            {"next_offset", ""}});
  }
  // getStarSubscriptions
  return Outcome::of(Json{{"@type", "starSubscriptions"},
                          {"star_amount", starAmount(shop.stars)},
                          {"subscriptions", Json::array()},
                          {"required_star_count", 0},
                          {"next_offset", ""}});
}

World::Shop World::shop() const {
  std::lock_guard lock(state_->mutex);
  return shopOf(*state_).facts;
}

std::int64_t World::starCount() const {
  std::lock_guard lock(state_->mutex);
  return shopOf(*state_).stars;
}

void World::setStarCount(std::int64_t count) {
  State& s = *state_;
  std::lock_guard lock(s.mutex);
  shopOf(s).stars = count;
  if (s.lastClient == 0) return;
  Delivery d;
  d.client = s.lastClient;
  d.after = {ownedStars(count)};
  s.plan.add(s.nowLocked(), std::move(d));
  s.busy = true;
  s.wake.notify_all();
}

Json World::offerInvoice() {
  State& s = *state_;
  std::lock_guard lock(s.mutex);
  const World::Shop facts = shopOf(s).facts;
  Json made;
  Delivery d;
  d.client = s.lastClient;
  d.after = post(s, facts.shopBotId, facts.shopBotId, false, fixtures::BotFixture::starsInvoice(facts.invoiceStars), &made);
  if (d.after.empty()) return nullptr;
  s.plan.add(s.nowLocked(), std::move(d));
  s.busy = true;
  s.wake.notify_all();
  return made;
}

}  // namespace norvel::world
