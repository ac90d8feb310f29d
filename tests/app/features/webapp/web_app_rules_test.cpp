/*
 * Pins the rules of the mini-app bridge as tables: which addresses have an origin, which requests
 * a page may make, and which messages from the page are taken, then the exact script text that
 * carries an event back to it. A row is one call with its expected outcome, and its address or
 * label is printed on failure. The bridge tests share a fixture with one token, one origin and one
 * page address. One test shows that combination being accepted, and each refusal row spoils a
 * single part of it.
 */
#include "app/features/webapp/web_app_rules.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <optional>

namespace norvel {
namespace {

// An origin is the scheme, the lower-cased host, and the port when it isn't 443, the https
// default: `:8443` stays, `:443` goes, and path, query and fragment are dropped. An IPv6 host
// keeps its brackets, which set its own colons apart from the one before the port. An address that
// isn't https or names no host has no origin.
TEST(WebAppOriginTest, KeepsSchemeLowerCaseHostAndOnlyAnOtherPort) {
  const struct {
    const char* address;
    // A refusal has to be nullopt: an optional that holds empty text compares unequal to it and
    // would fail the row.
    std::optional<QString> origin;
  } cases[] = {
      {"https://Mini.App.TEST/path/to?q=1#frag", QStringLiteral("https://mini.app.test")},
      {"HTTPS://miniapp.test", QStringLiteral("https://miniapp.test")},
      {"https://miniapp.test:8443/x", QStringLiteral("https://miniapp.test:8443")},
      {"https://miniapp.test:443/x", QStringLiteral("https://miniapp.test")},
      {"https://[2001:db8::1]:8443/", QStringLiteral("https://[2001:db8::1]:8443")},
      {"http://miniapp.test/", std::nullopt},
      {"https:///path-only", std::nullopt},
      {"https://", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"not an address", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(webAppOrigin(QString::fromLatin1(c.address)), c.origin) << c.address;
  }
}

// Besides https, `data:` and `blob:` pass, since they carry or name content the page already has
// and reach no other host. For https the host decides, and the port plays no part:
// `localhost:8080` is refused like plain `localhost`.
TEST(WebAppRequestTest, RefusesEverythingButHttpsToPublicHosts) {
  const struct {
    const char* address;
    bool allowed;
  } cases[] = {
      {"https://miniapp.test/app.js", true},
      {"https://8.8.8.8/", true},
      {"https://[2001:4860::8888]/", true},
      {"http://miniapp.test/app.js", false},
      {"wss://miniapp.test/socket", false},
      {"file:///etc/hosts", false},
      {"data:image/png;base64,iVBORw0KGgo=", true},
      {"blob:https://miniapp.test/5b1c", true},
      {"ftp://miniapp.test/", false},
      {"chrome://settings", false},
      {"https://localhost:8080/stream", false},
      {"https://LOCALHOST./", false},
      {"https://media.localhost/", false},
      {"https://127.0.0.1/", false},
      {"https://127.8.9.10/", false},
      {"https://10.0.0.5/", false},
      {"https://172.16.0.1/", false},
      {"https://172.31.255.254/", false},
      {"https://192.168.1.1/", false},
      {"https://169.254.169.254/latest/meta-data", false},
      {"https://100.64.0.1/", false},
      {"https://0.0.0.0/", false},
      {"https://[::1]/", false},
      {"https://[::]/", false},
      {"https://[fe80::1]/", false},
      {"https://[fd00::1]/", false},
      {"https://[::ffff:127.0.0.1]/", false},
      {"https://[::ffff:192.168.0.1]/", false},
      {"https://172.32.0.1/", true},
      {"https://printer.local/", false},
      {"https://Printer.LOCAL./status", false},
      {"https://local/", false},
      {"https://localnews.example/", true},
      {"https://example.local.example/", true},
      {"https://224.0.0.251/", false},
      {"https://239.255.255.250/", false},
      {"https://255.255.255.255/", false},
      {"https://240.0.0.1/", false},
      {"https://[ff02::fb]/", false},
      {"https://[fc00::1]/", false},
      {"https://[fe80::1%25eth0]/", false},
      {"javascript:alert(1)", false},
      {"about:blank", false},
      {"qrc:/qtwebchannel/qwebchannel.js", false},
      {"https:///nohost", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pageMayRequest(QUrl(QString::fromLatin1(c.address))), c.allowed) << c.address;
  }
}

// Holds what the program side knows about an open page, so the tests vary just what the page
// sends.
class BridgeMessageTest : public ::testing::Test {
 protected:
  // It has 36 characters; the "shorter token" row sends the first 31, so a correct beginning must
  // not be enough.
  const QString token = QStringLiteral("Zm9vYmFyYmF6cXV4cXV1eGNvcmdlZ3JhdWx0");
  const QString origin = QStringLiteral("https://miniapp.test");
  const QUrl page = QUrl(QStringLiteral("https://miniapp.test/app?start=1"));

  // Wraps the name as a JSON value because the checker takes name, token and data untyped, as they
  // come from the page, and has to test their types itself.
  std::optional<BridgeMessage> check(const QJsonValue& t, const QUrl& at, const QString& name, const QJsonValue& data) {
    return checkBridgeMessage(token, origin, t, at, QJsonValue(name), data);
  }
};

// Data comes in as JSON text and goes out parsed, so the test can read `url` straight from the
// message.
TEST_F(BridgeMessageTest, PassesAKnownEventWithItsParsedData) {
  const auto message =
      check(token, page, QStringLiteral("web_app_open_link"), QStringLiteral(R"({"url":"https://example.org/"})"));
  ASSERT_TRUE(message);
  EXPECT_EQ(message->name, u"web_app_open_link");
  EXPECT_EQ(message->data.toObject().value(u"url").toString(), u"https://example.org/");
  // An event without data sends empty text. That is no JSON value, yet it is accepted and becomes
  // null.
  const auto bare = check(token, page, QStringLiteral("web_app_ready"), QString());
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->data.isNull());
}

TEST_F(BridgeMessageTest, DropsWhatFailsAnyCheck) {
  // Well-formed JSON with a text `url`, so its size is the one reason to refuse it: the filler
  // alone fills the limit and the 30 characters around it go over.
  const QString big =
      QStringLiteral(R"({"url":"https://example.org/)") + QString(kMaxBridgeMessage, u'a') + QStringLiteral("\"}");
  // The wrong token keeps its length and differs in one character. `1],[2` would read as `[1],[2]`
  // if brackets were put round it for parsing, and must still be refused. Data that is already an
  // object is dropped, as only text is taken. The last rows check fields by event: a number, an
  // object or "yes" isn't converted to the type the field needs.
  const struct {
    const char* what;
    QJsonValue token;
    QUrl at;
    QString name;
    QJsonValue data;
  } cases[] = {
      {"no token", QJsonValue(), page, QStringLiteral("web_app_ready"), QString()},
      {"wrong token", QString(token).replace(0, 1, u'X'), page, QStringLiteral("web_app_ready"), QString()},
      {"shorter token", token.left(31), page, QStringLiteral("web_app_ready"), QString()},
      {"token as number", 12, page, QStringLiteral("web_app_ready"), QString()},
      {"other origin", token, QUrl(QStringLiteral("https://evil.test/")), QStringLiteral("web_app_ready"), QString()},
      {"other port", token, QUrl(QStringLiteral("https://miniapp.test:8443/")), QStringLiteral("web_app_ready"),
       QString()},
      {"plain http", token, QUrl(QStringLiteral("http://miniapp.test/")), QStringLiteral("web_app_ready"), QString()},
      {"unknown event", token, page, QStringLiteral("web_app_request_phone"), QString()},
      {"over 64 KB", token, page, QStringLiteral("web_app_open_link"), big},
      {"data not JSON", token, page, QStringLiteral("web_app_request_theme"), QStringLiteral("{oops")},
      {"two values", token, page, QStringLiteral("web_app_request_theme"), QStringLiteral("1],[2")},
      {"data as object", token, page, QStringLiteral("web_app_ready"), QJsonObject{{"a", 1}}},
      {"link without url", token, page, QStringLiteral("web_app_open_link"), QStringLiteral(R"({"href":"x"})")},
      {"link url not text", token, page, QStringLiteral("web_app_open_link"), QStringLiteral(R"({"url":5})")},
      {"tg link not a path", token, page, QStringLiteral("web_app_open_tg_link"),
       QStringLiteral(R"({"path_full":"https://evil.test/"})")},
      {"button text not text", token, page, QStringLiteral("web_app_setup_main_button"),
       QStringLiteral(R"({"is_visible":true,"text":{}})")},
      {"button flag not a flag", token, page, QStringLiteral("web_app_setup_main_button"),
       QStringLiteral(R"({"is_visible":"yes"})")},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(checkBridgeMessage(token, origin, c.token, c.at, QJsonValue(c.name), c.data)) << c.what;
  }
}

// The `&&` chain stops at the first missing object, so the script does nothing, and throws
// nothing, on a page that never defined `window.Telegram.WebView`.
TEST(WebAppEventScriptTest, IsTheGuardedCallWithNullWithoutData) {
  EXPECT_EQ(webAppEventScript(QStringLiteral("settings_button_pressed")),
            QStringLiteral("window.Telegram && window.Telegram.WebView && "
                           "window.Telegram.WebView.receiveEvent(\"settings_button_pressed\", null);"));
  // Data is placed in the call unquoted, so `{"a":1}` reaches the page as an object and not as
  // text. It therefore has to be valid JSON already.
  EXPECT_EQ(webAppEventScript(QStringLiteral("theme_changed"), QStringLiteral(R"({"a":1})")),
            QStringLiteral("window.Telegram && window.Telegram.WebView && "
                           "window.Telegram.WebView.receiveEvent(\"theme_changed\", {\"a\":1});"));
  // A name that would close the string is escaped.
  EXPECT_EQ(webAppEventScript(QStringLiteral("a\");x(\"")),
            QStringLiteral("window.Telegram && window.Telegram.WebView && "
                           "window.Telegram.WebView.receiveEvent(\"a\\\");x(\\\"\", null);"));
}

}  // namespace
}  // namespace norvel
