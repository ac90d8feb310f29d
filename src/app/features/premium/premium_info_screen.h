#pragma once

#include "app/state/holder_container.h"
#include "app/widgets/settings_page.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace norvel {

class BuyButton;
class Hero;
class SettingsGroup;
class SettingsRow;
class Strings;
class TelegramAccount;

// The account's premium state as the network words it and its 8 limits in the order of the
// page's limit table (all asked together once the state came); failing as a whole.
struct PremiumServerData {
  std::shared_ptr<const td_api::PremiumState> state;
  std::vector<std::shared_ptr<const td_api::PremiumLimit>> limits;
};
extern const AsyncProvider<PremiumServerData> premiumServerProvider;
// What premium offers (empty after a failure) and the premium stickers to show (the examples,
// else the first 20 premium stickers; empty after a failure).
extern const AsyncProvider<std::shared_ptr<const td_api::PremiumFeatures>> premiumFeaturesProvider;
extern const AsyncProvider<std::vector<std::shared_ptr<const td_api::Sticker>>> premiumStickersProvider;

// The label of a limit kind; a kind without one of its own shows its TDLib type name without
// "premiumLimitType".
QString premiumLimitLabel(const td_api::PremiumLimitType& type, const Strings& strings);
// Tells the network the subscribe button was pressed, without waiting; a failure is dropped.
void premiumSubscribeClicked(std::shared_ptr<TelegramAccount> account);
// The code in a text: trimmed, the piece after the last "/" (a whole gift-code link gives its
// code); empty for a text ending in "/".
QString giftCodeOf(const QString& text);
// Redeems a premium gift code: asks for one when none is given, checks it, says when it was
// used, and after a confirmation applies it; "gift_code_applied" shows only once the network
// accepted it. Completes when the flow ends.
QCoro::Task<void> applyGiftCode(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                std::optional<QString> code = std::nullopt);

// The catalogue of the page: premium stickers, the raised limits, and the prices of premium
// gifts (asked each time the section is made), each block absent without data.
class PremiumCatalogSection final : public QWidget {
 public:
  explicit PremiumCatalogSection(ProviderContainer& container, QWidget* parent = nullptr);
  SettingsGroup* limits() const { return limits_; }
  const std::vector<SettingsRow*>& priceRows() const { return prices_; }
  int stickerCount() const { return stickerCount_; }

 private:
  void showStickers(const std::vector<std::shared_ptr<const td_api::Sticker>>& stickers);
  void showLimits(const std::shared_ptr<const td_api::PremiumFeatures>& features);
  QCoro::Task<void> loadPrices();
  QCoro::Task<void> loadPriceSticker(QWidget* slot, std::int64_t months);

  ProviderContainer& container_;
  QWidget* stickers_ = nullptr;
  SettingsGroup* limits_ = nullptr;
  QVBoxLayout* pricesColumn_ = nullptr;
  std::vector<SettingsRow*> prices_;
  int stickerCount_ = 0;
};

// The network's word on the account's premium, its limits table (a tap reports the limits
// feature as viewed) and the gift-code row.
class PremiumServerSection final : public QWidget {
 public:
  explicit PremiumServerSection(ProviderContainer& container, QWidget* parent = nullptr);
  SettingsGroup* limits() const { return limits_; }
  SettingsRow* giftCodeRow() const { return giftCode_; }

 private:
  void show(const AsyncValue<PremiumServerData>& value);

  ProviderContainer& container_;
  QVBoxLayout* column_ = nullptr;
  QWidget* hint_ = nullptr;
  SettingsGroup* limits_ = nullptr;
  SettingsRow* giftCode_ = nullptr;
};

// The page that presents premium: what it offers, the catalogue, the premium bot, the network's
// word on the account and, for an account without premium, the button that opens the bot.
class PremiumInfoScreen final : public SettingsPage {
 public:
  PremiumInfoScreen(ProviderContainer& container, const QWidget* context);

  Hero* hero() const { return hero_; }
  BuyButton* buyButton() const { return buy_; }
  SettingsGroup* botGroup() const { return bot_; }

 private:
  void showUser(const std::shared_ptr<const td_api::User>& me);
  QCoro::Task<void> loadBot();
  QCoro::Task<void> subscribe();

  ProviderContainer& container_;
  Hero* hero_ = nullptr;
  BuyButton* buy_ = nullptr;
  SettingsGroup* bot_ = nullptr;
  int botAt_ = 0;
  bool premium_ = false;
};

}  // namespace norvel
