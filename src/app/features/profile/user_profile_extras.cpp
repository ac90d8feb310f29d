/*
 * Builds the username page, the paid-revenue row and three dialog-led actions on a chat or user:
 * transferring ownership, suggesting a birthday and allowing free messages. On the username page,
 * active_ and disabled_ hold the truth: a click or drag starts a coroutine that sends a request,
 * changes these lists and has showLists copy them into the models. The revenue row follows a
 * provider keyed by user and hides itself at zero. The coroutines that use a widget after waiting
 * hold it in a QPointer and test it again first, because the page can close in the meantime.
 */
#include "app/features/profile/user_profile_extras.h"

#include "app/core/async/task_helpers.h"
#include "app/features/profile/local_today.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/painted_delegate.h"
#include "app/widgets/password_prompt.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/switch_paint.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QDateTime>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvel {

namespace {

// Used both to measure a row and to fix the height of a whole list in showLists; with two
// different values, rows would be cut off or leave a gap.
constexpr int kUserProfileExtrasRowHeight = 52;
// The colour of the network's stars, the same in both themes.
const QColor kStarGold = QColor::fromRgba(0xFFF5B830);
constexpr Icon kDragHandleGlyph = Icon::DragHandle;

std::vector<std::string> toStd(const QStringList& names) {
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(names.size()));
  for (const QString& name : names) out.push_back(name.toStdString());
  return out;
}

QStringList fromStd(const std::vector<std::string>& names) {
  QStringList out;
  for (const std::string& name : names) out.append(QString::fromStdString(name));
  return out;
}

// A username row: the drag handle (active rows), "@" and the name, and the switch at the end.
class UsernameDelegate final : public PaintedDelegate {
 public:
  using PaintedDelegate::PaintedDelegate;

 protected:
  // The height ignores the content, which is what lets usernameList declare uniform item sizes.
  QSize measureRow(const QStyleOptionViewItem&, const QModelIndex&, int width, const Theme&) const override {
    return {width, kUserProfileExtrasRowHeight};
  }
  std::uint64_t sizeKey(const QModelIndex& index) const override { return static_cast<std::uint64_t>(index.row()); }
  void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override {
    // The cast below is unchecked, so this delegate may only be set on a view whose model is a
    // UsernameListModel itself, not on a proxy around one.
    QPainter& p = *painter;
    p.save();
    paintRowBackground(&p, option, theme);
    const auto* model = static_cast<const UsernameListModel*>(index.model());
    const QRectF r = option.rect;
    double left = r.left() + 16;
    // The names of both lists start at one inset; only the active rows have the handle.
    if (model->active()) paintGlyph(p, kDragHandleGlyph, QRectF(left, r.center().y() - 11, 22, 22), theme.hint);
    // Added for both lists, handle or not. In a row 320 wide starting at 0, the name begins at 16
    // + 22 + 14 = 52.
    left += 22 + 14;
    const double end = r.right() - 16;
    paintSwitch(p, QPointF(end, r.center().y()), model->active(), theme);
    const QFont font = theme.font(15, 500);
    p.setFont(font);
    p.setPen(theme.text);
    // Keeps 44 for the switch and 12 as a gap before it. In the 320-wide row, end is 304 and the
    // name gets 304 - 44 - 12 - 52 = 196; a longer one is elided.
    const QRectF text(left, r.top(), end - 44 - 12 - left, r.height());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
    p.restore();
  }
};

// Makes a list that neither scrolls nor selects, since showLists gives it the full height of its
// rows. Dragging is set up for the active list alone. The delegate belongs to the list; the model
// keeps its own parent.
QListView* usernameList(UsernameListModel* model, QWidget* parent) {
  auto* list = new QListView(parent);
  list->setModel(model);
  list->setItemDelegate(new UsernameDelegate(list));
  list->setUniformItemSizes(true);
  list->setFrameShape(QFrame::NoFrame);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setAutoFillBackground(false);
  list->viewport()->setAutoFillBackground(false);
  list->setSelectionMode(QAbstractItemView::NoSelection);
  list->setCursor(Qt::PointingHandCursor);
  if (model->active()) {
    list->setDragDropMode(QAbstractItemView::InternalMove);
    list->setDefaultDropAction(Qt::MoveAction);
    list->setDragEnabled(true);
    list->setAcceptDrops(true);
    list->setDropIndicatorShown(true);
    list->setMovement(QListView::Snap);
  }
  return list;
}

// A dialog titled "transfer_ownership" with `message` and one "ok".
QCoro::Task<void> tellTransfer(QWidget* context, QString message) {
  const Strings strings = stringsOf(context);
  auto* card = new DialogCard(context, strings.t(u"transfer_ownership"), message);
  card->addButton(strings.t(u"ok"), [card] { Navigator::close(card, true); });
  auto showing = showDialog<bool>(context, card);
  co_await showing;
}

// Turns a TDLib error or a null answer into 0, which PaidRevenueTile shows as no row at all. Other
// exceptions pass through to the provider. The account is held by value so that it lives until the
// answer arrives.
QCoro::Task<std::int64_t> fetchRevenue(std::shared_ptr<TelegramAccount> account, std::int64_t userId) {
  try {
    auto asking = account->send(td_api::GetPaidMessageRevenue(userId));
    const auto answer = co_await asking;
    co_return answer ? answer->starCount : 0;
  } catch (const TdException&) {
    co_return 0;
  }
}

}  // namespace

const Family<UserId, AsyncProvider<std::int64_t>> paidMessageRevenueProvider(
    "paidMessageRevenueProvider",
    [](const UserId& userId) {
      // This lambda is not a coroutine itself: it reads the account and the id at once and hands
      // copies to fetchRevenue, so nothing after a suspension depends on ref or on the capture.
      return [userId](Ref ref) -> QCoro::Task<std::int64_t> {
        const std::shared_ptr<TelegramAccount> account = ref.watch(accountProvider);
        return fetchRevenue(account, userId.value());
      };
    },
    {.autoDispose = true});

PaidRevenueTile::PaidRevenueTile(ProviderContainer& container, QWidget* parent)
    : SettingsRow(QString(), QString(), Trailing::None, parent), container_(container) {
  auto* star = new Label;
  star->setPixmap(iconPixmap(Icon::StarFilled, kStarGold, 22));
  star->setFixedSize(22, 22);
  setLeadingWidget(star);
  setVisible(false);
}

// Setting the same user again keeps the running watch. For a new one the old watch is deleted
// first, so a late answer about the earlier user can't fill the row, and the row stays hidden
// until the new amount is known.
void PaidRevenueTile::setUser(UserId userId) {
  if (userId == userId_) return;
  userId_ = userId;
  delete watch_;
  watch_ = nullptr;
  setVisible(false);
  if (userId_ != UserId()) follow();
}

void PaidRevenueTile::follow() {
  auto* watch = new ViewWatch(this, container_, [this](ViewWatch& w) {
    const AsyncValue<std::int64_t> stars = w.watch(paidMessageRevenueProvider(userId_));
    // Loading and failure count as 0 too, so the row appears only once a positive amount has
    // arrived.
    const std::int64_t n = stars.hasValue() ? stars.value() : 0;
    setTitle(stringsOf(this).t(u"paid_revenue_from", {{QStringLiteral("n"), QString::number(n)}}));
    setVisible(n > 0);
  });
  watch_ = watch;
}

UsernameListModel::UsernameListModel(bool active, OnMoved onMoved, QObject* parent)
    : QAbstractListModel(parent), active_(active), onMoved_(std::move(onMoved)) {}

// Equal names return early, which spares the view a full reset when showLists runs after a change
// to the other list.
void UsernameListModel::setNames(const QStringList& names) {
  if (names == names_) return;
  beginResetModel();
  names_ = names;
  endResetModel();
}

int UsernameListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(names_.size());
}

// The display text carries the "@", the user role the bare name: "alice" is shown as "@alice" but
// sent to TDLib as "alice". The click handlers depend on the user role for that.
QVariant UsernameListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  if (role == Qt::DisplayRole) return QString(QStringLiteral("@") + names_[index.row()]);
  if (role == Qt::UserRole) return names_[index.row()];
  return {};
}

Qt::ItemFlags UsernameListModel::flags(const QModelIndex& index) const {
  // Rows are dropped between rows, never onto one another.
  if (!index.isValid()) return active_ ? Qt::ItemIsDropEnabled : Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled;
  if (active_) flags |= Qt::ItemIsDragEnabled | Qt::ItemIsSelectable;
  return flags;
}

bool UsernameListModel::moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                                 const QModelIndex& destinationParent, int destinationChild) {
  const int rows = rowCount();
  if (!active_ || sourceParent.isValid() || destinationParent.isValid() || count != 1 || sourceRow < 0 ||
      sourceRow >= rows || destinationChild < 0 || destinationChild > rows) {
    return false;
  }
  // destinationChild names the gap above that row, counted before the move. The gaps directly
  // above and below the dragged row leave it where it is, so no request is made.
  if (destinationChild == sourceRow || destinationChild == sourceRow + 1) return false;
  // The screen moves the name in its own list and hands the list back with setNames.
  const int to = destinationChild > sourceRow ? destinationChild - 1 : destinationChild;
  // Reports the row the name will have once it is taken out. With a, b, c, d, dragging row 0 to
  // gap 3 gives 2 (b, c, a, d); dragging row 3 to gap 1 gives 1 (a, d, b, c). The result is false
  // even then, because this method has not moved any rows itself.
  if (onMoved_) onMoved_(sourceRow, to);
  return false;
}

UsernamesScreen::UsernamesScreen(std::shared_ptr<TelegramAccount> account, const td_api::Usernames* usernames,
                                 std::optional<std::int64_t> supergroupId, const QWidget* context)
    : SettingsPage(u"usernames", context), account_(std::move(account)), supergroupId_(supergroupId) {
  setObjectName(QStringLiteral("usernames"));
  const Strings strings = stringsOf(context);
  // A null pointer means no usernames, and both lists start empty. The object is read here only,
  // so it need not outlive the constructor.
  if (usernames != nullptr) {
    active_ = fromStd(usernames->activeUsernames);
    disabled_ = fromStd(usernames->disabledUsernames);
  }
  disableAll_ = new QToolButton(appBar());
  disableAll_->setObjectName(QStringLiteral("usernames_disable_all"));
  disableAll_->setText(strings.t(u"usernames_disable_all"));
  disableAll_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  disableAll_->setAutoRaise(true);
  disableAll_->setCursor(Qt::PointingHandCursor);
  setLook(disableAll_, Look::TextButton);
  connect(disableAll_, &QToolButton::clicked, this, [this] { spawn(disableAll(), "usernames disable all"); });
  appBar()->addAction(disableAll_);

  auto* hint = new GroupHint(strings, u"usernames_hint");
  // Each insertion goes just before the last item of the body, so the hint, the active group and
  // the disabled group end up in the order they are added.
  body()->insertWidget(body()->count() - 1, hint);
  activeModel_ = new UsernameListModel(
      true, [this](int from, int to) { spawn(reorder(from, to), "usernames order"); }, this);
  disabledModel_ = new UsernameListModel(false, nullptr, this);
  activeList_ = usernameList(activeModel_, this);
  activeList_->setObjectName(QStringLiteral("active_usernames"));
  disabledList_ = usernameList(disabledModel_, this);
  disabledList_->setObjectName(QStringLiteral("disabled_usernames"));
  // A click anywhere on the row toggles the name, not just one on the painted switch.
  connect(activeList_, &QListView::clicked, this, [this](const QModelIndex& index) {
    spawn(toggle(index.data(Qt::UserRole).toString(), false), "username off");
  });
  connect(disabledList_, &QListView::clicked, this, [this](const QModelIndex& index) {
    spawn(toggle(index.data(Qt::UserRole).toString(), true), "username on");
  });
  body()->insertWidget(body()->count() - 1, new SettingsGroup(QString(), {activeList_}));
  body()->insertWidget(body()->count() - 1, new SettingsGroup(QString(), {disabledList_}));
  // Has to come last: it uses both models, both lists with their groups around them, and the
  // button.
  showLists();
}

// Brings the widgets in line with active_ and disabled_; call it after each change to either. The
// models are filled first because the heights come from their row counts: three names make 3 * 52
// = 156.
void UsernamesScreen::showLists() {
  activeModel_->setNames(active_);
  disabledModel_->setNames(disabled_);
  // The lists take the height of their rows; the page scrolls, not they.
  for (QListView* list : {activeList_, disabledList_}) {
    const int rows = list->model()->rowCount();
    list->setFixedHeight(rows * kUserProfileExtrasRowHeight);
    // Hides the widget two levels above the list, so an empty list leaves no empty group behind.
    // This relies on how SettingsGroup nests its rows; a change in that nesting would hide the
    // wrong widget.
    list->parentWidget()->parentWidget()->setVisible(rows > 0);
  }
  disableAll_->setVisible(supergroupId_.has_value() && !active_.isEmpty());
}

QCoro::Task<void> UsernamesScreen::toggle(QString username, bool on) {
  QPointer<QWidget> self(this);
  // What the request needs is copied into the coroutine, so it does not reach through the page
  // while waiting.
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::optional<std::int64_t> supergroup = supergroupId_;
  const std::string name = username.toStdString();
  auto toggling = guard(this, [&]() -> QCoro::Task<std::shared_ptr<const td_api::Ok>> {
    if (supergroup) return account->send(td_api::ToggleSupergroupUsernameIsActive(*supergroup, name, on));
    return account->send(td_api::ToggleUsernameIsActive(name, on));
  });
  const auto done = co_await toggling;
  // The lists below are members, so the page must be known to exist before they are touched. A
  // failed request leaves them as they were.
  if (!done || !isStillShown(self)) co_return;
  QStringList& from = on ? disabled_ : active_;
  QStringList& to = on ? active_ : disabled_;
  // Two quick taps on one row can both succeed; the second finds the name already gone and stops,
  // so it is not added twice.
  if (from.removeAll(username) == 0) co_return;
  to.append(username);
  showLists();
}

QCoro::Task<void> UsernamesScreen::reorder(int from, int to) {
  if (from < 0 || from >= active_.size() || to < 0 || to >= active_.size() || from == to) co_return;
  QPointer<QWidget> self(this);
  const QStringList before = active_;
  // QStringList::move takes the final index, which is what moveRows reports: (0, 2) turns a, b, c
  // into b, c, a. The new order is shown before TDLib answers, so the row does not jump back while
  // waiting.
  active_.move(from, to);
  const QStringList sent = active_;
  showLists();
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::optional<std::int64_t> supergroup = supergroupId_;
  auto ordering = guard(this, [&]() -> QCoro::Task<std::shared_ptr<const td_api::Ok>> {
    if (supergroup) return account->send(td_api::ReorderSupergroupActiveUsernames(*supergroup, toStd(sent)));
    return account->send(td_api::ReorderActiveUsernames(toStd(sent)));
  });
  const auto done = co_await ordering;
  if (done || !isStillShown(self)) co_return;
  // Refused: the network keeps the earlier order, so the page shows it again (unless the list
  // changed since, which then says more than the old order would).
  if (active_ == sent) {
    active_ = before;
    showLists();
  }
}

QCoro::Task<void> UsernamesScreen::disableAll() {
  // The request exists for supergroups only; for the user's own names there is nothing to do.
  if (!supergroupId_) co_return;
  QPointer<QWidget> self(this);
  const Strings strings = stringsOf(this);
  auto asking =
      confirm(this, strings.t(u"usernames_disable_all"), {.message = {}, .confirmLabel = {}, .destructive = true});
  if (!co_await asking || !isStillShown(self)) co_return;
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::int64_t supergroup = *supergroupId_;
  auto disabling = guard(self, [&] { return account->send(td_api::DisableAllSupergroupUsernames(supergroup)); });
  const auto done = co_await disabling;
  if (!done || !isStillShown(self)) co_return;
  // Appended before the clear, so the names keep their order at the end of the disabled list.
  disabled_.append(active_);
  active_.clear();
  showLists();
}

int transferWaitHours(std::int64_t retryAfterSeconds) {
  constexpr std::int64_t kHour = 3600;
  // Adding 3599 before the division rounds up: 3600 seconds give 1 hour, 3601 give 2. Zero and
  // negative values give 0 here and are raised to 1 below, so the message never says to wait 0
  // hours.
  const std::int64_t hours = (std::max<std::int64_t>(retryAfterSeconds, 0) + kHour - 1) / kHour;
  return static_cast<int>(std::max<std::int64_t>(hours, 1));
}

QCoro::Task<std::optional<QString>> askTransferPassword(QWidget* context) {
  const Strings strings = stringsOf(context);
  auto asking = promptPassword(context, strings.t(u"password"), strings.t(u"transfer_ownership"));
  co_return co_await asking;
}

QCoro::Task<bool> transferOwnership(QWidget* context, std::shared_ptr<TelegramAccount> account, ChatId chatId,
                                    UserId newOwnerId) {
  QPointer<QWidget> view(context);
  const Strings strings = stringsOf(context);
  auto checking = guard(context, [&] { return account->send(td_api::CanTransferOwnership()); });
  const auto checked = co_await checking;
  // Two separate cases end here besides a closed page: guard returned nothing, or it returned an
  // answer that is null.
  if (!checked || !*checked || !isStillShown(view)) co_return false;
  // A plain pointer into checked, which has to stay alive while the result is examined.
  const td_api::CanTransferOwnershipResult* result = checked->get();
  std::optional<QString> refusal;
  if (td_api::is<td_api::CanTransferOwnershipResultPasswordNeeded>(result)) {
    refusal = strings.t(u"transfer_need_password");
  } else if (const auto* fresh = td_api::as<td_api::CanTransferOwnershipResultPasswordTooFresh>(result)) {
    refusal =
        strings.t(u"transfer_wait", {{QStringLiteral("n"), QString::number(transferWaitHours(fresh->retryAfter))}});
  } else if (const auto* session = td_api::as<td_api::CanTransferOwnershipResultSessionTooFresh>(result)) {
    refusal =
        strings.t(u"transfer_wait", {{QStringLiteral("n"), QString::number(transferWaitHours(session->retryAfter))}});
  } else if (!td_api::is<td_api::CanTransferOwnershipResultOk>(result)) {
    // A kind of result not handled above ends the transfer without a dialog, rather than being
    // taken for permission.
    co_return false;
  }
  if (refusal) {
    auto telling = tellTransfer(view, *refusal);
    co_await telling;
    co_return false;
  }
  const QString name = QString::fromStdString(account->userName(newOwnerId));
  auto asking = confirm(view, strings.t(u"transfer_ownership"),
                        {.message = strings.t(u"transfer_confirm", {{QStringLiteral("name"), name}}),
                         .confirmLabel = {},
                         .destructive = true});
  if (!co_await asking || !isStillShown(view)) co_return false;
  auto typing = askTransferPassword(view);
  std::optional<QString> password = co_await typing;
  // Only a missing password stops here; an empty one that was confirmed is still sent, and TDLib
  // decides.
  if (!password || !isStillShown(view)) co_return false;
  std::string secret = password->toStdString();
  password->fill(QChar(0));
  password.reset();
  auto transferring = guard(view, [&] {
    return account->send(td_api::TransferChatOwnership(chatId.value(), newOwnerId.value(), std::move(secret)));
  });
  const auto done = co_await transferring;
  std::fill(secret.begin(), secret.end(), '\0');
  co_return done.has_value();
}

QCoro::Task<void> suggestBirthdate(QWidget* context, std::shared_ptr<TelegramAccount> account, UserId userId) {
  QPointer<QWidget> view(context);
  const Strings strings = stringsOf(context);
  const QDate today = todayOf(context);
  DatePickOptions options;
  options.title = strings.t(u"birthday_suggest");
  options.first = QDate(1900, 1, 1);
  options.last = today;
  // 1 January exists in every year, so this date is valid even when today is 29 February.
  options.initial = QDate(today.year() - 20, 1, 1);
  auto picking = pickDate(context, options);
  const std::optional<QDate> day = co_await picking;
  if (!day || !isStillShown(view)) co_return;
  auto birthdate = std::make_shared<const td_api::Birthdate>(day->day(), day->month(), day->year());
  auto suggesting = guard(view, [&] { return account->send(td_api::SuggestUserBirthdate(userId.value(), birthdate)); });
  const auto done = co_await suggesting;
  if (done && isStillShown(view)) showToast(view, strings.t(u"birthday_suggested"));
}

QCoro::Task<bool> allowFreeMessages(QWidget* context, std::shared_ptr<TelegramAccount> account, UserId userId) {
  QPointer<QWidget> view(context);
  const Strings strings = stringsOf(context);
  auto* refund = new SettingsRow(strings, u"refund_paid_messages", nullptr, SettingsRow::Trailing::Check);
  refund->setObjectName(QStringLiteral("refund_paid_messages"));
  // The row does not flip its own check mark on a tap; this handler does it.
  refund->setHandler([refund] { refund->setOn(!refund->isOn()); });
  auto* card = new DialogCard(context, strings.t(u"allow_free_messages"), {}, refund);
  card->setObjectName(QStringLiteral("allow_free_messages"));
  // The dialog closes with a number: 0 for cancel, 1 to allow, 2 to allow and refund. The check
  // mark is read at the moment "ok" is pressed, so the row is not needed after the dialog has
  // closed.
  card->addButton(strings.t(u"cancel"), [card] { Navigator::close(card, 0); });
  QPushButton* ok =
      card->addButton(strings.t(u"ok"), [card, refund] { Navigator::close(card, refund->isOn() ? 2 : 1); });
  ok->setObjectName(QStringLiteral("confirm"));
  ok->setDefault(true);
  auto showing = showDialog<int>(context, card);
  const std::optional<int> answer = co_await showing;
  // A dismissal gives no number at all and counts as cancel.
  if (!answer || *answer == 0 || !isStillShown(view)) co_return false;
  const bool refunding = *answer == 2;
  auto allowing =
      guard(view, [&] { return account->send(td_api::AllowUnpaidMessagesFromUser(userId.value(), refunding)); });
  const auto done = co_await allowing;
  co_return done.has_value();
}

}  // namespace norvel
