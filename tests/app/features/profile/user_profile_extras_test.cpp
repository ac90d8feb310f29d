#include "app/features/profile/user_profile_extras.h"

#include "app/widgets/widget_search.h"
#include "profile_window.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace norvel::testing::user_profile_extras_test {
namespace {

using namespace profile_fixture;

// The page is handed only the raw pointer from get(), so the caller keeps the shared object in a
// local while the page is built.
std::shared_ptr<const td_api::Usernames> usernames(std::vector<std::string> active, std::vector<std::string> disabled) {
  return std::make_shared<const td_api::Usernames>(std::move(active), std::move(disabled), std::string(),
                                                   std::vector<std::string>{}, std::nullopt);
}

// Names are read from Qt::UserRole in row order, so a comparison checks the order the view's model
// really holds, apart from the page's own name list. An empty model gives an empty list.
QStringList listed(QListView* list) {
  QStringList out;
  for (int i = 0; i < list->model()->rowCount(); ++i) out << list->model()->index(i, 0).data(Qt::UserRole).toString();
  return out;
}

// Searches nested children too and returns the first button whose text matches exactly, or null.
// Callers click the result directly, so they pass the translated label that the open dialog is
// expected to carry.
QPushButton* buttonWithText(QWidget* dialog, const QString& text) {
  for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
    if (button->text() == text) return button;
  }
  return nullptr;
}

// A drag of the first of three names to the end: dropped below the last row, as the list
// view's internal move hands it to the model.
void dragFirstToEnd(UsernamesScreen* page) {
  QAbstractItemModel* model = page->activeList()->model();
  // The destination row is counted before the moved row is taken out. With three names it is 3,
  // past the last row, which turns one, two, three into two, three, one; a destination of 2 would
  // stop the name between two and three.
  model->moveRows({}, 0, 1, {}, model->rowCount());
}

// Both outcomes send the same request, since the new order is sent before the reply is known. They
// differ only in what is left afterwards: an accepted order stays, a refused one is undone.
TEST(UsernamesScreen, ADragSendsTheNewOrderAndARefusalPutsTheOldOneBack) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "refused" : "accepted");
    ProfileWindow w;
    si::TdStandIn& standIn = test::StandInAccounts::standIn();
    if (refused) {
      standIn.on("reorderActiveUsernames").fail(400, "USERNAMES_ACTIVE_TOO_MUCH");
    } else {
      standIn.on("reorderActiveUsernames").answer({{"@type", "ok"}});
    }
    const auto names = usernames({"one", "two", "three"}, {});
    auto* page = w.push(new UsernamesScreen(w.account, names.get(), std::nullopt, w.navigator));
    dragFirstToEnd(page);
    w.settle();
    const auto sent = standIn.lastRequest("reorderActiveUsernames");
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->request["usernames"], Json::array({"two", "three", "one"}));
    // The page's list and the view's model are both held to this order, because restoring only one
    // of them would leave the screen and the next request in disagreement.
    const QStringList expected = refused ? QStringList{"one", "two", "three"} : QStringList{"two", "three", "one"};
    EXPECT_EQ(page->active(), expected);
    EXPECT_EQ(listed(page->activeList()), expected);
  }
}

TEST(UsernamesScreen, ASupergroupsOrderGoesWithItsId) {
  ProfileWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("reorderSupergroupActiveUsernames").answer({{"@type", "ok"}});
  const auto names = usernames({"club", "club_two"}, {});
  // The optional id decides which request is sent: with a supergroup id the order goes out as
  // reorderSupergroupActiveUsernames, with std::nullopt as reorderActiveUsernames.
  auto* page = w.push(new UsernamesScreen(w.account, names.get(), kSupergroup, w.navigator));
  // Row 1 goes before row 0, the upward direction of a drag, so club, club_two becomes club_two,
  // club.
  page->activeList()->model()->moveRows({}, 1, 1, {}, 0);
  w.settle();
  const auto sent = standIn.lastRequest("reorderSupergroupActiveUsernames");
  ASSERT_TRUE(sent.has_value());
  EXPECT_EQ(sent->request["supergroup_id"], kSupergroup);
  EXPECT_EQ(sent->request["usernames"], Json::array({"club_two", "club"}));
}

// Switched on goes to the end of the active list, whatever its place; a refusal moves nothing.
TEST(UsernamesScreen, SwitchingMovesANameToTheEndOfTheOtherListOnlyWhenAccepted) {
  ProfileWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("toggleUsernameIsActive").answer({{"@type", "ok"}});
  const auto names = usernames({"a", "b"}, {"x", "y"});
  auto* page = w.push(new UsernamesScreen(w.account, names.get(), std::nullopt, w.navigator));
  // "y" is the second disabled name, so taking it shows that the name itself is moved and not
  // simply the first row. The lists change only once the reply is in, hence the settle() before
  // they are read.
  spawn(page->toggle("y", true), "switch on");
  w.settle();
  EXPECT_EQ(standIn.lastRequest("toggleUsernameIsActive")->request["username"], "y");
  EXPECT_EQ(standIn.lastRequest("toggleUsernameIsActive")->request["is_active"], true);
  EXPECT_EQ(page->active(), (QStringList{"a", "b", "y"}));
  EXPECT_EQ(page->disabled(), (QStringList{"x"}));
  // From here the same request is refused, and the lists left by the accepted switch are the state
  // that has to survive.
  standIn.on("toggleUsernameIsActive").fail(400, "USERNAME_NOT_OCCUPIED");
  spawn(page->toggle("a", false), "switch off");
  w.settle();
  EXPECT_EQ(page->active(), (QStringList{"a", "b", "y"}));
  // The view is read here instead of the page's list, so a name wrongly added to the disabled rows
  // would show.
  EXPECT_EQ(listed(page->disabledList()), (QStringList{"x"}));
  EXPECT_FALSE(w.snacks->currentText().isEmpty());
}

TEST(UsernamesScreen, DisablingAllAppendsTheActiveNamesAndHidesTheButton) {
  ProfileWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("disableAllSupergroupUsernames").answer({{"@type", "ok"}});
  standIn.on("toggleSupergroupUsernameIsActive").answer({{"@type", "ok"}});
  const auto names = usernames({"c1", "c2"}, {"old"});
  auto* page = w.push(new UsernamesScreen(w.account, names.get(), kSupergroup, w.navigator));
  // isHidden() tells whether the button itself was hidden, whereas isVisible() would also depend
  // on its parents being shown.
  ASSERT_FALSE(page->disableAllButton()->isHidden());
  // The click leads to a confirmation dialog first, which can be found only after settle(). Its
  // confirm button then needs a settle() of its own before the request and the lists can be
  // checked.
  page->disableAllButton()->click();
  w.settle();
  ASSERT_NE(w.topDialog(), nullptr);
  w.topDialog()->findChild<QPushButton*>("confirm")->click();
  w.settle();
  EXPECT_EQ(standIn.lastRequest("disableAllSupergroupUsernames")->request["supergroup_id"], kSupergroup);
  // The names already disabled keep their place in front and the active ones follow in their old
  // order: old, then c1 and c2.
  EXPECT_EQ(page->disabled(), (QStringList{"old", "c1", "c2"}));
  EXPECT_TRUE(page->active().isEmpty());
  EXPECT_TRUE(page->disableAllButton()->isHidden());
  // Switching one on again offers the button again.
  spawn(page->toggle("c2", true), "switch on");
  w.settle();
  EXPECT_FALSE(page->disableAllButton()->isHidden());
}

TEST(UsernamesScreen, TheOwnUsernamesHaveNoDisableAllButton) {
  ProfileWindow w;
  // One name is active, so the button is hidden because no supergroup is given and not because
  // there is nothing to disable.
  const auto names = usernames({"me"}, {});
  auto* page = w.push(new UsernamesScreen(w.account, names.get(), std::nullopt, w.navigator));
  EXPECT_TRUE(page->disableAllButton()->isHidden());
}

// One second past the hour already counts as two hours, an exact hour stays one, and a single
// second gives one and not zero. Rounding down would tell the user to come back too early.
TEST(TransferOwnership, WaitsAreRoundedUpToWholeHours) {
  EXPECT_EQ(transferWaitHours(3601), 2);
  EXPECT_EQ(transferWaitHours(3600), 1);
  EXPECT_EQ(transferWaitHours(1), 1);
}

// TDLib's reasons to refuse before the password are said in the flow's own dialog, and no
// transfer is sent.
TEST(TransferOwnership, ARefusalBeforeThePasswordIsSaidInItsOwnDialog) {
  struct Case {
    Json answer;
    QString message;
  };
  // Both "too fresh" answers share one text and differ in the hours put into it: 3601 seconds
  // become 2 and 86400 become 24.
  const Case cases[] = {
      {{{"@type", "canTransferOwnershipResultPasswordNeeded"}}, ProfileWindow::t(u"transfer_need_password")},
      {{{"@type", "canTransferOwnershipResultPasswordTooFresh"}, {"retry_after", 3601}},
       Strings(QStringLiteral("en")).t(u"transfer_wait", {{QStringLiteral("n"), QStringLiteral("2")}})},
      {{{"@type", "canTransferOwnershipResultSessionTooFresh"}, {"retry_after", 86400}},
       Strings(QStringLiteral("en")).t(u"transfer_wait", {{QStringLiteral("n"), QStringLiteral("24")}})},
  };
  for (const Case& c : cases) {
    ProfileWindow w;
    si::TdStandIn& standIn = test::StandInAccounts::standIn();
    standIn.on("canTransferOwnership").answer(c.answer);
    auto result = std::make_shared<std::optional<bool>>();
    // The lambda captures nothing and takes its values as parameters, because parameters are
    // copied into the coroutine frame. Captures would live in the lambda object, which is gone
    // once this statement ends, while the coroutine is still waiting.
    spawn(
        [](QWidget* v, std::shared_ptr<TelegramAccount> a,
           std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<void> {
          auto transferring = transferOwnership(v, a, ChatId(kGroupChat), UserId(kAnn));
          *out = co_await transferring;
        }(w.navigator, w.account, result),
        "transfer");
    w.settle();
    QWidget* dialog = w.topDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>("body")->text(), c.message);
    buttonWithText(dialog, w.t(u"ok"))->click();
    w.settle();
    // The optional itself is compared, and an empty one does not equal false. The check therefore
    // also fails if the flow is still waiting after its dialog was closed.
    EXPECT_EQ(*result, false);
    EXPECT_TRUE(standIn.requests(0, "transferChatOwnership").empty());
  }
}

// The password goes into the transfer exactly as typed and nowhere else: not into the debug
// log, not left in the field. A wrong one shows TDLib's error and the flow can run again.
TEST(TransferOwnership, ThePasswordGoesOnlyIntoTheTransfer) {
  // Declared before the window, so it exists before the flow starts and outlives the window.
  LogLines log;
  ProfileWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("canTransferOwnership").answer({{"@type", "canTransferOwnershipResultOk"}});
  // The failure is meant for one request only. The wrong password must therefore come first in the
  // loop, and the second round scripts the accepting reply.
  standIn.on("transferChatOwnership").fail(400, "PASSWORD_HASH_INVALID").once();
  // Both rounds share one window and account, which is what shows that a failed transfer leaves
  // nothing behind that blocks the next attempt.
  for (const bool wrong : {true, false}) {
    SCOPED_TRACE(wrong ? "wrong password" : "right password");
    if (!wrong) standIn.on("transferChatOwnership").answer({{"@type", "ok"}});
    auto result = std::make_shared<std::optional<bool>>();
    spawn(
        [](QWidget* v, std::shared_ptr<TelegramAccount> a,
           std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<void> {
          auto transferring = transferOwnership(v, a, ChatId(kGroupChat), UserId(kAnn));
          *out = co_await transferring;
        }(w.navigator, w.account, result),
        "transfer");
    w.settle();
    ASSERT_NE(w.topDialog(), nullptr);
    EXPECT_TRUE(w.topDialog()->findChild<QLabel*>("body")->text().contains("Ann")) << "the new owner is named";
    w.topDialog()->findChild<QPushButton*>("confirm")->click();
    w.settle();
    // The password dialog replaces the confirmation, so the top dialog has to be looked up again
    // after settle().
    QWidget* dialog = w.topDialog();
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<QLineEdit*>("field");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(field->inputMethodHints() & Qt::ImhSensitiveData);
    // A widget has focus only in the active window, and a test run may never activate it. Focus is
    // then not required.
    EXPECT_TRUE(field->hasFocus() || !w.window->isActiveWindow());
    // The spaces on both sides make any trimming visible in the request.
    field->setText(" pw-XYZ ");
    buttonWithText(dialog, w.t(u"ok"))->click();
    // Checked before settle(), so the field must be emptied while the click is handled; later the
    // dialog may be gone and the pointer with it.
    EXPECT_TRUE(field->text().isEmpty()) << "the field keeps no copy";
    w.settle();
    const auto sent = standIn.lastRequest("transferChatOwnership");
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->request["password"], " pw-XYZ ") << "not trimmed";
    EXPECT_EQ(sent->request["chat_id"], kGroupChat);
    EXPECT_EQ(sent->request["user_id"], kAnn);
    EXPECT_EQ(*result, !wrong);
    if (wrong) {
      EXPECT_FALSE(w.snacks->currentText().isEmpty()) << "TDLib's error is shown";
    }
  }
  // The window is still alive here, so lines could still be added; the lock keeps the list still
  // while it is read. The search leaves out the surrounding spaces and so finds a trimmed copy
  // too.
  std::lock_guard lock(log.mutex);
  for (const std::string& line : log.lines) EXPECT_EQ(line.find("pw-XYZ"), std::string::npos) << line;
}

TEST(TransferOwnership, CancellingThePasswordSendsNothing) {
  ProfileWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("canTransferOwnership").answer({{"@type", "canTransferOwnershipResultOk"}});
  auto result = std::make_shared<std::optional<bool>>();
  spawn(
      [](QWidget* v, std::shared_ptr<TelegramAccount> a,
         std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<void> {
        auto transferring = transferOwnership(v, a, ChatId(kGroupChat), UserId(kAnn));
        *out = co_await transferring;
      }(w.navigator, w.account, result),
      "transfer");
  w.settle();
  w.topDialog()->findChild<QPushButton*>("confirm")->click();
  w.settle();
  QWidget* dialog = w.topDialog();
  // The field is filled before cancelling, so the empty request list shows that typed text is
  // dropped, not that there was nothing to send.
  dialog->findChild<QLineEdit*>("field")->setText("secret");
  buttonWithText(dialog, w.t(u"cancel"))->click();
  w.settle();
  EXPECT_EQ(*result, false);
  EXPECT_TRUE(standIn.requests(0, "transferChatOwnership").empty());
}

TEST(SuggestBirthdate, ThePickerSpans1900ToTodayAndOpensTwentyYearsBack) {
  ProfileWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("suggestUserBirthdate").answer({{"@type", "ok"}});
  spawn(suggestBirthdate(w.navigator, w.account, UserId(kAnn)), "suggest");
  w.settle();
  QWidget* dialog = w.topDialog();
  ASSERT_NE(dialog, nullptr);
  auto* calendar = dialog->findChild<QCalendarWidget*>("date_calendar");
  ASSERT_NE(calendar, nullptr);
  // Today comes from the window's own clock, turned into a local date, so the expected limits
  // follow the time the picker is given and not the machine's.
  const QDate today = QDateTime::fromMSecsSinceEpoch(w.td.clock.wallMs()).toLocalTime().date();
  EXPECT_EQ(calendar->minimumDate(), QDate(1900, 1, 1));
  EXPECT_EQ(calendar->maximumDate(), today);
  // The start is 1 January twenty years back, whatever today's day and month: a clock in 2024
  // gives 1 January 2004.
  EXPECT_EQ(calendar->selectedDate(), QDate(today.year() - 20, 1, 1));
  calendar->setSelectedDate(QDate(1990, 3, 5));
  // Selecting a date in code does not emit activated, the signal a double click or Enter gives, so
  // it is emitted by hand to finish the choice.
  Q_EMIT calendar->activated(QDate(1990, 3, 5));
  w.settle();
  const auto sent = standIn.lastRequest("suggestUserBirthdate");
  ASSERT_TRUE(sent.has_value());
  EXPECT_EQ(sent->request["user_id"], kAnn);
  EXPECT_EQ(sent->request["birthdate"]["day"], 5);
  EXPECT_EQ(sent->request["birthdate"]["month"], 3);
  EXPECT_EQ(sent->request["birthdate"]["year"], 1990);
  EXPECT_EQ(w.snacks->currentText(), w.t(u"birthday_suggested"));
}

TEST(AllowFreeMessages, SendsTheRefundFlagAsTickedAndNothingWhenCancelled) {
  struct Case {
    const char* what;
    bool tick;
    bool confirm;
  };
  // The cancelled case ticks the box first, so it shows that a ticked refund is dropped along with
  // the rest.
  for (const Case& c : {Case{"plain", false, true}, Case{"refund", true, true}, Case{"cancelled", true, false}}) {
    SCOPED_TRACE(c.what);
    ProfileWindow w;
    si::TdStandIn& standIn = test::StandInAccounts::standIn();
    standIn.on("allowUnpaidMessagesFromUser").answer({{"@type", "ok"}});
    auto result = std::make_shared<std::optional<bool>>();
    spawn(
        [](QWidget* v, std::shared_ptr<TelegramAccount> a,
           std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<void> {
          auto allowing = allowFreeMessages(v, a, UserId(kAnn));
          *out = co_await allowing;
        }(w.navigator, w.account, result),
        "allow");
    w.settle();
    QWidget* dialog = w.topDialog();
    ASSERT_NE(dialog, nullptr);
    auto* refund = widgetOfType<SettingsRow>(dialog, "refund_paid_messages");
    ASSERT_NE(refund, nullptr);
    // The row has to start switched off, since the plain case never clicks it and expects false to
    // be sent.
    EXPECT_FALSE(refund->isOn());
    if (c.tick) refund->click();
    buttonWithText(dialog, w.t(c.confirm ? u"ok" : u"cancel"))->click();
    w.settle();
    const auto sent = standIn.requests(0, "allowUnpaidMessagesFromUser");
    EXPECT_EQ(*result, c.confirm);
    if (!c.confirm) {
      EXPECT_TRUE(sent.empty());
      // Nothing was sent in the cancelled case, so the round ends before sent[0] is read.
      continue;
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].request["user_id"], kAnn);
    EXPECT_EQ(sent[0].request["refund_payments"], c.tick);
  }
}

}  // namespace
}  // namespace norvel::testing::user_profile_extras_test
