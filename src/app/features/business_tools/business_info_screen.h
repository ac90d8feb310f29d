#pragma once

#include "app/l10n/strings.h"
#include "app/state/holder_container.h"
#include "app/widgets/settings_page.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace norvel {

class BuyButton;

// The page presenting the network's business features: a header, one row per feature and a
// bottom button. A premium user goes on from it to the business tools' home; anyone else is sent
// to the network's premium bot to subscribe. The button follows the signed-in user's premium
// while the page is shown. UI thread only.
class BusinessInfoScreen final : public SettingsPage {
 public:
  BusinessInfoScreen(ProviderContainer& container, const QWidget* context);

  BuyButton* buyButton() const { return buy_; }
  bool offersSetup() const { return premium_; }

 private:
  void showUser(const std::shared_ptr<const td_api::User>& me);
  QCoro::Task<void> goOn();

  ProviderContainer& container_;
  Strings strings_;
  BuyButton* buy_ = nullptr;
  bool premium_ = false;
};

}  // namespace norvel
