/*
 * Builds the sign-in forms, one widget per step of TDLib's authorization, and hands them out as
 * the factories in signInScreens(). A constructor that takes a state parks it in initialState;
 * buildFields() then reads it, creates the widgets and, on most of these screens, calls
 * followState() so that later states of the same kind refresh the form. The main button goes
 * through primaryAction() to a coroutine, and requests to TDLib run inside submitting_.submit(),
 * whose callback changed() shows the busy state and the error text. No form moves to the next step
 * itself: TDLib's new authorization state makes the gate replace the widget, so code that resumes
 * after a co_await must check stillShown() before it touches the screen again.
 */
#include "app/features/auth/auth_screens.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/state_error.h"
#include "app/core/async/task_helpers.h"
#include "app/core/formatters/value_formatters.h"
#include "app/core/secure_store.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/auth/digits_validator.h"
#include "app/features/auth/phone_number_formatter.h"
#include "app/features/links/link_opener.h"
#include "app/state/actions/auth_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"
#include "tdlib_ex/td_api_downcast.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include <chrono>

namespace norvel {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// A text button inside the card: the accent colour, no frame.
QPushButton* textButton(const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setFlat(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setFont(authFont(parent, 15, QFont::Medium));
  setLook(button, Look::TextButton);
  return button;
}

// Passed to setThemedIcon() as a function rather than a colour, so the ink is worked out from a
// theme instead of being fixed when the button is built.
QColor linkInk(const Theme& theme) { return readableAccent(theme, theme.raised); }

QLabel* hintLine(const QString& text, QWidget* parent) {
  auto* label = new Label(text, parent);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setFont(authFont(parent, 14));
  setInk(label, Ink::Hint);
  return label;
}

// Starts a form's task; failures that are not TDLib's are reported, never thrown on.
void run(QCoro::Task<void>&& task) { spawn(std::move(task), "sign-in"); }

// Follows the authorization state while the gate keeps the screen: `onState` gets each new
// state of the screen's own kind.
template <typename T>
void followState(QWidget* screen, ProviderContainer& container, std::function<void(std::shared_ptr<const T>)> onState) {
  // authStateProvider also reports states that belong to other screens. The cast to T yields null
  // for those and they are dropped, so a form is not cleared by the state that is about to replace
  // it.
  new ViewWatch(screen, container, [onState = std::move(onState)](ViewWatch& w) {
    if (auto state = td_api::as<T>(w.watch(authStateProvider))) onState(state);
  });
}

}  // namespace

// ---- CredentialsScreen ----------------------------------------------------------------------

CredentialsScreen::CredentialsScreen()
    : AuthFrame({.titleKey = QStringLiteral("api_keys_title"),
                 .subtitleKey = QStringLiteral("api_keys_subtitle"),
                 .symbol = Icon::Key,
                 .primaryButton = true,
                 .backArrow = false,
                 .brandHeader = true}) {
  setObjectName(QStringLiteral("norvel.credentialsScreen"));
}

void CredentialsScreen::buildFields() {
  const QUrl url(QStringLiteral(NORVEL_DEVELOPER_PAGE));
  // Without its scheme the address still starts with two slashes, so the loop below strips them:
  // "//host/path" is shown as "host/path". The click handler keeps the full URL.
  QString shown = url.toString(QUrl::RemoveScheme);
  while (shown.startsWith(u'/')) shown.remove(0, 1);
  page_ = new QPushButton(shown, this);
  page_->setObjectName(QStringLiteral("developerPage"));
  setThemedIcon(page_, Icon::OpenInNew, linkInk, 18);
  page_->setCursor(Qt::PointingHandCursor);
  page_->setMinimumHeight(44);
  page_->setFont(authFont(this, 15, QFont::Medium));
  setLook(page_, Look::OutlinedButton);
  QObject::connect(page_, &QPushButton::clicked, this, [this, url] { openOutsideFrom(this, url); });
  id_ = new AuthField(QStringLiteral("api_id"), this);
  id_->edit()->setValidator(new DigitsValidator(id_->edit()));
  // Input method hints only advise an on-screen keyboard; the validator set above is what
  // restricts the text that is typed or pasted.
  id_->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
  hash_ = new AuthField(QStringLiteral("api_hash"), this);
  hash_->edit()->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
  fields()->addWidget(page_);
  fields()->addSpacing(20);
  fields()->addWidget(id_);
  fields()->addSpacing(14);
  fields()->addWidget(hash_);
}

void CredentialsScreen::primaryAction() { run(save()); }

// Reads both fields, lets isValid() judge the pair and hands it to the credentials notifier. Only
// SecureStoreError is handled here, because the user can act on it; any other exception leaves the
// task and is reported by run().
QCoro::Task<void> CredentialsScreen::save() {
  bool ok = false;
  // An id that is empty or too large for 64 bits fails to parse and becomes 0 in the pair, so one
  // isValid() call covers both fields. The hash is trimmed and lowercased first, so a pasted copy
  // with blanks or capitals gives the same value.
  const std::int64_t id = id_->edit()->text().trimmed().toLongLong(&ok, 10);
  const TelegramCredentials credentials{ok ? id : 0, hash_->edit()->text().trimmed().toLower()};
  if (!credentials.isValid()) {
    // Either field may be the wrong one, but the message has a single place, under the lower
    // field.
    hash_->setError(text(u"api_keys_invalid"));
    co_return;
  }
  hash_->setError({});
  // The gate may delete this screen while the save is awaited, and then `this` dangles. The
  // QPointer lives in the coroutine frame and turns null in that case, which stillShown() can
  // test.
  QPointer<QWidget> self(this);
  try {
    auto saving = container().notifier(credentialsProvider).save(credentials);
    co_await saving;
  } catch (const SecureStoreError& error) {
    // Without a writable keychain the pair cannot be kept: say so, and what to do about it.
    debugLog(std::string("credentials not saved: ") + error.what());
    if (stillShown(self)) hash_->setError(text(u"api_keys_store_failed"));
  }
}

// ---- PhoneScreen ----------------------------------------------------------------------------

PhoneScreen::PhoneScreen()
    : AuthFrame({.titleKey = QStringLiteral("your_phone"),
                 .subtitleKey = QStringLiteral("phone_hint"),
                 .symbol = Icon::Send,
                 .primaryButton = true,
                 .backArrow = false,
                 .brandHeader = true}),
      submitting_(this, [this] { changed(); }) {
  setObjectName(QStringLiteral("norvel.phoneScreen"));
}

void PhoneScreen::buildFields() {
  countryRow_ = new QWidget(this);
  auto* row = new QHBoxLayout(countryRow_);
  row->setContentsMargins(4, 0, 4, 0);
  row->setSpacing(10);
  flag_ = new Label(countryRow_);
  flag_->setObjectName(QStringLiteral("flag"));
  flag_->setFont(authFont(this, 22));
  countryName_ = new Label(countryRow_);
  countryName_->setObjectName(QStringLiteral("country"));
  countryName_->setFont(authFont(this, 16, QFont::Medium));
  row->addWidget(flag_);
  row->addWidget(countryName_, 1);
  phone_ = new AuthField(text(u"phone_number"), this);
  QLineEdit* edit = phone_->edit();
  QFont figures = authFont(this, 22, QFont::Medium);
  figures.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
  // Tabular figures give the digits equal width, so the number does not shift sideways as it is
  // typed. QFont::setFeature exists from Qt 6.7 on, hence the version check.
  figures.setFeature(QFont::Tag("tnum"), 1);
#endif
  edit->setFont(figures);
  edit->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  // This preset also marks the field as untouched: guessCountryCode() compares against the same
  // "+998" before it overwrites anything, so the two strings must be changed together.
  edit->setText(QStringLiteral("+998"));
  // textEdited fires for the user's edits only. With textChanged, the setText() inside onEdited()
  // would call onEdited() again.
  QObject::connect(edit, &QLineEdit::textEdited, this, [this](const QString& text) { onEdited(text); });
  qr_ = textButton(text(u"login_qr"), this);
  qr_->setObjectName(QStringLiteral("qr"));
  setThemedIcon(qr_, Icon::QrCode, linkInk, 20);
  QObject::connect(qr_, &QPushButton::clicked, this, [this] {
    // Uses the same submitting_ as the main button, so a running QR request also makes the form
    // busy, and its failure shows under the phone field.
    run(submitting_.submit([this]() -> QCoro::Task<void> {
      auto telegram = this->container().read(accountProvider);
      auto sending = AuthActions::requestQrCode(*telegram);
      co_await sending;
    }));
  });
  fields()->addWidget(countryRow_);
  fields()->addSpacing(12);
  fields()->addWidget(phone_);
  fields()->addSpacing(24);
  fields()->addWidget(qr_, 0, Qt::AlignHCenter);
  edit->setFocus(Qt::OtherFocusReason);
  updateCountry();
  // Started last, when the form is complete with its preset: the lookup takes two requests, and
  // the user can type while they run.
  run(guessCountryCode());
}

void PhoneScreen::primaryAction() { run(send()); }

// Called by submitting_ when its state changes. It touches qr_ and phone_, which exist only after
// buildFields(), so nothing may be submitted before that.
void PhoneScreen::changed() {
  setBusy(submitting_.busy());
  qr_->setEnabled(!submitting_.busy());
  phone_->setError(submitting_.error());
}

// Reformats the number after each edit by the user, then looks up its country again.
void PhoneScreen::onEdited(const QString& text) {
  QLineEdit* edit = phone_->edit();
  static const PhoneNumberFormatter formatter;
  const QString filtered = phoneCharactersOnly(text);
  // The field already holds the raw edit here. The formatter therefore gets that text with the
  // real cursor, and next to it the filtered text with the cursor at its end, and it returns the
  // new text together with the cursor that fits it.
  const auto result = formatter.format({edit->text(), edit->cursorPosition()}, {filtered, int(filtered.size())});
  edit->setText(result.text);
  // Must follow setText(), which moves the cursor to the end; in the other order, an edit in the
  // middle of the number would throw the cursor to the end.
  edit->setCursorPosition(result.cursor);
  updateCountry();
}

// Finds the country from the digits typed so far and repaints the row only when the country
// changes. Called after each way the number can change: the preset, an edit and the guess.
void PhoneScreen::updateCountry() {
  QString digits;
  for (const QChar c : phone_->edit()->text()) {
    // Compares with ASCII digits on purpose: QChar::isDigit() would also accept digits of other
    // scripts. "+998 90" gives "99890".
    if (c >= u'0' && c <= u'9') digits.append(c);
  }
  const auto info = phoneInfo(digits);
  const auto country = info ? info->country : nullptr;
  const QString code = country ? qs(country->countryCode) : QString();
  // Countries are told apart by their code; no country is the empty code.
  if (countryShown_ && code == countryCode_) return;
  const bool first = !countryShown_;
  // The flag separates "nothing painted yet" from "painted as unknown", since the code is empty in
  // both cases. Without it, a first call that finds no country would return above and leave the
  // row blank.
  countryShown_ = true;
  countryCode_ = code;
  if (country) {
    flag_->setText(qs(country->flagEmoji));
    countryName_->setText(qs(country->name));
    setInk(countryName_, Ink::Text);
  } else {
    flag_->setText(QStringLiteral("\U0001F310"));
    countryName_->setText(text(u"country_unknown"));
    setInk(countryName_, Ink::Hint);
  }
  // The first fill appears at once; only a later change of country fades in.
  if (first) return;
  // The fade's effect lives only while it runs: the row is drawn as itself at all other times.
  auto* effect = new QGraphicsOpacityEffect(countryRow_);
  effect->setOpacity(0.0);
  // The row takes ownership of the effect and deletes the one it had. When the country changes
  // again during a fade, the older effect is gone, its QPointer is null, and the check in the
  // finished handler keeps the older fade from removing the newer effect.
  countryRow_->setGraphicsEffect(effect);
  auto* fade = new QPropertyAnimation(effect, "opacity", countryRow_);
  fade->setDuration(200);
  fade->setStartValue(0.0);
  fade->setEndValue(1.0);
  QObject::connect(fade, &QAbstractAnimation::finished, countryRow_, [row = countryRow_, done = QPointer(effect)] {
    // Clearing the effect deletes the object the animation is driving, so it waits for the event
    // loop instead of happening inside the animation's own finished signal. With the row as
    // context, the call is dropped if the row is destroyed first.
    QMetaObject::invokeMethod(
        row,
        [row, done] {
          if (done && row->graphicsEffect() == done) row->setGraphicsEffect(nullptr);
        },
        Qt::QueuedConnection);
  });
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// Replaces the preset calling code with that of the country TDLib detects. It asks for the country
// code first and then for the list of countries, and looks the one up in the other. It is only a
// convenience: on a TdException the form stays as it was.
QCoro::Task<void> PhoneScreen::guessCountryCode() {
  QPointer<QWidget> self(this);
  std::shared_ptr<const td_api::Text> detected;
  std::shared_ptr<const td_api::Countries> countries;
  try {
    auto telegram = container().read(accountProvider);
    auto asking = AuthActions::countryCode(*telegram);
    detected = co_await asking;
    auto listing = AuthActions::countries(*telegram);
    countries = co_await listing;
  } catch (const TdException&) {
    co_return;  // the preset stays
  }
  if (!stillShown(self)) co_return;
  // The user may have typed during the two requests, so the guess applies only while the field
  // still holds the bare preset. Spaces are removed first because the formatter can insert them:
  // "+998 90" becomes "+99890", differs from the preset and is left alone.
  QString typed = phone_->edit()->text();
  typed.remove(u' ');
  if (typed != QStringLiteral("+998")) co_return;
  if (detected && countries) {
    for (const auto& country : countries->countries) {
      if (country && country->countryCode == detected->text && !country->callingCodes.empty()) {
        // Takes the first calling code of a country that has several; a code of "44" puts "+44"
        // into the field. Countries without a calling code are passed over by the condition above.
        phone_->edit()->setText(u'+' + qs(country->callingCodes.front()));
        break;
      }
    }
  }
  // setText() does not emit textEdited, so onEdited() has not run and the country row has to be
  // refreshed here. If no country matched, the call finds the same code and returns early.
  updateCountry();
}

// Submits the typed number. The work runs inside submitting_, so a failure becomes the field's
// error text instead of leaving this coroutine.
QCoro::Task<void> PhoneScreen::send() {
  auto submitting = submitting_.submit([this]() -> QCoro::Task<void> {
    QString number;
    for (const QChar c : phone_->edit()->text()) {
      // Drops the spaces the formatter put in: "+998 90 123" is sent as "+99890123".
      if ((c >= u'0' && c <= u'9') || c == u'+') number.append(c);
    }
    auto telegram = container().read(accountProvider);
    // A test number means nothing to the production servers, so it is not sent there. The slot is
    // restarted on the test DC and given the digits without the plus, and the task ends, because
    // `telegram` was read before that restart. On an account already using the test DC the number
    // takes the normal path below.
    if (isTestDcPhone(number.toStdString()) && !telegram->useTestDc()) {
      QString digits = number;
      digits.remove(u'+');
      auto restarting = container().notifier(accountSlotsProvider).restartOnTestDc(digits);
      co_await restarting;
      co_return;
    }
    auto sending = AuthActions::setPhoneNumber(*telegram, number.toStdString());
    co_await sending;
  });
  co_await submitting;
}

// ---- CodeScreen -----------------------------------------------------------------------------

namespace {

// A null type gives an empty view, so refresh() can compare the name without a null check of its
// own.
std::string_view typeName(const std::shared_ptr<const td_api::AuthenticationCodeType>& type) {
  return type ? type->getConstructor() : std::string_view();
}

}  // namespace

CodeScreen::CodeScreen(td_api::TdObjectPtr state)
    : AuthFrame({.titleKey = {},     // the code info's phone number
                 .subtitleKey = {},  // by the code type
                 .symbol = Icon::Sms,
                 .primaryButton = true,
                 .backArrow = true,
                 .brandHeader = false}),
      submitting_(this, [this] { changed(); }) {
  setObjectName(QStringLiteral("norvel.codeScreen"));
  initialState = std::move(state);
}

void CodeScreen::buildFields() {
  const td_api::TdObjectPtr& state = initialState;
  const auto wait = td_api::as<td_api::AuthorizationStateWaitCode>(state);
  info_ = wait ? wait->codeInfo : nullptr;
  // The countdown starts from the timeout given to the new screen. setInfo() leaves secondsLeft_
  // alone, so this is the only place that sets its starting value.
  secondsLeft_ = info_ ? static_cast<int>(info_->timeout) : 0;
  code_ = new AuthField(QString(), this);
  QLineEdit* edit = code_->edit();
  QFont big = authFont(this, 28, QFont::DemiBold);
  big.setLetterSpacing(QFont::AbsoluteSpacing, 12);
  edit->setFont(big);
  edit->setAlignment(Qt::AlignCenter);
  edit->setMinimumHeight(64);
  edit->setInputMethodHints(Qt::ImhDigitsOnly);
  // Kept in a member because setInfo() adjusts its digit limit when the expected length is known.
  codeDigits_ = new DigitsValidator(edit);
  edit->setValidator(codeDigits_);
  QObject::connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) {
    // Sends the code as soon as it is complete, without a press of the button: with a length of 5,
    // the fifth digit starts check(). As this listens to textChanged, a pasted code counts too,
    // and deleting and retyping a digit of a wrong code sends it again.
    if (text.size() == expectedLength()) run(check());
  });
  countdown_ = hintLine(QString(), this);
  countdown_->setObjectName(QStringLiteral("resendIn"));
  resend_ = textButton(text(u"resend_code"), this);
  resend_->setObjectName(QStringLiteral("resend"));
  QObject::connect(resend_, &QPushButton::clicked, this, [this] {
    run(submitting_.submit([this]() -> QCoro::Task<void> {
      auto telegram = this->container().read(accountProvider);
      auto sending = AuthActions::resendCode(*telegram);
      co_await sending;
    }));
  });
  missing_ = textButton(text(u"code_missing"), this);
  missing_->setObjectName(QStringLiteral("missing"));
  QObject::connect(missing_, &QPushButton::clicked, this, [this] { run(reportMissing()); });
  fields()->addWidget(code_);
  fields()->addSpacing(18);
  fields()->addWidget(countdown_);
  fields()->addWidget(resend_, 0, Qt::AlignHCenter);
  fields()->addWidget(missing_, 0, Qt::AlignHCenter);
  // Comes after all widgets are created, because setInfo() reaches codeDigits_, countdown_,
  // resend_ and missing_ through refresh().
  setInfo(info_);
  edit->setFocus(Qt::OtherFocusReason);
  timer_.setInterval(1000);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
  timer_.start();
  followState<td_api::AuthorizationStateWaitCode>(this, container(), [this](auto state) {
    // Only a code info of the same type reaches a kept screen; the countdown runs on.
    if (state->codeInfo) setInfo(state->codeInfo);
  });
}

void CodeScreen::primaryAction() { run(check()); }

// Gives the length that triggers the automatic check, limits the input and sets the number of
// placeholder dots. Without an info or a type it is 5; an SMS type with a length of 6 gives 6.
int CodeScreen::expectedLength() const {
  int length = 5;
  if (!info_ || !info_->type) return length;
  // Only the kinds whose code is typed here; the others keep the usual length.
  auto take = [&](const auto& t) { length = int(t.length); };
  // downcast_call() picks the overload by the object's real type. The overload for the base class
  // is a weaker match than the exact ones, so it catches the remaining kinds and leaves the
  // default in place.
  td_api::downcast_call(*info_->type, td_api::overloaded{
                                          [&](const td_api::AuthenticationCodeTypeTelegramMessage& t) { take(t); },
                                          [&](const td_api::AuthenticationCodeTypeSms& t) { take(t); },
                                          [&](const td_api::AuthenticationCodeTypeCall& t) { take(t); },
                                          [&](const td_api::AuthenticationCodeTypeMissedCall& t) { take(t); },
                                          [&](const td_api::AuthenticationCodeTypeFragment& t) { take(t); },
                                          [](const td_api::AuthenticationCodeType&) {},
                                      });
  return length;
}

QString CodeScreen::subtitleText() const {
  const auto* type = info_ ? info_->type.get() : nullptr;
  // Kept on one line when the subtitle wraps.
  const QString phone = info_ ? qs(info_->phoneNumber).replace(u' ', QChar(0x00A0)) : QString();
  // The SMS wording is the starting value. It stays for SMS itself, for a missing type and for
  // each kind without an overload of its own below.
  QString subtitle = text(u"code_sent_sms", {{"phone", phone}});
  if (!type) return subtitle;
  td_api::downcast_call(
      *type, td_api::overloaded{
                 [&](const td_api::AuthenticationCodeTypeTelegramMessage&) { subtitle = text(u"code_sent_telegram"); },
                 [&](const td_api::AuthenticationCodeTypeCall&) {
                   subtitle = text(u"code_sent_call", {{"phone", phone}});
                 },
                 [&](const td_api::AuthenticationCodeTypeMissedCall& t) {
                   // Names the prefix of the calling number, not the user's phone: the code is
                   // made of the digits that follow this prefix.
                   subtitle = text(u"code_missed_call", {{"prefix", qs(t.phoneNumberPrefix)}});
                 },
                 [&](const td_api::AuthenticationCodeTypeFragment&) { subtitle = text(u"code_sent_fragment"); },
                 [](const td_api::AuthenticationCodeType&) {},
             });
  return subtitle;
}

// Takes over a code info and redraws all that depends on it. info_ has to be assigned first, since
// subtitleText(), expectedLength() and refresh() read the member and not the parameter.
void CodeScreen::setInfo(std::shared_ptr<const td_api::AuthenticationCodeInfo> info) {
  info_ = std::move(info);
  setTitle(info_ ? qs(info_->phoneNumber) : QString());
  setSubtitle(subtitleText());
  const int length = expectedLength();
  // A length of 5 allows five digits and shows five bullets. The lower bound of 1 keeps the
  // validator from refusing all input when the info carries a length of 0.
  codeDigits_->setMaxDigits(qMax(1, length));
  code_->edit()->setPlaceholderText(QString(length, QChar(0x2022)));
  refresh();
}

// Decides which of the three lines under the code is visible. With a next type and 30 seconds
// left, only the countdown shows; at 0 the resend button takes its place. Without a next type
// neither appears. The button for a missing code waits for 0 as well and belongs to SMS alone.
void CodeScreen::refresh() {
  const bool hasNext = info_ && info_->nextType;
  countdown_->setVisible(hasNext && secondsLeft_ > 0);
  countdown_->setText(text(u"resend_in", {{"n", QString::number(secondsLeft_)}}));
  resend_->setVisible(hasNext && secondsLeft_ <= 0);
  missing_->setVisible(secondsLeft_ <= 0 && info_ && typeName(info_->type) == "authenticationCodeTypeSms");
}

void CodeScreen::tick() {
  // The timer is not stopped at zero; its later ticks end here. The tick from 1 to 0 still reaches
  // refresh(), which swaps the countdown for the buttons.
  if (secondsLeft_ <= 0) return;
  --secondsLeft_;
  refresh();
}

void CodeScreen::changed() {
  setBusy(submitting_.busy());
  code_->setError(submitting_.error());
}

QCoro::Task<void> CodeScreen::check() {
  auto submitting = submitting_.submit([this]() -> QCoro::Task<void> {
    auto telegram = container().read(accountProvider);
    auto sending = AuthActions::checkCode(*telegram, code_->edit()->text().trimmed().toStdString());
    co_await sending;
  });
  co_await submitting;
}

QCoro::Task<void> CodeScreen::reportMissing() {
  QPointer<QWidget> self(this);
  auto submitting = submitting_.submit([this]() -> QCoro::Task<void> {
    auto telegram = container().read(accountProvider);
    auto sending = AuthActions::reportCodeMissing(*telegram);
    co_await sending;
  });
  co_await submitting;
  // submit() returns normally after a failed request and leaves the message in error(), so that
  // has to be empty before success is announced. stillShown() is tested first because submitting_
  // is a member of the screen and may be gone with it.
  if (!stillShown(self) || !submitting_.error().isEmpty()) co_return;
  showToast(this, text(u"code_missing_reported"));
}

// ---- PasswordScreen -------------------------------------------------------------------------

PasswordScreen::PasswordScreen(td_api::TdObjectPtr state)
    : AuthFrame({.titleKey = QStringLiteral("two_step"),
                 .subtitleKey = QStringLiteral("two_step_hint"),
                 .symbol = Icon::Lock,
                 .primaryButton = true,
                 .backArrow = true,
                 .brandHeader = false}),
      submitting_(this, [this] { changed(); }) {
  setObjectName(QStringLiteral("norvel.passwordScreen"));
  initialState = std::move(state);
}

void PasswordScreen::buildFields() {
  const td_api::TdObjectPtr& state = initialState;
  password_ = new AuthField(text(u"password"), this);
  QLineEdit* edit = password_->edit();
  edit->setEchoMode(QLineEdit::Password);
  edit->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhHiddenText);
  eye_ = edit->addAction(icon(Icon::Eye, themeOf(this).secondaryText, 22), QLineEdit::TrailingPosition);
  // The icon is a picture in a fixed colour, so it is drawn again when the theme changes. It reads
  // hidden_ at that moment, so a password being shown keeps its crossed-out eye.
  followTheme(edit, [this](const Theme& theme) {
    eye_->setIcon(icon(hidden_ ? Icon::Eye : Icon::EyeOff, theme.secondaryText, 22));
  });
  eye_->setObjectName(QStringLiteral("eye"));
  QObject::connect(eye_, &QAction::triggered, this, [this] { toggleHidden(); });
  forgot_ = textButton(text(u"forgot_password"), this);
  forgot_->setObjectName(QStringLiteral("forgot"));
  QObject::connect(forgot_, &QPushButton::clicked, this, [this] { run(recover()); });
  fields()->addWidget(password_);
  fields()->addWidget(forgot_, 0, Qt::AlignLeft);
  setState(td_api::as<td_api::AuthorizationStateWaitPassword>(state));
  edit->setFocus(Qt::OtherFocusReason);
  followState<td_api::AuthorizationStateWaitPassword>(this, container(), [this](auto s) { setState(s); });
}

void PasswordScreen::primaryAction() { run(check()); }

// Shows the password hint and offers recovery only if the account has a recovery address. A null
// state clears the hint and hides the button, and later states pass through here too, which keeps
// state_ current for recover().
void PasswordScreen::setState(std::shared_ptr<const td_api::AuthorizationStateWaitPassword> state) {
  state_ = std::move(state);
  const QString hint = state_ ? qs(state_->passwordHint) : QString();
  password_->setHint(hint.isEmpty() ? QString() : text(u"hint", {{"hint", hint}}));
  forgot_->setVisible(state_ && state_->hasRecoveryEmailAddress);
}

void PasswordScreen::toggleHidden() {
  hidden_ = !hidden_;
  password_->edit()->setEchoMode(hidden_ ? QLineEdit::Password : QLineEdit::Normal);
  eye_->setIcon(icon(hidden_ ? Icon::Eye : Icon::EyeOff, themeOf(this).secondaryText, 22));
}

void PasswordScreen::changed() {
  setBusy(submitting_.busy());
  forgot_->setEnabled(!submitting_.busy());
  password_->setError(submitting_.error());
}

QCoro::Task<void> PasswordScreen::check() {
  auto submitting = submitting_.submit([this]() -> QCoro::Task<void> {
    auto telegram = container().read(accountProvider);
    // Unlike the codes and names on the other screens, the password is not trimmed: leading or
    // trailing spaces may be part of it.
    auto sending = AuthActions::checkPassword(*telegram, password_->edit()->text().toStdString());
    co_await sending;
  });
  co_await submitting;
}

// Recovery runs as three submissions with a dialog after the first: request the mail, check the
// typed code, then recover with it. The form is busy only during the requests. After each of the
// first two, and after the dialog, the screen must still be shown, and a failed request ends the
// sequence with its error under the password field.
QCoro::Task<void> PasswordScreen::recover() {
  QPointer<QWidget> self(this);
  auto requesting = submitting_.submit([this]() -> QCoro::Task<void> {
    auto telegram = container().read(accountProvider);
    auto sending = AuthActions::requestPasswordRecovery(*telegram);
    co_await sending;
  });
  co_await requesting;
  if (!stillShown(self) || !submitting_.error().isEmpty()) co_return;
  QString pattern;  // not a ?: of two strings: GCC 12 destroys both inside a coroutine
  // Read after the request, not before: TDLib fills in the address pattern once the mail has been
  // sent, and followState() has by then been able to put the newer state into state_.
  if (state_) pattern = qs(state_->recoveryEmailAddressPattern);
  auto asking = prompt(this, text(u"recovery_code_sent", {{"email", pattern}}));
  const std::optional<QString> code = co_await asking;
  if (!code || code->isEmpty() || !stillShown(self)) co_return;
  // A plain copy, captured by value in both tasks below, so the checked code and the code used for
  // recovery are the same.
  const std::string recoveryCode = code->toStdString();
  // Checking the code on its own first means a mistyped one stops here with an error, before
  // recoverPassword() is called.
  auto checking = submitting_.submit([this, recoveryCode]() -> QCoro::Task<void> {
    auto telegram = container().read(accountProvider);
    auto sending = AuthActions::checkPasswordRecoveryCode(*telegram, recoveryCode);
    co_await sending;
  });
  co_await checking;
  if (!stillShown(self) || !submitting_.error().isEmpty()) co_return;
  auto recovering = submitting_.submit([this, recoveryCode]() -> QCoro::Task<void> {
    auto telegram = container().read(accountProvider);
    auto sending = AuthActions::recoverPassword(*telegram, recoveryCode);
    co_await sending;
  });
  co_await recovering;
}

QCoro::Task<std::optional<QString>> PasswordScreen::prompt(QWidget* context, QString message) {
  const Strings strings = stringsOf(context);
  const Theme& theme = themeOf(context);
  auto* edit = new QLineEdit;
  edit->setObjectName(QStringLiteral("recoveryCode"));
  edit->setMinimumHeight(theme.controlHeight);
  edit->setFont(authFont(context, 16));
  edit->setInputMethodHints(Qt::ImhDigitsOnly);
  setLook(edit, Look::DialogField);
  auto* card = new DialogCard(context, QString(), message, edit);
  card->addButton(strings.t(u"cancel"), [card] { Navigator::close(card, std::optional<QString>()); });
  card->addButton(strings.t(u"ok"),
                  [card, edit] { Navigator::close(card, std::optional<QString>(edit->text().trimmed())); });
  edit->setFocus(Qt::OtherFocusReason);
  auto showing = showDialog<std::optional<QString>>(context, card);
  const auto answer = co_await showing;
  // There are two layers of optional: the outer one is empty when the dialog closes without a
  // result, the inner one when Cancel is pressed. Both come out as nullopt, while OK on an empty
  // field gives an empty string, which recover() treats the same way.
  co_return answer ? *answer : std::nullopt;
}

// ---- RegistrationScreen ---------------------------------------------------------------------

RegistrationScreen::RegistrationScreen(td_api::TdObjectPtr state)
    : AuthFrame({.titleKey = QStringLiteral("your_name"),
                 .subtitleKey = QStringLiteral("your_name_hint"),
                 .symbol = Icon::Person,
                 .primaryButton = true,
                 .backArrow = true,
                 .brandHeader = false}),
      submitting_(this, [this] { changed(); }) {
  setObjectName(QStringLiteral("norvel.registrationScreen"));
  initialState = std::move(state);
}

void RegistrationScreen::buildFields() {
  const td_api::TdObjectPtr& state = initialState;
  const auto wait = td_api::as<td_api::AuthorizationStateWaitRegistration>(state);
  terms_ = wait ? wait->termsOfService : nullptr;
  first_ = new AuthField(text(u"first_name"), this);
  first_->edit()->setInputMethodHints(Qt::ImhNoPredictiveText);
  last_ = new AuthField(text(u"last_name"), this);
  fields()->addWidget(first_);
  fields()->addSpacing(14);
  fields()->addWidget(last_);
  first_->edit()->setFocus(Qt::OtherFocusReason);
  // Keeps terms_ up to date while the user fills in the form, so registerUser() asks about the
  // latest terms.
  followState<td_api::AuthorizationStateWaitRegistration>(this, container(),
                                                          [this](auto s) { terms_ = s->termsOfService; });
}

void RegistrationScreen::primaryAction() { run(registerUser()); }

void RegistrationScreen::changed() {
  setBusy(submitting_.busy());
  first_->setError(submitting_.error());
}

// Checks the name, asks for consent if the terms call for it, and only then sends the
// registration. Declining, or closing the dialog, leaves the form as it was with the typed names
// in place.
QCoro::Task<void> RegistrationScreen::registerUser() {
  QPointer<QWidget> self(this);
  if (first_->edit()->text().trimmed().isEmpty()) {
    // Goes through submitting_ rather than straight to the field, because changed() rewrites the
    // field's error from submitting_.error() and would wipe a message set directly.
    submitting_.setError(text(u"first_name_required"));
    co_return;
  }
  // Tested before the dialog, so pressing the button again during a running registration does not
  // ask about the terms a second time.
  if (submitting_.busy()) co_return;
  // The dialog appears only when TDLib marks the terms as needing a popup; otherwise registration
  // goes ahead without a question.
  if (terms_ && terms_->showPopup) {
    QString terms;  // not a ?: of two strings: GCC 12 destroys both inside a coroutine
    if (terms_->text) terms = qs(terms_->text->text);
    auto asking = askTerms(this, terms);
    const bool accepted = co_await asking;
    if (!accepted || !stillShown(self)) co_return;
  }
  auto submitting = submitting_.submit([this]() -> QCoro::Task<void> {
    auto telegram = container().read(accountProvider);
    // Only the first name is required; the last name is sent as typed and may be empty.
    auto sending = AuthActions::registerUser(*telegram, first_->edit()->text().trimmed().toStdString(),
                                             last_->edit()->text().trimmed().toStdString());
    co_await sending;
  });
  co_await submitting;
}

QCoro::Task<bool> RegistrationScreen::askTerms(QWidget* context, QString text) {
  const Strings strings = stringsOf(context);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("terms"));
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets the label take the width of the viewport, so its text wraps and scrolls downwards only.
  // The height limits below keep short terms from collapsing and long ones from pushing the
  // buttons away.
  scroll->setWidgetResizable(true);
  scroll->setMinimumHeight(160);
  scroll->setMaximumHeight(360);
  auto* label = new Label(text);
  label->setWordWrap(true);
  label->setFont(authFont(context, 14));
  setInk(label, Ink::Text);
  scroll->setWidget(label);
  auto* card = new DialogCard(context, strings.t(u"terms_of_service"), QString(), scroll);
  card->addButton(strings.t(u"decline"), [card] { Navigator::close(card, false); });
  card->addButton(strings.t(u"accept"), [card] { Navigator::close(card, true); });
  auto showing = showDialog<bool>(context, card);
  const std::optional<bool> answer = co_await showing;
  // A dialog closed without an answer counts as declined, so consent needs an explicit press of
  // Accept.
  co_return answer.value_or(false);
}

// ---- EmailScreen ----------------------------------------------------------------------------

EmailScreen::EmailScreen(td_api::TdObjectPtr state)
    : AuthFrame({.titleKey = {},  // by the mode
                 .subtitleKey = {},
                 .symbol = Icon::At,
                 .primaryButton = true,
                 .backArrow = true,
                 .brandHeader = false}),
      submitting_(this, [this] { changed(); }) {
  setObjectName(QStringLiteral("norvel.emailScreen"));
  initialState = std::move(state);
}

void EmailScreen::buildFields() {
  const td_api::TdObjectPtr& state = initialState;
  auto wait = td_api::as<td_api::AuthorizationStateWaitEmailCode>(state);
  // One class serves two steps, and the mode is settled here for the life of the screen. A state
  // that carries a code info asks for the code; a null state, as the emailAddress factory passes,
  // asks for the address.
  codeMode_ = wait && wait->codeInfo;
  field_ = new AuthField(QString(), this);
  field_->edit()->setInputMethodHints(codeMode_ ? Qt::ImhDigitsOnly : Qt::ImhEmailCharactersOnly);
  reset_ = textButton(text(u"email_reset"), this);
  reset_->setObjectName(QStringLiteral("reset"));
  QObject::connect(reset_, &QPushButton::clicked, this, [this] {
    run(submitting_.submit([this]() -> QCoro::Task<void> {
      auto telegram = this->container().read(accountProvider);
      auto sending = AuthActions::resetEmailAddress(*telegram);
      co_await sending;
    }));
  });
  resetIn_ = hintLine(QString(), this);
  resetIn_->setObjectName(QStringLiteral("resetIn"));
  resetIn_->setAlignment(Qt::AlignLeft);
  fields()->addWidget(field_);
  fields()->addWidget(reset_, 0, Qt::AlignLeft);
  fields()->addWidget(resetIn_);
  setTitle(text(codeMode_ ? u"email_code" : u"email_address"));
  setState(wait);
  field_->edit()->setFocus(Qt::OtherFocusReason);
  // In address mode there is no state of this kind to follow, and setState() would have nothing to
  // show from it.
  if (codeMode_)
    followState<td_api::AuthorizationStateWaitEmailCode>(this, container(), [this](auto s) { setState(s); });
}

void EmailScreen::primaryAction() { run(submit()); }

// Stores the state and shows what it says about resetting the address. In address mode neither
// reset line applies, so both are hidden and the rest is skipped.
void EmailScreen::setState(std::shared_ptr<const td_api::AuthorizationStateWaitEmailCode> state) {
  state_ = std::move(state);
  if (!codeMode_) {
    setSubtitle(text(u"email_address_hint"));
    reset_->hide();
    resetIn_->hide();
    return;
  }
  const QString pattern = state_ && state_->codeInfo ? qs(state_->codeInfo->emailAddressPattern) : QString();
  setSubtitle(text(u"email_code_hint", {{"email", pattern}}));
  const auto* reset = state_ ? state_->emailAddressResetState.get() : nullptr;
  const auto* pending = td_api::as<td_api::EmailAddressResetStatePending>(reset);
  // The button and the waiting text exclude each other. A pending reset with 3600 seconds left
  // shows the text with the formatted duration; with 0 left it counts as available, just like the
  // Available state, and shows the button.
  const bool available =
      td_api::is<td_api::EmailAddressResetStateAvailable>(reset) || (pending && pending->resetIn == 0);
  reset_->setVisible(available);
  resetIn_->setVisible(pending && pending->resetIn != 0);
  if (pending && pending->resetIn != 0) {
    resetIn_->setText(text(u"email_reset_in", {{"n", formatDuration(std::chrono::seconds(pending->resetIn))}}));
  }
}

void EmailScreen::changed() {
  setBusy(submitting_.busy());
  reset_->setEnabled(!submitting_.busy());
  field_->setError(submitting_.error());
}

QCoro::Task<void> EmailScreen::submit() {
  auto submitting = submitting_.submit([this]() -> QCoro::Task<void> {
    auto telegram = container().read(accountProvider);
    const std::string text = field_->edit()->text().trimmed().toStdString();
    // The same button and field serve both steps, so the mode decides whether the text goes out as
    // a code or as an address.
    if (codeMode_) {
      auto sending = AuthActions::checkEmailCode(*telegram, text);
      co_await sending;
    } else {
      auto sending = AuthActions::setEmailAddress(*telegram, text);
      co_await sending;
    }
  });
  co_await submitting;
}

// ---- QrLoginScreen and UnsupportedAuthScreen -------------------------------------------------

namespace {

// The white tile the QR image sits on: corners of 20, a margin of 16.
class QrTile final : public QWidget {
 public:
  explicit QrTile(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 20, 20);
    // White whatever the theme, so the code keeps a light surround in a dark one too.
    p.fillPath(path, Qt::white);
  }
};

}  // namespace

QrLoginScreen::QrLoginScreen(td_api::TdObjectPtr state)
    : AuthFrame({.titleKey = QStringLiteral("login_qr"),
                 .subtitleKey = QStringLiteral("login_qr_hint"),
                 .symbol = Icon::QrCode,
                 .backArrow = true,
                 .brandHeader = false}) {
  setObjectName(QStringLiteral("norvel.qrLoginScreen"));
  initialState = std::move(state);
}

void QrLoginScreen::buildFields() {
  const td_api::TdObjectPtr& state = initialState;
  auto* tile = new QrTile(this);
  auto* layout = new QVBoxLayout(tile);
  // The picture brings its own quiet zone; the margin only keeps it clear of the round corners.
  layout->setContentsMargins(6, 6, 6, 6);
  image_ = new Label(tile);
  image_->setObjectName(QStringLiteral("qrImage"));
  image_->setAlignment(Qt::AlignCenter);
  layout->addWidget(image_);
  fields()->addWidget(tile, 0, Qt::AlignHCenter);
  const auto wait = td_api::as<td_api::AuthorizationStateWaitOtherDeviceConfirmation>(state);
  setLink(wait ? qs(wait->link) : QString());
  followState<td_api::AuthorizationStateWaitOtherDeviceConfirmation>(this, container(),
                                                                     [this](auto s) { setLink(qs(s->link)); });
}

// Draws the link as a QR picture. TDLib replaces the link while the screen is open, and each new
// one arrives here through followState().
void QrLoginScreen::setLink(const QString& link) {
  // An unchanged link is not drawn again. The pixmap test lets the call through while there is no
  // picture, as on the first call with an empty link, which already equals the initial link_.
  if (link == link_ && !image_->pixmap().isNull()) return;
  link_ = link;
  const QImage code = qrImage(link, 1);
  if (code.isNull()) {
    image_->clear();
    return;
  }
  // Whole pixels per module, the code itself about 220 px wide, so every module is sharp.
  const int module = qMax(2, 220 / (code.width() - 2 * kQrQuietZone));
  // Enlarging by a whole factor with FastTransformation copies pixels without blending; smooth
  // scaling would blur the edges between modules.
  image_->setPixmap(
      QPixmap::fromImage(code.scaled(code.size() * module, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
}

UnsupportedAuthScreen::UnsupportedAuthScreen()
    : AuthFrame({.titleKey = QStringLiteral("login_unavailable"),
                 .subtitleKey = QStringLiteral("login_unavailable_hint"),
                 .symbol = Icon::Info,
                 .backArrow = true,
                 .brandHeader = false}) {
  setObjectName(QStringLiteral("norvel.unsupportedAuthScreen"));
}

// Nothing to fill in: the title, subtitle and back arrow that the constructor asks of the frame
// are the whole screen.
void UnsupportedAuthScreen::buildFields() {}

// ---- the gate's entries ---------------------------------------------------------------------

AuthScreens signInScreens() {
  AuthScreens s;
  s.credentials = []() -> QWidget* { return new CredentialsScreen; };
  s.phone = []() -> QWidget* { return new PhoneScreen; };
  s.unsupported = []() -> QWidget* { return new UnsupportedAuthScreen; };
  s.registration = [](td_api::TdObjectPtr state) -> QWidget* { return new RegistrationScreen(std::move(state)); };
  s.password = [](td_api::TdObjectPtr state) -> QWidget* { return new PasswordScreen(std::move(state)); };
  s.qrLogin = [](td_api::TdObjectPtr state) -> QWidget* { return new QrLoginScreen(std::move(state)); };
  s.emailCode = [](td_api::TdObjectPtr state) -> QWidget* { return new EmailScreen(std::move(state)); };
  // The null state is what puts EmailScreen into address mode; the emailCode factory above passes
  // the real one.
  s.emailAddress = []() -> QWidget* { return new EmailScreen(nullptr); };
  s.code = [](td_api::TdObjectPtr state) -> QWidget* { return new CodeScreen(std::move(state)); };
  return s;
}

}  // namespace norvel
