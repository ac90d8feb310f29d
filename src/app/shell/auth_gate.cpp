#include "app/shell/auth_gate.h"

#include "app/state/session/account_holders.h"
#include "app/widgets/brand_views.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QMoveEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cstdio>

namespace norvel {

namespace {

using Screen = AuthChoice::Screen;

// Where the splash draws its logo, its name and its spinning ring, centred as one column.
struct SplashLayout {
  QRect logo;
  QRect title;
  QRectF ring;
  // The part a tick of the ring repaints: the ring with its stroke.
  QRect ringArea() const { return ring.toAlignedRect().adjusted(-2, -2, 2, 2); }
};

constexpr qreal kSplashRingStroke = 2.5;

QFont splashTitleFont(const Theme& theme) { return theme.font(26, 700); }

SplashLayout splashLayout(QSize size, const QFontMetrics& title) {
  constexpr int kLogo = 112, kGap1 = 20, kGap2 = 24, kRing = 22;
  const int column = kLogo + kGap1 + title.height() + kGap2 + kRing;
  int y = (size.height() - column) / 2;
  SplashLayout layout;
  layout.logo = QRect((size.width() - kLogo) / 2, y, kLogo, kLogo);
  y += kLogo + kGap1;
  layout.title = QRect(0, y, size.width(), title.height());
  y += title.height() + kGap2;
  layout.ring = QRectF((size.width() - kRing) / 2.0 + kSplashRingStroke / 2, y + kSplashRingStroke / 2,
                       kRing - kSplashRingStroke, kRing - kSplashRingStroke);
  return layout;
}

std::string codeTypeName(const td_api::TdObject& state) {
  try {
    const td_api::Json json = state.toJson();
    const auto& type = json.at("code_info").at("type").at("@type");
    return type.is_string() ? type.get<std::string>() : std::string();
  } catch (...) {
    return {};
  }
}

// Activates the layouts of `widget` and of the children a show would show with it, and
// delivers the moves and resizes Qt keeps for them until then, parents first, as a show
// does; children hidden on purpose are left for their own show.
void layOutHidden(QWidget* widget) {
  if (QLayout* layout = widget->layout()) layout->activate();
  if (widget->testAttribute(Qt::WA_PendingMoveEvent)) {
    QMoveEvent moved(widget->pos(), widget->pos());
    QCoreApplication::sendEvent(widget, &moved);
    widget->setAttribute(Qt::WA_PendingMoveEvent, false);
  }
  if (widget->testAttribute(Qt::WA_PendingResizeEvent)) {
    QResizeEvent resized(widget->size(), QSize());
    QCoreApplication::sendEvent(widget, &resized);
    widget->setAttribute(Qt::WA_PendingResizeEvent, false);
  }
  for (QObject* child : widget->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (w == nullptr || w->isWindow()) continue;
    if (w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->testAttribute(Qt::WA_WState_Hidden)) continue;
    layOutHidden(w);
  }
}

}  // namespace

AuthChoice chooseAuthScreen(const AsyncValue<std::optional<TelegramCredentials>>& credentials,
                            const AsyncValue<std::shared_ptr<TelegramAccount>>& account,
                            const td_api::TdObjectPtr& authState) {
  AuthChoice c;
  auto pick = [&](int rule, Screen screen, std::string identity) {
    c.rule = rule;
    c.screen = screen;
    c.identity = std::move(identity);
    return c;
  };
  if (credentials.isLoading()) return pick(1, Screen::Splash, "splash");
  if (!credentials.hasValue() || !credentials.value()) return pick(2, Screen::Credentials, "credentials");
  if (account.hasError()) {
    c.errorText = QString::fromStdString(account.errorText());
    return pick(3, Screen::StartError, "error:" + account.errorText());
  }
  if (!account.hasValue() || !account.value()) return pick(4, Screen::Splash, "splash");
  c.state = authState;
  const std::string_view kind = authState ? authState->getConstructor() : std::string_view();
  if (kind == "authorizationStateWaitRegistration") return pick(5, Screen::Registration, "registration");
  if (kind == "authorizationStateWaitPremiumPurchase") return pick(6, Screen::Unsupported, "unsupported");
  if (kind == "authorizationStateWaitPhoneNumber") return pick(7, Screen::Phone, "phone");
  if (kind == "authorizationStateWaitPassword") return pick(8, Screen::Password, "password");
  if (kind == "authorizationStateWaitOtherDeviceConfirmation") return pick(9, Screen::QrLogin, "qr");
  if (kind == "authorizationStateWaitEmailCode") return pick(10, Screen::EmailCode, "email-code");
  if (kind == "authorizationStateWaitEmailAddress") return pick(11, Screen::EmailAddress, "email-address");
  if (kind == "authorizationStateWaitCode") return pick(12, Screen::Code, "code:" + codeTypeName(*authState));
  if (kind == "authorizationStateReady") {
    c.slot = static_cast<int>(account.value()->slot());
    return pick(13, Screen::Session, "session:" + std::to_string(c.slot));
  }
  c.state = nullptr;
  return pick(14, Screen::Splash, "splash");
}

QWidget* plainTextPage(const QString& text) {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(24, 24, 24, 24);
  auto* label = new Label(text, page);
  label->setObjectName(QStringLiteral("text"));
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(label);
  return page;
}

AuthGate::AuthGate(ProviderContainer& container, AuthScreens screens, QWidget* parent)
    : QWidget(parent), container_(container), screens_(std::move(screens)) {
  setObjectName(QStringLiteral("norvel.authGate"));
  new ViewWatch(this, container, [this](ViewWatch& w) {
    const auto credentials = w.watch(credentialsProvider);
    const auto account = w.watch(telegramProvider);
    const auto state = w.watch(authStateProvider);
    show(chooseAuthScreen(credentials, account, state));
  });
}

void AuthGate::show(AuthChoice choice) {
  QWidget* prepared = takePrepared(choice);
  if (shown_ && screen_ && choice.identity == choice_.identity) {
    choice_ = std::move(choice);
    return;
  }
  QWidget* next = prepared ? prepared : make(choice);
  // The pages opened over a session (a chat, a profile) belong to its account: when the
  // session gives way (a switch, a sign-out, the client closed) they go with it.
  if (shown_ && choice_.screen == AuthChoice::Screen::Session) {
    if (Navigator* navigator = Navigator::of(this)) navigator->popToHome();
  }
  choice_ = std::move(choice);
  shown_ = true;
  if (screen_) {
    screen_->hide();
    screen_->deleteLater();
  }
  screen_ = next;
  if (screen_) {
    if (screen_->parentWidget() != this) screen_->setParent(this);
    screen_->setGeometry(rect());
    screen_->show();
  }
}

QWidget* AuthGate::takePrepared(const AuthChoice& choice) {
  if (!prepared_ || choice.rule == 1) return nullptr;
  QWidget* prepared = prepared_;
  prepared_ = nullptr;
  if (choice.screen == Screen::Credentials) return prepared;
  // Its holders may be telling their listeners of this very change: it goes in a later turn.
  prepared->deleteLater();
  return nullptr;
}

void AuthGate::prepareCredentials() {
  if (prepared_ || !screens_.credentials || choice_.rule != 1) return;
  prepareStep(0);
}

void AuthGate::prepareStep(int step) {
  if (step > 0 && !prepared_) return;
  switch (step) {
    case 0:
      prepared_ = screens_.credentials();
      if (!prepared_) return;
      // A child not shown yet stays hidden: the splash stays the screen. A sign-in frame
      // builds its controls once it sits in the window.
      prepared_->setParent(this);
      prepared_->setGeometry(rect());
      break;
    case 1:
      // The style sheet's polish of every control, which the first show would do.
      prepared_->ensurePolished();
      break;
    case 2:
      // The layouts and the moves and resizes a show would deliver first; the show finds them
      // done (a resize of the gate before it delivers its own).
      layOutHidden(prepared_);
      break;
    default:
      return;
  }
  QMetaObject::invokeMethod(
      this, [this, step] { prepareStep(step + 1); }, Qt::QueuedConnection);
}

QWidget* AuthGate::make(const AuthChoice& c) {
  auto call0 = [](const std::function<QWidget*()>& f) { return f ? f() : nullptr; };
  auto call1 = [&](const std::function<QWidget*(td_api::TdObjectPtr)>& f) { return f ? f(c.state) : nullptr; };
  switch (c.screen) {
    case Screen::Splash:
      return new Splash;
    case Screen::Credentials:
      return call0(screens_.credentials);
    case Screen::StartError:
      return plainTextPage(c.errorText);
    case Screen::Registration:
      return call1(screens_.registration);
    case Screen::Unsupported:
      return call0(screens_.unsupported);
    case Screen::Phone:
      return call0(screens_.phone);
    case Screen::Password:
      return call1(screens_.password);
    case Screen::QrLogin:
      return call1(screens_.qrLogin);
    case Screen::EmailCode:
      return call1(screens_.emailCode);
    case Screen::EmailAddress:
      return call0(screens_.emailAddress);
    case Screen::Code:
      return call1(screens_.code);
    case Screen::Session:
      return screens_.session ? screens_.session(container_, c.slot) : nullptr;
  }
  return nullptr;
}

void AuthGate::resizeEvent(QResizeEvent*) {
  if (screen_) screen_->setGeometry(rect());
  if (prepared_) prepared_->setGeometry(rect());
}

// ---- Splash -------------------------------------------------------------------------------

Splash::Splash(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("norvel.splash")); }

void Splash::showEvent(QShowEvent*) {
  if (timer_ == 0) timer_ = startTimer(16);
}

void Splash::hideEvent(QHideEvent*) {
  if (timer_ != 0) killTimer(timer_);
  timer_ = 0;
}

void Splash::timerEvent(QTimerEvent*) {
  angle_ = (angle_ + 6) % 360;
  // Only the ring moves: the logo and the name are not drawn again at every tick.
  update(splashLayout(size(), QFontMetrics(splashTitleFont(themeOf(this)))).ringArea());
}

void Splash::paintEvent(QPaintEvent* event) {
  const Theme& theme = themeOf(this);
  const QRect dirty = event->rect();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(dirty, theme.page);
  const QFont title = splashTitleFont(theme);
  const SplashLayout layout = splashLayout(size(), QFontMetrics(title));
  if (dirty.intersects(layout.logo)) paintBrandLogo(p, layout.logo);
  if (dirty.intersects(layout.title)) {
    p.setFont(title);
    p.setPen(theme.text);
    p.drawText(layout.title, Qt::AlignCenter, QStringLiteral("NORVEL"));
  }
  paintBusyArc(p, layout.ring, theme.accent, kSplashRingStroke, angle_);
}

}  // namespace norvel
