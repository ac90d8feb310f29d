#pragma once

#include "app/core/async/observable.h"
#include "app/l10n/strings.h"
#include "app/widgets/settings_page.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <vector>

namespace norvel {

class ProviderContainer;
class SettingsGroup;
class SettingsRow;
class TelegramAccount;

// The address a typed site becomes: trimmed, with "https://" in front when it has no "://".
QString siteAddress(const QString& typed);

// The network's in-app browser settings: whether links open in the external browser, the sites
// that open the other way (added through a prompt, removed one by one) and the removal of every
// exception. It shows the account's latest settings as TDLib reports them and is rebuilt on each
// report; before the first one the switch is off and only the add row is listed. Pushed on a
// navigator; UI thread only.
class WebBrowserSettingsScreen final : public SettingsPage {
 public:
  WebBrowserSettingsScreen(ProviderContainer& container, const QWidget* context);

  SettingsRow* externalSwitch() const { return external_; }
  SettingsGroup* sitesGroup() const { return sites_; }
  SettingsRow* addRow() const { return add_; }
  SettingsRow* clearRow() const { return clear_; }
  // The exception rows shown now, in order.
  const std::vector<SettingsRow*>& siteRows() const { return siteRows_; }

 private:
  void refresh();
  QCoro::Task<void> setExternal(bool on);
  QCoro::Task<void> addException(bool openExternal);
  QCoro::Task<void> removeException(QString url);
  QCoro::Task<void> clearExceptions();

  Strings strings_;
  std::shared_ptr<TelegramAccount> account_;
  Subscription revision_;
  SettingsRow* external_ = nullptr;
  SettingsGroup* sites_ = nullptr;
  std::vector<SettingsRow*> siteRows_;
  SettingsRow* add_ = nullptr;
  SettingsGroup* clearGroup_ = nullptr;
  SettingsRow* clear_ = nullptr;
};

}  // namespace norvel
