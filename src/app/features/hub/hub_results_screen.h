#pragma once

#include "app/state/holder_container.h"
#include "app/widgets/settings_page.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QLabel;

namespace norvel {

class SettingsGroup;
class SettingsRow;
class TelegramAccount;

// The public channels and groups the network finds for one of the hub's themes: one search
// when the page opens, the chats the account knows in the answer's order, each opening its
// chat. A failed search shows as an empty result. The title stays as the hub gave it; the
// group's title and the empty text follow the language. While the account starts again the
// page keeps its spinner and searches once the account is back. UI thread.
class HubResultsScreen final : public SettingsPage {
 public:
  HubResultsScreen(ProviderContainer& container, QString title, QString query, const QWidget* context);
  ~HubResultsScreen() override;

  const QString& query() const { return query_; }
  bool searching() const { return !results_.has_value(); }
  // The chats shown, in order.
  std::vector<std::int64_t> shownChats() const;
  SettingsRow* row(std::int64_t chatId) const;
  bool showsNoResults() const;

 private:
  QCoro::Task<void> search(std::shared_ptr<TelegramAccount> account);
  void show(std::vector<std::int64_t> ids);

  ProviderContainer& container_;
  QString query_;
  std::optional<std::vector<std::int64_t>> results_;
  bool asking_ = false;
  QWidget* spinner_ = nullptr;
  SettingsGroup* group_ = nullptr;
  QLabel* none_ = nullptr;
  std::vector<std::pair<std::int64_t, SettingsRow*>> rows_;
};

}  // namespace norvel
