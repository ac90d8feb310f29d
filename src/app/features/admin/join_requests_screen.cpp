/*
 * Shows who has asked to join a chat and sends the answers to Telegram. The constructor stacks a
 * spinner, an empty note and a row list, then starts load(), which hands its result to show();
 * that method swaps the rows, the visible page and the menu together. A tap on a row's button runs
 * process() and the bar's menu runs processAll(), and both end in a fresh load() instead of
 * editing the list in place. After an await each coroutine checks that the screen is still shown
 * before it touches a member.
 */
#include "app/features/admin/join_requests_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/formatters/value_formatters.h"
#include "app/features/admin/admin_rows.h"
#include "app/features/chat/message_glyphs.h"
#include "app/state/actions/admin_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/sheet_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvel {

using namespace td_api;

namespace {
constexpr Icon kClose = Icon::Close, kCheck = Icon::Check;
}  // namespace

JoinRequestsScreen::JoinRequestsScreen(ProviderContainer& container, const QWidget* context, std::int64_t chatId)
    : container_(container), account_(container.read(accountProvider)), chatId_(chatId) {
  setObjectName(QStringLiteral("joinRequests"));
  // The screen is built without a parent, so the strings come from `context`; show() and
  // processAll() run later and ask with `this`.
  const Strings strings = stringsOf(context);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* bar = new AppBar(strings.t(u"join_requests"), this);
  menu_ = new QToolButton(bar);
  menu_->setObjectName(QStringLiteral("join_requests_menu"));
  menu_->setAutoRaise(true);
  menu_->setIconSize(QSize(24, 24));
  menu_->setFixedSize(40, 40);
  // Hidden until show() has counted at least two requests.
  menu_->setVisible(false);
  connect(menu_, &QToolButton::clicked, this, [this] { spawn(processAll(), "all join requests"); });
  followTheme(menu_, [this](const Theme&) { menu_->setIcon(icon(Icon::MoreVert, onAppBarOf(this), 24)); });
  bar->addAction(menu_);
  column->addWidget(bar);

  auto* body = new QWidget(this);
  stack_ = new QStackedLayout(body);
  progress_ = new BusySpinner(body);
  // A QStackedLayout makes the first widget added its current one, so the spinner is what shows
  // until show() picks another page.
  stack_->addWidget(progress_);
  empty_ = new EmptyState(Icon::Done, strings.t(u"join_requests_empty"), {}, nullptr, body);
  stack_->addWidget(empty_);
  list_ = new AdminRowList(account_, body);
  list_->setObjectName(QStringLiteral("join_request_rows"));
  stack_->addWidget(list_);
  column->addWidget(body, 1);
  list_->setOnTap([this](const AdminRow& row, int button) {
    // The buttons count from the row's end: accept, then decline before it.
    if (button == 0) spawn(process(row.id, true), "accept a join request");
    if (button == 1) spawn(process(row.id, false), "decline a join request");
  });
  // Last on purpose: a QCoro task runs at once up to its first suspension, so the stack, the list
  // and the menu must exist before load() starts.
  spawn(load(), "join requests");
}

void JoinRequestsScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), themeOf(this).scheme.surface);
}

QCoro::Task<void> JoinRequestsScreen::load() {
  if (!account_) co_return;
  QPointer<QWidget> self(this);
  std::shared_ptr<const ChatJoinRequests> answer;
  try {
    auto reading = AdminActions::joinRequests(*account_, chatId_);
    answer = co_await reading;
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    if (!isStillShown(self)) co_return;
    // Only a Telegram failure becomes a toast. Anything else is thrown on and leaves through the
    // task to its awaiter, which is process() or processAll() after an answer.
    const auto td = asTdFailure(failure);
    if (!td) std::rethrow_exception(failure);
    // The rows already shown stay.
    showToast(this, td->message);
    co_return;
  }
  if (!isStillShown(self)) co_return;
  // A null answer counts as an empty list, so the empty note replaces the spinner.
  show(answer ? answer->requests : std::vector<std::shared_ptr<const ChatJoinRequest>>{});
}

void JoinRequestsScreen::show(std::vector<std::shared_ptr<const ChatJoinRequest>> requests) {
  loaded_ = true;
  requests_ = std::move(requests);
  const Strings strings = stringsOf(this);
  std::vector<AdminRow> rows;
  for (const auto& request : requests_) {
    if (!request) continue;
    AdminRow row;
    row.id = request->userId;
    row.avatar = userAvatarData(account_->users.value(request->userId).get(), 42, true, this);
    row.title = QString::fromStdString(account_->userName(UserId(request->userId)));
    // A request without a bio shows the time it was made instead, so the second line is filled
    // either way.
    row.subtitle = !request->bio.empty() ? QString::fromStdString(request->bio)
                                         : formatChatTime(request->date, strings.languageCode(), account_->clock());
    row.subtitleLines = 2;
    // The order here is what the tap handler in the constructor relies on: index 0 accepts, index
    // 1 declines. Change both together.
    row.buttons = {{kCheck, strings.t(u"accept"), true}, {kClose, strings.t(u"decline"), false}};
    rows.push_back(std::move(row));
  }
  list_->rows()->reset(std::move(rows));
  menu_->setVisible(requests_.size() >= 2);
  stack_->setCurrentWidget(requests_.empty() ? empty_ : static_cast<QWidget*>(list_));
}

QCoro::Task<void> JoinRequestsScreen::process(std::int64_t userId, bool approve) {
  if (!account_) co_return;
  QPointer<QWidget> self(this);
  auto processing = guard(this, [&] { return AdminActions::processJoinRequest(*account_, chatId_, userId, approve); });
  // The outcome is not looked at: a refused answer reloads too, as the request may have been
  // settled elsewhere in the meantime.
  co_await processing;
  if (!isStillShown(self)) co_return;
  auto reloading = load();
  co_await reloading;
}

QCoro::Task<void> JoinRequestsScreen::processAll() {
  if (!account_ || requests_.size() < 2) co_return;
  QPointer<QWidget> self(this);
  const Strings strings = stringsOf(this);
  auto* sheet = new SheetColumn(QStringLiteral("join_requests_sheet"));
  sheet->addRow(MessageGlyph::DoneAll, strings.t(u"accept_all"), true)->setObjectName(QStringLiteral("accept_all"));
  sheet->addRow(MessageGlyph::Block, strings.t(u"decline_all"), false)->setObjectName(QStringLiteral("decline_all"));
  auto picking = showBottomSheet<bool>(this, sheet);
  const std::optional<bool> approve = co_await picking;
  // This tests the optional, not the bool in it. Closing the sheet gives no value and stops here,
  // while "decline all" gives a value of false and goes on.
  if (!approve || !isStillShown(self)) co_return;
  const bool all = *approve;
  auto processing = guard(this, [&] { return account_->send(ProcessChatJoinRequests(chatId_, all, "")); });
  co_await processing;
  if (!isStillShown(self)) co_return;
  auto reloading = load();
  co_await reloading;
}

}  // namespace norvel
