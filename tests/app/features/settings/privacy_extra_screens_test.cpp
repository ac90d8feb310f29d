#include "app/features/settings/privacy_extra_screens.h"

#include "app/routes/settings.h"
#include "app/widgets/load_state_view.h"
#include "privacy_window.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QListView>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

// ---- new chats ----------------------------------------------------------------------------------

si::Json newChats(bool anyone, std::int64_t stars) {
  // Tests that change the setting use 25 stars, a value that has to come back untouched when only
  // the flag changes.
  return {{"@type", "newChatPrivacySettings"},
          {"allow_new_chats_from_unknown_users", anyone},
          {"incoming_paid_message_star_count", stars}};
}

// The cast leaves page null when the route opens some other widget.
struct NewChatsWindow : PrivacyWindow {
  NewChatPrivacyScreen* page = nullptr;
  NewChatsWindow(bool premium, const std::function<void(si::TdStandIn&)>& script)
      : PrivacyWindow({.premium = premium}, script) {
    page = dynamic_cast<NewChatPrivacyScreen*>(open(routes::settings::NewChatPrivacy{}));
  }
};

TEST(NewChatPrivacyScreen, AUserWhoIsNotPremiumIsRefusedTheContactsRowAndTheRadioStays) {
  // Only the read is scripted. A flag of true means the everybody row starts on, so the contacts
  // row is the one that would be a change.
  NewChatsWindow w(false, [](si::TdStandIn& s) { s.on("getNewChatPrivacySettings").answer(newChats(true, 25)); });
  ASSERT_NE(w.page, nullptr);
  EXPECT_TRUE(w.page->everybodyRow()->isOn());
  EXPECT_FALSE(w.page->contactsRow()->isOn());
  w.tap(w.page->contactsRow());
  EXPECT_EQ(w.snacks->currentText(), w.t(u"premium_required"));
  // Zero requests show that the refusal is decided in the page, before the network is asked.
  EXPECT_EQ(w.sent("setNewChatPrivacySettings"), 0);
  EXPECT_TRUE(w.page->everybodyRow()->isOn());
  EXPECT_FALSE(w.page->contactsRow()->isOn());
}

TEST(NewChatPrivacyScreen, EveryChoiceSendsTheLoadedStarPriceBackAndShowsWhatTheServerHolds) {
  struct Case {
    bool premium;
    bool loaded;          // allow_new_chats_from_unknown_users as read
    bool tapEverybody;    // which row is tapped
    bool refuse;          // the server refuses the change
    bool shownEverybody;  // what the radio shows afterwards
  };
  // In turn: a premium user moves from everybody to contacts and it holds; a user without premium
  // may still move back to everybody; a premium user taps everybody but is refused, so the radio
  // ends on contacts, as loaded.
  const Case cases[] = {
      {true, true, false, false, false}, {false, false, true, false, true}, {true, false, true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.premium << c.loaded << c.tapEverybody << c.refuse);
    // Both handlers share this flag, so a set that is accepted is what the next get reports.
    auto server = std::make_shared<bool>(c.loaded);
    NewChatsWindow w(c.premium, [&c, server](si::TdStandIn& s) {
      s.handle("getNewChatPrivacySettings",
               [server](int, const si::Json&) -> std::optional<si::Json> { return newChats(*server, 25); });
      s.handle("setNewChatPrivacySettings", [&c, server](int, const si::Json& request) -> std::optional<si::Json> {
        // The refusal returns before the flag is written, so the read that follows still gives the
        // loaded value.
        if (c.refuse) return si::error(400, "PREMIUM_ACCOUNT_REQUIRED");
        *server = request["settings"]["allow_new_chats_from_unknown_users"].get<bool>();
        return si::ok();
      });
    });
    w.tap(c.tapEverybody ? w.page->everybodyRow() : w.page->contactsRow());
    ASSERT_EQ(w.sent("setNewChatPrivacySettings"), 1);
    const si::Json sent = w.last("setNewChatPrivacySettings")["settings"];
    // The everybody row must send true and the contacts row false, which is why the expected value
    // equals tapEverybody.
    EXPECT_EQ(sent["allow_new_chats_from_unknown_users"], c.tapEverybody);
    EXPECT_EQ(sent["incoming_paid_message_star_count"], 25) << "the price is never changed here";
    // One read comes from opening the page and one from after the set.
    EXPECT_EQ(w.sent("getNewChatPrivacySettings"), 2) << "read again, success or not";
    // The refused case matters most here: everybody was tapped, but the server still holds false,
    // so contacts must be the row that is on.
    EXPECT_EQ(w.page->everybodyRow()->isOn(), c.shownEverybody);
    EXPECT_EQ(w.page->contactsRow()->isOn(), !c.shownEverybody);
  }
}

TEST(NewChatPrivacyScreen, NoRowIsMarkedAndNothingSentWhileTheSettingLoads) {
  // The user is premium, so a tap that sends nothing can't be put down to the premium refusal;
  // only the pending read explains it.
  NewChatsWindow w(true, [](si::TdStandIn& s) { s.on("getNewChatPrivacySettings").hold(); });
  EXPECT_FALSE(w.page->everybodyRow()->isOn());
  EXPECT_FALSE(w.page->contactsRow()->isOn());
  w.tap(w.page->contactsRow());
  EXPECT_EQ(w.sent("setNewChatPrivacySettings"), 0);
}

// ---- gifts ----------------------------------------------------------------------------------------

si::Json giftSettings(bool button, bool all) {
  // The second argument moves three kinds together, while limited gifts stay on and gifts from
  // channels stay off. Even with all set to true one kind is therefore off, and with false one
  // kind is still on.
  return {{"@type", "giftSettings"},
          {"show_gift_button", button},
          {"accepted_gift_types",
           {{"@type", "acceptedGiftTypes"},
            {"unlimited_gifts", all},
            {"limited_gifts", true},
            {"upgraded_gifts", all},
            {"gifts_from_channels", false},
            {"premium_subscription", all}}}};
}

// The default script gives a loaded page for user 1 and accepts every change. It keeps no state:
// after a set the next read returns the same settings as before, so tests must check the sent
// request and not expect a switch to stay flipped.
struct GiftsWindow : PrivacyWindow {
  GiftPrivacyScreen* page = nullptr;
  GiftsWindow(bool premium, const std::function<void(si::TdStandIn&)>& more = {})
      : PrivacyWindow({.premium = premium}, [more](si::TdStandIn& s) {
          s.on("getUserFullInfo")
              .where({{"user_id", 1}})
              .answer({{"@type", "userFullInfo"},
                       {"gift_settings", giftSettings(true, true)},
                       {"bio", si::formattedText("")}});
          s.on("setGiftSettings").answer(si::ok());
          // Runs after the defaults so that a test can script the same request again; the failed
          // read test relies on its rule winning over the answer above.
          if (more) more(s);
        }) {
    page = dynamic_cast<GiftPrivacyScreen*>(open(routes::settings::GiftPrivacy{}));
  }
  using Kind = GiftPrivacyScreen::Kind;
};

TEST(GiftPrivacyScreen, ShowsTheLoadedSwitchesInTheirOrder) {
  GiftsWindow w(true);
  ASSERT_NE(w.page, nullptr);
  EXPECT_TRUE(w.page->buttonRow()->isOn());
  // Channels is the one kind loaded as off, so a page that simply drew every switch on would fail
  // here.
  const std::pair<GiftsWindow::Kind, bool> shown[] = {{GiftsWindow::Kind::Limited, true},
                                                      {GiftsWindow::Kind::Unlimited, true},
                                                      {GiftsWindow::Kind::Unique, true},
                                                      {GiftsWindow::Kind::Channels, false},
                                                      {GiftsWindow::Kind::Premium, true}};
  for (const auto& [kind, on] : shown) EXPECT_EQ(w.page->kindRow(kind)->isOn(), on) << static_cast<int>(kind);
  EXPECT_EQ(w.page->kindRow(GiftsWindow::Kind::Unique)->title(), w.t(u"gift_unique"));
}

TEST(GiftPrivacyScreen, AUserWhoIsNotPremiumMayOnlyChangeTheButton) {
  GiftsWindow w(false);
  w.tap(w.page->kindRow(GiftsWindow::Kind::Channels));
  EXPECT_EQ(w.snacks->currentText(), w.t(u"premium_required"));
  EXPECT_EQ(w.sent("setGiftSettings"), 0);
  EXPECT_FALSE(w.page->kindRow(GiftsWindow::Kind::Channels)->isOn());

  // The button is open to everyone, unlike the kinds. It was loaded as on, so the tap must send
  // false.
  w.tap(w.page->buttonRow());
  ASSERT_EQ(w.sent("setGiftSettings"), 1);
  const si::Json sent = w.last("setGiftSettings")["settings"];
  EXPECT_EQ(sent["show_gift_button"], false);
  // The request carries the whole settings object, so the loaded kinds have to travel along;
  // otherwise changing the button would also overwrite them.
  EXPECT_EQ(sent["accepted_gift_types"]["gifts_from_channels"], false) << "the kinds as loaded";
  EXPECT_EQ(sent["accepted_gift_types"]["unlimited_gifts"], true);
  EXPECT_EQ(w.sent("getUserFullInfo"), 2) << "read again";
}

TEST(GiftPrivacyScreen, APremiumUsersSwitchChangesOnlyItsKind) {
  GiftsWindow w(true);
  w.tap(w.page->kindRow(GiftsWindow::Kind::Channels));
  ASSERT_EQ(w.sent("setGiftSettings"), 1);
  // All five kinds are sent although one was tapped: channels goes from false to true and the
  // other four keep their loaded true.
  const si::Json types = w.last("setGiftSettings")["settings"]["accepted_gift_types"];
  EXPECT_EQ(types["gifts_from_channels"], true);
  EXPECT_EQ(types["unlimited_gifts"], true);
  EXPECT_EQ(types["limited_gifts"], true);
  EXPECT_EQ(types["upgraded_gifts"], true);
  EXPECT_EQ(types["premium_subscription"], true);
  EXPECT_EQ(w.last("setGiftSettings")["settings"]["show_gift_button"], true);
}

TEST(GiftPrivacyScreen, WithTypesReplacesOnlyTheNamedKinds) {
  // The flags stand for unlimited, limited, upgraded, channels and premium, in that order, so only
  // limited and channels start off.
  const td_api::GiftSettings loaded(false,
                                    std::make_shared<const td_api::AcceptedGiftTypes>(true, false, true, false, true));
  // A change that names no kind must give an equal value, which shows that an unnamed kind isn't
  // taken as false.
  const auto none = GiftPrivacyScreen::withTypes(loaded, {});
  EXPECT_EQ(*none, loaded);
  // Starting from true, false, true, false, true, limited sets the second flag and premium clears
  // the fifth, giving true, true, true, false, false. An explicit false must count as a change,
  // unlike a kind left out.
  const auto some = GiftPrivacyScreen::withTypes(loaded, {.limited = true, .premium = false});
  EXPECT_FALSE(some->showGiftButton);
  EXPECT_EQ(*some->acceptedGiftTypes, td_api::AcceptedGiftTypes(true, true, true, false, false));
}

TEST(GiftPrivacyScreen, AFailedReadShowsItsErrorInPlaceOfTheSwitches) {
  GiftsWindow w(true, [](si::TdStandIn& s) { s.on("getUserFullInfo").fail(400, "USER_ID_INVALID"); });
  EXPECT_TRUE(w.page->loadState()->isVisible());
  EXPECT_FALSE(w.page->loadState()->errorLabel()->text().isEmpty());
  EXPECT_FALSE(w.page->buttonRow()->isVisible());
}

// ---- connected websites -------------------------------------------------------------------------

si::Json website(std::int64_t id, const char* domain, std::int64_t bot) {
  // The id is written as a string because TDLib's JSON carries 64-bit ids that way; the bot's user
  // id stays a number.
  return {{"@type", "connectedWebsite"}, {"id", std::to_string(id)}, {"domain_name", domain}, {"bot_user_id", bot},
          {"browser", "Chrome"},         {"platform", "Linux"},      {"log_in_date", 1},      {"last_active_date", 2},
          {"ip_address", "10.1.2.3"},    {"location", "Tashkent"}};
}

// The three handlers share one list, so disconnecting a site shortens what the next
// getConnectedWebsites returns. A row that goes away after a tap therefore matches the server's
// state.
struct WebsitesWindow : PrivacyWindow {
  ConnectedWebsitesScreen* page = nullptr;
  std::shared_ptr<std::vector<si::Json>> sites;
  explicit WebsitesWindow(std::vector<si::Json> list)
      : PrivacyWindow(bots(), [list](si::TdStandIn& s) {
          auto held = std::make_shared<std::vector<si::Json>>(list);
          s.handle("getConnectedWebsites", [held](int, const si::Json&) -> std::optional<si::Json> {
            return si::Json{{"@type", "connectedWebsites"}, {"websites", *held}};
          });
          s.handle("disconnectWebsite", [held](int, const si::Json& request) -> std::optional<si::Json> {
            // Both sides are strings here; a request that sent the id as a number would match no
            // site and leave the list as it was.
            std::erase_if(*held, [&](const si::Json& site) { return site["id"] == request["website_id"]; });
            return si::ok();
          });
          s.handle("disconnectAllWebsites", [held](int, const si::Json&) -> std::optional<si::Json> {
            held->clear();
            return si::ok();
          });
        }) {
    page = dynamic_cast<ConnectedWebsitesScreen*>(open(routes::settings::ConnectedWebsites{}));
  }
  // Static because the result is needed for the base constructor, before this object exists. Ids
  // 50 and 51 are the bots the test websites name, so their rows can show a bot's name.
  static PrivacyWindowOptions bots() {
    PrivacyWindowOptions options;
    options.users = {si::user({.id = 50, .firstName = "Shop Bot", .isBot = true}),
                     si::user({.id = 51, .firstName = "Login Bot", .isBot = true})};
    return options;
  }
  // Takes a row id, not a position: a website's own id or one of the page's special row constants.
  // The click goes to the viewport because visualRect is given in its coordinates.
  void tapRow(std::int64_t id) {
    const QModelIndex index = page->model()->index(page->model()->rowOf(id));
    QTest::mouseClick(page->listView()->viewport(), Qt::LeftButton, {}, page->listView()->visualRect(index).center());
    settle();
  }
  // Gives an empty string when no modal is on top or when it has no label named "title", so a
  // missing dialog shows up as a failed comparison.
  QString dialogTitle() const {
    if (!navigator->topIsModal()) return {};
    const auto* title = navigator->top()->findChild<QLabel*>(QStringLiteral("title"));
    return title != nullptr ? title->text() : QString();
  }
};

TEST(ConnectedWebsitesScreen, WithNoneOnlyTheEmptyStateShows) {
  WebsitesWindow w(std::vector<si::Json>{});
  ASSERT_NE(w.page, nullptr);
  EXPECT_EQ(w.page->showing(), PrivacyListPage::Showing::Empty);
  EXPECT_EQ(w.page->model()->rowCount(), 0) << "no disconnect-all row";
}

TEST(ConnectedWebsitesScreen, ListsEachWebsiteOnThreeLines) {
  WebsitesWindow w(std::vector{website(7, "shop.example.uz", 50), website(8, "login.example.com", 51)});
  EXPECT_EQ(w.page->showing(), PrivacyListPage::Showing::List);
  // The disconnect-all and title rows live in the same model as the websites and are found by
  // reserved ids.
  const PrivacyListRow* all = w.page->rowById(ConnectedWebsitesScreen::kDisconnectAllRow);
  ASSERT_NE(all, nullptr);
  EXPECT_TRUE(all->error);
  EXPECT_EQ(w.page->rowById(ConnectedWebsitesScreen::kTitleRow)->text, w.t(u"connected_websites_list"));
  const PrivacyListRow* site = w.page->rowById(7);
  ASSERT_NE(site, nullptr);
  EXPECT_EQ(site->text, QStringLiteral("shop.example.uz"));
  EXPECT_TRUE(site->semiBold);
  EXPECT_EQ(site->userId, 50);
  // The first line joins the bot's name, found through user 50, with browser and platform; the
  // second joins address and location. fromUtf8 is needed for the dash, which isn't ASCII.
  EXPECT_EQ(site->lines, QString::fromUtf8("Shop Bot, Chrome, Linux\n10.1.2.3 — Tashkent"));
  EXPECT_FALSE(site->endText.isEmpty()) << "the last activity";
}

TEST(ConnectedWebsitesScreen, DisconnectingOneAsksWithItsDomainAndReadsTheListAgain) {
  WebsitesWindow w(std::vector{website(7, "shop.example.uz", 50), website(8, "login.example.com", 51)});
  w.tapRow(8);
  EXPECT_EQ(w.dialogTitle(), QStringLiteral("login.example.com"));
  // Closing the dialog must leave the site connected, so the first request may only come from the
  // second tap and its button.
  w.dismissDialog();
  EXPECT_EQ(w.sent("disconnectWebsite"), 0) << "dismissed: nothing sent";
  w.tapRow(8);
  w.tap(w.dialogButton(w.t(u"disconnect")));
  ASSERT_EQ(w.sent("disconnectWebsite"), 1);
  EXPECT_EQ(w.last("disconnectWebsite")["website_id"], "8");
  // The handler has erased site 8 by now, and site 7 must survive the new read.
  EXPECT_EQ(w.page->rowById(8), nullptr);
  EXPECT_NE(w.page->rowById(7), nullptr);
}

TEST(ConnectedWebsitesScreen, DisconnectingAllAsksFirstAndLeavesTheEmptyState) {
  WebsitesWindow w(std::vector{website(7, "shop.example.uz", 50)});
  w.tapRow(ConnectedWebsitesScreen::kDisconnectAllRow);
  EXPECT_EQ(w.dialogTitle(), w.t(u"disconnect_all_websites"));
  w.tap(w.dialogButton(w.t(u"ok")));
  EXPECT_EQ(w.sent("disconnectAllWebsites"), 1);
  EXPECT_EQ(w.page->showing(), PrivacyListPage::Showing::Empty);
}

// ---- pictures -------------------------------------------------------------------------------------

TEST(PrivacyExtraScreens, Pictures) {
  // Three languages, two themes and two widths make 12 windows with three pictures each. The
  // checks only ask that each picture was rendered, not what it looks like.
  for (const char* language : {"uz", "ru", "en"}) {
    for (bool dark : {false, true}) {
      for (QSize size : {QSize(380, 760), QSize(1280, 760)}) {
        PrivacyWindowOptions options = WebsitesWindow::bots();
        options.language = language;
        options.dark = dark;
        options.size = size;
        // The default options are kept for premium, and giftSettings(true, false) mixes switches
        // that are on and off. The long domain name is there to strain the narrow layout.
        PrivacyWindow w(options, [](si::TdStandIn& s) {
          s.on("getNewChatPrivacySettings").answer(newChats(false, 0));
          s.on("getConnectedWebsites")
              .answer({{"@type", "connectedWebsites"},
                       {"websites",
                        {website(7, "shop.example.uz", 50), website(8, "a-very-long-domain-name.example.com", 51)}}});
          s.on("getUserFullInfo")
              .answer({{"@type", "userFullInfo"},
                       {"gift_settings", giftSettings(true, false)},
                       {"bio", si::formattedText("")}});
        });
        w.open(routes::settings::NewChatPrivacy{});
        EXPECT_FALSE(
            renderPng(w.window.get(), size, pictureName("new_chat_privacy", "locked", language, dark, size)).isNull());
        w.open(routes::settings::GiftPrivacy{});
        EXPECT_FALSE(
            renderPng(w.window.get(), size, pictureName("gift_privacy", "types", language, dark, size)).isNull());
        w.open(routes::settings::ConnectedWebsites{});
        EXPECT_FALSE(renderPng(w.window.get(), size, pictureName("websites", "list", language, dark, size)).isNull());
      }
    }
  }
  // The empty state needs its own window, because the script above always returns two websites.
  PrivacyWindow w({}, [](si::TdStandIn& s) {
    s.on("getConnectedWebsites").answer({{"@type", "connectedWebsites"}, {"websites", si::Json::array()}});
  });
  w.open(routes::settings::ConnectedWebsites{});
  EXPECT_FALSE(renderPng(w.window.get(), QSize(420, 860), QStringLiteral("websites_empty")).isNull());
}

}  // namespace
}  // namespace norvel::testing
