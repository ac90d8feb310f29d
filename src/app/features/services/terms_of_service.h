#pragma once

#include "app/core/async/observable.h"
#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>

namespace norvel {

class TelegramAccount;

// Shows the terms `update` carries and answers them: the text in a scrolling box, the minimum
// age when there is one, "later" only when the terms may be put off (`show_popup` false; then a
// tap outside or Escape puts them off too), and "accept", which sends acceptTermsOfService.
// Only an accepted answer clears the account's pending terms, and only while they are still
// the ones shown: a failed acceptance is shown and leaves them pending, so they are asked
// again. Completes when the dialog is answered (and the acceptance, when given, has answered).
QCoro::Task<void> showTermsOfService(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                     std::shared_ptr<const td_api::UpdateTermsOfService> update);

// A view of no size above the main chat list that shows the current account's pending terms
// (showTermsOfService), one dialog at a time: after its first frame and whenever the pending
// terms change. Terms put off come back when they change or the watcher is made again. Made by
// the home's destination of the same purpose; UI thread only.
class TermsOfServiceWatcher final : public QWidget {
 public:
  explicit TermsOfServiceWatcher(ProviderContainer& container, QWidget* parent = nullptr);
  ~TermsOfServiceWatcher() override;

  bool isShowing() const { return showing_; }

 private:
  void followAccount();
  void check();
  QCoro::Task<void> present(std::shared_ptr<TelegramAccount> account,
                            std::shared_ptr<const td_api::UpdateTermsOfService> update);

  ProviderContainer& container_;
  std::shared_ptr<TelegramAccount> account_;
  ProviderContainer::Subscription accountWatch_;
  Subscription pending_;
  bool showing_ = false;
};

}  // namespace norvel
