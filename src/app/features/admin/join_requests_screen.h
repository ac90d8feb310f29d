#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QStackedLayout;
class QToolButton;

namespace norvel {

class AdminRowList;
class ProviderContainer;
class TelegramAccount;

// The pending requests to join a group or channel, each accepted or declined here, or all at
// once from the bar's menu once there are two. The first 100 are read when the page opens and
// again after every answer, also a refused one; each read replaces the list whole.
class JoinRequestsScreen final : public QWidget {
 public:
  JoinRequestsScreen(ProviderContainer& container, const QWidget* context, std::int64_t chatId);

  AdminRowList* list() const { return list_; }
  QToolButton* menuButton() const { return menu_; }
  const std::vector<std::shared_ptr<const td_api::ChatJoinRequest>>& requests() const { return requests_; }

  QCoro::Task<void> load();
  QCoro::Task<void> process(std::int64_t userId, bool approve);
  QCoro::Task<void> processAll();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void show(std::vector<std::shared_ptr<const td_api::ChatJoinRequest>> requests);

  ProviderContainer& container_;
  std::shared_ptr<TelegramAccount> account_;
  std::int64_t chatId_;
  QStackedLayout* stack_ = nullptr;
  QWidget* progress_ = nullptr;
  QWidget* empty_ = nullptr;
  AdminRowList* list_ = nullptr;
  QToolButton* menu_ = nullptr;
  std::vector<std::shared_ptr<const td_api::ChatJoinRequest>> requests_;
  bool loaded_ = false;
};

}  // namespace norvel
