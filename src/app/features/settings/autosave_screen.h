#pragma once

#include "app/l10n/strings.h"
#include "app/widgets/settings_page.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <vector>

namespace norvel {

class LoadStateView;
class ProviderContainer;
class SettingsGroup;
class SettingsRow;
class TelegramAccount;

// "photos", "videos ≤ <size>" joined by ", ", or "off" when neither is saved.
QString autosaveSummary(const td_api::ScopeAutosaveSettings& settings, const Strings& strings);
// The video limit the editing sheet starts at: the settings' bytes in whole MiB, 1..4000.
int autosaveLimitMiB(std::int64_t maxVideoFileSize);

// The network's rules for saving incoming photos and videos to the gallery: one row per kind of
// chat and one per chat that is an exception, each opening a sheet of its switches and video
// limit. Saving a rule that saves anything asks for gallery access first (refused: nothing is
// sent). Every change is read back, and the answer also becomes the account's copy that the
// session's auto-save follows. Pushed on a navigator; UI thread only.
class AutosaveScreen final : public SettingsPage {
 public:
  AutosaveScreen(ProviderContainer& container, const QWidget* context);

  // The scope rows by their text key ("private_chats", "groups", "channels") and the exception
  // rows by chat id, as shown now.
  SettingsRow* scopeRow(const QString& key) const;
  SettingsRow* exceptionRow(std::int64_t chatId) const;
  SettingsRow* clearRow() const { return clear_; }
  SettingsGroup* exceptionsGroup() const { return exceptions_; }
  bool isLoading() const;

 private:
  QCoro::Task<void> load();
  QCoro::Task<void> edit(std::shared_ptr<const td_api::AutosaveSettingsScope> scope,
                         std::shared_ptr<const td_api::ScopeAutosaveSettings> settings, QString title);
  QCoro::Task<void> set(std::shared_ptr<const td_api::AutosaveSettingsScope> scope,
                        std::shared_ptr<const td_api::ScopeAutosaveSettings> settings);
  QCoro::Task<void> clearExceptions();
  void show();

  ProviderContainer& container_;
  Strings strings_;
  std::shared_ptr<TelegramAccount> account_;
  std::shared_ptr<const td_api::AutosaveSettings> settings_;
  LoadStateView* state_ = nullptr;
  QWidget* content_ = nullptr;
  std::vector<std::pair<QString, SettingsRow*>> scopeRows_;
  SettingsGroup* exceptions_ = nullptr;
  std::vector<std::pair<std::int64_t, SettingsRow*>> exceptionRows_;
  SettingsRow* clear_ = nullptr;
};

}  // namespace norvel
