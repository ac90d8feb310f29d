/*
 * Checks the warning card shown before a risky link opens: its texts and buttons, the answer each
 * way out gives, and how the link itself is displayed. Most card tests spawn ask(), which waits
 * for the card and stores the answer in a shared Shown, while the test settles the window, presses
 * a button and settles again before reading it. Other tests go through openLink, so that the
 * user's policy decides whether the card appears. The last two look at the text and line layout of
 * the link box without opening a card.
 */
#include "app/features/links/risky_link_dialog.h"

#include "app/features/links/link_router.h"
#include "app/features/links/link_views.h"
#include "app/features/links/links_window.h"
#include "app/state/link_policy.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

// The views without a meta-object of their own are found by name (findChild<T> needs one).
LinkBox* linkBoxOf(QWidget* card) {
  // A cast at run time takes the place of findChild<LinkBox*>. The result is null both when
  // nothing has that name and when the widget is of another type.
  return dynamic_cast<LinkBox*>(card->findChild<QWidget*>(QStringLiteral("linkBox")));
}

const Strings kEn(QStringLiteral("en"));

// Empty until the card has been answered, which keeps "still waiting" apart from an answer of
// false.
struct Shown {
  std::optional<bool> answer;
};

// The result is held by shared pointer, so the coroutine can still write to it if the test has let
// go of its copy. The link and risk are taken by value because the coroutine goes on after the
// caller's expression has ended.
QCoro::Task<void> ask(QWidget* view, QString link, LinkRisk risk, std::shared_ptr<Shown> out) {
  auto asking = confirmRiskyLink(view, std::move(link), std::move(risk));
  out->answer = co_await asking;
}

// The names of the buttons from the first to the last.
QStringList buttonsOf(QWidget* card) {
  // Direct children come back in the order of the strip's child list, which is what lets the tests
  // compare button order. A card without a strip gives an empty list, so the comparison fails
  // without a crash.
  QStringList names;
  auto* strip = dynamic_cast<ButtonStrip*>(card->findChild<QWidget*>(QStringLiteral("buttons")));
  if (strip == nullptr) return names;
  for (QPushButton* b : strip->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) names.append(b->objectName());
  return names;
}

// What each level shows, which buttons it offers in which order, and what each way out answers.
TEST(RiskyLinkDialog, EachLevelShowsItsButtonsAndAnswers) {
  struct Case {
    const char* name;
    QString link;
    LinkRisk risk;
    QString titleKey;
    QStringList buttons;
    bool advice;
    const char* press;  // nullptr: dismissed by a tap outside (Escape)
    bool answer;
  };
  // The verdicts are made by hand, so the card is tested apart from the rules that judge a link;
  // that is why example.com can appear here as a caution.
  const LinkRisk caution{LinkRiskLevel::caution, QStringLiteral("link_risk_external")};
  const LinkRisk danger{LinkRiskLevel::danger, QStringLiteral("link_risk_punycode")};
  const LinkRisk blocked{LinkRiskLevel::blocked, QStringLiteral("link_risk_fake_bank")};
  const LinkRisk userBlocked{LinkRiskLevel::blocked, QStringLiteral("link_risk_user_blocked")};
  const QStringList all{QStringLiteral("blockSite"), QStringLiteral("openAnyway"), QStringLiteral("dontOpen")};
  const QStringList noBlock{QStringLiteral("openAnyway"), QStringLiteral("dontOpen")};
  const Case cases[] = {
      {"caution, opened anyway", "https://example.com/a", caution, "link_caution_title", all, true, "openAnyway", true},
      {"caution, not opened", "https://example.com/a", caution, "link_caution_title", all, true, "dontOpen", false},
      {"caution, dismissed", "https://example.com/a", caution, "link_caution_title", all, true, nullptr, false},
      {"danger, opened anyway", "http://login-check.example.com", danger, "link_danger_title", all, true, "openAnyway",
       true},
      {"blocked: only close",
       "https://bank-login.example.org",
       blocked,
       "link_blocked_title",
       {QStringLiteral("blockSite"), QStringLiteral("dontOpen")},
       false,
       "dontOpen",
       false},
      {"the user's own block needs no block button",
       "https://spam.example",
       userBlocked,
       "link_blocked_title",
       {QStringLiteral("dontOpen")},
       false,
       "dontOpen",
       false},
      {"the public-link host is never offered to block", "https://t.me/x", caution, "link_caution_title", noBlock, true,
       "dontOpen", false},
      {"another scheme has no site to block", "ftp://files.example.com/a", danger, "link_danger_title", noBlock, true,
       "openAnyway", true},
      {"a text that is no address has no site either", "not a link at all", caution, "link_caution_title", noBlock,
       true, "dontOpen", false},
  };
  // Every case has a fresh window, so no card, answer or policy is left over from the case before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinksWindow l;
    auto shown = std::make_shared<Shown>();
    spawn(ask(l.page, c.link, c.risk, shown), "ask");
    l.settle();
    ASSERT_FALSE(l.onPage());
    QWidget* card = l.top();
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("title"))->text(), kEn.t(c.titleKey));
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("reason"))->text(), kEn.t(c.risk.reason));
    // The advice line belongs to links that may still be opened; a blocked one has no such choice
    // and must not show it.
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("advice")) != nullptr, c.advice);
    EXPECT_EQ(linkBoxOf(card)->text(), c.link);
    EXPECT_EQ(buttonsOf(card), c.buttons);
    // The button keeps its name at every level and only its label changes: "close" when blocked,
    // as there is nothing left to decide.
    EXPECT_EQ(card->findChild<QPushButton*>(QStringLiteral("dontOpen"))->text(),
              kEn.t(c.risk.level == LinkRiskLevel::blocked ? u"close" : u"link_dont_open"));
    if (c.press != nullptr) {
      card->findChild<QPushButton*>(QString::fromLatin1(c.press))->click();
    } else {
      l.w->navigator->maybePop();
    }
    l.settle();
    // Asserted before the value is read: a card that closed without answering would leave it
    // empty.
    ASSERT_TRUE(shown->answer.has_value());
    EXPECT_EQ(*shown->answer, c.answer);
    EXPECT_TRUE(l.onPage());
  }
}

// A safe verdict asks nothing; blocking a site puts its bare domain on the user's list, says
// so, and from then on the router's verdict on that site is blocked, without the buttons.
TEST(RiskyLinkDialog, BlockingASiteKeepsItBlocked) {
  LinksWindow l;
  auto safe = std::make_shared<Shown>();
  // A default LinkRisk is the safe verdict, so the answer is true at once and no route is pushed.
  spawn(ask(l.page, QStringLiteral("https://example.com"), LinkRisk{}, safe), "ask");
  l.settle();
  EXPECT_TRUE(l.onPage());
  ASSERT_TRUE(safe->answer);
  EXPECT_TRUE(*safe->answer);

  auto shown = std::make_shared<Shown>();
  spawn(ask(l.page, QStringLiteral("https://www.Shady-Site.example/path?q=1"),
            LinkRisk{LinkRiskLevel::caution, QStringLiteral("link_risk_external")}, shown),
        "ask");
  l.settle();
  l.button("blockSite")->click();
  l.settle();
  ASSERT_TRUE(shown->answer);
  // Blocking the site also answers the question: the link is not opened.
  EXPECT_FALSE(*shown->answer);
  EXPECT_EQ(l.toast(), kEn.t(u"link_site_blocked", {{QStringLiteral("site"), QStringLiteral("shady-site.example")}}));
  // Checked in two places, the live policy and the preference file, since an entry missing from
  // the file would not outlast the window.
  const LinkPolicy policy = l.w->container->read(linkPolicyProvider);
  EXPECT_EQ(policy.blockedDomains, QStringList{QStringLiteral("shady-site.example")});
  EXPECT_EQ(l.prefs->getStringList(QStringLiteral("linkSafety.blocked")).value_or(QStringList()),
            QStringList{QStringLiteral("shady-site.example")});

  // The router asks again for that site: blocked by the user, nothing to press but close.
  l.standIn().on("getInternalLinkType").fail(400, "Not an internal link");
  // Uses the same window, so the domain blocked above is what decides. The bare host and another
  // path show that the entry covers the site and not just the link it came from.
  spawn(openLink(l.page, QStringLiteral("https://shady-site.example/other")), "open");
  l.settle();
  ASSERT_FALSE(l.onPage());
  EXPECT_EQ(buttonsOf(l.top()), QStringList{QStringLiteral("dontOpen")});
  EXPECT_EQ(l.top()->findChild<QLabel*>(QStringLiteral("reason"))->text(), kEn.t(u"link_risk_user_blocked"));
  l.button("dontOpen")->click();
  l.settle();
  EXPECT_TRUE(l.recorder->launched.empty());
  // The block is decided before TDLib is asked about the link, so the failure scripted above goes
  // unused.
  EXPECT_EQ(l.sent("getInternalLinkType"), 0u);
}

// A site the user trusts opens without the warning even when every outside link asks first.
TEST(RiskyLinkDialog, TrustedSitesSkipTheWarning) {
  LinksWindow l;
  // With this set, an outside link asks first even when nothing else is wrong with it; without it
  // the second half of the test would see no card.
  l.w->container->notifier(linkPolicyProvider).setAskExternal(true);
  // False puts the domain on the trusted list; true would block it.
  ASSERT_TRUE(l.w->container->notifier(linkPolicyProvider).addDomain(QStringLiteral("trusted.example"), false));
  // The refusal marks the address as one TDLib does not handle itself, and the next answer sends
  // it to the outside browser, so an allowed link ends in the recorder.
  l.standIn().on("getInternalLinkType").fail(400, "Not an internal link");
  l.standIn().on("getLinkWebBrowserType").answer({{"@type", "webBrowserTypeExternal"}});
  spawn(openLink(l.page, QStringLiteral("https://trusted.example/a")), "open");
  l.settle();
  EXPECT_TRUE(l.onPage());
  ASSERT_EQ(l.recorder->launched.size(), 1u);

  // The counterpart: a site not on the list gets the card under the same settings, which shows
  // that trust, and not a missing setting, let the first link through.
  spawn(openLink(l.page, QStringLiteral("https://other.example/a")), "open");
  l.settle();
  ASSERT_FALSE(l.onPage());
  EXPECT_EQ(l.top()->objectName(), QStringLiteral("riskyLinkCard"));
  l.button("dontOpen")->click();
  l.settle();
  // Still the one launch from the trusted site; the refused link added none.
  EXPECT_EQ(l.recorder->launched.size(), 1u);
}

// The box shows links as they are, with the characters that reorder text written out.
TEST(RiskyLinkDialog, TheShownLinkCannotBeReordered) {
  const struct {
    QString link;
    QString shown;
  } cases[] = {
      {QStringLiteral("https://example.com/a"), QStringLiteral("https://example.com/a")},
      {QStringLiteral("https://evil.example/\u202Etxt.exe"), QStringLiteral("https://evil.example/\\u202Etxt.exe")},
      {QStringLiteral("https://a\u200Eb\u2066c\u2069.example\u061C"),
       QStringLiteral("https://a\\u200Eb\\u2066c\\u2069.example\\u061C")},
      {QStringLiteral("https://пример.рф/путь"), QStringLiteral("https://пример.рф/путь")},
  };
  for (const auto& c : cases) EXPECT_EQ(shownLinkText(c.link), c.shown) << c.link.toStdString();
}

// A long link takes four lines at most, the last one cut with an ellipsis; short ones are whole.
TEST(RiskyLinkDialog, ALongLinkEndsInAnEllipsisOnItsFourthLine) {
  LinksWindow l;
  // 620 characters without a space, so the box has to break inside the word to fill its lines, and
  // four lines of 300 pixels cannot hold it all.
  const QString longLink = QStringLiteral("https://example.com/") + QString(600, QLatin1Char('a'));
  auto* box = new LinkBox(longLink, l.page);
  const QStringList lines = box->shownLines(300);
  // Asserted because first() and last() below need a list that is not empty.
  ASSERT_EQ(lines.size(), 4);
  EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)));
  EXPECT_TRUE(lines.first().startsWith(QStringLiteral("https://")));
  const QStringList shortLines = LinkBox(QStringLiteral("https://e.uz"), l.page).shownLines(300);
  EXPECT_EQ(shortLines, QStringList{QStringLiteral("https://e.uz")});
  // The height follows the number of lines shown, so one line must take less room than the four of
  // the long link at the same width.
  EXPECT_LT(LinkBox(QStringLiteral("https://e.uz"), l.page).heightForWidth(300), box->heightForWidth(300));
}

}  // namespace
}  // namespace norvel::testing
