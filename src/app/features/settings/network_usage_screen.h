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
class GroupHint;

// The bytes sent and received over the network, every file type and call counted.
std::int64_t networkTotal(const td_api::NetworkStatistics& statistics);

// Traffic of one kind of network: `key` is the text key of its title ("network_mobile",
// "network_wifi", "network_roaming", "network_other"); every network type but the first three
// counts as "network_other".
struct NetworkUsage {
  QString key;
  std::int64_t sent = 0;
  std::int64_t received = 0;
};
// The four kinds in that order, each with the sums of its file and call entries.
std::vector<NetworkUsage> networkUsageByKind(const td_api::NetworkStatistics& statistics);

// The network statistics since they were last reset, one group per kind of network that carried
// anything, and the reset (after a confirmation) that reads them again. A progress indicator
// until the first answer; a failed read is shown and leaves it. Pushed on a navigator; UI thread.
class NetworkUsageScreen final : public SettingsPage {
 public:
  NetworkUsageScreen(ProviderContainer& container, const QWidget* context);

  // The groups shown, by key, and the hint with the date.
  std::vector<QString> shownKinds() const;
  SettingsGroup* kindGroup(const QString& key) const;
  QString sinceText() const;
  SettingsRow* resetRow() const { return reset_; }
  bool isLoading() const;

 private:
  QCoro::Task<void> load();
  QCoro::Task<void> resetStatistics();
  void show(const td_api::NetworkStatistics& statistics);

  ProviderContainer& container_;
  Strings strings_;
  LoadStateView* state_ = nullptr;
  QWidget* content_ = nullptr;
  std::vector<std::pair<QString, SettingsGroup*>> groups_;
  std::vector<std::pair<SettingsRow*, SettingsRow*>> rows_;
  GroupHint* since_ = nullptr;
  SettingsRow* reset_ = nullptr;
};

}  // namespace norvel
