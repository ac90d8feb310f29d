/*
 * Checks bot, mini app, storage, proxy and password actions by the exact requests they send to
 * TDLib. Most cases are table rows holding a name, a call on the account, the requests expected
 * and the answers to give by request type, and `check` takes the whole table. Objects handed to
 * the actions are decoded from the same JSON that the expected requests contain, so input and
 * expectation cannot drift apart. The other tests look at results instead: ping times in
 * milliseconds, links turned into proxies, and the parameters built for a mini app.
 */
#include "app/state/actions/bot_actions.h"
#include "family_test_support.h"

namespace norvel {
namespace {

using namespace testing;

// Gives each colour the value 1, since the rows only need the whole object to come back unchanged
// inside a request.
Json theme() {
  Json json{{"@type", "themeParameters"}};
  for (const char* key : {"background_color", "secondary_background_color", "header_background_color",
                          "bottom_bar_background_color", "section_background_color", "section_separator_color",
                          "text_color", "accent_text_color", "section_header_text_color", "subtitle_text_color",
                          "destructive_text_color", "hint_color", "link_color", "button_color", "button_text_color"}) {
    json[key] = 1;
  }
  return json;
}

class BotSettingsActionsTest : public FamilyTest {
 protected:
  // Decodes the same JSON that the expected `parameters` hold, so a difference in a row comes from
  // the action and not from its input.
  std::shared_ptr<const td_api::ThemeParameters> themeObject() { return decode<td_api::ThemeParameters>(theme()); }
  // The chat_id 10 and message_id 5 in the expected requests come from here; change them together.
  std::shared_ptr<const td_api::Message> message() {
    return decode<td_api::Message>(si::message({.id = 5, .chatId = 10, .text = "x"}));
  }
};

TEST_F(BotSettingsActionsTest, BotRequestsCarryTheMiniAppParameters) {
  // The mini app rows pass only a theme. The application name and the full-size mode are added by
  // the code under test, which is why they are spelled out here.
  const Json parameters = {{"@type", "webAppOpenParameters"},
                           {"theme", theme()},
                           {"application_name", "NORVEL"},
                           {"mode", {{"@type", "webAppOpenModeFullSize"}}}};
  const Json invoice = {{"@type", "inputInvoiceMessage"}, {"chat_id", 10}, {"message_id", 5}};
  const Json payload = {{"@type", "callbackQueryPayloadData"}, {"data", "YQ=="}};
  // TDLib's JSON writes 64-bit integers as strings and the shorter chat, user and message ids as
  // numbers. So form id 77 is expected as "77" and launch id 1 as "1", while chat 10 stays 10.
  const std::vector<RequestRow> rows{
      {"callbackAnswer",
       [&](auto& a) {
         test::awaitTask(BotActions::callbackAnswer(a, message(), decode<td_api::CallbackQueryPayload>(payload)));
       },
       {req("getCallbackQueryAnswer", {{"chat_id", 10}, {"message_id", 5}, {"payload", payload}})},
       {{"getCallbackQueryAnswer",
         {{"@type", "callbackQueryAnswer"}, {"text", ""}, {"show_alert", false}, {"url", ""}}}}},
      {"loginUrl",
       [&](auto& a) { EXPECT_EQ(test::awaitTask(BotActions::loginUrl(a, message(), 3, true)), "https://e.org"); },
       {req("getLoginUrl", {{"chat_id", 10}, {"message_id", 5}, {"button_id", 3}, {"allow_write_access", true}})},
       {{"getLoginUrl", {{"@type", "httpUrl"}, {"url", "https://e.org"}}}}},
      {"payWithStars",
       [&](auto& a) {
         // The scripted answer is an error, which saves building a full payment result. Only
         // TdException is caught, so a failure of another type still breaks the row.
         try {
           test::awaitTask(BotActions::payWithStars(a, decode<td_api::InputInvoiceMessage>(invoice), 77));
         } catch (const TdException&) {
         }
       },
       {req("sendPaymentForm", {{"input_invoice", invoice},
                                {"payment_form_id", "77"},
                                {"order_info_id", ""},
                                {"shipping_option_id", ""},
                                {"credentials", nullptr},
                                {"tip_amount", 0}})},
       {{"sendPaymentForm", si::error(400, "the request is what counts")}}},
      {"startBot",
       [](auto& a) { test::awaitTask(BotActions::startBot(a, 7, 10)); },
       {req("sendBotStartMessage", {{"bot_user_id", 7}, {"chat_id", 10}, {"parameter", ""}})},
       {{"sendBotStartMessage", si::message({.id = 1, .chatId = 10, .text = "/start"})}}},
      {"openWebApp",
       [&](auto& a) { test::awaitTask(BotActions::openWebApp(a, 10, 7, "https://app", themeObject())); },
       {req("openWebApp", {{"chat_id", 10},
                           {"bot_user_id", 7},
                           {"url", "https://app"},
                           {"topic_id", nullptr},
                           {"reply_to", nullptr},
                           {"parameters", parameters}})},
       {{"openWebApp",
         {{"@type", "webAppInfo"},
          {"launch_id", "1"},
          {"url", {{"@type", "webAppUrl"}, {"url", "https://app/x"}, {"require_same_origin", false}}}}}}},
      {"webAppUrl",
       [&](auto& a) {
         // The action unwraps the webAppUrl object and hands back just its url string.
         EXPECT_EQ(test::awaitTask(BotActions::webAppUrl(a, 7, "https://app", themeObject())), "https://app/x");
       },
       {req("getWebAppUrl", {{"bot_user_id", 7}, {"url", "https://app"}, {"parameters", parameters}})},
       {{"getWebAppUrl", {{"@type", "webAppUrl"}, {"url", "https://app/x"}, {"require_same_origin", false}}}}},
      {"closeWebApp swallows failures",
       [](auto& a) { EXPECT_TRUE(test::awaitTask(BotActions::closeWebApp(a, 1))); },
       {req("closeWebApp", {{"web_app_launch_id", "1"}})},
       {{"closeWebApp", si::error(400, "LAUNCH_INVALID")}}},
      {"botInfo of a failing user",
       [](auto& a) { EXPECT_EQ(test::awaitTask(BotInfoActions::botInfo(a, 7)), nullptr); },
       {req("getUserFullInfo", {{"user_id", 7}})},
       {{"getUserFullInfo", si::error(400, "USER_ID_INVALID")}}},
  };
  // The lambdas capture this test's locals by reference, so the rows have to run before the
  // function returns. The last two rows answer with error 400 and still expect a plain result:
  // true from closeWebApp and null from botInfo.
  check(rows);
}

TEST_F(BotSettingsActionsTest, SettingsRequestsSendTheirLimits) {
  // Empty lists are written as Json::array() because empty braces would not produce a JSON array.
  const Json stats = {{"@type", "storageStatistics"}, {"size", 0}, {"count", 0}, {"by_chat", Json::array()}};
  // Takes the fields that differ between the rows and fixes the rest, so the two limit rows and
  // clearCache are compared on the complete request.
  const auto optimize = [](std::int64_t size, std::int64_t ttl, std::int64_t count, std::int64_t immunity, Json types,
                           Json chats) {
    return req("optimizeStorage", {{"size", size},
                                   {"ttl", ttl},
                                   {"count", count},
                                   {"immunity_delay", immunity},
                                   {"file_types", types},
                                   {"chat_ids", chats},
                                   {"exclude_chat_ids", Json::array()},
                                   {"return_deleted_file_statistics", false},
                                   {"chat_limit", 0}});
  };
  const std::map<std::string, Json> answers{{"optimizeStorage", stats}};
  const Json password = {{"@type", "passwordState"}};
  const Json video = {{"@type", "fileTypeVideo"}};
  // Limits are converted before they are sent: 3 days become 3 × 86400 = 259200 seconds and 5 GB
  // become 5 × 1024³ = 5368709120 bytes. Zero means no limit, not "delete everything": the ttl
  // becomes 2147483647 and the size 2147483647 × 1024 = 2199023254528. Both rows keep an immunity
  // delay of 3600 seconds.
  const std::vector<RequestRow> rows{
      {"limits of 3 days and 5 GB",
       [](auto& a) { test::awaitTask(SettingsActions::applyCacheLimits(a, 3, 5)); },
       {optimize(5368709120, 259200, 2147483647, 3600, Json::array(), Json::array())},
       answers},
      {"no limits",
       [](auto& a) { test::awaitTask(SettingsActions::applyCacheLimits(a, 0, 0)); },
       {optimize(2199023254528, 2147483647, 2147483647, 3600, Json::array(), Json::array())},
       answers},
      {"clearCache",
       [&](auto& a) {
         // Here the zeros do go out as zeros, immunity delay included, so what is cleared is
         // narrowed only by the file types and the chats given.
         test::awaitTask(SettingsActions::clearCache(a, {10, 11}, {decode<td_api::FileType>(video)}));
       },
       {optimize(0, 0, 0, 0, {video}, {10, 11})},
       answers},
      {"storageStatsByChat",
       [](auto& a) { test::awaitTask(SettingsActions::storageStatsByChat(a)); },
       {req("getStorageStatistics", {{"chat_limit", 100}})},
       {{"getStorageStatistics", stats}}},
      {"addProxy",
       [](auto& a) {
         // The link names no user or password, and both are expected as empty strings, not as
         // missing fields. Adding a proxy also enables it in the same request.
         try {
           test::awaitTask(SettingsActions::addProxy(a, parseProxyLink("tg://socks?server=h&port=1")));
         } catch (const TdException&) {
         }
       },
       {req("addProxy", {{"proxy",
                          {{"@type", "proxy"},
                           {"server", "h"},
                           {"port", 1},
                           {"type", {{"@type", "proxyTypeSocks5"}, {"username", ""}, {"password", ""}}}}},
                         {"enable", true},
                         {"comment", ""}})},
       {{"addProxy", si::error(400, "the request is what counts")}}},
      {"disableProxy", [](auto& a) { test::awaitTask(SettingsActions::disableProxy(a)); }, {req("disableProxy")}},
      {"enableProxy",
       [](auto& a) { test::awaitTask(SettingsActions::enableProxy(a, 3)); },
       {req("enableProxy", {{"proxy_id", 3}})}},
      {"removeProxy",
       [](auto& a) { test::awaitTask(SettingsActions::removeProxy(a, 3)); },
       {req("removeProxy", {{"proxy_id", 3}})}},
      {"proxies",
       [](auto& a) { EXPECT_TRUE(test::awaitTask(SettingsActions::proxies(a)).empty()); },
       {req("getProxies")},
       {{"getProxies", {{"@type", "addedProxies"}, {"proxies", Json::array()}}}}},
      {"setRecoveryEmail",
       [](auto& a) {
         try {
           test::awaitTask(SettingsActions::setRecoveryEmail(a, "pw", "a@b.c"));
         } catch (const TdException&) {
         }
       },
       {req("setRecoveryEmailAddress", {{"password", "pw"}, {"new_recovery_email_address", "a@b.c"}})},
       {{"setRecoveryEmailAddress", si::error(400, "the request is what counts")}}},
      {"setPassword without recovery address",
       [](auto& a) {
         try {
           // With no recovery address among the options, the flag has to be false and the address
           // empty, so setting a password does not touch the address.
           test::awaitTask(SettingsActions::setPassword(a, "new", "old", {.hint = "h"}));
         } catch (const TdException&) {
         }
       },
       {req("setPassword", {{"old_password", "old"},
                            {"new_password", "new"},
                            {"new_hint", "h"},
                            {"set_recovery_email_address", false},
                            {"new_recovery_email_address", ""}})},
       {{"setPassword", si::error(400, "the request is what counts")}}},
      {"setPassword with recovery address",
       [](auto& a) {
         try {
           // Giving an address is what turns the flag on. The empty old password is passed through
           // as it is, and the hint left out becomes an empty string.
           test::awaitTask(SettingsActions::setPassword(a, "new", "", {.recoveryEmail = "a@b.c"}));
         } catch (const TdException&) {
         }
       },
       {req("setPassword", {{"old_password", ""},
                            {"new_password", "new"},
                            {"new_hint", ""},
                            {"set_recovery_email_address", true},
                            {"new_recovery_email_address", "a@b.c"}})},
       {{"setPassword", si::error(400, "the request is what counts")}}},
      {"confirmRecoveryEmail",
       [](auto& a) {
         try {
           test::awaitTask(SettingsActions::confirmRecoveryEmail(a, "12345"));
         } catch (const TdException&) {
         }
       },
       {req("checkRecoveryEmailAddressCode", {{"code", "12345"}})},
       {{"checkRecoveryEmailAddressCode", si::error(400, "the request is what counts")}}},
      {"createSecretChat",
       [](auto& a) { test::awaitTask(SettingsActions::createSecretChat(a, 5)); },
       {req("createNewSecretChat", {{"user_id", 5}})},
       {{"createNewSecretChat",
         si::chat({.id = 3, .type = {{"@type", "chatTypeSecret"}, {"secret_chat_id", 1}, {"user_id", 5}}})}}},
  };
  check(rows);
}

// Seconds are rounded to the nearest millisecond with halves going up: 0.1234 s is 123.4 and gives
// 123, 0.0005 s is 0.5 and gives 1, and 0.0125 s is 12.5 and gives 13. Cutting off the fraction
// would give 0 and 12 for the last two.
TEST_F(BotSettingsActionsTest, PingTimesAreWholeMillisecondsOrNothing) {
  const auto proxy = parseProxyLink("tg://proxy?server=h&port=443&secret=ab");
  // A null proxy would make the pings below meaningless, so the test stops here if the link does
  // not parse.
  ASSERT_TRUE(proxy);
  for (const auto& [seconds, ms] :
       std::vector<std::pair<double, std::int64_t>>{{0.1234, 123}, {0.0005, 1}, {0.0125, 13}, {2.0, 2000}}) {
    standIn().on("pingProxy").answer({{"@type", "seconds"}, {"seconds", seconds}});
    EXPECT_EQ(test::awaitTask(SettingsActions::pingProxy(*account, proxy)), ms) << seconds;
  }
  // An unreachable proxy is an ordinary outcome: the failure becomes an empty optional and does
  // not reach the caller as an exception.
  standIn().on("pingProxy").fail(400, "PROXY_UNREACHABLE");
  EXPECT_EQ(test::awaitTask(SettingsActions::pingProxy(*account, proxy)), std::nullopt);
}

// A link has to name a kind, either proxy or socks, and carry a server and a numeric port; 0 and
// 65536 are both refused. The proxy kind also needs a secret that is not empty, while user and
// password are optional for socks.
TEST(ProxyLinks, OnlyUsableMtprotoAndSocksLinksGiveAProxy) {
  struct Case {
    std::string link;
    std::string expected;  // "" for none
  };
  // Maps null to an empty string, so one comparison covers both accepted and refused links.
  // Accepted ones are compared as dumped text, which makes the order of the fields part of the
  // expectation.
  const auto describe = [](const std::shared_ptr<const td_api::Proxy>& proxy) -> std::string {
    return proxy ? proxy->toJson().dump() : "";
  };
  const std::string mtproto =
      R"({"server":"1.2.3.4","port":443,"type":{"secret":"dd00","@type":"proxyTypeMtproto"},"@type":"proxy"})";
  // Surrounding whitespace and upper case in the scheme and kind are tolerated. Query values are
  // decoded after the split at "&": "a+b" becomes "a b", and "p%26q" becomes "p&q" without
  // starting a new parameter.
  const Case cases[] = {
      {"tg://proxy?server=1.2.3.4&port=443&secret=dd00", mtproto},
      {"  TG://PROXY?server=1.2.3.4&port=443&secret=dd00\n", mtproto},
      {"https://t.me/proxy?server=1.2.3.4&port=443&secret=dd00", mtproto},
      {"tg://proxy?server=1.2.3.4&port=443", ""},
      {"tg://proxy?server=1.2.3.4&port=443&secret=", ""},
      {"https://any.host/socks?server=s.example&port=1080",
       R"({"server":"s.example","port":1080,"type":{"username":"","password":"","@type":"proxyTypeSocks5"},"@type":"proxy"})"},
      {"tg://socks?server=s&port=1080&user=a+b&pass=p%26q",
       R"({"server":"s","port":1080,"type":{"username":"a b","password":"p&q","@type":"proxyTypeSocks5"},"@type":"proxy"})"},
      {"tg://socks?server=s&port=0", ""},
      {"tg://socks?server=s&port=65536", ""},
      {"tg://socks?server=s&port=http", ""},
      {"tg://socks?port=1080", ""},
      {"tg://http?server=s&port=80", ""},
      {"https://t.me/?server=s&port=80", ""},
      {"not a link at all", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(parseProxyLink(c.link)), c.expected) << c.link;
}

TEST(WebAppParameters, NameTheApplicationAndTheFullSizeMode) {
  // A null theme is accepted, and the name and mode are still filled in.
  const auto parameters = webAppParameters(nullptr);
  EXPECT_EQ(parameters->applicationName, "NORVEL");
  EXPECT_EQ(parameters->mode->getConstructor(), "webAppOpenModeFullSize");
}

}  // namespace
}  // namespace norvel
