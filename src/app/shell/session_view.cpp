#include "app/shell/session_view.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/shell/auth_gate.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/navigator.h"
#include "app/widgets/ui_theme.h"

#include <QGuiApplication>

namespace norvel {

namespace {

// Forgets the call page once its route has closed, in whatever way.
QCoro::Task<void> watchCallRoute(QPointer<SessionView> view, QPointer<QWidget> page,
                                 std::function<void(QWidget*)> forget, QCoro::Task<std::optional<std::any>> closing) {
  co_await closing;
  if (view) forget(page.data());
}

}  // namespace

AppLifecycle SessionView::lifecycleOf(Qt::ApplicationState state) {
  switch (state) {
    case Qt::ApplicationActive:
      return AppLifecycle::Resumed;
    case Qt::ApplicationInactive:
      return AppLifecycle::Inactive;
    case Qt::ApplicationHidden:
      return AppLifecycle::Hidden;
    case Qt::ApplicationSuspended:
      return AppLifecycle::Paused;
  }
  return AppLifecycle::Detached;
}

SessionView::SessionView(ProviderContainer& container, int slot, QWidget* home, Options options, QWidget* parent)
    : QWidget(parent), slot_(slot), home_(home), options_(std::move(options)) {
  setObjectName(QStringLiteral("norvel.session"));
  if (home_) home_->setParent(this);
  const AppLifecycle lifecycle = qGuiApp ? lifecycleOf(QGuiApplication::applicationState()) : AppLifecycle::Detached;
  try {
    state_ = std::make_unique<SessionScopeState>(
        container, lifecycle, [this] { onCallChanged(); },
        [this](std::int64_t chatId) {
          if (Navigator* root = rootNavigatorOf(this)) {
            root->popToHome();
            if (options_.openChat) options_.openChat(chatId);
          }
        });
  } catch (...) {
    debugLog("session scope unavailable: " + failureText(std::current_exception()));
  }
  if (qGuiApp) {
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      catchAll("application state", [&] {
        if (state_) state_->lifecycleChanged(lifecycleOf(state));
      });
    });
  }
}

SessionView::~SessionView() {
  // The state goes first: it detaches the call service, which ends the calls. Nothing here
  // touches the navigator: this view may be going as the navigator's own child, while the
  // navigator is half destroyed. An open call page is removed by the connection made when it
  // opened.
  state_.reset();
}

void SessionView::onCallChanged() {
  if (!state_) return;
  Navigator* root = rootNavigatorOf(this);
  if (!root) return;
  const std::shared_ptr<CallSessionRef> call = state_->calls()->currentCall().value();
  // A newer call while a page is open (the older call has ended, its rating may still be up):
  // the older page goes and the newer call gets a page of its own.
  if (call && callRoute_ && callShown_.lock() != call) removeCallPage();
  if (call && !callRoute_) {
    QWidget* page = options_.callScreen ? options_.callScreen(call) : plainTextPage(QStringLiteral("CallScreen"));
    callRoute_ = page;
    callShown_ = call;
    callNavigator_ = root;
    // Should this view go while the page is open, the navigator removes the page in a later
    // turn; the queued call is dropped with the navigator when the navigator goes too (and
    // takes the page along).
    callPageCleanup_ = connect(
        this, &QObject::destroyed, root,
        [root, guarded = QPointer<QWidget>(page)] {
          if (guarded) root->removeRoute(guarded);
        },
        Qt::QueuedConnection);
    QPointer<SessionView> self(this);
    auto forget = [self](QWidget* closed) {
      if (self && self->callRoute_ == closed) {
        self->callRoute_ = nullptr;
        self->callShown_.reset();
        disconnect(self->callPageCleanup_);
      }
    };
    spawn(watchCallRoute(self, page, forget, root->push(page)), "call page");
    return;
  }
  if (!call && callRoute_) removeCallPage();
}

void SessionView::removeCallPage() {
  QPointer<QWidget> page = callRoute_;
  callRoute_ = nullptr;
  callShown_.reset();
  disconnect(callPageCleanup_);
  if (page && callNavigator_) callNavigator_->removeRoute(page);
}

void SessionView::resizeEvent(QResizeEvent*) {
  if (home_) home_->setGeometry(rect());
}

}  // namespace norvel
