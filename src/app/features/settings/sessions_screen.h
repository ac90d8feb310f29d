#pragma once

#include "app/l10n/strings.h"
#include "app/widgets/icons.h"
#include "app/widgets/settings_page.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QAbstractButton>
#include <QColor>
#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QLabel;

namespace norvel {

class LoadStateView;
class ProviderContainer;
class SettingsGroup;
class SettingsRow;
class TelegramAccount;
class GroupHint;

// The inactive-session time-outs offered, in days.
const std::vector<int>& sessionTtlChoices();
// A period in whole months of 30.5 days, halves away from zero (183 days read 6 months).
QString ttlLabel(int days, const Strings& strings);
// The time-out as it reads: whole weeks below 30 days, else as ttlLabel.
QString sessionTtlLabel(int days, const Strings& strings);

// The icons (icons.h) of the kinds of device, the session rows and the security rows of the
// privacy home, by their role there.
namespace privacy_glyph {
constexpr Icon android = Icon::Android, apple = Icon::Apple, globe = Icon::Globe, computer = Icon::Computer,
               otherDevices = Icon::OtherDevices, logout = Icon::Logout, verifiedUser = Icon::Shield,
               raisedHand = Icon::RaisedHand, devices = Icon::Devices, mail = Icon::Mail;
}  // namespace privacy_glyph

// The round badge of a session's kind of device, from its platform and application name.
struct SessionBadge {
  Icon glyph;
  QColor colour;
};
SessionBadge sessionBadgeOf(const td_api::Session& session);
// Where the session is: its location, or its IP address when the location is empty.
QString sessionPlaceOf(const td_api::Session& session);

// The row of one session: the device badge, the device model (a warning mark while the login
// is unconfirmed), the application and its version, then the place and the last activity
// ("online" for this device). With a terminate action, a log-out button at the end runs it.
class SessionTile final : public QAbstractButton {
 public:
  SessionTile(std::shared_ptr<const td_api::Session> session, std::function<void()> onTerminate,
              std::function<void()> onTap, const QWidget* context);
  const td_api::Session& session() const { return *session_; }
  QAbstractButton* terminateButton() const { return terminate_; }
  // The two lines under the title.
  QString firstLine() const;
  QString secondLine() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::shared_ptr<const td_api::Session> session_;
  QString status_;
  QAbstractButton* terminate_ = nullptr;
};

// The sheet of one session: its header, "this is me" while the login is unconfirmed, the two
// permission switches (each takes the new value only once the network took it) and, for
// another device, ending the session. `onChange` runs after every change the sheet makes.
// Completes when the sheet closes.
QCoro::Task<void> showSessionSheet(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                   std::shared_ptr<const td_api::Session> session, std::function<void()> onChange);

// The account's active sessions: this device, the others (each can be ended, or all at once)
// and after how long an inactive session ends. Every change reads the whole list again, also
// after a failure. A progress indicator while loading, the failure's text when it cannot be
// read. Pushed on a navigator; UI thread only.
class SessionsScreen final : public SettingsPage {
 public:
  SessionsScreen(ProviderContainer& container, const QWidget* context);

  const std::vector<SessionTile*>& tiles() const { return tiles_; }
  SettingsRow* terminateOthersRow() const { return terminateOthers_; }
  SettingsRow* ttlRow() const { return ttl_; }
  SettingsGroup* activeGroup() const { return active_; }
  GroupHint* othersHint() const { return hint_; }
  QLabel* errorLabel() const;
  bool isLoading() const;

 private:
  void showSessions(const std::shared_ptr<const td_api::Sessions>& sessions);
  void reload();
  QCoro::Task<void> terminateOthers();
  QCoro::Task<void> terminate(std::int64_t sessionId);
  QCoro::Task<void> chooseTtl();
  QCoro::Task<void> openSheet(std::shared_ptr<const td_api::Session> session);

  ProviderContainer& container_;
  Strings strings_;
  LoadStateView* state_ = nullptr;
  QWidget* content_ = nullptr;
  SettingsGroup* current_ = nullptr;
  SettingsRow* terminateOthers_ = nullptr;
  GroupHint* hint_ = nullptr;
  SettingsGroup* active_ = nullptr;
  SettingsRow* ttl_ = nullptr;
  std::vector<SessionTile*> tiles_;
  std::shared_ptr<const td_api::Sessions> shown_;
};

}  // namespace norvel
