/*
 * Drives the mini-app flows from the entry calls down to the screen, with Telegram's answers
 * scripted by request name and the page replaced by a recorder. A test builds a WebAppWindow, sets
 * the answers it needs, and runs one coroutine with t.run. It then checks the requests sent, the
 * route on top, the toast, and what the recorder kept: pages made, loads, scripts, reloads and the
 * setup with its hooks. Calling those hooks plays the page's side of the conversation. The last
 * test covers joining a chat, which meets mini-apps when a guard bot has to approve the user.
 */
#include "app/features/links/join_chat.h"
#include "app/state/actions/bot_actions.h"
#include "app/state/telegram/telegram_account.h"
#include "webapp_window.h"

#include <QJsonObject>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

using si::Json;

// Only the username varies; the short name and the start parameter are fixed, so a test can look
// for "promo42" in the request the link ends in.
std::shared_ptr<const td_api::InternalLinkTypeWebApp> appLink(const std::string& username) {
  return std::make_shared<td_api::InternalLinkTypeWebApp>(username, "shop", "promo42",
                                                          td_api::WebAppOpenModeFullSize::instance());
}

// The two flags are what the link flow decides on. The title differs from the bot's own name on
// purpose, because the dialog shows the app's title above a body that names the bot.
Json foundApp(bool skipConfirmation, bool requestWriteAccess) {
  return {{"@type", "foundWebApp"},
          {"web_app",
           {{"@type", "webApp"},
            {"short_name", "shop"},
            {"title", "Do'kon"},
            {"description", ""},
            {"photo", {{"@type", "photo"}, {"has_stickers", false}, {"sizes", Json::array()}}}}},
          {"request_write_access", requestWriteAccess},
          {"skip_confirmation", skipConfirmation}};
}

TEST(ThemeParametersTest, ClearsAlphaAndFallsBackToPrimaryForTheHeader) {
  Theme theme = buildTheme(Brightness::Light, QColor(0x2A, 0x7F, 0xD4), QString(), false);
  theme.scheme.surface = QColor(255, 255, 255, 255);
  theme.scheme.primary = QColor(0x12, 0x34, 0x56);
  theme.hint = QColor(0, 0, 0, 128);
  // An invalid QColor means the theme sets no colour. The header must then take the primary
  // 0x123456, and the secondary background must come out as the surface's white; read directly, an
  // invalid colour would give black.
  theme.appBar.background = QColor();
  theme.scheme.surfaceContainerHighest = QColor();
  const auto p = themeParametersOf(theme);
  // 16777215 is 0xFFFFFF, white with its alpha byte cleared. With the opaque alpha left in, the
  // value would be 0xFFFFFFFF, which is -1 as a signed 32-bit number.
  EXPECT_EQ(p->backgroundColor, 16777215);
  EXPECT_EQ(p->secondaryBackgroundColor, 16777215);
  EXPECT_EQ(p->headerBackgroundColor, 0x123456);
  EXPECT_EQ(p->buttonColor, 0x123456);
  // A translucent hint reaches the page as the grey it shows on the surface, not as black.
  for (const int shift : {0, 8, 16}) {
    // The shifts 0, 8 and 16 pick blue, green and red. Black at alpha 128 over white gives 255 *
    // (1 - 128 / 255) = 127, or 0x7F, and the range 0x78 to 0x88 leaves room for rounding.
    const int channel = (p->hintColor >> shift) & 0xFF;
    EXPECT_GE(channel, 0x78);
    EXPECT_LE(channel, 0x88);
  }
  theme.appBar.background = QColor(0x01, 0x02, 0x03);
  EXPECT_EQ(themeParametersOf(theme)->headerBackgroundColor, 0x010203);
  const Theme dark = buildTheme(Brightness::Dark, QColor(0x2A, 0x7F, 0xD4), QString(), false);
  // QColor::rgb() sets the top byte to 0xFF, so the mask removes it before the comparison with the
  // signed field.
  EXPECT_EQ(themeParametersOf(dark)->backgroundColor, static_cast<std::int32_t>(dark.scheme.surface.rgb() & 0xFFFFFF));
  EXPECT_EQ(themeParametersOf(dark)->textColor, static_cast<std::int32_t>(dark.scheme.onSurface.rgb() & 0xFFFFFF));
}

TEST(BridgeTokenTest, IsThirtyTwoUrlSafeCharactersAndNewEachTime) {
  const QString a = newBridgeToken();
  const QString b = newBridgeToken();
  EXPECT_EQ(a.size(), 32);
  // Two calls in one process must differ, so a token that is constant or kept after the first call
  // fails here.
  EXPECT_NE(a, b);
  for (const QChar c : a) EXPECT_TRUE(c.isLetterOrNumber() || c == u'-' || c == u'_') << int(c.unicode());
}

// Every combination of the answer's two flags: whether a dialog asks, with which text, and the
// write access the link's address is asked with after a confirmation.
TEST(WebAppLinkTest, ConfirmsUnlessSkippedAndAllowsWriteOnlyWhenAskedAndConfirmed) {
  // The write flag alone picks the text, and it outweighs the skip flag: with both set the dialog
  // still asks. Only skip without write opens the app straight away.
  const struct {
    bool skip, write;
    const char16_t* message;  // null: no dialog
  } cases[] = {
      {false, false, u"webapp_open_ask"},
      {false, true, u"bot_write_access_ask"},
      {true, true, u"bot_write_access_ask"},
      {true, false, nullptr},
  };
  for (const auto& c : cases) {
    WebAppWindow t({480, 800}, [&] {
      si::TdStandIn& s = si::TdStandIn::instance();
      s.on("searchPublicChat").answer(MiniAppBots::botChat(MiniAppBots::appBotId));
      s.on("searchWebApp").answer(foundApp(c.skip, c.write));
      s.on("getWebAppLinkUrl")
          .answer({{"@type", "webAppUrl"}, {"url", "https://miniapp.test/shop"}, {"require_same_origin", true}});
    });
    SCOPED_TRACE(::testing::Message() << "skip " << c.skip << " write " << c.write);
    // With a dialog up, run comes back while the flow is still waiting for the user. That is why
    // the checks before the press can see a state in which no address was requested.
    t.run(openWebAppLink(t.page, t.w->account, appLink("weather_app_bot")));
    if (c.message != nullptr) {
      ASSERT_TRUE(t.dialogShown());
      EXPECT_EQ(t.dialogText("title"), u"Do'kon");
      EXPECT_EQ(t.dialogText("body"),
                stringsOf(t.page).t(c.message, {{QStringLiteral("bot"), QStringLiteral("Ob-havo")}}));
      // The address must not be asked for before the answer, since that request is the one that
      // carries the write permission.
      EXPECT_EQ(t.sent("getWebAppLinkUrl"), 0u);
      ASSERT_TRUE(t.press("confirm"));
    }
    ASSERT_EQ(t.sent("getWebAppLinkUrl"), 1u);
    const Json request = *t.last("getWebAppLinkUrl");
    EXPECT_EQ(request["allow_write_access"], c.write);
    // A link has no chat of its own here, so the request names the user's own chat, whose id
    // equals the user id, and not the bot's.
    EXPECT_EQ(int64Of(request["chat_id"]), t.w->account->myId().value());
    EXPECT_EQ(request["start_parameter"], "promo42");
    EXPECT_EQ(request["parameters"]["application_name"], "NORVEL");
    ASSERT_NE(t.screen(), nullptr);
    EXPECT_EQ(t.pages->loads.back(), QUrl(QStringLiteral("https://miniapp.test/shop")));
  }
}

TEST(WebAppLinkTest, DeclinedDialogAndNonPrivateChatsStopQuietly) {
  {
    WebAppWindow t({480, 800}, [] {
      si::TdStandIn& s = si::TdStandIn::instance();
      s.on("searchPublicChat").answer(MiniAppBots::botChat(MiniAppBots::appBotId));
      s.on("searchWebApp").answer(foundApp(false, true));
    });
    t.run(openWebAppLink(t.page, t.w->account, appLink("weather_app_bot")));
    ASSERT_TRUE(t.dialogShown());
    // Popping the dialog without pressing a button must count as a refusal: no address is
    // requested and no screen is pushed.
    t.w->navigator->maybePop();
    t.settle();
    EXPECT_EQ(t.sent("getWebAppLinkUrl"), 0u);
    EXPECT_EQ(t.top(), t.page);
  }
  WebAppWindow t;
  const Json* group = t.w->home.chat(t.w->home.forumChatId());
  ASSERT_NE(group, nullptr);
  // The username now resolves to a forum chat instead of a bot. The flow has to stop before
  // searchWebApp, and without a toast.
  t.standIn().on("searchPublicChat").answer(*group);
  t.run(openWebAppLink(t.page, t.w->account, appLink("some_group")));
  EXPECT_EQ(t.sent("searchWebApp"), 0u);
  EXPECT_EQ(t.top(), t.page);
  EXPECT_TRUE(t.toast().isEmpty());
}

TEST(WebAppOpeningTest, InlineLaunchIsClosedAtTheEndAndOtherWaysCloseNothing) {
  WebAppWindow t;
  // This way goes through openWebApp, whose answer carries a launch id. That id is what has to be
  // given back in closeWebApp when the screen goes away.
  t.run(openInlineWebApp(t.page, t.w->account, MiniAppBots::appBotId, MiniAppBots::appBotId,
                         QString::fromStdString(MiniAppBots::pageUrl())));
  const Json open = *t.last("openWebApp");
  EXPECT_EQ(int64Of(open["bot_user_id"]), MiniAppBots::appBotId);
  EXPECT_EQ(open["url"], MiniAppBots::pageUrl());
  EXPECT_EQ(open["parameters"]["mode"]["@type"], "webAppOpenModeFullSize");
  ASSERT_NE(t.screen(), nullptr);
  EXPECT_EQ(t.screen()->title(), u"Ob-havo");
  EXPECT_EQ(t.sent("closeWebApp"), 0u);
  ASSERT_TRUE(t.press("close"));
  EXPECT_EQ(t.top(), t.page);
  ASSERT_EQ(t.sent("closeWebApp"), 1u);
  EXPECT_EQ(int64Of((*t.last("closeWebApp"))["web_app_launch_id"]), MiniAppBots::launchId);

  // The keyboard way gets its address from getWebAppUrl and the next one is given its address
  // directly. Neither has a launch id, so closing their screens has nothing to report.
  t.run(openKeyboardWebApp(t.page, t.w->account, MiniAppBots::appBotId, QStringLiteral("https://miniapp.test/k")));
  EXPECT_EQ((*t.last("getWebAppUrl"))["url"], "https://miniapp.test/k");
  ASSERT_NE(t.screen(), nullptr);
  Navigator::close(t.screen());
  t.run(pushWebApp(t.page, QString::fromStdString(MiniAppBots::pageUrl()), MiniAppBots::appBotId));
  ASSERT_NE(t.screen(), nullptr);
  Navigator::close(t.screen());
  t.settle();
  // Still the one from the inline launch: the two later closes added none. The three pages made
  // are one for each way of opening.
  EXPECT_EQ(t.sent("closeWebApp"), 1u);
  EXPECT_EQ(t.pages->made, 3);
}

TEST(WebAppScreenTest, InsecureAddressShowsTheToastClosesAndMakesNoPage) {
  // Plain http, https without a host, a scheme that is not for web pages, and text that is no
  // address. Each has to be refused before the page factory is called, hence the zero count.
  for (const char* address : {"http://miniapp.test/", "https:///nohost", "ftp://miniapp.test/", "::"}) {
    WebAppWindow t;
    t.run(pushWebApp(t.page, QString::fromLatin1(address), MiniAppBots::appBotId));
    EXPECT_EQ(t.pages->made, 0) << address;
    EXPECT_EQ(t.top(), t.page) << address;
    EXPECT_EQ(t.toast(), stringsOf(t.page).t(u"webapp_insecure")) << address;
  }
  // The same when the engine cannot start (the sandbox refused, the module missing).
  WebAppWindow t;
  t.pages->refuse = true;
  t.run(pushWebApp(t.page, QString::fromStdString(MiniAppBots::pageUrl()), MiniAppBots::appBotId));
  EXPECT_EQ(t.top(), t.page);
  EXPECT_EQ(t.toast(), stringsOf(t.page).t(u"webapp_insecure"));
}

TEST(WebAppScreenTest, SettingsEmitsTheExactScriptAndReloadReloads) {
  WebAppWindow t;
  t.run(pushWebApp(t.page, QString::fromStdString(MiniAppBots::pageUrl()), MiniAppBots::appBotId));
  WebAppScreen* screen = t.screen();
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(t.pages->setup);
  // The origin is scheme and host without a path or a closing slash. The token must be the very
  // one the screen holds, as both ends of the bridge have to agree on it.
  EXPECT_EQ(t.pages->setup->origin, u"https://miniapp.test");
  EXPECT_EQ(t.pages->setup->token, screen->bridgeToken());
  auto* menu = screen->findChild<QMenu*>(QStringLiteral("menu_entries"));
  ASSERT_NE(menu, nullptr);
  QStringList texts;
  for (QAction* a : menu->actions()) texts << a->text();
  EXPECT_EQ(texts, (QStringList{stringsOf(t.page).t(u"reload"), stringsOf(t.page).t(u"settings")}));
  for (QAction* a : menu->actions()) {
    // Entries are found by object name because their texts are translated. Settings sends a script
    // and reload does not, so exactly one script is expected whichever entry comes first.
    if (a->objectName() == u"settings") a->trigger();
    if (a->objectName() == u"reload") a->trigger();
  }
  ASSERT_EQ(t.pages->scripts.size(), 1);
  // The && chain makes the script end quietly on a page that has not defined Telegram.WebView,
  // where a direct call would throw.
  EXPECT_EQ(t.pages->scripts.front(),
            QStringLiteral("window.Telegram && window.Telegram.WebView && "
                           "window.Telegram.WebView.receiveEvent(\"settings_button_pressed\", null);"));
  EXPECT_EQ(t.pages->reloads, 1);
}

// What the screen does with the messages the view let through.
TEST(WebAppScreenTest, AnswersThemeAndViewportShowsTheMainButtonAndOpensLinksOutside) {
  WebAppWindow t;
  t.run(pushWebApp(t.page, QString::fromStdString(MiniAppBots::pageUrl()), MiniAppBots::appBotId));
  WebAppScreen* screen = t.screen();
  ASSERT_NE(screen, nullptr);
  const WebAppPageHooks& hooks = t.pages->setup->hooks;
  hooks.message(QStringLiteral("web_app_request_theme"), QJsonValue());
  ASSERT_EQ(t.pages->scripts.size(), 1);
  // The padding to six digits matters for colours with a small red part: 0x010203 must become
  // #010203, not #10203.
  const QString bg = QStringLiteral("#%1").arg(themeParametersOf(screen)->backgroundColor, 6, 16, QLatin1Char('0'));
  EXPECT_TRUE(t.pages->scripts.back().contains(QStringLiteral("receiveEvent(\"theme_changed\", {\"theme_params\":{")));
  EXPECT_TRUE(t.pages->scripts.back().contains(QStringLiteral("\"bg_color\":\"") + bg + u'"'));
  hooks.message(QStringLiteral("web_app_request_viewport"), QJsonValue());
  EXPECT_TRUE(t.pages->scripts.back().contains(QStringLiteral("receiveEvent(\"viewport_changed\", {")));

  hooks.message(QStringLiteral("web_app_setup_main_button"),
                QJsonObject{{"is_visible", true}, {"is_active", true}, {"text", "Buyurtma berish"}});
  auto* main = screen->findChild<QPushButton*>(QStringLiteral("main_button"));
  ASSERT_NE(main, nullptr);
  EXPECT_FALSE(main->isHidden());
  EXPECT_EQ(main->text(), u"Buyurtma berish");
  // Besides sending the event to the page, this click is the one gesture the links below live on.
  // The two file addresses are refused without using it up, so the https link after them still
  // opens.
  main->click();
  EXPECT_TRUE(t.pages->scripts.back().contains(QStringLiteral("receiveEvent(\"main_button_pressed\", null)")));

  // A link that is not a web address never leaves, not even on the press of the main button.
  hooks.message(QStringLiteral("web_app_open_link"), QJsonObject{{"url", "file:///etc/passwd"}});
  hooks.openElsewhere(QUrl(QStringLiteral("file:///home")));
  hooks.message(QStringLiteral("web_app_open_link"), QJsonObject{{"url", "https://example.org/page"}});
  t.settle();
  std::vector<QString> opened;
  for (const QUrl& u : *t.launched) opened.push_back(u.toString());
  EXPECT_EQ(opened, (std::vector<QString>{QStringLiteral("https://example.org/page")}));
  hooks.message(QStringLiteral("web_app_close"), QJsonValue());
  t.settle();
  EXPECT_EQ(t.top(), t.page);
}

// A page opens an address only on the user's gesture (a press or a key on the page, a press of
// the main button), one address for each gesture, and every address passes the link opener.
TEST(WebAppScreenTest, PageAddressesOpenOnlyOnAGestureOneEachAndPastTheWarning) {
  WebAppWindow t;
  t.run(pushWebApp(t.page, QString::fromStdString(MiniAppBots::pageUrl()), MiniAppBots::appBotId));
  WebAppScreen* screen = t.screen();
  ASSERT_NE(screen, nullptr);
  const WebAppPageHooks& hooks = t.pages->setup->hooks;
  QWidget* view = screen->page()->widget();
  // A widget the page view makes later (the engine's render widget) is watched too.
  auto* inner = new QWidget(view);
  inner->show();
  hooks.message(QStringLiteral("web_app_setup_main_button"), QJsonObject{{"is_visible", true}, {"text", "Go"}});
  auto* main = screen->findChild<QPushButton*>(QStringLiteral("main_button"));
  ASSERT_NE(main, nullptr);
  // The helpers return the request as a callable, so that a step can make its gesture first and
  // ask afterwards.
  const auto link = [&](const char* url) {
    return [&hooks, url] { hooks.message(QStringLiteral("web_app_open_link"), QJsonObject{{"url", url}}); };
  };
  const auto away = [&](const char* url) {
    return [&hooks, url] { hooks.openElsewhere(QUrl(QString::fromLatin1(url))); };
  };
  const auto none = [] {};
  // The steps share one screen and their order matters. The first three must leave nothing behind,
  // and the second link after the press is refused because the link before it spent that gesture.
  const struct {
    const char* what;
    std::function<void()> gesture;
    std::function<void()> ask;
    const char* opened;  // null: nothing
  } steps[] = {
      {"a link without a gesture", none, link("https://example.org/a"), nullptr},
      {"a navigation away without a gesture", none, away("https://other.example/next"), nullptr},
      {"a network link without a gesture", none,
       [&] {
         hooks.message(QStringLiteral("web_app_open_tg_link"), QJsonObject{{"path_full", "/durov"}});
       },
       nullptr},
      {"a press on the page", [&] { QTest::mouseClick(view, Qt::LeftButton); }, link("https://example.org/a"),
       "https://example.org/a"},
      {"the same gesture does not open a second", none, link("https://example.org/b"), nullptr},
      {"a key on the page's own widget", [&] { QTest::keyClick(inner, Qt::Key_A); }, away("https://other.example/next"),
       "https://other.example/next"},
      {"the main button", [&] { main->click(); }, link("https://example.org/c"), "https://example.org/c"},
  };
  // Counts the addresses that should have left so far: 0, 0, 0, 1, 1, 2, 3 over the seven steps.
  // Comparing the total also catches an address that leaves late or twice.
  std::size_t count = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.gesture();
    step.ask();
    t.settle();
    EXPECT_EQ(t.top(), screen);
    if (step.opened != nullptr) ++count;
    ASSERT_EQ(t.launched->size(), count);
    if (step.opened != nullptr) {
      EXPECT_EQ(t.launched->back(), QUrl(QString::fromLatin1(step.opened)));
    }
  }
  // On a gesture a risky address still meets the warning, and leaves only past it.
  QTest::mouseClick(view, Qt::LeftButton);
  // Everything before the @ is user information, so the host is evil.example.net although the
  // address reads like the bank's.
  link("https://bank.example.org@evil.example.net/pay")();
  t.settle();
  ASSERT_NE(t.top(), screen);
  EXPECT_EQ(t.top()->objectName(), QStringLiteral("riskyLinkCard"));
  EXPECT_EQ(t.launched->size(), count);
  ASSERT_TRUE(t.press("openAnyway"));
  ASSERT_EQ(t.launched->size(), count + 1);
  EXPECT_EQ(t.launched->back().host(), QStringLiteral("evil.example.net"));
}

// The account is taken by value, so the coroutine's frame keeps it alive while the request is
// under way.
QCoro::Task<std::shared_ptr<const td_api::ChatJoinResult>> sendJoin(std::shared_ptr<TelegramAccount> account,
                                                                    std::int64_t chatId) {
  co_return co_await account->send(td_api::JoinChat(chatId));
}

// Turns the join into a task without a result, which t.run can drive, and stores the outcome
// through the pointer. Both pointers must stay valid until the task ends.
QCoro::Task<void> join(WebAppWindow* t, std::int64_t chatId, std::optional<std::int64_t>* out) {
  auto account = t->w->account;
  // The request is passed as a callable, so joinChatChecked starts it and meets its failure as
  // well as its answer. The lambda is no coroutine itself: it hands copies to sendJoin, whose
  // frame then does not depend on the captures.
  auto joining = joinChatChecked(t->page, account, [account, chatId] { return sendJoin(account, chatId); });
  *out = co_await joining;
}

TEST(JoinChatCheckedTest, EveryOutcomeEndsWhereTheUserExpects) {
  const std::int64_t chat = 424242;
  // Each case sets either an answer or an error. INVITE_REQUEST_SENT arrives as an error but must
  // end like the request-sent answer, with the same toast and no chat id.
  const struct {
    const char* what;
    Json answer;  // or
    const char* error;
    std::optional<std::int64_t> chatId;
    const char16_t* toast;  // null: none; u"error": the error's text
    bool guardBot;
  } cases[] = {
      {"success", {{"@type", "chatJoinResultSuccess"}, {"chat_id", chat}}, nullptr, chat, nullptr, false},
      {"request sent", {{"@type", "chatJoinResultRequestSent"}}, nullptr, std::nullopt, u"join_request_sent", false},
      {"declined", {{"@type", "chatJoinResultDeclined"}}, nullptr, std::nullopt, u"join_declined", false},
      {"guard bot",
       {{"@type", "chatJoinResultGuardBotApprovalRequired"},
        {"bot_user_id", MiniAppBots::appBotId},
        {"query_id", "99"}},
       nullptr,
       std::nullopt,
       nullptr,
       true},
      {"request sent as error", nullptr, "INVITE_REQUEST_SENT", std::nullopt, u"join_request_sent", false},
      {"too many", nullptr, "CHANNELS_TOO_MUCH", std::nullopt, u"err_CHANNELS_TOO_MUCH", false},
      {"other error", nullptr, "CHAT_INVALID", std::nullopt, u"error", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WebAppWindow t;
    if (c.error != nullptr) {
      t.standIn().on("joinChat").fail(400, c.error);
    } else {
      t.standIn().on("joinChat").answer(c.answer);
    }
    t.standIn()
        .on("getGuardBotWebAppUrl")
        .answer({{"@type", "webAppUrl"}, {"url", "https://guard.test/check"}, {"require_same_origin", true}});
    // Starts at -1, which no case expects, so a join that never finishes cannot pass for one that
    // ended without a chat.
    std::optional<std::int64_t> joined = -1;
    t.run(join(&t, chat, &joined));
    if (c.toast == nullptr) {
      EXPECT_TRUE(t.toast().isEmpty()) << t.toast().toStdString();
    } else if (std::u16string_view(c.toast) == u"error") {
      EXPECT_FALSE(t.toast().isEmpty());
      // The exact wording is left open for other errors; it only has to be shown and not be
      // mistaken for a request that was sent.
      EXPECT_NE(t.toast(), stringsOf(t.page).t(u"join_request_sent"));
    } else {
      EXPECT_EQ(t.toast(), stringsOf(t.page).t(c.toast));
    }
    if (c.guardBot) {
      ASSERT_EQ(t.sent("getGuardBotWebAppUrl"), 1u);
      EXPECT_EQ(int64Of((*t.last("getGuardBotWebAppUrl"))["query_id"]), 99);
      ASSERT_NE(t.screen(), nullptr);
      EXPECT_EQ(t.pages->loads.back(), QUrl(QStringLiteral("https://guard.test/check")));
      Navigator::close(t.screen());
      t.settle();
      // The guard bot's page comes from a plain address request without a launch id, so closing it
      // reports nothing. The join itself yields no chat id, as approval is still open.
      EXPECT_EQ(t.sent("closeWebApp"), 0u);
    }
    EXPECT_EQ(joined, c.chatId);
  }
}

}  // namespace
}  // namespace norvel::testing
