#pragma once

#include "app/features/settings/privacy_lists.h"
#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <vector>

namespace norvel {

class ViewWatch;

// The first page of the account's main block list (at most 100 senders, TDLib's order).
// Released when nothing watches it.
extern const AsyncProvider<std::shared_ptr<const td_api::MessageSenders>> blockedSendersProvider;

// The users and chats the account has blocked: a row that blocks one more user picked from the
// contacts, a hint, then "no_blocked" or a card titled with the number of senders listed (not
// the server's total), one row per sender with its avatar, name, for a known user the phone
// number or else the last-seen line, and an "unblock" button. After every block or unblock,
// whether it succeeded or not, the list is read again. Pushed on a navigator; UI thread only.
class BlockedUsersScreen final : public PrivacyListPage {
 public:
  static constexpr int kListed = 100;
  // The ids of the block row, the hint, the "no_blocked" note and the card's title; a sender's
  // row has the id of its user, or of its chat.
  static constexpr std::int64_t kBlockRow = -1, kHintRow = -2, kNoneRow = -3, kTitleRow = -4;

  BlockedUsersScreen(ProviderContainer& container, const QWidget* context);

  // Picks a contact and blocks the user.
  QCoro::Task<void> blockUser();
  QCoro::Task<void> unblock(std::shared_ptr<const td_api::MessageSender> sender);

 private:
  void showSenders(ViewWatch& w);
  QCoro::Task<void> setBlocked(std::shared_ptr<const td_api::MessageSender> sender, bool blocked);

  std::vector<std::shared_ptr<const td_api::MessageSender>> senders_;
  bool shown_ = false;
};

}  // namespace norvel
