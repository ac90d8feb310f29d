#include "app/features/home/home_drawer.h"
#include "app/features/profile/chat_info_screen.h"
#include "app/features/profile/my_profile_tab.h"
#include "app/features/profile/personal_channel.h"
#include "app/features/profile/profile_tabs.h"
#include "app/routes/chat.h"
#include "app/routes/profile.h"
#include "app/routes/settings.h"
#include "app/widgets/destinations.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/sheet_row.h"
#include "app/widgets/widget_search.h"
#include "profile_window.h"
#include "support/render_png.h"
#include "tdlib_ex/td_api.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

using namespace profile_fixture;

// The chat id of Ann's channel and, below it, the supergroup id behind that chat. TDLib keeps the
// two apart: the full information names the chat, while the chat's type names the supergroup.
constexpr std::int64_t kChannelOfAnn = 106;
constexpr std::int64_t kChannelOfAnnGroup = 12;

// An empty page under the name, recording that it opened.
template <typename Route>
Override recordedPage(std::shared_ptr<int> opened) {
  // The lambda holds its own copy of the shared pointer, so the counter lives as long as the
  // override does. Several routes may share one counter; it then tells how many pages opened, not
  // which.
  return overrideRoute<Route>([opened](const RouteRequest<Route>&) -> QWidget* {
    ++*opened;
    return new QWidget;
  });
}

// Today's date is an argument, so the results do not depend on the clock. A year of 0 means the
// birth year is not given, and the text then ends after the month, without an age.
TEST(FormatBirthdate, PadsDayAndMonthAndCountsTheAgeFromTheBirthdayOn) {
  const Strings en(QStringLiteral("en"));
  // The expected age goes through the same translated string as the code, so the cases below fix
  // the number and not its wording.
  const auto age = [&](int n) { return en.t(u"years_old", {{QStringLiteral("n"), QString::number(n)}}); };
  struct Case {
    td_api::Birthdate birthdate;
    QDate today;
    QString text;
  };
  // Born on 5 March 1990, a person is 2026 - 1990 - 1 = 35 on 4 March 2026 and 36 a day later.
  // Born on 31 December 2000, they are still 25 on 1 January 2026, because that year's birthday is
  // ahead.
  const Case cases[] = {
      {{5, 3, 0}, QDate(2026, 3, 4), "05.03"},
      {{5, 3, 1990}, QDate(2026, 3, 4), "05.03.1990 (" + age(35) + ")"},
      {{5, 3, 1990}, QDate(2026, 3, 5), "05.03.1990 (" + age(36) + ")"},
      {{31, 12, 2000}, QDate(2026, 1, 1), "31.12.2000 (" + age(25) + ")"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatBirthdate(c.birthdate, en, c.today), c.text) << c.text.toStdString();
}

// Pushes the tab as a page on the fixture's navigator and hands back the typed pointer, so a test
// can query it without a search. The options are passed on whole, so a test names just the fields
// it changes, such as the overrides or the size.
struct OwnProfileWindow : ProfileWindow {
  explicit OwnProfileWindow(ProfileWindowOptions options = {}) : ProfileWindow(std::move(options)) {}
  MyProfileTab* openTab() { return push(new MyProfileTab(*container, navigator)); }
};

// The failed request leaves the tab with what the cached user alone provides: the name and the
// phone. The bio and the birthday need the full information, while saved_messages and archive do
// not wait for it.
TEST(MyProfileTab, ShowsThePhoneAloneUntilTheFullInformationCame) {
  OwnProfileWindow w;
  test::StandInAccounts::standIn().on("getUserFullInfo").where({{"user_id", kMe}}).fail(500, "INTERNAL");
  MyProfileTab* tab = w.openTab();
  EXPECT_EQ(tab->shownRows(), (QStringList{"mobile", "saved_messages", "archive"}));
  EXPECT_EQ(tab->row("mobile")->title(), "+998 90 111 22 33");
  EXPECT_EQ(tab->row("mobile")->subtitle(), w.t(u"mobile"));
  EXPECT_EQ(tab->findChild<QLabel*>("name")->text(), "Me");
}

// The card with every row: the first of several usernames, the bio, the birthday as the tab
// formats it; a tap copies the value exactly as shown.
TEST(MyProfileTab, ShowsTheFullCardAndCopiesWhatItShows) {
  OwnProfileWindow w;
  // The last name ends in a space and the label is expected as "Me Too", so this also covers the
  // trimming of the joined name.
  Json me =
      si::user({.id = kMe, .firstName = "Me", .lastName = "Too ", .username = "first", .phoneNumber = "998901112233"});
  // The helper takes a single username, so the list of active ones is overwritten here. With two
  // in it, the row has to choose, and the first one wins.
  me["usernames"]["active_usernames"] = Json::array({"first", "second"});
  // The user goes into the account's cache before the tab opens, because the name, phone and
  // username are taken from there and not from the full information.
  test::StandInAccounts::apply(*w.account, Json{{"@type", "updateUser"}, {"user", me}});
  // The birth year of 0 keeps the expected birthday at "05.03" whatever day the test runs on; with
  // a year the text would also hold an age.
  test::StandInAccounts::standIn()
      .on("getUserFullInfo")
      .where({{"user_id", kMe}})
      .answer(userFullInfo("Tea and trains", {{"@type", "birthdate"}, {"day", 5}, {"month", 3}, {"year", 0}}));
  // TDLib's grouping of the number, as its offline country table answers it.
  test::StandInAccounts::standIn()
      .on("getPhoneNumberInfoSync")
      .forClient(-1)
      .where({{"phone_number_prefix", "998901112233"}})
      .answer({{"@type", "phoneNumberInfo"},
               {"country", nullptr},
               {"country_calling_code", "998"},
               {"formatted_phone_number", "90 111 22 33"},
               {"is_anonymous", false}});
  MyProfileTab* tab = w.openTab();
  EXPECT_EQ(tab->shownRows(), (QStringList{"mobile", "bio", "username", "birthday", "saved_messages", "archive"}));
  // A plus sign and the calling code 998, then the grouped rest "90 111 22 33", make up the title.
  EXPECT_EQ(tab->row("mobile")->title(), "+998 90 111 22 33");
  EXPECT_EQ(tab->row("username")->title(), "@first");
  EXPECT_EQ(tab->row("bio")->title(), "Tea and trains");
  EXPECT_EQ(tab->row("birthday")->title(), "05.03");
  EXPECT_EQ(tab->findChild<QLabel*>("name")->text(), "Me Too");
  // The copied text is compared with the row's own title, which the checks above have pinned. A
  // tap on the username therefore copies "@first" and not a link, unlike the hold in the next
  // test.
  for (const char* key : {"mobile", "username", "birthday"}) {
    tab->row(key)->click();
    EXPECT_EQ(QApplication::clipboard()->text(), tab->row(key)->title()) << key;
  }
  EXPECT_EQ(w.snacks->currentText(), w.t(u"copied"));
}

// A right click (the desktop's long press) copies a value as shown; the username, a link, is
// first offered for copying or sharing and is copied as the public link.
TEST(MyProfileTab, AHoldCopiesTheValueAndOffersTheUsernameLinkForSharing) {
  OwnProfileWindow w;
  Json me = si::user({.id = kMe, .firstName = "Me", .username = "first", .phoneNumber = "998901112233"});
  test::StandInAccounts::apply(*w.account, Json{{"@type", "updateUser"}, {"user", me}});
  test::StandInAccounts::standIn()
      .on("getUserFullInfo")
      .where({{"user_id", kMe}})
      .answer(userFullInfo("Tea and trains", nullptr));
  MyProfileTab* tab = w.openTab();
  // Clearing the clipboard first keeps a value copied by the previous case from passing for a new
  // one. The event goes straight to the row, and settle() then gives a dialog or a copy time to
  // happen.
  const auto hold = [&](const char* key) {
    QApplication::clipboard()->clear();
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(10, 10), tab->row(key)->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(tab->row(key), &menu);
    w.settle();
  };
  const struct {
    const char* key;
    QString copied;
  } cases[] = {{"mobile", "+998 90 111 22 33"}, {"bio", "Tea and trains"}};
  for (const auto& c : cases) {
    hold(c.key);
    // Plain values are copied at once, without a question in between.
    EXPECT_EQ(w.topDialog(), nullptr) << c.key;
    EXPECT_EQ(QApplication::clipboard()->text(), c.copied) << c.key;
    EXPECT_EQ(w.snacks->currentText(), w.t(u"copied")) << c.key;
  }
  hold("username");
  QWidget* offer = w.topDialog();
  ASSERT_NE(offer, nullptr);
  // Still empty after the clearing in hold(): opening the offer copies nothing until an option is
  // chosen.
  EXPECT_EQ(QApplication::clipboard()->text(), "");
  auto* copy = offer->findChild<QAbstractButton*>("option0");
  auto* share = offer->findChild<QAbstractButton*>("option1");
  ASSERT_TRUE(copy && share);
  EXPECT_EQ(copy->text(), w.t(u"copy_link"));
  EXPECT_EQ(share->text(), w.t(u"share"));
  copy->click();
  w.settle();
  EXPECT_EQ(QApplication::clipboard()->text(), "https://t.me/first");
  EXPECT_EQ(w.snacks->currentText(), w.t(u"copied"));
}

// A space is offered only when a screen is registered for its route. The first test registers none
// and sees just saved_messages and archive; the three pages given here add the other rows, each in
// its fixed place.
TEST(MyProfileTab, OffersTheSpacesWhoseScreensAreRegistered) {
  auto opened = std::make_shared<int>(0);
  OwnProfileWindow w({.overrides = {recordedPage<routes::profile::Stories>(opened),
                                    recordedPage<routes::chat::MarkedMessages>(opened),
                                    recordedPage<routes::settings::Downloads>(opened)}});
  MyProfileTab* tab = w.openTab();
  const QStringList rows = tab->shownRows();
  // Cutting the list at saved_messages leaves out the personal rows above it, so this check does
  // not depend on what the card shows.
  const QStringList spaces = rows.mid(rows.indexOf("saved_messages"));
  EXPECT_EQ(spaces, (QStringList{"saved_messages", "my_stories", "marked_messages", "archive", "downloads"}));
  tab->row("downloads")->click();
  w.settle();
  // All three pages share the counter, so 1 means that the tap opened a single page.
  EXPECT_EQ(*opened, 1);
}

// Coming back from the profile editing reads the full information again.
TEST(MyProfileTab, ReloadsTheCardWhenTheProfileEditingCloses) {
  auto opened = std::make_shared<int>(0);
  OwnProfileWindow w({.overrides = {recordedPage<routes::settings::EditProfile>(opened)}});
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  MyProfileTab* tab = w.openTab();
  // The bio row exists from the start and is merely hidden, so it can be asked for before there is
  // a bio. isHidden() tells whether the row itself was hidden, whatever the state of its parents.
  EXPECT_TRUE(tab->row("bio")->isHidden());
  // Scripted only after the tab has opened, so the new bio can reach the card by a second read
  // alone.
  standIn.on("getUserFullInfo").where({{"user_id", kMe}}).answer(userFullInfo("New bio"));
  static_cast<QAbstractButton*>(tab->actionButton("edit_info"))->click();
  w.settle();
  ASSERT_EQ(*opened, 1);
  // Closing the editing page is what sets off the reload; nothing else happens between the two
  // checks of the bio row.
  w.navigator->maybePop();
  w.settle();
  EXPECT_FALSE(tab->row("bio")->isHidden());
  EXPECT_EQ(tab->row("bio")->title(), "New bio");
}

// The fixture's user has no photo. The tab must still be the top page afterwards, so no empty
// viewer may be pushed over it.
TEST(MyProfileTab, WithoutAPhotoTheAvatarOpensNothing) {
  OwnProfileWindow w;
  MyProfileTab* tab = w.openTab();
  tab->openAvatar();
  w.settle();
  EXPECT_EQ(w.navigator->top(), tab);
}

// The tab as a person sees it, in each language and theme, narrow and wide: the three buttons
// share the row and stay inside the page.
TEST(MyProfileTabPictures, ButtonsShareTheRowInEveryLanguageAndWidth) {
  // A new window is built for each of the 3 x 2 x 2 = 12 combinations, and each leaves a picture
  // under its own name.
  for (const char* language : {"uz", "ru", "en"}) {
    for (bool dark : {false, true}) {
      for (QSize size : {QSize(400, 860), QSize(1280, 860)}) {
        OwnProfileWindow w({.language = language, .dark = dark, .size = size});
        test::StandInAccounts::standIn()
            .on("getUserFullInfo")
            .where({{"user_id", kMe}})
            .answer(userFullInfo("Tea and trains", {{"@type", "birthdate"}, {"day", 5}, {"month", 3}, {"year", 1990}}));
        MyProfileTab* tab = w.openTab();
        renderPng(w.window.get(), size, pictureName("my_profile", "tab", language, dark, size));
        // The first button sets the width the others are held to; -1 means none was measured yet.
        // One pixel of difference is allowed, as a width rarely divides by three: 400 would split
        // into 133, 133 and 134.
        int width = -1;
        for (const char* key : {"set_photo", "edit_info", "settings"}) {
          QWidget* button = tab->actionButton(key);
          if (width < 0) width = button->width();
          EXPECT_LE(std::abs(button->width() - width), 1) << key;
          // The button's right edge is mapped into the tab's coordinates, so the check holds
          // however deeply the button is nested.
          EXPECT_LE(button->mapTo(tab, QPoint(button->width(), 0)).x(), tab->width()) << key;
        }
      }
    }
  }
}

TEST(ProfileTabs, TheLabelIsThatOfTheTabsKind) {
  const td_api::ProfileTabMusic music;
  EXPECT_EQ(profileTabLabel(&music), QStringLiteral("profile_tab_music"));
  EXPECT_EQ(profileTabLabel(nullptr), std::nullopt);
  // A round trip over the table: an entry's kind makes a TDLib tab object, and that object's label
  // must lead back to the entry's key. An entry missing from either mapping fails here.
  for (const ProfileTabEntry& entry : profileTabs()) {
    const auto tab = profileTabOfKind(entry.kind);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(profileTabLabel(tab.get()), QString::fromUtf16(entry.key));
  }
  // An unknown kind gives null and not some default tab, so callers have to check.
  EXPECT_EQ(profileTabOfKind(0), nullptr);
}

TEST(ProfileTabs, TheMainTabSheetMarksTheCurrentTabAndSetsThePickedOne) {
  ProfileWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("setMainProfileTab").answer({{"@type", "ok"}});
  // The picker stays suspended while its sheet is open, so it is spawned and not waited for. The
  // sheet is then found as the navigator's top page.
  spawn(pickMainProfileTab(w.navigator, w.account, td_api::ProfileTabGifts::ID), "main tab");
  w.settle();
  QWidget* sheet = w.navigator->top();
  ASSERT_EQ(sheet->objectName(), "main_profile_tab");
  const QList<SheetRow*> rows = widgetsOfType<SheetRow>(sheet);
  ASSERT_EQ(rows.size(), 8);
  // The rows are named after the label keys of the tabs, so this tap has to arrive in the request
  // below as TDLib's profileTabLinks.
  widgetOfType<SheetRow>(sheet, "profile_tab_links")->click();
  w.settle();
  const auto sent = standIn.lastRequest("setMainProfileTab");
  ASSERT_TRUE(sent.has_value());
  EXPECT_EQ(sent->request["main_profile_tab"]["@type"], "profileTabLinks");
}

// The card has no meta-object of its own: found by its name.
PersonalChannelCard* cardOf(ChatInfoScreen* page) {
  // A null result stays null through the cast, which the test without a personal channel relies
  // on. The cast is right only while no other widget carries this object name.
  return static_cast<PersonalChannelCard*>(page->findChild<QWidget*>(QStringLiteral("personal_channel_card")));
}

// The base constructor has set up the window before this body runs, so the answer with the
// personal channel is in place before a test opens Ann's page.
struct ChannelWindow : ProfileWindow {
  ChannelWindow() {
    si::TdStandIn& standIn = test::StandInAccounts::standIn();
    Json full = userFullInfo("Hi");
    full["personal_chat_id"] = kChannelOfAnn;
    standIn.on("getUserFullInfo").where({{"user_id", kAnn}}).answer(full);
  }
  // Builds posts as TDLib lists a history, newest first: the ids run 3 << 20, 2 << 20, 1 << 20,
  // and "post 1" is the latest. Keep n at 3 or less, since a fourth post would get the id 0.
  static Json posts(int n) {
    std::vector<Json> list;
    for (int i = 0; i < n; ++i) {
      list.push_back(si::message({.id = (3 - i) << 20,
                                  .chatId = kChannelOfAnn,
                                  .senderChatId = kChannelOfAnn,
                                  .isChannelPost = true,
                                  .text = "post " + std::to_string(i + 1)}));
    }
    return si::messages(list);
  }
};

TEST(PersonalChannelCard, ShowsTheChannelAndItsLatestPostsOnAnotherUsersProfile) {
  ChannelWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("getPersonalChatHistory").answer(ChannelWindow::posts(3));
  ChatInfoScreen* page = w.open(kAnnChat);
  auto* card = cardOf(page);
  ASSERT_NE(card, nullptr);
  EXPECT_FALSE(card->isHidden());
  EXPECT_EQ(card->chatId().value(), kChannelOfAnn);
  // Not in the chat cache yet: the card names it by its kind.
  EXPECT_EQ(card->channelRow()->title(), w.t(u"personal_channel"));
  ASSERT_EQ(card->postRows().size(), 3u);
  EXPECT_EQ(card->postRows()[0]->title(), "post 1");
  const auto asked = standIn.lastRequest("getPersonalChatHistory");
  // The posts are asked for by the user's id, not the channel's, and three are enough for the
  // card.
  EXPECT_EQ(asked->request["user_id"], kAnn);
  EXPECT_EQ(asked->request["limit"], 3);
  test::StandInAccounts::apply(
      *w.account,
      si::updateNewChat(si::chat(
          {.id = kChannelOfAnn, .type = si::chatTypeSupergroup(kChannelOfAnnGroup, true), .title = "Ann's notes"})));
  // The chat arrives while the card is already open; the row has to take the new title without the
  // page being opened again.
  w.settle();
  EXPECT_EQ(card->channelRow()->title(), "Ann's notes");
}

TEST(PersonalChannelCard, AFailedPostListShowsTheChannelRowAlone) {
  ChannelWindow w;
  // Only the posts fail. The channel's id came with the full information, so the card can still
  // show its row.
  test::StandInAccounts::standIn().on("getPersonalChatHistory").fail(400, "CHANNEL_PRIVATE");
  ChatInfoScreen* page = w.open(kAnnChat);
  auto* card = cardOf(page);
  ASSERT_NE(card, nullptr);
  EXPECT_FALSE(card->channelRow()->isHidden());
  EXPECT_TRUE(card->postRows().empty());
}

TEST(PersonalChannelCard, NoCardWithoutAPersonalChannel) {
  ProfileWindow w;
  ChatInfoScreen* page = w.open(kAnnChat);
  EXPECT_EQ(cardOf(page), nullptr);
  // The group around the card is part of the page even without a channel; it is hidden, not
  // missing.
  EXPECT_TRUE(page->findChild<QWidget*>("personal_channel_group")->isHidden());
}

TEST(PickPersonalChannel, OffersRemovalOnlyWithAChannelAndSendsThePickedId) {
  struct Case {
    const char* what;
    bool hasChannel;
    Json suitable;
    QString tap;
    // Without a value, no request may be sent at all. 0 is a real request: it is how the channel
    // is removed.
    std::optional<std::int64_t> sent;
  };
  const Case cases[] = {
      {"none suitable", false, Json::array(), "personal_channel_none", std::nullopt},
      {"remove", true, Json::array({kChannelChat}), "personal_channel_remove", 0},
      {"pick", false, Json::array({kChannelChat}), QStringLiteral("chat_%1").arg(kChannelChat), kChannelChat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProfileWindow w;
    si::TdStandIn& standIn = test::StandInAccounts::standIn();
    standIn.on("getSuitablePersonalChats")
        .answer({{"@type", "chats"}, {"total_count", c.suitable.size()}, {"chat_ids", c.suitable}});
    standIn.on("setPersonalChat").answer({{"@type", "ok"}});
    spawn(pickPersonalChannel(w.navigator, w.account, c.hasChannel), "personal channel");
    w.settle();
    QWidget* sheet = w.navigator->top();
    ASSERT_EQ(sheet->objectName(), "personal_channels");
    // The removal row depends on having a channel, and the "none" row on the list of suitable
    // chats being empty; the two conditions are independent.
    EXPECT_EQ(widgetOfType<SettingsRow>(sheet, "personal_channel_remove") != nullptr, c.hasChannel);
    EXPECT_EQ(widgetOfType<SettingsRow>(sheet, "personal_channel_none") != nullptr, c.suitable.empty());
    if (!c.suitable.empty()) {
      EXPECT_EQ(widgetOfType<SettingsRow>(sheet, QStringLiteral("chat_%1").arg(kChannelChat))->title(), "News");
    }
    widgetOfType<SettingsRow>(sheet, c.tap)->click();
    w.settle();
    const auto set = standIn.requests(0, "setPersonalChat");
    // A tap on the "none" row changes nothing, so the checks of the request and of the "done"
    // snack do not apply.
    if (!c.sent) {
      EXPECT_TRUE(set.empty());
      continue;
    }
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].request["chat_id"], *c.sent);
    EXPECT_EQ(w.snacks->currentText(), w.t(u"done"));
  }
}

TEST(ShareMyProfileLink, ShowsTheExpiryOnlyForALinkThatExpiresAndCopiesTheUrl) {
  // 0 stands for a link that does not expire. 3725 seconds are 1 x 3600 + 2 x 60 + 5, shown as
  // 1:02:05.
  for (const std::int64_t expires : {0, 3725}) {
    SCOPED_TRACE(expires);
    ProfileWindow w;
    test::StandInAccounts::standIn()
        .on("getUserLink")
        .answer({{"@type", "userLink"}, {"url", "https://t.me/me_link"}, {"expires_in", expires}});
    spawn(shareMyProfileLink(w.navigator, w.account), "profile link");
    w.settle();
    QWidget* dialog = w.topDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>("url")->text(), "https://t.me/me_link");
    auto* expiry = dialog->findChild<QLabel*>("expires");
    // Without an expiry the label is not created at all, so it is looked up and tested for null
    // before its text is read.
    EXPECT_EQ(expiry != nullptr, expires > 0);
    if (expiry) {
      EXPECT_EQ(expiry->text(),
                Strings(QStringLiteral("en")).t(u"profile_link_expires", {{QStringLiteral("time"), "1:02:05"}}));
    }
    dialog->findChild<QPushButton*>("copy")->click();
    w.settle();
    EXPECT_EQ(QApplication::clipboard()->text(), "https://t.me/me_link");
    EXPECT_EQ(w.snacks->currentText(), w.t(u"copied"));
  }
}

// The paid and birthday rows of another user's profile follow the details.
TEST(ChatInfoScreen, ThePaidAndBirthdayRowsFollowTheDetails) {
  ProfileWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  Json full = userFullInfo("Hi");
  // A price of 25 stars for incoming messages is what brings in the allow_free_messages row; the
  // second answer further down lacks it, and the row goes.
  full["incoming_paid_message_star_count"] = 25;
  standIn.on("getUserFullInfo").where({{"user_id", kAnn}}).answer(full);
  standIn.on("getPaidMessageRevenue").answer({{"@type", "starCount"}, {"star_count", 140}});
  standIn.on("allowUnpaidMessagesFromUser").answer({{"@type", "ok"}});
  ChatInfoScreen* page = w.open(kAnnChat);
  const QStringList rows = page->shownRows();
  // Takes user_note and the five rows after it, so their order and the absence of rows between
  // them are checked, whatever stands above or below.
  EXPECT_EQ(rows.mid(rows.indexOf("user_note"), 6),
            (QStringList{"user_note", "allow_free_messages", "paid_revenue_from", "personal_photo_set", "photo_suggest",
                         "birthday_suggest"}));
  EXPECT_EQ(page->row("allow_free_messages")->subtitle(),
            Strings(QStringLiteral("en")).t(u"paid_messages_cost", {{QStringLiteral("n"), "25"}}));
  EXPECT_EQ(page->row("paid_revenue_from")->title(),
            Strings(QStringLiteral("en")).t(u"paid_revenue_from", {{QStringLiteral("n"), "140"}}));
  // Allowed: the details are read again and the row goes.
  standIn.on("getUserFullInfo").where({{"user_id", kAnn}}).answer(userFullInfo("Hi"));
  // The new answer is scripted before this click, because the details are read again as soon as
  // the confirmed request succeeds.
  page->row("allow_free_messages")->click();
  w.settle();
  ASSERT_NE(w.topDialog(), nullptr);
  w.topDialog()->findChild<QPushButton*>("confirm")->click();
  w.settle();
  EXPECT_EQ(standIn.requests(0, "allowUnpaidMessagesFromUser").size(), 1u);
  EXPECT_FALSE(page->shownRows().contains("allow_free_messages"));
  // Saved Messages: none of them.
  ChatInfoScreen* saved = w.open(kSaved);
  for (const char* key : {"allow_free_messages", "paid_revenue_from", "birthday_suggest"}) {
    EXPECT_FALSE(saved->shownRows().contains(key)) << key;
  }
}

}  // namespace
}  // namespace norvel::testing
