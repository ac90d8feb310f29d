/*
 * Opens the page that edits a business account's away or greeting message, clicks its rows and
 * save button, and checks the settings object that is sent. The page starts from settings parsed
 * out of the account's business info and holds edits until save. A setting that is switched on
 * needs a message, which is a quick reply shortcut, so tests that save one load the shortcuts
 * first. What the page has no row for must come back in the saved object unchanged.
 */
#include "app/features/business_tools/auto_message_screen.h"

#include "app/features/business_tools/quick_replies_screen.h"
#include "app/widgets/settings_row.h"
#include "business_window.h"
#include "tdlib_ex/td_api.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

using td_api::BusinessAwayMessageSettings;
using td_api::BusinessGreetingMessageSettings;

// The page takes a greeting and an away object, in that order. Only the one that fits its kind is
// filled and the other is null.
AutoMessageScreen* openAway(BusinessWindow& w) {
  auto away = BusinessAwayMessageSettings::fromJson(w.business->businessInfo()["away_message_settings"]);
  return w.open(new AutoMessageScreen(*w.container, w.navigator, AutoMessageKind::Away, nullptr, away));
}

AutoMessageScreen* openGreeting(BusinessWindow& w) {
  auto greeting = BusinessGreetingMessageSettings::fromJson(w.business->businessInfo()["greeting_message_settings"]);
  return w.open(new AutoMessageScreen(*w.container, w.navigator, AutoMessageKind::Greeting, greeting, nullptr));
}

TEST(AutoMessageScreen, ACustomAwayPeriodSurvivesASaveThatLeftTheScheduleAlone) {
  struct Case {
    const char* what;
    int outsideClicks;
    const char* schedule;
  };
  // An even number of clicks leaves the row as it was loaded, so 0 and 2 must both keep the custom
  // period, and only 1 replaces it.
  const Case cases[] = {
      {"untouched", 0, "businessAwayMessageScheduleCustom"},
      {"switched on", 1, "businessAwayMessageScheduleOutsideOfOpeningHours"},
      {"switched on and off again", 2, "businessAwayMessageScheduleCustom"},
  };
  for (const Case& c : cases) {
    BusinessWindow w;
    w.loadShortcuts();
    auto* page = openAway(w);
    // A custom period has no row of its own here: it shows as this row being off. Off must
    // therefore not be saved as if no period were set.
    EXPECT_FALSE(page->outsideHoursRow()->isOn()) << c.what;
    for (int i = 0; i < c.outsideClicks; ++i) page->outsideHoursRow()->click();
    // An edit that has nothing to do with the schedule, so the save carries a real change even in
    // the untouched case.
    page->recipientRows()[2]->click();  // contacts off
    page->findChild<QAbstractButton*>(QStringLiteral("save"))->click();
    w.settle();
    const si::Json sent = w.lastSent("setBusinessAwayMessageSettings")["away_message_settings"];
    EXPECT_EQ(sent["schedule"]["@type"], c.schedule) << c.what;
    EXPECT_EQ(sent["shortcut_id"], w.business->shortcutId("away")) << c.what;
    EXPECT_EQ(sent["offline_only"], true) << c.what;
    EXPECT_EQ(sent["recipients"]["select_contacts"], false) << c.what;
  }
}

TEST(AutoMessageScreen, TheRecipientFlagsLeaveTheChatListsAlone) {
  BusinessWindow w;
  w.loadShortcuts();
  auto* page = openGreeting(w);
  // The switches are read in page order and compared as one list, so a flag bound to the wrong row
  // fails too.
  std::vector<bool> shown;
  for (SettingsRow* row : page->recipientRows()) shown.push_back(row->isOn());
  EXPECT_EQ(shown, (std::vector<bool>{true, false, false, true}));
  EXPECT_TRUE(page->inactivityRows()[1]->isOn()) << "14 days";
  page->recipientRows()[1]->click();
  // Row 1 was on for 14 days. Choosing row 3 must send 28.
  page->inactivityRows()[3]->click();
  page->findChild<QAbstractButton*>(QStringLiteral("save"))->click();
  w.settle();
  const si::Json sent = w.lastSent("setBusinessGreetingMessageSettings")["greeting_message_settings"];
  // The flag for existing chats changed, but the single chats picked elsewhere must still be in
  // the list, or saving would quietly drop them.
  EXPECT_EQ(sent["recipients"]["chat_ids"], si::Json::array({kManagedChat}));
  EXPECT_EQ(sent["recipients"]["select_existing_chats"], true);
  EXPECT_EQ(sent["inactivity_days"], 28);
}

TEST(AutoMessageScreen, AGreetingThatIsNoChoiceIsSavedWithItsOwnValue) {
  BusinessWindow w;
  w.loadShortcuts();
  si::Json json = w.business->businessInfo()["greeting_message_settings"];
  // No row offers 10 days, so no inactivity row may be on below. The save must still send 10 and
  // not move it to a choice such as 14.
  json["inactivity_days"] = 10;
  auto* page = w.open(new AutoMessageScreen(*w.container, w.navigator, AutoMessageKind::Greeting,
                                            BusinessGreetingMessageSettings::fromJson(json), nullptr));
  for (SettingsRow* row : page->inactivityRows()) EXPECT_FALSE(row->isOn());
  page->findChild<QAbstractButton*>(QStringLiteral("save"))->click();
  w.settle();
  EXPECT_EQ(w.lastSent("setBusinessGreetingMessageSettings")["greeting_message_settings"]["inactivity_days"], 10);
}

TEST(AutoMessageScreen, SwitchedOnWithoutAMessageSaysSoAndSendsNothing) {
  BusinessWindow w;
  // No shortcuts in the account's cache yet.
  auto* page = w.open(new AutoMessageScreen(*w.container, w.navigator, AutoMessageKind::Greeting, nullptr, nullptr));
  page->enabledRow()->click();
  EXPECT_EQ(page->messageRow()->title(), w.t(u"biz_message_create"));
  page->findChild<QAbstractButton*>(QStringLiteral("save"))->click();
  w.settle();
  EXPECT_EQ(w.toast(), w.t(u"biz_message_needed"));
  EXPECT_TRUE(w.sent("setBusinessGreetingMessageSettings").empty());
  // The page stays open so that the user can write the missing message and save again.
  EXPECT_TRUE(isStillShown(page));

  // The message made from the page counts at the next save.
  page->messageRow()->click();
  w.settle();
  w.answerPrompt(QStringLiteral("Xush kelibsiz!"));
  // A greeting is kept under the shortcut name "hello", just as the away message is found under
  // "away".
  EXPECT_EQ(w.lastSent("addQuickReplyShortcutMessage")["shortcut_name"], "hello");
  EXPECT_EQ(page->messageRow()->title(), w.t(u"biz_message_edit")) << "the row follows the new shortcut";
  EXPECT_FALSE(page->messageRow()->subtitle().isEmpty());
  page->findChild<QAbstractButton*>(QStringLiteral("save"))->click();
  w.settle();
  // One in total: the first save was stopped before anything was sent.
  EXPECT_EQ(w.sent("setBusinessGreetingMessageSettings").size(), 1u);
}

TEST(AutoMessageScreen, SwitchingOffSendsEmptySettingsEvenWithoutAMessage) {
  BusinessWindow w;
  // The shortcuts are not loaded here, so the page knows of no message. That blocks a save only
  // while the setting is on.
  auto* page = openAway(w);
  page->enabledRow()->click();
  page->findChild<QAbstractButton*>(QStringLiteral("save"))->click();
  w.settle();
  ASSERT_EQ(w.sent("setBusinessAwayMessageSettings").size(), 1u);
  // Off is sent as null in place of the settings object, not as an object with a flag.
  EXPECT_TRUE(w.lastSent("setBusinessAwayMessageSettings")["away_message_settings"].is_null());
}

TEST(AutoMessageScreen, AFailedSaveKeepsTheEditsAndLeavingThemAsks) {
  BusinessWindow w;
  w.loadShortcuts();
  // Put in place before the save, so the network refuses the settings and the page has to cope
  // with the error.
  StandInAccounts::standIn().handle(
      "setBusinessAwayMessageSettings",
      [](int, const si::Json&) -> std::optional<si::Json> { return si::error(400, "SHORTCUT_INVALID"); });
  // Leaving the page may destroy it. A QPointer then becomes null, where a plain pointer would
  // dangle in the last check.
  QPointer<AutoMessageScreen> page = openAway(w);
  page->offlineOnlyRow()->click();
  page->findChild<QAbstractButton*>(QStringLiteral("save"))->click();
  w.settle();
  ASSERT_TRUE(isStillShown(page));
  // The account's value is on, so off here is the user's edit, kept after the refusal and still
  // counted as unsaved.
  EXPECT_FALSE(page->offlineOnlyRow()->isOn());
  EXPECT_TRUE(page->isEdited());
  // Going back with unsaved edits opens a question first, and the page goes only once that is
  // confirmed.
  w.navigator->maybePop();
  w.settle();
  ASSERT_NE(w.dialog(), nullptr) << "the edits are not dropped without asking";
  w.confirmDialog();
  EXPECT_FALSE(isStillShown(page));
}

}  // namespace
}  // namespace norvel::testing
