#pragma once

#include "app/widgets/settings_page.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;

namespace norvel {

class ProviderContainer;
class SettingsRow;

// The account's saved notification sounds and the sound of each notification scope: a scope
// row picks silence or a saved sound, each saved sound can be removed, and the floating button
// uploads an audio file as a new one. After every change the sounds and the scopes are read
// again. Pushed on a navigator; UI thread only.
class NotificationSoundsScreen final : public SettingsPage {
 public:
  NotificationSoundsScreen(ProviderContainer& container, const QWidget* context);

  // The name shown for a scope's sound: "sound_silent" for 0, a saved or fetched sound's title,
  // else "sound_default" (a positive id not known yet is fetched once, not awaited).
  QString soundName(std::int64_t soundId);
  // The scope row of `key` and the saved sound rows as shown.
  SettingsRow* scopeRow(const QString& key) const;
  std::vector<SettingsRow*> savedRows() const;
  QAbstractButton* uploadButton() const { return fab_; }
  bool loaded() const { return saved_.has_value(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<void> load();
  QCoro::Task<void> fetchOne(std::int64_t soundId);
  QCoro::Task<void> pick(QString key);
  QCoro::Task<void> uploadSound();
  QCoro::Task<void> remove(std::int64_t soundId);
  void rebuild();

  using Sound = std::shared_ptr<const td_api::NotificationSound>;
  ProviderContainer& container_;
  std::optional<std::vector<Sound>> saved_;
  std::map<QString, std::shared_ptr<const td_api::ScopeNotificationSettings>> scopes_;
  std::map<std::int64_t, Sound> fetched_;
  std::map<std::int64_t, bool> fetching_;
  QWidget* content_ = nullptr;
  QWidget* loading_ = nullptr;
  QAbstractButton* fab_ = nullptr;
  std::vector<std::pair<QString, SettingsRow*>> scopeRows_;
  std::vector<SettingsRow*> savedRows_;
};

}  // namespace norvel
