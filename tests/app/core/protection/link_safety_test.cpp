/*
 * Rates links from their text alone and compares the results with tables of expected values.
 * baseLinkRisk takes an address and the text it is shown under and gives a level with a reason
 * key. Helpers from the same header are tested one by one as well: finding the registrable domain,
 * the minimum risk set by a scheme, domain matching and the parsing of an address into parts. No
 * test needs a network or leaves state behind, so a new rule can be covered by adding a row.
 */
#include "app/core/link_safety.h"

#include <gtest/gtest.h>

namespace norvel {
namespace {

using L = LinkRiskLevel;

// An empty shown means the link has no separate text to compare, so no mismatch is expected. An
// empty reason goes with the safe level.
struct Case {
  const char* url;
  const char* shown;
  LinkRiskLevel level;
  const char* reason;
};

TEST(BaseLinkRisk, RatesLinksByTheirOwnText) {
  // Where several rules fit, one reason has to win: free-gift.xyz has both bait words and a
  // throw-away zone, and is a danger for the bait, not the caution that myblog.xyz gets for its
  // zone. A brand inside a longer word does not count, so payment.example.com and steamed-buns.com
  // are safe. An installer is known by the end of the path or of a query value, so app.apk.html
  // passes. A start parameter is no warning by itself: FreeGiftBot with one is a caution,
  // WeatherBot with one is safe.
  const Case cases[] = {
      // Schemes.
      {"javascript:alert(1)", "", L::danger, "link_risk_code_scheme"},
      {"  JavaScript:alert(1)", "", L::danger, "link_risk_code_scheme"},
      {"data:text/html;base64,PHNjcmlwdD4=", "", L::danger, "link_risk_code_scheme"},
      {"file:///etc/passwd", "", L::danger, "link_risk_code_scheme"},
      {"intent://scan#Intent;end", "", L::danger, "link_risk_code_scheme"},
      {"ftp://files.example.com/a", "", L::caution, "link_risk_scheme"},
      // Plain web links.
      {"https://example.com/page", "", L::safe, ""},
      {"example.com", "", L::safe, ""},
      {"hello", "", L::safe, ""},
      {"https://user:pw@example.com/", "", L::danger, "link_risk_userinfo"},
      {"https://xn--80ak6aa92e.com/", "", L::danger, "link_risk_punycode"},
      {"https://exa%6dple.com/", "", L::danger, "link_risk_punycode"},
      {"https://пример.рф/", "", L::danger, "link_risk_punycode"},
      // Imitations of the network.
      {"https://telegram.org/apps", "", L::safe, ""},
      {"https://core.telegram.org/api", "", L::safe, ""},
      {"https://fragment.com/", "", L::safe, ""},
      // The advertising platform's page, which the program's sponsored-message card opens.
      {"https://ads.telegram.org/", "", L::safe, ""},
      {"https://ads-telegram.org/", "", L::danger, "link_risk_fake_telegram"},
      {"https://www.telegram.org/", "", L::danger, "link_risk_fake_telegram"},
      {"https://telegram.org.example.com/", "", L::danger, "link_risk_fake_telegram"},
      {"https://my-telegram.org/", "", L::danger, "link_risk_fake_telegram"},
      {"https://te1egram-login.net/", "", L::danger, "link_risk_fake_telegram"},
      {"https://t-me.cc/x", "", L::danger, "link_risk_fake_telegram"},
      // Shown text.
      {"https://evil.example/", "paypal.com", L::danger, "link_risk_mismatch"},
      {"https://evil.example/", "https://bank.uz/login", L::danger, "link_risk_mismatch"},
      {"https://example.com/", "www.example.com", L::safe, ""},
      {"https://www.example.com/", "example.com/path", L::safe, ""},
      {"https://example.com/", "click here", L::safe, ""},
      // Installers.
      {"https://example.com/app.apk", "", L::danger, "link_risk_installer"},
      {"https://example.com/get?file=Setup.EXE", "", L::danger, "link_risk_installer"},
      {"https://example.com/app.apk.html", "", L::safe, ""},
      // Brands.
      {"https://payme-uz.top/", "", L::danger, "link_risk_fake_bank"},
      {"https://payme.uz/", "", L::safe, ""},
      {"https://checkout.payme.uz/", "", L::safe, ""},
      {"https://payment.example.com/", "", L::safe, ""},
      {"https://humor.example.com/", "", L::safe, ""},
      {"https://instagram-verify.com/", "", L::danger, "link_risk_fake_brand"},
      {"https://www.instagram.com/p/1", "", L::safe, ""},
      {"https://steamed-buns.com/", "", L::safe, ""},
      {"https://steamcommunnity.ru/", "", L::danger, "link_risk_fake_brand"},
      // Throw-away zones, addresses, shorteners.
      {"https://free-gift.xyz/", "", L::danger, "link_risk_bait"},
      {"https://bepul-sovga.top/", "", L::danger, "link_risk_bait"},
      {"https://myblog.xyz/", "", L::caution, "link_risk_zone"},
      {"http://192.168.0.1/admin", "", L::caution, "link_risk_ip"},
      {"https://bit.ly/abc", "", L::caution, "link_risk_shortener"},
      {"https://www.bit.ly/abc", "", L::caution, "link_risk_shortener"},
      // The network's own links.
      {"https://t.me/durov", "", L::safe, ""},
      {"t.me/somechannel/12", "", L::safe, ""},
      {"https://t.me/login/123456", "", L::blocked, "link_risk_login"},
      {"tg://login?code=12345", "", L::blocked, "link_risk_login"},
      {"https://t.me/share/url?url=x", "", L::danger, "link_risk_share"},
      {"tg://msg_url?url=x", "", L::danger, "link_risk_share"},
      {"https://telegram.me/confirmphone?phone=1", "", L::danger, "link_risk_auth"},
      {"tg://passport?bot_id=1", "", L::danger, "link_risk_auth"},
      {"https://t.me/FreeGiftBot?start=abc", "", L::caution, "link_risk_bot"},
      {"https://t.me/FreeGiftBot", "", L::safe, ""},
      {"tg://resolve?domain=premium_bot&start=1", "", L::caution, "link_risk_bot"},
      {"https://t.me/WeatherBot?start=1", "", L::safe, ""},
  };
  for (const Case& c : cases) {
    // The tables hold Cyrillic and other letters beyond Latin-1, so the text has to be decoded as
    // UTF-8.
    const LinkRisk risk = baseLinkRisk(QString::fromUtf8(c.url), QString::fromUtf8(c.shown));
    EXPECT_EQ(risk.level, c.level) << c.url << " shown as " << c.shown;
    // Danger has many causes, so the level alone would not show that the intended rule gave it.
    EXPECT_EQ(risk.reason, QString::fromLatin1(c.reason)) << c.url << " shown as " << c.shown;
  }
}

TEST(BaseLinkRisk, TellsTheBrandsOwnSitesAndAddressesFromDisguisedOnes) {
  const Case cases[] = {
      // Addresses and numbers are what they say, not web links with a user part.
      {"mailto:support@example.com", "", L::caution, "link_risk_scheme"},
      {"MAILTO:a.b@mail.example.org?subject=Hi%20there", "", L::caution, "link_risk_scheme"},
      {"tel:+998901234567", "", L::caution, "link_risk_scheme"},
      {"tg:resolve?domain=durov", "", L::safe, ""},
      {"tg:login?code=1", "", L::blocked, "link_risk_login"},
      // A web address whose first part looks like a scheme still has its user part seen.
      {"https://mailto:me@evil.example/", "", L::danger, "link_risk_userinfo"},
      {"google.com:login@evil.example", "", L::danger, "link_risk_userinfo"},
      // The brands' own sites in other countries and registries, and below them.
      {"https://google.de/maps", "", L::safe, ""},
      {"https://www.google.co.uk/search?q=x", "", L::safe, ""},
      {"https://maps.google.com.br/", "", L::safe, ""},
      {"https://facebook.de/", "", L::safe, ""},
      {"https://fonts.googleapis.com/css", "", L::safe, ""},
      {"https://lh3.googleusercontent.com/a.png", "", L::safe, ""},
      {"https://cdninstagram.com/x.jpg", "", L::safe, ""},
      {"https://scontent.cdninstagram.com/v/x.jpg", "", L::safe, ""},
      {"https://static.xx.facebook.net/rsrc.php", "", L::safe, ""},
      {"https://store.steampowered.com/app/1", "", L::safe, ""},
      // Disguises: the brand's name with more around it, under another registry's name, on a
      // hosting service anyone can name a site on, or in a throw-away zone.
      {"https://google.de.evil.example/maps", "", L::danger, "link_risk_fake_brand"},
      {"https://google-login.de/", "", L::danger, "link_risk_fake_brand"},
      {"https://googleapis.com.evil.example/", "", L::danger, "link_risk_fake_brand"},
      {"https://instagram.com.ru/", "", L::danger, "link_risk_fake_brand"},
      {"https://google.github.io/", "", L::danger, "link_risk_fake_brand"},
      {"https://facebook.blogspot.com/", "", L::danger, "link_risk_fake_brand"},
      {"https://google.top/", "", L::danger, "link_risk_fake_brand"},
      {"https://mygov.my.uz/", "", L::danger, "link_risk_fake_brand"},
      {"https://cdninstagram-help.com/", "", L::danger, "link_risk_fake_brand"},
      {"https://secure-gmail.com/", "", L::danger, "link_risk_fake_brand"},
  };
  for (const Case& c : cases) {
    // The shown text is empty in each row of this table, so these ratings come from the address
    // alone.
    const LinkRisk risk = baseLinkRisk(QString::fromUtf8(c.url), QString::fromUtf8(c.shown));
    EXPECT_EQ(risk.level, c.level) << c.url;
    EXPECT_EQ(risk.reason, QString::fromLatin1(c.reason)) << c.url;
  }
}

// A text link's shown text is read the way a reader reads it: whatever is written around the
// host, in whichever letters, the site it names is compared with the site the link goes to.
TEST(BaseLinkRisk, SeesThroughDisguisedShownAddresses) {
  const Case cases[] = {
      // Dressed-up addresses of another site.
      {"https://evil.example/", "paypal.com.", L::danger, "link_risk_mismatch"},
      {"https://evil.example/", "PayPal.COM", L::danger, "link_risk_mismatch"},
      {"https://evil.example/", "paypal.com:443", L::danger, "link_risk_mismatch"},
      {"https://evil.example/", "https://paypal.com:8443/signin", L::danger, "link_risk_mismatch"},
      {"https://evil.example/", "paypal.com/signin", L::danger, "link_risk_mismatch"},
      {"https://evil.example/", "paypal.com?session=1", L::danger, "link_risk_mismatch"},
      {"https://evil.example/", "paypal.com#login", L::danger, "link_risk_mismatch"},
      {"https://evil.example/", "(paypal.com)", L::danger, "link_risk_mismatch"},
      {"https://evil.example/", "\"paypal.com\",", L::danger, "link_risk_mismatch"},
      {"https://evil.example/", "«www.paypal.com»!", L::danger, "link_risk_mismatch"},
      {"https://evil.example/", "<https://paypal.com/>", L::danger, "link_risk_mismatch"},
      {"https://evil.example/", "  user@paypal.com  ", L::danger, "link_risk_mismatch"},
      {"https://evil.example/", "192.168.0.1", L::danger, "link_risk_mismatch"},
      // Look-alike letters: Cyrillic "а", "р", "о", "с", a whole Cyrillic name, fullwidth forms.
      {"https://evil.example/", "pаypal.com", L::danger, "link_risk_mismatch"},
      {"https://evil.example/", "раураl.соm", L::danger, "link_risk_mismatch"},
      {"https://evil.example/", "ｐａｙｐａｌ．ｃｏｍ", L::danger, "link_risk_mismatch"},
      {"https://evil.example/", "paypal。com", L::danger, "link_risk_mismatch"},
      {"https://evil.example/", "münchen.de", L::danger, "link_risk_mismatch"},
      // The link's host dressed up as the shown site.
      {"https://paypal.com.evil.example/", "paypal.com", L::danger, "link_risk_mismatch"},
      {"https://paypa1.com/", "paypal.com", L::danger, "link_risk_mismatch"},
      // Two names under a hosting service's suffix are two owners' sites.
      {"https://evil.github.io/", "paypal.github.io", L::danger, "link_risk_mismatch"},
      // The same site, however it is written.
      {"https://www.paypal.com/signin", "PAYPAL.COM.", L::safe, ""},
      {"https://paypal.com/", "https://www.paypal.com:443/x?y#z", L::safe, ""},
      {"https://paypal.com/", "[paypal.com]", L::safe, ""},
      {"https://www.paypal.com/", "login.paypal.com", L::safe, ""},
      {"https://paypal.com/", "ｐａｙｐａｌ．ｃｏｍ", L::safe, ""},
      {"https://paypal.com/", "pаypal.com", L::safe, ""},
      {"https://maps.google.co.uk/", "google.co.uk", L::safe, ""},
      {"https://docs.example.github.io/a", "example.github.io", L::safe, ""},
      {"http://192.168.0.1/admin", "192.168.0.1", L::caution, "link_risk_ip"},
      // Texts that name no site at all.
      {"https://example.com/", "click here", L::safe, ""},
      {"https://example.com/", "Read more…", L::safe, ""},
      {"https://example.com/", "report.pdf", L::safe, ""},
      {"https://example.com/", "readme.txt", L::safe, ""},
      {"https://example.com/", "v2.0", L::safe, ""},
      {"https://example.com/", "3.14", L::safe, ""},
      {"https://example.com/", "e.g.", L::safe, ""},
      {"https://example.com/", "...", L::safe, ""},
      {"https://example.com/", "Mr.Smith", L::safe, ""},
      {"https://example.com/", "visit paypal.com today", L::safe, ""},
      {"https://example.com/", "подробнее", L::safe, ""},
      {"https://example.com/", "см.ниже", L::safe, ""},
      {"https://example.com/", "", L::safe, ""},
  };
  for (const Case& c : cases) {
    const LinkRisk risk = baseLinkRisk(QString::fromUtf8(c.url), QString::fromUtf8(c.shown));
    EXPECT_EQ(risk.level, c.level) << c.url << " shown as " << c.shown;
    EXPECT_EQ(risk.reason, QString::fromLatin1(c.reason)) << c.url << " shown as " << c.shown;
  }
}

TEST(RegistrableDomain, FollowsThePublicSuffixRules) {
  // The registrable domain is the public suffix plus one label to its left: co.uk is a suffix, so
  // maps.google.co.uk gives google.co.uk, while co.uk alone has no label to add and gives an empty
  // string. The Public Suffix List has a wildcard for names under kawasaki.jp with
  // city.kawasaki.jp as an exception, which is why that name is registrable itself. An empty
  // label, as in a..b.com, also gives an empty string.
  const std::pair<const char*, const char*> cases[] = {
      {"maps.google.co.uk", "google.co.uk"},
      {"google.de", "google.de"},
      {"a.b.example.com", "example.com"},
      {"my.gov.uz", "gov.uz"},
      {"www.city.kawasaki.jp", "city.kawasaki.jp"},
      {"co.uk", ""},
      {"localhost", ""},
      {"", ""},
      {"a..b.com", ""},
  };
  // Both localhost and an empty host give an empty string, so two empty results do not mean the
  // same site.
  for (const auto& [host, registrable] : cases) EXPECT_EQ(registrableDomain(host), registrable) << host;
}

TEST(LinkSchemeFloor, HoldsForEveryUnusualScheme) {
  // A nullopt means the scheme sets no minimum, not that the link is safe: mailto has none here,
  // yet baseLinkRisk rates it a caution above. A colon after a host starts a port, so
  // example.com:8080 and localhost:3000 must not be read as schemes. Letter case is ignored, as
  // VBScript and HTTP show.
  const std::pair<const char*, std::optional<LinkRisk>> cases[] = {
      {"javascript:void(0)", LinkRisk{L::danger, "link_risk_code_scheme"}},
      {"VBScript:msgbox", LinkRisk{L::danger, "link_risk_code_scheme"}},
      {"content://media/1", LinkRisk{L::danger, "link_risk_code_scheme"}},
      {"sms:+123456", LinkRisk{L::caution, "link_risk_scheme"}},
      {"market://details?id=x", LinkRisk{L::caution, "link_risk_scheme"}},
      {"https://example.com", std::nullopt},
      {"HTTP://example.com", std::nullopt},
      {"mailto:a@example.com", std::nullopt},
      {"tel:+123", std::nullopt},
      {"tg://resolve?domain=a", std::nullopt},
      {"example.com", std::nullopt},
      {"example.com:8080/path", std::nullopt},
      {"localhost:3000", std::nullopt},
  };
  for (const auto& [url, floor] : cases) EXPECT_EQ(linkSchemeFloor(url), floor) << url;
}

TEST(LinkDomains, SubDomainsCountAndOneWwwIsDropped) {
  EXPECT_EQ(bareHost("www.example.com"), "example.com");
  // One label is removed and no more; dropping both would turn this into example.com, which is a
  // different host.
  EXPECT_EQ(bareHost("www.www.example.com"), "www.example.com");
  EXPECT_TRUE(inDomains("example.com", {"example.com"}));
  EXPECT_TRUE(inDomains("a.b.example.com", {"example.com"}));
  EXPECT_TRUE(inDomains("www.example.com", {"example.com"}));
  // A match has to begin at a dot or at the start of the host. A bare suffix test would accept
  // badexample.com, a domain that can have another owner.
  EXPECT_FALSE(inDomains("badexample.com", {"example.com"}));
  // An empty list contains no host, rather than standing for every host.
  EXPECT_FALSE(inDomains("example.com", {}));
}

TEST(ParseLink, ALineBreakIsNeverTakenIntoTheSchemeOrThePort) {
  // A "$" anchor matches before a final line break, which let one into the parsed parts.
  for (const char* text : {"JJJJ+J\n:///:/:/", "web\n://host/", "https://host:80\n/x", "https://[::1]:8\n/"}) {
    // The first two texts have the break after the scheme, the last two after the port, once
    // behind a bracketed IPv6 address. The trace tells which one failed.
    SCOPED_TRACE(text);
    const ParsedLink link = parseLink(QString::fromLatin1(text));
    EXPECT_FALSE(link.ok);
  }
  // The same kind of address without a break has to parse, or a parser that refuses everything
  // would pass the loop above. The host comes back without its port.
  const ParsedLink plain = parseLink(QStringLiteral("https://host:80/x"));
  ASSERT_TRUE(plain.ok);
  EXPECT_EQ(plain.host, QStringLiteral("host"));
}

}  // namespace
}  // namespace norvel
