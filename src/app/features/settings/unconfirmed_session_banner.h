#pragma once

#include "app/core/async/observable.h"
#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QRectF>
#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QAbstractButton;

namespace norvel {

class ProviderContainer;
class TelegramAccount;

// The sessions of `sessions` that the pending login names: unconfirmed, with its device model,
// location and login time (and its session id when the login carries one). The login itself
// carries no id TDLib's other requests take, so this is how an answer finds its session.
std::vector<std::shared_ptr<const td_api::Session>> sessionsNamedBy(const td_api::Sessions& sessions,
                                                                    const td_api::UnconfirmedSession& login);
// Whether `session` is the one the pending login names.
bool isNamedBy(const td_api::Session& session, const td_api::UnconfirmedSession& login);
// Clears the account's pending login when it is the one `session` answers.
void clearPendingLoginIfItIs(TelegramAccount& account, const td_api::Session& session);

// Answers the account's pending login: confirms it (`confirm`) or ends it. Only a single exact
// match in the active sessions is confirmed or ended, and then the banner clears and a toast
// says so. No match (the login is gone): nothing is sent, no toast, the banner clears. Several:
// the sessions page opens so the person picks. A failure shown by `guard` leaves the banner.
QCoro::Task<void> answerUnconfirmedSession(QWidget* context, std::shared_ptr<TelegramAccount> account, bool confirm);

// The card above the main chat list that asks whether a new login was the user's own, while
// the current account has one pending; of no size otherwise. Follows the current account and
// its pending login. Placed by the home; UI thread only.
class UnconfirmedSessionBanner final : public QWidget {
 public:
  explicit UnconfirmedSessionBanner(ProviderContainer& container, QWidget* parent = nullptr);
  ~UnconfirmedSessionBanner() override;

  bool isPending() const;
  QString title() const { return title_; }
  QString message() const { return message_; }
  QAbstractButton* notMeButton() const { return notMe_; }
  QAbstractButton* itsMeButton() const { return itsMe_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void followAccount();
  void refresh();
  void placeButtons();
  QRectF textArea(int width) const;

  ProviderContainer& container_;
  std::shared_ptr<TelegramAccount> account_;
  ProviderContainer::Subscription accountWatch_;
  Subscription pending_;
  QString title_;
  QString message_;
  QAbstractButton* notMe_ = nullptr;
  QAbstractButton* itsMe_ = nullptr;
};

}  // namespace norvel
