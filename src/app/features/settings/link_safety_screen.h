#pragma once

#include "app/l10n/strings.h"
#include "app/widgets/settings_page.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <utility>
#include <vector>

class QLabel;

namespace norvel {

class ProviderContainer;
class SettingsGroup;
class SettingsRow;
struct LinkPolicy;

// The link-safety settings page: the four switches of the link policy, the user's blocked and
// trusted sites with a remove button each, and rows that add a site by its address. The rows
// follow the policy in place (a site's row comes and goes with the site). Pushed on a
// navigator; UI thread only.
class LinkSafetyScreen final : public SettingsPage {
 public:
  // `context` is a view of the window the page opens in.
  LinkSafetyScreen(ProviderContainer& container, const QWidget* context);

 private:
  // The rows of one list of sites, sorted by address, then the empty text and the add row.
  struct Sites {
    bool blocked = false;
    SettingsGroup* group = nullptr;
    std::vector<std::pair<QString, SettingsRow*>> rows;
    QLabel* empty = nullptr;
  };
  struct Switch {
    SettingsRow* row = nullptr;
    bool (*read)(const LinkPolicy&) = nullptr;
  };
  void show(const LinkPolicy& policy);
  void showSites(Sites& sites, QStringList domains);
  Sites makeSites(const char16_t* title, bool blocked, const char16_t* addTitle, QWidget* column);
  QCoro::Task<void> addDomain(bool blocked);

  ProviderContainer& container_;
  Strings strings_;
  std::vector<Switch> switches_;
  Sites blocked_;
  Sites trusted_;
};

}  // namespace norvel
