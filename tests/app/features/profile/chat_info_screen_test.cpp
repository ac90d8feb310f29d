#include "app/features/profile/chat_info_screen.h"

#include "app/routes/profile.h"
#include "app/widgets/destinations.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/widget_search.h"
#include "profile_window.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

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
  // QStringList compares length and order too, so a row that is added, lost or moved fails its
  // case. A new row on the screen therefore needs an entry here for each kind of chat that shows
  // it.
  const Case cases[] = {
      {"user",
       kAnnChat,
       {"message", "mute_short", "call", "video"},
       {"mobile", "about", "birthday", "user_note", "personal_photo_set", "photo_suggest", "delete_contact",
        "start_secret_chat", "block", "local_name"}},
      {"secret chat",
       kSecretChat,
       {"message", "mute_short", "call", "video"},
       {"mobile", "about", "birthday", "user_note", "personal_photo_set", "photo_suggest", "delete_contact", "block",
        "encryption_key", "local_name"}},
      {"bot", kBotChat, {"message", "mute_short"}, {"about", "username", "add_contact", "block", "local_name"}},
      {"saved messages", kSaved, {"message", "mute_short"}, {"mobile"}},
      {"member group",
       kGroupChat,
       {"message", "mute_short", "leave"},
       {"about", "invite_link", "chat_translatable", "local_name", "report", "leave_group"}},
      {"channel not joined",
       kChannelChat,
       {"message", "mute_short"},
       {"about", "username", "chat_translatable", "local_name", "report"}},
  };
  for (const Case& c : cases) {
    // A new window for each case keeps the pages and state of one chat kind out of the next.
    ProfileWindow w;
    ChatInfoScreen* page = w.open(c.chatId);
    EXPECT_EQ(page->shownActions(), c.actions) << c.what;
    EXPECT_EQ(page->shownRows(), c.rows) << c.what;
  }
}

TEST(ChatInfoScreen, ShowsTheDetailsRowsWithTheirTexts) {
  ProfileWindow w;
  ChatInfoScreen* page = w.open(kAnnChat);
  EXPECT_EQ(page->row("mobile")->title(), "+998 90 765 43 21");
  EXPECT_EQ(page->row("about")->title(), "Hi");
  EXPECT_EQ(page->row("about")->subtitle(), w.t(u"bio"));
  EXPECT_EQ(page->row("birthday")->title(), "Mar 1");
  // Opens on top of Ann's page in the same window; the earlier pointer is not used again.
  ChatInfoScreen* bot = w.open(kBotChat);
  // A bot without a bio shows its description, still under "bio".
  EXPECT_EQ(bot->row("about")->title(), "I help");
  EXPECT_EQ(bot->row("about")->subtitle(), w.t(u"bio"));
  EXPECT_EQ(bot->row("username")->title(), "@helper_bot");
  ChatInfoScreen* group = w.open(kGroupChat);
  EXPECT_EQ(group->row("about")->subtitle(), w.t(u"description"));
  EXPECT_EQ(group->row("invite_link")->title(), "https://t.me/+abc");
  ChatInfoScreen* channel = w.open(kChannelChat);
  // The row is built but hidden in a channel the user has not joined, so row() still finds it
  // while shownRows() leaves it out.
  EXPECT_EQ(channel->row("leave_group")->isHidden(), true);
}

// A right click (the desktop's long press) on a value row copies what the row stands for with
// the toast "copied"; the username and the invite link are links, first offered for copying or
// sharing; the birthday copies nothing.
TEST(ChatInfoScreen, AHoldCopiesTheValueAndOffersLinksForSharing) {
  const struct {
    std::int64_t chat;
    const char* row;
    bool link;
    // Empty means that nothing may be copied and no toast may appear.
    QString copied;
  } cases[] = {
      {kAnnChat, "mobile", false, "+998 90 765 43 21"},
      {kAnnChat, "about", false, "Hi"},
      {kAnnChat, "birthday", false, ""},
      {kBotChat, "username", true, "https://t.me/helper_bot"},
      {kGroupChat, "invite_link", true, "https://t.me/+abc"},
  };
  for (const auto& c : cases) {
    ProfileWindow w;
    ChatInfoScreen* page = w.open(c.chat);
    // The clipboard is shared by the whole process. Without clearing it, the birthday case would
    // still find "Hi" from the case before and fail.
    QApplication::clipboard()->clear();
    // The event carries the same point twice, in the row's own coordinates and in global ones, as
    // a real right click does.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(10, 10), page->row(c.row)->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(page->row(c.row), &menu);
    w.settle();
    // A link must not reach the clipboard by itself: the dialog comes first, and its first option
    // does the copying. Plain values are copied at once without a dialog.
    if (c.link) {
      QWidget* offer = w.topDialog();
      ASSERT_NE(offer, nullptr) << c.row;
      auto* copy = offer->findChild<QAbstractButton*>("option0");
      ASSERT_NE(copy, nullptr);
      EXPECT_EQ(copy->text(), w.t(u"copy_link"));
      EXPECT_EQ(offer->findChild<QAbstractButton*>("option1")->text(), w.t(u"share"));
      copy->click();
      w.settle();
    } else {
      EXPECT_EQ(w.topDialog(), nullptr) << c.row;
    }
    // The copied username is the full link, although the row itself shows "@helper_bot".
    EXPECT_EQ(QApplication::clipboard()->text(), c.copied) << c.row;
    EXPECT_EQ(w.snacks->currentText(), c.copied.isEmpty() ? QString() : w.t(u"copied")) << c.row;
  }
}

// A destination that records what it was opened with and shows an empty page.
template <typename Route>
struct RecordedOpens {
  // Held by shared pointer so that the route override and the test see the same list.
  std::shared_ptr<std::vector<Route>> opened = std::make_shared<std::vector<Route>>();
  Override destination() const {
    // Captures a copy of the pointer rather than this, so the override stays valid even if it
    // outlives the struct that made it.
    return overrideRoute<Route>([opened = opened](const RouteRequest<Route>& request) -> QWidget* {
      opened->push_back(request.route);
      return new QWidget;
    });
  }
};

// Builds the photo part of an updateChatPhoto. The two sizes need file ids of their own, and each
// chat in the test uses a different pair.
Json chatPhoto(std::int32_t smallId, std::int32_t bigId) {
  return {{"@type", "chatPhotoInfo"},
          {"small", si::file({.id = smallId, .size = 100})},
          {"big", si::file({.id = bigId, .size = 1000})},
          {"minithumbnail", nullptr},
          {"has_animation", false},
          {"is_personal", false}};
}

TEST(ChatInfoScreen, TheAvatarOpensTheUsersPhotosOrTheChatPhoto) {
  RecordedOpens<routes::profile::Photos> photos;
  ProfileWindow w({.overrides = {photos.destination()}});
  ChatInfoScreen* group = w.open(kGroupChat);
  // Without a photo a tap does nothing.
  group->openAvatar();
  w.settle();
  // The group page is still on top, so the tap without a photo opened nothing.
  EXPECT_EQ(w.navigator->top(), group);
  // The photos arrive while the group page is already open, so the second tap also shows that the
  // open page follows the update.
  test::StandInAccounts::apply(
      *w.account, Json{{"@type", "updateChatPhoto"}, {"chat_id", kGroupChat}, {"photo", chatPhoto(31, 32)}});
  test::StandInAccounts::apply(*w.account,
                               Json{{"@type", "updateChatPhoto"}, {"chat_id", kAnnChat}, {"photo", chatPhoto(41, 42)}});
  w.settle();
  group->openAvatar();
  w.settle();
  ASSERT_NE(w.navigator->top(), group);
  EXPECT_EQ(w.navigator->top()->objectName(), "photoViewer");
  // A group's photo goes to the viewer and must not pass through the route for a user's photos.
  EXPECT_TRUE(photos.opened->empty());
  // Closes the viewer so that Ann's page opens above the group page and not above the viewer.
  w.navigator->maybePop();
  w.settle();
  ChatInfoScreen* ann = w.open(kAnnChat);
  // Clicks the avatar widget itself, which also covers the path from the mouse to openAvatar()'s
  // result.
  QTest::mouseClick(ann->findChild<QWidget*>("avatar"), Qt::LeftButton);
  w.settle();
  ASSERT_EQ(photos.opened->size(), 1u);
  EXPECT_EQ(photos.opened->front().user, UserId(kAnn));
  EXPECT_EQ(photos.opened->front().chat, ChatId(kAnnChat));
}

TEST(ChatInfoScreen, TheEditButtonIsAnAdministratorsOfAGroupOnly) {
  RecordedOpens<routes::profile::EditChat> edits;
  ProfileWindow w({.overrides = {edits.destination()}});
  EXPECT_TRUE(w.open(kGroupChat)->editButton()->isHidden()) << "a plain member";
  EXPECT_TRUE(w.open(kAnnChat)->editButton()->isHidden()) << "a person's profile";
  // Makes the user the group's creator. The page is then opened anew, so this covers the status at
  // opening and not a change under an open page.
  test::StandInAccounts::apply(
      *w.account, Json{{"@type", "updateBasicGroup"},
                       {"basic_group", basicGroupJson(kBasicGroup, memberStatus("chatMemberStatusCreator"))}});
  ChatInfoScreen* owned = w.open(kGroupChat);
  ASSERT_FALSE(owned->editButton()->isHidden());
  owned->editButton()->click();
  w.settle();
  ASSERT_EQ(edits.opened->size(), 1u);
  EXPECT_EQ(edits.opened->front().chat, ChatId(kGroupChat));
}

// Finds a button by the text it shows, so callers pass the translated string. Returns nullptr when
// no button matches, and the first match when several do.
QPushButton* buttonWithText(QWidget* dialog, const QString& text) {
  for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
    if (button->text() == text) return button;
  }
  return nullptr;
}

// The note is saved as plain trimmed text and the details are read again, also after a
// refused save, so the row never shows a note TDLib does not hold.
TEST(UserNoteTile, SavesTheTrimmedNoteAndReadsTheDetailsAgainWhateverTheOutcome) {
  ProfileWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  ChatInfoScreen* page = w.open(kAnnChat);
  EXPECT_EQ(page->row("user_note")->title(), w.t(u"user_note_add"));
  // Opening the page has already read the details, so later counts are measured from here.
  const std::size_t fetched = standIn.requests(0, "getUserFullInfo").size();
  // The order matters: the saved pass leaves "likes tea" in the details, and the refused pass then
  // checks that the row still shows it. The request log runs on across both passes.
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "refused" : "saved");
    if (refused) {
      standIn.on("setUserNote").fail(400, "NOTE_TOO_LONG");
    } else {
      // Good for one save, since the second pass needs a refusal.
      standIn.on("setUserNote").answer({{"@type", "ok"}}).once();
      // From now on the details hold the note. The row's new title can come from this second read,
      // which is why the count of reads is checked as well as the text.
      Json full = userFullInfo("Hi");
      full["note"] = si::formattedText("likes tea");
      standIn.on("getUserFullInfo").where({{"user_id", kAnn}}).answer(full);
    }
    page->row("user_note")->click();
    w.settle();
    QWidget* dialog = w.topDialog();
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<QPlainTextEdit*>("field");
    ASSERT_NE(field, nullptr);
    // Spaces at both ends and a newline, none of which may reach the request.
    field->setPlainText("  likes tea \n");
    buttonWithText(dialog, w.t(u"ok"))->click();
    w.settle();
    const auto saved = standIn.requests(0, "setUserNote");
    // One save after the first pass and two after the second, because the log is not emptied
    // between them.
    ASSERT_EQ(saved.size(), refused ? 2u : 1u);
    EXPECT_EQ(saved.back().request["user_id"], kAnn);
    EXPECT_EQ(saved.back().request["note"]["text"], "likes tea");
    EXPECT_TRUE(saved.back().request["note"]["entities"].empty());
    // Each pass adds one read, the refused one included: fetched + 1, then fetched + 2.
    EXPECT_EQ(standIn.requests(0, "getUserFullInfo").size(), fetched + (refused ? 2 : 1));
    EXPECT_EQ(page->row("user_note")->title(), "likes tea");
    EXPECT_EQ(page->row("user_note")->subtitle(), w.t(u"user_note"));
  }
  EXPECT_FALSE(w.snacks->currentText().isEmpty()) << "the refusal is shown";
}

TEST(TranslatableTile, FollowsTheChatAndShowsItsValueAgainAfterARefusal) {
  ProfileWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  ChatInfoScreen* page = w.open(kGroupChat);
  SettingsRow* tile = page->row("chat_translatable");
  ASSERT_FALSE(tile->isHidden());
  EXPECT_FALSE(tile->isOn());
  // The refusal is scripted for one request. The tile starts off, so the click asks for true, and
  // the refusal has to bring it back to off.
  standIn.on("toggleChatIsTranslatable").fail(400, "CHAT_NOT_MODIFIED").once();
  tile->click();
  w.settle();
  ASSERT_EQ(standIn.requests(0, "toggleChatIsTranslatable").size(), 1u);
  EXPECT_EQ(standIn.requests(0, "toggleChatIsTranslatable")[0].request["is_translatable"], true);
  EXPECT_FALSE(tile->isOn()) << "refused: the chat's value";
  // TDLib reports the change, from this device or another: the switch follows.
  test::StandInAccounts::apply(
      *w.account, Json{{"@type", "updateChatIsTranslatable"}, {"chat_id", kGroupChat}, {"is_translatable", true}});
  w.settle();
  EXPECT_TRUE(tile->isOn());
}

TEST(ChatInfoScreen, AFailedMemberListLeavesThePageAndIsLogged) {
  // Has to exist before the page opens, because the failure is logged while the page loads.
  LogLines log;
  ProfileWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("getSupergroupMembers").fail(400, "CHAT_ADMIN_REQUIRED");
  ChatInfoScreen* page = w.open(kSupergroupChat);
  EXPECT_TRUE(log.has("members failed: "));
  EXPECT_TRUE(page->shownRows().contains("about"));
  // The error row stands for failed details. Here the details arrived and the member list alone
  // failed, so the page keeps its rows.
  EXPECT_FALSE(page->shownRows().contains("details_error"));
  const auto full = standIn.requests(0, "getSupergroupFullInfo");
  const auto members = standIn.requests(0, "getSupergroupMembers");
  // One request of each kind: the failed member list is not asked for again by itself.
  ASSERT_EQ(full.size(), 1u);
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0].request["supergroup_id"], kSupergroup);
  EXPECT_EQ(members[0].request["filter"]["@type"], "supergroupMembersFilterRecent");
  // A single page of up to 200 members, read from the start of the list.
  EXPECT_EQ(members[0].request["offset"], 0);
  EXPECT_EQ(members[0].request["limit"], 200);
}

TEST(ChatInfoScreen, NeverAsksForTheMembersOfAChannel) {
  ProfileWindow w;
  w.open(kChannelChat);
  // TDLib keeps channels as supergroups, so the details come from the same request as a group's;
  // the request for members is what has to be left out.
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
  // The error row is itself the retry button.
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
  // Becomes null if the page is deleted, so the test can tell a page that was kept from a dangling
  // pointer before it uses the page again.
  QPointer<QWidget> alive(page);
  page->action("leave")->click();
  w.settle();
  QWidget* dialog = w.topDialog();
  ASSERT_NE(dialog, nullptr);
  // The request goes out after this confirmation, not on the first click.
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
  // Given an answer as well, though the test counts leaveChat alone.
  test::StandInAccounts::standIn().on("deleteChatHistory").answer(si::ok());
  ChatInfoScreen* page = w.open(kGroupChat);
  page->action("leave")->click();
  w.settle();
  ASSERT_NE(w.topDialog(), nullptr);
  w.topDialog()->findChild<QPushButton*>("confirm")->click();
  w.settle();
  EXPECT_EQ(test::StandInAccounts::standIn().requests(0, "leaveChat").size(), 1u);
  // Depth 0 means that no page is left above the first one. The page pointer must not be used from
  // here on.
  EXPECT_EQ(w.navigator->depth(), 0);
}

TEST(ChatInfoScreen, DeleteContactShowsAMarkupTitleLiterally) {
  // A first name that would turn bold if a label took it for markup.
  ProfileWindow w({.annFirstName = "<b>x</b>"});
  ChatInfoScreen* page = w.open(kAnnChat);
  QTest::mouseClick(page->row("delete_contact"), Qt::LeftButton);
  w.settle();
  QWidget* dialog = w.topDialog();
  ASSERT_NE(dialog, nullptr);
  auto* body = dialog->findChild<QLabel*>("body");
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->text(), "<b>x</b>");
  // The text alone proves little, since QLabel::text() returns the source string in either format.
  // With the default automatic format the label would draw a bold x, so the format is checked too.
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
  // This refusal is the normal reply for a username that is not a collectible, so it must stay
  // silent. It is scripted once to leave room for the different error below.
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
  // The button is found under "mute", although shownActions() lists it as "mute_short".
  page->action("mute")->click();
  w.settle();
  const auto mutes = standIn.requests(0, "setChatNotificationSettings");
  ASSERT_EQ(mutes.size(), 1u);
  // The largest signed 32-bit value, so the mute is as long as the field can express.
  EXPECT_EQ(mutes[0].request["notification_settings"]["mute_for"], 2147483647);
  QTest::mouseClick(page->row("block"), Qt::LeftButton);
  w.settle();
  const auto blocks = standIn.requests(0, "setMessageSenderBlockList");
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].request["sender_id"]["user_id"], kAnn);
  EXPECT_EQ(blocks[0].request["block_list"]["@type"], "blockListMain");
}

TEST(BirthdayText, CountsTheAgeFromTheBirthdayOnInTheLanguagesOwnDateOrder) {
  struct Case {
    const char* language;
    // The order is day, month, year, and year 0 means that no year was given. QDate takes year,
    // month, day.
    td_api::Birthdate birthdate;
    // A fixed day instead of the current one, so the ages do not change as time passes.
    QDate today;
    int age;  // -1: no year
    const char* date;
  };
  // On 16 December 2026 someone born on 16 December 1990 is already 36, while someone born a day
  // later in that month is still 35. A birthday on 29 February has not been reached on 28
  // February, so 1996 gives 29 and not 30.
  const Case cases[] = {
      {"en", td_api::Birthdate(1, 3, 0), QDate(2026, 12, 16), -1, "Mar 1"},
      {"en", td_api::Birthdate(16, 12, 1990), QDate(2026, 12, 16), 36, "Dec 16, 1990"},
      {"en", td_api::Birthdate(17, 12, 1990), QDate(2026, 12, 16), 35, "Dec 17, 1990"},
      {"en", td_api::Birthdate(29, 2, 1996), QDate(2026, 2, 28), 29, "Feb 29, 1996"},
      {"ru", td_api::Birthdate(1, 1, 2000), QDate(2026, 12, 16), 26, "1 янв. 2000\u202fг."},
      {"ru", td_api::Birthdate(5, 7, 0), QDate(2026, 12, 16), -1, "5 июл."},
  };
  for (const Case& c : cases) {
    const Strings strings(QString::fromLatin1(c.language));
    // The dates hold Cyrillic letters and a narrow no-break space (U+202F), so they are read as
    // UTF-8.
    const QString date = QString::fromUtf8(c.date);
    // Without a year the expected text is the bare date; with one the translated age follows in
    // brackets.
    const QString expected =
        c.age < 0 ? date : date + " (" + strings.t(u"years_old", {{QStringLiteral("n"), QString::number(c.age)}}) + ")";
    EXPECT_EQ(birthdayText(c.birthdate, strings, c.today), expected) << c.language << " " << c.date;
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
          // Stays -1 until the first visible button sets the width that the others are compared
          // with.
          int width = -1;
          for (const char* key : {"message", "mute", "call", "video", "leave"}) {
            QToolButton* button = page->action(key);
            // Chat kinds show different buttons, and a hidden one gets no share of the row, so its
            // width means nothing.
            if (button->isHidden()) continue;
            if (width < 0) width = button->width();
            // Whole pixels do not always divide evenly: 100 pixels for three buttons give 33, 33
            // and 34.
            EXPECT_LE(std::abs(button->width() - width), 1) << key;
            // Measures the label in the button's own font, so a long translation that would be cut
            // off fails here.
            EXPECT_LE(QFontMetrics(button->font()).horizontalAdvance(button->text()), button->width()) << key;
            // Moves the button's right edge into page coordinates, since its own geometry is
            // relative to its parent.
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
    // The card exists on each of these profiles and is merely hidden, so the check below is on
    // visibility.
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(!card->isHidden(), chatId == kBotChat) << chatId;
    if (chatId != kBotChat) continue;
    // The bot's full information has bot information: the emoji status switch, nothing more.
    auto* emoji = widgetOfType<SettingsRow>(card, QStringLiteral("bot_emoji_status_access"));
    ASSERT_NE(emoji, nullptr);
    EXPECT_FALSE(emoji->isHidden());
    // The row for opening an app is built too, but stays hidden for this bot.
    EXPECT_TRUE(widgetOfType<SettingsRow>(card, QStringLiteral("bot_open_app"))->isHidden());
  }
}

}  // namespace
}  // namespace norvel::testing
