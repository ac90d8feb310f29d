#pragma once

#include "app/state/holder_container.h"
#include "app/widgets/settings_page.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QLabel;

namespace norvel {

class SettingsRow;
class TelegramAccount;

// The gifts another user has received (the first 100), opened from that user's profile: an
// upgraded gift opens its sheet; a regular gift with a prepaid-upgrade hash and a price offers to
// pay for its upgrade, after which the list loads again (whatever came of it); any other gift
// does nothing. UI thread only.
class OwnerGiftsScreen final : public SettingsPage {
 public:
  OwnerGiftsScreen(ProviderContainer& container, std::int64_t ownerUserId, const QWidget* context);

  QWidget* spinner() const { return spinner_; }
  QLabel* emptyText() const { return empty_; }
  const std::vector<SettingsRow*>& rows() const { return rows_; }

  QCoro::Task<void> openGift(std::shared_ptr<const td_api::ReceivedGift> gift);

 private:
  QCoro::Task<void> load();
  void rebuild();

  ProviderContainer& container_;
  std::shared_ptr<const td_api::MessageSenderUser> owner_;
  std::shared_ptr<TelegramAccount> account_;
  std::optional<std::vector<std::shared_ptr<const td_api::ReceivedGift>>> gifts_;
  QWidget* spinner_ = nullptr;
  QLabel* empty_ = nullptr;
  QWidget* list_ = nullptr;
  std::vector<SettingsRow*> rows_;
};

}  // namespace norvel
