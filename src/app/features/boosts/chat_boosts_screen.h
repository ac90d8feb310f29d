#pragma once

#include "app/features/boosts/boost_rules.h"
#include "app/state/holder_container.h"
#include "app/widgets/settings_page.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <vector>

class QVBoxLayout;

namespace norvel {

class BoostList;
class BusySpinner;
class SectionHeader;
class SettingsGroup;
class SettingsRow;
class TelegramAccount;

// The boosts page of a chat the account manages: its prepaid giveaways with their launch, the
// giveaway prices, the gift-codes-only switch, the first 100 boosts and the features of every
// level. Loads at creation and after each switch or launch: the boosts, the level features and
// the status together; only the newest load's answers are applied, and a failed load keeps the
// shown data after its error. Created on the UI thread by the boosts destination.
class ChatBoostsScreen final : public SettingsPage {
 public:
  ChatBoostsScreen(ProviderContainer& container, std::int64_t chatId, const QWidget* context);

  BusySpinner* spinner() const { return spinner_; }
  SettingsRow* giftCodesSwitch() const { return switch_; }
  SectionHeader* boostsHeader() const { return boostsHeader_; }
  const std::vector<SettingsRow*>& prepaidRows() const { return prepaidRows_; }
  const std::vector<SettingsRow*>& priceRows() const { return priceRows_; }
  SettingsRow* pricesRow() const { return pricesRow_; }
  // The first 100 boosts as painted rows (its model's rows).
  BoostList* boostList() const { return boostList_; }
  const std::vector<SettingsRow*>& levelRows() const { return levelRows_; }

  // What a tap on the rows runs.
  QCoro::Task<void> launchGiveaway(std::shared_ptr<const td_api::PrepaidGiveaway> prepaid);
  QCoro::Task<void> showLevel(std::int64_t level);

 private:
  QCoro::Task<void> load();
  QCoro::Task<void> loadPrices(std::uint64_t ticket);
  bool isChannel() const;
  void rebuild();
  void showPrices(const td_api::PremiumGiveawayPaymentOptions& options);

  ProviderContainer& container_;
  std::int64_t chatId_;
  std::shared_ptr<TelegramAccount> account_;
  std::shared_ptr<const td_api::FoundChatBoosts> boosts_;
  std::shared_ptr<const td_api::ChatBoostFeatures> features_;
  std::shared_ptr<const td_api::ChatBoostStatus> status_;
  bool giftCodesOnly_ = false;
  LoadTickets loads_;

  BusySpinner* spinner_ = nullptr;
  QWidget* content_ = nullptr;
  QVBoxLayout* prepaidBox_ = nullptr;
  QVBoxLayout* pricesBox_ = nullptr;
  QVBoxLayout* headerBox_ = nullptr;
  QWidget* boostsGroup_ = nullptr;
  BoostList* boostList_ = nullptr;
  QVBoxLayout* levelsBox_ = nullptr;
  SettingsRow* switch_ = nullptr;
  SectionHeader* boostsHeader_ = nullptr;
  SettingsRow* pricesRow_ = nullptr;
  std::vector<SettingsRow*> prepaidRows_;
  std::vector<SettingsRow*> priceRows_;
  std::vector<SettingsRow*> levelRows_;
};

}  // namespace norvel
