/*
 * Loads two id lists, lets the user tick rows, and sends the resulting choice as a whole. The
 * constructor starts _load, which fills `contacts_` and `chosen_` and then enables the button.
 * From then on toggle edits `chosen_` and showContacts rebuilds the rows from both lists. An
 * engaged `contacts_` is the sign that loading succeeded; both drawing and saving wait for it.
 */
#include "app/features/settings/close_friends_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/state/actions/privacy_actions.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/feedback.h"
#include "app/widgets/load_state_view.h"
#include "app/widgets/navigator.h"
#include "app/widgets/text_follow.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QPointer>
#include <QToolButton>

#include <algorithm>

namespace norvel {

namespace {

// The contacts, then the close friends.
QCoro::Task<std::pair<std::vector<std::int64_t>, std::vector<std::int64_t>>> readLists(
    std::shared_ptr<TelegramAccount> account) {
  // The reads run one after the other, and an exception in either leaves the caller without a
  // result, so it never gets one list without the other. A null answer becomes an empty list.
  auto contacts = PrivacyActions::contacts(*account);
  const std::shared_ptr<const td_api::Users> people = co_await contacts;
  auto friends = PrivacyActions::closeFriends(*account);
  const std::shared_ptr<const td_api::Users> close = co_await friends;
  co_return std::pair(people ? people->userIds : std::vector<std::int64_t>{},
                      close ? close->userIds : std::vector<std::int64_t>{});
}

}  // namespace

CloseFriendsScreen::CloseFriendsScreen(ProviderContainer& container, const QWidget* context)
    : PrivacyListPage(container, u"close_friends", context) {
  setObjectName(QStringLiteral("close_friends"));
  done_ = new QToolButton(appBar());
  done_->setObjectName(QStringLiteral("done"));
  done_->setAutoRaise(true);
  done_->setCursor(Qt::PointingHandCursor);
  done_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  done_->setText(strings_.t(u"done"));
  followText(done_, u"done");
  // Off until _load succeeds, because saving replaces the whole list and must not start from an
  // unknown one.
  done_->setEnabled(false);
  connect(done_, &QToolButton::clicked, this, [this] { spawn(_save(), "save close friends"); });
  appBar()->addAction(done_);
  onTap = [this](const PrivacyListRow& row) {
    if (row.userId != 0) toggle(row.userId);
  };
  showLoading();
  spawn(_load(), "load close friends");
}

// Removes the id if it is there and otherwise appends it, which keeps ids unique. From 5, 7 a
// first toggle of 5 leaves 7, and a second gives 7, 5. Before loading only the choice changes, as
// showContacts returns early.
void CloseFriendsScreen::toggle(std::int64_t userId) {
  const auto at = std::find(chosen_.begin(), chosen_.end(), userId);
  if (at == chosen_.end()) {
    chosen_.push_back(userId);
  } else {
    chosen_.erase(at);
  }
  showContacts();
}

QCoro::Task<void> CloseFriendsScreen::_load() {
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  auto loading = guard(this, [&] { return readLists(account); });
  const auto loaded = co_await loading;
  if (!loaded || !isStillShown(self)) co_return;
  contacts_ = loaded->first;
  // Added to the choice rather than assigned, so ids toggled before the answer came are kept and
  // none is entered twice.
  for (std::int64_t id : loaded->second) {
    if (std::find(chosen_.begin(), chosen_.end(), id) == chosen_.end()) chosen_.push_back(id);
  }
  done_->setEnabled(true);
  showContacts();
}

void CloseFriendsScreen::showContacts() {
  if (!contacts_) return;
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  std::vector<PrivacyListRow> rows;
  rows.push_back({.id = kHintRow, .kind = PrivacyListRow::Kind::Hint, .text = strings_.t(u"close_friends_hint")});
  // Rows come from the contacts alone. With contacts 1, 2 and close friends 2, 9 there are two
  // rows, 2 ticked; ticking 1 then makes the choice 2, 9, 1, so 9 is sent though it has no row.
  for (std::int64_t id : *contacts_) {
    PrivacyListRow row{.id = id, .kind = PrivacyListRow::Kind::Person};
    row.text = account ? QString::fromStdString(account->userName(UserId(id))) : QString();
    row.userId = id;
    row.avatarSize = 40;
    row.online = false;
    row.end = PrivacyListRow::End::Check;
    row.checked = std::find(chosen_.begin(), chosen_.end(), id) != chosen_.end();
    rows.push_back(std::move(row));
  }
  showRows(std::move(rows));
}

QCoro::Task<void> CloseFriendsScreen::_save() {
  // Guards calls that do not come from the button: without loaded lists an empty choice could be
  // sent and wipe the close friends.
  if (!contacts_) co_return;
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  auto saving = guard(this, [&] { return PrivacyActions::setCloseFriends(*account, chosen_); });
  const auto saved = co_await saving;
  // After a failure the page stays open with the choice intact, so "done" can be pressed again.
  if (saved && isStillShown(self)) Navigator::close(self.data());
}

}  // namespace norvel
