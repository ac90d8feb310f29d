/*
 * Shows marked messages as a painted list whose preview text is fetched per chat. When the marks
 * or the account change, rebuild replaces the rows, picks the list or the empty text and runs
 * followBatches, which subscribes to the batches of the rows near the viewport. Scrolling and
 * resizing run that pass again. An answer only repaints the viewport; the delegate then looks each
 * message up through the screen. The subscriptions in batches_ link the two halves: a row whose
 * key is not in it paints as loading, so the keys built by markedRows and those used for lookup
 * must match exactly.
 */
#include "app/features/chat/marked_messages_screen.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/unhandled.h"
#include "app/core/formatters/message_formatters.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/chat/chat_search_screen.h"
#include "app/features/chat/found_message_rows.h"
#include "app/features/chat/message_glyphs.h"
#include "app/features/home/open_chat.h"
#include "app/features/messages/content_text.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/session/account_holders.h"
#include "app/state/session/marked_messages.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/painters.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStackedLayout>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace norvel {

namespace {

constexpr double kMarkedInset = 16;
constexpr double kPad = 10;
constexpr double kMarkedTitleSize = 15;
constexpr double kMarkedPreviewSize = 14;
constexpr int kEmptyMargin = 32;

// With an inset of 16, an avatar of 46 and a gap of 12, text starts 74 pixels into the row; the
// divider is indented by the same amount.
double markedTextLeft() { return kMarkedInset + MarkedMessageDelegate::kAvatar + 12; }

// TDLib answers a GetMessages of a message that is gone with a null in its place, which the
// object model does not decode: the whole answer then fails as undecodable.
bool undecodable(const TdException& e) { return e.code() == 500 && e.message().starts_with("UNDECODABLE_RESPONSE"); }

// Both parameters are taken by value because the coroutine still uses the key after it suspends,
// when a referenced caller object could be gone.
QCoro::Task<MarkedBatch> loadBatch(Ref ref, MarkedBatchKey key) {
  const std::shared_ptr<TelegramAccount> account = ref.watch(accountProvider);
  std::vector<std::int64_t> ids;
  // Parses the ids text that markedRows wrote. Empty parts and parts that are not numbers are
  // dropped, so "5,,7" asks for 5 and 7.
  for (const QString& part : key.ids.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    const qlonglong id = part.toLongLong(&ok);
    if (ok) ids.push_back(id);
  }
  // Filled through a non-const pointer and handed out as pointer to const, so readers share one
  // map that they cannot change. Without ids or an account it goes back empty and no request is
  // sent.
  auto batch = std::make_shared<std::map<std::int64_t, std::shared_ptr<const td_api::Message>>>();
  if (ids.empty() || account == nullptr) co_return batch;
  // C++ forbids co_await inside a catch handler, so the handler only sets this flag and the single
  // requests run after it.
  bool oneByOne = false;
  try {
    auto asking = account->send(td_api::GetMessages(key.chatId, ids));
    const auto answer = co_await asking;
    if (answer) {
      for (const auto& message : answer->messages) {
        // Stored under the message's own id, so the lookup does not depend on the order of the
        // answer.
        if (message) batch->emplace(message->id, message);
      }
    }
  } catch (const TdException& e) {
    // One of the messages is gone: the others are asked on their own, so that only the gone
    // one reads as deleted. Any other TDLib failure: every mark of the batch reads as deleted.
    oneByOne = undecodable(e) && ids.size() > 1;
    if (!oneByOne) debugLog(std::string("marked messages batch failed: ") + e.what());
  }
  // A batch of one id also ends here after a failure, since asking for it alone would repeat the
  // same request; its empty map makes the row read as deleted.
  if (!oneByOne) co_return batch;
  // The requests run one after another, each in its own try, so a failure loses one id and keeps
  // the messages already found.
  for (const std::int64_t id : ids) {
    try {
      auto asking = ChatActions::message(*account, key.chatId, id);
      if (const auto message = co_await asking) batch->emplace(message->id, message);
    } catch (const TdException&) {
      // Gone: left out of the batch.
    }
  }
  co_return batch;
}

// The list, which tells a release on a row's star apart from one on the rest of the row.
class MarkedList final : public QListView {
 public:
  MarkedList(QWidget* parent, MarkedMessagesScreen& screen) : QListView(parent), screen_(screen) {}

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    const QModelIndex index = indexAt(event->position().toPoint());
    const MarkedRow* row = index.isValid() ? MarkedMessagesModel::shownAt(index) : nullptr;
    if (row == nullptr || event->button() != Qt::LeftButton) {
      QListView::mouseReleaseEvent(event);
      return;
    }
    // Copied before acting: unmarking can lead to rebuild, which replaces the model's rows and
    // could leave the pointer dangling.
    const MarkedRow mark = *row;
    const bool star = MarkedMessageDelegate::starRect(visualRect(index)).contains(event->position().toPoint());
    // The base handler is skipped for a left release on a row, so the view's own clicked signal is
    // not emitted for it. catchAll is there because exceptions must not escape into Qt's event
    // loop.
    event->accept();
    catchAll("marked row", [&] {
      if (star) {
        screen_.unmark(mark.chatId, mark.messageId);
      } else {
        screen_.tap(mark.chatId, mark.messageId);
      }
    });
  }

 private:
  MarkedMessagesScreen& screen_;
};

}  // namespace

// Chat 5 with ids "9,7" prints as 5:9,7.
std::ostream& operator<<(std::ostream& out, const MarkedBatchKey& key) {
  return out << key.chatId << ':' << key.ids.toStdString();
}

const Family<MarkedBatchKey, AsyncProvider<MarkedBatch>> markedBatchProvider("markedBatchProvider",
                                                                             [](const MarkedBatchKey& key) {
                                                                               // The key is captured by value because the returned
                                                                               // function outlives the reference it was made from.
                                                                               return [key](Ref ref) {
                                                                                 return loadBatch(std::move(ref), key);
                                                                               };
                                                                             },
                                                                             {.autoDispose = true});

// Needs two passes, because a chat's ids text is complete only after the last mark was seen. Marks
// (1,10), (2,20), (1,11) without a filter give chat 1 the text "10,11" and chat 2 "20"; the first
// and third rows then share one key and so one request.
std::vector<MarkedRow> markedRows(const std::vector<std::pair<std::int64_t, std::int64_t>>& marks,
                                  std::optional<std::int64_t> chatId) {
  std::vector<MarkedRow> rows;
  std::unordered_map<std::int64_t, QString> idsOf;
  for (const auto& [chat, message] : marks) {
    if (chatId && chat != *chatId) continue;
    QString& ids = idsOf[chat];
    if (!ids.isEmpty()) ids += QLatin1Char(',');
    ids += QString::number(message);
    // The values follow the field order of MarkedRow; ids stays empty until the second pass.
    rows.push_back({chatMessageRowId(ChatId(chat), MessageId(message)), chat, message, {}});
  }
  for (MarkedRow& row : rows) row.ids = idsOf[row.chatId];
  return rows;
}

MarkedMessageDelegate::MarkedMessageDelegate(const MarkedMessagesScreen& screen, QAbstractItemView* view)
    : PaintedDelegate(view), screen_(screen), avatars_(nullptr) {
  // The account is read when the screen is made: the painter's file cache follows it.
  std::shared_ptr<TelegramAccount> account;
  // Read from the container rather than from the screen, whose account_ is still null while its
  // constructor makes this delegate.
  try {
    account = screen.container().read(accountProvider);
  } catch (...) {
    account = nullptr;  // signed out under the page: it paints placeholders
  }
  avatars_ = new RowAvatarPainter(view, std::move(account), this);
}

// QRect::right() is the last pixel inside the rectangle, hence the + 1: a row 400 wide from 0 has
// right 399 and a star from 348 to 399. Painting, clicks and the tooltip share this rectangle and
// so agree.
QRect MarkedMessageDelegate::starRect(const QRect& row) {
  return QRect(row.right() + 1 - kStarWidth, row.top(), kStarWidth, row.height());
}

// Empty when there is no account or the chat is not known. Line breaks become spaces because the
// title is drawn on one line.
QString MarkedMessageDelegate::titleOf(const MarkedRow& row, const QWidget* context) const {
  TelegramAccount* account = screen_.account();
  const auto chat = account != nullptr ? account->chats.value(row.chatId) : nullptr;
  if (chat == nullptr) return {};
  QString title = chatTitle(*chat, TelegramAccountLookup(*account), stringsOf(context));
  title.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return title;
}

// The order of the checks matters: an id missing from a batch means deleted only once the batch
// has a value. Testing for the id first would have nothing to search while loading.
QString MarkedMessageDelegate::subtitleOf(const MarkedRow& row, const QWidget* context) const {
  const Strings strings = stringsOf(context);
  const auto batch = screen_.batch({row.chatId, row.ids});
  if (!batch || !batch->hasValue() || !batch->value()) return QStringLiteral("…");
  const auto found = batch->value()->find(row.messageId);
  if (found == batch->value()->end()) return strings.t(u"deleted_message");
  TelegramAccount* account = screen_.account();
  if (account == nullptr) return QStringLiteral("…");
  return messagePreview(*found->second, TelegramAccountLookup(*account), strings);
}

QSize MarkedMessageDelegate::measureRow(const QStyleOptionViewItem&, const QModelIndex&, int width,
                                        const Theme& theme) const {
  // Every row keeps room for two preview lines: a batch that arrives moves no row.
  const double height = kPad + std::ceil(QFontMetricsF(theme.font(kMarkedTitleSize, 600)).height()) + 2 +
                        2 * std::ceil(QFontMetricsF(theme.font(kMarkedPreviewSize)).height()) + kPad;
  // The avatar with its padding sets a floor of 46 + 20 = 66 pixels. The height must not depend on
  // the row, as the list uses uniform sizes and followBatches divides by it.
  return {width, static_cast<int>(std::max<double>(height, kAvatar + 2 * kPad))};
}

void MarkedMessageDelegate::paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                     const Theme& theme) const {
  const MarkedRow* row = MarkedMessagesModel::shownAt(index);
  TelegramAccount* account = screen_.account();
  // Returns before save(), so each save() is matched by the restore() at the end.
  if (row == nullptr || account == nullptr) return;
  QPainter& p = *painter;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  paintRowBackground(&p, option, theme);
  const QRect r = option.rect;
  const Strings strings = stringsOf(option.widget);
  const QRectF avatar(r.left() + kMarkedInset, r.top() + kPad, kAvatar, kAvatar);
  avatars_->paint(p, avatar,
                  chatAvatarData(account, account->chats.value(row->chatId).get(), kAvatar, true, option.widget), theme,
                  option.widget);

  const double left = r.left() + markedTextLeft();
  const QRect star = starRect(r);
  // In a row 400 wide, text gets 348 - 74 = 274 pixels; a very narrow row gives 0 instead of a
  // negative width.
  const double room = std::max(0.0, star.left() - left);
  const QFont titleFont = theme.font(kMarkedTitleSize, 600);
  const double titleHeight = std::ceil(QFontMetricsF(titleFont).height());
  const QString title = titleOf(*row, option.widget);
  p.setFont(titleFont);
  p.setPen(theme.text);
  p.drawText(QRectF(left, r.top() + kPad, room, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(titleFont).elidedText(title, Qt::ElideRight, room));
  const WrappedText subtitle =
      WrappedText::of(subtitleOf(*row, option.widget), theme.font(kMarkedPreviewSize), room, 2);
  subtitle.paint(p, QPointF(left, r.top() + kPad + titleHeight + 2), room, theme.secondaryText);
  // QRect::center() names a whole pixel, whose middle lies half a pixel further. Offsetting by
  // 11.5 rather than 12 centres the 24 pixel glyph there: for pixel 373 it spans 361.5 to 385.5.
  paintGlyph(p, MessageGlyph::StarFilled, QRectF(star.center().x() - 11.5, star.center().y() - 11.5, 24, 24),
             theme.scheme.primary);
  if (index.row() + 1 < index.model()->rowCount()) paintDivider(p, QRectF(r), theme.divider.color, left - r.left());
  p.restore();
}

// The event position and visualRect are both in viewport coordinates, so they compare directly.
// Returning true marks the tooltip as handled; elsewhere on the row the base class decides.
bool MarkedMessageDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
  if (event->type() == QEvent::ToolTip && view != nullptr && starRect(view->visualRect(index)).contains(event->pos())) {
    QToolTip::showText(event->globalPos(), plainToolTip(stringsOf(view).t(u"unmark_message")), view);
    return true;
  }
  return PaintedDelegate::helpEvent(event, view, option, index);
}

MarkedMessagesScreen::MarkedMessagesScreen(ProviderContainer& container, std::optional<std::int64_t> chatId,
                                           QWidget* parent)
    : QWidget(parent), container_(container), chatId_(chatId) {
  setObjectName(QStringLiteral("marked_messages"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  bar_ = new AppBar(QString(), this);
  column->addWidget(bar_);
  auto* body = new QWidget(this);
  body_ = new QStackedLayout(body);
  empty_ = newBodyMessage(body, QStringLiteral("marked_empty"), kEmptyMargin);
  list_ = new MarkedList(body, *this);
  list_->setObjectName(QStringLiteral("marked_list"));
  setUpMessageList(list_);
  // Holds because measureRow ignores the row's content.
  list_->setUniformItemSizes(true);
  model_ = new MarkedMessagesModel(*container.read(clockProvider), this);
  delegate_ = new MarkedMessageDelegate(*this, list_);
  list_->setModel(model_);
  list_->setItemDelegate(delegate_);
  body_->addWidget(empty_);
  body_->addWidget(list_);
  column->addWidget(body, 1);

  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this,
          [this] { catchAll("marked scroll", [this] { followBatches(); }); });
  followTexts(this, [this] {
    const Strings strings = stringsOf(this);
    bar_->setTitle(strings.t(u"marked_messages"));
    empty_->setText(strings.t(u"marked_empty"));
    list_->viewport()->update();
  });
  // Set up after the widgets and the model, which its callback uses through rebuild.
  new ViewWatch(this, container_, [this](ViewWatch& w) {
    try {
      // Must be set before rebuild, since followBatches subscribes to nothing while account_ is
      // null and the delegate then paints no rows.
      account_ = w.watch(accountProvider);
    } catch (...) {
      account_ = nullptr;
    }
    rebuild(w.watch(markedMessagesProvider));
  });
}

MarkedMessagesScreen::~MarkedMessagesScreen() = default;

void MarkedMessagesScreen::rebuild(const std::vector<std::pair<std::int64_t, std::int64_t>>& marks) {
  model_->setRows(markedRows(marks, chatId_));
  // The casts give both branches a common type, which the conditional operator needs for two
  // unrelated widget classes.
  body_->setCurrentWidget(model_->rowCount() > 0 ? static_cast<QWidget*>(list_) : static_cast<QWidget*>(empty_));
  followBatches();
}

// Safe to repeat at any scroll position: a batch already followed keeps its subscription and only
// gets a new pass number, so it is not asked for again.
void MarkedMessagesScreen::followBatches() {
  ++pass_;
  std::set<MarkedBatchKey> built;
  std::set<MarkedBatchKey> current;
  const int rows = model_->rowCount();
  for (const MarkedRow& row : model_->rows()) current.insert({row.chatId, row.ids});
  if (rows > 0 && account_ != nullptr) {
    // Rows are as high as each other: the built ones follow from the scroll position.
    const int rowHeight = std::max(1, list_->sizeHintForRow(0));
    // With rows of 66, a scroll value of 1000 and a viewport of 600, the reach is 600 to 2000,
    // which is rows 9 to 30. At the very top the start is negative and is clamped to row 0. A
    // viewport without height yet counts as one row high.
    const int value = list_->verticalScrollBar()->value();
    const int top = value - kLookAhead;
    const int bottom = value + std::max(list_->viewport()->height(), rowHeight) + kLookAhead;
    const int first = std::clamp(top / rowHeight, 0, rows - 1);
    const int last = std::clamp(bottom / rowHeight, 0, rows - 1);
    for (int i = first; i <= last; ++i) {
      const MarkedRow& row = model_->rowAt(i);
      built.insert({row.chatId, row.ids});
    }
  }
  for (const MarkedBatchKey& key : built) {
    auto found = batches_.find(key);
    if (found == batches_.end()) {
      Watched watched;
      // The callback only repaints; the painted row reads the new value through batch().
      watched.subscription = container_.listen(markedBatchProvider(key),
                                               [this](const auto&, const auto&) { list_->viewport()->update(); });
      found = batches_.emplace(key, std::move(watched)).first;
    }
    found->second.builtAt = pass_;
  }
  // Of the batches no built row uses, keys no row holds any longer go at once; of the others
  // the most recently built stay, up to kKeptBatches in all.
  std::vector<std::pair<std::uint64_t, MarkedBatchKey>> idle;
  // The loop header has no increment because erase already returns the next entry.
  for (auto it = batches_.begin(); it != batches_.end();) {
    if (built.contains(it->first)) {
      ++it;
    } else if (!current.contains(it->first)) {
      it = batches_.erase(it);
    } else {
      idle.emplace_back(it->second.builtAt, it->first);
      ++it;
    }
  }
  // Tested before subtracting because the sizes are unsigned and would wrap. Ten built batches
  // leave room for 54 idle ones; with 64 or more built no idle one stays, yet built ones are not
  // evicted.
  const std::size_t room = built.size() >= kKeptBatches ? 0 : kKeptBatches - built.size();
  if (idle.size() > room) {
    // Sorted with the latest pass first, so the erased tail holds those built longest ago: 60 idle
    // with room for 54 loses the last six.
    std::sort(idle.begin(), idle.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = room; i < idle.size(); ++i) batches_.erase(idle[i].second);
  }
}

std::set<MarkedBatchKey> MarkedMessagesScreen::watchedBatches() const {
  std::set<MarkedBatchKey> out;
  for (const auto& entry : batches_) out.insert(entry.first);
  return out;
}

// The check keeps painting from reading a provider that followBatches has not subscribed to.
std::optional<AsyncValue<MarkedBatch>> MarkedMessagesScreen::batch(const MarkedBatchKey& key) const {
  if (!batches_.contains(key)) return std::nullopt;
  return container_.read(markedBatchProvider(key));
}

QString MarkedMessagesScreen::emptyText() const {
  return body_->currentWidget() == empty_ ? empty_->text() : QString();
}

void MarkedMessagesScreen::tap(std::int64_t chatId, std::int64_t messageId) {
  if (chatId_) {
    // std::any needs the exact type back, and std::int64_t and qint64 are different types on some
    // platforms, such as 64-bit Linux, so the cast fixes which one the receiver must ask for.
    Navigator::close(this, std::any(static_cast<qint64>(messageId)));
    return;
  }
  openChat(this, ChatId(chatId), MessageId(messageId));
}

// Does not touch the rows itself: the watch on markedMessagesProvider set up in the constructor
// calls rebuild with the changed marks.
void MarkedMessagesScreen::unmark(std::int64_t chatId, std::int64_t messageId) {
  container_.notifier(markedMessagesProvider).toggle(chatId, messageId);
}

void MarkedMessagesScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A taller viewport can reach more rows without moving the scroll bar, so its valueChanged
  // signal alone would miss them.
  followBatches();
}

}  // namespace norvel
