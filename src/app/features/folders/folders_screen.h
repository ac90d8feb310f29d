#pragma once

#include "app/features/folders/folder_lists.h"
#include "app/l10n/strings.h"
#include "app/state/holder_container.h"
#include "app/widgets/settings_page.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <vector>

class QPushButton;

namespace norvel {

class BrandFab;
class SettingsGroup;
class SettingsRow;
class TelegramAccount;

using RecommendedFolders = std::vector<std::shared_ptr<const td_api::RecommendedChatFolder>>;
// The network's recommended folders for the current account, asked for anew whenever a view
// starts watching (released when none does).
extern const AsyncProvider<RecommendedFolders> recommendedFoldersProvider;

// The order to send after the row at `from` of the list shown (`reported`, the order TDLib last
// reported) was dropped at `to` (its index after the move): the dragged folder moved to `to`
// in the newest order still in flight that holds the same folders, else in the reported one.
// So a second drag made before TDLib reports the first keeps the first.
std::vector<std::int64_t> nextFolderOrder(const std::vector<std::int64_t>& reported,
                                          const std::vector<std::vector<std::int64_t>>& inFlight, int from, int to);

// The chat folder list: the hint, the tags switch (premium users only), the folders in the
// order TDLib reports them, dragged into a new order (sent at once, not awaited; the list
// changes when TDLib reports the new order), each with its share and delete buttons and a tap
// that opens its editor; the recommended folders with "add"; and a floating button that opens
// the editor of a new folder. Pushed on a navigator; UI thread only.
class FoldersScreen final : public SettingsPage {
 public:
  FoldersScreen(ProviderContainer& container, const QWidget* context);

  SettingsRow* tagsSwitch() const { return tags_; }
  QWidget* tagsGroup() const;
  QWidget* myFoldersHeader() const { return myFolders_; }
  OrderList* folderList() const { return list_; }
  QWidget* recommendedSection() const { return recommended_; }
  // The recommended rows as shown; a tap on one adds its folder.
  std::vector<SettingsRow*> recommendedRows() const;
  BrandFab* addButton() const { return fab_; }
  // A drop of the row at `from` at index `to`, as a drag does.
  void moveFolder(int from, int to);
  const std::vector<std::vector<std::int64_t>>& ordersInFlight() const { return inFlight_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void rereadTexts(const Strings& strings) override;

 private:
  void refresh();
  void showRecommended();
  void onRow(std::int64_t id, int part);
  QCoro::Task<void> toggleTags(bool on);
  QCoro::Task<void> sendOrder(std::vector<std::int64_t> ids);
  QCoro::Task<void> addRecommended(std::shared_ptr<const td_api::ChatFolder> folder);

  ProviderContainer& container_;
  Strings strings_;
  std::shared_ptr<TelegramAccount> account_;
  std::vector<std::shared_ptr<const td_api::ChatFolderInfo>> folders_;
  std::vector<std::vector<std::int64_t>> inFlight_;
  RecommendedFolders shownRecommended_;
  bool recommendedShown_ = false;
  SettingsRow* tags_ = nullptr;
  SettingsGroup* tagsGroup_ = nullptr;
  QWidget* myFolders_ = nullptr;
  SettingsGroup* listGroup_ = nullptr;
  OrderList* list_ = nullptr;
  QWidget* recommended_ = nullptr;
  QWidget* recommendedHeader_ = nullptr;
  SettingsGroup* recommendedGroup_ = nullptr;
  std::vector<SettingsRow*> recommendedRows_;
  BrandFab* fab_ = nullptr;
};

// The pinned chats of one list ("main" or "folder:" and an id) in the order the user drags
// them into: taken once when the page opens (later changes of the list do not change it);
// each drop moves the row at once and sends the whole order, awaited; a failure leaves the
// moved order. "nothing_here" when the list has no pinned chats. UI thread.
class PinnedOrderScreen final : public SettingsPage {
 public:
  PinnedOrderScreen(ProviderContainer& container, const QWidget* context, QString listKey);

  const std::vector<std::int64_t>& ids() const { return ids_; }
  OrderList* list() const { return list_; }
  QWidget* emptyText() const { return empty_; }
  // A drop of the row at `from` at index `to`.
  void reorder(int from, int to);

 private:
  QCoro::Task<void> send(std::vector<std::int64_t> ids);
  std::vector<OrderRow> rows() const;

  ProviderContainer& container_;
  Strings strings_;
  QString key_;
  std::shared_ptr<TelegramAccount> account_;
  std::vector<std::int64_t> ids_;
  OrderList* list_ = nullptr;
  QWidget* empty_ = nullptr;
};

}  // namespace norvel
