#include "app/features/lock/lock_screen.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/features/lock/pin_pad.h"
#include "app/l10n/strings.h"
#include "app/state/app_lock_notifier.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/brand_views.h"
#include "app/widgets/feedback.h"
#include "app/widgets/label.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace norvel {

namespace {

// A flat button of the screen in the accent colour, or in the error colour for what removes data.
QPushButton* screenButton(QWidget* parent, bool destructive) {
  auto* button = new QPushButton(parent);
  button->setFlat(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setFocusPolicy(Qt::TabFocus);
  setLook(button, destructive ? Look::DestructiveButton : Look::TextButton);
  return button;
}

// A column centred in the screen, at most `width` wide.
QWidget* centredColumn(QWidget* parent, QVBoxLayout** column) {
  auto* panel = new QWidget(parent);
  auto* outer = new QHBoxLayout(panel);
  outer->setContentsMargins(24, 24, 24, 24);
  auto* inner = new QWidget(panel);
  inner->setMaximumWidth(420);
  *column = new QVBoxLayout(inner);
  (*column)->setContentsMargins(0, 0, 0, 0);
  (*column)->setSpacing(0);
  outer->addWidget(inner);
  return panel;
}

}  // namespace

LockScreen::LockScreen(ProviderContainer& container, Clock& clock, QWidget* parent)
    : QWidget(parent), container_(container), clock_(clock) {
  setObjectName(QStringLiteral("norvel.lockScreen"));
  setFocusPolicy(Qt::StrongFocus);
  panels_ = new QStackedLayout(this);

  // The pad, with the way out under it.
  auto* padPanel = new QWidget(this);
  auto* padColumn = new QVBoxLayout(padPanel);
  padColumn->setContentsMargins(0, 0, 0, 16);
  padColumn->setSpacing(0);
  pad_ = new PinPad([this](const QString& entered) { onChange(entered); }, padPanel);
  pad_->setSubmitHandler([this](const QString& entered) {
    if (!checking_) submit(entered);
  });
  padColumn->addWidget(pad_, 1);
  forgot_ = screenButton(padPanel, false);
  forgot_->setObjectName(QStringLiteral("norvel.lockScreen.forgot"));
  QObject::connect(forgot_, &QAbstractButton::clicked, this, [this] { showPanel(Panel::Confirm); });
  padColumn->addWidget(forgot_, 0, Qt::AlignHCenter);
  panels_->addWidget(padPanel);

  // No record to check a PIN against.
  QVBoxLayout* missingColumn = nullptr;
  QWidget* missingPanel = centredColumn(this, &missingColumn);
  missingColumn->addStretch(1);
  missingColumn->addWidget(new BrandLogoBadge(72, missingPanel), 0, Qt::AlignHCenter);
  missingColumn->addSpacing(16);
  missingText_ = new Label(missingPanel);
  missingText_->setAlignment(Qt::AlignCenter);
  missingText_->setWordWrap(true);
  setInk(missingText_, Ink::Text);
  missingColumn->addWidget(missingText_);
  missingColumn->addSpacing(24);
  missingSignOut_ = screenButton(missingPanel, true);
  QObject::connect(missingSignOut_, &QAbstractButton::clicked, this, [this] { showPanel(Panel::Confirm); });
  missingColumn->addWidget(missingSignOut_, 0, Qt::AlignHCenter);
  missingColumn->addStretch(1);
  panels_->addWidget(missingPanel);

  // The confirmation of the way out.
  QVBoxLayout* confirmColumn = nullptr;
  QWidget* confirmPanel = centredColumn(this, &confirmColumn);
  confirmColumn->addStretch(1);
  confirmTitle_ = new Label(confirmPanel);
  confirmTitle_->setWordWrap(true);
  setInk(confirmTitle_, Ink::Title);
  confirmColumn->addWidget(confirmTitle_);
  confirmColumn->addSpacing(12);
  confirmText_ = new Label(confirmPanel);
  confirmText_->setWordWrap(true);
  setInk(confirmText_, Ink::Secondary);
  confirmColumn->addWidget(confirmText_);
  confirmError_ = new Label(confirmPanel);
  confirmError_->setWordWrap(true);
  setInk(confirmError_, Ink::Error);
  confirmError_->hide();
  confirmColumn->addSpacing(12);
  confirmColumn->addWidget(confirmError_);
  confirmColumn->addSpacing(16);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch(1);
  cancel_ = screenButton(confirmPanel, false);
  QObject::connect(cancel_, &QAbstractButton::clicked, this, [this] {
    if (signingOut_) return;
    confirming_ = false;
    confirmError_->hide();
    watch_->updateNow();
  });
  buttons->addWidget(cancel_);
  signOut_ = screenButton(confirmPanel, true);
  signOut_->setObjectName(QStringLiteral("norvel.lockScreen.signOut"));
  QObject::connect(signOut_, &QAbstractButton::clicked, this, [this] { signOut(); });
  buttons->addWidget(signOut_);
  confirmColumn->addLayout(buttons);
  confirmColumn->addStretch(1);
  panels_->addWidget(confirmPanel);

  setFocusProxy(pad_);
  watch_ = new ViewWatch(this, container_, [this](ViewWatch& w) { refresh(w); });
}

LockScreen::Panel LockScreen::panel() const { return static_cast<Panel>(panels_->currentIndex()); }

void LockScreen::showPanel(Panel panel) {
  if (panel == Panel::Confirm) confirming_ = true;
  watch_->updateNow();
}

void LockScreen::signOut() {
  if (signingOut_) return;
  signingOut_ = true;
  confirmError_->hide();
  watch_->updateNow();
  QPointer<LockScreen> self(this);
  ProviderContainer* container = &container_;
  auto run = [](QPointer<LockScreen> self, ProviderContainer* container) -> QCoro::Task<void> {
    std::exception_ptr failure;
    try {
      auto leaving = container->notifier(appLockProvider).signOutAndForget();
      co_await leaving;
    } catch (...) {
      failure = std::current_exception();
    }
    if (!self) co_return;  // the lock is open: the gate removed this screen
    self->signingOut_ = false;
    if (failure) {
      debugLog("app lock: signing out of the accounts failed");
      self->confirmError_->setText(errorText(Strings(container->read(settingsProvider).localeCode), failure));
      self->confirmError_->show();
    }
    self->watch_->updateNow();
  };
  spawn(run(self, container), "app lock sign out");
}
LockScreen::~LockScreen() = default;

bool LockScreen::event(QEvent* event) {
  // The window's shortcuts (Escape closing pages, say) must not reach the view under the lock.
  if (event->type() == QEvent::ShortcutOverride) {
    event->accept();
    return true;
  }
  return QWidget::event(event);
}

void LockScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), themeOf(this).page);
}

void LockScreen::refresh(ViewWatch& w) {
  const AppLockState state = w.watch(appLockProvider);
  const Strings strings(w.watch(settingsProvider).localeCode);
  const Theme& theme = themeOf(this);
  forgot_->setText(strings.t(u"passcode_forgot"));
  missingText_->setText(strings.t(u"passcode_missing"));
  missingText_->setFont(theme.font(16, 500));
  missingSignOut_->setText(strings.t(u"passcode_sign_out"));
  confirmTitle_->setText(strings.t(u"passcode_forgot"));
  confirmTitle_->setFont(theme.font(20, 600));
  confirmText_->setText(strings.t(u"passcode_forgot_text"));
  confirmText_->setFont(theme.font(15, 400));
  cancel_->setText(strings.t(u"cancel"));
  signOut_->setText(strings.t(u"passcode_sign_out"));
  cancel_->setEnabled(!signingOut_);
  signOut_->setEnabled(!signingOut_);
  const Panel shown = confirming_ ? Panel::Confirm : (state.pinMissing ? Panel::Missing : Panel::Pad);
  if (panels_->currentIndex() != static_cast<int>(shown)) {
    panels_->setCurrentIndex(static_cast<int>(shown));
    if (shown == Panel::Pad) pad_->setFocus(Qt::OtherFocusReason);
  }

  // Whole seconds of the lockout left, rounded toward zero, on the lock's own clock.
  const std::int64_t left =
      std::chrono::duration_cast<std::chrono::seconds>(container_.notifier(appLockProvider).lockoutLeft()).count();
  PinPad::Inputs in;
  in.digits = state.pinLength;
  in.entered = entered_;
  in.error = wrong_ || !failure_.isEmpty();
  in.enabled = left < 1 && !checking_;
  if (left >= 1) {
    in.title = strings.t(u"passcode_wait", {{QStringLiteral("seconds"), QString::number(left)}});
  } else if (!failure_.isEmpty()) {
    in.title = failure_;
  } else {
    in.title = strings.t(wrong_ ? u"passcode_wrong" : u"passcode_enter");
  }
  pad_->setInputs(in);
  // Redraws once a second while a lockout end is set, so the countdown moves and the pad
  // comes back when it reaches 0.
  if (state.lockedUntil && !timer_) {
    timer_ = clock_.singleShot(std::chrono::seconds(1), this, [this] { tick(); });
  } else if (!state.lockedUntil) {
    timer_.reset();
  }
}

void LockScreen::tick() {
  timer_.reset();
  watch_->updateNow();
}

void LockScreen::onChange(const QString& entered) {
  entered_ = entered;
  wrong_ = false;
  failure_.clear();
  const int length = container_.read(appLockProvider).pinLength;
  watch_->updateNow();
  if (entered_.size() == length) submit(entered_);
}

void LockScreen::submit(QString pin) {
  checking_ = true;
  watch_->updateNow();
  QPointer<LockScreen> self(this);
  ProviderContainer* container = &container_;
  auto check = [](QPointer<LockScreen> self, ProviderContainer* container, QString pin) -> QCoro::Task<void> {
    bool ok = false;
    std::exception_ptr failure;
    try {
      auto unlocking = container->notifier(appLockProvider).unlock(pin);
      ok = co_await unlocking;
    } catch (...) {
      failure = std::current_exception();
    }
    if (!self) co_return;
    self->checking_ = false;
    if (ok) co_return;  // the gate removes this screen
    // A strong haptic pulse would go here; this platform has none.
    self->entered_.clear();
    if (failure) {
      debugLog("app lock: checking the pin failed");
      self->failure_ = errorText(Strings(container->read(settingsProvider).localeCode), failure);
    } else {
      self->wrong_ = true;
    }
    self->watch_->updateNow();
  };
  spawn(check(self, container, std::move(pin)), "app lock check");
}

}  // namespace norvel
