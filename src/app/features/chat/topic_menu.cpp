/*
 * Builds and runs the menu of a forum topic and lets pinned topics be dragged into a new order.
 * showTopicMenu() fetches the topic, has topicMenuEntries() turn it into rows, and hands the
 * action key with which the sheet closes to runTopicAction(). Those keys tie the two functions
 * together, and both read the same topic object, which keeps a toggle in step with its label.
 * Apart from that, reorderPinnedTopics() shows the pinned topics in a draggable list over
 * PinnedTopicOrderModel, which reports the complete order after a move so that it can be sent at
 * once.
 */
#include "app/features/chat/topic_menu.h"

#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/features/chat/topic_screen_parts.h"
#include "app/state/actions/admin_actions.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/painted_delegate.h"
#include "app/widgets/sheet_row.h"
#include "app/widgets/system_handoff.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace norvel {

using namespace td_api;

namespace {

// The largest signed 32-bit value, sent as the number of seconds to mute.
constexpr std::int64_t kMutedForGood = 2147483647;
constexpr int kOrderRowHeight = 56;

// Missing settings count as not muted. The menu's label and the value sent for "mute" both rest on
// this test, so they cannot disagree about the same topic.
bool isMuted(const ForumTopic& topic) { return topic.notificationSettings && topic.notificationSettings->muteFor > 0; }

// The sheet of the menu's rows; closes with the tapped row's action key.
QWidget* menuSheet(const std::vector<TopicMenuEntry>& entries, const Strings& strings) {
  auto* sheet = new ScrollSheet(QStringLiteral("topic_menu"));
  for (const TopicMenuEntry& entry : entries) {
    auto* row = new SheetRow(entry.glyph, strings.t(entry.label), sheet->body());
    row->setObjectName(entry.action);
    row->setFocusPolicy(Qt::StrongFocus);
    row->setCursor(Qt::PointingHandCursor);
    if (entry.destructive) row->setInk(SheetRow::Ink::Error);
    // The key is copied into the lambda because the entries belong to the caller and are gone by
    // the time a row is tapped. The std::any has to hold a QString, the type showTopicMenu() asks
    // of the sheet.
    QObject::connect(row, &QAbstractButton::clicked, sheet,
                     [sheet, action = entry.action] { Navigator::close(sheet, std::any(action)); });
    sheet->addWidget(row);
  }
  return sheet;
}

// Carries out one action key from topicMenuEntries(); a key without a branch does nothing. The
// toggles send the opposite of what `topic` says, so it has to be the object the menu was built
// from. The screen must exist at the start, and info must not be null.
QCoro::Task<void> runTopicAction(QPointer<QWidget> screen, std::shared_ptr<TelegramAccount> account,
                                 std::int64_t chatId, std::shared_ptr<const ForumTopic> topic, QString action) {
  // Refers to the account that the `account` parameter keeps alive until the coroutine ends, so
  // the lambdas below may use it across the waits.
  TelegramAccount& a = *account;
  const std::shared_ptr<const ForumTopicInfo> info = topic->info;
  const Strings strings = stringsOf(screen);
  if (action == u"read") {
    auto reading = guard(screen, [&] { return ForumActions::readTopicMentionsAndReactions(a, info); });
    co_await reading;
  } else if (action == u"poll_votes") {
    auto reading = guard(screen, [&] { return a.send(ReadAllForumTopicPollVotes(chatId, info->forumTopicId)); });
    co_await reading;
  } else if (action == u"pin") {
    auto pinning = guard(screen, [&] { return ForumActions::setTopicPinned(a, info, !topic->isPinned); });
    co_await pinning;
  } else if (action == u"mute") {
    // An unmuted topic gets the large value and a muted one gets 0, which isMuted() reads as not
    // muted.
    const std::int64_t seconds = isMuted(*topic) ? 0 : kMutedForGood;
    auto muting = guard(screen, [&] { return ForumActions::setTopicMuted(a, topic, seconds); });
    co_await muting;
  } else if (action == u"link") {
    auto asking = guard(screen, [&] { return ForumActions::topicLink(a, info); });
    const auto link = co_await asking;
    // Without a link, or with the screen gone, neither the clipboard nor the toast is touched.
    if (!link || !isStillShown(screen)) co_return;
    copyText(screen, QString::fromStdString(*link));
    showToast(screen, strings.t(u"link_copied"));
  } else if (action == u"rename") {
    PromptOptions options;
    options.initial = QString::fromStdString(info->name);
    auto prompting = promptText(screen, strings.t(u"topic_name"), strings.t(u"topic_rename"), options);
    const std::optional<QString> name = co_await prompting;
    // A cancelled prompt and an empty name both leave the topic as it is.
    if (!name || name->isEmpty() || !isStillShown(screen)) co_return;
    const std::string text = name->toStdString();
    auto renaming = guard(screen, [&] { return ForumActions::renameTopic(a, info, text); });
    co_await renaming;
  } else if (action == u"hide") {
    // Names the chat and no topic, because it concerns the General topic; topicMenuEntries()
    // offers this key for that one alone.
    auto hiding = guard(screen, [&] { return ForumActions::setGeneralTopicHidden(a, chatId, !info->isHidden); });
    co_await hiding;
  } else if (action == u"close") {
    auto closing = guard(screen, [&] { return ForumActions::setTopicClosed(a, info, !info->isClosed); });
    co_await closing;
  } else if (action == u"unpin_all") {
    auto unpinning = guard(screen, [&] { return ForumActions::unpinAllTopicMessages(a, info); });
    co_await unpinning;
  } else if (action == u"delete") {
    ConfirmOptions options;
    options.message = strings.t(u"topic_delete_confirm");
    options.destructive = true;
    auto asking = confirm(screen, strings.t(u"topic_delete"), options);
    // The screen is checked after the answer, since it may have closed while the question was
    // open.
    if (!co_await asking || !isStillShown(screen)) co_return;
    auto deleting = guard(screen, [&] { return ForumActions::deleteTopic(a, info); });
    co_await deleting;
  }
}

// A row of the pinned-order sheet: the topic's name and the drag handle at its end.
class OrderDelegate final : public PaintedDelegate {
 public:
  using PaintedDelegate::PaintedDelegate;

 protected:
  QSize measureRow(const QStyleOptionViewItem&, const QModelIndex&, int width, const Theme&) const override {
    // A fixed height, on which setUniformItemSizes() and the sum in PinnedOrderSheet::sizeHint()
    // rely.
    return {width, kOrderRowHeight};
  }
  void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override {
    QPainter& p = *painter;
    p.save();
    paintRowBackground(&p, option, theme);
    const QRectF r = option.rect;
    // QRectF::right() is the true edge, so no + 1 is needed: in a row of 640 px the handle spans
    // 600 to 624.
    const QRectF handle(r.right() - 16 - 24, r.center().y() - 12, 24, 24);
    paintGlyph(p, topic_glyph::DragHandle, handle, theme.hint);
    const QFont font = theme.font(16);
    p.setFont(font);
    p.setPen(theme.text);
    // Ends 16 px before the handle: in a row of 640 px the name gets 600 - 16 - 24 = 560, from 24
    // to 584, and is elided beyond that.
    const QRectF text(r.left() + 24, r.top(), handle.left() - 16 - r.left() - 24, r.height());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
    p.restore();
  }
};

// The pinned-order sheet: a title and the list to drag in, as high as its rows need but at
// most 70 % of the window.
class PinnedOrderSheet final : public QWidget {
 public:
  PinnedOrderSheet(PinnedTopicOrderModel* model, const QString& title) {
    setObjectName(QStringLiteral("pinned_order"));
    // The model comes without a parent; from here on the sheet owns it and deletes it with itself.
    model->setParent(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 12);
    column->setSpacing(0);
    heading_ = new Label(title, this);
    heading_->setContentsMargins(24, 8, 24, 8);
    setInk(heading_, Ink::Title);
    column->addWidget(heading_);
    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("pinned_rows"));
    list_->setModel(model);
    list_->setItemDelegate(new OrderDelegate(list_));
    list_->setUniformItemSizes(true);
    list_->setDragDropMode(QAbstractItemView::InternalMove);
    list_->setDefaultDropAction(Qt::MoveAction);
    list_->setDragEnabled(true);
    list_->setAcceptDrops(true);
    list_->setDropIndicatorShown(true);
    // One selected row means one dragged row, which is all that PinnedTopicOrderModel::moveRows()
    // accepts.
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setMovement(QListView::Snap);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setAutoFillBackground(false);
    list_->viewport()->setAutoFillBackground(false);
    column->addWidget(list_, 1);
  }

  QSize sizeHint() const override {
    int width = 640;
    // Stands for no limit while the sheet is not yet inside another window; window() then returns
    // the sheet itself.
    int height = 100000;
    if (const QWidget* w = window(); w != nullptr && w != this && w->width() > 0) {
      width = std::min(width, w->width());
      height = static_cast<int>(w->height() * 0.7);
    }
    // 20 is the column's top and bottom margin (8 + 12), and 4 is spare. With a heading of 36, 5
    // rows need 20 + 36 + 280 + 4 = 340. In a window 800 high the limit is 560, so 12 rows,
    // needing 732, are cut to 560 and the list scrolls.
    const int needed = 20 + heading_->sizeHint().height() + list_->model()->rowCount() * kOrderRowHeight + 4;
    return {width, std::min(needed, height)};
  }

 private:
  QLabel* heading_ = nullptr;
  QListView* list_ = nullptr;
};

}  // namespace

// The order of the entries is the order of the rows in the sheet. A toggle keeps one key for both
// directions and changes just its label and, for most, its glyph; runTopicAction() works out the
// direction from the topic.
std::vector<TopicMenuEntry> topicMenuEntries(const ForumTopic& topic) {
  std::vector<TopicMenuEntry> out;
  const ForumTopicInfo* info = topic.info.get();
  // A topic without info is treated as an ordinary, open one.
  const bool general = info != nullptr && info->isGeneral;
  if (topic.unreadMentionCount > 0 || topic.unreadReactionCount > 0) {
    out.push_back({topic_glyph::AlternateEmail, QStringLiteral("topic_read_mentions"), QStringLiteral("read")});
  }
  if (topic.unreadPollVoteCount > 0) {
    out.push_back({topic_glyph::Poll, QStringLiteral("topic_read_poll_votes"), QStringLiteral("poll_votes")});
  }
  out.push_back(
      {MessageGlyph::PushPin, topic.isPinned ? QStringLiteral("unpin") : QStringLiteral("pin"), QStringLiteral("pin")});
  const bool muted = isMuted(topic);
  out.push_back({muted ? MessageGlyph::NotificationsActive : MessageGlyph::NotificationsOff,
                 muted ? QStringLiteral("unmute") : QStringLiteral("mute"), QStringLiteral("mute")});
  out.push_back({MessageGlyph::Link, QStringLiteral("copy_link"), QStringLiteral("link")});
  if (!general) {
    const bool closed = info != nullptr && info->isClosed;
    out.push_back({MessageGlyph::Edit, QStringLiteral("topic_rename"), QStringLiteral("rename")});
    out.push_back({closed ? topic_glyph::LockOpen : topic_glyph::Lock,
                   closed ? QStringLiteral("topic_reopen") : QStringLiteral("topic_close"), QStringLiteral("close")});
  } else {
    // No null check is needed here: `general` is true only when info is set.
    const bool hidden = info->isHidden;
    out.push_back({hidden ? topic_glyph::Visibility : topic_glyph::VisibilityOff,
                   hidden ? QStringLiteral("topic_show_general") : QStringLiteral("topic_hide_general"),
                   QStringLiteral("hide")});
  }
  out.push_back({MessageGlyph::PushPin, QStringLiteral("unpin_all"), QStringLiteral("unpin_all")});
  if (!general) {
    out.push_back({MessageGlyph::Delete, QStringLiteral("topic_delete"), QStringLiteral("delete"), true});
  }
  return out;
}

QCoro::Task<bool> showTopicMenu(QWidget* context, std::shared_ptr<TelegramAccount> account, std::int64_t chatId,
                                std::shared_ptr<const ForumTopic> tileTopic) {
  QPointer<QWidget> screen(context);
  // The info supplies the topic id for the request and everything the menu's actions work on, so
  // without it there is no menu.
  if (!tileTopic || !tileTopic->info) co_return false;
  const std::int64_t topicId = tileTopic->info->forumTopicId;
  auto fetching = guard(screen, [&] { return account->send(GetForumTopic(chatId, topicId)); });
  const auto fresh = co_await fetching;
  if (!isStillShown(screen)) co_return false;
  // The fetched topic is used only if there is an answer, it is not null and it has info.
  // Otherwise the menu opens with the topic the caller had, which may be older.
  std::shared_ptr<const ForumTopic> topic = fresh && *fresh && (*fresh)->info ? *fresh : tileTopic;
  auto showing = showBottomSheet<QString>(screen, menuSheet(topicMenuEntries(*topic), stringsOf(screen)));
  const std::optional<QString> action = co_await showing;
  if (!action || !isStillShown(screen)) co_return false;
  auto running = runTopicAction(screen, account, chatId, topic, *action);
  co_await running;
  // True means that an action was chosen and the screen is still shown, not that something
  // changed: a rename cancelled in its prompt gives true as well.
  co_return isStillShown(screen);
}

PinnedTopicOrderModel::PinnedTopicOrderModel(Rows rows, OnOrder onOrder, QObject* parent)
    : QAbstractListModel(parent), onOrder_(std::move(onOrder)) {
  // ids_ and names_ run in parallel, with the same index for the same topic; whatever changes one
  // has to change the other.
  for (auto& [id, name] : rows) {
    ids_.push_back(id);
    names_.push_back(std::move(name));
  }
}

int PinnedTopicOrderModel::rowCount(const QModelIndex& parent) const {
  // A flat list: rows have no children, so a valid parent has none to count.
  return parent.isValid() ? 0 : static_cast<int>(ids_.size());
}

QVariant PinnedTopicOrderModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const auto row = static_cast<std::size_t>(index.row());
  if (role == Qt::DisplayRole) return names_[row];
  if (role == Qt::UserRole) return QVariant::fromValue<qint64>(ids_[row]);
  return {};
}

Qt::ItemFlags PinnedTopicOrderModel::flags(const QModelIndex& index) const {
  // Rows are dragged and dropped between rows, never onto one another.
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

bool PinnedTopicOrderModel::moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                                     const QModelIndex& destinationParent, int destinationChild) {
  const int rows = rowCount();
  // destinationChild may equal the row count, which means behind the last row.
  if (sourceParent.isValid() || destinationParent.isValid() || count != 1 || sourceRow < 0 || sourceRow >= rows ||
      destinationChild < 0 || destinationChild > rows) {
    return false;
  }
  // Dropped where it already is.
  if (destinationChild == sourceRow || destinationChild == sourceRow + 1) return false;
  // Must come before the vectors change, and endMoveRows() after, so that the view can carry its
  // selection and indexes along.
  if (!beginMoveRows({}, sourceRow, sourceRow, {}, destinationChild)) return false;
  const auto from = static_cast<std::size_t>(sourceRow);
  const std::int64_t id = ids_[from];
  QString name = names_[from];
  ids_.erase(ids_.begin() + sourceRow);
  names_.erase(names_.begin() + sourceRow);
  // destinationChild counts the rows as they were before the removal, so a move down loses one. In
  // A B C D, moving row 0 to 3 inserts at 2 and gives B C A D; moving row 3 to 1 inserts at 1 and
  // gives A D B C.
  const int to = destinationChild > sourceRow ? destinationChild - 1 : destinationChild;
  ids_.insert(ids_.begin() + to, id);
  names_.insert(names_.begin() + to, std::move(name));
  endMoveRows();
  // Reported after the move is finished and with all ids, not just the moved one. Rejected moves
  // and drops in place returned earlier and report nothing.
  if (onOrder_) onOrder_(ids_);
  return true;
}

QCoro::Task<void> showPinnedOrderSheet(QWidget* context, PinnedTopicOrderModel::Rows rows,
                                       PinnedTopicOrderModel::OnOrder onOrder) {
  auto* model = new PinnedTopicOrderModel(std::move(rows), std::move(onOrder));
  // `context` is used only before the wait, so it may be destroyed while the sheet is open.
  auto showing = showBottomSheet<bool>(context, new PinnedOrderSheet(model, stringsOf(context).t(u"pinned_reorder")));
  co_await showing;
}

QCoro::Task<bool> reorderPinnedTopics(QWidget* context, std::shared_ptr<TelegramAccount> account, std::int64_t chatId,
                                      std::vector<std::shared_ptr<const ForumTopic>> pinned) {
  QPointer<QWidget> screen(context);
  // An order needs at least two topics; with fewer, a toast says so and nothing opens.
  if (pinned.size() < 2) {
    showToast(screen, stringsOf(screen).t(u"pinned_topics_min"));
    co_return false;
  }
  PinnedTopicOrderModel::Rows rows;
  // Each topic passed in must be non-null and have info, which is read here without a check.
  for (const auto& topic : pinned)
    rows.emplace_back(topic->info->forumTopicId, QString::fromStdString(topic->info->name));
  auto showing =
      showPinnedOrderSheet(screen, std::move(rows), [screen, account, chatId](const std::vector<std::int64_t>& ids) {
        // Sent in the order of the drops, each with the whole order; the sheet stays as the person
        // left it whatever the answer.
        spawn(guard(screen, [account, chatId, ids] { return account->send(SetPinnedForumTopics(chatId, ids)); }),
              "pinned topics order");
      });
  co_await showing;
  // Reports that the sheet was shown and the screen is still there, even when no row was moved.
  co_return isStillShown(screen);
}

}  // namespace norvel
