#pragma once

#include "app/l10n/strings.h"
#include "app/widgets/settings_page.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QLabel;

namespace norvel {

class ViewWatch;

class ProviderContainer;
class SettingsGroup;
class SettingsRow;
struct BlockedFileEntry;
struct FileGuardSettings;

// The file guard's settings page: the guard and auto-delete switches, the categories to check,
// the user's own extensions (edited in a dialog) and the journal of blocked files (the newest
// 30 shown, the count of all). Every change is stored through SettingsNotifier::setFileGuard;
// the rows are made once and follow the settings and the journal in place. Pushed on a
// navigator; UI thread only.
class FileGuardScreen final : public SettingsPage {
 public:
  // `context` is a view of the window the page opens in.
  FileGuardScreen(ProviderContainer& container, const QWidget* context);

  // The editor of the custom extensions: the new set, or nothing when cancelled.
  static QCoro::Task<std::optional<QStringList>> editCustom(const QWidget* context, QStringList extensions);

 protected:
  void rereadTexts(const Strings& strings) override;

 private:
  void show(const FileGuardSettings& settings, const std::vector<BlockedFileEntry>& journal);
  void store(const std::function<void(FileGuardSettings&)>& change);
  QCoro::Task<void> changeCustom();

  ProviderContainer& container_;
  Strings strings_;
  SettingsRow* enabled_ = nullptr;
  SettingsRow* autoDelete_ = nullptr;
  std::vector<std::pair<QString, SettingsRow*>> kinds_;  // by category
  SettingsRow* custom_ = nullptr;
  SettingsGroup* journalGroup_ = nullptr;
  std::vector<SettingsRow*> entries_;  // the journal's newest entries, in order
  QLabel* journalEmpty_ = nullptr;
  ViewWatch* watch_ = nullptr;
  SettingsRow* clear_ = nullptr;
};

}  // namespace norvel
