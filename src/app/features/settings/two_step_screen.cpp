/*
 * Draws the two-step verification page and runs its operations: setting, changing and removing the
 * password, managing the recovery e-mail, and recovering or resetting a forgotten password. State
 * flows one way: an operation ends with a fresh PasswordState, and showState rebuilds the page
 * from it, so the handlers never patch single rows themselves. The operations are coroutines that
 * ask in a dialog, send a request through guard, and stop quietly when either comes back empty.
 * Since the page can go away during a wait, they hold a QPointer to it and test isStillShown
 * before using its widgets again. Typed passwords and codes turn from QString into bytes just
 * before the request, with the sources wiped along the way. The free functions take any widget as
 * context and hand back or pass on the new state, so they do not depend on the screen class.
 */
#include "app/features/settings/two_step_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/formatters/value_formatters.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/messages/message_media.h"
#include "app/features/settings/password_form.h"
#include "app/features/settings/sessions_screen.h"
#include "app/state/actions/bot_actions.h"
#include "app/state/actions/privacy_actions.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/card_painting.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/load_state_view.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace norvel {

namespace {

// Glyphs of the icon font for the rows.
namespace two_step_glyph {
constexpr Icon key = Icon::AccessKey, unreadMail = Icon::MailUnread, forwardMail = Icon::ForwardToInbox,
               cancel = Icon::Cancel, visibility = Icon::Eye, timer = Icon::Timer, help = Icon::HelpOutline,
               lockOpen = Icon::LockOpen, shield = Icon::PlainShield;
}  // namespace two_step_glyph

// The side of the square in device-independent pixels; the glyph is painted into the widget's
// whole rectangle, so this is also the glyph's size.
constexpr int kShieldSize = 72;

// The header's shield: a verified-user shield while a password is set, else an outlined one.
class Shield final : public QWidget {
 public:
  explicit Shield(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(kShieldSize, kShieldSize); }
  void setOn(bool on) {
    on_ = on;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Read from the theme at each paint rather than stored, so a repaint after a theme change
    // takes the new ink.
    const QColor ink = themeOf(this).scheme.primary;
    if (on_) {
      paintGlyph(p, privacy_glyph::verifiedUser, QRectF(rect()), ink);
    } else {
      paintIconOutline(p, two_step_glyph::shield, QRectF(rect()), ink);
    }
  }

 private:
  bool on_ = false;
};

// The text as the bytes a request carries; the text itself is overwritten.
std::string takeSecret(QString& text) {
  // toStdString encodes as UTF-8. The copy must come before the wipe, and a second call on the
  // same text would yield nothing useful, so each secret is taken once.
  std::string bytes = text.toStdString();
  wipeText(text);
  return bytes;
}

void wipeBytes(std::string& bytes) {
  // The zeros go in before clear(), which on its own sets the length to 0 and may leave the
  // characters in the buffer. Both calls are also valid on a string that has been moved from,
  // which is how most callers hand it over.
  std::fill(bytes.begin(), bytes.end(), '\0');
  bytes.clear();
}

// Formats a Unix time with the scope's clock and the context's language. Outside an AppScope there
// is no clock to format against, so the bare number is returned: 1700000000 becomes "1700000000".
QString chatTime(const QWidget* context, std::int64_t seconds) {
  const Strings strings = stringsOf(context);
  const AppScope* scope = AppScope::of(context);
  if (scope == nullptr) return QString::number(seconds);
  return formatChatTime(seconds, strings.languageCode(), scope->clock());
}

}  // namespace

// ---- the recovery operations ------------------------------------------------------------------

QCoro::Task<PasswordStatePtr> recoverForgottenPassword(QWidget* context, ProviderContainer& container) {
  // Works in three steps: request a code by e-mail, ask for it and have it checked, then let
  // recoverWithCode set the new password. Returns null whenever a step is dismissed or fails,
  // which callers read as "keep the state shown".
  QPointer<QWidget> self(context);
  const Strings strings = stringsOf(context);
  // The account is fetched once and kept through all the steps, so the code is checked and used on
  // the same account that requested it.
  const std::shared_ptr<TelegramAccount> account = readyAccount(container);
  if (!account) co_return {};
  auto requesting = guard(context, [&] { return PrivacyActions::requestPasswordRecovery(*account); });
  const auto info = co_await requesting;
  // Two levels can be empty: the outer one when guard gives no answer, the inner one when the
  // answer is a null pointer. The widget test comes last and covers the time spent waiting.
  if (!info || !*info || !isStillShown(self)) co_return {};
  auto asking = promptText(context,
                           strings.t(u"recovery_code_sent",
                                     {{QStringLiteral("email"), QString::fromStdString((*info)->emailAddressPattern)}}),
                           strings.t(u"email_code_title"), {.initial = {}, .keyboard = KeyboardKind::Number});
  std::optional<QString> code = co_await asking;
  if (!code || !isStillShown(self)) co_return {};
  // A copy for the check alone; the code itself is still needed afterwards, because the recovery
  // request carries it again.
  std::string typed = code->toStdString();
  auto checking = guard(context, [&] { return PrivacyActions::checkPasswordRecoveryCode(*account, typed); });
  // The lambda refers to the local string, so it must have run by the time guard returns its task;
  // otherwise it would read wiped bytes. The same order, guard first, then wipe, then await, is
  // used for the other secrets here, and moving a wipe above its guard call would send an empty
  // value.
  wipeBytes(typed);
  const auto checked = co_await checking;
  if (!checked || !isStillShown(self)) {
    wipeText(*code);
    co_return {};
  }
  auto recovering = recoverWithCode(context, account, std::move(*code));
  co_return co_await recovering;
}

// Asks for a new password and sends it with an already checked code. The loop repeats only when
// the user leaves the password empty and then declines to turn verification off; a sent request
// ends it whether it succeeds or not. The account and the code are taken by value, so they live in
// the coroutine's frame across the waits. Returns null unless a request succeeded while the
// context was still shown.
QCoro::Task<PasswordStatePtr> recoverWithCode(QWidget* context, std::shared_ptr<TelegramAccount> account, QString code,
                                              PasswordFormAsker askForm) {
  QPointer<QWidget> self(context);
  const Strings strings = stringsOf(context);
  // A caller may supply its own form; otherwise the standard one is asked with both of its options
  // off.
  if (!askForm) askForm = [context] { return PasswordForm::ask(context, false, false); };
  PasswordStatePtr result;
  for (;;) {
    auto asking = askForm();
    const std::shared_ptr<PasswordFormTexts> texts = co_await asking;
    // The exits inside the loop use break rather than co_return, so that each of them passes the
    // wipe of the code below.
    if (!texts || !isStillShown(self)) break;
    if (texts->password.isEmpty()) {
      // An empty password turns two-step verification off: only when the user says so.
      auto sure = confirm(context, strings.t(u"two_step_disable"),
                          {.message = strings.t(u"two_step_disable_confirm"), .confirmLabel = {}, .destructive = true});
      const bool confirmed = co_await sure;
      if (!isStillShown(self)) break;
      if (!confirmed) continue;  // the checked code stays for another try
    }
    std::string secret = takeSecret(texts->password);
    std::string recovery = code.toStdString();
    // The hint is read through the reference to texts, which this frame keeps alive; password and
    // code are moved out of their locals.
    auto recovering = guard(context, [&] {
      return PrivacyActions::recoverPassword(*account, std::move(recovery), std::move(secret),
                                             texts->hint.toStdString());
    });
    wipeBytes(secret);
    wipeBytes(recovery);
    const auto state = co_await recovering;
    if (state && isStillShown(self)) result = *state;
    break;
  }
  wipeText(code);
  co_return result;
}

// Starts the reset that needs no recovery e-mail, after a confirmation, and reports the outcome in
// a toast. It returns no state, so a caller that shows one has to read it again.
QCoro::Task<void> resetForgottenPassword(QWidget* context, ProviderContainer& container) {
  QPointer<QWidget> self(context);
  const Strings strings = stringsOf(context);
  auto asking = confirm(context, strings.t(u"two_step_reset"),
                        {.message = strings.t(u"two_step_reset_confirm"), .confirmLabel = {}, .destructive = true});
  if (!co_await asking || !isStillShown(self)) co_return;
  const std::shared_ptr<TelegramAccount> account = readyAccount(container);
  if (!account) co_return;
  auto resetting = guard(context, [&] { return PrivacyActions::resetPassword(*account); });
  const auto answer = co_await resetting;
  if (!answer || !*answer || !isStillShown(self)) co_return;
  const td_api::ResetPasswordResult* result = answer->get();
  // Builds the "date" parameter for the two messages that carry a time.
  const auto date = [&](std::int64_t seconds) {
    return Strings::Params{{QStringLiteral("date"), chatTime(self, seconds)}};
  };
  // The three outcomes: pending, with the date the reset takes effect; declined, with the date
  // from which it may be tried again; anything else counts as done and needs no date.
  if (const auto* pending = td_api::as<td_api::ResetPasswordResultPending>(result)) {
    showToast(self, strings.t(u"two_step_reset_pending", date(pending->pendingResetDate)));
  } else if (const auto* declined = td_api::as<td_api::ResetPasswordResultDeclined>(result)) {
    showToast(self, strings.t(u"two_step_reset_declined", date(declined->retryDate)));
  } else {
    showToast(self, strings.t(u"two_step_reset_done"));
  }
}

// Cancels a pending reset and then reads the password state anew, because the answer to the
// cancelling is only tested for success. Null means that either the cancelling or the reading
// failed. The widget is not tested after the reading, so the caller does that before showing the
// result.
QCoro::Task<PasswordStatePtr> cancelPasswordReset(QWidget* context, ProviderContainer& container) {
  QPointer<QWidget> self(context);
  const std::shared_ptr<TelegramAccount> account = readyAccount(container);
  if (!account) co_return {};
  auto cancelling = guard(context, [&] { return PrivacyActions::cancelPasswordReset(*account); });
  const auto cancelled = co_await cancelling;
  if (!cancelled || !isStillShown(self)) co_return {};
  try {
    auto reading = SettingsActions::passwordState(*account);
    co_return co_await reading;
  } catch (...) {
    // The reset is cancelled either way; a failed read only keeps the state shown.
    if (!asTdFailure(std::current_exception())) throw;
  }
  co_return {};
}

// Asks for the current password, fetches the full address with it and shows that in a dialog. The
// password state itself only says whether there is an address.
QCoro::Task<void> showRecoveryEmail(QWidget* context, ProviderContainer& container) {
  QPointer<QWidget> self(context);
  const Strings strings = stringsOf(context);
  auto asking = promptText(context, strings.t(u"password"), strings.t(u"two_step_current"),
                           {.initial = {}, .keyboard = KeyboardKind::Text, .obscure = true});
  std::optional<QString> password = co_await asking;
  if (!password || !isStillShown(self)) co_return;
  const std::shared_ptr<TelegramAccount> account = readyAccount(container);
  // The password is already in hand at this point, so leaving early wipes it first; wipeText
  // returns nothing, which lets it stand in the co_return of a void task.
  if (!account) co_return wipeText(*password);
  std::string secret = takeSecret(*password);
  auto reading = guard(context, [&] { return PrivacyActions::recoveryEmail(*account, std::move(secret)); });
  wipeBytes(secret);
  const auto address = co_await reading;
  if (!address || !*address || !isStillShown(self)) co_return;
  // An empty address is a valid answer meaning that none is set, so it shows the "off" text
  // instead of a blank card.
  const QString shown = (*address)->recoveryEmailAddress.empty()
                            ? strings.t(u"state_off")
                            : QString::fromStdString((*address)->recoveryEmailAddress);
  auto* text = new Label(shown);
  text->setObjectName(QStringLiteral("recovery_email_address"));
  // The address comes from the server; as plain text, characters such as "<" are shown as they are
  // and not read as markup.
  text->setTextFormat(Qt::PlainText);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  text->setWordWrap(true);
  text->setFont(themeOf(context).font(themeOf(context).typography.bodyLarge));
  setInk(text, Ink::Text);
  auto* card = new DialogCard(context, strings.t(u"recovery_email"), {}, text);
  card->addButton(strings.t(u"ok"), [card] { Navigator::close(card, true); });
  auto showing = showDialog<bool>(context, card);
  co_await showing;
}

// Builds the rows for a recovery e-mail that still waits for its code: enter it, send it again, or
// give the address up. The rows are returned without being placed, so the caller adds them to a
// layout and replaces them when onState brings a new state. Both the context and the container
// must outlive the handlers, which keep plain pointers to them.
std::vector<SettingsRow*> pendingRecoveryEmailTiles(QWidget* context, ProviderContainer& container,
                                                    const td_api::EmailAddressAuthenticationCodeInfo& info,
                                                    std::function<void(PasswordStatePtr)> onState) {
  const Strings strings = stringsOf(context);
  const QString pattern = QString::fromStdString(info.emailAddressPattern);
  auto* enter = new SettingsRow(strings.t(u"recovery_email_pending"), pattern, SettingsRow::Trailing::None);
  enter->setObjectName(QStringLiteral("recovery_email_pending"));
  enter->setLeading(two_step_glyph::unreadMail, SettingsRow::Tone::Primary);
  auto* resend = new SettingsRow(strings, u"resend_code", nullptr, SettingsRow::Trailing::None);
  resend->setObjectName(QStringLiteral("resend_code"));
  resend->setLeading(two_step_glyph::forwardMail);
  auto* cancel = new SettingsRow(strings, u"recovery_email_cancel", nullptr, SettingsRow::Trailing::None);
  cancel->setObjectName(QStringLiteral("recovery_email_cancel"));
  cancel->setLeading(two_step_glyph::cancel);

  // Static functions rather than coroutine lambdas: their parameters are copied into the
  // coroutine's frame, whereas captures would stay in the lambda object. That matters because
  // onState may replace the very row whose handler started the coroutine.
  struct Steps {
    static QCoro::Task<void> enterCode(QWidget* view, ProviderContainer& container, QString pattern,
                                       std::function<void(PasswordStatePtr)> onState) {
      QPointer<QWidget> self(view);
      const Strings strings = stringsOf(view);
      auto asking = promptText(view, strings.t(u"email_code_sent", {{QStringLiteral("email"), pattern}}),
                               strings.t(u"email_code_title"), {.initial = {}, .keyboard = KeyboardKind::Number});
      std::optional<QString> code = co_await asking;
      if (!code || !isStillShown(self)) co_return;
      const std::shared_ptr<TelegramAccount> account = readyAccount(container);
      if (!account) co_return;
      std::string typed = takeSecret(*code);
      auto confirming = guard(view, [&] { return SettingsActions::confirmRecoveryEmail(*account, std::move(typed)); });
      wipeBytes(typed);
      const auto state = co_await confirming;
      // A wrong code or a dismissed dialog never reaches onState, so the rows stay and the code
      // can be tried again.
      if (state && *state && isStillShown(self)) onState(*state);
    }
    static QCoro::Task<void> resend(QWidget* view, ProviderContainer& container,
                                    std::function<void(PasswordStatePtr)> onState) {
      QPointer<QWidget> self(view);
      const std::shared_ptr<TelegramAccount> account = readyAccount(container);
      if (!account) co_return;
      auto sending = guard(view, [&] { return PrivacyActions::resendRecoveryEmailCode(*account); });
      const auto state = co_await sending;
      if (!state || !*state || !isStillShown(self)) co_return;
      // The state goes first, so the rows are up to date when the toast appears. The toast belongs
      // to the view and not to a row, since the rows may just have been replaced.
      onState(*state);
      showToast(self, stringsOf(self).t(u"code_resent"));
    }
    static QCoro::Task<void> cancel(QWidget* view, ProviderContainer& container,
                                    std::function<void(PasswordStatePtr)> onState) {
      QPointer<QWidget> self(view);
      const std::shared_ptr<TelegramAccount> account = readyAccount(container);
      if (!account) co_return;
      auto sending = guard(view, [&] { return PrivacyActions::cancelRecoveryEmail(*account); });
      const auto state = co_await sending;
      if (state && *state && isStillShown(self)) onState(*state);
    }
  };
  // A pointer, because capturing the reference by value would try to copy the container itself.
  ProviderContainer* holders = &container;
  enter->setHandler([context, holders, pattern, onState] {
    spawn(Steps::enterCode(context, *holders, pattern, onState), "recovery e-mail code");
  });
  resend->setHandler([context, holders, onState] { spawn(Steps::resend(context, *holders, onState), "resend code"); });
  cancel->setHandler(
      [context, holders, onState] { spawn(Steps::cancel(context, *holders, onState), "cancel recovery e-mail"); });
  return {enter, resend, cancel};
}

// ---- the screen -------------------------------------------------------------------------------

TwoStepScreen::TwoStepScreen(ProviderContainer& container, const QWidget* context)
    : SettingsPage(u"two_step", context), container_(container), strings_(stringsOf(context)) {
  // Builds every row the page may need once; showState later only switches their visibility, apart
  // from the pending e-mail rows, which are made anew for each state. The handlers capture this
  // directly, as the rows live inside the page.
  setObjectName(QStringLiteral("two_step"));
  loadState_ = new LoadStateView(context);
  body()->insertWidget(0, loadState_);
  content_ = new QWidget;
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  body()->insertWidget(1, content_);

  auto* header = new QWidget;
  auto* headerColumn = new QVBoxLayout(header);
  headerColumn->setContentsMargins(16, 20, 16, 12);
  headerColumn->setSpacing(10);
  auto* shield = new Shield;
  shield_ = shield;
  headerColumn->addWidget(shield, 0, Qt::AlignHCenter);
  header_ = new Label;
  header_->setObjectName(QStringLiteral("two_step_header"));
  header_->setAlignment(Qt::AlignCenter);
  header_->setWordWrap(true);
  header_->setFont(themeOf(context).font(16, 500));
  setInk(header_, Ink::Text);
  headerColumn->addWidget(header_);
  column->addWidget(header);

  std::vector<QWidget*> main;
  // Setting and changing share one handler, which tells the cases apart by the state shown; only
  // one of the two rows is visible at a time.
  addRow(main, QStringLiteral("two_step_set"), two_step_glyph::key)->setHandler([this] {
    spawn(_setOrChange(), "two-step set");
  });
  addRow(main, QStringLiteral("two_step_change"), two_step_glyph::key)->setHandler([this] {
    spawn(_setOrChange(), "two-step change");
  });
  main_ = new SettingsGroup(QString(), std::move(main));
  column->addWidget(main_);
  // Starts empty; showState fills it while a recovery e-mail waits for its code.
  pending_ = new SettingsGroup(QString(), {});
  column->addWidget(pending_);

  std::vector<QWidget*> more;
  const auto changeEmail = [this] { spawn(_changeEmail(), "recovery e-mail"); };
  addRow(more, QStringLiteral("recovery_email_set"), privacy_glyph::mail)->setHandler(changeEmail);
  addRow(more, QStringLiteral("recovery_email_change"), privacy_glyph::mail)->setHandler(changeEmail);
  addRow(more, QStringLiteral("recovery_email_show"), two_step_glyph::visibility)->setHandler([this] {
    spawn(showRecoveryEmail(this, container_), "show recovery e-mail");
  });
  SettingsRow* reset = addRow(more, QStringLiteral("two_step_reset_pending"), two_step_glyph::timer);
  // The title gets its date in showState; the subtitle tells that a tap cancels the reset.
  reset->setSubtitle(strings_, u"two_step_reset_cancel");
  reset->setHandler([this] { spawn(cancelReset(), "cancel password reset"); });
  addRow(more, QStringLiteral("forgot_password"), two_step_glyph::help)->setHandler([this] {
    spawn(forgot(), "forgot password");
  });
  SettingsRow* off = addRow(more, QStringLiteral("two_step_disable"), two_step_glyph::lockOpen);
  off->setLeading(two_step_glyph::lockOpen, SettingsRow::Tone::Error);
  off->setTitleTone(SettingsRow::Tone::Error);
  off->setHandler([this] { spawn(_remove(), "two-step off"); });
  more_ = new SettingsGroup(QString(), std::move(more));
  column->addWidget(more_);

  content_->hide();
  loadState_->showLoading();
  // Started last, because a QCoro task runs at once up to its first wait and may reach for any
  // widget built above.
  spawn(_load(), "two-step state");
}

// The key serves three purposes: the string key of the title, the object name, and the index into
// rows_. The row is also appended to the given list, whose order is the order in the group.
SettingsRow* TwoStepScreen::addRow(std::vector<QWidget*>& rows, const QString& key, Icon glyph) {
  auto* row = new SettingsRow(strings_, key, nullptr, SettingsRow::Trailing::None);
  row->setObjectName(key);
  row->setLeading(glyph);
  rows_[key] = row;
  rows.push_back(row);
  return row;
}

// Finds a row by key, pending ones first, and returns null for an unknown or hidden row. isHidden
// looks at the row's own flag only: with no password set the whole last group is hidden, yet
// "forgot_password" is still found if no reset is pending.
SettingsRow* TwoStepScreen::row(const QString& key) const {
  for (SettingsRow* pending : pendingRows_) {
    if (pending->objectName() == key) return pending;
  }
  const auto found = rows_.find(key);
  if (found == rows_.end() || found->second->isHidden()) return nullptr;
  return found->second;
}

// Brings the whole page in line with a state; a null state is ignored and leaves everything as it
// was. For example, with a password, no recovery e-mail and no pending reset it shows
// "two_step_change", "recovery_email_set", "forgot_password" and "two_step_disable".
void TwoStepScreen::showState(PasswordStatePtr state) {
  if (!state) return;
  state_ = std::move(state);
  // A reference into the object that state_ owns, valid as long as state_ is not replaced within
  // this function.
  const td_api::PasswordState& s = *state_;
  loadState_->showNothing();
  content_->show();
  static_cast<Shield*>(shield_)->setOn(s.hasPassword);
  header_->setText(strings_.t(s.hasPassword ? u"two_step_on" : u"two_step_off"));
  rows_[QStringLiteral("two_step_set")]->setVisible(!s.hasPassword);
  rows_[QStringLiteral("two_step_change")]->setVisible(s.hasPassword);

  // The old rows leave the group before the list is cleared, since the list is what tells which
  // rows to remove.
  for (SettingsRow* old : pendingRows_) pending_->removeChild(old);
  pendingRows_.clear();
  if (s.recoveryEmailAddressCodeInfo) {
    // The callback may fire after a long wait, so it checks the pointer instead of holding a bare
    // this.
    QPointer<TwoStepScreen> self(this);
    pendingRows_ =
        pendingRecoveryEmailTiles(this, container_, *s.recoveryEmailAddressCodeInfo, [self](PasswordStatePtr next) {
          if (self) self->showState(std::move(next));
        });
    for (std::size_t i = 0; i < pendingRows_.size(); ++i) pending_->insertChild(static_cast<int>(i), pendingRows_[i]);
  }
  pending_->setVisible(!pendingRows_.empty());

  // Everything in this group presupposes a password; the row visibilities below only matter while
  // the group is shown.
  more_->setVisible(s.hasPassword);
  rows_[QStringLiteral("recovery_email_set")]->setVisible(!s.hasRecoveryEmailAddress);
  rows_[QStringLiteral("recovery_email_change")]->setVisible(s.hasRecoveryEmailAddress);
  rows_[QStringLiteral("recovery_email_show")]->setVisible(s.hasRecoveryEmailAddress);
  SettingsRow* reset = rows_[QStringLiteral("two_step_reset_pending")];
  // A date of 0 means that no reset is pending. This row and "forgot_password" exclude each other,
  // so a second reset cannot be started from here while one is waiting.
  reset->setVisible(s.pendingResetDate != 0);
  if (s.pendingResetDate != 0) {
    reset->setTitle(
        strings_.t(u"two_step_reset_pending", {{QStringLiteral("date"), chatTime(this, s.pendingResetDate)}}));
  }
  rows_[QStringLiteral("forgot_password")]->setVisible(s.pendingResetDate == 0);
}

// Reads the state and shows it; used at the start and again after a reset. A TDLib failure is
// shown as a toast and leaves the page as it was.
QCoro::Task<void> TwoStepScreen::_load() {
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  PasswordStatePtr state;
  try {
    auto reading = SettingsActions::passwordState(*account);
    state = co_await reading;
  } catch (const TdException& failure) {
    if (isStillShown(self))
      showToast(self, errorTextFromCode(stringsOf(self), QString::fromStdString(failure.message())));
    co_return;
  }
  // The pointer is typed as QWidget to suit isStillShown; it was made from this, so the cast back
  // is exact.
  if (isStillShown(self)) static_cast<TwoStepScreen*>(self.data())->showState(std::move(state));
}

// Sets the first password or replaces the current one. It does nothing before the first state has
// arrived, as the form's two options depend on it: whether a password exists, and whether a
// recovery e-mail is still lacking.
QCoro::Task<void> TwoStepScreen::_setOrChange() {
  if (!state_) co_return;
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  auto asking = PasswordForm::ask(this, state_->hasPassword, !state_->hasRecoveryEmailAddress);
  const std::shared_ptr<PasswordFormTexts> texts = co_await asking;
  if (!texts || !isStillShown(self)) co_return;
  std::string password = takeSecret(texts->password);
  std::string old = takeSecret(texts->current);
  auto setting = guard(this, [&] {
    return SettingsActions::setPassword(
        *account, std::move(password), std::move(old),
        {.hint = texts->hint.toStdString(), .recoveryEmail = texts->email.toStdString()});
  });
  wipeBytes(password);
  wipeBytes(old);
  const auto state = co_await setting;
  if (!state || !*state || !isStillShown(self)) co_return;
  auto after = _afterChange(*state);
  co_await after;
}

// Shows the new state and, if it says that a recovery e-mail awaits its code, asks for that code
// straight away. Dismissing the question loses nothing: showState has already put up the pending
// rows, where the code can be entered later.
QCoro::Task<void> TwoStepScreen::_afterChange(PasswordStatePtr state) {
  QPointer<QWidget> self(this);
  showState(state);
  if (!state || !state->recoveryEmailAddressCodeInfo) co_return;
  const QString pattern = QString::fromStdString(state->recoveryEmailAddressCodeInfo->emailAddressPattern);
  auto asking =
      _prompt(strings_.t(u"email_code_title"), strings_.t(u"email_code_sent", {{QStringLiteral("email"), pattern}}));
  std::optional<QString> code = co_await asking;
  if (!code || !isStillShown(self)) co_return;
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  std::string typed = takeSecret(*code);
  auto confirming = guard(this, [&] { return SettingsActions::confirmRecoveryEmail(*account, std::move(typed)); });
  wipeBytes(typed);
  const auto confirmed = co_await confirming;
  if (confirmed && *confirmed && isStillShown(self)) showState(*confirmed);
}

// Asks for the current password first and the new address second, then sends both in one request.
// The address is trimmed, so spaces around a pasted one do no harm.
QCoro::Task<void> TwoStepScreen::_changeEmail() {
  QPointer<QWidget> self(this);
  auto askPassword = _prompt(strings_.t(u"two_step_current"), QString(), true);
  std::optional<QString> password = co_await askPassword;
  if (!password || !isStillShown(self)) co_return;
  auto askEmail = _prompt(strings_.t(u"recovery_email"), QString());
  const std::optional<QString> email = co_await askEmail;
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  // Leaving after the first question means a password is already held, so all three reasons to
  // stop share the wipe.
  if (!email || !isStillShown(self) || !account) co_return wipeText(*password);
  std::string secret = takeSecret(*password);
  auto setting = guard(this, [&] {
    return SettingsActions::setRecoveryEmail(*account, std::move(secret), email->trimmed().toStdString());
  });
  wipeBytes(secret);
  const auto state = co_await setting;
  if (!state || !*state || !isStillShown(self)) co_return;
  auto after = _afterChange(*state);
  co_await after;
}

// Turns verification off by setting an empty new password, authorised by the current one. The
// confirmation comes after the password, so declining it has to wipe what was typed.
QCoro::Task<void> TwoStepScreen::_remove() {
  QPointer<QWidget> self(this);
  auto askPassword = _prompt(strings_.t(u"two_step_current"), QString(), true);
  std::optional<QString> password = co_await askPassword;
  if (!password || !isStillShown(self)) co_return;
  auto sure = confirm(this, strings_.t(u"two_step_disable"),
                      {.message = strings_.t(u"two_step_disable_confirm"), .confirmLabel = {}, .destructive = true});
  const bool confirmed = co_await sure;
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!confirmed || !isStillShown(self) || !account) co_return wipeText(*password);
  std::string old = takeSecret(*password);
  auto setting = guard(this, [&] { return SettingsActions::setPassword(*account, std::string(), std::move(old)); });
  wipeBytes(old);
  const auto state = co_await setting;
  if (state && *state && isStillShown(self)) showState(*state);
}

// Asks for one line of text in a dialog, hidden while typing if obscure is set. Cancelling,
// closing the dialog and confirming an empty field all give nullopt, so callers never see an empty
// string.
QCoro::Task<std::optional<QString>> TwoStepScreen::_prompt(QString title, QString message, bool obscure) {
  const Theme& theme = themeOf(this);
  auto* edit = new QLineEdit;
  edit->setObjectName(QStringLiteral("field"));
  edit->setMinimumHeight(theme.controlHeight);
  edit->setFont(theme.font(theme.typography.bodyLarge));
  setLook(edit, Look::DialogField);
  if (obscure) {
    edit->setEchoMode(QLineEdit::Password);
    // Hiding the echo covers the screen only; the hints ask the input method not to predict from
    // or remember the text.
    edit->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhHiddenText | Qt::ImhNoPredictiveText);
  }
  auto* card = new DialogCard(this, title, message, edit);
  card->addButton(strings_.t(u"cancel"), [card, edit] {
    edit->clear();
    Navigator::close(card, std::optional<QString>());
  });
  card->addButton(strings_.t(u"ok"), [card, edit] {
    QString text = edit->text();
    // The field keeps no copy of what was typed.
    edit->clear();
    Navigator::close(card, std::optional<QString>(std::move(text)));
  });
  edit->setFocus(Qt::OtherFocusReason);
  auto showing = showDialog<std::optional<QString>>(this, card);
  const std::optional<std::optional<QString>> answer = co_await showing;
  // The outer optional is empty when the dialog ends without a button's value, the inner one when
  // Cancel was pressed. Nothing of the page is touched after the wait, so testing whether it is
  // still shown is left to the caller.
  if (!answer || !*answer || (*answer)->isEmpty()) co_return std::nullopt;
  co_return **answer;
}

// Chooses the way back in: with a recovery e-mail, a code sent there allows a new password at
// once; without one, only the reset remains.
QCoro::Task<void> TwoStepScreen::forgot() {
  if (!state_) co_return;
  QPointer<QWidget> self(this);
  if (state_->hasRecoveryEmailAddress) {
    auto recovering = recoverForgottenPassword(this, container_);
    PasswordStatePtr state = co_await recovering;
    if (state && isStillShown(self)) showState(std::move(state));
    co_return;
  }
  auto resetting = resetForgottenPassword(this, container_);
  co_await resetting;
  if (!isStillShown(self)) co_return;
  // The reset reports by toast and returns no state, so the page reads it again to pick up a new
  // pending date. This also happens when the user declined, where it simply shows the same state.
  auto loading = _load();
  co_await loading;
}

// Swaps the pending reset row back for "forgot_password" once the new state arrives; a null state
// leaves the page unchanged.
QCoro::Task<void> TwoStepScreen::cancelReset() {
  QPointer<QWidget> self(this);
  auto cancelling = cancelPasswordReset(this, container_);
  PasswordStatePtr state = co_await cancelling;
  if (state && isStillShown(self)) showState(std::move(state));
}

}  // namespace norvel
