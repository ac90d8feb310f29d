#pragma once

#include "app/l10n/strings.h"
#include "app/state/holder_container.h"
#include "app/widgets/settings_page.h"

#include <QCoro/QCoroTask>
#include <QFont>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace norvel {

struct AppSettings;
class SettingsRow;

// The product's own options: the hidden chats and ghost mode, the send confirmations, the font
// and the chat options, and the reset of all of them. Keeps no state of its own: every row shows
// the settings record and follows it in place, and every switch writes its option at once
// through SettingsNotifier. Pushed by the settings home. UI thread only.
class NorvelSettingsScreen final : public SettingsPage {
 public:
  NorvelSettingsScreen(ProviderContainer& container, const QWidget* context);

  // The stored font names in the order the font choice offers them ("" is the default font).
  static const QStringList& fontFamilies();
  // The label of a stored font name: "font_" and the name with "-" as "_", "font_default" for "".
  static QString _fontLabel(const QString& family, const Strings& strings);
  // The platform's font in the look of a stored name, at `size` logical pixels and `weight`.
  static QFont fontOfFamily(const QString& family, double size, int weight, double textScale);
  // The font dialog titled "font", one radio row per family with `current` marked, each row's
  // label and sample in its own font: the family chosen, nothing when dismissed.
  static QCoro::Task<std::optional<QString>> _pickFont(const QWidget* context, QString current);

  // The row whose title key is `key` ("ghost_mode", "font", "reset_norvel", ...), or null.
  SettingsRow* row(const QString& key) const;

 private:
  struct Switch {
    SettingsRow* row;
    bool (*read)(const AppSettings&);
  };
  class FontRow;

  void showSettings(const AppSettings& settings);
  QCoro::Task<void> openHiddenChats();
  QCoro::Task<void> chooseFont();
  QCoro::Task<void> reset();

  ProviderContainer& container_;
  Strings strings_;
  std::vector<Switch> switches_;
  SettingsRow* hidden_ = nullptr;
  FontRow* font_ = nullptr;
};

}  // namespace norvel
