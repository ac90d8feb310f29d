/*
 * Lists the sessions logged in to the account and lets the person end them, confirm a new login,
 * set what a session accepts and pick the inactivity period. The page's ViewWatch follows
 * sessionsProvider and hands each list to showSessions, which rebuilds the tiles only when the
 * list differs. A tap on a tile opens a SessionSheet for that session. Requests go through
 * PrivacyActions in coroutines that afterwards invalidate the provider, so the tiles change
 * through a new reading and not by local edits. The page or the sheet can be destroyed during a
 * request, so these coroutines take copies and a QPointer before they wait.
 */
#include "app/features/settings/sessions_screen.h"

#include "app/core/async/clock.h"
#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/formatters/value_formatters.h"
#include "app/features/settings/unconfirmed_session_banner.h"
#include "app/state/actions/privacy_actions.h"
#include "app/state/session/account_holders.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/load_state_view.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace norvel {

namespace {

// In logical pixels. The inset is shared by the tiles and the sheet, so changing it moves the text
// of both.
constexpr int kSessionInset = 16;
constexpr int kBadgeSide = 48;
constexpr int kBadgeIcon = 26;
constexpr int kButtonSide = 40;
constexpr int kWarningSide = 18;

// The one reading behind the page: the watch in the constructor follows it, and each action that
// may change the sessions invalidates it.
const AsyncProvider<std::shared_ptr<const td_api::Sessions>> sessionsProvider =
    accountReading("sessionsProvider", &PrivacyActions::sessions);

// The log-out button of a row: the icon in the hint colour, a faint disc under the pointer.
class LogoutButton final : public QToolButton {
 public:
  explicit LogoutButton(QWidget* parent) : QToolButton(parent) {
    setFixedSize(kButtonSide, kButtonSide);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  // Replaces the tool button's own painting entirely, so the hover and pressed looks exist only
  // here. The disc is twice as strong while pressed (0.12) as under the pointer (0.06).
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    if (underMouse() || isDown()) {
      p.setPen(Qt::NoPen);
      p.setBrush(withOpacity(theme.text, isDown() ? 0.12 : 0.06));
      // Inset by 2 on each side: a disc 36 wide in the 40 wide button, so antialiased edges are
      // not cut off.
      p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
    const QPointF c = QRectF(rect()).center();
    paintGlyph(p, privacy_glyph::logout, QRectF(c.x() - 11, c.y() - 11, 22, 22), theme.hint);
  }
};

}  // namespace

// In days, shortest first; chooseTtl offers them in this order. The vector is static, so the
// returned reference stays valid.
const std::vector<int>& sessionTtlChoices() {
  static const std::vector<int> days = {7, 30, 90, 183, 365};
  return days;
}

// Rounds to the nearest month of 30.5 days: 90 / 30.5 = 2.95 gives 3, 183 gives 6 and 365 / 30.5 =
// 11.97 gives 12. Fewer than 16 days round to 0 months, which is why sessionTtlLabel sends only 30
// days or more here.
QString ttlLabel(int days, const Strings& strings) {
  const std::int64_t months = std::llround(days / 30.5);
  // One reads as a singular: "1 month", not "1 months".
  if (months == 1) return strings.t(u"period_month");
  return strings.t(u"ttl_months_short", {{QStringLiteral("n"), QString::number(months)}});
}

// From 30 days up the label is in months, below that in weeks rounded to the nearest: 7 gives one
// week, 10 / 7 = 1.43 also one, and 29 / 7 = 4.14 gives 4.
QString sessionTtlLabel(int days, const Strings& strings) {
  if (days >= 30) return ttlLabel(days, strings);
  const std::int64_t weeks = std::llround(days / 7.0);
  if (weeks == 1) return strings.t(u"period_week");
  return strings.t(u"ttl_weeks", {{QStringLiteral("n"), QString::number(weeks)}});
}

// Looks for known words in the platform and the application name together. The first match wins,
// so the order of the tests decides mixed cases: a name with "desktop" on a platform with "macos"
// gets the apple badge, because "mac" is tested before "desktop".
SessionBadge sessionBadgeOf(const td_api::Session& session) {
  const QString kind =
      (QString::fromStdString(session.platform) + QLatin1Char(' ') + QString::fromStdString(session.applicationName))
          .toLower();
  // The text searched is already in lower case, so a part passed here must be in lower case too or
  // it can't match.
  const auto has = [&](const char* part) { return kind.contains(QLatin1String(part)); };
  namespace g = privacy_glyph;
  if (has("android")) return {g::android, QColor(0x4C, 0xAF, 0x50)};
  if (has("ios") || has("mac") || has("iphone")) return {g::apple, QColor(0x8E, 0x8E, 0x93)};
  if (has("web") || has("browser")) return {g::globe, QColor(0xFF, 0x8A, 0x1F)};
  if (has("windows") || has("linux") || has("desktop")) return {g::computer, QColor(0x2E, 0x9B, 0xF0)};
  // Anything unrecognised, including a session with both strings empty, ends here, so there is
  // always a badge to paint.
  return {g::otherDevices, QColor(0x7C, 0x4D, 0xFF)};
}

// The location when there is one, otherwise the IP address; if both are empty the result is empty.
QString sessionPlaceOf(const td_api::Session& session) {
  return session.location.empty() ? QString::fromStdString(session.ipAddress)
                                  : QString::fromStdString(session.location);
}

// ---- SessionTile ----------------------------------------------------------------------------

SessionTile::SessionTile(std::shared_ptr<const td_api::Session> session, std::function<void()> onTerminate,
                         std::function<void()> onTap, const QWidget* context)
    : session_(std::move(session)) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // paintEvent draws the model from the session and not from this text; Qt's accessibility support
  // takes a button's name from its text.
  setText(QString::fromStdString(session_->deviceModel));
  const Strings strings = stringsOf(context);
  const AppScope* scope = AppScope::of(context);
  // Worked out once, so the time shown stays as it was until the tile is rebuilt. Without a scope
  // there is no clock to format the date against, and the text falls back to the online one.
  status_ = session_->isCurrent || scope == nullptr
                ? strings.t(u"online")
                : formatChatTime(session_->lastActiveDate, strings.languageCode(), scope->clock());
  // An empty callback means no button. terminate_ then stays null, which resizeEvent and
  // paintEvent test before they place it or leave room for it.
  if (onTerminate) {
    terminate_ = new LogoutButton(this);
    terminate_->setObjectName(QStringLiteral("terminate"));
    terminate_->setToolTip(plainToolTip(strings.t(u"terminate")));
    QObject::connect(terminate_, &QAbstractButton::clicked, this,
                     [onTerminate = std::move(onTerminate)] { catchAll("terminate session", onTerminate); });
  }
  // The check is inside the handler, so a tile made without onTap can still be clicked and does
  // nothing.
  QObject::connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
    if (onTap) catchAll("session sheet", onTap);
  });
  setFixedHeight(sizeHint().height());
}

QString SessionTile::firstLine() const {
  return QString::fromStdString(session_->applicationName) + QLatin1Char(' ') +
         QString::fromStdString(session_->applicationVersion);
}

QString SessionTile::secondLine() const { return sessionPlaceOf(*session_) + QString::fromUtf8(" • ") + status_; }

// Room for a title and two lines, with 4 for the two gaps of 2 between them, as paintEvent lays
// them out. With a title height of 18 and a line height of 16 that is 18 + 32 + 4 = 54, plus 22 of
// padding = 76. With small fonts the badge sets the minimum, 48 + 20 = 68.
QSize SessionTile::sizeHint() const {
  const Theme& theme = themeOf(this);
  const double h = QFontMetricsF(theme.font(15, 600)).height() + 2 * QFontMetricsF(theme.font(13)).height() + 4;
  return {320, std::max(kBadgeSide + 20, static_cast<int>(std::ceil(h)) + 22)};
}

void SessionTile::resizeEvent(QResizeEvent*) {
  // The 8 moves the button into the inset so that its glyph, not its edge, lines up with the
  // margin. In a tile 320 wide the button spans 272 to 312, and the 22 wide glyph, 9 inside it,
  // ends at 303.
  if (terminate_) terminate_->move(width() - kSessionInset - kButtonSide + 8, (height() - kButtonSide) / 2);
}

void SessionTile::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (isDown()) p.fillRect(rect(), withOpacity(theme.text, 0.06));
  const SessionBadge badge = sessionBadgeOf(*session_);
  const QRectF circle(kSessionInset, (height() - kBadgeSide) / 2.0, kBadgeSide, kBadgeSide);
  p.setPen(Qt::NoPen);
  p.setBrush(badge.colour);
  p.drawEllipse(circle);
  const QPointF c = circle.center();
  // White on every badge colour, in both themes.
  paintGlyph(p, badge.glyph, QRectF(c.x() - kBadgeIcon / 2.0, c.y() - kBadgeIcon / 2.0, kBadgeIcon, kBadgeIcon),
             Qt::white);

  // Text starts at 16 + 48 + 14 = 78. In a tile 320 wide it ends at 264 with a log-out button and
  // at 304 without one.
  const double left = circle.right() + 14;
  const double right = width() - kSessionInset - (terminate_ ? kButtonSide : 0);
  // The floor of 20 keeps the width positive when the tile is too narrow, since right - left could
  // be negative.
  const double room = std::max(20.0, right - left);
  const QFont titleFont = theme.font(15, 600);
  const QFont lineFont = theme.font(13);
  const QFontMetricsF titleMetrics(titleFont);
  const QFontMetricsF lineMetrics(lineFont);
  // Must add up to the same heights and gaps as sizeHint, or the three lines no longer fit the
  // fixed height.
  const double total = titleMetrics.height() + 2 * lineMetrics.height() + 4;
  double y = (height() - total) / 2.0;
  // Holds back 18 + 6 for the warning sign before the title is elided, so a long model name is
  // shortened instead of pushing the sign under the button.
  const double titleRoom = room - (session_->isUnconfirmed ? kWarningSide + 6 : 0);
  const QString title =
      titleMetrics.elidedText(QString::fromStdString(session_->deviceModel), Qt::ElideRight, titleRoom);
  p.setFont(titleFont);
  p.setPen(theme.text);
  p.drawText(QRectF(left, y, titleRoom, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
  if (session_->isUnconfirmed) {
    // Measured from the elided title, so the sign follows directly after the text that is drawn,
    // not at the far end of the row.
    const double x = left + titleMetrics.horizontalAdvance(title) + 6;
    paintIcon(p, Icon::Warning, QRectF(x, y + (titleMetrics.height() - kWarningSide) / 2.0, kWarningSide, kWarningSide),
              theme.error);
  }
  y += titleMetrics.height() + 2;
  p.setFont(lineFont);
  p.setPen(theme.text);
  p.drawText(QRectF(left, y, room, lineMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
             lineMetrics.elidedText(firstLine(), Qt::ElideRight, room));
  y += lineMetrics.height() + 2;
  p.setPen(theme.hint);
  p.drawText(QRectF(left, y, room, lineMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
             lineMetrics.elidedText(secondLine(), Qt::ElideRight, room));
}

// ---- the session sheet ------------------------------------------------------------------------

namespace {

// The sheet's content; the switches keep their own values, which change only after success.
class SessionSheet final : public QWidget {
 public:
  // Builds the rows from the session as it was when the sheet opened. The confirm row appears only
  // for an unconfirmed session and the terminate row only for one that isn't current.
  SessionSheet(QWidget* context, std::shared_ptr<TelegramAccount> account,
               std::shared_ptr<const td_api::Session> session, std::function<void()> onChange)
      : account_(std::move(account)), session_(std::move(session)), onChange_(std::move(onChange)) {
    setObjectName(QStringLiteral("sessionSheet"));
    const Strings strings = stringsOf(context);
    const Theme& theme = themeOf(context);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 12);
    column->setSpacing(0);
    auto* title = new Label(QString::fromStdString(session_->deviceModel));
    title->setObjectName(QStringLiteral("title"));
    title->setFont(theme.font(18, 700));
    title->setWordWrap(true);
    title->setContentsMargins(kSessionInset, 4, kSessionInset, 2);
    setInk(title, Ink::Text);
    column->addWidget(title);
    const QString details = QString::fromStdString(session_->applicationName) + QLatin1Char(' ') +
                            QString::fromStdString(session_->applicationVersion) + QString::fromUtf8(" · ") +
                            QString::fromStdString(session_->platform) + QLatin1Char(' ') +
                            QString::fromStdString(session_->systemVersion) + QLatin1Char('\n') +
                            sessionPlaceOf(*session_);
    auto* subtitle = new Label(details);
    subtitle->setObjectName(QStringLiteral("details"));
    subtitle->setFont(theme.font(13));
    subtitle->setWordWrap(true);
    subtitle->setContentsMargins(kSessionInset, 0, kSessionInset, 10);
    setInk(subtitle, Ink::Hint);
    column->addWidget(subtitle);
    if (session_->isUnconfirmed) {
      auto* itsMe = new SettingsRow(strings, u"session_its_me", nullptr, SettingsRow::Trailing::None);
      itsMe->setObjectName(QStringLiteral("session_its_me"));
      itsMe->setLeading(privacy_glyph::verifiedUser, SettingsRow::Tone::Primary);
      itsMe->setHandler([this] { spawn(confirm(), "confirm session"); });
      column->addWidget(itsMe);
    }
    calls_ = new SettingsRow(strings, u"session_accept_calls", nullptr, SettingsRow::Trailing::Switch);
    calls_->setObjectName(QStringLiteral("session_accept_calls"));
    calls_->setOn(session_->canAcceptCalls);
    // Asks for the opposite of what the switch shows, not of session_, because session_ keeps its
    // first values while the sheet is open and a successful change is recorded only in the switch.
    calls_->setHandler([this] { spawn(toggle(true, !calls_->isOn()), "session calls"); });
    column->addWidget(calls_);
    secret_ = new SettingsRow(strings, u"session_accept_secret", nullptr, SettingsRow::Trailing::Switch);
    secret_->setObjectName(QStringLiteral("session_accept_secret"));
    secret_->setOn(session_->canAcceptSecretChats);
    secret_->setHandler([this] { spawn(toggle(false, !secret_->isOn()), "session secret chats"); });
    column->addWidget(secret_);
    if (!session_->isCurrent) {
      auto* end = new SettingsRow(strings, u"terminate", nullptr, SettingsRow::Trailing::None);
      end->setObjectName(QStringLiteral("terminate"));
      end->setLeading(privacy_glyph::logout, SettingsRow::Tone::Error);
      end->setTitleTone(SettingsRow::Tone::Error);
      end->setHandler([this] { spawn(terminate(), "terminate session"); });
      column->addWidget(end);
    }
  }

 private:
  void changed() {
    if (onChange_) catchAll("session change", onChange_);
  }

  // Everything used after the wait is copied into the coroutine first, as the sheet and its
  // members may be gone by then. The lambda refers to these copies, which live as long as the
  // coroutine does.
  QCoro::Task<void> confirm() {
    QPointer<QWidget> self(this);
    const std::shared_ptr<TelegramAccount> account = account_;
    const std::shared_ptr<const td_api::Session> session = session_;
    std::function<void()> onChange = onChange_;
    auto confirming = guard(this, [&] { return PrivacyActions::confirmSession(*account, session->id); });
    const auto done = co_await confirming;
    // A failed confirmation leaves the login unconfirmed: the warning above the chats stays.
    if (done) clearPendingLoginIfItIs(*account, *session);
    // Runs after a failure too, and even if the sheet is gone, so the page reads the sessions
    // again in either case.
    if (onChange) catchAll("session change", onChange);
    // The person may have dismissed the sheet during the request; only one still shown is closed
    // here.
    if (isStillShown(self)) Navigator::close(self.data());
  }

  // Sends one of the two permissions, chosen by `calls`, and leaves the sheet open so the other
  // can be changed as well.
  QCoro::Task<void> toggle(bool calls, bool value) {
    QPointer<QWidget> self(this);
    const std::shared_ptr<TelegramAccount> account = account_;
    const std::int64_t id = session_->id;
    std::function<void()> onChange = onChange_;
    auto sending = guard(this, [&] {
      return calls ? PrivacyActions::setSessionCanAcceptCalls(*account, id, value)
                   : PrivacyActions::setSessionCanAcceptSecretChats(*account, id, value);
    });
    const auto done = co_await sending;
    // The switches are members of the sheet, so they may be touched only after the check on self.
    // After a failure the switch keeps its old value.
    if (done && isStillShown(self)) (calls ? calls_ : secret_)->setOn(value);
    if (onChange) catchAll("session change", onChange);
  }

  // Takes copies as confirm() does. The reading again and the closing follow the request whatever
  // its result, so the new list shows whether the session is gone.
  QCoro::Task<void> terminate() {
    QPointer<QWidget> self(this);
    const std::shared_ptr<TelegramAccount> account = account_;
    const std::int64_t id = session_->id;
    std::function<void()> onChange = onChange_;
    auto ending = guard(this, [&] { return PrivacyActions::terminateSession(*account, id); });
    co_await ending;
    if (onChange) catchAll("session change", onChange);
    if (isStillShown(self)) Navigator::close(self.data());
  }

  std::shared_ptr<TelegramAccount> account_;
  std::shared_ptr<const td_api::Session> session_;
  std::function<void()> onChange_;
  SettingsRow* calls_ = nullptr;
  SettingsRow* secret_ = nullptr;
};

}  // namespace

QCoro::Task<void> showSessionSheet(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                   std::shared_ptr<const td_api::Session> session, std::function<void()> onChange) {
  // Without an account or a session no sheet opens and the task ends at once.
  if (!account || !session) co_return;
  auto* sheet = new SessionSheet(context, std::move(account), std::move(session), std::move(onChange));
  auto shown = showBottomSheet<bool>(context, sheet);
  co_await shown;
}

// ---- SessionsScreen ---------------------------------------------------------------------------

SessionsScreen::SessionsScreen(ProviderContainer& container, const QWidget* context)
    : SettingsPage(u"devices", context), container_(container), strings_(stringsOf(context)) {
  setObjectName(QStringLiteral("norvel.sessions"));
  state_ = new LoadStateView(context);
  body()->insertWidget(0, state_);
  content_ = new QWidget;
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  terminateOthers_ = new SettingsRow(strings_, u"terminate_others", nullptr, SettingsRow::Trailing::None);
  terminateOthers_->setObjectName(QStringLiteral("terminate_others"));
  terminateOthers_->setLeading(privacy_glyph::raisedHand, SettingsRow::Tone::Error);
  terminateOthers_->setTitleTone(SettingsRow::Tone::Error);
  terminateOthers_->setHandler([this] { spawn(terminateOthers(), "terminate other sessions"); });
  // The terminate row belongs to this group from the start; showSessions inserts the current
  // session's tile above it.
  current_ = new SettingsGroup(strings_, u"this_device", {terminateOthers_});
  column->addWidget(current_);
  hint_ = new GroupHint(strings_, u"terminate_others_hint");
  column->addWidget(hint_);
  active_ = new SettingsGroup(strings_, u"active_sessions", {});
  column->addWidget(active_);
  ttl_ = new SettingsRow(strings_, u"session_ttl_period", nullptr, SettingsRow::Trailing::None);
  ttl_->setObjectName(QStringLiteral("session_ttl_period"));
  ttl_->setTrailingTextStyle(SettingsRow::Tone::Primary);
  ttl_->setHandler([this] { spawn(chooseTtl(), "session time-out"); });
  column->addWidget(new SettingsGroup(strings_, u"session_ttl", {ttl_}));
  // Hidden until showSessions runs, so empty groups don't appear beside the loading state.
  content_->hide();
  body()->insertWidget(1, content_);

  // The error is tested first. Loading is shown only when no list is on screen, so a new reading
  // after an action leaves the tiles in place instead of flashing a spinner.
  new ViewWatch(this, container_, [this](ViewWatch& w) {
    const AsyncValue<std::shared_ptr<const td_api::Sessions>> sessions = w.watch(sessionsProvider);
    if (sessions.hasError()) {
      state_->showError(errorText(strings_, sessions.error()));
      content_->hide();
      // Forgetting the list lets the next reading show the loading state again and makes
      // showSessions rebuild even if the same list comes back.
      shown_ = nullptr;
    } else if (sessions.isLoading() && !shown_) {
      state_->showLoading();
    } else if (sessions.hasValue()) {
      showSessions(sessions.value());
    }
  });
}

bool SessionsScreen::isLoading() const { return state_->isLoading(); }

QLabel* SessionsScreen::errorLabel() const { return state_->errorLabel(); }

void SessionsScreen::showSessions(const std::shared_ptr<const td_api::Sessions>& sessions) {
  state_->showNothing();
  content_->show();
  // Compares the contents, not the pointers: a new reading with equal data keeps the tiles as they
  // are. A null list also leaves them alone.
  if (!sessions || (shown_ && *shown_ == *sessions)) return;
  shown_ = sessions;
  // Each tile's own session tells which group it was put in, so this must run before tiles_ is
  // cleared and must use the same isCurrent rule as the insertion below.
  for (SessionTile* tile : tiles_) (tile->session().isCurrent ? current_ : active_)->removeChild(tile);
  tiles_.clear();
  // Counts from the top of the group, so the tile goes to 0 and the terminate row moves down to 1.
  int currentAt = 0;
  bool hasOthers = false;
  for (const auto& session : sessions->sessions) {
    if (!session) continue;
    // Captures the shared pointer, so the sheet gets the session this tile shows even after shown_
    // has been replaced.
    const auto tap = [this, session] { spawn(openSheet(session), "session sheet"); };
    if (session->isCurrent) {
      // The empty callback leaves out the log-out button, so this session can't be ended from its
      // own tile.
      auto* tile = new SessionTile(session, {}, tap, this);
      current_->insertChild(currentAt++, tile);
      tiles_.push_back(tile);
    } else {
      const std::int64_t id = session->id;
      auto* tile = new SessionTile(
          session, [this, id] { spawn(terminate(id), "terminate session"); }, tap, this);
      active_->insertChild(active_->childCount(), tile);
      tiles_.push_back(tile);
      hasOthers = true;
    }
  }
  // With only the current session there is nothing to end, and the row, its hint and the list of
  // others disappear together.
  terminateOthers_->setVisible(hasOthers);
  hint_->setVisible(hasOthers);
  active_->setVisible(hasOthers);
  // The account's value need not be one of sessionTtlChoices(): 180 days, for example, reads as 6
  // months, just like 183.
  ttl_->setTrailingText(sessionTtlLabel(static_cast<int>(sessions->inactiveSessionTtlDays), strings_));
}

void SessionsScreen::reload() { container_.invalidate(sessionsProvider); }

// Asks first, then ends every session but the current one. The account is looked up after the
// dialog, so the request uses the one that is ready at that moment.
QCoro::Task<void> SessionsScreen::terminateOthers() {
  QPointer<QWidget> self(this);
  auto asking = confirm(this, strings_.t(u"terminate_others"),
                        {.message = strings_.t(u"terminate_others_confirm"), .confirmLabel = {}, .destructive = true});
  const bool confirmed = co_await asking;
  if (!confirmed || !isStillShown(self)) co_return;
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  ProviderContainer& container = container_;
  auto ending = guard(this, [&] { return PrivacyActions::terminateOtherSessions(*account); });
  co_await ending;
  // The page has to exist still, because the container was reached through it. The list is read
  // again even if the request failed.
  if (self) container.invalidate(sessionsProvider);
}

// Behind the log-out button of a tile. It takes the id by value, since the tile may be rebuilt
// while the request runs.
QCoro::Task<void> SessionsScreen::terminate(std::int64_t sessionId) {
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  ProviderContainer& container = container_;
  auto ending = guard(this, [&] { return PrivacyActions::terminateSession(*account, sessionId); });
  co_await ending;
  if (self) container.invalidate(sessionsProvider);
}

QCoro::Task<void> SessionsScreen::chooseTtl() {
  // The picker needs the current period, which is known only once a list has been shown.
  if (!shown_) co_return;
  QPointer<QWidget> self(this);
  std::vector<std::pair<int, QString>> options;
  // The same labels as the row's trailing text, so the choice reads alike in both places.
  for (int days : sessionTtlChoices()) options.emplace_back(days, sessionTtlLabel(days, strings_));
  auto picking = pickOption<int>(this, strings_.t(u"session_ttl"), std::move(options),
                                 static_cast<int>(shown_->inactiveSessionTtlDays));
  const std::optional<int> days = co_await picking;
  // No value means the picker was cancelled, and nothing is sent.
  if (!days || !isStillShown(self)) co_return;
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  ProviderContainer& container = container_;
  auto setting = guard(this, [&] { return PrivacyActions::setInactiveSessionTtl(*account, *days); });
  co_await setting;
  if (self) container.invalidate(sessionsProvider);
}

QCoro::Task<void> SessionsScreen::openSheet(std::shared_ptr<const td_api::Session> session) {
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  QPointer<SessionsScreen> self(this);
  // The sheet's coroutines keep copies of this callback and may call it after the page is gone,
  // hence the QPointer instead of a plain `this`.
  auto showing = showSessionSheet(this, account, std::move(session), [self] {
    if (self) self->reload();
  });
  co_await showing;
}

}  // namespace norvel
