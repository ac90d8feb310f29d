#pragma once

#include "app/state/holder_container.h"
#include "app/widgets/settings_page.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace norvel {

class SettingsRow;
class StatGraphCard;
class TelegramAccount;

// What an owner earns: for a channel (`chatId` given) the TON revenue from sponsored messages
// with its graphs and transactions, and for every owner the star revenue with its graph; each
// part with its withdrawal, which the network hands over as an https address of its withdrawal
// site, opened in the browser. Loads once, after it is first shown; a part that fails to load
// is left out (one debug line), and with neither part the page says "revenue_none". The
// two-step password of a withdrawal lives only for its one request. UI thread only.
class RevenueScreen final : public SettingsPage {
 public:
  RevenueScreen(ProviderContainer& container, std::shared_ptr<const td_api::MessageSender> owner,
                std::optional<std::int64_t> chatId, const QWidget* context);

  QLabel* emptyText() const { return empty_; }
  SettingsRow* tonRow() const { return tonRow_; }
  SettingsRow* starRow() const { return starRow_; }
  SettingsRow* adAccountRow() const { return adRow_; }
  QPushButton* tonWithdraw() const { return tonWithdraw_; }
  QPushButton* starWithdraw() const { return starWithdraw_; }
  const std::vector<SettingsRow*>& transactionRows() const { return transactionRows_; }
  const std::vector<StatGraphCard*>& graphs() const { return graphs_; }
  // The chat the graphs are fetched for: the channel, else the owner chat, else 0.
  std::int64_t graphChatId() const;

  QCoro::Task<void> withdrawStars(std::int64_t available);
  QCoro::Task<void> withdrawTon();
  QCoro::Task<void> openAdAccount();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QCoro::Task<void> load();
  QCoro::Task<std::optional<std::string>> askPassword();
  QCoro::Task<void> openWithdrawal(std::shared_ptr<const td_api::HttpUrl> address);
  void rebuild();

  ProviderContainer& container_;
  std::shared_ptr<const td_api::MessageSender> owner_;
  std::optional<std::int64_t> chatId_;
  std::shared_ptr<TelegramAccount> account_;
  bool started_ = false;
  std::shared_ptr<const td_api::ChatRevenueStatistics> chatRevenue_;
  std::shared_ptr<const td_api::StarRevenueStatistics> starRevenue_;
  std::vector<std::shared_ptr<const td_api::ChatRevenueTransaction>> transactions_;

  QLabel* empty_ = nullptr;
  QWidget* content_ = nullptr;
  SettingsRow* tonRow_ = nullptr;
  SettingsRow* starRow_ = nullptr;
  SettingsRow* adRow_ = nullptr;
  QPushButton* tonWithdraw_ = nullptr;
  QPushButton* starWithdraw_ = nullptr;
  std::vector<SettingsRow*> transactionRows_;
  std::vector<StatGraphCard*> graphs_;
};

// Asks for the star price of one message in the group `chatId` (`current` the present one,
// 0 for free) and sets it; a blank, a non-number or a negative number sends nothing.
QCoro::Task<void> setGroupMessagePrice(QWidget* context, std::shared_ptr<TelegramAccount> account, std::int64_t chatId,
                                       std::int64_t current);

}  // namespace norvel
