#pragma once

#include "app/l10n/strings.h"
#include "app/state/holder_container.h"
#include "app/widgets/settings_page.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <vector>

class QLabel;

namespace norvel {

class GroupHint;
class LoadStateView;
class SettingsGroup;
class SettingsRow;
class TelegramAccount;

// The business features the network offers with business, for the features hint: empty when
// TDLib refuses the request. Watched by the business settings home only.
extern const AsyncProvider<std::vector<std::shared_ptr<const td_api::BusinessFeature>>> businessFeaturesProvider;

// The features hint's text ("biz_features: a, b"), each feature's text once; empty for none.
QString businessFeaturesText(const std::vector<std::shared_ptr<const td_api::BusinessFeature>>& features,
                             const Strings& strings);

// The home of the business tools: one row per tool with its present state, the location and
// the introduction edited in place through prompts, the other tools pushed as pages. The
// business information is read from the signed-in user's full information when the page opens,
// after every successful change here and whenever a page it pushed closes; when reads overlap
// only the newest one's answer is shown. A spinner until the first answer. UI thread only.
class BusinessSettingsScreen final : public SettingsPage {
 public:
  BusinessSettingsScreen(ProviderContainer& container, const QWidget* context);

  // The rows in order: location, hours, quick replies, greeting, away, links, chatbots, intro.
  const std::vector<SettingsRow*>& rows() const { return rows_; }
  bool isLoaded() const { return loaded_; }
  QString featuresHint() const;

 private:
  void show();
  void load();
  QCoro::Task<void> loadNow(int generation);
  QCoro::Task<void> editLocation();
  QCoro::Task<void> editStartPage();
  QCoro::Task<void> push(QWidget* page);
  QCoro::Task<void> run(QCoro::Task<std::shared_ptr<const td_api::Ok>> action);

  ProviderContainer& container_;
  Strings strings_;
  std::shared_ptr<TelegramAccount> account_;
  std::shared_ptr<const td_api::BusinessInfo> info_;
  bool loaded_ = false;
  int generation_ = 0;
  LoadStateView* loading_ = nullptr;
  SettingsGroup* group_ = nullptr;
  GroupHint* premiumHint_ = nullptr;
  QLabel* features_ = nullptr;
  std::vector<SettingsRow*> rows_;
};

}  // namespace norvel
