#pragma once

#include "app/state/holder_container.h"
#include "app/widgets/settings_page.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#include "tdlib_ex/td_api_fwd.h"

class QLabel;

namespace norvel {

class SettingsRow;
class TelegramAccount;

// The resale price of an upgraded gift in stars: its resale parameters' star count, 0 without.
std::int64_t resaleStarPrice(const td_api::UpgradedGift& gift);

// The market of one regular gift: the first 50 upgraded gifts of its kind on sale for stars,
// cheapest first, each with its price; a tap buys it for the account after a question, a right
// click or long press shows the gift's sheet. Only TDLib's plain success counts as bought ("gift_bought" and a reload); a
// raised price is asked about again with the new price, and a failure changes nothing. Loads
// when made and after a purchase. UI thread only.
class GiftResaleScreen final : public SettingsPage {
 public:
  GiftResaleScreen(ProviderContainer& container, std::int64_t giftId, const QWidget* context);

  QWidget* spinner() const { return spinner_; }
  QLabel* emptyText() const { return empty_; }
  const std::vector<SettingsRow*>& rows() const { return rows_; }

  QCoro::Task<void> buy(std::shared_ptr<const td_api::UpgradedGift> gift);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QCoro::Task<void> load();
  void rebuild();

  ProviderContainer& container_;
  std::int64_t giftId_;
  std::shared_ptr<TelegramAccount> account_;
  std::shared_ptr<const td_api::GiftsForResale> answer_;
  QWidget* spinner_ = nullptr;
  QLabel* empty_ = nullptr;
  QWidget* list_ = nullptr;
  std::vector<SettingsRow*> rows_;
  std::vector<std::shared_ptr<const td_api::UpgradedGift>> shown_;
};

}  // namespace norvel
