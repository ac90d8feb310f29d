/*
 * Checks how a link's own risk and the user's policy combine into one level and one reason key. A
 * table pairs urls with policies, then further tests add a shown text that differs from the url,
 * and a list of links of which the worst counts. The cases share no changing state, so their order
 * does not matter.
 */
#include "app/state/link_risk.h"

#include <gtest/gtest.h>

namespace norvel {
namespace {

using L = LinkRiskLevel;

// Starts from a default LinkPolicy and applies only the caller's changes, so a case depends on the
// fields it names and on the defaults.
LinkPolicy policy(std::function<void(LinkPolicy&)> change) {
  LinkPolicy p;
  change(p);
  return p;
}

TEST(AssessLink, AppliesThePolicyOverTheLinksOwnRisk) {
  const LinkPolicy defaults;
  const LinkPolicy off = policy([](LinkPolicy& p) { p.enabled = false; });
  const LinkPolicy strict = policy([](LinkPolicy& p) { p.strict = true; });
  const LinkPolicy ask = policy([](LinkPolicy& p) { p.askExternal = true; });
  // t.me is trusted here so that the login row can show that trust does not lift that block.
  const LinkPolicy lists = policy([](LinkPolicy& p) {
    p.blockedDomains = {"bad.example"};
    p.trustedDomains = {"payme-uz.top", "t.me"};
  });
  const LinkPolicy listsOff = policy([](LinkPolicy& p) {
    p.enabled = false;
    p.blockedDomains = {"bad.example"};
  });
  const LinkPolicy askTrusted = policy([](LinkPolicy& p) {
    p.askExternal = true;
    p.trustedDomains = {"example.com"};
  });
  // The policy is held by pointer, so the policies above must outlive the table.
  struct Case {
    const char* what;
    const LinkPolicy* policy;
    const char* url;
    LinkRiskLevel level;
    const char* reason;
  };
  const Case cases[] = {
      {"safe link", &defaults, "https://example.com", L::safe, ""},
      {"code scheme", &defaults, "javascript:alert(1)", L::danger, "link_risk_code_scheme"},
      {"code scheme, protection off", &off, "JAVASCRIPT:alert(1)", L::danger, "link_risk_code_scheme"},
      {"data scheme, protection off", &off, "data:text/html,<b>", L::danger, "link_risk_code_scheme"},
      {"file scheme, protection off", &off, "file:///home/me/.ssh/id_rsa", L::danger, "link_risk_code_scheme"},
      {"other scheme, protection off", &off, "ftp://example.com/x", L::caution, "link_risk_scheme"},
      {"short scheme, protection off", &off, "sms:+1234", L::caution, "link_risk_scheme"},
      {"danger, protection off", &off, "https://instagram-verify.com", L::safe, ""},
      {"mail, protection off", &off, "mailto:a@example.com", L::safe, ""},
      {"login link whatever the policy", &off, "https://t.me/login/1", L::blocked, "link_risk_login"},
      {"login link, trusted host", &lists, "https://t.me/login/1", L::blocked, "link_risk_login"},
      {"blocked site", &lists, "https://bad.example/x", L::blocked, "link_risk_user_blocked"},
      {"blocked sub-domain", &lists, "https://a.bad.example/", L::blocked, "link_risk_user_blocked"},
      {"blocked site, protection off", &listsOff, "http://www.bad.example", L::blocked, "link_risk_user_blocked"},
      {"trusted site over danger", &lists, "https://payme-uz.top/", L::safe, ""},
      {"strict turns danger into blocked", &strict, "https://instagram-verify.com", L::blocked, "link_risk_fake_brand"},
      {"strict keeps caution", &strict, "https://bit.ly/x", L::caution, "link_risk_shortener"},
      {"ask before external links", &ask, "https://example.com", L::caution, "link_risk_external"},
      {"ask, network link", &ask, "https://t.me/durov", L::safe, ""},
      {"ask, trusted site", &askTrusted, "https://example.com", L::safe, ""},
      {"ask, other scheme", &ask, "mailto:a@example.com", L::caution, "link_risk_scheme"},
      {"ask keeps danger", &ask, "https://example.com/a.exe", L::danger, "link_risk_installer"},
  };
  for (const Case& c : cases) {
    const LinkRisk risk = assessLink(QString::fromUtf8(c.url), *c.policy);
    EXPECT_EQ(risk.level, c.level) << c.what;
    EXPECT_EQ(risk.reason, QString::fromLatin1(c.reason)) << c.what;
  }
}

TEST(AssessLink, TakesTheShownText) {
  EXPECT_EQ(assessLink("https://evil.example", LinkPolicy(), "bank.uz").reason, "link_risk_mismatch");
}

// A text link dressed as another site warns whether or not outside links ask first.
TEST(AssessLink, ADisguisedTextLinkWarnsWhateverTheAskChoice) {
  for (const bool ask : {false, true}) {
    LinkPolicy policy;
    policy.askExternal = ask;
    // Each text reads as paypal.com without being spelled so: a final dot, brackets, a look-alike
    // letter from another alphabet, full-width letters.
    for (const char* shown : {"paypal.com.", "(paypal.com)", "pаypal.com", "ｐａｙｐａｌ．ｃｏｍ"}) {
      const LinkRisk risk = assessLink("https://evil.example/pay", policy, QString::fromUtf8(shown));
      EXPECT_EQ(risk, (LinkRisk{L::danger, "link_risk_mismatch"})) << shown << " ask " << ask;
    }
  }
}

TEST(WorstLinkRisk, KeepsTheFirstOfTheWorst) {
  const LinkPolicy p;
  EXPECT_EQ(worstLinkRisk({}, p), LinkRisk::safeLink());
  // The shortener is only a caution, so the later danger replaces it.
  EXPECT_EQ(worstLinkRisk({{"https://bit.ly/a", std::nullopt}, {"https://example.com/a.apk", std::nullopt}}, p),
            (LinkRisk{L::danger, "link_risk_installer"}));
  // On a tie at danger the earlier link's reason stays.
  EXPECT_EQ(worstLinkRisk({{"https://example.com/a.apk", std::nullopt}, {"https://instagram-x.com", std::nullopt}}, p),
            (LinkRisk{L::danger, "link_risk_installer"}));
  // The shown text counts here too: example.com alone is safe, but shown as other.com it is a
  // mismatch.
  EXPECT_EQ(worstLinkRisk({{"https://example.com", std::optional<QString>("other.com")}}, p),
            (LinkRisk{L::danger, "link_risk_mismatch"}));
}

}  // namespace
}  // namespace norvel
