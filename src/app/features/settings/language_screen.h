#pragma once

#include "app/state/holder_container.h"
#include "app/widgets/settings_page.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

class QLabel;

namespace norvel {

class DestinationTable;
class SettingsGroup;
class SettingsRow;
struct LinkServices;

// One language of the interface: its code, its own name and its English name.
struct AppLanguage {
  QString code;
  QString nativeName;
  QString englishName;
};
// The interface's languages in the order they are offered: Uzbek, Russian, English.
const std::vector<AppLanguage>& appLanguages();

// The interface and translation languages: whether chats offer a translate button, the
// (premium-only) translation of whole chats, the language messages are translated to, the
// language of the interface (which switches every open view at once) and the way to the
// network's language packs. Holds nothing of its own: it follows the settings record and the
// signed-in user, and updates its rows in place. Pushed on a navigator; UI thread only.
class LanguageScreen final : public SettingsPage {
 public:
  LanguageScreen(ProviderContainer& container, const QWidget* context);

  // The row or switch of `key`: "show_translate_button", "translate_entire_chats",
  // "translate_to", "telegram_languages", and each app language by its code.
  SettingsRow* row(const QString& key) const;
  // Whether the entire-chats switch shows its lock.
  bool entireChatsLocked() const;
  QCoro::Task<void> chooseTranslation();

 private:
  void refresh();
  void retext();

  ProviderContainer& container_;
  std::shared_ptr<const td_api::User> me_;
  SettingsGroup* translate_ = nullptr;
  SettingsGroup* language_ = nullptr;
  QLabel* hint_ = nullptr;
  std::vector<std::pair<QString, SettingsRow*>> rows_;
};

// Registers the language page under routes::settings::Language, replacing its default:
// call after addSettingsDestinations.
void addLanguageDestinations(DestinationTable& table);

// Points the link router's language pack links at installLanguagePack.
void addLanguageLinkServices(LinkServices& services);

}  // namespace norvel
