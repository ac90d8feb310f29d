/*
 * Tests the page that connects a bot to a business account and the bar shown in a chat the bot
 * manages. The page asks for the connected bot when it opens and shows either its chats and rights
 * or a row to connect one. It has no save button: each switch sends the whole bot object at once,
 * so fields without a row must be carried along. The bar takes its state from the chat's manage
 * bar and changes as updates come in.
 */
#include "app/features/business_tools/business_bot_screen.h"
#include "app/widgets/settings_row.h"
#include "business_window.h"
#include "support/log_capture.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

TEST(BusinessBotScreen, ShowsTheConnectedBotWithItsChatsAndRights) {
  BusinessWindow w;
  auto* page = w.open(new BusinessBotScreen(*w.container, w.navigator));
  ASSERT_TRUE(page->isLoaded());
  ASSERT_NE(page->bot(), nullptr);
  // The row counts as absent whether it is hidden itself or together with the section it sits in.
  EXPECT_TRUE(page->connectRow()->parentWidget()->isHidden() || !page->connectRow()->isVisible());
  std::vector<bool> shown;
  for (SettingsRow* row : page->recipientRows()) shown.push_back(row->isOn());
  EXPECT_EQ(shown, (std::vector<bool>{true, true, false, false}));
  EXPECT_TRUE(page->canReplyRow()->isOn());
}

TEST(BusinessBotScreen, NoBotIsTheConnectRowWithoutAMessageAndOtherFailuresAreLogged) {
  {
    BusinessWindow w({.withBot = false});
    auto* page = w.open(new BusinessBotScreen(*w.container, w.navigator));
    EXPECT_EQ(page->bot(), nullptr);
    EXPECT_TRUE(page->connectRow()->isVisible());
    // Having no bot is an ordinary state, so it must not be reported as an error.
    EXPECT_TRUE(w.toast().isEmpty());
  }
  {
    BusinessWindow w;
    // Has to be in place before the page is opened, since the page asks for the bot while opening.
    StandInAccounts::standIn().handle("getBusinessConnectedBot", [](int, const si::Json&) -> std::optional<si::Json> {
      return si::error(500, "INTERNAL");
    });
    test::LogCapture log;
    auto* page = w.open(new BusinessBotScreen(*w.container, w.navigator));
    EXPECT_TRUE(page->connectRow()->isVisible());
    // On screen this looks the same as having no bot, so the log is what tells the two apart.
    EXPECT_TRUE(log.contains("connected bot unavailable: "));
  }
}

TEST(BusinessBotScreen, AUsernameWithOrWithoutTheAtConnectsTheSameBot) {
  // One spelling has the leading @ and the other has spaces around it. Both must be searched for
  // as "shop_helper_bot".
  for (const char* typed : {"@shop_helper_bot", " shop_helper_bot "}) {
    BusinessWindow w({.withBot = false});
    auto* page = w.open(new BusinessBotScreen(*w.container, w.navigator));
    page->connectRow()->click();
    w.settle();
    w.answerPrompt(QString::fromLatin1(typed));
    EXPECT_EQ(w.lastSent("searchPublicChat")["username"], "shop_helper_bot") << typed;
    const si::Json bot = w.lastSent("setBusinessConnectedBot")["bot"];
    EXPECT_EQ(bot["bot_user_id"], kBot) << typed;
    // From here on, what a newly connected bot gets without the user choosing: existing chats but
    // not contacts, and replying and deleting sent messages but not managing stories.
    EXPECT_EQ(bot["recipients"]["select_existing_chats"], true);
    EXPECT_EQ(bot["recipients"]["select_contacts"], false);
    EXPECT_EQ(bot["rights"]["can_reply"], true);
    EXPECT_EQ(bot["rights"]["can_delete_sent_messages"], true);
    EXPECT_EQ(bot["rights"]["can_manage_stories"], false);
    EXPECT_NE(page->bot(), nullptr) << "read back after the save";
  }
}

TEST(BusinessBotScreen, APersonIsNoBotAndAnUnknownNameShowsTheNetworksError) {
  BusinessWindow w({.withBot = false});
  auto* page = w.open(new BusinessBotScreen(*w.container, w.navigator));
  page->connectRow()->click();
  w.settle();
  // This name is found but belongs to a person, so the search succeeds and the page itself has to
  // refuse it.
  w.answerPrompt(QStringLiteral("aziza_shop"));
  EXPECT_EQ(w.toast(), w.t(u"biz_bot_not_bot"));
  // Without this the first message could still be there and pass for the one about the unknown
  // name.
  w.clearToasts();
  page->connectRow()->click();
  w.settle();
  w.answerPrompt(QStringLiteral("nobody_here"));
  EXPECT_NE(w.toast(), w.t(u"biz_bot_not_bot"));
  EXPECT_FALSE(w.toast().isEmpty());
  // Neither attempt may get as far as connecting.
  EXPECT_TRUE(w.sent("setBusinessConnectedBot").empty());
}

TEST(BusinessBotScreen, ReplyOffKeepsEveryOtherRightAndTheChatLists) {
  BusinessWindow w;
  auto* page = w.open(new BusinessBotScreen(*w.container, w.navigator));
  // A click on the switch is already the save. The object sent must differ from the loaded one in
  // this right alone.
  page->canReplyRow()->click();
  w.settle();
  const si::Json bot = w.lastSent("setBusinessConnectedBot")["bot"];
  EXPECT_EQ(bot["rights"]["can_reply"], false);
  EXPECT_EQ(bot["rights"]["can_view_gifts_and_stars"], true) << "a right the page does not show";
  EXPECT_EQ(bot["rights"]["can_read_messages"], true);
  // The list of single chats is not edited by this switch, yet it is part of the object and would
  // be lost if it were not sent back.
  EXPECT_EQ(bot["recipients"]["chat_ids"], si::Json::array({kManagedChat}));
  EXPECT_FALSE(page->canReplyRow()->isOn());

  // The second change builds on the first: contacts are now included and can_reply is still false.
  // Starting again from the bot as first loaded would turn replying back on.
  page->recipientRows()[2]->click();
  w.settle();
  const si::Json again = w.lastSent("setBusinessConnectedBot")["bot"];
  EXPECT_EQ(again["recipients"]["select_contacts"], true);
  EXPECT_EQ(again["recipients"]["chat_ids"], si::Json::array({kManagedChat}));
  EXPECT_EQ(again["rights"]["can_reply"], false);
}

TEST(BusinessBotScreen, ARefusedSaveLeavesTheSwitchAsItWas) {
  BusinessWindow w;
  StandInAccounts::standIn().handle("setBusinessConnectedBot", [](int, const si::Json&) -> std::optional<si::Json> {
    return si::error(400, "BOT_BUSINESS_MISSING");
  });
  auto* page = w.open(new BusinessBotScreen(*w.container, w.navigator));
  // This row is off when the page opens, so the click asks for on. After the refusal it has to
  // show off again, because that is what the network still holds.
  page->recipientRows()[3]->click();
  w.settle();
  EXPECT_FALSE(page->recipientRows()[3]->isOn());
  EXPECT_FALSE(w.toast().isEmpty());
}

TEST(BusinessBotScreen, DisconnectingAsksFirst) {
  BusinessWindow w;
  auto* page = w.open(new BusinessBotScreen(*w.container, w.navigator));
  page->disconnectRow()->click();
  w.settle();
  ASSERT_NE(w.dialog(), nullptr);
  // Cancelling must send nothing, and the row must still work for the second try below.
  w.cancelDialog();
  EXPECT_TRUE(w.sent("deleteBusinessConnectedBot").empty());
  page->disconnectRow()->click();
  w.settle();
  w.confirmDialog();
  EXPECT_EQ(w.lastSent("deleteBusinessConnectedBot")["bot_user_id"], kBot);
  // The page drops the bot and offers to connect one again without being reopened.
  EXPECT_EQ(page->bot(), nullptr);
  EXPECT_TRUE(page->connectRow()->isVisible());
}

TEST(BusinessBotBar, SaysWhatTheBotDoesAndFollowsTheChat) {
  BusinessWindow w;
  auto* host = new QWidget;
  auto* layout = new QVBoxLayout(host);
  auto* bar = new BusinessBotBar(*w.container, kManagedChat, host);
  layout->addWidget(bar);
  // The stretch takes up the spare height, so the bar keeps its own height at the top as it would
  // in a chat.
  layout->addStretch(1);
  w.open(host);
  ASSERT_TRUE(bar->isVisible());
  w.settle();
  // The window is narrow, yet the name has room: it is cut only to the laid-out width.
  EXPECT_EQ(bar->findChild<QLabel*>(QStringLiteral("name"))->text(), QStringLiteral("Shop Helper"));
  EXPECT_EQ(bar->statusText(), w.t(u"biz_bot_replying"));
  EXPECT_EQ(bar->menuKeys(),
            (QStringList{QStringLiteral("pause"), QStringLiteral("remove"), QStringLiteral("manage")}));

  // Runs the menu's action by its key, without opening the menu.
  spawn(bar->run(QStringLiteral("pause")), "pause");
  w.settle();
  EXPECT_EQ(w.lastSent("toggleBusinessConnectedBotChatIsPaused")["is_paused"], true);
  EXPECT_EQ(bar->statusText(), w.t(u"biz_bot_paused")) << "paused wins over may reply";
  bar->menuButton()->click();
  w.settle();
  ASSERT_TRUE(w.navigator->topIsModal());
  // The entry keeps the key "pause" while the bot is paused and only its text changes to resume,
  // so code must look it up by key and not by text.
  auto* pause = w.navigator->top()->findChild<QAbstractButton*>(QStringLiteral("pause"));
  ASSERT_NE(pause, nullptr);
  EXPECT_EQ(pause->text(), w.t(u"biz_bot_resume"));
  // Closes the menu, so that the bar is free for the next action.
  w.dismiss();

  spawn(bar->run(QStringLiteral("remove")), "remove");
  w.settle();
  EXPECT_EQ(w.sent("removeBusinessConnectedBotFromChat").size(), 1u);
  EXPECT_TRUE(bar->isHidden()) << "no manage bar, no strip";
}

TEST(BusinessBotBar, WithoutAManageAddressTheMenuHasTwoEntries) {
  BusinessWindow w;
  si::Json chat = w.business->managedChat(kCustomer);
  // This changes a copy of the chat. The account sees it only through the update applied below.
  chat["business_bot_manage_bar"]["manage_url"] = "";
  chat["business_bot_manage_bar"]["can_bot_reply"] = false;
  // Applied before the bar is made, so the bar has to read this state when it is built and not
  // wait for a later change.
  StandInAccounts::apply(*w.account, si::Json{{"@type", "updateChatBusinessBotManageBar"},
                                              {"chat_id", kManagedChat},
                                              {"business_bot_manage_bar", chat["business_bot_manage_bar"]}});
  auto* bar = new BusinessBotBar(*w.container, kManagedChat);
  w.open(bar);
  // With an empty address there is nothing to manage, so that entry is left out.
  EXPECT_EQ(bar->menuKeys(), (QStringList{QStringLiteral("pause"), QStringLiteral("remove")}));
  // The bot is not paused here but may not reply, so the bar says that it reads. Together with the
  // test above the order is: paused first, then replying, then reading.
  EXPECT_EQ(bar->statusText(), w.t(u"biz_bot_reading"));
}

}  // namespace
}  // namespace norvel::testing
