#include "app/features/lock/lock_screen.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/features/lock/pin_pad.h"
#include "app/l10n/strings.h"
#include "app/state/app_lock_notifier.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/feedback.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace norvel {

namespace {

// Whole seconds from now to the end of the lockout, rounded toward zero; 0 without one.
std::int64_t secondsLeft(const AppLockState& state, const Clock& clock) {
  if (!state.lockedUntil) return 0;
  const std::int64_t ms = *state.lockedUntil - clock.wallMs();
  return ms > 0 ? ms / 1000 : 0;
}

}  // namespace

LockScreen::LockScreen(ProviderContainer& container, Clock& clock, QWidget* parent)
    : QWidget(parent), container_(container), clock_(clock) {
  setObjectName(QStringLiteral("norvel.lockScreen"));
  setFocusPolicy(Qt::StrongFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  pad_ = new PinPad([this](const QString& entered) { onChange(entered); }, this);
  pad_->setSubmitHandler([this](const QString& entered) {
    if (!checking_) submit(entered);
  });
  setFocusProxy(pad_);
  layout->addWidget(pad_);
  watch_ = new ViewWatch(this, container_, [this](ViewWatch& w) { refresh(w); });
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
  const std::int64_t left = secondsLeft(state, clock_);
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
