#pragma once

#include "app/l10n/strings.h"
#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QLabel;
class QScrollArea;

namespace norvel {

class GoldRing;
class BrandTabBar;
class SettingsGroup;
class ViewWatch;
class SettingsRow;
class TelegramAccount;
class UserAvatar;

// The signed-in user's full information (none without a signed-in user); follows the user and
// the account, released when nobody watches it. The own profile tab reads it again after the
// profile editing closed.
extern const AsyncProvider<std::shared_ptr<const td_api::UserFullInfo>> myFullInfoProvider;

// The birthday as the own profile shows it: "05.03", or with a year "05.03.1990 (35 years
// old)", the age as on `today`.
QString formatBirthdate(const td_api::Birthdate& birthdate, const Strings& strings, QDate today);

// The own profile as a tab of the home: the avatar (its photo opens in the viewer), the name
// and the status, three buttons (a new photo, the profile editing, the settings), the card of
// the phone, bio, username and birthday (a tap copies the value as shown), and the user's own
// spaces (saved messages, stories, marked messages, archive, downloads). It keeps no state of
// its own: it follows the signed-in user and the full information. A row whose screen nobody
// registered is not offered. UI thread.
class MyProfileTab final : public QWidget {
 public:
  MyProfileTab(ProviderContainer& container, const QWidget* context, int bottomInset = 0);

  // The information rows and the space rows shown now, by text key (for tests).
  QStringList shownRows() const;
  SettingsRow* row(const QString& key) const;
  QWidget* actionButton(const QString& key) const;
  void openAvatar();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void show(const std::shared_ptr<const td_api::User>& me, const td_api::UserFullInfo* full);
  SettingsRow* addRow(SettingsGroup* group, const QString& key, std::function<void()> onClick);
  QCoro::Task<void> openSaved();
  QCoro::Task<void> editInfo();
  template <typename Route>
  void openRoute(Route route);
  bool registered(const char* name) const;

  // Sets every text the tab shows from strings_ (the window's language changed).
  void rereadTexts();

  ProviderContainer& container_;
  Strings strings_;  // the window's texts, kept current by followLanguage
  std::shared_ptr<TelegramAccount> account_;
  std::shared_ptr<const td_api::User> me_;
  BrandTabBar* bar_ = nullptr;
  ViewWatch* watch_ = nullptr;
  QWidget* loading_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* avatarBox_ = nullptr;
  UserAvatar* avatar_ = nullptr;
  GoldRing* ring_ = nullptr;
  QLabel* name_ = nullptr;
  QLabel* status_ = nullptr;
  SettingsGroup* info_ = nullptr;
  SettingsGroup* spaces_ = nullptr;
  std::vector<std::pair<QString, QWidget*>> actions_;
  std::vector<std::pair<QString, SettingsRow*>> rows_;
};

}  // namespace norvel
