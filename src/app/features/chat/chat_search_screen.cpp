/*
 * Finds messages of one chat by text and lets the user pick one. Text typed in the field passes
 * through onChanged or submit to search, which starts the coroutine run; its answer comes back
 * through showResults into the model, and FoundMessageDelegate measures and paints the rows. The
 * page has no explicit state machine: running_, shownQuery_, answered_ and the model's rows are
 * the state, and refresh derives the busy bar and the visible body from them, so code that changes
 * any of these has to call refresh afterwards. The end of the file registers this page and two
 * sibling pages with the destination table.
 */
#include "app/features/chat/chat_search_screen.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/formatters/message_formatters.h"
#include "app/core/formatters/value_formatters.h"
#include "app/features/chat/chat_menu.h"
#include "app/features/chat/found_message_rows.h"
#include "app/features/chat/marked_messages_screen.h"
#include "app/features/chat/scheduled_messages_screen.h"
#include "app/features/messages/content_text.h"
#include "app/routes/chat.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/destinations.h"
#include "app/widgets/feedback.h"
#include "app/widgets/navigator.h"
#include "app/widgets/painters.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

// Shared by measureRow and paintRow: a gap or font size changed in only one of them would make the
// painted texts miss the measured height.
constexpr double kInset = 16;
constexpr double kPadTop = 10;
constexpr double kLineGap = 2;
constexpr double kNameSize = 15;
constexpr double kPreviewSize = 14;

// Where the texts of a result row start and end.
double textLeft(const QRect& row) { return row.left() + kInset + FoundMessageDelegate::kAvatar + 12; }

}  // namespace

// account_ is declared before avatars_, so it is copied from the parameter before the parameter is
// moved on; with the members in the other order it could copy an emptied pointer.
FoundMessageDelegate::FoundMessageDelegate(std::shared_ptr<TelegramAccount> account, QAbstractItemView* view)
    : PaintedDelegate(view), account_(account), avatars_(new RowAvatarPainter(view, std::move(account), this)) {}

QSize FoundMessageDelegate::measureRow(const QStyleOptionViewItem& option, const QModelIndex& index, int width,
                                       const Theme& theme) const {
  const td_api::Message* message = foundMessageAt(index);
  // The texts start at 16 + 44 + 12 = 72, so a row 400 wide leaves 400 - 72 - 16 = 312 for the
  // preview.
  const double room = width - textLeft(QRect(0, 0, width, 1)) - kInset;
  const QFont nameFont = theme.font(kNameSize, 600);
  // A row without a message or account still gets the height of one preview line, so measuring
  // never depends on the data being there.
  int lines = 1;
  if (message != nullptr && account_) {
    const QString preview = messagePreview(*message, TelegramAccountLookup(*account_), stringsOf(option.widget));
    lines = static_cast<int>(WrappedText::of(preview, theme.font(kPreviewSize), room, 2).lines.size());
  }
  const double previewLine = std::ceil(QFontMetricsF(theme.font(kPreviewSize)).height());
  const double height =
      kPadTop + std::ceil(QFontMetricsF(nameFont).height()) + kLineGap + previewLine * std::max(1, lines) + kPadTop;
  // The avatar with its padding sets the least height, 44 + 2 * 10 = 64. With a name 18 high and
  // preview lines of 17, one line needs 10 + 18 + 2 + 17 + 10 = 57 and is raised to 64, while two
  // lines need 74 and keep it.
  return {width, static_cast<int>(std::max<double>(height, kAvatar + 2 * kPadTop))};
}

void FoundMessageDelegate::paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                    const Theme& theme) const {
  const td_api::Message* message = foundMessageAt(index);
  // Returns before save(), so every save() here has its restore().
  if (message == nullptr || !account_) return;
  QPainter& p = *painter;
  p.save();
  paintRowBackground(&p, option, theme);
  const QRect r = option.rect;
  const Strings strings = stringsOf(option.widget);
  const TelegramAccountLookup lookup(*account_);
  const QRectF avatar(r.left() + kInset, r.top() + kPadTop, kAvatar, kAvatar);
  avatars_->paint(p, avatar, senderAvatarData(*account_, message->senderId.get(), kAvatar, option.widget), theme,
                  option.widget);

  const double left = textLeft(r);
  const double right = r.right() - kInset;
  const QFont nameFont = theme.font(kNameSize, 600);
  const QFont timeFont = theme.font(kTimeSize);
  const double nameHeight = std::ceil(QFontMetricsF(nameFont).height());
  const QString time = formatChatTime(message->date, strings.languageCode(), account_->clock());
  const double timeWidth = std::ceil(QFontMetricsF(timeFont).horizontalAdvance(time));
  const QRectF nameLine(left, r.top() + kPadTop, right - left, nameHeight);
  p.setFont(timeFont);
  p.setPen(theme.hint);
  p.drawText(nameLine, Qt::AlignRight | Qt::AlignVCenter, time);
  // The time is laid out first and the name gets what is left: on a line of 311 with a time of 40,
  // 311 - 40 - 8 = 263. The floor of 0 keeps a very narrow row from giving a negative width.
  const double nameRoom = std::max(0.0, nameLine.width() - timeWidth - 8);
  p.setFont(nameFont);
  p.setPen(theme.text);
  QString name = lookup.senderName(message->senderId.get());
  // A line break in the name would push part of it out of its single line.
  name.replace(QLatin1Char('\n'), QLatin1Char(' '));
  p.drawText(QRectF(left, nameLine.top(), nameRoom, nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(nameFont).elidedText(name, Qt::ElideRight, nameRoom));

  const WrappedText preview =
      WrappedText::of(messagePreview(*message, lookup, strings), theme.font(kPreviewSize), right - left, 2);
  preview.paint(p, QPointF(left, nameLine.bottom() + kLineGap), right - left, theme.secondaryText);
  // The last row has no divider, as nothing follows it.
  if (index.row() + 1 < index.model()->rowCount()) {
    paintDivider(p, QRectF(r), theme.divider.color, kDividerIndent);
  }
  p.restore();
}

// The container and the clock are held by reference and must outlive the page; the account is
// shared.
ChatSearchScreen::ChatSearchScreen(ProviderContainer& container, std::int64_t chatId, QWidget* parent)
    : QWidget(parent),
      container_(container),
      clock_(*container.read(clockProvider)),
      account_(container.read(accountProvider)),
      chatId_(chatId) {
  setObjectName(QStringLiteral("chat_search"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  bar_ = new AppBar(QString(), this);
  bar_->titleLabel()->hide();
  field_ = new QLineEdit(bar_);
  field_->setObjectName(QStringLiteral("chat_search_field"));
  field_->setClearButtonEnabled(true);
  field_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  bar_->addAction(field_);
  // The field takes the bar's room that the hidden title would have taken.
  if (auto* row = qobject_cast<QBoxLayout*>(bar_->layout())) {
    // Clears the stretch of every item first, so that the field is the only one that grows.
    for (int i = 0; i < row->count(); ++i) row->setStretch(i, 0);
    row->setStretchFactor(field_, 1);
  }
  column->addWidget(bar_);
  busyBar_ = new BusyBar(this);
  column->addWidget(busyBar_);

  auto* body = new QWidget(this);
  body_ = new QStackedLayout(body);
  message_ = newBodyMessage(body, QStringLiteral("chat_search_message"), 24);
  list_ = new QListView(body);
  list_->setObjectName(QStringLiteral("chat_search_results"));
  setUpMessageList(list_);
  model_ = new FoundMessagesModel(clock_, this);
  delegate_ = new FoundMessageDelegate(account_, list_);
  list_->setModel(model_);
  list_->setItemDelegate(delegate_);
  body_->addWidget(message_);
  body_->addWidget(list_);
  column->addWidget(body, 1);

  connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
    catchAll("chat search row", [&] { choose(index.data(ListModelBase::IdRole).toLongLong()); });
  });
  // textChanged also fires for the clear button and for setText, so those go through the same
  // pause as typing.
  connect(field_, &QLineEdit::textChanged, this,
          [this](const QString& text) { catchAll("chat search field", [&] { onChanged(text); }); });
  connect(field_, &QLineEdit::returnPressed, this, [this] { catchAll("chat search submit", [this] { submit(); }); });
  // Strings and fonts decide the row heights, so what the delegate remembers is dropped when they
  // change; refresh then renews the text of the body.
  followTexts(this, [this] {
    field_->setPlaceholderText(stringsOf(this).t(u"search"));
    field_->setFont(themeOf(this).font(kFieldSize));
    delegate_->forgetAll();
    refresh();
  });
  refresh();
}

ChatSearchScreen::~ChatSearchScreen() = default;

// Focus is taken on the first show only, so coming back to the page does not move it again. The
// zero timer waits until the show event has been handled, and with field_ as its context it does
// not fire once the field is destroyed.
void ChatSearchScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (focused_) return;
  focused_ = true;
  QTimer::singleShot(0, field_, [field = field_] { field->setFocus(Qt::OtherFocusReason); });
}

void ChatSearchScreen::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Closed, not merely covered or minimised: nothing is searched for a page that is gone.
  if (!isStillShown(this)) timer_.reset();
}

QString ChatSearchScreen::fieldQuery() const { return field_->text().trimmed(); }

// Typing "ca" and, 100 ms later, "cat" sends one search, for "cat", at 450 ms: the new timer takes
// the place of the old one.
void ChatSearchScreen::onChanged(const QString& text) {
  timer_ = clock_.singleShot(kDebounce, this, [this, query = text.trimmed()] {
    timer_.reset();
    if (isStillShown(this)) search(query);
  });
}

// Drops the pending pause first, or the same text would be searched a second time when it ran out.
void ChatSearchScreen::submit() {
  timer_.reset();
  search(fieldQuery());
}

void ChatSearchScreen::search(const QString& query) {
  // An empty query leaves running_ alone: searches still under way count themselves down in run,
  // where their query no longer matches the field.
  if (query.isEmpty()) {
    showResults({}, query);
    return;
  }
  // Counted before run starts, because a coroutine that finished without suspending would count
  // down first and leave the page busy for good.
  ++running_;
  refresh();
  spawn(run(QPointer<ChatSearchScreen>(this), account_, chatId_, query), "chat search");
}

// Static, with its own copies of all it needs, because the page may be destroyed while the request
// is awaited; self is tested before any member is touched after that.
QCoro::Task<void> ChatSearchScreen::run(QPointer<ChatSearchScreen> self, std::shared_ptr<TelegramAccount> account,
                                        std::int64_t chatId, QString query) {
  std::shared_ptr<const td_api::FoundChatMessages> found;
  std::exception_ptr failure;
  try {
    // A request of its own: a text query over the whole chat, which the open chat's session
    // (a stretch of its history) cannot answer.
    auto asking = account->send(td_api::SearchChatMessages(chatId, query.toStdString(), 0, 0, kLimit, nullptr));
    found = co_await asking;
  } catch (...) {
    // Kept for later, so that success and failure both pass the page check and the countdown
    // below.
    failure = std::current_exception();
  }
  // A search still running when the page closed ends without effect.
  if (!self || !isStillShown(self.data())) co_return;
  // A count and not a flag, since searches can overlap: with "ca" and "cat" both under way, the
  // first answer takes it from 2 to 1 and the bar stays busy.
  self->running_ = std::max(0, self->running_ - 1);
  // Compares trimmed texts, so a space typed after "cat" does not make its answer stale.
  const bool current = self->fieldQuery() == query;
  if (failure) {
    // Refreshed before the rethrow, so the busy bar is right even when the exception leaves
    // through spawn. Only TDLib failures are shown to the user.
    self->refresh();
    if (!asTdFailure(failure)) std::rethrow_exception(failure);
    debugLog("chat search failed: " + failureText(failure));
    // Only the failure of what the field holds concerns the user; an older query's is stale.
    if (!current) co_return;
    // Rows of the same query stay when a repeated search fails. Otherwise the rows go and
    // answered_ is reset, so a failure is not reported as "nothing found".
    if (self->shownQuery_ != query) {
      self->shownQuery_.clear();
      self->answered_ = false;
      self->model_->setRows({});
    }
    showError(self, failure);
    self->refresh();
    co_return;
  }
  if (current) {
    std::vector<std::shared_ptr<const td_api::Message>> messages;
    if (found) {
      for (const auto& message : found->messages) {
        // Null entries are left out because showResults reads the id of each message.
        if (message) messages.push_back(message);
      }
    }
    self->showResults(std::move(messages), query);
  }
  // Needed for a stale answer too: it changes no rows, but it has lowered running_.
  self->refresh();
}

void ChatSearchScreen::showResults(std::vector<std::shared_ptr<const td_api::Message>> messages, const QString& query) {
  std::vector<FoundMessageRow> rows;
  rows.reserve(messages.size());
  for (auto& message : messages) {
    const std::int64_t id = message->id;
    rows.push_back({id, std::move(message)});
  }
  shownQuery_ = query;
  // An empty query counts as not answered, which keeps the body blank.
  answered_ = !query.isEmpty();
  delegate_->forgetAll();
  model_->setRows(std::move(rows));
  list_->scrollToTop();
  refresh();
}

void ChatSearchScreen::refresh() {
  busyBar_->setBusy(busy());
  // Rows win over the message, so earlier results stay in view while a newer search runs.
  if (model_->rowCount() > 0) {
    body_->setCurrentWidget(list_);
    return;
  }
  // "Nothing found" only once a search for the text in the field has ended empty.
  const QString query = fieldQuery();
  // After "xyz" ended empty, typing one more letter blanks the message at once, since shownQuery_
  // no longer equals the field.
  const bool ended = !busy() && answered_ && shownQuery_ == query && !query.isEmpty();
  message_->setText(ended ? stringsOf(this).t(u"nothing_found") : QString());
  body_->setCurrentWidget(message_);
}

std::vector<std::int64_t> ChatSearchScreen::shownIds() const {
  std::vector<std::int64_t> out;
  for (const FoundMessageRow& row : model_->rows()) out.push_back(row.id);
  return out;
}

QString ChatSearchScreen::bodyText() const { return body_->currentWidget() == message_ ? message_->text() : QString(); }

void ChatSearchScreen::choose(std::int64_t id) {
  // Ignores an id that is not among the rows, such as the 0 that toLongLong gives for an index
  // without data.
  if (model_->rowOf(id) < 0) return;
  timer_.reset();
  // The receiver has to any_cast to exactly qint64; std::int64_t can be a different type on some
  // platforms, and the cast would then fail.
  Navigator::close(this, std::any(static_cast<qint64>(id)));
}

void addMessageFinderDestinations(DestinationTable& table) {
  table.add<routes::chat::Search>([](const RouteRequest<routes::chat::Search>& request) -> QWidget* {
    // Created without a parent, so whoever receives the widget must take ownership.
    return new ChatSearchScreen(request.container, request.route.chat.value());
  });
  table.add<routes::chat::ScheduledMessages>(
      [](const RouteRequest<routes::chat::ScheduledMessages>& request) -> QWidget* {
        return new ScheduledMessagesScreen(request.container, request.route.chat.value());
      });
  table.add<routes::chat::MarkedMessages>([](const RouteRequest<routes::chat::MarkedMessages>& request) -> QWidget* {
    std::optional<std::int64_t> chatId;
    if (request.route.chat) chatId = request.route.chat->value();
    return new MarkedMessagesScreen(request.container, chatId);
  });
}

}  // namespace norvel
