/*
 * Takes an administrator from a stored or newly entered key to the moderation panel, and back out
 * again by logging out. openAdminPanel reads the key first, pushes the login screen if there is
 * none, and pushes the panel once a key exists; it waits for each screen to close before going on.
 * The login hands its result back through Navigator::close, so a screen closed without a name ends
 * the whole flow. Login and logout invalidate hasAdminKeyProvider so that its readers see the
 * change of key. Screens can disappear while a coroutine is suspended, so widgets are held in a
 * QPointer and checked after the wait.
 */
#include "app/features/server_admin/admin_panel_screen.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/secure_store.h"
#include "app/features/business/business_widgets.h"
#include "app/features/server_admin/admin_lists.h"
#include "app/routes/hub.h"
#include "app/state/api/admin_key.h"
#include "app/state/api/velq_api_provider.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/destinations.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"

#include <QAction>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace norvel {

namespace {

namespace glyph {
constexpr Icon adminBadge = Icon::AdminPanel, logout = Icon::Logout;
}  // namespace glyph

// Paints on 48 by 48 real pixels and sets the ratio of 2 only afterwards, which makes a sharp icon
// of 24 by 24 logical pixels. With the ratio set first, the painter would count in logical units
// and the 48-unit rectangle would run past the picture.
QIcon glyphIcon(Icon glyph, const QColor& colour) {
  QPixmap picture(48, 48);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  paintGlyph(p, glyph, QRectF(0, 0, 48, 48), colour);
  // Painting has to end before the pixmap is changed and copied into the icon.
  p.end();
  picture.setDevicePixelRatio(2);
  return QIcon(picture);
}

// The large badge at the top of the login.
class AdminBadge final : public QWidget {
 public:
  AdminBadge() { setFixedSize(96, 96); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(theme.accent, theme.isDark() ? 0.24 : 0.12));
    p.drawEllipse(rect());
    // An inset of 22 on each side leaves the glyph 52 of the 96 pixels.
    paintGlyph(p, glyph::adminBadge, QRectF(rect()).adjusted(22, 22, -22, -22), readableAccent(theme, theme.page));
  }
};

// A column no wider than `maxWidth`, centred: wide windows get equal margins at the sides.
class CentredColumn final : public QWidget {
 public:
  // `side` is the smallest margin left and right. The caller sets the top and bottom margins
  // through column(); resizeEvent replaces the horizontal ones.
  CentredColumn(int maxWidth, int side) : maxWidth_(maxWidth), side_(side) {
    column_ = new QVBoxLayout(this);
    column_->setSpacing(0);
  }
  QVBoxLayout* column() const { return column_; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    // With maxWidth 760 and side 0, a width of 1000 gives margins of 120, while a width of 600
    // gives -80 and so 0. With 480 and 24, a width of 500 gives 10, raised to 24.
    const int margin = std::max(side_, (width() - maxWidth_) / 2);
    const QMargins now = column_->contentsMargins();
    // Margins are set only when they change, which spares a needless new layout on each resize;
    // top and bottom stay as the caller left them.
    if (now.left() != margin) column_->setContentsMargins(margin, now.top(), margin, now.bottom());
    QWidget::resizeEvent(event);
  }

 private:
  int maxWidth_;
  int side_;
  QVBoxLayout* column_;
};

// The login button: the text, or a small ring while the login runs.
class LoginButton final : public QAbstractButton {
 public:
  LoginButton() {
    setObjectName(QStringLiteral("login"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(50);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ring_ = new BusySpinner(this);
    ring_->setObjectName(QStringLiteral("busy"));
    ring_->hide();
  }
  // Disabling the button stops further clicks and dims its fill. The ring takes the place of the
  // text, because paintEvent stops before drawing it while the ring is visible.
  void setBusy(bool busy) {
    setEnabled(!busy);
    ring_->setVisible(busy);
    update();
  }
  BusySpinner* ring() const { return ring_; }
  QSize sizeHint() const override { return QSize(240, 50); }

 protected:
  // The ring is in no layout, so it has to follow the button's size here.
  void resizeEvent(QResizeEvent*) override { ring_->setGeometry(rect()); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 14, 14);
    p.fillPath(path, isEnabled() ? theme.accent : withOpacity(theme.accent, 0.45));
    if (isEnabled() && (underMouse() || hasFocus())) p.fillPath(path, withOpacity(Qt::white, 0.08));
    if (ring_->isVisible()) return;
    p.setFont(theme.font(16, QFont::DemiBold));
    p.setPen(theme.onAccent);
    p.drawText(rect(), Qt::AlignCenter, text());
  }
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }

 private:
  BusySpinner* ring_;
};

// A tab of the panel: its text in the bar's colour (at 65 % when not selected) over the
// indicator line of the selected one.
class PanelTab final : public QAbstractButton {
 public:
  // Only the pointer is kept, so the key must outlive the tab; the panel passes string literals. A
  // new text changes the width that sizeHint reports, hence updateGeometry.
  explicit PanelTab(const char16_t* key) : key_(key) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(46);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    followTexts(this, [this] {
      setText(stringsOf(this).t(key_));
      updateGeometry();
    });
  }
  // Measured in bold even for an unselected tab, which is painted in demi-bold, so that selecting
  // a tab does not change its preferred width.
  QSize sizeHint() const override {
    return QSize(QFontMetrics(themeOf(this).font(14, QFont::Bold)).horizontalAdvance(text()) + 24, 46);
  }
  // Lets a narrow row squeeze the tabs below their text width; paintEvent then shortens the text
  // with an ellipsis.
  QSize minimumSizeHint() const override { return QSize(48, 46); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    const QColor ink = isChecked() ? theme.text : withOpacity(theme.text, 0.65);
    const QFont font = theme.font(14, isChecked() ? QFont::Bold : QFont::DemiBold);
    const QFontMetrics metrics(font);
    // The 12 pixels are the 6 left free on either side of the text rectangle below.
    const QString shown = metrics.elidedText(text(), Qt::ElideRight, width() - 12);
    p.setFont(font);
    p.setPen(ink);
    p.drawText(rect().adjusted(6, 0, -6, -3), Qt::AlignCenter, shown);
    if (isChecked()) {
      const int w = metrics.horizontalAdvance(shown);
      p.setPen(Qt::NoPen);
      p.setBrush(theme.text);
      // The line is as wide as the text actually shown and centred under it: a text of 60 in a tab
      // of 200 starts at 70. It fills the bottom 3 pixels, which the text rectangle leaves free.
      p.drawRoundedRect(QRectF((width() - w) / 2.0, height() - 3, w, 3), 1.5, 1.5);
    }
  }

 private:
  const char16_t* key_;
};

}  // namespace

// ---- AdminLoginScreen -----------------------------------------------------------------------

namespace {

// What the login says for a failure that is not the server's refusal (apiGuard shows those):
// the key could not be stored, or the server's answer could not be read.
QString loginFailureText(const Strings& strings, std::exception_ptr failure) {
  // Rethrowing lets the catch clauses sort the failure by type. The specific types stand before
  // std::exception, which would otherwise catch any of them derived from it. The last two clauses
  // only log and fall through to the general text.
  try {
    std::rethrow_exception(failure);
  } catch (const SecureStoreError&) {
    return strings.t(u"admin_key_store_failed");
  } catch (const DecodeError& e) {
    debugLog(std::string("administrator login: unreadable answer: ") + e.what());
    return strings.t(u"api_BAD_ANSWER");
  } catch (const std::exception& e) {
    debugLog(std::string("administrator login failed: ") + e.what());
  } catch (...) {
    debugLog("administrator login failed");
  }
  return strings.t(u"err_GENERIC");
}

}  // namespace

AdminLoginScreen::AdminLoginScreen(ProviderContainer& container, const QWidget* context)
    : SettingsPage(u"admin_login", context), container_(container) {
  setObjectName(QStringLiteral("AdminLoginScreen"));
  auto* content = new CentredColumn(480, 24);
  QVBoxLayout* column = content->column();
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(10);
  column->addWidget(new AdminBadge, 0, Qt::AlignHCenter);
  column->addSpacing(18);
  auto* label = new Label;
  label->setObjectName(QStringLiteral("key_label"));
  setInk(label, Ink::Secondary);
  column->addWidget(label);
  key_ = new QLineEdit;
  key_->setObjectName(QStringLiteral("key"));
  key_->setEchoMode(QLineEdit::Password);
  key_->setMinimumHeight(50);
  // A key is no text to remember or complete.
  key_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                            Qt::ImhNoAutoUppercase);
  setLook(key_, Look::CardField);
  // The icon starts empty because its colour depends on the theme; the followTexts callback below
  // fills it in.
  QAction* keyIcon = key_->addAction(QIcon(), QLineEdit::LeadingPosition);
  column->addWidget(key_);
  auto* hint = new Label;
  hint->setObjectName(QStringLiteral("key_hint"));
  hint->setWordWrap(true);
  setInk(hint, Ink::Hint);
  column->addWidget(hint);
  column->addSpacing(14);
  auto* button = new LoginButton;
  login_ = button;
  ring_ = button->ring();
  column->addWidget(button);
  column->addStretch(1);
  // Position 0 puts the form ahead of anything the page's body already holds.
  body()->insertWidget(0, content);
  QObject::connect(button, &QAbstractButton::clicked, this, [this] { spawn(login(), "administrator login"); });
  QObject::connect(key_, &QLineEdit::returnPressed, this, [this] {
    // Return in the field does not pass through the button, so disabling the button does not stop
    // it; busy_ does.
    if (!busy_) spawn(login(), "administrator login");
  });
  followTexts(this, [this, label, hint, keyIcon] {
    const Strings strings = stringsOf(this);
    const Theme& theme = themeOf(this);
    setTitle(u"admin_login");
    label->setText(strings.t(u"admin_key"));
    label->setFont(theme.font(13, QFont::DemiBold));
    key_->setPlaceholderText(strings.t(u"admin_key"));
    hint->setText(strings.t(u"admin_key_hint"));
    hint->setFont(theme.font(12.5));
    login_->setText(strings.t(u"admin_login_btn"));
    keyIcon->setIcon(icon(Icon::Key, theme.hint, 20));
  });
  // Focus is requested once control is back in the event loop, not while the screen is still being
  // constructed. With key_ as context the call is dropped if the field is destroyed first.
  QTimer::singleShot(0, key_, [this] { key_->setFocus(Qt::OtherFocusReason); });
}

void AdminLoginScreen::setBusy(bool busy) {
  busy_ = busy;
  // The cast relies on the constructor having stored a LoginButton in login_.
  static_cast<LoginButton*>(login_)->setBusy(busy);
}

// Ends in one of three ways: a name (logged in), no name (apiGuard has dealt with the refusal), or
// an exception kept in `failure`. A key of spaces only is trimmed to empty and does nothing, as
// does a call while another login runs.
QCoro::Task<void> AdminLoginScreen::login() {
  const QString key = key_->text().trimmed();
  if (key.isEmpty() || busy_) co_return;
  QPointer<QWidget> self(this);
  setBusy(true);
  std::optional<QString> name;
  std::exception_ptr failure;
  try {
    const std::shared_ptr<VelqApi> api = container_.read(velqApiProvider);
    // The lambda holds its own copies of the key and the shared pointer, so the request does not
    // depend on the screen or its field.
    auto asking = apiGuard(this, [api, key] { return api->adminLogin(key); });
    name = co_await asking;
  } catch (...) {
    // Kept for later instead of shown here, because the screen may be gone by now; the check below
    // covers success and failure alike.
    failure = std::current_exception();
  }
  if (!isStillShown(self)) co_return;
  setBusy(false);
  if (failure) {
    showToast(this, loginFailureText(stringsOf(this), failure));
    co_return;
  }
  // The screen stays open with the entered key, ready for another attempt.
  if (!name) co_return;
  container_.invalidate(hasAdminKeyProvider);
  showToast(this, stringsOf(this).t(u"admin_welcome", {{QStringLiteral("name"), *name}}));
  // Closing comes last, so nothing touches the screen after it. The name becomes the result that
  // openAdminPanel waits for.
  Navigator::close(this, *name);
}

// ---- AdminPanelScreen -----------------------------------------------------------------------

AdminPanelScreen::AdminPanelScreen(ProviderContainer& container, const QWidget* context)
    : container_(container), api_(container.read(velqApiProvider)) {
  setObjectName(QStringLiteral("AdminPanelScreen"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The first title takes its strings from `context`; the followTexts callback sets it again from
  // the screen itself.
  bar_ = new AppBar(stringsOf(context).t(u"admin_title"), this);
  column->addWidget(bar_);
  logout_ = new QToolButton;
  logout_->setObjectName(QStringLiteral("logout"));
  logout_->setAutoRaise(true);
  logout_->setCursor(Qt::PointingHandCursor);
  logout_->setIconSize(QSize(24, 24));
  bar_->addAction(logout_);
  QObject::connect(logout_, &QToolButton::clicked, this, [this] { spawn(logout(), "administrator logout"); });

  auto* centred = new CentredColumn(760, 0);
  centred->column()->setContentsMargins(0, 0, 0, 0);
  auto* tabRow = new QHBoxLayout;
  tabRow->setContentsMargins(8, 0, 8, 0);
  tabRow->setSpacing(0);
  pages_ = new QStackedWidget;
  // The order must match the order in which the pages are added below, since one index selects
  // both the tab and its page.
  const char16_t* keys[] = {u"admin_ads", u"admin_shops", u"admin_users"};
  for (int i = 0; i < 3; ++i) {
    auto* tab = new PanelTab(keys[i]);
    tab->setObjectName(QStringLiteral("tab_%1").arg(i));
    // The first page added to a QStackedWidget becomes the current one, so tab 0 starts checked.
    tab->setChecked(i == 0);
    tabRow->addWidget(tab);
    tabs_.push_back(tab);
    QObject::connect(tab, &QAbstractButton::clicked, this, [this, i] { selectTab(i); });
  }
  centred->column()->addLayout(tabRow);

  ads_ = new AdsQueue(api_);
  shops_ = new AdminShopsQueue(api_);
  // The list keeps a reference to the clock, which must therefore outlive it.
  users_ = new AdminUsersList(api_, *container.read(clockProvider));
  pages_->addWidget(ads_);
  pages_->addWidget(shops_);
  pages_->addWidget(users_);
  centred->column()->addWidget(pages_, 1);
  column->addWidget(centred, 1);
  followTexts(this, [this] {
    const Strings strings = stringsOf(this);
    bar_->setTitle(strings.t(u"admin_title"));
    logout_->setToolTip(plainToolTip(strings.t(u"admin_logout")));
    logout_->setIcon(glyphIcon(glyph::logout, themeOf(this).text));
  });
}

int AdminPanelScreen::currentTab() const { return pages_->currentIndex(); }

// Ignores an index outside the tabs, leaving page and tabs as they are.
void AdminPanelScreen::selectTab(int index) {
  if (index < 0 || index >= static_cast<int>(tabs_.size())) return;
  pages_->setCurrentIndex(index);
  // Every tab is set, the clicked one too: a click on the tab already selected has just toggled it
  // off, and this checks it again.
  for (std::size_t i = 0; i < tabs_.size(); ++i) tabs_[i]->setChecked(static_cast<int>(i) == index);
}

QAbstractButton* AdminPanelScreen::tabButton(int index) const {
  return index >= 0 && index < static_cast<int>(tabs_.size()) ? tabs_[static_cast<std::size_t>(index)] : nullptr;
}

void AdminPanelScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), groupedBackground(this));
}

QCoro::Task<void> AdminPanelScreen::logout() {
  // leaving_ is not reset here, so a second click while the key is being removed does nothing.
  if (leaving_) co_return;
  leaving_ = true;
  QPointer<QWidget> self(this);
  // The container reference and the API pointer are copied into the coroutine because the screen,
  // and its members with it, may be destroyed during the wait.
  ProviderContainer& container = container_;
  const std::shared_ptr<VelqApi> api = api_;
  try {
    auto removing = api->adminLogout();
    co_await removing;
  } catch (const std::exception& e) {
    // The store could not delete it: the next panel finds the key again and the server refuses it.
    debugLog(std::string("administrator key not removed: ") + e.what());
  }
  // Runs even when the removal failed or the screen is gone, so it goes through the local
  // reference and not through the member.
  container.invalidate(hasAdminKeyProvider);
  if (isStillShown(self)) Navigator::close(self);
}

// ---- openAdminPanel -------------------------------------------------------------------------

QCoro::Task<void> openAdminPanel(QWidget* from, ProviderContainer& container) {
  QPointer<QWidget> view(from);
  const std::shared_ptr<VelqApi> api = container.read(velqApiProvider);
  // Stays false when reading throws, so an unreadable store leads to the login instead of ending
  // the flow.
  bool keyStored = false;
  try {
    auto reading = api->adminKey();
    const std::optional<QString> key = co_await reading;
    // A stored but empty key counts as none.
    keyStored = key.has_value() && !key->isEmpty();
  } catch (const std::exception& e) {
    debugLog(std::string("administrator key unreadable: ") + e.what());
  }
  if (!isStillShown(view)) co_return;
  QPointer<Navigator> navigator = Navigator::of(view);
  // Falls back to the root navigator when the view has none of its own; without either, nothing
  // opens.
  if (navigator.isNull()) navigator = rootNavigatorOf(view);
  if (navigator.isNull()) co_return;
  if (!keyStored) {
    auto loggingIn = navigator->push<QString>(new AdminLoginScreen(container, navigator));
    const std::optional<QString> name = co_await loggingIn;
    // No name means the login was left without success. The navigator is checked too, as it may
    // have been destroyed while the login was open.
    if (!name || navigator.isNull()) co_return;
  }
  auto moderating = navigator->push<bool>(new AdminPanelScreen(container, navigator));
  // Keeps this task running until the panel closes; its result is not used.
  co_await moderating;
}

void addServerAdminDestinations(DestinationTable& table) {
  // The request is taken by value and the lambda captures nothing, so all that the coroutine needs
  // lives in its own frame while it is suspended.
  table.add<routes::hub::AdminPanel>([](RouteRequest<routes::hub::AdminPanel> request) -> QCoro::Task<void> {
    auto opening = openAdminPanel(request.from, request.container);
    co_await opening;
  });
}

}  // namespace norvel
