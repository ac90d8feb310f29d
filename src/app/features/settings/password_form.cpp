/*
 * Collects a new two-step password on a page of its own and returns it to the caller that awaits
 * `ask`. Saving reads the fields, checks them with passwordProblem and either shows the problem
 * and stays open, or moves the texts into one shared object, empties the fields and closes the
 * page with it. The current password and e-mail fields are optional, and a null pointer marks one
 * that wasn't built. Nothing is sent from here; that is left to the caller.
 */
#include "app/features/settings/password_form.h"

#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvel {

namespace {

// Counted with QString::size, so "abc" is too short and "abcd" passes; a character outside the
// basic plane counts as two.
constexpr int kMinimumLength = 4;

}  // namespace

void wipeText(QString& text) {
  // The overwrite has to come before clear(), after which no characters are left to fill.
  if (!text.isEmpty()) text.fill(QChar(0));
  text.clear();
}

// Runs when the last shared pointer to the texts is released, so a caller should not hold one
// longer than its request needs.
PasswordFormTexts::~PasswordFormTexts() {
  wipeText(current);
  wipeText(password);
  wipeText(hint);
  wipeText(email);
}

// The first failing check wins: "abc" with the repeat "xyz" reports only the length. With "1234"
// typed twice and the hint " 1234 ", the trimmed hint equals the password and the third check
// fails.
QString passwordProblem(const QString& password, const QString& repeat, const QString& hint) {
  if (password.size() < kMinimumLength) return QStringLiteral("password_too_short");
  if (repeat != password) return QStringLiteral("passwords_mismatch");
  if (hint.trimmed() == password) return QStringLiteral("hint_equals_password");
  return {};
}

PasswordForm::PasswordForm(bool withCurrentPassword, bool withRecoveryEmail, const QWidget* context)
    : SettingsPage(u"two_step", context), strings_(stringsOf(context)) {
  setObjectName(QStringLiteral("password_form"));
  const Theme& theme = themeOf(context);
  auto* card = new QWidget;
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(16, 12, 16, 16);
  column->setSpacing(12);
  // Adds a caption and its input to the column, so the order of the calls below is the order on
  // the page. The captures are references to locals of the constructor, so the lambda must not be
  // kept beyond it.
  const auto field = [&](const char* name, QStringView key, bool secret) {
    auto* box = new QVBoxLayout;
    box->setSpacing(4);
    auto* caption = new Label(strings_.t(key));
    caption->setWordWrap(true);
    caption->setFont(theme.font(theme.typography.bodySmall));
    setInk(caption, Ink::Accent);
    box->addWidget(caption);
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    // The caption is a separate label, so its text is repeated here for screen readers.
    edit->setAccessibleName(caption->text());
    edit->setMinimumHeight(theme.controlHeight);
    edit->setFont(theme.font(theme.typography.bodyLarge));
    setLook(edit, Look::CardField);
    // Besides hiding the characters, the hints ask the input method not to store, predict or
    // capitalise what is typed.
    if (secret) {
      edit->setEchoMode(QLineEdit::Password);
      edit->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhHiddenText | Qt::ImhNoPredictiveText |
                                Qt::ImhNoAutoUppercase);
    }
    box->addWidget(edit);
    column->addLayout(box);
    return edit;
  };
  if (withCurrentPassword) current_ = field("current", u"two_step_current", true);
  password_ = field("password", u"two_step_new", true);
  repeat_ = field("repeat", u"two_step_repeat", true);
  hint_ = field("hint", u"two_step_hint_label", false);
  if (withRecoveryEmail) {
    email_ = field("email", u"recovery_email", false);
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
  }
  // Stays hidden until a save fails, and sits between the last field and the button.
  error_ = new Label;
  error_->setObjectName(QStringLiteral("error"));
  error_->setWordWrap(true);
  error_->setFont(theme.font(theme.typography.bodyMedium));
  setInk(error_, Ink::Error);
  error_->hide();
  column->addWidget(error_);
  save_ = new QPushButton(strings_.t(u"save"));
  save_->setObjectName(QStringLiteral("save"));
  save_->setCursor(Qt::PointingHandCursor);
  save_->setMinimumHeight(theme.controlHeight);
  connect(save_, &QPushButton::clicked, this, [this] { _submit(); });
  column->addWidget(save_);
  body()->insertWidget(0, new SettingsGroup(QString(), {card}));
  (current_ != nullptr ? current_ : password_)->setFocus(Qt::OtherFocusReason);
}

// The inputs are child widgets, deleted later by the base class destructor, so they still exist
// here. This covers leaving the page without saving.
PasswordForm::~PasswordForm() { clearFields(); }

void PasswordForm::clearFields() {
  for (QLineEdit* edit : {current_, password_, repeat_, hint_, email_}) {
    // The current password and e-mail fields are null when the form was built without them.
    if (edit != nullptr) edit->clear();
  }
}

// After a problem the inputs keep their text so the user can correct it, and the next failed save
// replaces the message.
void PasswordForm::_submit() {
  QString password = password_->text();
  QString repeat = repeat_->text();
  const QString problem = passwordProblem(password, repeat, hint_->text());
  wipeText(repeat);
  if (!problem.isEmpty()) {
    wipeText(password);
    error_->setText(strings_.t(problem));
    error_->show();
    return;
  }
  // The texts can't be copied, so a shared pointer carries the one object through the navigator.
  auto texts = std::make_shared<PasswordFormTexts>();
  texts->current = current_ != nullptr ? current_->text() : QString();
  texts->password = std::move(password);
  texts->hint = hint_->text().trimmed();
  texts->email = email_ != nullptr ? email_->text().trimmed() : QString();
  // Must come after the last field is read, or the hint and address would be handed over empty.
  clearFields();
  Navigator::close(this, std::move(texts));
}

// A missing navigator and a page left without saving both give a null pointer, so the caller tests
// just that. The result type of `push` matches what _submit passes to Navigator::close; change the
// two together.
QCoro::Task<std::shared_ptr<PasswordFormTexts>> PasswordForm::ask(QWidget* context, bool withCurrentPassword,
                                                                  bool withRecoveryEmail) {
  Navigator* navigator = Navigator::of(context);
  if (navigator == nullptr) co_return {};
  auto pushing = navigator->push<std::shared_ptr<PasswordFormTexts>>(
      new PasswordForm(withCurrentPassword, withRecoveryEmail, context));
  const std::optional<std::shared_ptr<PasswordFormTexts>> texts = co_await pushing;
  co_return texts ? *texts : nullptr;
}

}  // namespace norvel
