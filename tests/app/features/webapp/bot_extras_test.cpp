/*
 * Drives a bot profile's extra rows against a scripted TdStandIn and checks three things: which
 * rows appear, what requests a click sends, and what the user sees when a request fails.
 * ExtrasWindow places one BotProfileExtras on a test page, and the bot id, full info and script
 * passed to it decide the scenario. Handlers have to be in place before the widget loads, so they
 * go in through the script and not after construction. Tests then click a row or strip item, call
 * settle() and read the recorded requests, the toast and the row state.
 */
#include "app/features/webapp/bot_extras.h"

#include "app/widgets/settings_row.h"
#include "webapp_window.h"

#include <QListView>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

using si::Json;

Json entry(bool requestWrite, bool isAdded) {
  Json e = MiniAppBots::attachmentEntry(isAdded);
  e["request_write_access"] = requestWrite;
  return e;
}

// The flag becomes the starting position of the emoji status switch: true shows the row on, false
// shows it off, and the row is present either way.
Json fullInfoWithBot(bool canManageEmojiStatus) {
  return {{"@type", "userFullInfo"},
          {"gift_settings", {{"@type", "giftSettings"}, {"accepted_gift_types", {{"@type", "acceptedGiftTypes"}}}}},
          {"bot_info",
           {{"@type", "botInfo"},
            {"short_description", ""},
            {"description", ""},
            {"commands", Json::array()},
            {"privacy_policy_url", ""},
            {"can_manage_emoji_status", canManageEmojiStatus}}}};
}

// The extras of one bot on the window's page.
struct ExtrasWindow : WebAppWindow {
  BotProfileExtras* extras = nullptr;

  // The script goes to the base class, which is constructed before the extras exist.
  explicit ExtrasWindow(std::int64_t botId, Json fullInfo = nullptr, std::function<void()> script = {},
                        QSize size = {480, 800})
      : WebAppWindow(size, std::move(script)) {
    auto* column = new QVBoxLayout(page);
    auto user = td_api::User::fromJson(MiniAppBots::botUser(botId));
    // With the default null Json the widget gets a null info pointer, as for a profile whose full
    // info is not there yet. The attachment row still appears in that state.
    auto info = fullInfo.is_null() ? nullptr : td_api::UserFullInfo::fromJson(fullInfo);
    extras = new BotProfileExtras(*w->container, user, botId, info, page);
    // The layout makes page the parent, so extras is a borrowed pointer that must not be deleted
    // here or used after the page is gone.
    column->addWidget(extras);
    column->addStretch(1);
    // Lets the answers to the widget's first requests arrive, since tests read the rows straight
    // after construction.
    settle();
  }
};

TEST(BotExtrasTest, ShowsEachRowOnlyWhenItsConditionHolds) {
  {
    ExtrasWindow t(MiniAppBots::appBotId);
    EXPECT_EQ(t.extras->shownRows(), QStringList{QStringLiteral("bot_open_app")});
  }
  {
    ExtrasWindow t(MiniAppBots::attachBotId, fullInfoWithBot(true));
    // The lists are compared in order, so this fixes the attachment row above the emoji status
    // row.
    EXPECT_EQ(t.extras->shownRows(),
              (QStringList{QStringLiteral("bot_attach_menu"), QStringLiteral("bot_emoji_status_access")}));
    EXPECT_FALSE(t.extras->row(QStringLiteral("bot_attach_menu"))->isOn());
    EXPECT_TRUE(t.extras->row(QStringLiteral("bot_emoji_status_access"))->isOn());
  }
  ExtrasWindow t(MiniAppBots::similarBotId);
  EXPECT_EQ(t.extras->shownRows(), QStringList{QStringLiteral("similar_bots")});
  EXPECT_EQ(t.extras->similarStrip()->model()->rowCount(), MiniAppBots::similarListed);
}

// The attachment-menu switch: the dialog only when turning on a bot that asks for write access,
// and write access only when the user agreed.
TEST(BotExtrasTest, AttachMenuSwitchGrantsWriteAccessOnlyWhenAskedAndConfirmed) {
  // When sent is false, isAdded and allowWrite are never read. The last case shows that the write
  // question belongs to turning on: the bot asks for access, but removing it opens no dialog and
  // sends allow_write_access false.
  const struct {
    const char* what;
    bool requestWrite, wasAdded;
    int dialog;  // 0 none, 1 confirmed, -1 declined
    bool sent, isAdded, allowWrite;
  } cases[] = {
      {"on, asks, confirmed", true, false, 1, true, true, true},
      {"on, asks, declined", true, false, -1, false, false, false},
      {"on, asks nothing", false, false, 0, true, true, false},
      {"off, asked once", true, true, 0, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExtrasWindow t(MiniAppBots::attachBotId, nullptr, [&] {
      const Json answer = entry(c.requestWrite, c.wasAdded);
      // The handler copies answer because it runs long after this script's local variable is gone.
      si::TdStandIn::instance().handle("getAttachmentMenuBot",
                                       [answer](int, const Json&) -> std::optional<Json> { return answer; });
    });
    SettingsRow* row = t.extras->row(QStringLiteral("bot_attach_menu"));
    ASSERT_FALSE(row->isHidden());
    ASSERT_EQ(row->isOn(), c.wasAdded);
    // The widget has already loaded the entry once, so the later check needs this baseline to
    // prove a fresh load after the toggle.
    const std::size_t loadsBefore = t.sent("getAttachmentMenuBot");
    row->click();
    t.settle();
    if (c.dialog != 0) {
      ASSERT_TRUE(t.dialogShown());
      EXPECT_EQ(t.dialogText("body"),
                stringsOf(t.page).t(
                    u"bot_write_access_ask",
                    {{QStringLiteral("bot"), QString::fromStdString(MiniAppBots::attachmentEntry(false)["name"])}}));
      if (c.dialog > 0) {
        ASSERT_TRUE(t.press("confirm"));
      } else {
        // Declines by popping the dialog off the navigator instead of pressing a button, so plain
        // dismissal has to count as a no.
        t.w->navigator->maybePop();
        t.settle();
      }
    } else {
      EXPECT_FALSE(t.dialogShown());
    }
    // Must stay an ASSERT: it guards the dereference of last() below.
    ASSERT_EQ(t.sent("toggleBotIsAddedToAttachmentMenu"), c.sent ? 1u : 0u);
    if (c.sent) {
      const Json request = *t.last("toggleBotIsAddedToAttachmentMenu");
      EXPECT_EQ(request["is_added"], c.isAdded);
      EXPECT_EQ(request["allow_write_access"], c.allowWrite);
      EXPECT_GT(t.sent("getAttachmentMenuBot"), loadsBefore);
    } else {
      // The click must not leave the switch on once the user has declined.
      EXPECT_FALSE(row->isOn());
    }
  }
}

TEST(BotExtrasTest, EmojiStatusSwitchFailureIsShownAndPutBack) {
  ExtrasWindow t(MiniAppBots::attachBotId, fullInfoWithBot(false),
                 [] { si::TdStandIn::instance().on("toggleBotCanManageEmojiStatus").fail(400, "BOT_INVALID"); });
  SettingsRow* row = t.extras->row(QStringLiteral("bot_emoji_status_access"));
  ASSERT_FALSE(row->isHidden());
  row->click();
  t.settle();
  ASSERT_EQ(t.sent("toggleBotCanManageEmojiStatus"), 1u);
  // The request carries the wanted state, true, although the row ends off: it starts off, the
  // click asks for on, and the 400 answer puts it back.
  EXPECT_EQ((*t.last("toggleBotCanManageEmojiStatus"))["can_manage_emoji_status"], true);
  EXPECT_FALSE(row->isOn());
  EXPECT_FALSE(t.toast().isEmpty());
}

TEST(BotExtrasTest, SimilarHeaderCountsOnlyBeyondTheList) {
  for (const int total : {10, 25}) {
    ExtrasWindow t(MiniAppBots::similarBotId, nullptr, [total] {
      si::TdStandIn::instance().handle("getBotSimilarBotCount", [total](int, const Json&) -> std::optional<Json> {
        return Json{{"@type", "count"}, {"count", total}};
      });
    });
    const QString header = stringsOf(t.page).t(u"similar_bots");
    // A total of 10 leaves the bare header, while 25 appends " · 25".
    EXPECT_EQ(t.extras->similarHeader(), total == 10 ? header : header + QStringLiteral(" · 25"));
    EXPECT_EQ((*t.last("getBotSimilarBotCount"))["return_local"], false);
  }
}

TEST(BotExtrasTest, TappingASimilarBotOpensItsChatEvenWhenTheNoticeFails) {
  ExtrasWindow t(MiniAppBots::similarBotId, nullptr,
                 [] { si::TdStandIn::instance().on("openBotSimilarBot").fail(400, "BOT_INVALID"); });
  QListView* strip = t.extras->similarStrip();
  ASSERT_FALSE(strip->isHidden());
  // The second item is used so that a tap wrongly resolved to the first one would show up as
  // firstSimilarId instead of firstSimilarId + 1.
  const QModelIndex second = strip->model()->index(1, 0);
  const QRect item = strip->visualRect(second);
  EXPECT_EQ(item.width(), 76);
  EXPECT_EQ(item.height(), 100);
  // visualRect() is in viewport coordinates, so the click goes to the viewport and not to the list
  // view itself.
  QTest::mouseClick(strip->viewport(), Qt::LeftButton, {}, item.center());
  t.settle();
  ASSERT_EQ(t.sent("openBotSimilarBot"), 1u);
  const Json notice = *t.last("openBotSimilarBot");
  EXPECT_EQ(int64Of(notice["bot_user_id"]), MiniAppBots::similarBotId);
  EXPECT_EQ(int64Of(notice["opened_bot_user_id"]), MiniAppBots::firstSimilarId + 1);
  ASSERT_EQ(t.sent("createPrivateChat"), 1u);
  EXPECT_EQ(int64Of((*t.last("createPrivateChat"))["user_id"]), MiniAppBots::firstSimilarId + 1);
  EXPECT_GT(t.w->navigator->depth(), 0);
  EXPECT_TRUE(t.toast().isEmpty());
}

TEST(BotExtrasTest, OpenAppAsksForTheMainAppInTheProfilesChatAndShowsIt) {
  ExtrasWindow t(MiniAppBots::appBotId);
  t.extras->row(QStringLiteral("bot_open_app"))->click();
  t.settle();
  const Json request = *t.last("getMainWebApp");
  // A private chat with a user has that user's id in TDLib, which is why both fields expect the
  // same number.
  EXPECT_EQ(int64Of(request["chat_id"]), MiniAppBots::appBotId);
  EXPECT_EQ(int64Of(request["bot_user_id"]), MiniAppBots::appBotId);
  EXPECT_EQ(request["start_parameter"], "");
  EXPECT_EQ(request["parameters"]["application_name"], "NORVEL");
  ASSERT_NE(t.screen(), nullptr);
  EXPECT_EQ(t.pages->loads.back(), QUrl(QString::fromStdString(MiniAppBots::pageUrl())));
  Navigator::close(t.screen());
  t.settle();
  // A main app is opened without a launch id, so closing its screen has nothing to report.
  EXPECT_EQ(t.sent("closeWebApp"), 0u);
}

TEST(BotExtrasTest, FailingHoldersLeaveRowsOutAndSayNothing) {
  ExtrasWindow t(MiniAppBots::similarBotId, nullptr, [] {
    si::TdStandIn& s = si::TdStandIn::instance();
    // This bot shows just the similar-bots row, so failing that one list must leave the whole
    // widget with nothing to show.
    s.handle("getBotSimilarBots", [](int, const Json&) -> std::optional<Json> { return si::error(500, "INTERNAL"); });
  });
  EXPECT_TRUE(t.extras->shownRows().isEmpty());
  EXPECT_FALSE(t.extras->showsAnything());
  EXPECT_TRUE(t.toast().isEmpty());
}

}  // namespace
}  // namespace norvel::testing
