#pragma once

#include "app/core/api/market_models.h"
#include "app/state/holder_container.h"
#include "app/widgets/settings_page.h"

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace norvel {

class SettingsGroup;
class StatusChip;

// One of the user's advertisements and the way to pay for it: its banner, its facts (title,
// regions, status, price and days, the reason of a refusal, the end of a running one), while it
// is not approved the payment steps (transfer the price to the maker's card, upload the
// receipt, wait for the moderators) and the button that cancels it. The advertisement shown is
// the server's: a receipt counts as sent, and the steps move on, only once the server answered
// the upload with the advertisement; a failed or abandoned upload changes nothing and the
// failure is toasted. Cancelling asks first and closes the page once the server removed it.
// Opened by pushing, or in place of the creation page; returns nothing. UI thread.
class AdPaymentScreen final : public SettingsPage {
 public:
  AdPaymentScreen(ProviderContainer& container, Ad ad, const QWidget* context);

  const Ad& ad() const { return ad_; }
  bool canPay() const;
  bool uploading() const { return uploading_; }
  std::optional<AdsConfig> config() const { return config_; }
  bool configLoaded() const { return configLoaded_; }
  QPushButton* receiptButton() const { return receipt_; }
  QPushButton* cancelButton() const { return cancel_; }
  // Whether step `n` (1 to 3) is marked done.
  bool stepDone(int n) const;

  QCoro::Task<void> uploadReceipt();
  QCoro::Task<void> cancelAd();

 private:
  QCoro::Task<void> loadConfig();
  void rebuild();

  ProviderContainer& container_;
  Ad ad_;
  std::optional<AdsConfig> config_;
  bool configLoaded_ = false;
  bool uploading_ = false;
  bool cancelling_ = false;
  QVBoxLayout* column_ = nullptr;
  QWidget* banner_ = nullptr;
  QWidget* facts_ = nullptr;
  QWidget* steps_ = nullptr;
  QPushButton* receipt_ = nullptr;
  QPushButton* cancel_ = nullptr;
  bool done_[3] = {false, false, false};
};

}  // namespace norvel
