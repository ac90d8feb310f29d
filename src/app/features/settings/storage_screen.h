#pragma once

#include "app/l10n/strings.h"
#include "app/widgets/destinations.h"
#include "app/widgets/settings_page.h"
#include "app/widgets/settings_row.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <vector>

class QLabel;

namespace norvel {

class ProviderContainer;

// The bold first row of this page's sheets (and of the autosave rule sheet): `text` wrapped, with
// the rows' insets.
QLabel* sheetHeading(const QWidget* context, const QString& text);

// The auto-download settings TDLib is sent for the "off" preset: the low preset's limits with
// automatic downloads turned off.
std::shared_ptr<const td_api::AutoDownloadSettings> autoDownloadOff(const td_api::AutoDownloadSettings& low);

// The data and storage page: the storage and network totals (each opens its page and is read
// again when that page closes), the program's own photo download and save-to-gallery switches,
// the network's auto-download preset of each kind of network, the pages of the network's
// autosave, the in-app browser and the proxies, and the deletion of every draft. The totals
// show "…" until both have been read; a failed read is shown as TDLib's own message and keeps
// what was shown. Pushed on a navigator; UI thread only.
class StorageScreen final : public SettingsPage {
 public:
  StorageScreen(ProviderContainer& container, const QWidget* context);

  // The row or switch of a text key ("storage_usage", "network_mobile", "groups" for the
  // gallery switch of that chat kind, "delete_drafts", ...).
  SettingsRow* row(const QString& key) const;

 private:
  QCoro::Task<void> load();
  QCoro::Task<void> open(RouteOpener page, bool reload);
  QCoro::Task<void> pickAutoDownloadPreset(std::shared_ptr<const td_api::NetworkType> type, QString title);
  QCoro::Task<void> setGallery(QString kind, bool on);
  QCoro::Task<void> deleteDrafts();
  void refresh();
  void showTotals();
  SettingsRow* addRow(std::vector<QWidget*>& group, const QString& key, const QString& title,
                      SettingsRow::Trailing trailing);

  ProviderContainer& container_;
  Strings strings_;
  std::shared_ptr<const td_api::StorageStatisticsFast> storage_;
  std::shared_ptr<const td_api::NetworkStatistics> network_;
  std::vector<std::pair<QString, SettingsRow*>> rows_;
};

}  // namespace norvel
