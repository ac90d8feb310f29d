#include "app/features/profile/profile_actions.h"

#include "app/features/profile/public_link_checks.h"
#include "profile_window.h"
#include "support/render_png.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

using namespace profile_fixture;

// A byte gives four values from 0 to 3, two bits each, starting at the lowest. 0xE4 is 11 10 01 00
// in binary and reads 0, 1, 2, 3; 0x1b is 00 01 10 11 and reads 3, 2, 1, 0.
TEST(SecretKeyPixels, ReadsFourCellsPerByteFromTheLowBitsUp) {
  EXPECT_EQ(secretKeyPixels(QByteArray(1, char(0xE4))), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(secretKeyPixels(QByteArray::fromHex("1b")), (std::vector<int>{3, 2, 1, 0}));
  // 36 bytes are exactly enough, as 36 x 4 = 144 cells. The 40 bytes below would give 160, and the
  // surplus is cut.
  EXPECT_EQ(secretKeyPixels(QByteArray(36, char(0xFF))).size(), 144u);
  // Longer hashes still give one 12 x 12 picture.
  EXPECT_EQ(secretKeyPixels(QByteArray(40, char(0))).size(), 144u);
  // An empty key gives no cells, not a blank picture.
  EXPECT_TRUE(secretKeyPixels(QByteArray()).empty());
}

TEST(SecretKeyHexLines, ShowsAtMost32BytesInLinesOfEight) {
  QByteArray key;
  // 35 bytes are three more than are shown. Four lines of eight end at 1f, which is byte 31, and
  // the bytes 20 to 22 are dropped.
  for (int i = 0; i < 35; ++i) key.append(char(i));
  const QStringList lines = secretKeyHexLines(key);
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[0], "00 01 02 03 04 05 06 07");
  EXPECT_EQ(lines[3], "18 19 1a 1b 1c 1d 1e 1f");
  // A short key gives one shorter line, without padding or a trailing space.
  EXPECT_EQ(secretKeyHexLines(QByteArray::fromHex("0a0bff")), QStringList{"0a 0b ff"});
}

TEST(ShowSecretChatKey, AShortHashHasNoPictureButItsHexAndTexts) {
  ProfileWindow w;
  QByteArray key;
  // One byte short of the 36 that fill the 12 x 12 picture, yet more than the 32 that the hex text
  // shows.
  for (int i = 0; i < 35; ++i) key.append(char(0xE4));
  // TDLib's JSON carries bytes as base64, so the raw key is encoded for the answer.
  test::StandInAccounts::standIn()
      .on("getSecretChat")
      .answer({{"@type", "secretChat"},
               {"id", kSecretId},
               {"user_id", kAnn},
               {"state", {{"@type", "secretChatStateReady"}}},
               {"is_outbound", true},
               {"key_hash", key.toBase64().toStdString()},
               {"layer", 144}});
  auto* home = w.navigator->top();
  start(showSecretChatKey(home, w.account, kSecretId));
  w.settle();
  QWidget* dialog = w.topDialog();
  ASSERT_NE(dialog, nullptr);
  // An incomplete picture is left out entirely; the widget is missing, not empty.
  EXPECT_EQ(dialog->findChild<QWidget*>("key_picture"), nullptr);
  ASSERT_NE(dialog->findChild<QLabel*>("key_hex"), nullptr);
  // 32 bytes in lines of eight make four lines, hence three line breaks.
  EXPECT_EQ(dialog->findChild<QLabel*>("key_hex")->text().count('\n'), 3);
  EXPECT_EQ(dialog->findChild<QLabel*>("key_hint")->text(), w.t(u"encryption_key_hint").replace("{name}", "Ann"));
  EXPECT_EQ(dialog->findChild<QLabel*>("key_layer")->text(), "Layer 144");
}

TEST(ConfirmLeaveChat, ACreatorWhoseNextOwnerIsUnknownGetsThePlainQuestion) {
  // Declared ahead of the window, so it is already listening when the action logs the failure.
  LogLines log;
  ProfileWindow w;
  test::StandInAccounts::apply(
      *w.account, Json{{"@type", "updateBasicGroup"},
                       {"basic_group", basicGroupJson(kBasicGroup, memberStatus("chatMemberStatusCreator"))}});
  // Failing to learn the next owner must not keep the creator from leaving: the error goes to the
  // log, and the question is asked without the extra sentence.
  test::StandInAccounts::standIn().on("getChatOwnerAfterLeaving").fail(400, "USER_NOT_FOUND");
  auto answer = start(confirmLeaveChat(w.navigator->top(), w.account, w.account->chats.value(kGroupChat)));
  w.settle();
  ASSERT_EQ(test::StandInAccounts::standIn().requests(0, "getChatOwnerAfterLeaving").size(), 1u);
  EXPECT_TRUE(log.has("owner after leaving: "));
  QWidget* dialog = w.topDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->findChild<QLabel*>("body")->text(), w.t(u"leave_confirm"));
  dialog->findChild<QPushButton*>("confirm")->click();
  w.settle();
  // The action ends only with the user's answer; a confirmed question gives true.
  ASSERT_TRUE(answer->done);
  EXPECT_TRUE(*answer->value);
}

TEST(ConfirmLeaveChat, ACreatorIsToldWhoOwnsTheChatNext) {
  ProfileWindow w;
  // The update makes the user the creator of the group behind kGroupChat. It has to be in the
  // cache before the action starts, because only a creator's leave asks TDLib for the next owner.
  test::StandInAccounts::apply(
      *w.account, Json{{"@type", "updateBasicGroup"},
                       {"basic_group", basicGroupJson(kBasicGroup, memberStatus("chatMemberStatusCreator"))}});
  test::StandInAccounts::standIn()
      .on("getChatOwnerAfterLeaving")
      .answer(si::user({.id = kAnn, .firstName = "Ann", .isContact = true}));
  start(confirmLeaveChat(w.navigator->top(), w.account, w.account->chats.value(kGroupChat)));
  w.settle();
  ASSERT_NE(w.topDialog(), nullptr);
  // The owner's sentence is added to the plain question after a blank line and does not replace
  // it.
  EXPECT_EQ(w.topDialog()->findChild<QLabel*>("body")->text(),
            w.t(u"leave_confirm") + "\n\n" + w.t(u"owner_after_leaving").replace("{name}", "Ann"));
}

// The fixture's group is used as it is, without the creator update of the tests above. The
// question still appears, but no request is made for it.
TEST(ConfirmLeaveChat, AMemberIsNotAskedAboutTheNextOwner) {
  ProfileWindow w;
  start(confirmLeaveChat(w.navigator->top(), w.account, w.account->chats.value(kGroupChat)));
  w.settle();
  EXPECT_TRUE(test::StandInAccounts::standIn().requests(0, "getChatOwnerAfterLeaving").empty());
  ASSERT_NE(w.topDialog(), nullptr);
}

TEST(UsernameProblem, GivesTheTextOfTheAnswerOrTdlibsMessage) {
  ProfileWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  // once() limits each answer to a single request, so the three checks in this test do not get one
  // another's results.
  standIn.on("checkChatUsername").answer({{"@type", "checkChatUsernameResultUsernameOccupied"}}).once();
  auto taken = start(usernameProblem(*w.account, ChatId(0), "ann", Strings("en")));
  w.settle();
  ASSERT_TRUE(taken->done);
  // There are two layers here: the outer value is the action's result, the inner one the problem's
  // text. An empty inner value means that the name can be used.
  EXPECT_EQ(taken->value->value_or(QString()), w.t(u"username_taken"));
  standIn.on("checkChatUsername").fail(400, "USERNAME_INVALID").once();
  auto failed = start(usernameProblem(*w.account, ChatId(0), "ann", Strings("en")));
  w.settle();
  ASSERT_TRUE(failed->done);
  // An error from TDLib is passed on with its own message as the problem, so a failed check is
  // never taken for a free name.
  EXPECT_EQ(failed->value->value_or(QString()), "USERNAME_INVALID");
  standIn.on("checkChatUsername").answer({{"@type", "checkChatUsernameResultOk"}}).once();
  auto free = start(usernameProblem(*w.account, ChatId(0), "ann", Strings("en")));
  w.settle();
  ASSERT_TRUE(free->done);
  EXPECT_FALSE(free->value->has_value());
}

// Starting a new secret chat needs the user's consent, so with the old one closed a question comes
// first.
TEST(OpenSecretChatWith, AsksBeforeMakingANewOneWhenTheOldIsClosed) {
  ProfileWindow w;
  test::StandInAccounts::apply(*w.account, Json{{"@type", "updateSecretChat"},
                                                {"secret_chat",
                                                 {{"@type", "secretChat"},
                                                  {"id", kSecretId},
                                                  {"user_id", kAnn},
                                                  {"state", {{"@type", "secretChatStateClosed"}}},
                                                  {"is_outbound", true},
                                                  {"key_hash", ""},
                                                  {"layer", 144}}}});
  start(openSecretChatWith(w.navigator->top(), w.account, w.account->users.value(kAnn)));
  w.settle();
  ASSERT_NE(w.topDialog(), nullptr);
  EXPECT_EQ(w.topDialog()->findChild<QLabel*>("body")->text(), w.t(u"secret_chat_confirm").replace("{name}", "Ann"));
  // createSecretChat opens the chat of a secret chat TDLib already knows; a new one takes
  // createNewSecretChat. For the closed chat the first of them must not be sent.
  EXPECT_TRUE(test::StandInAccounts::standIn().requests(0, "createSecretChat").empty());
}

// The fixture already knows an open secret chat with Ann, so its id is sent without a question,
// and no second secret chat is started beside it.
TEST(OpenSecretChatWith, OpensAnOpenOneWithoutAsking) {
  ProfileWindow w;
  test::StandInAccounts::standIn()
      .on("createSecretChat")
      .answer(si::chat({.id = kSecretChat,
                        .type = Json{{"@type", "chatTypeSecret"}, {"secret_chat_id", kSecretId}, {"user_id", kAnn}},
                        .title = "Ann"}));
  start(openSecretChatWith(w.navigator->top(), w.account, w.account->users.value(kAnn)));
  w.settle();
  const auto opened = test::StandInAccounts::standIn().requests(0, "createSecretChat");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].request["secret_chat_id"], kSecretId);
  EXPECT_TRUE(test::StandInAccounts::standIn().requests(0, "createNewSecretChat").empty());
}

TEST(ReportChatPhoto, OffersTheNineReasonsInOrderAndReportsThePickedOne) {
  ProfileWindow w;
  test::StandInAccounts::standIn().on("reportChatPhoto").answer({{"@type", "ok"}});
  start(reportChatPhoto(w.navigator->top(), w.account, ChatId(kGroupChat), FileId(77)));
  w.settle();
  QWidget* sheet = w.topDialog();
  ASSERT_NE(sheet, nullptr);
  QStringList offered;
  for (const auto* row : sheet->findChildren<QAbstractButton*>()) {
    // The name prefix keeps other buttons of the sheet out of the list. The names are not sorted,
    // so the comparison also fixes the order of the reasons.
    if (row->objectName().startsWith("report_")) offered << row->objectName();
  }
  EXPECT_EQ(offered, (QStringList{"report_spam", "report_violence", "report_pornography", "report_child_abuse",
                                  "report_copyright", "report_fake", "report_drugs", "report_personal_details",
                                  "report_other"}));
  sheet->findChild<QAbstractButton*>("report_drugs")->click();
  w.settle();
  const auto sent = test::StandInAccounts::standIn().requests(0, "reportChatPhoto");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].request["chat_id"], kGroupChat);
  EXPECT_EQ(sent[0].request["file_id"], 77);
  // The row's name and TDLib's type differ here, drugs against IllegalDrugs, so this covers the
  // mapping from one to the other.
  EXPECT_EQ(sent[0].request["reason"]["@type"], "reportReasonIllegalDrugs");
  EXPECT_EQ(sent[0].request["text"], "");
  EXPECT_EQ(w.snacks->currentText(), w.t(u"report_sent"));
}

TEST(ReportChatPhoto, ADismissedSheetReportsNothingAndARefusalIsNoSuccess) {
  ProfileWindow w;
  start(reportChatPhoto(w.navigator->top(), w.account, ChatId(kGroupChat), FileId(77)));
  w.settle();
  ASSERT_NE(w.topDialog(), nullptr);
  // Closing the sheet without a choice has to end the action with nothing sent.
  w.navigator->maybePop();
  w.settle();
  EXPECT_TRUE(test::StandInAccounts::standIn().requests(0, "reportChatPhoto").empty());

  test::StandInAccounts::standIn().on("reportChatPhoto").fail(400, "PHOTO_INVALID");
  start(reportChatPhoto(w.navigator->top(), w.account, ChatId(kGroupChat), FileId(77)));
  w.settle();
  w.topDialog()->findChild<QAbstractButton*>("report_spam")->click();
  w.settle();
  // One request over both runs: the refused report is not repeated, and the dismissed sheet still
  // has sent none.
  EXPECT_EQ(test::StandInAccounts::standIn().requests(0, "reportChatPhoto").size(), 1u);
  EXPECT_FALSE(w.snacks->currentText().isEmpty());
  // The user has to be told something, but not that the report was sent.
  EXPECT_NE(w.snacks->currentText(), w.t(u"report_sent"));
}

// The channel-limit sheet lists the chats the user is still in, and lists them again after
// every leave, also after a refused one.
TEST(HandleTooManyChannels, ListsTheJoinedInactiveChatsAndRebuildsAfterEachLeave) {
  ProfileWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  // The channel is one the user has left already: not offered.
  standIn.on("getInactiveSupergroupChats")
      .answer({{"@type", "chats"}, {"total_count", 3}, {"chat_ids", {kSupergroupChat, kChannelChat, kGroupChat}}});
  // The two leaveChat rules differ by chat id, so one leave is refused and the other succeeds
  // within the same sheet.
  standIn.on("leaveChat").where({{"chat_id", kGroupChat}}).fail(400, "CHAT_ADMIN_REQUIRED");
  standIn.on("leaveChat").where({{"chat_id", kSupergroupChat}}).answer({{"@type", "ok"}});
  auto handled =
      start(handleTooManyChannels(w.navigator->top(), w.account, TdException(400, "CHANNELS_TOO_MUCH", "joinChat")));
  w.settle();
  QWidget* sheet = w.topDialog();
  ASSERT_NE(sheet, nullptr);
  // Searches the sheet anew at each call, because a rebuild may replace the rows and pointers to
  // them should not be kept. The pattern admits only names made of chat_ and digits, and hidden
  // rows do not count. Sorting makes the result say which chats are offered, not in which order.
  const auto rowsShown = [&] {
    QStringList rows;
    for (const auto* row : sheet->findChildren<QWidget*>(QRegularExpression("^chat_\\d+$"))) {
      if (!row->isHidden()) rows << row->objectName();
    }
    rows.sort();
    return rows;
  };
  EXPECT_EQ(rowsShown(),
            (QStringList{QStringLiteral("chat_%1").arg(kGroupChat), QStringLiteral("chat_%1").arg(kSupergroupChat)}));
  // A refused leave keeps the row; the sheet is built again all the same.
  sheet->findChild<QWidget*>(QStringLiteral("chat_%1").arg(kGroupChat))->findChild<QPushButton*>("leave")->click();
  w.settle();
  EXPECT_EQ(standIn.requests(0, "leaveChat").size(), 1u);
  EXPECT_EQ(rowsShown().size(), 2);
  // A leave TDLib reports in the cache takes the row away.
  test::StandInAccounts::apply(
      *w.account, Json{{"@type", "updateSupergroup"},
                       {"supergroup", supergroupJson(kSupergroup, false, memberStatus("chatMemberStatusLeft"))}});
  // The update above is applied before this click, so the list that is built after the leave
  // already finds the chat left.
  sheet->findChild<QWidget*>(QStringLiteral("chat_%1").arg(kSupergroupChat))->findChild<QPushButton*>("leave")->click();
  w.settle();
  EXPECT_EQ(rowsShown(), QStringList{QStringLiteral("chat_%1").arg(kGroupChat)});
  // Leaving a chat does not end the action; the sheet stays for further leaves until the user
  // closes it. The result is then true, although one of the leaves was refused.
  EXPECT_FALSE(handled->done);
  w.navigator->maybePop();
  w.settle();
  ASSERT_TRUE(handled->done);
  EXPECT_TRUE(*handled->value);
}

// The action answers only for the channel limit. False tells the caller to deal with the error
// itself, so neither a sheet nor a request for the inactive chats may appear.
TEST(HandleTooManyChannels, AnyOtherErrorIsLeftToTheCallerWithoutARequest) {
  ProfileWindow w;
  auto handled =
      start(handleTooManyChannels(w.navigator->top(), w.account, TdException(400, "CHANNEL_PRIVATE", "joinChat")));
  w.settle();
  ASSERT_TRUE(handled->done);
  EXPECT_FALSE(*handled->value);
  EXPECT_TRUE(test::StandInAccounts::standIn().requests(0, "getInactiveSupergroupChats").empty());
  EXPECT_EQ(w.topDialog(), nullptr);
}

// The error was the channel limit, so the result is true even though the list could not be loaded.
// The action shows that failure itself, and the caller has nothing left to report.
TEST(HandleTooManyChannels, AFailedListIsStillHandled) {
  ProfileWindow w;
  test::StandInAccounts::standIn().on("getInactiveSupergroupChats").fail(500, "INTERNAL");
  auto handled =
      start(handleTooManyChannels(w.navigator->top(), w.account, TdException(400, "CHANNELS_TOO_MUCH", "joinChat")));
  w.settle();
  ASSERT_TRUE(handled->done);
  EXPECT_TRUE(*handled->value);
  EXPECT_FALSE(w.snacks->currentText().isEmpty()) << "the failure is shown";
}

// The channel-limit sheet as a person sees it: every "leave" button inside the window and clear
// of the chat's title, in every language, theme and width.
TEST(HandleTooManyChannelsPictures, TheLeaveButtonsStayInsideAndClearOfTheTitles) {
  // 3 languages x 2 themes x 2 sizes give 12 windows, each with a picture of its own. Both chats
  // offered are ones the user is still in, so two buttons are expected.
  for (const char* language : {"uz", "ru", "en"}) {
    for (bool dark : {false, true}) {
      for (QSize size : {QSize(420, 760), QSize(1280, 800)}) {
        ProfileWindow w({.language = language,
                         .dark = dark,
                         .size = size,
                         .annFirstName = "Aleksandr Konstantinovich Vinogradov-Zakharchenko"});
        test::StandInAccounts::standIn()
            .on("getInactiveSupergroupChats")
            .answer({{"@type", "chats"}, {"total_count", 2}, {"chat_ids", {kSupergroupChat, kGroupChat}}});
        start(handleTooManyChannels(w.navigator->top(), w.account, TdException(400, "CHANNELS_TOO_MUCH", "joinChat")));
        w.settle();
        QWidget* sheet = w.topDialog();
        ASSERT_NE(sheet, nullptr);
        const QString name = pictureName("inactive_chats", "sheet", language, dark, size);
        renderPng(w.window.get(), size, name);
        SCOPED_TRACE(name.toStdString());
        const auto buttons = sheet->findChildren<QPushButton*>("leave");
        ASSERT_EQ(buttons.size(), 2);
        for (const QPushButton* button : buttons) {
          // The button's rectangle in window coordinates: it has to lie wholly inside the window,
          // which a row wider than the narrow size would break.
          const QRect box(button->mapTo(w.window.get(), QPoint(0, 0)), button->size());
          EXPECT_TRUE(QRect(QPoint(0, 0), size).contains(box));
          // The label must fit into its button in every language, since its length changes with
          // the translation.
          EXPECT_LE(QFontMetrics(button->font()).horizontalAdvance(button->text()), button->width());
          // Built before the sheet is in the window: still in the window's language.
          EXPECT_EQ(button->text(), Strings(QString::fromLatin1(language)).t(u"leave"));
        }
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
