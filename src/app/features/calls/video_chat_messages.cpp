#include "app/features/calls/video_chat_messages.h"

#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/features/chat/messages/content_text.h"
#include "app/features/chat/sheet_row.h"
#include "app/state/calls/group_call_session.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/navigator.h"
#include "app/widgets/theme_style.h"
#include "tdlib_ex/td_api.h"

#include <QCheckBox>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

constexpr double kInset = 16;
constexpr double kPad = 6;
constexpr double kNameSize = 14;
constexpr double kTextSize = 14;
constexpr double kStarsGap = 12;
constexpr double kPanelShare = 0.6;
constexpr int kAnchoredRows = 64;  // up to this many rows the list is pushed to the bottom

QString plainTextOf(const td_api::GroupCallMessage& message) {
  return message.text != nullptr ? QString::fromStdString(message.text->text) : QString();
}

}  // namespace

// ---- the model ---------------------------------------------------------------------------------

void GroupCallMessagesModel::sync(const std::vector<MessagePtr>& messages) {
  const std::size_t shown = rows_.size();
  const std::size_t end = first_ + shown;
  const bool appended = shown > 0 && messages.size() >= end && messages[first_] == rows_.front() &&
                        messages[end - 1] == rows_.back();
  if (appended) {
    if (messages.size() == end) return;
    beginInsertRows({}, static_cast<int>(shown), static_cast<int>(messages.size() - first_) - 1);
    rows_.insert(rows_.end(), messages.begin() + static_cast<std::ptrdiff_t>(end), messages.end());
    endInsertRows();
    return;
  }
  if (shown == 0 && messages.empty()) return;
  const std::size_t keep = std::min(messages.size(), std::max<std::size_t>(kFirstRows, shown));
  beginResetModel();
  first_ = messages.size() - keep;
  rows_.assign(messages.begin() + static_cast<std::ptrdiff_t>(first_), messages.end());
  endResetModel();
}

int GroupCallMessagesModel::showOlder(const std::vector<MessagePtr>& messages, int count) {
  // Only over the messages sync last saw: their front must still be the first row.
  if (first_ == 0 || count < 1 || first_ >= messages.size() || messages[first_] != rows_.front()) return 0;
  const std::size_t added = std::min(first_, static_cast<std::size_t>(count));
  beginInsertRows({}, 0, static_cast<int>(added) - 1);
  rows_.insert(rows_.begin(), messages.begin() + static_cast<std::ptrdiff_t>(first_ - added),
               messages.begin() + static_cast<std::ptrdiff_t>(first_));
  first_ -= added;
  endInsertRows();
  return static_cast<int>(added);
}

int GroupCallMessagesModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant GroupCallMessagesModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || role != IdRole) return {};
  const MessagePtr& message = at(index.row());
  return message != nullptr ? QVariant::fromValue(static_cast<qint64>(message->messageId)) : QVariant();
}

// ---- the rows ----------------------------------------------------------------------------------

GroupCallMessageDelegate::GroupCallMessageDelegate(const calls::GroupCallSession& session, QAbstractItemView* view)
    : PaintedDelegate(view), session_(session) {}

QString GroupCallMessageDelegate::senderOf(const td_api::GroupCallMessage& message) const {
  return QString::fromStdString(session_.account().senderName(message.senderId.get()));
}

QString GroupCallMessageDelegate::starsOf(const td_api::GroupCallMessage& message) {
  if (message.paidMessageStarCount < 1) return {};
  return QString::number(message.paidMessageStarCount) + QStringLiteral(" ⭐");
}

QSize GroupCallMessageDelegate::measureRow(const QStyleOptionViewItem&, const QModelIndex& index, int width,
                                           const UiTheme& theme) const {
  const auto* model = static_cast<const GroupCallMessagesModel*>(index.model());
  const auto& message = model->at(index.row());
  if (message == nullptr) return {width, 0};
  const QString stars = starsOf(*message);
  const double starsWidth = stars.isEmpty() ? 0 : QFontMetricsF(theme.font(kNameSize, 600)).horizontalAdvance(stars) + kStarsGap;
  const double room = std::max(1.0, width - 2 * kInset - starsWidth);
  const double name = std::ceil(QFontMetricsF(theme.font(kNameSize, 600)).height());
  const WrappedText text = WrappedText::of(plainTextOf(*message), theme.font(kTextSize), room);
  return {width, static_cast<int>(std::ceil(kPad + name + text.height() + kPad))};
}

void GroupCallMessageDelegate::paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                        const UiTheme& theme) const {
  const auto* model = static_cast<const GroupCallMessagesModel*>(index.model());
  const auto& message = model->at(index.row());
  if (message == nullptr) return;
  QPainter& p = *painter;
  p.save();
  const QRect r = option.rect;
  const QFont nameFont = theme.font(kNameSize, 600);
  const QFontMetricsF nameMetrics(nameFont);
  const QString stars = starsOf(*message);
  const double starsWidth = stars.isEmpty() ? 0 : nameMetrics.horizontalAdvance(stars) + kStarsGap;
  const double left = r.left() + kInset;
  const double room = std::max(1.0, r.width() - 2 * kInset - starsWidth);
  const double nameHeight = std::ceil(nameMetrics.height());
  p.setFont(nameFont);
  p.setPen(theme.text);
  p.drawText(QRectF(left, r.top() + kPad, room, nameHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             nameMetrics.elidedText(senderOf(*message), Qt::ElideRight, room));
  if (!stars.isEmpty()) {
    p.setPen(theme.hint);
    p.drawText(QRectF(r.right() + 1 - kInset - starsWidth, r.top() + kPad, starsWidth, nameHeight),
               Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, stars);
  }
  const WrappedText text = WrappedText::of(plainTextOf(*message), theme.font(kTextSize), room);
  text.paint(p, QPointF(left, r.top() + kPad + nameHeight), room, theme.secondaryText);
  p.restore();
}

// ---- the panel ---------------------------------------------------------------------------------

VideoChatMessagesPanel::VideoChatMessagesPanel(QWidget* screen, std::shared_ptr<calls::GroupCallSession> session,
                                               QWidget* parent)
    : QWidget(parent), screen_(screen), session_(std::move(session)) {
  setObjectName(QStringLiteral("video_chat_messages_panel"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 12);
  column->setSpacing(8);
  list_ = new QListView(this);
  list_->setObjectName(QStringLiteral("messages"));
  list_->setFrameShape(QFrame::NoFrame);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setAutoFillBackground(false);
  list_->viewport()->setAutoFillBackground(false);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  model_ = new GroupCallMessagesModel(this);
  delegate_ = new GroupCallMessageDelegate(*session_, list_);
  list_->setModel(model_);
  list_->setItemDelegate(delegate_);
  column->addStretch(1);
  column->addWidget(list_, 100);
  empty_ = new QLabel(this);
  empty_->setObjectName(QStringLiteral("video_chat_messages_empty"));
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setWordWrap(true);
  setInk(empty_, Ink::Hint);
  column->addWidget(empty_, 100);

  input_ = new QWidget(this);
  auto* row = new QHBoxLayout(input_);
  row->setContentsMargins(16, 0, 8, 0);
  row->setSpacing(4);
  field_ = new QLineEdit(input_);
  field_->setObjectName(QStringLiteral("message_field"));
  field_->setMaxLength(kMaxLength);
  setLook(field_, Look::CardField);
  send_ = new QToolButton(input_);
  send_->setObjectName(QStringLiteral("send"));
  send_->setAutoRaise(true);
  send_->setIconSize(QSize(24, 24));
  send_->setCursor(Qt::PointingHandCursor);
  row->addWidget(field_, 1);
  row->addWidget(send_);
  column->addWidget(input_);
  off_ = new QLabel(this);
  off_->setObjectName(QStringLiteral("video_chat_messages_off"));
  off_->setAlignment(Qt::AlignCenter);
  off_->setWordWrap(true);
  off_->setContentsMargins(16, 8, 16, 8);
  setInk(off_, Ink::Hint);
  column->addWidget(off_);

  connect(send_, &QToolButton::clicked, this, [this] { spawn(send(), "video chat message"); });
  connect(field_, &QLineEdit::returnPressed, this, [this] { spawn(send(), "video chat message"); });
  connect(list_, &QListView::customContextMenuRequested, this, [this](const QPoint& at) {
    const QModelIndex index = list_->indexAt(at);
    if (!index.isValid()) return;
    spawn(messageMenu(model_->at(index.row())), "video chat message sheet");
  });
  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) { showOlderAtTop(value); });
  followTexts(this, [this] { refresh(); });
  followTheme(send_, [this](const UiTheme& theme) { send_->setIcon(icon(Icon::Send, theme.scheme.primary, 24)); });
  changes_ = session_->listen(this, [this] { catchAll("video chat messages", [this] { refresh(); }); });
  setMinimumHeight(sizeHint().height());
  refresh();
}

VideoChatMessagesPanel::~VideoChatMessagesPanel() = default;

bool VideoChatMessagesPanel::inputOffered() const {
  const td_api::GroupCall* call = session_->groupCall().get();
  return call != nullptr && call->canSendMessages && (call->areMessagesAllowed || call->canBeManaged);
}

void VideoChatMessagesPanel::refresh() {
  const bool atBottom = list_->verticalScrollBar()->value() >= list_->verticalScrollBar()->maximum() - 4;
  model_->sync(session_->messages());
  const Strings strings = stringsOf(this);
  const td_api::GroupCall* call = session_->groupCall().get();
  const bool any = model_->rowCount() > 0;
  list_->setVisible(any);
  empty_->setVisible(!any);
  empty_->setText(strings.t(u"video_chat_messages_empty"));
  const bool offered = inputOffered();
  input_->setVisible(offered);
  off_->setVisible(!offered);
  off_->setText(strings.t(u"video_chat_messages_off"));
  const std::int64_t price = call != nullptr ? call->paidMessageStarCount : 0;
  field_->setPlaceholderText(price < 1 ? strings.t(u"message_hint")
                                       : strings.t(u"paid_messages_cost", {{QStringLiteral("n"), QString::number(price)}}));
  send_->setToolTip(strings.t(u"send"));
  anchorToBottom(atBottom);
}

void VideoChatMessagesPanel::anchorToBottom(bool follow) {
  // A short list sits at the bottom, over the field, as a chat does (the stretch above it takes
  // the rest); a longer one keeps following the newest message while the user has not scrolled up.
  int height = 0;
  const bool few = model_->rowCount() <= kAnchoredRows;
  if (few) {
    for (int row = 0; row < model_->rowCount(); ++row) height += list_->sizeHintForRow(row);
  }
  list_->setMaximumHeight(few ? std::max(1, height + 2 * list_->frameWidth()) : QWIDGETSIZE_MAX);
  if (follow) list_->scrollToBottom();
}

void VideoChatMessagesPanel::showOlderAtTop(int value) {
  if (!model_->hasOlder() || value > list_->viewport()->height()) return;
  QScrollBar* bar = list_->verticalScrollBar();
  const int fromBottom = bar->maximum() - value;
  if (model_->showOlder(session_->messages(), GroupCallMessagesModel::kFirstRows) == 0) return;
  list_->doItemsLayout();
  bar->setValue(bar->maximum() - fromBottom);
}

QCoro::Task<void> VideoChatMessagesPanel::send() {
  QPointer<VideoChatMessagesPanel> self(this);
  const QString text = field_->text().trimmed();
  if (text.isEmpty() || !inputOffered()) co_return;
  const std::shared_ptr<calls::GroupCallSession> session = session_;
  auto sending = guard(this, [&] { return session->sendMessage(text); });
  const auto sent = co_await sending;
  if (!sent || self == nullptr) co_return;
  field_->clear();
}

QCoro::Task<void> VideoChatMessagesPanel::messageMenu(std::shared_ptr<const td_api::GroupCallMessage> message) {
  QPointer<QWidget> view = screen_;
  const std::shared_ptr<calls::GroupCallSession> session = session_;
  const std::shared_ptr<const td_api::GroupCall> call = session->groupCall();
  if (message == nullptr || call == nullptr || !(message->canBeDeleted || call->canDeleteMessages)) co_return;
  const Strings strings = stringsOf(this);
  auto* sheet = new SheetColumn(QStringLiteral("video_chat_message_sheet"));
  sheet->addRow(MessageGlyph::Delete, strings.t(u"delete"), QStringLiteral("one"))->setObjectName(QStringLiteral("delete"));
  if (call->canDeleteMessages) {
    sheet->addRow(MessageGlyph::Delete, strings.t(u"delete_all_from_user"), QStringLiteral("all"))
        ->setObjectName(QStringLiteral("delete_all_from_user"));
  }
  // Read once the sheet is gone: the box goes with it.
  auto spam = std::make_shared<bool>(false);
  // In line with the rows' icons, clear of the window's bottom edge.
  auto* boxRow = new QWidget;
  auto* boxLayout = new QHBoxLayout(boxRow);
  boxLayout->setContentsMargins(20, 4, 16, 16);
  auto* box = new QCheckBox(strings.t(u"report_spam"), boxRow);
  box->setObjectName(QStringLiteral("report_spam"));
  boxLayout->addWidget(box);
  QObject::connect(box, &QCheckBox::toggled, box, [spam](bool on) { *spam = on; });
  sheet->addWidget(boxRow);
  auto picking = showBottomSheet<QString>(this, sheet);
  const std::optional<QString> chosen = co_await picking;
  if (!chosen || !isStillShown(view)) co_return;
  const std::int64_t id = call->id;
  if (*chosen == u"one") {
    auto deleting = guard(view, [&] {
      return session->account().send(
          td_api::DeleteGroupCallMessages(id, std::vector<std::int64_t>{message->messageId}, *spam));
    });
    co_await deleting;
  } else if (*chosen == u"all") {
    auto deleting = guard(view, [&] {
      return session->account().send(td_api::DeleteGroupCallMessagesBySender(id, message->senderId, *spam));
    });
    co_await deleting;
  }
}

QSize VideoChatMessagesPanel::sizeHint() const {
  const Navigator* root = rootNavigatorOf(screen_ != nullptr ? screen_.data() : this);
  const int height = root != nullptr ? root->height() : 640;
  return {QWidget::sizeHint().width(), static_cast<int>(height * kPanelShare)};
}

void VideoChatMessagesPanel::showEvent(QShowEvent* event) {
  // The sheet keeps its share of the window however little it holds.
  setMinimumHeight(sizeHint().height());
  QWidget::showEvent(event);
  anchorToBottom(true);
}

void VideoChatMessagesPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A list view keeps the row heights of its last layout when only its width changes; the rows
  // wrap to the new width (the sheet opens narrower than it ends).
  if (event->size().width() != event->oldSize().width()) list_->doItemsLayout();
  anchorToBottom(false);
}

}  // namespace norvel
