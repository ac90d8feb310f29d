#pragma once

#include "app/l10n/strings.h"
#include "app/widgets/settings_page.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QListView;
class QToolButton;

namespace norvel {

class BusySpinner;
class DownloadListModel;
class DownloadTileDelegate;
class EmptyState;
class ProviderContainer;
class TelegramAccount;

// Hands a finished download to the system's sharing: the file is copied, under the name TDLib
// suggests (with the extension of its type when the name has none), into a folder of this
// process that only the user can read, and that copy is shared. Nothing happens for a file that
// is not complete, or when the view is gone; a failed copy ends it quietly.
QCoro::Task<void> shareDownloadedFile(QWidget* context, std::shared_ptr<TelegramAccount> account, std::int64_t fileId);

// The download manager: TDLib's download list (its first 100 files) with each file's progress
// live, pausing and resuming all, clearing the list with the cached files after a confirmation,
// and per file pause, resume, share and delete; a tap opens a finished file through the
// program's file checks. The toolbar's refresh and F5 read the list again; a failed read shows
// TDLib's message until a later read succeeds. A page, or the first page of a floating panel
// (then with a close button). UI thread only.
class DownloadsScreen final : public SettingsPage {
 public:
  DownloadsScreen(ProviderContainer& container, const QWidget* context);
  ~DownloadsScreen() override;

  QListView* list() const { return list_; }
  DownloadListModel* model() const { return model_; }
  QToolButton* pauseAllButton() const { return pauseAll_; }
  QToolButton* resumeAllButton() const { return resumeAll_; }
  QToolButton* clearButton() const { return clear_; }
  QToolButton* refreshButton() const { return refresh_; }
  // The text shown instead of the list (an error, or the empty list's title), empty otherwise.
  QString stateText() const;
  bool isLoading() const;
  // What the row of `fileId` offers in its menu, in order ("pause", "resume", "share", "remove").
  std::vector<QString> menuOf(std::int64_t fileId) const;
  // Runs a menu entry of a row, as choosing it in the menu does.
  void runMenu(std::int64_t fileId, const QString& value);
  // Opens the row's finished file, as a tap does; false when the tap does nothing.
  bool activate(std::int64_t fileId);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QCoro::Task<void> load();
  QCoro::Task<void> pauseAll(bool paused);
  QCoro::Task<void> clearAll();
  QCoro::Task<void> openMenu(std::int64_t fileId);
  QCoro::Task<void> menuAction(std::int64_t fileId, QString value);
  void show();

  ProviderContainer& container_;
  Strings strings_;
  std::shared_ptr<TelegramAccount> account_;
  std::optional<std::vector<std::shared_ptr<const td_api::FileDownload>>> downloads_;
  std::optional<QString> error_;
  QToolButton* close_ = nullptr;
  QToolButton* pauseAll_ = nullptr;
  QToolButton* resumeAll_ = nullptr;
  QToolButton* clear_ = nullptr;
  QToolButton* refresh_ = nullptr;
  BusySpinner* spinner_ = nullptr;
  QLabel* error_label_ = nullptr;
  EmptyState* empty_ = nullptr;
  QListView* list_ = nullptr;
  DownloadListModel* model_ = nullptr;
  DownloadTileDelegate* delegate_ = nullptr;
};

}  // namespace norvel
