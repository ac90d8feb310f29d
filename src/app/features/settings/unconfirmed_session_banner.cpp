/*
 * Draws the card that asks about a new login and carries the person's answer to the network. The
 * banner watches the current account and, on that account, its pending login; a change in either
 * runs the refresh, which sets the texts, the height and the visibility together. A click on a
 * button starts a coroutine that reads the active sessions, looks for the one the login describes,
 * and confirms or ends it. The pending login kept by the account is the one shared state: the card
 * is derived from it and does not hide itself when a button is pressed.
 */
#include "app/features/settings/unconfirmed_session_banner.h"

#include "app/core/async/task_helpers.h"
#include "app/features/settings/settings_destinations.h"
#include "app/routes/settings.h"
#include "app/state/actions/privacy_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/destinations.h"
#include "app/widgets/feedback.h"
#include "app/widgets/navigator.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace norvel {

namespace {

constexpr int kMargin = 12;
constexpr int kPadding = 16;
constexpr int kRadius = 16;
constexpr int kButtonsHeight = 40;

// Gives 0 when the login's type is not a device session, and isNamedBy reads 0 as "no id to
// compare".
std::int64_t namedSessionId(const td_api::UnconfirmedSession& login) {
  const auto* device = td_api::as<td_api::SessionTypeDevice>(login.type.get());
  return device ? device->sessionId : 0;
}

// The error container where the theme has one, else the error colour, with its ink.
std::pair<QColor, QColor> cardColours(const Theme& theme) {
  // An invalid or fully transparent container colour counts as missing. Each branch returns a
  // colour with its own ink, so the two must be taken from the same call.
  if (theme.scheme.errorContainer.isValid() && theme.scheme.errorContainer.alpha() > 0) {
    return {theme.scheme.errorContainer, theme.scheme.onErrorContainer};
  }
  return {theme.scheme.error, theme.scheme.onError};
}

// A text button painted on the card: the error colour, or the card's own ink, a soft fill under
// the pointer. Painted rather than styled, so both read on the card in either theme.
class BannerButton final : public QAbstractButton {
 public:
  BannerButton(bool destructive, QWidget* parent) : QAbstractButton(parent), destructive_(destructive) {
    setCursor(Qt::PointingHandCursor);
  }
  QSize sizeHint() const override {
    const QFontMetricsF metrics(themeOf(this).font(14, 600));
    // A text 70.3 px wide gives 71 + 28 = 99. Painting cuts the text at width - 16 = 83, so at
    // this size it is shown whole.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 28, kButtonsHeight - 4};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = themeOf(this);
    const QColor ink = destructive_ ? theme.scheme.error : cardColours(theme).second;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || isDown() || hasFocus()) {
      p.setPen(Qt::NoPen);
      p.setBrush(withOpacity(ink, isDown() ? 0.16 : 0.10));
      // A radius of half the height makes a pill: 18 for a button 36 px high.
      p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
    p.setFont(theme.font(14, 600));
    p.setPen(ink);
    p.drawText(rect(), Qt::AlignCenter, QFontMetricsF(p.font()).elidedText(text(), Qt::ElideRight, width() - 16));
  }

 private:
  bool destructive_;
};

}  // namespace

bool isNamedBy(const td_api::Session& session, const td_api::UnconfirmedSession& login) {
  const std::int64_t id = namedSessionId(login);
  // The texts and the login time must be equal, and the id counts when the login has one. Two
  // unconfirmed sessions alike in device, place and time both match a login with id 0; with id 7
  // only session 7 does.
  return session.isUnconfirmed && session.deviceModel == login.deviceModel && session.location == login.location &&
         session.logInDate == login.date && (id == 0 || session.id == id);
}

std::vector<std::shared_ptr<const td_api::Session>> sessionsNamedBy(const td_api::Sessions& sessions,
                                                                    const td_api::UnconfirmedSession& login) {
  std::vector<std::shared_ptr<const td_api::Session>> named;
  for (const auto& session : sessions.sessions) {
    // Null entries are skipped, so callers may dereference each result. The shared pointers keep
    // the sessions alive without the list.
    if (session && isNamedBy(*session, login)) named.push_back(session);
  }
  return named;
}

void clearPendingLoginIfItIs(TelegramAccount& account, const td_api::Session& session) {
  const auto pending = account.unconfirmedSession.value();
  if (pending && isNamedBy(session, *pending)) PrivacyActions::forgetUnconfirmedSession(account, pending);
}

QCoro::Task<void> answerUnconfirmedSession(QWidget* context, std::shared_ptr<TelegramAccount> account, bool confirm) {
  if (!account) co_return;
  // Held from before the first wait, so the answer goes to the login shown at the click even if
  // the account gets another one while the requests run.
  const std::shared_ptr<const td_api::UnconfirmedSession> login = account->unconfirmedSession.value();
  if (!login) co_return;
  // The banner can be destroyed while a request runs, so the widget is checked again before a page
  // or a toast is opened on it.
  QPointer<QWidget> view(context);
  auto reading = guard(context, [&] { return PrivacyActions::sessions(*account); });
  const auto sessions = co_await reading;
  if (!sessions || !*sessions) co_return;  // shown by guard; the login is still pending
  const auto named = sessionsNamedBy(**sessions, *login);
  const auto clear = [&] {
    // Only the login answered: TDLib may have announced another one meanwhile.
    PrivacyActions::forgetUnconfirmedSession(*account, login);
  };
  if (named.empty()) {
    clear();  // confirmed or ended elsewhere: nothing is pending any more
    co_return;
  }
  // With several matches nothing is sent and the login is not cleared, so the card stays until one
  // of them is dealt with.
  if (named.size() > 1) {
    if (isStillShown(view)) {
      auto opening = open(view.data(), routes::settings::Sessions{});
      co_await opening;
    }
    co_return;
  }
  const std::int64_t id = named.front()->id;
  auto answering = guard(context, [&] {
    return confirm ? PrivacyActions::confirmSession(*account, id) : PrivacyActions::terminateSession(*account, id);
  });
  const auto done = co_await answering;
  // A failed request leaves the login pending, so the buttons can be tried again.
  if (!done) co_return;
  // Clearing needs only the account and is done even when the widget is gone; the toast is what
  // needs the widget.
  clear();
  if (isStillShown(view)) {
    showToast(view.data(), stringsOf(view.data()).t(confirm ? u"session_confirmed" : u"session_terminated"));
  }
}

// ---- UnconfirmedSessionBanner -----------------------------------------------------------------

UnconfirmedSessionBanner::UnconfirmedSessionBanner(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
  setObjectName(QStringLiteral("unconfirmedSessionBanner"));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // Both buttons must exist before the first refresh, which sets their texts and places them
  // without a null check.
  notMe_ = new BannerButton(true, this);
  notMe_->setObjectName(QStringLiteral("session_not_me"));
  itsMe_ = new BannerButton(false, this);
  itsMe_->setObjectName(QStringLiteral("session_its_me"));
  // The account is copied into the coroutine at the click, so a later switch of accounts does not
  // redirect the answer.
  QObject::connect(notMe_, &QAbstractButton::clicked, this,
                   [this] { spawn(answerUnconfirmedSession(this, account_, false), "not my login"); });
  QObject::connect(itsMe_, &QAbstractButton::clicked, this,
                   [this] { spawn(answerUnconfirmedSession(this, account_, true), "my login"); });
  followTexts(this, [this] { refresh(); });
  accountWatch_ = container_.listen(accountProvider, [this](const auto&, const auto&) { followAccount(); });
  // Run once by hand for the account that is current now, whether or not listening reports it.
  followAccount();
}

UnconfirmedSessionBanner::~UnconfirmedSessionBanner() { pending_.cancel(); }

void UnconfirmedSessionBanner::followAccount() {
  // The old watch goes first, so the former account can no longer refresh a card that now belongs
  // to another one.
  pending_.cancel();
  try {
    account_ = container_.read(accountProvider);
  } catch (...) {
    account_ = nullptr;  // no ready account: nothing pending
  }
  if (account_) {
    pending_ = account_->unconfirmedSession.listen(this, [this](const auto&) { refresh(); });
  }
  refresh();
}

bool UnconfirmedSessionBanner::isPending() const { return account_ && account_->unconfirmedSession.value(); }

void UnconfirmedSessionBanner::refresh() {
  const auto login = account_ ? account_->unconfirmedSession.value() : nullptr;
  const Strings strings = stringsOf(this);
  title_.clear();
  message_.clear();
  if (login) {
    // Empty parts are left out, so no stray comma appears: "Desktop" and "Berlin" give "Desktop,
    // Berlin", a login without a device just "Berlin".
    QStringList where;
    if (!login->deviceModel.empty()) where.append(QString::fromStdString(login->deviceModel));
    if (!login->location.empty()) where.append(QString::fromStdString(login->location));
    title_ = strings.t(u"session_new_login");
    message_ = strings.t(u"session_is_it_you", {{QStringLiteral("where"), where.join(QStringLiteral(", "))}});
    notMe_->setText(strings.t(u"session_not_me"));
    itsMe_->setText(strings.t(u"session_its_me"));
  }
  // Of no size while nothing is pending; not shown before it has a parent (a window of its own).
  if (!login) {
    setFixedHeight(0);
    hide();
  } else {
    // The texts must be set by now, since heightForWidth measures them. Before the first layout
    // the width may be 0, so 360 is assumed and resizeEvent corrects the height later.
    setFixedHeight(heightForWidth(width() > 0 ? width() : 360));
    if (parentWidget() != nullptr) show();
  }
  // Comes after the height is fixed, because the buttons are placed from the bottom edge.
  placeButtons();
  updateGeometry();
  update();
}

QRectF UnconfirmedSessionBanner::textArea(int width) const {
  // Only left, top and width are meant to be used; the height is 0. A width of 360 gives left 28,
  // top 26 and width 304, and a very narrow card still gets 40.
  return QRectF(kMargin + kPadding, kMargin + kPadding - 2, std::max(40, width - 2 * (kMargin + kPadding)), 0);
}

int UnconfirmedSessionBanner::heightForWidth(int width) const {
  if (!isPending()) return 0;
  const Theme& theme = themeOf(this);
  const double w = textArea(width).width();
  const double title =
      QFontMetricsF(theme.font(15, 700)).boundingRect(QRectF(0, 0, w, 10000), Qt::TextWordWrap, title_).height();
  const double body =
      QFontMetricsF(theme.font(14)).boundingRect(QRectF(0, 0, w, 10000), Qt::TextWordWrap, message_).height();
  // The sum follows paintEvent from top to bottom, so fonts and gaps must change in both. A title
  // of 20 and a message of 34 give 26 + 20 + 4 + 34 + 8 + 40 + 8 = 140.
  return static_cast<int>(std::ceil(kMargin + kPadding - 2 + title + 4 + body + 8 + kButtonsHeight + 8));
}

QSize UnconfirmedSessionBanner::sizeHint() const { return {360, heightForWidth(width() > 0 ? width() : 360)}; }

void UnconfirmedSessionBanner::placeButtons() {
  // At 360 by 140, top is 94, right is 340 and room is 316. Wishes of 120 and 110 fit, so the
  // confirming button starts at 220 and the other at 106, with 4 px between them.
  const int top = height() - 8 - kButtonsHeight + 2;
  const int right = width() - kMargin - 8;
  const int room = std::max(0, right - (kMargin + 8) - 4);
  int wantItsMe = itsMe_->sizeHint().width();
  int wantNotMe = notMe_->sizeHint().width();
  // Too narrow for both: each gets half and cuts its text.
  if (wantItsMe + wantNotMe > room) wantItsMe = wantNotMe = room / 2;
  itsMe_->setGeometry(right - wantItsMe, top, wantItsMe, kButtonsHeight - 4);
  notMe_->setGeometry(right - wantItsMe - 4 - wantNotMe, top, wantNotMe, kButtonsHeight - 4);
}

void UnconfirmedSessionBanner::resizeEvent(QResizeEvent*) {
  if (isPending()) {
    const int needed = heightForWidth(width());
    // Fixing the height causes another resize; the comparison ends that loop, since the second
    // pass finds the height already right.
    if (height() != needed) setFixedHeight(needed);
  }
  placeButtons();
}

void UnconfirmedSessionBanner::paintEvent(QPaintEvent*) {
  if (!isPending()) return;
  const Theme& theme = themeOf(this);
  const auto [card, ink] = cardColours(theme);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(card);
  // The bottom inset is 4 rather than 12: at 360 by 140 the card runs from (12, 12) to (348, 136).
  p.drawRoundedRect(QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -4), kRadius, kRadius);
  QRectF area = textArea(width());
  const QFont titleFont = theme.font(15, 700);
  const QFont bodyFont = theme.font(14);
  // Measured again so that the message starts 4 px under the last line of a title that may wrap.
  const double titleHeight =
      QFontMetricsF(titleFont).boundingRect(QRectF(0, 0, area.width(), 10000), Qt::TextWordWrap, title_).height();
  p.setPen(ink);
  p.setFont(titleFont);
  p.drawText(QRectF(area.left(), area.top(), area.width(), titleHeight), Qt::TextWordWrap, title_);
  p.setFont(bodyFont);
  p.drawText(QRectF(area.left(), area.top() + titleHeight + 4, area.width(), 10000), Qt::TextWordWrap, message_);
}

}  // namespace norvel
