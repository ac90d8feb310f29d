#pragma once

#include "app/features/boosts/boost_rules.h"
#include "app/state/holder_container.h"
#include "app/widgets/settings_page.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QMenu;
class QToolButton;
class QVBoxLayout;

namespace norvel {

class BusySpinner;
class SectionHeader;
class SettingsRow;
class TelegramAccount;

// The affiliate programs of an affiliate (the account itself or a channel): the programs it has
// joined, each opening its referral link sheet (copy, disconnect), and the programs it can join
// in the chosen order. Loads at creation and after each sort change, join and disconnect; only
// the newest load's answers are applied, and the lists on screen stay until both new answers
// are in. UI thread only.
class AffiliateProgramsScreen final : public SettingsPage {
 public:
  AffiliateProgramsScreen(ProviderContainer& container, std::shared_ptr<const td_api::AffiliateType> affiliate,
                          const QWidget* context);

  BusySpinner* spinner() const { return spinner_; }
  QToolButton* sortButton() const { return sort_; }
  QMenu* sortMenu() const { return sortMenu_; }
  SectionHeader* joinedHeader() const { return joinedHeader_; }
  const std::vector<SettingsRow*>& joinedRows() const { return joinedRows_; }
  const std::vector<SettingsRow*>& availableRows() const { return availableRows_; }

  QCoro::Task<void> join(std::shared_ptr<const td_api::FoundAffiliateProgram> program);
  QCoro::Task<void> showLink(std::shared_ptr<const td_api::ConnectedAffiliateProgram> program);
  void sortBy(std::shared_ptr<const td_api::AffiliateProgramSortOrder> order);

 private:
  QCoro::Task<void> load();
  void rebuild();
  QString botName(std::int64_t userId) const;

  ProviderContainer& container_;
  std::shared_ptr<const td_api::AffiliateType> affiliate_;
  std::shared_ptr<TelegramAccount> account_;
  std::shared_ptr<const td_api::ConnectedAffiliatePrograms> joined_;
  std::shared_ptr<const td_api::FoundAffiliatePrograms> available_;
  std::shared_ptr<const td_api::AffiliateProgramSortOrder> order_;
  LoadTickets loads_;

  BusySpinner* spinner_ = nullptr;
  QToolButton* sort_ = nullptr;
  QMenu* sortMenu_ = nullptr;
  QWidget* content_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  SectionHeader* joinedHeader_ = nullptr;
  std::vector<SettingsRow*> joinedRows_;
  std::vector<SettingsRow*> availableRows_;
};

// The link router's way into an affiliate program's link: finds the program's chat and opens it
// while `context` is still shown; a failure shows its error and opens nothing.
QCoro::Task<void> openAffiliateLink(QWidget* context, std::shared_ptr<TelegramAccount> account, QString username,
                                    QString referrer);

}  // namespace norvel
