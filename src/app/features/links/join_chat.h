#pragma once

#include "app/features/links/link_views.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace norvel {

class TelegramAccount;

// The join preview of an invite link: the chat's title, its member or subscriber count, its
// description, the join-request hint when the link creates one, and one full-width button
// ("join_request_send", "subscribe" or "join_group") that closes the sheet with true.
class JoinPreviewSheet final : public SheetBody {
 public:
  JoinPreviewSheet(const QWidget* context, const td_api::ChatInviteLinkInfo& info);
};

// Runs a join request and handles every way it can end: the joined chat's id on success; a
// sent join request ("join_request_sent"), a declined one ("join_declined"), an approval by a
// guard bot (its mini-app), too many chats (the inactive chats sheet) and other TDLib failures
// (shown) give nothing. Failures other than TDLib's pass on.
using JoinRequest = std::function<QCoro::Task<std::shared_ptr<const td_api::ChatJoinResult>>()>;
QCoro::Task<std::optional<std::int64_t>> joinChatChecked(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                                         JoinRequest request);

}  // namespace norvel
