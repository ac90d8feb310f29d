#pragma once

#include "app/state/holder_container.h"
#include "app/state/session/session_scope.h"
#include "app/widgets/navigator.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace norvel {

class Navigator;

// The view of a signed-in slot: shows the home shell and runs the slot's SessionScopeState
// for as long as it is shown. AuthGate makes one per ready account (its identity is the slot
// id) and deletes it when it shows anything else. Follows the application's state (active,
// inactive, hidden, suspended) for presence, and opens the call screen above everything on
// the root navigator while the call service has a call; a newer call replaces the page of an
// older one. UI thread only.
class SessionView final : public QWidget {
 public:
  struct Options {
    // The full-screen page of a call; empty: a plain page.
    std::function<QWidget*(const std::shared_ptr<CallSessionRef>& call)> callScreen;
    // Opens a chat of the notifier's callback after the root navigator went back home.
    std::function<void(std::int64_t chatId)> openChat;
  };

  // `home` is the home shell, owned from now on. When the account offers no session (it
  // is not ready) the home is shown alone and the failure logged.
  SessionView(ProviderContainer& container, int slot, QWidget* home, Options options, QWidget* parent = nullptr);
  ~SessionView() override;

  int slot() const { return slot_; }
  SessionScopeState* state() const { return state_.get(); }
  QWidget* callRoute() const { return callRoute_; }

  static AppLifecycle lifecycleOf(Qt::ApplicationState state);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void onCallChanged();
  void removeCallPage();

  int slot_;
  QWidget* home_;
  Options options_;
  std::unique_ptr<SessionScopeState> state_;
  QPointer<QWidget> callRoute_;
  // The call the open page shows.
  std::weak_ptr<CallSessionRef> callShown_;
  QPointer<Navigator> callNavigator_;
  QMetaObject::Connection callPageCleanup_;
};

}  // namespace norvel
