/*
 * Checks the page of active sessions, the sheet of one session and the banner that warns of an
 * unconfirmed login. The builders at the top make TDLib's JSON, and each test scripts the answers
 * before its window opens a page. The banner's login carries no session id, so the banner must
 * find the session by device, place and login time; most banner tests vary exactly those values.
 * Banner and sheet work on the same account, so a confirmation in the sheet can also clear the
 * banner.
 */
#include "app/features/settings/sessions_screen.h"

#include "app/features/settings/unconfirmed_session_banner.h"
#include "app/routes/settings.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/widget_search.h"
#include "privacy_window.h"
#include "support/markup_probe.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

// The default time both for a session's login and for the pending login, so the two agree unless a
// test shifts one of them.
constexpr std::int64_t kLogin = 1'700'000'000;

// The defaults let a test name only the fields it is about. Designated initialisers must follow
// the order of declaration here, so moving a field breaks the calls that use it.
struct SessionSpec {
  std::int64_t id;
  bool current = false;
  bool unconfirmed = false;
  std::string device = "Device";
  std::string platform = "Linux";
  std::string app = "NORVEL";
  std::string location = "Tashkent, Uzbekistan";
  std::string ip = "10.0.0.1";
  std::int64_t logIn = kLogin;
  bool calls = true;
  bool secret = true;
};

// The id is written as a string, the form TDLib's JSON uses for 64-bit integers, and for that
// reason the tests compare session_id with texts such as "13".
si::Json session(const SessionSpec& s) {
  return {{"@type", "session"},
          {"id", std::to_string(s.id)},
          {"is_current", s.current},
          {"is_password_pending", false},
          {"is_unconfirmed", s.unconfirmed},
          {"can_accept_secret_chats", s.secret},
          {"can_accept_calls", s.calls},
          {"device_type", {{"@type", "sessionDeviceTypeUnknown"}}},
          {"api_id", 1},
          {"application_name", s.app},
          {"application_version", "1.0"},
          {"is_official_application", false},
          {"device_model", s.device},
          {"platform", s.platform},
          {"system_version", "13"},
          {"log_in_date", s.logIn},
          {"last_active_date", s.logIn + 60},
          {"ip_address", s.ip},
          {"location", s.location}};
}

si::Json sessions(const std::vector<si::Json>& list, int ttlDays = 183) {
  return {{"@type", "sessions"}, {"sessions", list}, {"inactive_session_ttl_days", ttlDays}};
}

// This device, the unconfirmed Pixel in Tashkent, a Mac without a location and a browser.
std::vector<si::Json> fourSessions() {
  // Id 11 is the only unconfirmed session, and its device, place and default login time equal
  // those of a pending "Pixel 7" in "Tashkent". The banner tests that use this list therefore have
  // exactly one match.
  return {session({.id = 10, .current = true, .device = "ThinkPad", .platform = "Linux", .app = "NORVEL Desktop"}),
          session({.id = 11,
                   .unconfirmed = true,
                   .device = "Pixel 7",
                   .platform = "Android",
                   .app = "Telegram",
                   .location = "Tashkent"}),
          session({.id = 12,
                   .device = "MacBook Air",
                   .platform = "macOS",
                   .app = "Desktop",
                   .location = "",
                   .ip = "192.0.2.7"}),
          session({.id = 13, .device = "Chrome", .platform = "Web", .app = "WebK"})};
}

// Names a device, a place and a time but no session id, so whoever handles the login has to look
// up the session in the list of active ones.
si::Json pendingLogin(const std::string& device, const std::string& location, std::int64_t date) {
  return {{"@type", "updateUnconfirmedSession"},
          {"session",
           {{"@type", "unconfirmedSession"},
            {"type", {{"@type", "sessionTypeConnectedBot"}, {"bot_user_id", 0}}},
            {"date", date},
            {"device_model", device},
            {"location", location}}}};
}

// Searches by id, so the tests do not depend on the order of the tiles. It gives null when no tile
// has the id; ask only for ids the test has scripted.
SessionTile* tileOf(SessionsScreen* page, std::int64_t id) {
  for (SessionTile* tile : page->tiles()) {
    if (tile->session().id == id) return tile;
  }
  return nullptr;
}

TEST(SessionLabels, TimeOutsReadAsWeeksOrMonthsAndBadgesFollowTheFirstMatch) {
  const Strings en(QStringLiteral("en"));
  // The expected texts agree with whole division, by 7 for the weeks and by 30 from 30 days on:
  // 183 / 30 gives 6, the same as 180, and 365 / 30 gives 12.
  const std::pair<int, const char*> ttl[] = {{7, "1 week"},     {14, "2 weeks"},   {30, "1 month"},   {90, "3 months"},
                                             {180, "6 months"}, {183, "6 months"}, {365, "12 months"}};
  for (const auto& [days, text] : ttl) EXPECT_EQ(sessionTtlLabel(days, en), QString::fromUtf8(text)) << days;
  EXPECT_EQ(sessionTtlLabel(180, Strings(QStringLiteral("ru"))), QString::fromUtf8("6 мес."));

  struct Case {
    const char* platform;
    const char* app;
    Icon glyph;
  };
  // Platform and app are both looked at, and the order of the tests decides when they point to
  // different glyphs.
  const Case cases[] = {
      {"macOS", "Desktop", privacy_glyph::apple},  // "mac" is tested before "desktop"
      {"Android", "Web", privacy_glyph::android},  // "android" before "web"
      {"iOS", "", privacy_glyph::apple},
      {"Chrome", "WebK", privacy_glyph::globe},
      {"Windows", "NORVEL", privacy_glyph::computer},
      {"Ubuntu", "NORVEL Desktop", privacy_glyph::computer},
      {"PlayStation", "Game", privacy_glyph::otherDevices},
  };
  for (const Case& c : cases) {
    // Goes through the JSON parser, so the badge is chosen from the same kind of object the page
    // works with.
    const auto parsed = td_api::Session::fromJson(session({.id = 1, .platform = c.platform, .app = c.app}));
    EXPECT_EQ(sessionBadgeOf(*parsed).glyph, c.glyph) << c.platform << " " << c.app;
  }
}

TEST(SessionsScreen, ShowsThisDeviceTheOthersAndTheTimeOut) {
  PrivacyWindow w({}, [](si::TdStandIn& s) { s.on("getActiveSessions").answer(sessions(fourSessions(), 180)); });
  auto* page = dynamic_cast<SessionsScreen*>(w.open(routes::settings::Sessions{}));
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->tiles().size(), 4u);
  EXPECT_EQ(tileOf(page, 10)->terminateButton(), nullptr) << "this device is not ended from its row";
  EXPECT_NE(tileOf(page, 12)->terminateButton(), nullptr);
  // The current session reads "online" where another session shows something else after the
  // bullet.
  EXPECT_EQ(tileOf(page, 10)->secondLine(), QString::fromUtf8("Tashkent, Uzbekistan • online"));
  // Session 12 has an empty location, so its IP address takes that place.
  EXPECT_TRUE(tileOf(page, 12)->secondLine().startsWith(QStringLiteral("192.0.2.7 • "))) << "the IP without a location";
  // The version "1.0" comes from the session builder and follows the app's name.
  EXPECT_EQ(tileOf(page, 12)->firstLine(), QStringLiteral("Desktop 1.0"));
  EXPECT_TRUE(page->terminateOthersRow()->isVisibleTo(page));
  EXPECT_TRUE(page->activeGroup()->isVisibleTo(page));
  EXPECT_EQ(page->ttlRow()->trailingText(), QStringLiteral("6 months"));

  // The time-out dialog marks no row for 180 days; a choice is sent and read back.
  const int reads = w.sent("getActiveSessions");
  w.standIn().on("setInactiveSessionTtl").answer(si::ok());
  w.tap(page->ttlRow());
  for (const char* label : {"1 week", "1 month", "3 months", "6 months", "12 months"}) {
    QAbstractButton* option = w.dialogButton(QString::fromLatin1(label));
    ASSERT_NE(option, nullptr) << label;
    // The row reads "6 months" for 180 days, yet that option must not be checked either: the label
    // matches, the stored number of days does not.
    EXPECT_FALSE(option->isChecked()) << label;
  }
  w.tap(w.dialogButton(QStringLiteral("3 months")));
  EXPECT_EQ(w.last("setInactiveSessionTtl")["inactive_session_ttl_days"], 90);
  // One more read shows that the page asks the server for the new value after sending it.
  EXPECT_EQ(w.sent("getActiveSessions"), reads + 1);
}

TEST(SessionsScreen, OnlyTheCurrentSessionShowsNoOthers) {
  PrivacyWindow w(
      {}, [](si::TdStandIn& s) { s.on("getActiveSessions").answer(sessions({session({.id = 10, .current = true})})); });
  auto* page = dynamic_cast<SessionsScreen*>(w.open(routes::settings::Sessions{}));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->tiles().size(), 1u);
  // With nothing else to end, the row, its hint and the group are hidden altogether.
  EXPECT_FALSE(page->terminateOthersRow()->isVisibleTo(page));
  EXPECT_FALSE(page->othersHint()->isVisibleTo(page));
  EXPECT_FALSE(page->activeGroup()->isVisibleTo(page));
}

TEST(SessionsScreen, ALoadFailureShowsItsTextAndEndingSessionsReadsTheListAgain) {
  {
    // Has a scope of its own, so this window and its page are destroyed before the second window
    // is built with another script.
    PrivacyWindow w({}, [](si::TdStandIn& s) { s.on("getActiveSessions").fail(500, "Internal Server Error"); });
    auto* page = dynamic_cast<SessionsScreen*>(w.open(routes::settings::Sessions{}));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->errorLabel()->isVisibleTo(page));
    EXPECT_FALSE(page->errorLabel()->text().isEmpty());
    EXPECT_TRUE(page->tiles().empty());
  }
  PrivacyWindow w({}, [](si::TdStandIn& s) {
    s.on("getActiveSessions").answer(sessions(fourSessions()));
    s.on("terminateSession").fail(400, "SESSION_TOO_FRESH");
    s.on("terminateAllOtherSessions").answer(si::ok());
  });
  auto* page = dynamic_cast<SessionsScreen*>(w.open(routes::settings::Sessions{}));
  ASSERT_NE(page, nullptr);
  const int reads = w.sent("getActiveSessions");
  // Ending a single session asks nothing: the request goes out on the tap.
  w.tap(tileOf(page, 13)->terminateButton());
  EXPECT_EQ(w.last("terminateSession")["session_id"], "13");
  EXPECT_FALSE(w.snacks->currentText().isEmpty()) << "the refusal is shown";
  EXPECT_EQ(w.sent("getActiveSessions"), reads + 1) << "read again after a failure too";

  w.tap(page->terminateOthersRow());
  ASSERT_NE(w.dialogButton(w.t(u"cancel")), nullptr) << "ending every other session asks first";
  w.tap(w.dialogButton(w.t(u"cancel")));
  EXPECT_EQ(w.sent("terminateAllOtherSessions"), 0);
  // Cancel closed the first dialog, so the row is tapped again. The count of 1 below covers both
  // rounds and shows that the cancelled one sent nothing.
  w.tap(page->terminateOthersRow());
  w.tap(w.dialogButton(w.t(u"ok")));
  EXPECT_EQ(w.sent("terminateAllOtherSessions"), 1);
}

TEST(SessionSheet, SwitchesTakeTheNewValueOnlyAfterSuccess) {
  PrivacyWindow w({}, [](si::TdStandIn& s) {
    s.on("getActiveSessions").answer(sessions(fourSessions()));
    // One switch is refused and the other accepted, so both outcomes are seen on the same sheet.
    s.on("toggleSessionCanAcceptCalls").fail(400, "FRESH_CHANGE_NOT_ALLOWED");
    s.on("toggleSessionCanAcceptSecretChats").answer(si::ok());
  });
  auto* page = dynamic_cast<SessionsScreen*>(w.open(routes::settings::Sessions{}));
  ASSERT_NE(page, nullptr);
  w.tap(tileOf(page, 12));
  ASSERT_TRUE(w.navigator->topIsModal());
  QWidget* sheet = w.navigator->top();
  auto* details = sheet->findChild<QLabel*>(QStringLiteral("details"));
  ASSERT_NE(details, nullptr);
  EXPECT_TRUE(details->text().endsWith(QStringLiteral("\n192.0.2.7"))) << "the IP without a location";
  EXPECT_EQ(widgetOfType<SettingsRow>(sheet, QStringLiteral("session_its_me")), nullptr) << "a confirmed login";
  auto* calls = widgetOfType<SettingsRow>(sheet, QStringLiteral("session_accept_calls"));
  auto* secret = widgetOfType<SettingsRow>(sheet, QStringLiteral("session_accept_secret"));
  // Both rows are dereferenced below, so the test stops here if either is missing.
  ASSERT_TRUE(calls && secret);
  w.tap(calls);
  // The session accepts calls by default, so the tap asks for the opposite value, false.
  EXPECT_EQ(w.last("toggleSessionCanAcceptCalls")["can_accept_calls"], false);
  EXPECT_TRUE(calls->isOn()) << "refused: the switch stays";
  w.tap(secret);
  EXPECT_FALSE(secret->isOn()) << "taken: the switch follows";
  EXPECT_NE(widgetOfType<SettingsRow>(sheet, QStringLiteral("terminate")), nullptr);
}

TEST(SessionSheet, ThisDeviceUnconfirmedOffersItsMeAndNoTerminate) {
  PrivacyWindow w({}, [](si::TdStandIn& s) {
    s.on("getActiveSessions")
        .answer(sessions({session({.id = 10, .current = true, .unconfirmed = true, .device = "ThinkPad"})}));
  });
  auto* page = dynamic_cast<SessionsScreen*>(w.open(routes::settings::Sessions{}));
  ASSERT_NE(page, nullptr);
  w.tap(tileOf(page, 10));
  QWidget* sheet = w.navigator->top();
  // The two rows depend on different flags: this one on the login being unconfirmed, even for the
  // current device, and the terminate row on the session being another one. The session in the
  // test above has them the other way round.
  EXPECT_NE(widgetOfType<SettingsRow>(sheet, QStringLiteral("session_its_me")), nullptr);
  EXPECT_EQ(widgetOfType<SettingsRow>(sheet, QStringLiteral("terminate")), nullptr);
}

// A device the attacker signs in from names itself in markup: the list and the sheet show the
// characters as they are, never a link or a line of their own.
TEST(SessionSheet, AnotherDevicesMarkupIsShownAsText) {
  PrivacyWindow w({}, [](si::TdStandIn& s) {
    s.on("getActiveSessions")
        .answer(sessions(
            {session({.id = 10, .current = true}),
             session({.id = 12, .device = kMarkup, .platform = kMarkup, .app = kMarkup, .location = kMarkup})}));
  });
  auto* page = dynamic_cast<SessionsScreen*>(w.open(routes::settings::Sessions{}));
  ASSERT_NE(page, nullptr);
  const QString markup = QString::fromStdString(kMarkup);
  // More text follows the app name and the place, so only the start of each line is compared.
  EXPECT_TRUE(tileOf(page, 12)->firstLine().startsWith(markup));
  EXPECT_TRUE(tileOf(page, 12)->secondLine().startsWith(markup));
  // Joins whatever was rendered as markup into the failure message, so a failing run shows which
  // texts they were.
  EXPECT_TRUE(markupShown(*page).interpreted.isEmpty()) << markupShown(*page).interpreted.join(u'\n').toStdString();
  w.tap(tileOf(page, 12));
  ASSERT_TRUE(w.navigator->topIsModal());
  const MarkupShown sheet = markupShown(*w.navigator->top());
  EXPECT_TRUE(sheet.interpreted.isEmpty()) << sheet.interpreted.join(u'\n').toStdString();
  EXPECT_GE(sheet.literal, 2) << "the device's title and its details";
}

// The banner above the chat list, on the account's pending login.
struct BannerWindow : PrivacyWindow {
  UnconfirmedSessionBanner* banner = nullptr;
  explicit BannerWindow(const std::function<void(si::TdStandIn&)>& script) : PrivacyWindow({}, script) {
    banner = new UnconfirmedSessionBanner(*container, navigator->top());
    // The height of 10 is only a start. A banner without a pending login must bring it down to 0
    // itself.
    banner->resize(420, 10);
    settle();
  }
  // Applies the update to the account as if TDLib had sent it and lets events run, so the banner
  // has reacted when this returns. A second call replaces the login shown before.
  void pend(const std::string& device, const std::string& location, std::int64_t date = kLogin) {
    StandInAccounts::apply(*account, pendingLogin(device, location, date));
    settle();
  }
};

TEST(UnconfirmedSessionBanner, TakesNoRoomUntilALoginIsPendingThenNamesIt) {
  BannerWindow w([](si::TdStandIn& s) { s.on("getActiveSessions").answer(sessions(fourSessions())); });
  EXPECT_EQ(w.banner->height(), 0);
  EXPECT_FALSE(w.banner->isPending());
  w.pend("Pixel 7", "Tashkent");
  EXPECT_GT(w.banner->height(), 80);
  EXPECT_EQ(w.banner->message(), QStringLiteral("Pixel 7, Tashkent. Is this you?"));
  // With an empty place the comma has to go as well, so the text is "Pixel 7." and not "Pixel 7,
  // .".
  w.pend("Pixel 7", "");
  EXPECT_EQ(w.banner->message(), QStringLiteral("Pixel 7. Is this you?")) << "empty parts are left out";
}

TEST(UnconfirmedSessionBanner, NotMeEndsOnlyTheMatchingSession) {
  BannerWindow w([](si::TdStandIn& s) {
    s.on("getActiveSessions").answer(sessions(fourSessions()));
    s.on("terminateSession").answer(si::ok());
  });
  w.pend("Pixel 7", "Tashkent");
  w.tap(w.banner->notMeButton());
  ASSERT_EQ(w.sent("terminateSession"), 1);
  // Of the four sessions only 11 fits the pending login. The current session and the two confirmed
  // ones stay.
  EXPECT_EQ(w.last("terminateSession")["session_id"], "11");
  EXPECT_EQ(w.snacks->currentText(), w.t(u"session_terminated"));
  EXPECT_FALSE(w.banner->isPending());
  EXPECT_EQ(w.banner->height(), 0);
}

TEST(UnconfirmedSessionBanner, ItsMeConfirmsTheSessionTheBannerNamesNotTheFirstUnconfirmed) {
  // Session 21 comes first and is unconfirmed too, but differs in device, place and login time.
  // Code that took the first unconfirmed session would send 21 instead of 22.
  BannerWindow w([](si::TdStandIn& s) {
    s.on("getActiveSessions")
        .answer(sessions({
            session({.id = 10, .current = true}),
            session(
                {.id = 21, .unconfirmed = true, .device = "iPhone 15", .location = "Samarkand", .logIn = kLogin - 50}),
            session({.id = 22, .unconfirmed = true, .device = "Pixel 7", .location = "Tashkent"}),
        }));
    s.on("confirmSession").answer(si::ok());
  });
  w.pend("Pixel 7", "Tashkent");
  w.tap(w.banner->itsMeButton());
  ASSERT_EQ(w.sent("confirmSession"), 1);
  EXPECT_EQ(w.last("confirmSession")["session_id"], "22");
  EXPECT_EQ(w.snacks->currentText(), w.t(u"session_confirmed"));
  EXPECT_FALSE(w.banner->isPending());
}

TEST(UnconfirmedSessionBanner, WithoutAMatchNothingIsSentAndNoSuccessIsShown) {
  // Session 12 has the right device and place and is unconfirmed; only its login time is 3600
  // seconds later. The time alone must keep it from being matched.
  BannerWindow w([](si::TdStandIn& s) {
    s.on("getActiveSessions")
        .answer(sessions({session({.id = 10, .current = true}), session({.id = 12,
                                                                         .unconfirmed = true,
                                                                         .device = "Pixel 7",
                                                                         .location = "Tashkent",
                                                                         .logIn = kLogin + 3600})}));
  });
  w.pend("Pixel 7", "Tashkent");  // logged in at another time: not the same login
  w.tap(w.banner->itsMeButton());
  EXPECT_EQ(w.sent("confirmSession"), 0);
  EXPECT_EQ(w.sent("terminateSession"), 0);
  // No message at all: a success text here would claim a confirmation that was never sent.
  EXPECT_TRUE(w.snacks->currentText().isEmpty());
  EXPECT_FALSE(w.banner->isPending()) << "the login is no longer pending";
}

TEST(UnconfirmedSessionBanner, TwoEqualLoginsOpenTheSessionsPageToPick) {
  // Both sessions share device, place and the default login time, so nothing in the pending login
  // tells 31 from 32.
  BannerWindow w([](si::TdStandIn& s) {
    s.on("getActiveSessions")
        .answer(sessions({session({.id = 31, .unconfirmed = true, .device = "Pixel 7", .location = "Tashkent"}),
                          session({.id = 32, .unconfirmed = true, .device = "Pixel 7", .location = "Tashkent"})}));
  });
  w.pend("Pixel 7", "Tashkent");
  w.tap(w.banner->notMeButton());
  EXPECT_EQ(w.sent("terminateSession"), 0);
  EXPECT_EQ(w.opened.names(), std::vector<QString>{QString::fromLatin1(routes::settings::Sessions::kName)});
  // Nothing has been decided yet, so the warning stays while the person picks a session on the
  // page.
  EXPECT_TRUE(w.banner->isPending());
}

TEST(UnconfirmedSessionBanner, AFailedConfirmationKeepsTheWarningFromTheBannerAndTheSheet) {
  BannerWindow w([](si::TdStandIn& s) {
    s.on("getActiveSessions").answer(sessions(fourSessions()));
    s.on("confirmSession").fail(400, "SESSION_TOO_FRESH");
  });
  w.pend("Pixel 7", "Tashkent");
  w.tap(w.banner->itsMeButton());
  EXPECT_EQ(w.sent("confirmSession"), 1);
  EXPECT_TRUE(w.banner->isPending());
  EXPECT_NE(w.snacks->currentText(), w.t(u"session_confirmed"));

  // The same session is now confirmed from its sheet in the same window, to show that the second
  // way treats a failure like the first.
  auto* page = dynamic_cast<SessionsScreen*>(w.open(routes::settings::Sessions{}));
  ASSERT_NE(page, nullptr);
  w.tap(tileOf(page, 11));
  w.tap(widgetOfType<SettingsRow>(w.navigator->top(), QStringLiteral("session_its_me")));
  // One request from the banner and one from the sheet.
  EXPECT_EQ(w.sent("confirmSession"), 2);
  EXPECT_TRUE(w.banner->isPending()) << "the sheet's failed confirmation leaves the warning";
}

TEST(UnconfirmedSessionBanner, TheSheetClearsItOnlyForTheSessionItNames) {
  BannerWindow w([](si::TdStandIn& s) {
    s.on("getActiveSessions")
        .answer(sessions({
            session({.id = 10, .current = true}),
            session({.id = 21, .unconfirmed = true, .device = "iPhone 15", .location = "Samarkand"}),
            session({.id = 22, .unconfirmed = true, .device = "Pixel 7", .location = "Tashkent"}),
        }));
    s.on("confirmSession").answer(si::ok());
  });
  w.pend("Pixel 7", "Tashkent");
  auto* page = dynamic_cast<SessionsScreen*>(w.open(routes::settings::Sessions{}));
  ASSERT_NE(page, nullptr);
  // The sheet confirms the session it was opened for, by id. The warning names the Pixel, so
  // confirming the iPhone must leave it in place.
  w.tap(tileOf(page, 21));
  w.tap(widgetOfType<SettingsRow>(w.navigator->top(), QStringLiteral("session_its_me")));
  EXPECT_EQ(w.last("confirmSession")["session_id"], "21");
  EXPECT_TRUE(w.banner->isPending()) << "another login was confirmed";
  // The scripted list still marks 22 as unconfirmed, so its sheet offers the row. This one equals
  // the pending login, and its success clears the banner.
  w.tap(tileOf(page, 22));
  w.tap(widgetOfType<SettingsRow>(w.navigator->top(), QStringLiteral("session_its_me")));
  EXPECT_FALSE(w.banner->isPending());
}

TEST(SessionsScreen, Pictures) {
  for (const char* language : {"uz", "ru", "en"}) {
    for (bool dark : {false, true}) {
      BannerWindow w([](si::TdStandIn& s) { s.on("getActiveSessions").answer(sessions(fourSessions(), 180)); });
      // The login is pending before language and theme change, so the pictures also show whether a
      // banner already on screen follows both changes.
      w.pend("Pixel 7", "Tashkent");
      w.scope->setStrings(Strings(QString::fromLatin1(language)));
      const Theme theme =
          buildTheme(dark ? Brightness::Dark : Brightness::Light, QColor::fromRgba(0xFF0B7A75u), {}, false);
      // The theme is given to the window and to the scope, and events run before anything is
      // drawn, so the pictures do not mix old and new colours.
      applyTheme(theme, w.window.get());
      w.scope->setTheme(theme);
      w.settle();
      // The height is asked for at this width because it depends on how the text wraps, which
      // differs between the languages.
      const QSize bannerSize(400, w.banner->heightForWidth(400));
      renderPng(w.banner, bannerSize, pictureName("session_banner", "pending", language, dark, bannerSize));
      auto* page = dynamic_cast<SessionsScreen*>(w.open(routes::settings::Sessions{}));
      for (QSize size : {QSize(380, 760), QSize(1100, 760)}) {
        w.window->resize(size);
        w.settle();
        const QImage picture = renderPng(w.window.get(), size, pictureName("sessions", "list", language, dark, size));
        EXPECT_FALSE(picture.isNull());
      }
      // The loop left the window at 1100 wide; the sheet is drawn at the narrow size, so the
      // window goes back to it before the tap.
      w.window->resize(380, 760);
      w.tap(tileOf(page, 11));
      EXPECT_FALSE(
          renderPng(w.window.get(), QSize(380, 760), pictureName("sessions", "sheet", language, dark, QSize(380, 760)))
              .isNull());
    }
  }
}

}  // namespace
}  // namespace norvel::testing
