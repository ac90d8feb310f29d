/*
 * Runs the OAuth login flow against scripted TDLib answers and checks what the user sees and what
 * is sent back. A Request is turned into the answer that describes the login, and OauthWindow
 * scripts all four answers before it starts the flow on its page. Each test then presses buttons
 * on the topmost sheet or dismisses it, and reads the requests sent, the toast and the recorded
 * launches. Answers to later steps can still be replaced after the window is built, as long as
 * that happens before the press that sends the request.
 */
#include "app/features/links/oauth_login.h"

#include "app/features/links/links_window.h"

#include <QCheckBox>
#include <QLabel>

#include <gtest/gtest.h>

namespace norvel::testing::oauth_login_test {
namespace {

namespace si = stand_in;
using si::Json;

// The same language the window is set to, so expected texts are looked up by key and not spelled
// out here.
const Strings kEn(QStringLiteral("en"));
constexpr const char* kUrl = "https://oauth.example/authorize?id=7";

// The defaults describe a login that asks for no access and has no codes. Tests name only the
// fields they change, and designated initializers must follow the declaration order, so moving a
// field here can stop them from compiling.
struct Request {
  bool writeAccess = false;
  std::int64_t botUserId = 0;
  bool phoneAccess = false;
  bool codesFirst = false;
  std::vector<std::string> codes;
  std::string appName = "Shop";
  std::string browser = "Firefox";
  std::string platform = "Linux";
  std::string location = "";
  std::string ip = "";
};

// Builds the getOauthLinkInfo answer. The domain is fixed to shop.example, the site name the tests
// expect in the closing toast.
Json info(const Request& r) {
  return {{"@type", "oauthLinkInfo"},
          {"user_id", 1},
          {"url", kUrl},
          {"domain", "shop.example"},
          {"from_app", false},
          {"verified_app_name", r.appName},
          {"bot_user_id", r.botUserId},
          {"request_write_access", r.writeAccess},
          {"request_phone_number_access", r.phoneAccess},
          {"browser", r.browser},
          {"platform", r.platform},
          {"ip_address", r.ip},
          {"location", r.location},
          {"match_code_first", r.codesFirst},
          {"match_codes", r.codes}};
}

struct OauthWindow : LinksWindow {
  // The answers come before the spawn because the flow asks for the login's details straight away.
  // After settling, the first sheet is on top and ready for the test.
  explicit OauthWindow(const Request& r) {
    standIn().on("getOauthLinkInfo").answer(info(r));
    standIn().on("checkOauthRequestMatchCode").answer(si::ok());
    // An empty address gives the flow nothing to open, so by default an accepted login ends with
    // the toast.
    standIn().on("acceptOauthRequest").answer({{"@type", "httpUrl"}, {"url", ""}});
    standIn().on("declineOauthRequest").answer(si::ok());
    spawn(handleOauthLink(page, w->account, QString::fromLatin1(kUrl)), "oauth");
    settle();
  }
  // A missing button fails the test by name, but the ASSERT returns from this helper only, so the
  // caller's later checks still run.
  void press(const char* name) {
    QAbstractButton* b = button(name);
    ASSERT_NE(b, nullptr) << name;
    b->click();
    settle();
  }
  // Leaves the sheet without choosing any button, which the flow must tell apart from a press.
  void dismiss() {
    w->navigator->maybePop();
    settle();
  }
  // Whether a route lies over the page is asked first, so the name is read from top() only when
  // there is one.
  bool showing(const char* name) const { return !onPage() && top()->objectName() == QLatin1String(name); }
};

// The order of the two sheets, and what each way out of them sends.
TEST(OauthLogin, MatchCodesAndAnswersInOrder) {
  {
    SCOPED_TRACE("without codes: accepted with an empty code, the phone not granted, write access granted");
    OauthWindow o({.writeAccess = true, .botUserId = 0, .phoneAccess = true});
    ASSERT_TRUE(o.showing("oauthRequestSheet"));
    o.press("allow");
    ASSERT_EQ(o.sent("acceptOauthRequest"), 1u);
    const Json accept = *o.last("acceptOauthRequest");
    EXPECT_EQ(accept["url"], kUrl);
    // With no codes to choose from the field is still sent, as an empty string.
    EXPECT_EQ(accept["match_code"], "");
    EXPECT_EQ(accept["allow_phone_number_access"], false);
    EXPECT_EQ(o.sent("declineOauthRequest"), 0u);
    EXPECT_EQ(o.toast(), kEn.t(u"oauth_done", {{QStringLiteral("site"), QStringLiteral("shop.example")}}));
  }
  {
    SCOPED_TRACE("codes first, dismissed: declined, no sheet");
    OauthWindow o({.codesFirst = true, .codes = {"12", "34", "56"}});
    ASSERT_TRUE(o.showing("matchCodeSheet"));
    o.dismiss();
    // Leaving the code sheet when it comes first counts as a refusal: the decline is sent, no code
    // is checked and the request sheet does not follow.
    EXPECT_EQ(o.sent("declineOauthRequest"), 1u);
    EXPECT_EQ(o.sent("checkOauthRequestMatchCode"), 0u);
    EXPECT_TRUE(o.onPage());
  }
  {
    SCOPED_TRACE("codes first, a code TDLib refuses: ends after the error, nothing declined");
    OauthWindow o({.codesFirst = true, .codes = {"12", "34"}});
    // Replaces the ok scripted by the constructor. This is in time because the check is sent only
    // when a code is pressed.
    o.standIn().on("checkOauthRequestMatchCode").fail(400, "MATCH_CODE_INVALID");
    // Code buttons are numbered from zero, so code1 is the second code, "34".
    o.press("code1");
    EXPECT_EQ(o.last("checkOauthRequestMatchCode")->value("match_code", ""), "34");
    EXPECT_TRUE(o.onPage());
    EXPECT_EQ(o.sent("declineOauthRequest"), 0u);
    EXPECT_EQ(o.sent("acceptOauthRequest"), 0u);
  }
  {
    SCOPED_TRACE("codes first, picked: checked, then the request, accepted with that code");
    OauthWindow o({.codesFirst = true, .codes = {"12", "34"}});
    o.press("code0");
    ASSERT_TRUE(o.showing("oauthRequestSheet"));
    o.press("allow");
    // The code picked on the first sheet has to survive the second one: code0 is "12", and "12" is
    // what the acceptance carries.
    EXPECT_EQ(o.last("acceptOauthRequest")->value("match_code", ""), "12");
  }
  {
    SCOPED_TRACE("codes after allow, dismissed: neither accepted nor declined");
    // Without codesFirst the order turns round: the request sheet comes first, and "allow" leads
    // to the codes.
    OauthWindow o({.codes = {"77", "88"}});
    ASSERT_TRUE(o.showing("oauthRequestSheet"));
    o.press("allow");
    ASSERT_TRUE(o.showing("matchCodeSheet"));
    o.dismiss();
    // "Allow" alone sends nothing while a code is still to be picked, and leaving the codes at
    // this point is not a decline, unlike when they come first.
    EXPECT_EQ(o.sent("acceptOauthRequest"), 0u);
    EXPECT_EQ(o.sent("declineOauthRequest"), 0u);
  }
  {
    SCOPED_TRACE("the request sheet declined or dismissed: declined");
    // Both ways out of the request sheet must send the same single decline.
    for (const bool dismiss : {false, true}) {
      OauthWindow o({});
      if (dismiss) {
        o.dismiss();
      } else {
        o.press("decline");
      }
      EXPECT_EQ(o.sent("declineOauthRequest"), 1u);
      EXPECT_EQ(o.sent("acceptOauthRequest"), 0u);
    }
  }
}

// The grants sent are the rows' last state; write access without a bot to name is not granted.
TEST(OauthLogin, GrantsFollowTheCheckRows) {
  const std::int64_t bot = 4'000'001;
  // The toggles say which rows are clicked before "allow", write and phone are the grants expected
  // in the request, and writeRow says whether the write access row exists at all.
  struct Case {
    const char* name;
    Request request;
    bool toggleWrite;
    bool togglePhone;
    bool write;
    bool phone;
    bool writeRow;
  };
  const Case cases[] = {
      {"a bot asks: its row starts ticked", {.writeAccess = true, .botUserId = bot}, false, false, true, false, true},
      {"the bot's row cleared", {.writeAccess = true, .botUserId = bot}, true, false, false, false, true},
      {"the phone row ticked", {.phoneAccess = true}, false, true, false, true, false},
      {"write access asked without a bot: no row, not granted",
       {.writeAccess = true, .botUserId = 0},
       false,
       false,
       false,
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OauthWindow o(c.request);
    // Looked up before "allow" is pressed, while the sheet is still on top. Either may be null,
    // because a row appears only when the request gives reason for it.
    auto* write = o.top()->findChild<QCheckBox*>(QStringLiteral("writeAccess"));
    auto* phone = o.top()->findChild<QCheckBox*>(QStringLiteral("phoneAccess"));
    EXPECT_EQ(write != nullptr, c.writeRow);
    if (write) {
      EXPECT_TRUE(write->isChecked());
    }
    // The phone row starts cleared, the opposite of the write access row, so a phone number is
    // shared only after a click.
    if (phone) {
      EXPECT_FALSE(phone->isChecked());
    }
    // A case may set a toggle only if its request shows that row. In the second case the row
    // starts ticked, so one click clears it and false is sent; in the third the phone row goes
    // from cleared to ticked.
    if (c.toggleWrite) write->click();
    if (c.togglePhone) phone->click();
    o.press("allow");
    const Json accept = *o.last("acceptOauthRequest");
    EXPECT_EQ(accept["allow_write_access"], c.write);
    EXPECT_EQ(accept["allow_phone_number_access"], c.phone);
  }
}

// The returned address opens only as a web address; anything else confirms with the message.
TEST(OauthLogin, TheReturnedAddressOpensOnlyWhenItIsAWebOne) {
  const struct {
    const char* url;
    bool opened;
  } cases[] = {
      {"https://shop.example/welcome", true}, {"http://shop.example/welcome", true}, {"", false},
      {"javascript:alert(1)", false},         {"file:///etc/passwd", false},         {"tg://resolve?domain=x", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    OauthWindow o({});
    // Takes the place of the empty address from the constructor before "allow" asks for it.
    o.standIn().on("acceptOauthRequest").answer({{"@type", "httpUrl"}, {"url", c.url}});
    o.press("allow");
    if (c.opened) {
      ASSERT_EQ(o.recorder->launched.size(), 1u);
      EXPECT_EQ(o.recorder->launched[0].address, QUrl(QString::fromLatin1(c.url)));
      // Opening the page and showing the message exclude each other, so each branch checks both.
      EXPECT_TRUE(o.toast().isEmpty());
    } else {
      EXPECT_TRUE(o.recorder->launched.empty());
      EXPECT_EQ(o.toast(), kEn.t(u"oauth_done", {{QStringLiteral("site"), QStringLiteral("shop.example")}}));
    }
  }
}

// What the sheet shows of the application and of where the request came from.
TEST(OauthLogin, TheSheetShowsWhoAsksAndFromWhere) {
  {
    // With no application name the label falls back to the unverified text in the error colour. An
    // empty browser leaves just "Linux" with no separator, and with neither location nor address
    // the place row is not built.
    OauthWindow o({.appName = "", .browser = "", .platform = "Linux", .location = "", .ip = ""});
    auto* app = o.top()->findChild<QLabel*>(QStringLiteral("appName"));
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->text(), kEn.t(u"oauth_unverified"));
    EXPECT_EQ(app->property("norvelInk").toString(), QStringLiteral("error"));
    auto* device = o.top()->findChild<QWidget*>(QStringLiteral("device"));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->findChild<QLabel*>(QStringLiteral("text"))->text(), QStringLiteral("Linux"));
    EXPECT_EQ(o.top()->findChild<QWidget*>(QStringLiteral("place")), nullptr);
  }
  {
    // Browser and platform come from the defaults, so the device row joins "Firefox" and "Linux"
    // with a middle dot, as the place row does with its two parts.
    OauthWindow o({.appName = "Shop", .location = "Tashkent", .ip = "203.0.113.9"});
    EXPECT_EQ(o.top()->findChild<QLabel*>(QStringLiteral("appName"))->text(), QStringLiteral("Shop"));
    EXPECT_EQ(o.top()->findChild<QWidget*>(QStringLiteral("place"))->findChild<QLabel*>(QStringLiteral("text"))->text(),
              QStringLiteral("Tashkent \u00B7 203.0.113.9"));
    EXPECT_EQ(
        o.top()->findChild<QWidget*>(QStringLiteral("device"))->findChild<QLabel*>(QStringLiteral("text"))->text(),
        QStringLiteral("Firefox \u00B7 Linux"));
  }
}

}  // namespace
}  // namespace norvel::testing::oauth_login_test
