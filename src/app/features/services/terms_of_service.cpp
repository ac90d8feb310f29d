/*
 * Shows terms of service in a modal dialog, sends the acceptance, and watches the current account
 * for terms to show. The watcher listens to the account provider; followAccount() moves its second
 * subscription to the new account's terms, and check() decides whether a dialog may start.
 * present() runs that dialog and clears showing_ when it ends, whether normally or by an
 * exception. The flag is what keeps a second dialog from opening over the first.
 */
#include "app/features/services/terms_of_service.h"

#include "app/core/async/task_helpers.h"
#include "app/features/services/dialog_buttons.h"
#include "app/state/actions/auth_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/close_policy.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace norvel {

namespace {

constexpr int kAgeGap = 8;
// The terms can be long: the box scrolls within this height.
constexpr int kMaxTextHeight = 360;

// The dialog of terms that must be answered refuses Escape and taps outside.
class TermsCard final : public DialogCard, public ClosePolicy {
 public:
  TermsCard(const QWidget* context, const QString& title, QWidget* content, bool mayPutOff)
      : DialogCard(context, title, {}, content), mayPutOff_(mayPutOff) {}
  bool allowClose() override { return mayPutOff_; }

 private:
  // Fixed at construction from the same value that decides on the "later" button and on the
  // overlay's dismissible option; the three must agree.
  bool mayPutOff_;
};

// Returns a scroll area without a parent, which the caller passes on to the card. The labels
// belong to the inner widget, and the scroll area owns that one after setWidget().
QWidget* termsContent(const QWidget* context, const td_api::TermsOfService& terms) {
  const Theme& theme = themeOf(context);
  auto* inner = new QWidget;
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kAgeGap);
  auto* text = new Label(terms.text != nullptr ? QString::fromStdString(terms.text->text) : QString(), inner);
  text->setObjectName(QStringLiteral("terms_text"));
  // Keeps characters such as < and & as they are; a label left to detect the format could read
  // them as rich text.
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  text->setFont(theme.font(theme.typography.bodyMedium));
  setInk(text, Ink::Text);
  column->addWidget(text);
  if (terms.minUserAge > 0) {
    auto* age = new Label(
        stringsOf(context).t(u"terms_min_age", {{QStringLiteral("n"), QString::number(terms.minUserAge)}}), inner);
    age->setObjectName(QStringLiteral("terms_min_age"));
    age->setTextFormat(Qt::PlainText);
    age->setWordWrap(true);
    QFont semiBold = theme.font(theme.typography.bodyMedium);
    semiBold.setWeight(QFont::DemiBold);
    age->setFont(semiBold);
    setInk(age, Ink::Text);
    column->addWidget(age);
  }
  // The scroll area stretches the inner widget to its viewport; this takes up the spare height, so
  // short terms stay at the top.
  column->addStretch(1);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("terms_scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(inner);
  scroll->viewport()->setAutoFillBackground(false);
  // setWidget() turns autoFillBackground on for the widget it takes, so this has to come after it,
  // or the inner widget would paint its own background.
  inner->setAutoFillBackground(false);
  // min(360, 120) = 120, so the box is between 120 and 360 high.
  scroll->setMinimumHeight(std::min(kMaxTextHeight, 120));
  scroll->setMaximumHeight(kMaxTextHeight);
  return scroll;
}

}  // namespace

QCoro::Task<void> showTermsOfService(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                     std::shared_ptr<const td_api::UpdateTermsOfService> update) {
  if (!account || !update || !update->termsOfService) co_return;
  QPointer<QWidget> self(context);
  Navigator* root = rootNavigatorOf(context);
  if (root == nullptr) co_return;
  const Strings strings = stringsOf(context);
  // Points into `update`, which the coroutine holds by value.
  const td_api::TermsOfService& terms = *update->termsOfService;
  const bool mayPutOff = !terms.showPopup;
  auto* card = new TermsCard(context, strings.t(u"terms_title"), termsContent(context, terms), mayPutOff);
  card->setObjectName(QStringLiteral("terms_of_service"));
  if (mayPutOff) {
    card->addButton(strings.t(u"later"), [card] { Navigator::close(card, false); })
        ->setObjectName(QStringLiteral("later"));
  }
  QPushButton* accept = addFilledButton(card, strings.t(u"accept"), [card] { Navigator::close(card, true); });
  accept->setObjectName(QStringLiteral("accept"));
  accept->setDefault(true);
  OverlayOptions options;
  options.dismissible = mayPutOff;
  auto answering = root->pushModal<bool>(card, std::move(options));
  const std::optional<bool> answer = co_await answering;
  // No answer at all and the false of "later" both count as not accepted, and nothing is sent.
  if (!answer.value_or(false) || !isStillShown(self)) co_return;
  // The id comes from the update that was shown, not from the account's present terms, so newer
  // terms that arrived during the dialog are not accepted unread.
  const std::string id = update->termsOfServiceId;
  auto accepting = guard(self.data(), [&] { return AuthActions::acceptTermsOfService(*account, id); });
  co_await accepting;
}

TermsOfServiceWatcher::TermsOfServiceWatcher(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
  setObjectName(QStringLiteral("terms_of_service_watcher"));
  setFixedSize(0, 0);
  accountWatch_ = container_.listen(accountProvider, [this](const auto&, const auto&) { followAccount(); });
  // Takes the present account directly, without waiting for the listener above to report a change.
  followAccount();
  // The watcher is not on screen yet inside its constructor, and check() would turn back. A zero
  // timer runs from the event loop, and with `this` as its context it is dropped if the watcher is
  // destroyed first.
  QTimer::singleShot(0, this, [this] { check(); });
}

TermsOfServiceWatcher::~TermsOfServiceWatcher() { pending_.cancel(); }

void TermsOfServiceWatcher::followAccount() {
  // Cancelled before the read, so that no listener on the previous account remains when the read
  // throws and account_ becomes null.
  pending_.cancel();
  try {
    account_ = container_.read(accountProvider);
  } catch (...) {
    account_ = nullptr;  // no ready account: nothing to answer
  }
  if (account_) pending_ = account_->termsOfService.listen(this, [this](const auto&) { check(); });
}

void TermsOfServiceWatcher::check() {
  if (!account_ || showing_ || !isStillShown(this)) return;
  auto update = account_->termsOfService.value();
  if (!update) return;
  // Set before the task is started, so a change of the terms during the dialog finds it set and
  // turns back.
  showing_ = true;
  spawn(present(account_, std::move(update)), "terms of service");
}

// Both pointers are taken by value: followAccount() may replace account_ while the dialog is open,
// and this run must answer for the account it began with.
QCoro::Task<void> TermsOfServiceWatcher::present(std::shared_ptr<TelegramAccount> account,
                                                 std::shared_ptr<const td_api::UpdateTermsOfService> update) {
  QPointer<TermsOfServiceWatcher> self(this);
  try {
    auto showing = showTermsOfService(this, std::move(account), std::move(update));
    co_await showing;
  } catch (...) {
    // Cleared on failure too, or this watcher would show no terms again. The watcher may be gone
    // by now, hence the test.
    if (self) self->showing_ = false;
    throw;
  }
  if (self) self->showing_ = false;
}

}  // namespace norvel
