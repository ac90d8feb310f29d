#pragma once

#include "app/state/holder_container.h"
#include "app/widgets/settings_page.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QLabel;

namespace norvel {

class SettingsRow;
class StickerFab;
class TelegramAccount;

// Crafting a new upgraded gift from the account's gifts that the network offers for crafting with
// one regular gift (the first 100), opened from that gift's further actions. The gifts are ticked
// in order (ticking one again after unticking moves it to the end, which is the order sent); the
// floating "gift_craft" button shows while two or more are ticked and asks before crafting. Only a
// crafted gift counts as success (a notice and the screen closes); any other outcome, a wait
// included, says "gift_craft_failed" and keeps the ticks. No second craft is sent while one runs.
// Loads once when made. UI thread only.
class GiftCraftScreen final : public SettingsPage {
 public:
  GiftCraftScreen(ProviderContainer& container, std::int64_t regularGiftId, const QWidget* context);

  QWidget* spinner() const { return spinner_; }
  QLabel* intro() const { return intro_; }
  const std::vector<SettingsRow*>& rows() const { return rows_; }
  StickerFab* craftButton() const { return craft_; }
  // The ticked received gift ids, in the order they were ticked.
  const std::vector<std::string>& selection() const { return selection_; }

  QCoro::Task<void> craft();

 private:
  QCoro::Task<void> load();
  void rebuild();
  void toggle(const std::string& receivedGiftId);
  void refreshChecks();

  ProviderContainer& container_;
  std::int64_t regularGiftId_;
  std::shared_ptr<TelegramAccount> account_;
  std::shared_ptr<const td_api::GiftsForCrafting> answer_;
  std::int64_t modelCount_ = 0;
  std::vector<std::string> selection_;
  bool crafting_ = false;
  QWidget* spinner_ = nullptr;
  QLabel* intro_ = nullptr;
  QWidget* list_ = nullptr;
  StickerFab* craft_ = nullptr;
  std::vector<SettingsRow*> rows_;
  std::vector<std::string> rowIds_;
};

}  // namespace norvel
