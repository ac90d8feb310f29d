#pragma once

#include "app/features/home/home_drawer.h"
#include "app/state/holder_container.h"
#include "app/widgets/settings_page.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class QAbstractButton;
class QLineEdit;
class QStackedWidget;
class QToolButton;

namespace norvel {

class AdminShopsQueue;
class AdminUsersList;
class AdsQueue;
class AppBar;
class BusySpinner;
class DestinationTable;
class VelqApi;

// The administrator's login: the key field (hidden input) and the login button. The key is
// sent to the server, which the client asks before it stores the key; a refused key is toasted
// and stays in the field for another try. Closes with the administrator's name once the server
// accepted the key. Opened by openAdminPanel; UI thread.
class AdminLoginScreen final : public SettingsPage {
 public:
  AdminLoginScreen(ProviderContainer& container, const QWidget* context);

  QLineEdit* keyField() const { return key_; }
  QAbstractButton* loginButton() const { return login_; }
  bool busy() const { return busy_; }
  QCoro::Task<void> login();

 private:
  void setBusy(bool busy);

  ProviderContainer& container_;
  QLineEdit* key_ = nullptr;
  QAbstractButton* login_ = nullptr;
  BusySpinner* ring_ = nullptr;
  bool busy_ = false;
};

// The moderation panel: the advertisements, shops and users tabs under an app bar with the
// logout button. Each tab keeps its state while another is shown. Only logging out deletes
// the stored key, and closes the panel: a key the server refuses (revoked while stored) is
// shown by each list and action as the server's error, and the panel stays. Opened by
// openAdminPanel and the home drawer; UI thread.
class AdminPanelScreen final : public QWidget {
 public:
  AdminPanelScreen(ProviderContainer& container, const QWidget* context);

  AdsQueue* adsQueue() const { return ads_; }
  AdminShopsQueue* shopsQueue() const { return shops_; }
  AdminUsersList* usersList() const { return users_; }
  int currentTab() const;
  void selectTab(int index);
  QAbstractButton* tabButton(int index) const;
  QToolButton* logoutButton() const { return logout_; }
  QCoro::Task<void> logout();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ProviderContainer& container_;
  std::shared_ptr<VelqApi> api_;
  AppBar* bar_ = nullptr;
  QToolButton* logout_ = nullptr;
  std::vector<QAbstractButton*> tabs_;
  QStackedWidget* pages_ = nullptr;
  AdsQueue* ads_ = nullptr;
  AdminShopsQueue* shops_ = nullptr;
  AdminUsersList* users_ = nullptr;
  bool leaving_ = false;
};

// Shows the panel when a key is stored, else the login and, once it succeeds, the panel.
// Completes when the last of them closes.
QCoro::Task<void> openAdminPanel(QWidget* from, ProviderContainer& container);

// Adds the moderation panel under its name (routes::hub::AdminPanel).
void addServerAdminDestinations(DestinationTable& table);

}  // namespace norvel
