// The one road out of the program: which addresses go, after which warning or question, and
// what the user's answer does.
#include "app/features/links/link_opener.h"

#include "app/features/links/links_window.h"
#include "app/state/link_policy.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace norvel::testing::link_opener_test {
namespace {

// One opening and what must come of it; run() gives each row a window of its own. Rows are filled
// by position, so a field added in the middle shifts the values of the rows in both tables below.
struct Case {
  const char* name;
  const char* address;
  // Goes to openOutside as it is. Its mode is also the expected launch mode, so a row that sets
  // none expects the default one to reach the launcher.
  OutsideOpen how;
  std::function<void(LinkPolicyNotifier&)> policy;  // the user's link policy before the opening
  // The dialog the opening shows ("" for none): "riskyLinkCard" or "norvel.dialogCard".
  const char* dialog;
  const char* reason;  // the warning's reason key, when it shows one
  // Compared only for the "riskyLinkCard" dialog; for the other dialog run() expects the button to
  // be missing whatever stands here.
  bool blocked;        // the warning offers no way to open
  const char* answer;  // the button pressed in the dialog; null: none
  bool launched;
};

// Looks for an object name first, then treats the same word as a string key and compares its
// translation with the button texts. That lets a row name a button either way. Null when nothing
// is on top or neither search matches.
QAbstractButton* buttonIn(LinksWindow& l, const char* name) {
  if (l.top() == nullptr) return nullptr;
  if (auto* b = l.top()->findChild<QAbstractButton*>(QString::fromLatin1(name))) return b;
  for (auto* b : l.top()->findChildren<QAbstractButton*>()) {
    if (b->text() == l.w->scope->strings().t(QString::fromLatin1(name))) return b;
  }
  return nullptr;
}

// Plays one row: set the policy, start the opening, check the dialog, press the answer, then
// compare the result with what the recorder launched. A failed ASSERT returns from this function
// alone, so the rows after it still run.
void run(const Case& c) {
  SCOPED_TRACE(c.name);
  LinksWindow l;
  if (c.policy) c.policy(l.w->container->notifier(linkPolicyProvider));
  // Stays empty until the opening has finished, which tells "still waiting for an answer" apart
  // from "finished and opened nothing".
  std::optional<bool> opened;
  // The lambda captures nothing and gets its values as parameters, since parameters are copied
  // into the coroutine's frame. Captures would live in the closure, a temporary that is gone after
  // this statement while the opening may still wait for a dialog. The out pointer needs `opened`
  // to outlive the wait.
  spawn(
      [](QWidget* page, QUrl address, OutsideOpen how, std::optional<bool>* out) -> QCoro::Task<void> {
        auto opening = openOutside(page, std::move(address), std::move(how));
        *out = co_await opening;
      }(l.page, QUrl(QString::fromUtf8(c.address), QUrl::StrictMode), c.how, &opened),
      "open outside");
  l.settle();
  if (*c.dialog == '\0') {
    EXPECT_TRUE(l.onPage());
  } else {
    ASSERT_FALSE(l.onPage());
    ASSERT_EQ(l.top()->objectName(), QString::fromLatin1(c.dialog));
    EXPECT_EQ(l.recorder->launched.size(), 0u) << "launched before the answer";
    if (c.reason != nullptr) {
      auto* reason = l.top()->findChild<QLabel*>(QStringLiteral("reason"));
      ASSERT_NE(reason, nullptr);
      EXPECT_EQ(reason->text(), l.w->scope->strings().t(QString::fromLatin1(c.reason)));
    }
    // The left side is true when the button is missing. For "riskyLinkCard" the first letter is
    // 'r', so the right side is just c.blocked; "norvel.dialogCard" starts with 'n', so the right
    // side is true and the button must be absent.
    EXPECT_EQ(buttonIn(l, "openAnyway") == nullptr, c.blocked || *c.dialog != 'r');
  }
  if (c.answer != nullptr) {
    QAbstractButton* b = buttonIn(l, c.answer);
    ASSERT_NE(b, nullptr) << c.answer;
    b->click();
    l.settle();
    // Whichever button was pressed, the dialog has to be gone and the starting page on top again.
    EXPECT_TRUE(l.onPage());
  }
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(*opened, c.launched);
  // The refused rows end here; an address that was refused must leave no trace in the recorder,
  // not even one marked as failed.
  if (!c.launched) {
    EXPECT_TRUE(l.recorder->launched.empty());
    return;
  }
  ASSERT_EQ(l.recorder->launched.size(), 1u);
  // Parsed in the same strict way as the address handed in, so this also shows that the opening
  // does not rewrite it: a user part, for example, is still there after the warning.
  EXPECT_EQ(l.recorder->launched[0].address, QUrl(QString::fromUtf8(c.address), QUrl::StrictMode));
  EXPECT_EQ(l.recorder->launched[0].mode, c.how.mode);
}

void block(LinkPolicyNotifier& p) { ASSERT_TRUE(p.addDomain(QStringLiteral("blocked.example.org"), true)); }

TEST(LinkOpener, EveryAddressPassesTheVerdictAndTheWarningItAsksFor) {
  const Case cases[] = {
      {"a safe web address opens at once", "https://site.example.org/done", {}, {}, "", nullptr, false, nullptr, true},
      {"the browser kind goes with it",
       "https://site.example.org/in",
       OutsideOpen{.mode = LaunchMode::InAppBrowser},
       {},
       "",
       nullptr,
       false,
       nullptr,
       true},
      {"a user part asks, and don't open opens nothing",
       "https://bank.example.org@evil.example.net/pay",
       {},
       {},
       "riskyLinkCard",
       "link_risk_userinfo",
       false,
       "dontOpen",
       false},
      {"a user part opens after open anyway",
       "https://bank.example.org@evil.example.net/pay",
       {},
       {},
       "riskyLinkCard",
       "link_risk_userinfo",
       false,
       "openAnyway",
       true},
      {"a bare IP address asks",
       "http://8.8.8.8/x",
       {},
       {},
       "riskyLinkCard",
       "link_risk_ip",
       false,
       "openAnyway",
       true},
      {"a site the user blocked never opens",
       "https://www.blocked.example.org/a",
       {},
       block,
       "riskyLinkCard",
       "link_risk_user_blocked",
       true,
       "dontOpen",
       false},
      {"strict mode blocks what is dangerous",
       "https://bank.example.org@evil.example.net/pay",
       {},
       [](LinkPolicyNotifier& p) { p.setStrict(true); },
       "riskyLinkCard",
       "link_risk_userinfo",
       true,
       "dontOpen",
       false},
      {"asking before external links asks for a safe one",
       "https://site.example.org/done",
       {},
       [](LinkPolicyNotifier& p) { p.setAskExternal(true); },
       "riskyLinkCard",
       "link_risk_external",
       false,
       "openAnyway",
       true},
      {"a button that asks first asks for a safe address",
       "https://site.example.org/done",
       OutsideOpen{.askFirst = true},
       {},
       "norvel.dialogCard",
       nullptr,
       false,
       "cancel",
       false},
      {"and opens it on ok",
       "https://site.example.org/done",
       OutsideOpen{.askFirst = true},
       {},
       "norvel.dialogCard",
       nullptr,
       false,
       "confirm",
       true},
      {"a button that asks first shows the warning instead for a risky address",
       "https://bank.example.org@evil.example.net/pay",
       OutsideOpen{.askFirst = true},
       {},
       "riskyLinkCard",
       "link_risk_userinfo",
       false,
       "openAnyway",
       true},
      {"a phone number opens in another program only after the warning",
       "tel:+998901234567",
       {},
       {},
       "riskyLinkCard",
       "link_risk_scheme",
       false,
       "openAnyway",
       true},
      {"a number the user chose to call is dialled at once",
       "tel:+998901234567",
       OutsideOpen{.dialChosen = true},
       {},
       "",
       nullptr,
       false,
       nullptr,
       true},
      {"a mail address the user chose to write to opens at once",
       "mailto:a@example.org",
       OutsideOpen{.dialChosen = true},
       {},
       "",
       nullptr,
       false,
       nullptr,
       true},
      {"a web address is judged whatever the caller says",
       "https://bank.example.org@evil.example.net/pay",
       OutsideOpen{.dialChosen = true},
       {},
       "riskyLinkCard",
       "link_risk_userinfo",
       false,
       "dontOpen",
       false},
      {"code never leaves", "javascript:alert(1)", {}, {}, "", nullptr, false, nullptr, false},
      {"nor a local file",
       "file:///etc/passwd",
       OutsideOpen{.dialChosen = true},
       {},
       "",
       nullptr,
       false,
       nullptr,
       false},
      {"nor data", "data:text/html,<b>x</b>", {}, {}, "", nullptr, false, nullptr, false},
      {"nor the network's own scheme", "tg://resolve?domain=x", {}, {}, "", nullptr, false, nullptr, false},
      {"nor a web address without a host", "https:///x", {}, {}, "", nullptr, false, nullptr, false},
  };
  for (const Case& c : cases) run(c);
}

// Protection off still refuses what the user blocked, and what runs code.
TEST(LinkOpener, ProtectionOffStillHoldsTheBlockListAndTheSchemes) {
  // The same user-part address that brings up the warning in the table above opens at once here,
  // so the setting is what makes the difference. The other two rows keep the refusal they have
  // there.
  const Case cases[] = {
      {"a user part opens at once",
       "https://bank.example.org@evil.example.net/pay",
       {},
       [](LinkPolicyNotifier& p) { p.setEnabled(false); },
       "",
       nullptr,
       false,
       nullptr,
       true},
      {"a blocked site does not",
       "https://blocked.example.org/a",
       {},
       [](LinkPolicyNotifier& p) {
         // The entry is added through the same notifier before protection goes off, so the row
         // shows that switching off does not drop or skip the list.
         block(p);
         p.setEnabled(false);
       },
       "riskyLinkCard",
       "link_risk_user_blocked",
       true,
       "dontOpen",
       false},
      {"nor code",
       "javascript:alert(1)",
       {},
       [](LinkPolicyNotifier& p) { p.setEnabled(false); },
       "",
       nullptr,
       false,
       nullptr,
       false},
  };
  for (const Case& c : cases) run(c);
}

}  // namespace
}  // namespace norvel::testing::link_opener_test
