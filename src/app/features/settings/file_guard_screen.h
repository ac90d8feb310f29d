#pragma once

#include "app/features/settings/protection_rows.h"
#include "app/l10n/strings.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <optional>

namespace norvel {

class ProviderContainer;
class ViewWatch;
struct FileGuardSettings;

// The file guard's settings page: the guard and auto-delete switches, the categories to check,
// the user's own extensions (edited in a dialog) and the journal of blocked files (the newest
// 30 shown, the count of all). Every change is stored through SettingsNotifier::setFileGuard.
// Pushed on a navigator; UI thread only.
class FileGuardScreen final : public protection_ui::SettingsPage {
 public:
  // `context` is a view of the window the page opens in.
  FileGuardScreen(ProviderContainer& container, const QWidget* context);

  // The editor of the custom extensions: the new set, or nothing when cancelled.
  static QCoro::Task<std::optional<QStringList>> editCustom(const QWidget* context, QStringList extensions);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild(const FileGuardSettings& settings, int journalSize);
  QCoro::Task<void> changeCustom();

  ProviderContainer& container_;
  Strings strings_;
  ViewWatch* watch_ = nullptr;
};

}  // namespace norvel
