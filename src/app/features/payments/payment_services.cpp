/*
 * Plugs the bank card sheet into the formatted text services, looking the account up at the moment
 * of the tap.
 */
#include "app/features/payments/payment_services.h"

#include "app/core/async/task_helpers.h"
#include "app/features/payments/bank_card_sheet.h"
#include "app/state/session/account_holders.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/formatted_text_view.h"

namespace norvel {

void addPaymentTextServices(FormattedTextServices& services) {
  services.showBankCardInfo = [](QWidget* from, const QString& cardText) {
    AppScope* scope = AppScope::of(from);
    // A view outside an AppScope has no container to read from, so the tap does nothing.
    if (scope == nullptr) return;
    std::shared_ptr<TelegramAccount> account;
    try {
      account = scope->container().read(accountProvider);
    } catch (const std::exception&) {
      // No account yet: the sheet shows the number without bank data.
    }
    // Runs detached, as the callback itself cannot wait; `account` may be null here.
    spawn(showBankCardInfo(from, std::move(account), cardText), "bank card info");
  };
}

}  // namespace norvel
