/*
 * Checks how a proxy's server and user name are made visible before someone agrees to connect. The
 * first test feeds raw server strings to proxyServerText and compares the escaped result. The
 * second builds MTProto, SOCKS5 and HTTP proxies and looks for fragments of the confirmation,
 * where the same escaping must appear.
 */
#include "app/core/formatters/proxy_formatters.h"

#include "formatter_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace norvel::testing {
namespace {

TEST(ProxyServerText, ShowsEveryCharacterThatCouldHideOrMoveText) {
  const struct {
    const char* name;
    // A std::string with an explicit length carries the NUL case whole; a plain C string would end
    // after the "a" and the [U+0000] mark would go untested.
    std::string server;
    QString shown;
  } cases[] = {
      {"a host name", "proxy.example.com", "proxy.example.com"},
      {"an IPv6 address", "2001:db8::1", "2001:db8::1"},
      {"letters of any script", "пример.рф", "пример.рф"},
      {"markup stays literal", "<b>x</b>.example", "<b>x</b>.example"},
      {"a line break and blanks posing as a notice", "evil.example\nVerified by Telegram",
       "evil.example[U+000A]Verified[U+0020]by[U+0020]Telegram"},
      {"a direction override", "\u202Emoc.elpmaxe", "[U+202E]moc.elpmaxe"},
      {"an invisible space", "tele\u200Bgram.org", "tele[U+200B]gram.org"},
      {"a control character", std::string("a\0b", 3), "a[U+0000]b"},
      {"a private-use character", "a\uE000b", "a[U+E000]b"},
      {"broken UTF-8 shows the replacement mark", "a\xFF", QStringLiteral("a\uFFFD")},
      {"longer than a host name", std::string(300, 'a'), QString(253, u'a') + QChar(0x2026)},
  };
  for (const auto& c : cases) EXPECT_EQ(proxyServerText(c.server), c.shown) << c.name;
}

TEST(ProxyConfirmText, NamesTheKindServerAndPortButNoSecret) {
  const Strings en(QStringLiteral("en"));
  const td_api::Proxy mtproto("evil.example\nok", 443, std::make_shared<td_api::ProxyTypeMtproto>("ee0123456789"));
  const QString text = proxyConfirmText(en, mtproto);
  EXPECT_TRUE(text.contains(u"MTProto")) << text.toStdString();
  // Unescaped, the line break would put "ok, port 443" on a line of its own, where it could pass
  // for the app's words.
  EXPECT_TRUE(text.contains(u"server evil.example[U+000A]ok, port 443")) << text.toStdString();
  EXPECT_FALSE(text.contains(u"ee0123456789")) << text.toStdString();

  const td_api::Proxy socks("10.0.0.1", 1080, std::make_shared<td_api::ProxyTypeSocks5>("ann\nAdmin", "hunter2"));
  const QString socksText = proxyConfirmText(en, socks);
  EXPECT_TRUE(socksText.contains(u"SOCKS5")) << socksText.toStdString();
  // The user name is the last line, and its own line break is escaped, so it can't add a further
  // line.
  EXPECT_TRUE(socksText.endsWith(u"\nUser: ann[U+000A]Admin")) << socksText.toStdString();
  EXPECT_FALSE(socksText.contains(u"hunter2")) << socksText.toStdString();

  const td_api::Proxy http("h.example", 8080, std::make_shared<td_api::ProxyTypeHttp>("", "", false));
  EXPECT_TRUE(proxyConfirmText(en, http).contains(u"HTTP proxy")) << proxyConfirmText(en, http).toStdString();
}

}  // namespace
}  // namespace norvel::testing
