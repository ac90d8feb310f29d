#include "app/features/profile/profile_actions.h"
#include "app/features/profile/public_link_checks.h"
#include "profile_window.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

namespace norvel::testing {
namespace {

using namespace profile_fixture;

TEST(SecretKeyPixels, ReadsFourCellsPerByteFromTheLowBitsUp) {
  EXPECT_EQ(secretKeyPixels(QByteArray(1, char(0xE4))), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(secretKeyPixels(QByteArray::fromHex("1b")), (std::vector<int>{3, 2, 1, 0}));
  EXPECT_EQ(secretKeyPixels(QByteArray(36, char(0xFF))).size(), 144u);
  // Longer hashes still give one 12 x 12 picture.
  EXPECT_EQ(secretKeyPixels(QByteArray(40, char(0))).size(), 144u);
  EXPECT_TRUE(secretKeyPixels(QByteArray()).empty());
}

TEST(SecretKeyHexLines, ShowsAtMost32BytesInLinesOfEight) {
  QByteArray key;
  for (int i = 0; i < 35; ++i) key.append(char(i));
  const QStringList lines = secretKeyHexLines(key);
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[0], "00 01 02 03 04 05 06 07");
  EXPECT_EQ(lines[3], "18 19 1a 1b 1c 1d 1e 1f");
  EXPECT_EQ(secretKeyHexLines(QByteArray::fromHex("0a0bff")), QStringList{"0a 0b ff"});
}

TEST(ShowSecretChatKey, AShortHashHasNoPictureButItsHexAndTexts) {
  ProfileWindow w;
  QByteArray key;
  for (int i = 0; i < 35; ++i) key.append(char(0xE4));
  test::StandInAccounts::standIn().on("getSecretChat").answer(
      {{"@type", "secretChat"}, {"id", kSecretId}, {"user_id", kAnn}, {"state", {{"@type", "secretChatStateReady"}}},
       {"is_outbound", true}, {"key_hash", key.toBase64().toStdString()}, {"layer", 144}});
  auto* home = w.navigator->top();
  start(showSecretChatKey(home, w.account, kSecretId));
  w.settle();
  QWidget* dialog = w.topDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->findChild<QWidget*>("key_picture"), nullptr);
  ASSERT_NE(dialog->findChild<QLabel*>("key_hex"), nullptr);
  EXPECT_EQ(dialog->findChild<QLabel*>("key_hex")->text().count('\n'), 3);
  EXPECT_EQ(dialog->findChild<QLabel*>("key_hint")->text(),
            w.t(u"encryption_key_hint").replace("{name}", "Ann"));
  EXPECT_EQ(dialog->findChild<QLabel*>("key_layer")->text(), "Layer 144");
}

TEST(ConfirmLeaveChat, ACreatorWhoseNextOwnerIsUnknownGetsThePlainQuestion) {
  LogLines log;
  ProfileWindow w;
  test::StandInAccounts::apply(*w.account, Json{{"@type", "updateBasicGroup"},
                                                {"basic_group", basicGroupJson(kBasicGroup, memberStatus("chatMemberStatusCreator"))}});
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
  ASSERT_TRUE(answer->done);
  EXPECT_TRUE(*answer->value);
}

TEST(ConfirmLeaveChat, ACreatorIsToldWhoOwnsTheChatNext) {
  ProfileWindow w;
  test::StandInAccounts::apply(*w.account, Json{{"@type", "updateBasicGroup"},
                                                {"basic_group", basicGroupJson(kBasicGroup, memberStatus("chatMemberStatusCreator"))}});
  test::StandInAccounts::standIn().on("getChatOwnerAfterLeaving").answer(
      si::user({.id = kAnn, .firstName = "Ann", .isContact = true}));
  start(confirmLeaveChat(w.navigator->top(), w.account, w.account->chats.value(kGroupChat)));
  w.settle();
  ASSERT_NE(w.topDialog(), nullptr);
  EXPECT_EQ(w.topDialog()->findChild<QLabel*>("body")->text(),
            w.t(u"leave_confirm") + "\n\n" + w.t(u"owner_after_leaving").replace("{name}", "Ann"));
}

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
  standIn.on("checkChatUsername").answer({{"@type", "checkChatUsernameResultUsernameOccupied"}}).once();
  auto taken = start(usernameProblem(*w.account, 0, "ann", Strings("en")));
  w.settle();
  ASSERT_TRUE(taken->done);
  EXPECT_EQ(taken->value->value_or(QString()), w.t(u"username_taken"));
  standIn.on("checkChatUsername").fail(400, "USERNAME_INVALID").once();
  auto failed = start(usernameProblem(*w.account, 0, "ann", Strings("en")));
  w.settle();
  ASSERT_TRUE(failed->done);
  EXPECT_EQ(failed->value->value_or(QString()), "USERNAME_INVALID");
  standIn.on("checkChatUsername").answer({{"@type", "checkChatUsernameResultOk"}}).once();
  auto free = start(usernameProblem(*w.account, 0, "ann", Strings("en")));
  w.settle();
  ASSERT_TRUE(free->done);
  EXPECT_FALSE(free->value->has_value());
}

TEST(OpenSecretChatWith, AsksBeforeMakingANewOneWhenTheOldIsClosed) {
  ProfileWindow w;
  test::StandInAccounts::apply(*w.account,
                               Json{{"@type", "updateSecretChat"},
                                    {"secret_chat", {{"@type", "secretChat"}, {"id", kSecretId}, {"user_id", kAnn},
                                                     {"state", {{"@type", "secretChatStateClosed"}}},
                                                     {"is_outbound", true}, {"key_hash", ""}, {"layer", 144}}}});
  start(openSecretChatWith(w.navigator->top(), w.account, w.account->users.value(kAnn)));
  w.settle();
  ASSERT_NE(w.topDialog(), nullptr);
  EXPECT_EQ(w.topDialog()->findChild<QLabel*>("body")->text(),
            w.t(u"secret_chat_confirm").replace("{name}", "Ann"));
  EXPECT_TRUE(test::StandInAccounts::standIn().requests(0, "createSecretChat").empty());
}

TEST(OpenSecretChatWith, OpensAnOpenOneWithoutAsking) {
  ProfileWindow w;
  test::StandInAccounts::standIn().on("createSecretChat").answer(
      si::chat({.id = kSecretChat, .type = Json{{"@type", "chatTypeSecret"}, {"secret_chat_id", kSecretId},
                                                {"user_id", kAnn}}, .title = "Ann"}));
  start(openSecretChatWith(w.navigator->top(), w.account, w.account->users.value(kAnn)));
  w.settle();
  const auto opened = test::StandInAccounts::standIn().requests(0, "createSecretChat");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].request["secret_chat_id"], kSecretId);
  EXPECT_TRUE(test::StandInAccounts::standIn().requests(0, "createNewSecretChat").empty());
}

}  // namespace
}  // namespace norvel::testing
