#include "app/features/profile/chat_info_screen.h"
#include "app/widgets/settings_row.h"
#include "profile_window.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace norvel::testing {
namespace {

using namespace profile_fixture;

TEST(ChatInfoScreen, ShowsTheButtonsAndRowsOfEachChatKind) {
  struct Case {
    const char* what;
    std::int64_t chatId;
    QStringList actions;
    QStringList rows;
  };
  const Case cases[] = {
      {"user", kAnnChat, {"message", "mute_short", "call", "video"},
       {"mobile", "about", "birthday", "user_note", "delete_contact", "start_secret_chat", "block", "local_name"}},
      {"secret chat", kSecretChat, {"message", "mute_short", "call", "video"},
       {"mobile", "about", "birthday", "user_note", "delete_contact", "block", "encryption_key", "local_name"}},
      {"bot", kBotChat, {"message", "mute_short"}, {"about", "username", "add_contact", "block", "local_name"}},
      {"saved messages", kSaved, {"message", "mute_short"}, {"mobile"}},
      {"member group", kGroupChat, {"message", "mute_short", "leave"},
       {"about", "invite_link", "chat_translatable", "local_name", "report", "leave_group"}},
      {"channel not joined", kChannelChat, {"message", "mute_short"},
       {"about", "username", "chat_translatable", "local_name", "report"}},
  };
  for (const Case& c : cases) {
    ProfileWindow w;
    ChatInfoScreen* page = w.open(c.chatId);
    EXPECT_EQ(page->shownActions(), c.actions) << c.what;
    EXPECT_EQ(page->shownRows(), c.rows) << c.what;
  }
}

TEST(ChatInfoScreen, ShowsTheDetailsRowsWithTheirTexts) {
  ProfileWindow w;
  ChatInfoScreen* page = w.open(kAnnChat);
  EXPECT_EQ(page->row("mobile")->title(), "+998907654321");
  EXPECT_EQ(page->row("about")->title(), "Hi");
  EXPECT_EQ(page->row("about")->subtitle(), w.t(u"bio"));
  EXPECT_EQ(page->row("birthday")->title(), "1 Mar");
  ChatInfoScreen* bot = w.open(kBotChat);
  // A bot without a bio shows its description, still under "bio".
  EXPECT_EQ(bot->row("about")->title(), "I help");
  EXPECT_EQ(bot->row("about")->subtitle(), w.t(u"bio"));
  EXPECT_EQ(bot->row("username")->title(), "@helper_bot");
  ChatInfoScreen* group = w.open(kGroupChat);
  EXPECT_EQ(group->row("about")->subtitle(), w.t(u"description"));
  EXPECT_EQ(group->row("invite_link")->title(), "https://t.me/+abc");
  ChatInfoScreen* channel = w.open(kChannelChat);
  EXPECT_EQ(channel->row("leave_group")->isHidden(), true);
}

TEST(ChatInfoScreen, AFailedMemberListLeavesThePageAndIsLogged) {
  LogLines log;
  ProfileWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("getSupergroupMembers").fail(400, "CHAT_ADMIN_REQUIRED");
  ChatInfoScreen* page = w.open(kSupergroupChat);
  EXPECT_TRUE(log.has("members failed: "));
  EXPECT_TRUE(page->shownRows().contains("about"));
  EXPECT_FALSE(page->shownRows().contains("details_error"));
  const auto full = standIn.requests(0, "getSupergroupFullInfo");
  const auto members = standIn.requests(0, "getSupergroupMembers");
  ASSERT_EQ(full.size(), 1u);
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0].request["supergroup_id"], kSupergroup);
  EXPECT_EQ(members[0].request["filter"]["@type"], "supergroupMembersFilterRecent");
  EXPECT_EQ(members[0].request["offset"], 0);
  EXPECT_EQ(members[0].request["limit"], 200);
}

TEST(ChatInfoScreen, NeverAsksForTheMembersOfAChannel) {
  ProfileWindow w;
  w.open(kChannelChat);
  EXPECT_EQ(test::StandInAccounts::standIn().requests(0, "getSupergroupFullInfo").size(), 1u);
  EXPECT_TRUE(test::StandInAccounts::standIn().requests(0, "getSupergroupMembers").empty());
}

TEST(ChatInfoScreen, FailedDetailsShowAnErrorRowThatRetries) {
  ProfileWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("getUserFullInfo").where({{"user_id", kBot}}).fail(500, "INTERNAL").once();
  ChatInfoScreen* page = w.open(kBotChat);
  ASSERT_TRUE(page->shownRows().contains("details_error"));
  EXPECT_FALSE(page->shownRows().contains("about"));
  EXPECT_EQ(page->row("details_error")->subtitle(), w.t(u"retry"));
  EXPECT_FALSE(page->row("details_error")->title().isEmpty());
  QTest::mouseClick(page->row("details_error"), Qt::LeftButton);
  w.settle();
  EXPECT_FALSE(page->shownRows().contains("details_error"));
  EXPECT_EQ(page->row("about")->title(), "I help");
}

TEST(ChatInfoScreen, AFailedLeaveKeepsTheScreenAndShowsTheError) {
  ProfileWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("leaveChat").fail(400, "CHANNEL_PRIVATE");
  ChatInfoScreen* page = w.open(kGroupChat);
  QPointer<QWidget> alive(page);
  page->action("leave")->click();
  w.settle();
  QWidget* dialog = w.topDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->findChild<QPushButton*>("confirm")->click();
  w.settle();
  ASSERT_EQ(standIn.requests(0, "leaveChat").size(), 1u);
  ASSERT_TRUE(alive);
  EXPECT_EQ(w.navigator->top(), page);
  EXPECT_FALSE(w.snacks->currentText().isEmpty());
}

TEST(ChatInfoScreen, ASuccessfulLeaveGoesBackToTheFirstPage) {
  ProfileWindow w;
  test::StandInAccounts::standIn().on("leaveChat").answer(si::ok());
  test::StandInAccounts::standIn().on("deleteChatHistory").answer(si::ok());
  ChatInfoScreen* page = w.open(kGroupChat);
  page->action("leave")->click();
  w.settle();
  ASSERT_NE(w.topDialog(), nullptr);
  w.topDialog()->findChild<QPushButton*>("confirm")->click();
  w.settle();
  EXPECT_EQ(test::StandInAccounts::standIn().requests(0, "leaveChat").size(), 1u);
  EXPECT_EQ(w.navigator->depth(), 0);
}

TEST(ChatInfoScreen, DeleteContactShowsAMarkupTitleLiterally) {
  ProfileWindow w({.annFirstName = "<b>x</b>"});
  ChatInfoScreen* page = w.open(kAnnChat);
  QTest::mouseClick(page->row("delete_contact"), Qt::LeftButton);
  w.settle();
  QWidget* dialog = w.topDialog();
  ASSERT_NE(dialog, nullptr);
  auto* body = dialog->findChild<QLabel*>("body");
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->text(), "<b>x</b>");
  EXPECT_EQ(body->textFormat(), Qt::PlainText);
  dialog->findChild<QPushButton*>("confirm")->click();
  w.settle();
  const auto removed = test::StandInAccounts::standIn().requests(0, "removeContacts");
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].request["user_ids"], Json::array({kAnn}));
}

TEST(ChatInfoScreen, AnOrdinaryUsernameOpensNothingAndShowsNoError) {
  ProfileWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("getCollectibleItemInfo").fail(400, "USERNAME_NOT_COLLECTIBLE").once();
  ChatInfoScreen* page = w.open(kChannelChat);
  QTest::mouseClick(page->row("username"), Qt::LeftButton);
  w.settle();
  ASSERT_EQ(standIn.requests(0, "getCollectibleItemInfo").size(), 1u);
  EXPECT_EQ(w.topDialog(), nullptr);
  EXPECT_TRUE(w.snacks->currentText().isEmpty());
  // Any other refusal is still shown.
  standIn.on("getCollectibleItemInfo").fail(500, "INTERNAL").once();
  QTest::mouseClick(page->row("username"), Qt::LeftButton);
  w.settle();
  EXPECT_FALSE(w.snacks->currentText().isEmpty());
}

TEST(ChatInfoScreen, MuteAndBlockSendTheirRequests) {
  ProfileWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  ChatInfoScreen* page = w.open(kAnnChat);
  page->action("mute")->click();
  w.settle();
  const auto mutes = standIn.requests(0, "setChatNotificationSettings");
  ASSERT_EQ(mutes.size(), 1u);
  EXPECT_EQ(mutes[0].request["notification_settings"]["mute_for"], 2147483647);
  QTest::mouseClick(page->row("block"), Qt::LeftButton);
  w.settle();
  const auto blocks = standIn.requests(0, "setMessageSenderBlockList");
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].request["sender_id"]["user_id"], kAnn);
  EXPECT_EQ(blocks[0].request["block_list"]["@type"], "blockListMain");
}

TEST(BirthdayText, CountsTheAgeFromTheBirthdayOn) {
  const Strings en(QStringLiteral("en"));
  struct Case {
    td_api::Birthdate birthdate;
    QDate today;
    const char* text;
  };
  const Case cases[] = {
      {td_api::Birthdate(1, 3, 0), QDate(2026, 12, 16), "1 Mar"},
      {td_api::Birthdate(16, 12, 1990), QDate(2026, 12, 16), "16 Dec 1990 (36 years old)"},
      {td_api::Birthdate(17, 12, 1990), QDate(2026, 12, 16), "17 Dec 1990 (35 years old)"},
      {td_api::Birthdate(1, 1, 2000), QDate(2026, 12, 16), "1 Jan 2000 (26 years old)"},
  };
  for (const Case& c : cases) {
    const QString text = birthdayText(c.birthdate, en, c.today);
    EXPECT_TRUE(text.startsWith(QString::fromLatin1(c.text).section(' ', 0, 2))) << text.toStdString();
    if (c.birthdate.year > 0) {
      const QString age = QString::fromLatin1(c.text).section('(', 1).section(' ', 0, 0);
      EXPECT_TRUE(text.contains(en.t(u"years_old", {{QStringLiteral("n"), age}}))) << text.toStdString();
    } else {
      EXPECT_FALSE(text.contains('(')) << text.toStdString();
    }
  }
}

}  // namespace
}  // namespace norvel::testing

namespace norvel::testing {
namespace {

using namespace profile_fixture;

// The pages as a person sees them, in every language and theme, narrow and wide: the header's
// buttons share the row equally and stay inside it, and the title stays inside the page.
TEST(ChatInfoScreenPictures, HeaderButtonsShareTheRowInEveryLanguageAndWidth) {
  for (const char* language : {"uz", "ru", "en"}) {
    for (bool dark : {false, true}) {
      for (QSize size : {QSize(420, 900), QSize(1280, 900)}) {
        for (std::int64_t chatId : {kAnnChat, kBotChat, kGroupChat, kChannelChat}) {
          ProfileWindow w({.language = language, .dark = dark, .size = size});
          ChatInfoScreen* page = w.open(chatId);
          const QString name = QStringLiteral("profile_%1_%2_%3_%4")
                                   .arg(language, dark ? "dark" : "light")
                                   .arg(size.width())
                                   .arg(chatId);
          renderPng(w.window.get(), size, name);
          SCOPED_TRACE(name.toStdString());
          int width = -1;
          for (const QString& key : {"message", "mute", "call", "video", "leave"}) {
            QToolButton* button = page->action(key);
            if (button->isHidden()) continue;
            if (width < 0) width = button->width();
            EXPECT_LE(std::abs(button->width() - width), 1) << key.toStdString();
            EXPECT_LE(QFontMetrics(button->font()).horizontalAdvance(button->text()), button->width())
                << key.toStdString();
            EXPECT_LE(button->mapTo(page, QPoint(button->width(), 0)).x(), page->width());
          }
          auto* title = page->findChild<QLabel*>("title");
          ASSERT_NE(title, nullptr);
          EXPECT_LE(title->mapTo(page, QPoint(title->width(), 0)).x(), page->width());
        }
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing

namespace norvel::testing {
namespace {

using namespace profile_fixture;

// A bot's profile carries the bot's extras on a card of their own; nobody else's does.
TEST(ChatInfoScreen, OnlyABotsProfileShowsTheBotCard) {
  for (const std::int64_t chatId : {kBotChat, kAnnChat, kSaved, kGroupChat}) {
    ProfileWindow w;
    ChatInfoScreen* page = w.open(chatId);
    auto* card = page->findChild<QWidget*>(QStringLiteral("bot_card"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(!card->isHidden(), chatId == kBotChat) << chatId;
    if (chatId != kBotChat) continue;
    // The bot's full information has bot information: the emoji status switch, nothing more.
    auto* emoji = card->findChild<SettingsRow*>(QStringLiteral("bot_emoji_status_access"));
    ASSERT_NE(emoji, nullptr);
    EXPECT_FALSE(emoji->isHidden());
    EXPECT_TRUE(card->findChild<SettingsRow*>(QStringLiteral("bot_open_app"))->isHidden());
  }
}

}  // namespace
}  // namespace norvel::testing
