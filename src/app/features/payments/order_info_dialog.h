#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QWidget;

namespace norvel {

// The dialog "payment_order_info" of the information an invoice needs: one single-line field per
// piece, labelled "order_" and its key (name, phone, email, and for a shipping address country,
// state, city, street1, street2, postal), in that order, filled from `saved` (the country "UZ"
// when nothing saved holds an address), in a column that scrolls when the window is short. No
// field is checked here; TDLib validates. "next" gives the trimmed texts (the country in upper
// case; an address only when the invoice needs one), "cancel" and every other dismissal nothing.
QCoro::Task<std::optional<std::shared_ptr<const td_api::OrderInfo>>> askOrderInfo(
    QWidget* context, std::shared_ptr<const td_api::Invoice> invoice, std::shared_ptr<const td_api::OrderInfo> saved);

}  // namespace norvel
