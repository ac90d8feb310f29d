#pragma once

#include "app/core/async/observable.h"
#include "app/l10n/strings.h"
#include "app/state/holder_container.h"
#include "app/widgets/destinations.h"
#include "app/widgets/icons.h"
#include "app/widgets/settings_page.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

class QLabel;
class QToolButton;

namespace norvel {

class SettingsGroup;
class SettingsRow;
class TelegramAccount;

// The root of the settings: the signed-in user (avatar, name, "+phone  •  @username"), the
// account's settings pages, the network's services, the product's own tools, help and log-out,
// then the about line. It keeps no state of its own: every row follows the settings record, the
// account, the signed-in user, the account's message archive and the sponsored-messages switch
// in place. Opened as a panel by the drawer (a close button leads its app bar) and pushed as a
// page elsewhere. Rows open their screens through the destination table. UI thread only.
class SettingsScreen final : public SettingsPage {
 public:
  static constexpr const char* kVersion = "1.1.5";

  // `context` is a view of the window the page opens in.
  SettingsScreen(ProviderContainer& container, const QWidget* context);

  // The interface languages by their own names ("uz" "O'zbekcha", ...); any other code as it is.
  static QString languageName(const QString& code);
  // What the translation picker offers, in order: the code and the language's own name.
  static const std::vector<std::pair<QString, QString>>& translationLanguages();
  // The emoji the quick-reaction dialog offers, in order (the heart without a variation selector).
  static const QStringList& quickReactions();
  // "NORVEL 1.1.5 • TDLib " and the account's option "version" when it is a text option (none
  // without an account).
  static QString aboutText(const TelegramAccount* account);

  // The quick-reaction dialog: the emoji tapped, nothing when dismissed.
  static QCoro::Task<std::optional<QString>> pickQuickReaction(const QWidget* context);
  // The translation-language dialog with `current` marked: the code chosen, nothing when
  // dismissed.
  static QCoro::Task<std::optional<QString>> pickLanguage(const QWidget* context, QString current);

  // The row whose title key is `key` ("account", "log_out", ...), or null.
  SettingsRow* row(const QString& key) const;
  QLabel* aboutLine() const { return about_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  class ProfileHeader;

  SettingsRow* addRow(std::vector<QWidget*>& rows, const char16_t* key, Icon glyph, const QColor& colour,
                      const char16_t* subtitle = nullptr);
  void open(const RouteOpener& page);
  void showSettings();
  void showAccount(const std::shared_ptr<TelegramAccount>& account);
  void showArchive();
  // Puts every text of the page in the window's current language.
  void retext();

  QCoro::Task<void> chooseQuickReaction();
  QCoro::Task<void> chooseTranslation();
  QCoro::Task<void> clearRecentReactions();
  QCoro::Task<void> clearArchive();
  QCoro::Task<void> setSponsored(bool on);
  QCoro::Task<void> logOut();

  ProviderContainer& container_;
  Strings strings_;
  std::shared_ptr<TelegramAccount> account_;
  Subscription archiveWatch_;
  QToolButton* close_ = nullptr;
  ProfileHeader* header_ = nullptr;
  SettingsGroup* tools_ = nullptr;
  SettingsRow* language_ = nullptr;
  SettingsRow* fileGuard_ = nullptr;
  SettingsRow* archive_ = nullptr;
  SettingsRow* translate_ = nullptr;
  SettingsRow* quickReaction_ = nullptr;
  SettingsRow* sponsored_ = nullptr;
  SettingsRow* shareProfile_ = nullptr;
  SettingsRow* privacyPolicy_ = nullptr;
  QLabel* about_ = nullptr;
  SettingsGroup* help_ = nullptr;
  // The rows named by text keys: their title and subtitle keys (null: no subtitle).
  std::vector<std::tuple<SettingsRow*, const char16_t*, const char16_t*>> texts_;
};

}  // namespace norvel
