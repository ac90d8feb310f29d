#pragma once

#include "app/l10n/strings.h"
#include "app/widgets/settings_page.h"
#include "tdlib_ex/td_api_fwd.h"
#include "tdlib_ex/td_object.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPushButton;

namespace norvel {

class ProviderContainer;
class SettingsRow;

// One switch of a toggle editor: the JSON key it sets and the text key of its title.
struct ToggleSwitch {
  std::string key;
  QString textKey;
};

// The switches of an administrator's rights, in order: channels and groups offer different ones.
std::vector<ToggleSwitch> rightsSwitches(bool channel);
// The rights a member is promoted with when nothing was set yet.
td_api::Json defaultRightsJson(bool channel);
// The fifteen permission switches, in order (the tag permission is not offered).
const std::vector<ToggleSwitch>& permissionSwitches();

// A short reading of a number of seconds: "off", 10s, 1m, 2h, then whole days.
QString durationLabel(const Strings& strings, std::int64_t seconds);
// A sheet of `choices` read by durationLabel, `current` checked; the chosen number of seconds,
// nothing when dismissed.
QCoro::Task<std::optional<std::int64_t>> pickSeconds(const QWidget* context, std::vector<std::int64_t> choices,
                                                     std::int64_t current);

// A page of switches over the JSON form of one TDLib object. Every switch edits a copy of the
// object made once; keys without a switch travel unchanged. "save" decodes the copy and hands
// it to `save`, which sends it: the page closes answering the object only once that succeeded,
// so a refused save keeps the page and every edit. Leaving any other way answers nothing.
class ToggleEditor : public SettingsPage {
 public:
  // True when the object was taken; a failure is reported by `save` itself.
  using Save = std::function<QCoro::Task<bool>(QWidget* page, td_api::TdObjectPtr object)>;

  ToggleEditor(const QWidget* context, QString title, td_api::Json initial, std::vector<ToggleSwitch> switches,
               Save save, QWidget* extraRow = nullptr);

  const td_api::Json& values() const { return values_; }
  SettingsRow* switchRow(const std::string& key) const;
  QStringList switchKeys() const;
  QPushButton* saveButton() const { return saveButton_; }
  // Puts `row` after the switches (the slow-mode row of the permissions page).
  void setExtraRow(QWidget* row);

  QCoro::Task<void> save();

 private:
  td_api::Json values_;
  std::vector<ToggleSwitch> switches_;
  std::map<std::string, SettingsRow*> rows_;
  QWidget* group_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  Save save_;
  bool saving_ = false;
};

// The rights editor of a member titled by their name: starts from `rights`, or, for a member
// who is no administrator yet, from the defaults of the chat's kind.
ToggleEditor* makeRightsEditor(const QWidget* context, QString title, bool channel,
                               std::shared_ptr<const td_api::ChatAdministratorRights> rights, ToggleEditor::Save save);
// The permissions editor, starting from `permissions`.
ToggleEditor* makePermissionsEditor(const QWidget* context, QString title,
                                    const std::shared_ptr<const td_api::ChatPermissions>& permissions,
                                    ToggleEditor::Save save);

// The default permissions of a group with its slow mode: the switches save with
// setChatPermissions; the slow-mode row (a supergroup's, once its delay is read) applies a new
// delay at once, apart from "save".
class PermissionsScreen final : public ToggleEditor {
 public:
  PermissionsScreen(ProviderContainer& container, const QWidget* context, std::int64_t chatId);

  SettingsRow* slowModeRow() const { return slowMode_; }
  std::optional<std::int64_t> slowModeDelay() const { return delay_; }
  QCoro::Task<void> chooseSlowMode();

 private:
  QCoro::Task<void> loadDelay(std::int64_t supergroupId);
  void showDelay(std::int64_t delay);

  ProviderContainer& container_;
  std::int64_t chatId_;
  SettingsRow* slowMode_ = nullptr;
  std::optional<std::int64_t> delay_;
};

// Opens the default permissions of `chatId` when the account holds the chat; the page sends
// the permissions itself. Completes when the page closes.
QCoro::Task<void> openPermissions(QWidget* context, ProviderContainer& container, std::int64_t chatId);

}  // namespace norvel
