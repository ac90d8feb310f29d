#pragma once

#include "app/l10n/strings.h"
#include "app/state/holder_container.h"
#include "app/widgets/settings_page.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace norvel {

class LoadStateView;
class SettingsGroup;
class SettingsRow;
class TelegramAccount;

// The invite links of one folder, titled with its name: a row per link (its name, else the link
// itself, and how many chats it shares) whose tap shares the link, whose long press (or right
// click) renames it, and whose delete button deletes it after a confirmation; the floating
// "folder_link_create" makes a link of every chat that can be shared. The list is read again
// after every change. Pushed on a navigator; UI thread.
class FolderLinksScreen final : public SettingsPage {
 public:
  FolderLinksScreen(ProviderContainer& container, const QWidget* context, std::int64_t folderId, QString name);

  QCoro::Task<void> load();
  QCoro::Task<void> create();
  QCoro::Task<void> rename(std::shared_ptr<const td_api::ChatFolderInviteLink> link);
  QCoro::Task<void> remove(std::shared_ptr<const td_api::ChatFolderInviteLink> link);

  // The links shown; nothing while the first load runs.
  const std::optional<std::vector<std::shared_ptr<const td_api::ChatFolderInviteLink>>>& links() const {
    return links_;
  }
  std::vector<SettingsRow*> rows() const { return rows_; }
  QLabel* emptyText() const { return empty_; }
  QPushButton* createButton() const { return create_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void show();

  ProviderContainer& container_;
  Strings strings_;
  std::int64_t folderId_;
  std::shared_ptr<TelegramAccount> account_;
  std::optional<std::vector<std::shared_ptr<const td_api::ChatFolderInviteLink>>> links_;
  LoadStateView* loading_ = nullptr;
  QLabel* empty_ = nullptr;
  SettingsGroup* group_ = nullptr;
  std::vector<SettingsRow*> rows_;
  QPushButton* create_ = nullptr;
};

}  // namespace norvel
