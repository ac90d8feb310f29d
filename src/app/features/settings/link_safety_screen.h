#pragma once

#include "app/features/settings/protection_rows.h"
#include "app/l10n/strings.h"

#include <QCoro/QCoroTask>

namespace norvel {

class ProviderContainer;
class ViewWatch;
struct LinkPolicy;

// The link-safety settings page: the four switches of the link policy, the user's blocked and
// trusted sites with a remove button each, and rows that add a site by its address. Pushed on a
// navigator; UI thread only.
class LinkSafetyScreen final : public protection_ui::SettingsPage {
 public:
  // `context` is a view of the window the page opens in.
  LinkSafetyScreen(ProviderContainer& container, const QWidget* context);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild(const LinkPolicy& policy);
  QCoro::Task<void> addDomain(bool blocked);

  ProviderContainer& container_;
  Strings strings_;
  ViewWatch* watch_ = nullptr;
};

}  // namespace norvel
