#pragma once

#include "app/l10n/strings.h"
#include "app/state/holder_container.h"
#include "app/widgets/destinations.h"
#include "app/widgets/icons.h"
#include "app/widgets/settings_page.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace norvel {

class SettingsGroup;
class SettingsRow;
class ViewWatch;

// Whether new chats from unknown users are allowed, and what they pay
// (getNewChatPrivacySettings). Shared by the privacy home's row and the page that changes it,
// which invalidates it after a change; released when nothing watches it.
extern const AsyncProvider<std::shared_ptr<const td_api::NewChatPrivacySettings>> newChatPrivacyProvider;

// The periods the account may be deleted after while away: 1, 3, 6, 12, 18 and 24 months, in
// days (months × 30.5, halves away from zero).
const std::vector<int>& accountTtlChoices();

// The hub of the account's privacy and security settings: every setting's current value at
// the end of its row (the primary colour, "…" while unknown) and the way to its editor. Each
// value comes from a holder of its own, all read at once when the page opens; returning from
// an editor reads again exactly the holders that editor may have changed. A few settings
// change right here (archiving new chats, the account's self-destruction period, frequent
// contacts, saved payment data, synced contacts, the login e-mail address, deleting the
// account). Every step after a dialog or a request checks that the page is still shown.
// Pushed on a navigator; UI thread only.
class PrivacyScreen final : public SettingsPage {
 public:
  PrivacyScreen(ProviderContainer& container, const QWidget* context);

  // The row of `key` ("two_step", "phone", "archive_unknown", ...), or null.
  SettingsRow* row(const QString& key) const;

 private:
  // `glyph`: the leading icon, if any.
  SettingsRow* addRow(std::vector<QWidget*>& rows, const QString& key, std::optional<Icon> glyph = std::nullopt,
                      bool isSwitch = false);
  // A group titled with the text of `titleKey` and the hint of `hintKey` under it.
  void addGroup(QStringView titleKey, QStringView hintKey, std::vector<QWidget*> rows);
  void showValues(ViewWatch& w);
  // Opens the destination and, when it closes while the home is still shown, reads again
  // the holders `refresh` names.
  QCoro::Task<void> push(RouteOpener page, std::vector<const ProviderBase*> refresh);
  QCoro::Task<void> toggleArchive(bool on);
  QCoro::Task<void> chooseAccountTtl();
  QCoro::Task<void> deleteAccountNow();
  QCoro::Task<void> clearPaymentInfo();
  QCoro::Task<void> deleteSyncedContacts();
  QCoro::Task<void> toggleSuggestFrequent(bool on);
  QCoro::Task<void> loadImportedCount();
  QCoro::Task<void> changeLoginEmail(QString pattern);

  ProviderContainer& container_;
  Strings strings_;
  std::map<QString, SettingsRow*> rows_;
  std::shared_ptr<const td_api::PasswordState> password_;
  std::shared_ptr<const td_api::ArchiveChatListSettings> archive_;
  std::optional<int> accountTtl_;
  bool suggestFrequent_ = true;
};

}  // namespace norvel
