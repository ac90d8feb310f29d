/*
 * Fills the destination table with the premium and stars pages and the emoji status picker, and
 * plugs gift-code redeeming into the link services.
 */
#include "app/features/premium/premium_destinations.h"

#include "app/features/links/link_services.h"
#include "app/features/premium/emoji_status_picker.h"
#include "app/features/premium/premium_info_screen.h"
#include "app/features/premium/stars_screen.h"
#include "app/routes/premium.h"
#include "app/routes/stars.h"
#include "app/widgets/destinations.h"

namespace norvel {

void addPremiumDestinations(DestinationTable& table) {
  table.add<routes::premium::Info>(screenPage<PremiumInfoScreen>());
  table.add<routes::stars::Main>(screenPage<StarsScreen>());
  addEmojiStatusDestinations(table);
}

void addPremiumLinkServices(LinkServices& services) {
  // A link brings its own code, so applyGiftCode gets a filled optional and skips its prompt.
  services.applyGiftCode = [](QWidget* from, AccountPtr account, QString code) -> QCoro::Task<void> {
    auto applying = applyGiftCode(from, std::move(account), std::move(code));
    co_await applying;
  };
}

}  // namespace norvel
