#pragma once

#include "app/l10n/strings.h"
#include "app/state/holder_container.h"
#include "app/state/privacy_rules.h"
#include "app/widgets/settings_page.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <vector>

class QLabel;

namespace norvel {

class LoadStateView;
class GroupHint;
class SettingsGroup;
class SettingsRow;

// The rules of one privacy key as the network holds them (getUserPrivacySettingRules), read
// again after it is invalidated; released when nothing watches it.
extern const Family<QString, AsyncProvider<PrivacyRules>> privacyRulesProvider;

// The editor of one privacy setting: the level (locked behind premium where the network asks
// for it), the nested settings of "phone", "status" and "calls", and the exceptions. Every
// change is sent at once and the rules are read back whatever the answer, so the page always
// shows what the network holds; rules it does not show travel back unchanged. Pushed on a
// navigator; UI thread only.
class PrivacyRulesScreen final : public SettingsPage {
 public:
  PrivacyRulesScreen(ProviderContainer& container, const QWidget* context, QString privacyKey);

  const QString& privacyKey() const { return key_; }
  // The level rows, in the order offered.
  const std::vector<SettingsRow*>& levelRows() const { return levels_; }
  // The nested setting's row ("find_phone" or "p2p"), null for other keys.
  SettingsRow* nestedRow() const { return nested_; }
  SettingsRow* readDateRow() const { return readDate_; }
  SettingsGroup* exceptionsGroup() const { return exceptions_; }
  QLabel* errorLabel() const;

 private:
  void showRules(const PrivacyRules& rules);
  void rebuildExceptions(const PrivacyRules& rules);
  void chooseLevel(PrivacyLevel level);
  QCoro::Task<void> save(PrivacyRules rules);
  QCoro::Task<void> addUsers(bool allow);
  QCoro::Task<void> setHideReadTime(bool hide);
  bool locked() const;

  ProviderContainer& container_;
  Strings strings_;
  QString key_;
  LoadStateView* state_ = nullptr;
  QWidget* content_ = nullptr;
  std::vector<SettingsRow*> levels_;
  SettingsGroup* nestedGroup_ = nullptr;
  SettingsRow* nested_ = nullptr;
  SettingsGroup* readDateGroup_ = nullptr;
  GroupHint* readDateHint_ = nullptr;
  SettingsRow* readDate_ = nullptr;
  SettingsGroup* exceptions_ = nullptr;
  std::vector<QWidget*> exceptionRows_;
  std::optional<PrivacyRules> shown_;
  std::optional<bool> showReadDate_;
  bool premium_ = false;
};

}  // namespace norvel
