#include "app/features/settings/two_step_screen.h"

#include "app/features/settings/password_form.h"
#include "app/routes/settings.h"
#include "app/widgets/load_state_view.h"
#include "privacy_window.h"
#include "support/log_capture.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace norvel::testing::two_step_screen_test {
namespace {

// Stands in for both the pending reset's date and the retry date. Any value but 0 in
// `pending_reset_date` makes the page show a pending reset.
constexpr std::int64_t kResetDate = 1'900'000'000;

// A password state as the network reports it.
struct State {
  bool password = false;
  bool recovery = false;
  // Null means that no address is waiting; `passwordState` then leaves the code info out
  // altogether.
  const char* waiting = nullptr;  // the masked address waiting for its code
  std::int64_t resetDate = 0;
};

si::Json passwordState(const State& s) {
  si::Json json = {{"@type", "passwordState"},
                   {"has_password", s.password},
                   {"password_hint", ""},
                   {"has_recovery_email_address", s.recovery},
                   {"has_passport_data", false},
                   {"login_email_address_pattern", ""},
                   {"pending_reset_date", s.resetDate}};
  // The key is added only when an address waits, since its presence is what brings up the pending
  // rows and the code prompt.
  if (s.waiting != nullptr) {
    json["recovery_email_address_code_info"] = {
        {"@type", "emailAddressAuthenticationCodeInfo"}, {"email_address_pattern", s.waiting}, {"length", 6}};
  }
  return json;
}

// A signed-in window with the two-step page open. The helpers look things up anew on each call,
// because the form, dialogs and rows come and go as a flow runs.
struct TwoStepWindow : PrivacyWindow {
  TwoStepScreen* page = nullptr;
  explicit TwoStepWindow(State state, const std::function<void(si::TdStandIn&)>& more = {})
      : PrivacyWindow({}, [state, more](si::TdStandIn& s) {
          // `more` runs after this rule, so a test can override the first state there; of two
          // rules for one request, the later wins. Both are in place before the page opens and
          // asks.
          s.on("getPasswordState").answer(passwordState(state));
          if (more) more(s);
        }) {
    // Null if the route opened some other page; tests use `page` without checking it.
    page = dynamic_cast<TwoStepScreen*>(open(routes::settings::TwoStep{}));
  }
  // Null whenever something else is on top, a dialog included, so the result also tells whether
  // the form is still open.
  PasswordForm* form() const { return dynamic_cast<PasswordForm*>(navigator->top()); }
  // Null without a dialog, and also for a dialog without a text field, such as a confirmation.
  QLineEdit* dialogField() const {
    return navigator->topIsModal() ? navigator->top()->findChild<QLineEdit*>(QStringLiteral("field")) : nullptr;
  }
  QString dialogTitle() const {
    if (!navigator->topIsModal()) return {};
    const auto* title = navigator->top()->findChild<QLabel*>(QStringLiteral("title"));
    return title != nullptr ? title->text() : QString();
  }
  // Types `text` into the dialog on top and presses "ok".
  void answer(const QString& text) {
    // A failed ASSERT only leaves this helper, not the test that called it, so the test goes on
    // after the failure is recorded.
    ASSERT_NE(dialogField(), nullptr) << "a dialog with a field is on top";
    dialogField()->setText(text);
    tap(dialogButton(t(u"ok")));
  }
  void fill(const QString& current, const QString& password, const QString& repeat, const QString& hint,
            const QString& email = {}) {
    ASSERT_NE(form(), nullptr);
    // The form has no field for the current password when there is none yet or when recovering by
    // code, and no address field once an address is set. Text meant for a missing field is dropped
    // silently, so tests check for the field itself.
    if (form()->currentField() != nullptr) form()->currentField()->setText(current);
    form()->passwordField()->setText(password);
    form()->repeatField()->setText(repeat);
    form()->hintField()->setText(hint);
    if (form()->emailField() != nullptr) form()->emailField()->setText(email);
    tap(form()->saveButton());
  }
  // Lists the visible rows in the order of the keys below, not in their order on the page.
  // Expected lists have to follow this order, and a new row goes unnoticed until its key is added
  // here.
  std::vector<QString> shownRows() const {
    std::vector<QString> out;
    for (const char* key : {"two_step_set", "two_step_change", "recovery_email_pending", "resend_code",
                            "recovery_email_cancel", "recovery_email_set", "recovery_email_change",
                            "recovery_email_show", "two_step_reset_pending", "forgot_password", "two_step_disable"}) {
      // `isVisibleTo` asks whether the row is hidden within the page, which does not depend on the
      // window being shown.
      if (SettingsRow* row = page->row(QString::fromLatin1(key)); row != nullptr && row->isVisibleTo(page)) {
        out.push_back(QString::fromLatin1(key));
      }
    }
    return out;
  }
};

// ---- the form's checks --------------------------------------------------------------------------

TEST(PasswordForm, ChecksTheNewPasswordInOrder) {
  struct Case {
    const char16_t* password;
    const char16_t* repeat;
    const char16_t* hint;
    const char* problem;
  };
  // The least length is 4. An empty problem means the form may be saved; otherwise it is the key
  // of the text to show.
  const Case cases[] = {
      {u"abcd", u"abcd", u"", ""},
      {u"abc", u"xyz", u"", "password_too_short"},  // the length first, whatever the repeat
      {u"abcd", u"abce", u"", "passwords_mismatch"},
      {u"abcd", u"abcd", u" abcd ", "hint_equals_password"},
      {u"abcd ", u"abcd ", u"abcd", ""},                            // the password is not trimmed
      {u"\U0001F600\U0001F600", u"\U0001F600\U0001F600", u"", ""},  // four UTF-16 code units
      {u"\U0001F600a", u"\U0001F600a", u"", "password_too_short"},
  };
  for (const Case& c : cases) {
    const QString password = QString::fromUtf16(c.password);
    // The hint is trimmed before it is compared and the password is not: " abcd " equals the
    // password "abcd", while "abcd" differs from the password "abcd " with its space.
    EXPECT_EQ(passwordProblem(password, QString::fromUtf16(c.repeat), QString::fromUtf16(c.hint)),
              QString::fromLatin1(c.problem))
        << password.toStdString();
  }
}

TEST(PasswordForm, ShowsTheProblemInTheFormAndHidesWhatIsTyped) {
  TwoStepWindow w({.password = true, .recovery = true});
  w.tap(w.page->row(QStringLiteral("two_step_change")));
  PasswordForm* form = w.form();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->emailField(), nullptr) << "a recovery address is set";
  ASSERT_NE(form->currentField(), nullptr);
  // The hint is left out of this loop because it is shown in plain text.
  for (QLineEdit* secret : {form->currentField(), form->passwordField(), form->repeatField()}) {
    EXPECT_EQ(secret->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(secret->inputMethodHints() & Qt::ImhSensitiveData);
  }
  EXPECT_EQ(form->hintField()->echoMode(), QLineEdit::Normal);
  // Too short and mismatched at once; the form has to name the length.
  w.fill(QStringLiteral("old1"), QStringLiteral("abc"), QStringLiteral("xyz"), {});
  EXPECT_EQ(w.form(), form) << "the form stays open";
  EXPECT_TRUE(form->errorLabel()->isVisibleTo(form));
  EXPECT_EQ(form->errorLabel()->text(), w.t(u"password_too_short"));
  EXPECT_EQ(w.sent("setPassword"), 0);
  // Closing the form ends the flow as a cancel, so what was typed leads to no request.
  ASSERT_TRUE(w.navigator->maybePop());
  w.settle();
  EXPECT_EQ(w.sent("setPassword"), 0) << "left without saving";
}

// ---- the screen's states ------------------------------------------------------------------------

TEST(TwoStepScreen, EachStateOffersItsRows) {
  // `on` is the expected header. It follows `password` alone: an address waiting for its code does
  // not turn the protection on.
  struct Case {
    State state;
    std::vector<QString> rows;
    bool on;
  };
  const auto rows = [](std::initializer_list<const char*> keys) {
    std::vector<QString> out;
    for (const char* key : keys) out.push_back(QString::fromLatin1(key));
    return out;
  };
  // A pending reset takes the place of the forgotten-password row, and a set address turns "set"
  // into "change" and adds "show". The waiting case has no password, so it offers setting one
  // instead of changing it.
  const Case cases[] = {
      {{}, rows({"two_step_set"}), false},
      {{.password = true},
       rows({"two_step_change", "recovery_email_set", "forgot_password", "two_step_disable"}),
       true},
      {{.password = true, .recovery = true},
       rows({"two_step_change", "recovery_email_change", "recovery_email_show", "forgot_password", "two_step_disable"}),
       true},
      {{.waiting = "a***@example.com"},
       rows({"two_step_set", "recovery_email_pending", "resend_code", "recovery_email_cancel"}),
       false},
      {{.password = true, .resetDate = kResetDate},
       rows({"two_step_change", "recovery_email_set", "two_step_reset_pending", "two_step_disable"}),
       true},
  };
  // Each case gets a window of its own, since the state is read when the page opens.
  for (const Case& c : cases) {
    TwoStepWindow w(c.state);
    ASSERT_NE(w.page->state(), nullptr);
    EXPECT_EQ(w.shownRows(), c.rows);
    EXPECT_EQ(w.page->headerText()->text(), w.t(c.on ? u"two_step_on" : u"two_step_off"));
  }
}

TEST(TwoStepScreen, AFailedLoadShowsAToastAndKeepsTheProgress) {
  // Registered through `more`, so it wins over the window's own answer for the same request.
  TwoStepWindow w({}, [](si::TdStandIn& s) { s.on("getPasswordState").fail(500, "INTERNAL_ERROR"); });
  EXPECT_EQ(w.page->state(), nullptr);
  EXPECT_TRUE(w.page->loadState()->isLoading());
  EXPECT_FALSE(w.snacks->currentText().isEmpty());
}

// ---- setting, changing and removing ------------------------------------------------------------

TEST(TwoStepScreen, TheFirstPasswordWithAnAddressAsksForItsCodeAtOnce) {
  TwoStepWindow w({}, [](si::TdStandIn& s) {
    // The answer carries the new state, with an address waiting in it. The page takes both the
    // code prompt and the pending row from here.
    s.on("setPassword").answer(passwordState({.password = true, .waiting = "a***@example.com"}));
    s.on("checkRecoveryEmailAddressCode").answer(passwordState({.password = true, .recovery = true}));
  });
  w.tap(w.page->row(QStringLiteral("two_step_set")));
  ASSERT_NE(w.form(), nullptr);
  EXPECT_EQ(w.form()->currentField(), nullptr) << "no password yet";
  ASSERT_NE(w.form()->emailField(), nullptr);
  // The spaces around hint and address are there to be trimmed. Passwords are sent as typed.
  w.fill({}, QStringLiteral("s3cret!"), QStringLiteral("s3cret!"), QStringLiteral(" my hint "),
         QStringLiteral(" me@example.com "));
  ASSERT_EQ(w.sent("setPassword"), 1);
  const si::Json sent = w.last("setPassword");
  EXPECT_EQ(sent["new_password"], "s3cret!");
  // With no current password the form has no field for it, and the request carries an empty text.
  EXPECT_EQ(sent["old_password"], "");
  EXPECT_EQ(sent["new_hint"], "my hint");
  EXPECT_EQ(sent["set_recovery_email_address"], true);
  EXPECT_EQ(sent["new_recovery_email_address"], "me@example.com");
  EXPECT_EQ(w.dialogTitle(), w.t(u"email_code_title")) << "the code prompt follows";
  EXPECT_TRUE(w.page->row(QStringLiteral("recovery_email_pending")) != nullptr);
  // The leading space checks that this prompt passes the code on untouched. The prompt of the
  // forgotten-password flow trims its code.
  w.answer(QStringLiteral(" 12345"));
  ASSERT_EQ(w.sent("checkRecoveryEmailAddressCode"), 1);
  EXPECT_EQ(w.last("checkRecoveryEmailAddressCode")["code"], " 12345") << "as typed";
  // The answer to the code check replaces the state again: the password is on and the address is
  // set.
  EXPECT_EQ(w.shownRows().front(), QStringLiteral("two_step_change"));
  EXPECT_NE(w.page->row(QStringLiteral("recovery_email_show")), nullptr);
}

TEST(TwoStepScreen, ChangingWithARecoveryAddressSendsNoAddressAndAsksForNoCode) {
  TwoStepWindow w({.password = true, .recovery = true}, [](si::TdStandIn& s) {
    // No address waits in this answer, so no code prompt may follow.
    s.on("setPassword").answer(passwordState({.password = true, .recovery = true}));
  });
  w.tap(w.page->row(QStringLiteral("two_step_change")));
  w.fill(QStringLiteral("old pass"), QStringLiteral("new pass"), QStringLiteral("new pass"), {});
  ASSERT_EQ(w.sent("setPassword"), 1);
  EXPECT_EQ(w.last("setPassword")["old_password"], "old pass");
  // False tells TDLib to leave the recovery address alone; the form had no address field to take
  // one from.
  EXPECT_EQ(w.last("setPassword")["set_recovery_email_address"], false);
  EXPECT_FALSE(w.navigator->topIsModal()) << "no code asked for";
}

TEST(TwoStepScreen, TurningOffSendsAnEmptyPasswordWithTheTypedOneOnlyAfterTheConfirmation) {
  // Removing the password takes two dialogs, one for the current password and one to confirm. The
  // test goes through them three times, leaving at the first, leaving at the second, and then
  // going through.
  TwoStepWindow w({.password = true}, [](si::TdStandIn& s) { s.on("setPassword").answer(passwordState({})); });
  // An empty answer in the screen's own prompt ends the flow.
  w.tap(w.page->row(QStringLiteral("two_step_disable")));
  EXPECT_EQ(w.dialogTitle(), w.t(u"two_step_current"));
  EXPECT_EQ(w.dialogField()->echoMode(), QLineEdit::Password);
  // An empty text ends the flow here, before the confirmation. The prompts for a waiting code and
  // for showing the address send an empty text instead.
  w.answer(QString());
  EXPECT_FALSE(w.navigator->topIsModal());
  // Declined: nothing is sent.
  w.tap(w.page->row(QStringLiteral("two_step_disable")));
  w.answer(QStringLiteral("typed old"));
  // The typed password is held while the confirmation is open. Dismissing drops it, so the next
  // try has to ask for it again.
  EXPECT_EQ(w.dialogTitle(), w.t(u"two_step_disable"));
  w.dismissDialog();
  EXPECT_EQ(w.sent("setPassword"), 0);

  w.tap(w.page->row(QStringLiteral("two_step_disable")));
  w.answer(QStringLiteral("typed old"));
  w.tap(w.dialogButton(w.t(u"ok")));
  ASSERT_EQ(w.sent("setPassword"), 1);
  // An empty new password is how the removal is requested; there is no separate request for it.
  EXPECT_EQ(w.last("setPassword")["new_password"], "");
  EXPECT_EQ(w.last("setPassword")["old_password"], "typed old");
  EXPECT_EQ(w.last("setPassword")["set_recovery_email_address"], false);
  EXPECT_EQ(w.page->headerText()->text(), w.t(u"two_step_off"));
}

TEST(TwoStepScreen, ANewRecoveryAddressAsksForThePasswordTheAddressAndTheCode) {
  // Two answers drive the last steps: the first leaves the address waiting, which opens the code
  // prompt, and the second marks it as set.
  TwoStepWindow w({.password = true}, [](si::TdStandIn& s) {
    s.on("setRecoveryEmailAddress").answer(passwordState({.password = true, .waiting = "n***@example.com"}));
    s.on("checkRecoveryEmailAddressCode").answer(passwordState({.password = true, .recovery = true}));
  });
  w.tap(w.page->row(QStringLiteral("recovery_email_set")));
  w.answer(QStringLiteral("pass word"));
  EXPECT_EQ(w.dialogTitle(), w.t(u"recovery_email"));
  // The address is trimmed before it is sent.
  w.answer(QStringLiteral("  new@example.com "));
  ASSERT_EQ(w.sent("setRecoveryEmailAddress"), 1);
  EXPECT_EQ(w.last("setRecoveryEmailAddress")["password"], "pass word");
  EXPECT_EQ(w.last("setRecoveryEmailAddress")["new_recovery_email_address"], "new@example.com");
  // The third prompt opens by itself after the address was accepted; no row is tapped for it.
  w.answer(QStringLiteral("777"));
  EXPECT_EQ(w.sent("checkRecoveryEmailAddressCode"), 1);
  EXPECT_NE(w.page->row(QStringLiteral("recovery_email_change")), nullptr);
}

TEST(TwoStepScreen, TheWaitingAddressRowsResendAndCancel) {
  TwoStepWindow w({.password = true, .waiting = "a***@example.com"}, [](si::TdStandIn& s) {
    // Resending leaves the state as it was, so the waiting rows have to remain for the next tap.
    s.on("resendRecoveryEmailAddressCode").answer(passwordState({.password = true, .waiting = "a***@example.com"}));
    s.on("cancelRecoveryEmailAddressVerification").answer(passwordState({.password = true}));
    s.on("checkRecoveryEmailAddressCode").answer(passwordState({.password = true, .recovery = true}));
  });
  EXPECT_EQ(w.page->row(QStringLiteral("recovery_email_pending"))->subtitle(), QStringLiteral("a***@example.com"));
  w.tap(w.page->row(QStringLiteral("resend_code")));
  EXPECT_EQ(w.sent("resendRecoveryEmailAddressCode"), 1);
  EXPECT_EQ(w.snacks->currentText(), w.t(u"code_resent"));
  // An empty code in promptText is sent as the empty text.
  w.tap(w.page->row(QStringLiteral("recovery_email_pending")));
  // Three spaces arrive as an empty code, so this prompt trims, unlike the one that follows saving
  // the form. The empty text does not cancel it either.
  w.answer(QStringLiteral("   "));
  ASSERT_EQ(w.sent("checkRecoveryEmailAddressCode"), 1);
  EXPECT_EQ(w.last("checkRecoveryEmailAddressCode")["code"], "");
  // The row goes because the answered state has no address waiting any more.
  EXPECT_EQ(w.page->row(QStringLiteral("recovery_email_pending")), nullptr);
}

TEST(TwoStepScreen, CancellingTheWaitingAddressShowsTheAnsweredState) {
  TwoStepWindow w({.password = true, .waiting = "a***@example.com"}, [](si::TdStandIn& s) {
    // The page takes this answer as its new state, which brings back the row for setting an
    // address.
    s.on("cancelRecoveryEmailAddressVerification").answer(passwordState({.password = true}));
  });
  w.tap(w.page->row(QStringLiteral("recovery_email_cancel")));
  EXPECT_EQ(w.sent("cancelRecoveryEmailAddressVerification"), 1);
  EXPECT_EQ(w.page->row(QStringLiteral("recovery_email_pending")), nullptr);
  EXPECT_NE(w.page->row(QStringLiteral("recovery_email_set")), nullptr);
}

// ---- a forgotten password -----------------------------------------------------------------------

TEST(TwoStepScreen, AForgottenPasswordWithAnAddressIsRecoveredByItsCode) {
  TwoStepWindow w({.password = true, .recovery = true}, [](si::TdStandIn& s) {
    // This answer describes the code that was sent and is not a password state, so the page's
    // state stays as it is until `recoverPassword` is answered.
    s.on("requestPasswordRecovery")
        .answer({{"@type", "emailAddressAuthenticationCodeInfo"},
                 {"email_address_pattern", "r***@example.com"},
                 {"length", 6}});
    s.on("checkPasswordRecoveryCode").answer(si::ok());
    s.on("recoverPassword").answer(passwordState({.password = true, .recovery = true}));
  });
  w.tap(w.page->row(QStringLiteral("forgot_password")));
  // The recovery address decides the path: with one a code is requested, without one the password
  // is reset.
  ASSERT_EQ(w.sent("requestPasswordRecovery"), 1);
  EXPECT_EQ(w.sent("resetPassword"), 0);
  EXPECT_EQ(w.dialogTitle(), w.t(u"email_code_title"));
  // The trimmed code is sent twice, once to check it and once more with the new password, so both
  // requests have to carry "424242".
  w.answer(QStringLiteral(" 424242 "));
  ASSERT_EQ(w.sent("checkPasswordRecoveryCode"), 1);
  EXPECT_EQ(w.last("checkPasswordRecoveryCode")["recovery_code"], "424242");
  ASSERT_NE(w.form(), nullptr);
  // The old password is the forgotten one, and the address is the one the code came to, so the
  // form asks for neither.
  EXPECT_EQ(w.form()->currentField(), nullptr);
  EXPECT_EQ(w.form()->emailField(), nullptr);
  w.fill({}, QStringLiteral("brand new"), QStringLiteral("brand new"), QStringLiteral("hint"));
  ASSERT_EQ(w.sent("recoverPassword"), 1);
  EXPECT_EQ(w.last("recoverPassword")["recovery_code"], "424242");
  EXPECT_EQ(w.last("recoverPassword")["new_password"], "brand new");
  EXPECT_EQ(w.last("recoverPassword")["new_hint"], "hint");
}

TEST(TwoStepScreen, AnEmptyNewPasswordInTheRecoveryIsSentOnlyAfterTheConfirmation) {
  TwoStepWindow w({.password = true, .recovery = true},
                  [](si::TdStandIn& s) { s.on("recoverPassword").answer(passwordState({})); });
  // Counts how often the flow comes back for a new password.
  int asked = 0;
  const auto empty = [&asked]() -> QCoro::Task<std::shared_ptr<PasswordFormTexts>> {
    ++asked;
    co_return std::make_shared<PasswordFormTexts>();
  };
  PasswordStatePtr result;
  bool done = false;
  // `run` needs its name: a coroutine lambda reads its captures from the closure object, and a
  // temporary one would be gone when the coroutine resumes.
  const auto run = [&]() -> QCoro::Task<void> {
    auto recovering = recoverWithCode(w.page, w.account, QStringLiteral("424242"), empty);
    result = co_await recovering;
    done = true;
  };
  spawn(run(), "recover");
  w.settle();
  EXPECT_EQ(w.dialogTitle(), w.t(u"two_step_disable"));
  w.dismissDialog();
  EXPECT_EQ(w.sent("recoverPassword"), 0) << "declined: nothing sent";
  // Declining does not end the recovery. The flow asks for the texts again, gets empty ones once
  // more and puts up a second confirmation, which is the one tapped below.
  EXPECT_FALSE(done);
  EXPECT_EQ(asked, 2) << "the checked code is kept for another try";
  w.tap(w.dialogButton(w.t(u"ok")));
  ASSERT_EQ(w.sent("recoverPassword"), 1);
  EXPECT_EQ(w.last("recoverPassword")["new_password"], "");
  EXPECT_EQ(w.last("recoverPassword")["recovery_code"], "424242");
  EXPECT_TRUE(done);
  ASSERT_NE(result, nullptr);
  // An empty password sent with the code removes the protection, so the state handed back has no
  // password.
  EXPECT_FALSE(result->hasPassword);
}

TEST(TwoStepScreen, AForgottenPasswordWithoutAnAddressIsResetAfterAConfirmation) {
  struct Case {
    si::Json answer;
    const char16_t* toast;
  };
  // The three results TDLib can give. Pending and declined bring a date, each under its own key,
  // and the toast shows it.
  const Case cases[] = {
      {{{"@type", "resetPasswordResultOk"}}, u"two_step_reset_done"},
      {{{"@type", "resetPasswordResultPending"}, {"pending_reset_date", kResetDate}}, u"two_step_reset_pending"},
      {{{"@type", "resetPasswordResultDeclined"}, {"retry_date", kResetDate}}, u"two_step_reset_declined"},
  };
  for (const Case& c : cases) {
    TwoStepWindow w({.password = true}, [&c](si::TdStandIn& s) { s.on("resetPassword").answer(c.answer); });
    w.tap(w.page->row(QStringLiteral("forgot_password")));
    EXPECT_EQ(w.sent("requestPasswordRecovery"), 0);
    EXPECT_EQ(w.dialogTitle(), w.t(u"two_step_reset"));
    w.tap(w.dialogButton(w.t(u"ok")));
    EXPECT_EQ(w.sent("resetPassword"), 1);
    // The marker character goes where the date would, and `section` keeps the text before it, so
    // the check does not depend on how the date is written. With "Reset on \x01" only "Reset on "
    // is compared; a text without a date is compared whole.
    EXPECT_TRUE(w.snacks->currentText().startsWith(w.t(c.toast, {{"date", "\x01"}}).section(u'\x01', 0, 0)))
        << w.snacks->currentText().toStdString();
    // The reset's answer is a result and not a password state, so the page has to ask for the
    // state again.
    EXPECT_EQ(w.sent("getPasswordState"), 2) << "read again after the reset";
  }
  TwoStepWindow w({.password = true}, [](si::TdStandIn& s) {
    s.on("resetPassword").answer({{"@type", "resetPasswordResultOk"}});
  });
  w.tap(w.page->row(QStringLiteral("forgot_password")));
  w.dismissDialog();
  EXPECT_EQ(w.sent("resetPassword"), 0) << "not confirmed";
  // One read from opening the page and one after the dismissed dialog.
  EXPECT_EQ(w.sent("getPasswordState"), 2) << "read again also then";
}

TEST(TwoStepScreen, APendingResetIsCancelledAndTheStateReadAgain) {
  TwoStepWindow w({.password = true, .resetDate = kResetDate}, [](si::TdStandIn& s) {
    s.on("cancelPasswordReset").answer(si::ok());
    // Later rules win: the pending reset first, then the state after the cancel.
    s.on("getPasswordState").answer(passwordState({.password = true}));
    // Serves the first read only, when the page opens; after that the rule above it applies, as
    // the read following the cancel needs.
    s.on("getPasswordState").answer(passwordState({.password = true, .resetDate = kResetDate})).once();
  });
  // Title and subtitle are read before the tap, because cancelling takes this row off the page.
  SettingsRow* pending = w.page->row(QStringLiteral("two_step_reset_pending"));
  ASSERT_NE(pending, nullptr);
  EXPECT_EQ(pending->subtitle(), w.t(u"two_step_reset_cancel"));
  // The same text with an empty date would be equal if the date had not been filled in.
  EXPECT_NE(pending->title(), w.t(u"two_step_reset_pending", {{"date", ""}})) << "the date is in it";
  w.tap(pending);
  EXPECT_EQ(w.sent("cancelPasswordReset"), 1);
  EXPECT_EQ(w.sent("getPasswordState"), 2);
  // The two rows exclude each other: once the reset is gone, the forgotten-password row is offered
  // again.
  EXPECT_EQ(w.page->row(QStringLiteral("two_step_reset_pending")), nullptr);
  EXPECT_NE(w.page->row(QStringLiteral("forgot_password")), nullptr);
}

// ---- the recovery address -----------------------------------------------------------------------

TEST(TwoStepScreen, TheRecoveryAddressDialogShowsTheAddressOrStateOff) {
  // TDLib may answer with an empty address; the dialog then shows the "off" text instead of a
  // blank line.
  for (const char* address : {"me@example.com", ""}) {
    TwoStepWindow w({.password = true, .recovery = true}, [address](si::TdStandIn& s) {
      s.on("getRecoveryEmailAddress").answer({{"@type", "recoveryEmailAddress"}, {"recovery_email_address", address}});
    });
    w.tap(w.page->row(QStringLiteral("recovery_email_show")));
    EXPECT_EQ(w.dialogField()->echoMode(), QLineEdit::Password);
    // An empty text is sent here and the answer is shown, while the prompt for turning the
    // password off ends on one.
    w.answer(QString());
    ASSERT_EQ(w.sent("getRecoveryEmailAddress"), 1) << "promptText's empty text is sent";
    EXPECT_EQ(w.last("getRecoveryEmailAddress")["password"], "");
    EXPECT_EQ(w.dialogTitle(), w.t(u"recovery_email"));
    const auto* shown = w.navigator->top()->findChild<QLabel*>(QStringLiteral("recovery_email_address"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(), *address ? QString::fromLatin1(address) : w.t(u"state_off"));
    EXPECT_TRUE(shown->textInteractionFlags() & Qt::TextSelectableByMouse);
  }
}

// ---- secrets --------------------------------------------------------------------------------------

TEST(TwoStepScreen, PasswordsAndCodesNeverReachTheLogAndTheFieldsAreEmptiedOnClose) {
  // Made before the window, so it also captures what is logged while the page opens.
  test::LogCapture log;
  TwoStepWindow w({.password = true, .recovery = true}, [](si::TdStandIn& s) {
    // Both requests that carry a new password fail in this test, so what the error paths log is
    // checked too.
    s.on("setPassword").fail(400, "PASSWORD_HASH_INVALID");
    s.on("requestPasswordRecovery")
        .answer({{"@type", "emailAddressAuthenticationCodeInfo"},
                 {"email_address_pattern", "r***@example.com"},
                 {"length", 6}});
    s.on("checkPasswordRecoveryCode").answer(si::ok());
    s.on("recoverPassword").fail(400, "PASSWORD_RECOVERY_EXPIRED");
  });
  w.tap(w.page->row(QStringLiteral("two_step_change")));
  // A `QPointer` turns null when the widget is deleted, so the field can be asked about after the
  // form has closed.
  QPointer<QLineEdit> field = w.form()->passwordField();
  w.fill(QStringLiteral("OldSecret1"), QStringLiteral("NewSecret2"), QStringLiteral("NewSecret2"), {});
  EXPECT_EQ(w.sent("setPassword"), 1);
  // Either outcome will do: the field is gone, or it is still there with its text wiped.
  EXPECT_TRUE(field.isNull() || field->text().isEmpty());
  // The failed change has to leave the page usable, since the recovery starts from the same
  // window.
  w.tap(w.page->row(QStringLiteral("forgot_password")));
  w.answer(QStringLiteral("CodeXY99"));
  w.fill({}, QStringLiteral("Recovered3"), QStringLiteral("Recovered3"), {});
  EXPECT_EQ(w.sent("recoverPassword"), 1);
  // Each secret is a distinct word, so a hit in the log names the field or prompt it came from.
  for (const char* secret : {"OldSecret1", "NewSecret2", "CodeXY99", "Recovered3"}) {
    EXPECT_FALSE(log.contains(secret)) << secret;
  }
}

// ---- pictures -------------------------------------------------------------------------------------

TEST(TwoStepScreen, Pictures) {
  // Five states in three languages and two themes make 30 pictures, next to six of the loading
  // page and two of the form.
  const std::pair<const char*, State> states[] = {{"off", {}},
                                                  {"on", {.password = true}},
                                                  {"on_address", {.password = true, .recovery = true}},
                                                  {"waiting", {.password = true, .waiting = "a***@example.com"}},
                                                  {"reset_pending", {.password = true, .resetDate = kResetDate}}};
  for (const char* language : {"uz", "ru", "en"}) {
    for (bool dark : {false, true}) {
      for (const auto& [name, state] : states) {
        PrivacyWindowOptions options;
        options.language = language;
        options.dark = dark;
        options.size = QSize(380, 760);
        // A copy for the lambda to capture by value, so the rule does not depend on the loop's
        // binding.
        const State shown = state;
        PrivacyWindow v(options, [shown](si::TdStandIn& s) { s.on("getPasswordState").answer(passwordState(shown)); });
        v.open(routes::settings::TwoStep{});
        EXPECT_FALSE(
            renderPng(v.window.get(), options.size, pictureName("two_step", name, language, dark, options.size))
                .isNull());
      }
      PrivacyWindowOptions options;
      options.language = language;
      options.dark = dark;
      options.size = QSize(360, 640);
      // The request is never answered, which keeps the page in its loading state for the picture.
      PrivacyWindow v(options, [](si::TdStandIn& s) { s.on("getPasswordState").hold(); });
      v.open(routes::settings::TwoStep{});
      EXPECT_FALSE(
          renderPng(v.window.get(), options.size, pictureName("two_step", "loading", language, dark, options.size))
              .isNull());
    }
  }
  // The form at a narrow window, a problem shown above the button; no password in the picture.
  PrivacyWindowOptions options;
  options.size = QSize(360, 640);
  for (bool dark : {false, true}) {
    options.dark = dark;
    PrivacyWindow v(options,
                    [](si::TdStandIn& s) { s.on("getPasswordState").answer(passwordState({.password = true})); });
    auto* page = dynamic_cast<TwoStepScreen*>(v.open(routes::settings::TwoStep{}));
    v.tap(page->row(QStringLiteral("two_step_change")));
    auto* form = dynamic_cast<PasswordForm*>(v.navigator->top());
    ASSERT_NE(form, nullptr);
    // A word that would stand out in the picture if the field did not mask it.
    form->currentField()->setText(QStringLiteral("visible?"));
    // Both texts are long enough and differ in the last letter, so the mismatch is the problem
    // shown.
    form->passwordField()->setText(QStringLiteral("abcdef"));
    form->repeatField()->setText(QStringLiteral("abcdeg"));
    v.tap(form->saveButton());
    EXPECT_FALSE(
        renderPng(v.window.get(), options.size, pictureName("password_form", "mismatch", "en", dark, options.size))
            .isNull());
  }
}

}  // namespace
}  // namespace norvel::testing::two_step_screen_test
