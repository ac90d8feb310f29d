#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

class QWidget;

namespace norvel {

class TelegramAccount;

// Whether an upgraded gift belongs to the account's user: its owner is that user (a chat never
// is, even one the user runs; a gift without an owner never is).
bool isOwnUpgradedGift(const td_api::UpgradedGift& gift, std::int64_t myId);

// The sheet of the upgraded gift of unique name `name`: its model's picture, title and number,
// edition size, model, symbol and backdrop, owner, the market value and last sale in the value's
// currency (in that currency's own digits), the outside marketplace's listing (opened in the
// browser, https only), and the owner's "use colours" or anyone else's purchase offer. A gift
// that cannot be read shows TDLib's error and no sheet; a value that cannot be read only leaves
// its rows out. Completes when the sheet closes. UI thread only.
QCoro::Task<void> showUpgradedGiftInfo(QWidget* context, std::shared_ptr<TelegramAccount> account, QString name);

}  // namespace norvel
