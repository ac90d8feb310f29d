/*
 * Reads the blocked senders through a provider and turns the answer into the rows of the list
 * page. A ViewWatch runs showSenders again whenever the provider or the users' cache changes; that
 * method refills `senders_`, which the button handler later searches to find the sender behind a
 * row. Blocking a picked contact and unblocking a row both end in setBlocked, which sends the
 * change and then invalidates the provider. The rows therefore never change directly on a tap,
 * only through the next read.
 */
#include "app/features/settings/blocked_users_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/formatters/value_formatters.h"
#include "app/core/tdlib/phone_number_info.h"
#include "app/features/contacts/contacts_screen.h"
#include "app/routes/contacts.h"
#include "app/state/actions/privacy_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/destinations.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/load_state_view.h"
#include "app/widgets/navigator.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QPointer>

#include <any>

namespace norvel {

namespace {

constexpr Icon kPersonOffGlyph = Icon::PersonAddDisabled;

}  // namespace

const AsyncProvider<std::shared_ptr<const td_api::MessageSenders>> blockedSendersProvider(
    "blockedSendersProvider",
    [](Ref ref) -> QCoro::Task<std::shared_ptr<const td_api::MessageSenders>> {
      // Watched rather than read, so a change of account starts the read again. The local pointer
      // keeps the account alive while the answer is awaited.
      const std::shared_ptr<TelegramAccount> account = ref.watch(accountProvider);
      auto reading = PrivacyActions::blockedSenders(*account, BlockedUsersScreen::kListed);
      co_return co_await reading;
    },
    {.autoDispose = true});

BlockedUsersScreen::BlockedUsersScreen(ProviderContainer& container, const QWidget* context)
    : PrivacyListPage(container, u"blocked_users", context) {
  setObjectName(QStringLiteral("blocked_users"));
  onTap = [this](const PrivacyListRow& row) {
    if (row.id == kBlockRow) spawn(blockUser(), "block a user");
  };
  // A row carries only ids, so the sender object is looked up again in `senders_`. The tests
  // against 0 keep an id that was never set from matching, and the return makes one press send one
  // request.
  onButton = [this](const PrivacyListRow& row) {
    for (const auto& sender : senders_) {
      const auto* user = td_api::as<td_api::MessageSenderUser>(sender.get());
      const auto* chat = td_api::as<td_api::MessageSenderChat>(sender.get());
      if ((user && row.userId == user->userId && row.userId != 0) ||
          (chat && row.chatId == chat->chatId && row.chatId != 0)) {
        spawn(unblock(sender), "unblock");
        return;
      }
    }
  };
  new ViewWatch(this, container_, [this](ViewWatch& w) { showSenders(w); });
}

// Both providers are watched before the first early return, so each run follows them whatever
// state the list is in. The states are then taken in order: loading, error, value.
void BlockedUsersScreen::showSenders(ViewWatch& w) {
  const auto blocked = w.watch(blockedSendersProvider);
  w.watch(usersRevisionProvider);  // the phone and status lines follow the users' cache
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (blocked.isLoading()) {
    // A re-read after a change keeps the rows shown until its answer comes.
    if (!shown_) showLoading();
    return;
  }
  if (blocked.hasError()) {
    // With the rows replaced by the failure, the next read has nothing worth keeping on screen, so
    // it shows the loading state again.
    shown_ = false;
    showFailure(errorText(strings_, blocked.error()));
    return;
  }
  // Cleared first, so a null answer counts as an empty list and leads to the "no_blocked" note
  // instead of old senders.
  senders_.clear();
  if (blocked.value()) senders_ = blocked.value()->senders;
  std::vector<PrivacyListRow> rows;
  rows.push_back({.id = kBlockRow,
                  .kind = PrivacyListRow::Kind::Action,
                  .text = strings_.t(u"block_user"),
                  .glyph = kPersonOffGlyph});
  rows.push_back({.id = kHintRow, .kind = PrivacyListRow::Kind::Hint, .text = strings_.t(u"blocked_hint")});
  if (senders_.empty()) {
    rows.push_back({.id = kNoneRow, .kind = PrivacyListRow::Kind::Note, .text = strings_.t(u"no_blocked")});
  } else {
    rows.push_back({.id = kTitleRow,
                    .kind = PrivacyListRow::Kind::Title,
                    .text = strings_.t(u"blocked_count", {{QStringLiteral("n"), QString::number(senders_.size())}})});
    const AppScope* scope = AppScope::of(this);
    for (const auto& sender : senders_) {
      PrivacyListRow row{
          .kind = PrivacyListRow::Kind::Person, .end = PrivacyListRow::End::Button, .endText = strings_.t(u"unblock")};
      row.text = account ? QString::fromStdString(account->senderName(sender.get())) : QString();
      if (const auto* user = td_api::as<td_api::MessageSenderUser>(sender.get())) {
        row.id = row.userId = user->userId;
        const auto* cached = account ? account->users.find(user->userId) : nullptr;
        // Two different misses are covered: no entry for the user in the cache, and an entry whose
        // pointer is null. Either way the row keeps its name and has no second line.
        if (cached != nullptr && *cached) {
          const td_api::User& u = **cached;
          // The phone number wins when there is one. The status line needs the scope's clock to be
          // worded, so without a scope the line stays empty.
          row.lines = !u.phoneNumber.empty() ? phoneNumberText(QString::fromStdString(u.phoneNumber))
                      : scope != nullptr     ? formatUserStatus(u, strings_, scope->clock())
                                             : QString();
        }
      } else if (const auto* chat = td_api::as<td_api::MessageSenderChat>(sender.get())) {
        row.id = row.chatId = chat->chatId;
      } else {
        // A sender that is neither a user nor a chat would have no id for the button handler to
        // match, so it gets no row.
        continue;
      }
      rows.push_back(std::move(row));
    }
  }
  shown_ = true;
  showRows(std::move(rows));
}

QCoro::Task<void> BlockedUsersScreen::blockUser() {
  QPointer<QWidget> self(this);
  auto picking = open(this, routes::contacts::PickOne{});
  const std::optional<std::shared_ptr<const td_api::User>> picked = co_await picking;
  // Ends here when nobody was picked, or when the page went away while the contact list was open.
  if (!picked || !isStillShown(self)) co_return;
  const auto* user = picked ? &*picked : nullptr;
  if (user == nullptr || !*user) co_return;
  auto blocking = setBlocked(std::make_shared<const td_api::MessageSenderUser>((*user)->id), true);
  co_await blocking;
}

// The sender is taken by value: showSenders may clear `senders_` while the request is still
// running, and this copy keeps the object alive.
QCoro::Task<void> BlockedUsersScreen::unblock(std::shared_ptr<const td_api::MessageSender> sender) {
  auto unblocking = setBlocked(std::move(sender), false);
  co_await unblocking;
}

QCoro::Task<void> BlockedUsersScreen::setBlocked(std::shared_ptr<const td_api::MessageSender> sender, bool blocked) {
  QPointer<QWidget> self(this);
  ProviderContainer& container = container_;
  const std::shared_ptr<TelegramAccount> account = readyAccount(container);
  if (!account) co_return;
  // The lambda refers to locals of this coroutine, which stay in its frame until the await below
  // is over.
  auto sending = guard(this, [&] { return PrivacyActions::setBlocked(*account, sender, blocked); });
  co_await sending;
  // Read again either way: the list shows what the server holds.
  if (self) container.invalidate(blockedSendersProvider);
}

}  // namespace norvel
