/*
 * Shows a chat's administrative event log as a searchable list that reads further pages as it is
 * scrolled. A search, a refresh or a retry goes through startOver, which raises the generation and
 * asks load for the first page; load turns each event into a row with rowOf and eventDetail, and
 * the model hands the rows to a delegate that paints them. The flags for loading, loaded, failed
 * and end of list decide both which page of the stack is visible and whether loadMore may ask for
 * older events. An answer counts only while its generation is still the current one. A filter on
 * the list's viewport adds pull to refresh and the clicks on the report button, which is painted
 * and is no widget.
 */
#include "app/features/admin/event_log_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/formatters/message_formatters.h"
#include "app/core/formatters/value_formatters.h"
#include "app/features/admin/admin_rows.h"
#include "app/features/chat/topic_screen_parts.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/avatar.h"
#include "app/widgets/avatar_pictures.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/painted_delegate.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QAction>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace norvel {

using namespace td_api;

namespace {

constexpr Icon kRefresh = Icon::Refresh;
constexpr double kEventLogInset = 16;
constexpr double kAvatar = 44;
// Left edge of the text and of the divider: 16 + 44 + 14 = 74 from the row's left.
constexpr double kEventLogTextLeft = kEventLogInset + kAvatar + 14;
// Row heights before text scaling. A third line is 20 high in paintRow, which is the difference
// between 68 and 88.
constexpr int kTwoLines = 68;
constexpr int kThreeLines = 88;
// How far past its top the list is pulled before it reads the log again: a wheel notch is 120.
constexpr int kPullWheel = 240;
// Pixels between the press and the release of the mouse, unlike the wheel limit above, which is in
// wheel units.
constexpr int kPullDrag = 72;

// Flattens a message to one line for a row's detail. A null message, or content without a preview,
// gives an empty string, and the row is then laid out with two lines. "\r\n" is replaced before
// the single characters, so that it becomes one space and not two.
QString preview(const Message* message, const Strings& strings) {
  if (message == nullptr) return {};
  const std::optional<QString> text = contentPreview(message->content.get(), strings);
  if (!text) return {};
  QString line = *text;
  line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  line.replace(u'\n', u' ');
  line.replace(u'\r', u' ');
  line.replace(QChar(0x2028), u' ');
  line.replace(QChar(0x2029), u' ');
  return line;
}

// Where the "not_spam" text button of a row at `rect` is drawn.
QRectF reportRect(const QRectF& rect, const QString& label, const QFont& font) {
  // The label is centred with 8 on each side, and the box is moved 8 to the right so that the
  // label, not the box, ends at the inset. With a right edge of 400 and a label 60 wide, the box
  // spans 316 to 392 and the text 324 to 384, which is 400 - 16, where the time ends too.
  const double width = QFontMetricsF(font).horizontalAdvance(label) + 16;
  return QRectF(rect.right() - kEventLogInset - width + 8, rect.top() + 34, width, 28);
}

// Paints the rows from the model without any child widgets. Whatever can be clicked must therefore
// be found again by geometry, which the screen's eventFilter does with reportRect.
class EventDelegate final : public PaintedDelegate {
 public:
  EventDelegate(QListView* view, EventLogModel& model, std::shared_ptr<TelegramAccount> account)
      : PaintedDelegate(view), model_(model), account_(std::move(account)), pictures_(new AvatarPictures(256, this)) {
    // Pictures can arrive after a row was painted, so their arrival repaints the whole viewport.
    // The view is the context object, which ends the connection when the view is destroyed.
    QObject::connect(pictures_, &AvatarPictures::ready, view, [view] { view->viewport()->update(); });
  }

 protected:
  // Joins the row number with the one thing that changes its height at a given scale, whether it
  // has a detail. Row 3 gives 6 without a detail and 7 with one, so no two rows share a key.
  std::uint64_t sizeKey(const QModelIndex& index) const override {
    return static_cast<std::uint64_t>(index.row()) * 2 + (model_.at(index.row()).text.detail.isEmpty() ? 0 : 1);
  }

  QSize measureRow(const QStyleOptionViewItem&, const QModelIndex& index, int width,
                   const Theme& theme) const override {
    // A scale of zero or less counts as 1, and one below 1 does not shrink the row. At 1.5 a
    // two-line row is 68 * 1.5 = 102 high; fractions are rounded up so that nothing is cut off.
    const double scale = theme.textScale > 0 ? theme.textScale : 1.0;
    const int base = model_.at(index.row()).text.detail.isEmpty() ? kTwoLines : kThreeLines;
    return {width, static_cast<int>(std::ceil(base * std::max(1.0, scale)))};
  }

  void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override {
    if (index.row() >= model_.count()) return;
    const EventLogModel::Row& row = model_.at(index.row());
    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    paintRowBackground(&p, option, theme);
    const QRectF r = option.rect;
    const QRectF avatar(r.left() + kEventLogInset, r.top() + 12, kAvatar, kAvatar);
    // avatarOf reads the account without checking it, so this condition has to come first. A row
    // without an event or a member keeps the empty space, and its text stays aligned with the
    // others.
    if (account_ && row.event && row.event->memberId) {
      const Avatar::Data data = avatarOf(*row.event->memberId, option.widget);
      const double dpr = option.widget ? option.widget->devicePixelRatioF() : 1.0;
      paintRowAvatar(p, avatar, data, *account_, *pictures_, theme, dpr);
    }
    const QFont timeFont = theme.font(12);
    const QFontMetricsF timeMetrics(timeFont);
    const double timeWidth = timeMetrics.horizontalAdvance(row.time);
    const QFont buttonFont = theme.font(13, 600);
    const QString report = row.reportable ? stringsOf(option.widget).t(u"not_spam") : QString();
    const QRectF button = row.reportable ? reportRect(r, report, buttonFont) : QRectF();
    // The wider of the time and the button is kept free beside all the text lines, so the lines
    // end at the same place. In a row 400 wide with a time of 40 and no button, the text gets 400
    // - 16 - 48 - 74 = 262; a button 76 wide leaves 226. In a very narrow row the width stops at 0
    // and does not turn negative.
    const double trailing = std::max(timeWidth, button.width()) + 8;
    const double textWidth = std::max(0.0, r.right() - kEventLogInset - trailing - (r.left() + kEventLogTextLeft));
    const QFont titleFont = theme.font(15, 600);
    const QFont lineFont = theme.font(14);
    double y = r.top() + 10;
    // Names, titles and previews are the network's text: drawn as plain text, never as markup.
    p.setFont(titleFont);
    p.setPen(theme.text);
    p.drawText(QRectF(r.left() + kEventLogTextLeft, y, textWidth, 22), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(titleFont).elidedText(row.author, Qt::ElideRight, textWidth));
    y += 22;
    p.setFont(lineFont);
    p.setPen(theme.secondaryText);
    p.drawText(QRectF(r.left() + kEventLogTextLeft, y, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(lineFont).elidedText(row.text.summary, Qt::ElideRight, textWidth));
    y += 20;
    // The same test as in measureRow: a third line is drawn only where the height was measured for
    // it.
    if (!row.text.detail.isEmpty()) {
      p.setPen(theme.hint);
      p.drawText(QRectF(r.left() + kEventLogTextLeft, y, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
                 QFontMetricsF(lineFont).elidedText(row.text.detail, Qt::ElideRight, textWidth));
    }
    p.setFont(timeFont);
    p.setPen(theme.hint);
    p.drawText(QRectF(r.right() - kEventLogInset - timeWidth, r.top() + 12, timeWidth, 18),
               Qt::AlignRight | Qt::AlignVCenter, row.time);
    if (row.reportable) {
      p.setFont(buttonFont);
      p.setPen(theme.scheme.primary);
      p.drawText(button, Qt::AlignCenter, report);
    }
    // The divider, indented past the avatars.
    p.setPen(QPen(theme.divider.color, theme.divider.thickness));
    p.drawLine(QPointF(r.left() + kEventLogTextLeft, r.bottom() + 0.5), QPointF(r.right(), r.bottom() + 0.5));
    p.restore();
  }

 private:
  // Needs an account. A sender that is neither a user nor a chat gets the avatar data made for a
  // null user.
  Avatar::Data avatarOf(const MessageSender& sender, const QWidget* context) const {
    if (const auto* user = td_api::as<MessageSenderUser>(&sender)) {
      return userAvatarData(account_->users.value(user->userId).get(), kAvatar, false, context);
    }
    if (const auto* chat = td_api::as<MessageSenderChat>(&sender)) {
      return chatAvatarData(account_.get(), account_->chats.value(chat->chatId).get(), kAvatar, false, context);
    }
    return userAvatarData(nullptr, kAvatar, false, context);
  }

  // Held by reference, so the model has to outlive the delegate.
  EventLogModel& model_;
  std::shared_ptr<TelegramAccount> account_;
  AvatarPictures* pictures_;
};

// Draws the glyph at twice the size and marks the pixmap as such, so a size of 24 gives 48 by 48
// pixels while the painting still uses coordinates from 0 to 24. The painter is ended before the
// icon takes the pixmap, which must not be copied while it is being painted.
QIcon glyphIcon(Icon glyph, const QColor& colour, int size) {
  QPixmap pixmap(size * 2, size * 2);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  paintGlyph(p, glyph, QRectF(0, 0, size, size), colour);
  p.end();
  return QIcon(pixmap);
}

}  // namespace

// Chooses the summary text, and for some actions a detail, by the action's TDLib id. The static
// casts are valid only because each stands under the id of its own type; a new case must keep that
// pairing. An empty detail is allowed and leaves the row with two lines.
EventText eventDetail(const ChatEventAction& action, const TelegramAccount& account, const Strings& strings) {
  const auto summary = [&](QStringView key, QString detail = {}) {
    return EventText{strings.t(key), std::move(detail)};
  };
  const auto userName = [&](std::int64_t id) { return QString::fromStdString(account.userName(UserId(id))); };
  switch (action.getId()) {
    case ChatEventMessageEdited::ID:
      return summary(u"log_message_edited",
                     preview(static_cast<const ChatEventMessageEdited&>(action).newMessage.get(), strings));
    case ChatEventMessageDeleted::ID:
      return summary(u"log_message_deleted",
                     preview(static_cast<const ChatEventMessageDeleted&>(action).message.get(), strings));
    case ChatEventMessagePinned::ID:
      return summary(u"log_message_pinned",
                     preview(static_cast<const ChatEventMessagePinned&>(action).message.get(), strings));
    case ChatEventMessageUnpinned::ID:
      return summary(u"log_message_unpinned",
                     preview(static_cast<const ChatEventMessageUnpinned&>(action).message.get(), strings));
    case ChatEventPollStopped::ID:
      return summary(u"log_poll_stopped",
                     preview(static_cast<const ChatEventPollStopped&>(action).message.get(), strings));
    case ChatEventMemberJoined::ID:
    case ChatEventMemberJoinedByInviteLink::ID:
    case ChatEventMemberJoinedByRequest::ID:
      return summary(u"log_joined");
    case ChatEventMemberLeft::ID:
      return summary(u"log_left");
    case ChatEventMemberInvited::ID:
      return summary(u"log_invited", userName(static_cast<const ChatEventMemberInvited&>(action).userId));
    case ChatEventMemberPromoted::ID:
      return summary(u"log_promoted", userName(static_cast<const ChatEventMemberPromoted&>(action).userId));
    case ChatEventMemberRestricted::ID: {
      const auto& restricted = static_cast<const ChatEventMemberRestricted&>(action);
      // Only a new status of banned reads as a ban. Every other status, and a missing one, is
      // summed up as a restriction. The member may be a chat as well as a user, hence senderName
      // and not userName.
      const bool banned = restricted.newStatus && restricted.newStatus->getId() == ChatMemberStatusBanned::ID;
      return summary(banned ? u"log_banned" : u"log_restricted",
                     QString::fromStdString(account.senderName(restricted.memberId.get())));
    }
    case ChatEventTitleChanged::ID:
      return summary(u"log_title_changed",
                     QString::fromStdString(static_cast<const ChatEventTitleChanged&>(action).newTitle));
    case ChatEventDescriptionChanged::ID:
      return summary(u"log_description_changed",
                     QString::fromStdString(static_cast<const ChatEventDescriptionChanged&>(action).newDescription));
    case ChatEventUsernameChanged::ID: {
      const std::string& name = static_cast<const ChatEventUsernameChanged&>(action).newUsername;
      // An empty new name gives no detail, where a plain concatenation would show a lone "@". A
      // name "team" is shown as "@team".
      return summary(u"log_username_changed", name.empty() ? QString() : u'@' + QString::fromStdString(name));
    }
    case ChatEventPhotoChanged::ID:
      return summary(u"log_photo_changed");
    case ChatEventPermissionsChanged::ID:
      return summary(u"log_permissions");
    case ChatEventSlowModeDelayChanged::ID:
      // The delay is shown in seconds, for example "30 s"; a delay of 0 appears as "0 s".
      return summary(u"log_slow_mode",
                     QString::number(static_cast<const ChatEventSlowModeDelayChanged&>(action).newSlowModeDelay) +
                         QStringLiteral(" s"));
    case ChatEventInviteLinkEdited::ID:
    case ChatEventInviteLinkRevoked::ID:
    case ChatEventInviteLinkDeleted::ID:
      return summary(u"log_invite_link");
    case ChatEventVideoChatCreated::ID:
    case ChatEventVideoChatEnded::ID:
      return summary(u"log_video_chat");
    case ChatEventForumTopicCreated::ID:
    case ChatEventForumTopicEdited::ID:
    case ChatEventForumTopicDeleted::ID:
    case ChatEventForumTopicPinned::ID:
    case ChatEventForumTopicToggleIsClosed::ID:
    case ChatEventForumTopicToggleIsHidden::ID:
      return summary(u"log_topic");
    default:
      // Action types not listed above share this general text, so an event of an unlisted kind
      // still gets a row with a summary.
      return summary(u"log_settings_changed");
  }
}

void EventLogModel::reset(std::vector<Row> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

void EventLogModel::append(std::vector<Row> rows) {
  // An insertion needs at least one row: with none, the last index would lie before the first,
  // which Qt's model rules forbid.
  if (rows.empty()) return;
  // Taken before the rows are added, because Qt wants the range they will occupy. With 50 rows
  // present and 20 new ones the range is 50 to 69.
  const int first = count();
  beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
  rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  endInsertRows();
}

// A flat list: a valid parent is a row, and rows have no children.
int EventLogModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant EventLogModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= count()) return {};
  const Row& row = at(index.row());
  if (role == Qt::DisplayRole) return row.author;
  // The event's id is offered under the user role; a row without an event falls through to an
  // empty value.
  if (role == Qt::UserRole && row.event) return QVariant::fromValue<qlonglong>(row.event->id);
  return {};
}

EventLogScreen::EventLogScreen(ProviderContainer& container, const QWidget* context, std::int64_t chatId)
    : container_(container), account_(container.read(accountProvider)), chatId_(chatId) {
  setObjectName(QStringLiteral("eventLog"));
  const Strings strings = stringsOf(context);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* bar = new AppBar(strings.t(u"recent_actions"), this);
  refresh_ = new QToolButton(bar);
  refresh_->setObjectName(QStringLiteral("event_log_refresh"));
  refresh_->setAutoRaise(true);
  refresh_->setIconSize(QSize(24, 24));
  refresh_->setFixedSize(40, 40);
  connect(refresh_, &QToolButton::clicked, this, [this] { refresh(); });
  followTheme(refresh_, [this](const Theme&) { refresh_->setIcon(glyphIcon(kRefresh, onAppBarOf(this), 24)); });
  bar->addAction(refresh_);
  column->addWidget(bar);
  auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
  // F5 works while the focus is anywhere inside this screen, the search field included, and not
  // elsewhere in the window.
  f5->setContext(Qt::WidgetWithChildrenShortcut);
  connect(f5, &QShortcut::activated, this, [this] { refresh(); });

  auto* box = new QWidget(this);
  auto* boxLayout = new QVBoxLayout(box);
  boxLayout->setContentsMargins(12, 8, 12, 8);
  search_ = new QLineEdit(box);
  search_->setObjectName(QStringLiteral("event_search"));
  search_->setPlaceholderText(strings.t(u"search"));
  setLook(search_, Look::CardField);
  boxLayout->addWidget(search_);
  column->addWidget(box);
  connect(search_, &QLineEdit::returnPressed, this, [this] { search(); });
  followTheme(search_, [this](const Theme& theme) {
    // The icon's colour belongs to the theme, so the action is made anew on each call. The former
    // one is found by its object name and removed first, or the icons would pile up in the field.
    for (QAction* action : search_->actions()) {
      if (action->objectName() == u"search_icon") {
        search_->removeAction(action);
        delete action;
      }
    }
    QAction* mark = search_->addAction(icon(Icon::Search, theme.hint, 20), QLineEdit::LeadingPosition);
    mark->setObjectName(QStringLiteral("search_icon"));
    search_->setMinimumHeight(theme.controlHeight);
  });

  auto* body = new QWidget(this);
  stack_ = new QStackedLayout(body);
  spinner_ = new BusySpinner(body);
  stack_->addWidget(spinner_);
  auto* empty = new Label(strings.t(u"recent_actions_empty"), body);
  empty->setObjectName(QStringLiteral("recent_actions_empty"));
  empty->setAlignment(Qt::AlignCenter);
  empty->setWordWrap(true);
  setInk(empty, Ink::Hint);
  empty_ = empty;
  stack_->addWidget(empty_);
  failure_ = std::make_unique<RetryBox>(
      makeRetryBox(context, QStringLiteral("event_log_failure"), Qt::AlignCenter, [this] { refresh(); }));
  failure_->box->setParent(body);
  stack_->addWidget(failure_->box);
  list_ = new QListView(body);
  list_->setObjectName(QStringLiteral("event_rows"));
  // Makes the scroll bar count pixels, which checkNearEnd relies on when it compares the bar with
  // the viewport's height.
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Rows span the list: laid out again when the vertical scroll bar takes its room, so nothing
  // ever scrolls sideways.
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setResizeMode(QListView::Adjust);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setMouseTracking(true);
  model_ = new EventLogModel(this);
  list_->setModel(model_);
  list_->setItemDelegate(new EventDelegate(list_, *model_, account_));
  // Mouse and wheel events of an item view arrive at its viewport, so a filter on the list itself
  // would miss them.
  list_->viewport()->installEventFilter(this);
  stack_->addWidget(list_);
  column->addWidget(body, 1);
  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { checkNearEnd(); });
  // Rows that do not fill the window leave the value at 0, and adding more below does not move it
  // either. The change of range is what asks for the next check in those cases.
  connect(list_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { checkNearEnd(); });
  followTexts(list_, [this] {
    // Summaries and times follow the language; the events stay.
    const Strings now = stringsOf(this);
    std::vector<EventLogModel::Row> rows;
    rows.reserve(static_cast<std::size_t>(model_->count()));
    // The new rows are built from the events in the model before reset replaces them. No request
    // is made, and the set of seen ids stays valid because the events are the same.
    for (int i = 0; i < model_->count(); ++i) rows.push_back(rowOf(model_->at(i).event, now));
    if (!rows.empty()) model_->reset(std::move(rows));
  });
  // Comes last, since it uses the model, the stack and its pages.
  startOver(false);
}

EventLogScreen::~EventLogScreen() = default;

QWidget* EventLogScreen::failure() const { return failure_->box; }

void EventLogScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), themeOf(this).page);
}

// The text counts only once Return is pressed. A later refresh repeats the query stored here, even
// if the field has been edited since. The old rows are dropped at once, as they answer another
// query.
void EventLogScreen::search() {
  query_ = search_->text().trimmed();
  startOver(false);
}

void EventLogScreen::refresh() { startOver(true); }

// With keepRows the old rows stay visible until the new first page replaces them, and their ids
// stay in seen_ until load clears it. Without it the list is emptied and the spinner shows. As
// loaded_ is false again, loadMore stays blocked until the first page has arrived, so no older
// page can be joined to an outdated list.
void EventLogScreen::startOver(bool keepRows) {
  // A new generation: whatever answer of the old list is still on its way is dropped.
  ++generation_;
  loading_ = false;
  atEnd_ = false;
  loaded_ = false;
  failed_ = false;
  if (!keepRows) {
    seen_.clear();
    model_->reset({});
  }
  showState();
  // Set before the request starts, because load is what clears it when the answer is in.
  loading_ = true;
  spawn(load(generation_, 0), "recent actions");
}

// Continues from the id of the last row. It does nothing while a request is running, after the end
// was reached, before the first page, after a failed first page or with an empty list, so the
// scroll bar's signals may call it as often as they like.
void EventLogScreen::loadMore() {
  if (loading_ || atEnd_ || !loaded_ || failed_ || model_->count() == 0) return;
  const auto& last = model_->at(model_->count() - 1).event;
  if (!last) return;
  loading_ = true;
  spawn(load(generation_, last->id), "older recent actions");
}

void EventLogScreen::checkNearEnd() {
  if (stack_->currentWidget() != list_) return;
  const QScrollBar* bar = list_->verticalScrollBar();
  // Within two windows of the end, or the rows do not fill the window yet.
  if (bar->maximum() - bar->value() <= 2 * list_->viewport()->height()) loadMore();
}

// Reads one page; a fromEventId of 0 means a fresh list, and any other value continues below the
// last row. Both arguments are passed by value and so survive the wait.
QCoro::Task<void> EventLogScreen::load(std::uint64_t generation, std::int64_t fromEventId) {
  if (!account_) co_return;
  QPointer<QWidget> self(this);
  std::shared_ptr<const ChatEvents> answer;
  std::exception_ptr failure;
  try {
    auto reading = account_->send(GetChatEventLog(chatId_, query_.toStdString(), fromEventId, kPageSize, {}));
    answer = co_await reading;
  } catch (...) {
    // Only stored here, because a coroutine cannot await inside a handler and because the screen
    // may be gone by now: the check below has to run before the failure touches any member.
    failure = std::current_exception();
  }
  // The order matters: generation_ may be read only once the screen is known to exist. An outdated
  // answer leaves loading_ alone, since that flag now belongs to the newer request.
  if (!isStillShown(self) || generation != generation_) co_return;
  loading_ = false;
  if (failure) {
    const auto td = asTdFailure(failure);
    // Failures that do not come from TDLib are not shown here but passed on to whoever runs the
    // task.
    if (!td) std::rethrow_exception(failure);
    if (fromEventId == 0) {
      // Nothing of the old list is kept after a failed fresh read: the failure says why.
      seen_.clear();
      model_->reset({});
      failed_ = true;
      failure_->show(errorText(this, failure));
      showState();
    } else {
      // A failed older page keeps the rows and does not set failed_, so further scrolling can ask
      // for the same page again.
      showError(this, failure);
    }
    co_return;
  }
  const Strings strings = stringsOf(this);
  std::vector<EventLogModel::Row> rows;
  // Cleared only now, so that a refresh which kept its rows does not take the events it reads
  // again for duplicates and drop them.
  if (fromEventId == 0) seen_.clear();
  if (answer) {
    rows.reserve(answer->events.size());
    for (const auto& event : answer->events) {
      // An offset that includes its own event, or a page that overlaps the last one, adds nothing twice.
      if (!event || !seen_.insert(event->id).second) continue;
      rows.push_back(rowOf(event, strings));
    }
  }
  if (fromEventId == 0) {
    model_->reset(std::move(rows));
    loaded_ = true;
  } else {
    // A page that brings nothing new ends the list. Otherwise the last row's id would stay the
    // same and the same page would be requested over and over.
    if (rows.empty()) atEnd_ = true;
    model_->append(std::move(rows));
  }
  if (fromEventId == 0 && model_->count() == 0) atEnd_ = true;
  // The list has to be the visible page before checkNearEnd runs, which returns at once for any
  // other page.
  showState();
  checkNearEnd();
}

// Builds the texts of a row from its event in the given language, for fresh pages and for a
// language change alike. A null event gives a blank row that can be neither reported nor used as
// an offset. The account must exist here.
EventLogModel::Row EventLogScreen::rowOf(std::shared_ptr<const ChatEvent> event, const Strings& strings) const {
  EventLogModel::Row row;
  row.event = std::move(event);
  if (!row.event) return row;
  row.author = QString::fromStdString(account_->senderName(row.event->memberId.get()));
  if (row.event->action) {
    row.text = eventDetail(*row.event->action, *account_, strings);
    if (const auto* deleted = td_api::as<ChatEventMessageDeleted>(row.event->action.get())) {
      // The message is required as well as the permission, because the report is sent with the
      // message's id.
      row.reportable = deleted->canReportAntiSpamFalsePositive && deleted->message;
    }
  }
  row.time = formatTime(row.event->date, strings.languageCode());
  return row;
}

// The order sets the priority. A failure hides everything else, and rows win over the spinner, so
// a refresh that keeps its rows shows no spinner. The empty text appears only after a first page
// has really arrived.
void EventLogScreen::showState() {
  if (failed_) {
    stack_->setCurrentWidget(failure_->box);
  } else if (model_->count() > 0) {
    stack_->setCurrentWidget(list_);
  } else if (!loaded_) {
    stack_->setCurrentWidget(spinner_);
  } else {
    stack_->setCurrentWidget(empty_);
  }
}

// pull_ serves both gestures by its sign: positive values add up wheel movement, a negative one
// remembers where a press began, and 0 means no pull. Except for a finished drag and a click on
// the report button, the events go on to the list as usual.
bool EventLogScreen::eventFilter(QObject* watched, QEvent* event) {
  if (watched != list_->viewport()) return QWidget::eventFilter(watched, event);
  const bool atTop = list_->verticalScrollBar()->value() == 0;
  switch (event->type()) {
    case QEvent::Wheel: {
      const auto* wheel = static_cast<QWheelEvent*>(event);
      if (atTop && wheel->angleDelta().y() > 0) {
        pull_ += wheel->angleDelta().y();
        // Two notches of 120 upwards at the top reach 240 and refresh. A downward turn, or one
        // made away from the top, starts the count again.
        if (pull_ >= kPullWheel) {
          pull_ = 0;
          refresh();
        }
      } else {
        pull_ = 0;
      }
      break;
    }
    case QEvent::MouseButtonPress: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // Stores -(y + 1), so that a press at y = 0 gives -1 and is told apart from no press at all.
      pull_ = atTop ? -static_cast<int>(mouse->position().y()) - 1 : 0;
      break;
    }
    case QEvent::MouseButtonRelease: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // Adding pull_ + 1 takes the starting point off again: a press at 30 stores -31, and a
      // release at 102 gives 102 - 31 + 1 = 72, just enough. The list must be at its top both at
      // the press and at the release.
      if (pull_ < 0 && atTop && mouse->position().y() + pull_ + 1 >= kPullDrag) {
        pull_ = 0;
        refresh();
        return true;
      }
      pull_ = 0;
      const QModelIndex index = list_->indexAt(mouse->position().toPoint());
      if (mouse->button() == Qt::LeftButton && index.isValid() && model_->at(index.row()).reportable) {
        // Label, font and rectangle are the ones paintRow uses, so the clickable area is the drawn
        // one. A change to either side has to be made in both.
        const QRectF button =
            reportRect(list_->visualRect(index), stringsOf(this).t(u"not_spam"), themeOf(this).font(13, 600));
        if (button.contains(mouse->position())) {
          spawn(reportFalsePositive(index.row()), "report an anti-spam deletion");
          return true;
        }
      }
      break;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

QCoro::Task<void> EventLogScreen::reportFalsePositive(int row) {
  // Only what the network marks as reportable is offered, and so only that is sent.
  if (!account_ || row < 0 || row >= model_->count() || !model_->at(row).reportable) co_return;
  const auto* deleted = td_api::as<ChatEventMessageDeleted>(model_->at(row).event->action.get());
  if (deleted == nullptr || !deleted->message) co_return;
  // The ids are copied out before the wait, during which a refresh may replace the rows and with
  // them the event.
  const std::int64_t messageId = deleted->message->id;
  const auto chat = account_->chats.value(chatId_);
  // The request takes the supergroup's id and not the chat's, so a chat that is not cached or is
  // of another type ends the call here.
  const auto* type = chat ? td_api::as<ChatTypeSupergroup>(chat->type.get()) : nullptr;
  if (type == nullptr) co_return;
  const std::int64_t supergroupId = type->supergroupId;
  QPointer<QWidget> self(this);
  auto reporting =
      guard(this, [&] { return account_->send(ReportSupergroupAntiSpamFalsePositive(supergroupId, messageId)); });
  const auto sent = co_await reporting;
  // The confirmation appears only after a successful request and only if the screen is still there
  // to show it.
  if (!sent || !isStillShown(self)) co_return;
  showToast(this, stringsOf(this).t(u"report_sent"));
}

}  // namespace norvel
