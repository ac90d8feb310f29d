/*
 * Two screens over an account's saved messages, which are grouped into topics. The first gathers
 * topics from update events into a map, rebuilds its rows from that map, and has a menu to pin,
 * order, clear and delete. Opening a row pushes the second, which lists one page of the topic's
 * messages, filtered by a search text or a tag. A picked message id travels back by closing: the
 * messages screen closes with it, then the topics screen closes with the same id. Requests run as
 * coroutines that check the screen is still shown before they touch its members again.
 */
#include "app/features/chat/saved_topics_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/formatters/message_formatters.h"
#include "app/core/formatters/value_formatters.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/chat/chat_menu.h"
#include "app/features/chat/message_glyphs.h"
#include "app/features/chat/topic_menu.h"
#include "app/features/chat/topic_screen_parts.h"
#include "app/routes/chat.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/avatar.h"
#include "app/widgets/avatar_pictures.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/destinations.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/label.h"
#include "app/widgets/list_model_base.h"
#include "app/widgets/navigator.h"
#include "app/widgets/painted_delegate.h"
#include "app/widgets/sheet_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QAction>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace norvel {

using namespace td_api;

namespace {

// The row's margins of 6 above and below leave 36 of this height for the chips.
constexpr int kChipRowHeight = 48;

// The serialized reaction serves as its identity, so two separate objects for the same reaction
// compare equal. That matters once loadTags() has replaced tags_ while selectedTag_ still holds an
// object from the earlier list. A null tag gives an empty key.
std::string tagKey(const ReactionType* tag) { return tag ? tag->toJson().dump() : std::string(); }

}  // namespace

// The title follows the topic's type: the chat's name, a fixed text for hidden authors, and the
// notes title for whatever remains. A chat that the account does not know gives an empty string,
// so callers must cope with an empty title.
QString savedTopicTitle(const SavedMessagesTopic& topic, const TelegramAccount& account, const Strings& strings) {
  if (const auto* fromChat = td_api::as<SavedMessagesTopicTypeSavedFromChat>(topic.type.get())) {
    const auto chat = account.chats.value(fromChat->chatId);
    return chat ? chatTitle(*chat, TelegramAccountLookup(account), strings) : QString();
  }
  if (td_api::is<SavedMessagesTopicTypeAuthorHidden>(topic.type.get())) {
    return strings.t(u"saved_author_hidden");
  }
  return strings.t(u"saved_my_notes");
}

// ---- The topics list ----

using SavedTopicRow = TopicListRow<SavedMessagesTopic>;

class SavedTopicsScreen::TopicModel final : public BuiltRowModel<SavedTopicRow> {
 public:
  using BuiltRowModel::BuiltRowModel;
};

class SavedTopicsScreen::TopicDelegate final : public TopicRowDelegate<SavedMessagesTopic> {
 public:
  // Dereferences the screen's model, so the screen has to create model_ before it creates this
  // delegate.
  TopicDelegate(const SavedTopicsScreen& screen, QListView* view)
      : TopicRowDelegate(view, kRowHeight, *screen.model_, screen.account_) {}

 protected:
  void paintTopic(QPainter& p, const QStyleOptionViewItem& option, const SavedTopicRow& row, TelegramAccount& account,
                  const Theme& theme) const override {
    const SavedMessagesTopic& topic = *row.topic;
    const QRectF r = option.rect;
    const Strings strings = stringsOf(option.widget);
    const QString title = savedTopicTitle(topic, account, strings);

    const QRectF avatar = topicRowAvatarBox(r);
    // Only a topic saved from a chat has a picture to show; the other types get a colored disc
    // with a glyph.
    if (const auto* fromChat = td_api::as<SavedMessagesTopicTypeSavedFromChat>(topic.type.get())) {
      Avatar::Data data;
      data.seed = fromChat->chatId;
      data.name = title;
      data.size = topic_row::kAvatarSize;
      // With an unknown chat or one without a photo, the avatar data carries just the id as seed,
      // the name and the size.
      if (const auto chat = account.chats.value(fromChat->chatId); chat && chat->photo) {
        data.photo = chat->photo->small;
        data.minithumbnail = chat->photo->minithumbnail;
      }
      const double dpr = option.widget ? option.widget->devicePixelRatioF() : 1.0;
      paintRowAvatar(p, avatar, data, account, pictures(), theme, dpr);
    } else {
      const bool hidden = td_api::is<SavedMessagesTopicTypeAuthorHidden>(topic.type.get());
      p.setPen(Qt::NoPen);
      p.setBrush(hidden ? theme.scheme.secondaryContainer : theme.scheme.primary);
      p.drawEllipse(avatar);
      paintGlyph(p, hidden ? topic_glyph::PersonOff : topic_glyph::Bookmark, avatar.adjusted(11, 11, -11, -11),
                 hidden ? theme.scheme.onSecondaryContainer : theme.scheme.onPrimary);
    }

    const double left = r.left() + topic_row::kTextLeft;
    double right = r.right() - topic_row::kInset;
    // What paintRowTime() returns, plus a gap of 8, comes off the right edge, so the name below is
    // measured against the room that is left. Without a last message the name may run to the
    // inset.
    if (topic.lastMessage) right -= paintRowTime(p, r, right, topic.lastMessage->date, strings, account, theme) + 8;
    const QFont nameFont = theme.font(16, 600);
    const QFontMetricsF nameMetrics(nameFont);
    // Room for the pin glyph of 16 and a gap of 4. It is reserved before the name is cut: with 200
    // between left and right, a pinned topic's name gets 180.
    const double pinRoom = topic.isPinned ? 16 + 4 : 0;
    const QString name = nameMetrics.elidedText(oneLine(title), Qt::ElideRight, std::max(0.0, right - left - pinRoom));
    p.setFont(nameFont);
    p.setPen(theme.text);
    p.drawText(QRectF(left, r.top() + 12, right - left, 22), Qt::AlignLeft | Qt::AlignVCenter, name);
    if (topic.isPinned) {
      // Placed by the measured width of the name after cutting, so the pin follows a short name
      // directly and still fits behind a long one.
      paintGlyph(p, MessageGlyph::PushPin, QRectF(left + nameMetrics.horizontalAdvance(name) + 4, r.top() + 15, 16, 16),
                 theme.hint);
    }
    if (topic.lastMessage) {
      // The preview runs to the row's own inset rather than to the edge that was narrowed for the
      // time.
      paintRowPreview(p, QRectF(left, r.top() + 38, r.right() - topic_row::kInset - left, 22),
                      messagePreview(*topic.lastMessage, TelegramAccountLookup(account), strings), theme);
    }
  }
};

// Builds the page in an order that matters: the model before the delegate that refers to it, and
// the event subscription before load() starts the requests.
SavedTopicsScreen::SavedTopicsScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container), account_(topicPageAccount(container)) {
  setObjectName(QStringLiteral("saved_topics"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* bar = new AppBar(QString(), this);
  column->addWidget(bar);
  const TopicPageBody body = makeTopicPageBody(this, QStringLiteral("saved_topic_rows"));
  body_ = body;
  empty_ = body.empty;
  // The callback reads topics_ at every rebuild, so changing the map and requesting a rebuild is
  // all it takes to change the list.
  model_ = new TopicModel([this] { return listedTopicRows<SavedMessagesTopic>(topics_); },
                          *container_.read(clockProvider), this);
  view_ = body.list;
  body.showRows(model_, new TopicDelegate(*this, view_));
  column->addWidget(body.box, 1);
  connect(view_, &QListView::clicked, this, [this](const QModelIndex& index) {
    catchAll("saved topic open", [this, index] {
      // The row is checked against the present count, as the model may have shrunk. The coroutine
      // gets the topic's id and not the row number, which could mean another topic after a
      // rebuild.
      if (index.row() < model_->rowCount()) spawn(open(model_->rowAt(index.row()).id), "saved topic");
    });
  });
  connect(view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    catchAll("saved topic menu", [this, at] {
      // A click below the last row gives an invalid index and opens no menu.
      const QModelIndex index = view_->indexAt(at);
      if (index.isValid() && index.row() < model_->rowCount())
        spawn(showMenu(model_->rowAt(index.row()).id), "saved topic menu");
    });
  });
  connect(model_, &ListModelBase::rebuilt, this, [this] { updateBody(); });
  followTexts(this, [this, bar] {
    const Strings strings = stringsOf(this);
    bar->setTitle(strings.t(u"saved_by_chat"));
    empty_->setText(strings.t(u"nothing_here"));
    // The delegate reads its strings while painting, so a repaint is enough and the rows need no
    // rebuild.
    view_->viewport()->update();
  });
  if (account_) {
    // Subscribed before the loading starts: the topics arrive only as updates.
    events_ = account_->messageEvents().listen(this, [this](const TelegramAccount::UpdatePtr& update) {
      const auto* changed = td_api::as<UpdateSavedMessagesTopic>(update.get());
      if (changed == nullptr || !changed->topic || !isStillShown(this)) return;
      // Adds a new topic or replaces the known one with the same id, so repeated updates leave a
      // single entry per topic. Coroutines that hold the former object keep it alive through their
      // own shared pointer.
      topics_[changed->topic->id] = changed->topic;
      // Only asks for a rebuild; the rebuilt signal then brings updateBody(). Code that needs
      // current rows right away calls rebuildNow().
      model_->requestRebuild();
    });
  }
  updateBody();
  spawn(load(), "saved topics load");
}

SavedTopicsScreen::~SavedTopicsScreen() = default;

int SavedTopicsScreen::rebuilds() const { return model_->rebuilds(); }

std::vector<std::int64_t> SavedTopicsScreen::shownTopics() const {
  // Carries out a rebuild that may still be pending, so the ids returned match topics_.
  model_->rebuildNow();
  std::vector<std::int64_t> out;
  for (const SavedTopicRow& row : model_->rows()) out.push_back(row.id);
  return out;
}

void SavedTopicsScreen::updateBody() { body_.showState(model_->rowCount() > 0, loading_); }

// The awaited result is ignored, because the topics themselves come in through the event listener.
// This coroutine only keeps asking, at most kMaxLoads times, and then ends the loading state.
QCoro::Task<void> SavedTopicsScreen::load() {
  QPointer<QWidget> self(this);
  if (!account_) co_return;
  // Held in the coroutine's own frame, so the account outlives the wait even if the screen does
  // not.
  std::shared_ptr<TelegramAccount> account = account_;
  auto loading = sendUntilFailure(account, LoadSavedMessagesTopics(kLoadLimit), kMaxLoads);
  co_await loading;
  // Has to come before loading_ is written: the screen may have been destroyed while the requests
  // ran.
  if (!isStillShown(self)) co_return;
  loading_ = false;
  updateBody();
}

QCoro::Task<void> SavedTopicsScreen::open(std::int64_t topicId) {
  QPointer<QWidget> self(this);
  // The topic may have left the map since the row was drawn, so a missing id is normal and simply
  // opens nothing.
  const auto found = topics_.find(topicId);
  Navigator* navigator = Navigator::of(this);
  if (found == topics_.end() || !account_ || navigator == nullptr) co_return;
  const QString title = savedTopicTitle(*found->second, *account_, stringsOf(this));
  // The new screen shares this topic object. A later update puts another object into the map and
  // leaves the one in use there unchanged.
  auto showing = navigator->push<qint64>(new SavedTopicMessagesScreen(container_, found->second, title));
  const std::optional<qint64> chosen = co_await showing;
  // Leaving the messages without a pick gives no value, and the topics list stays open.
  if (!chosen || !isStillShown(self)) co_return;
  Navigator::close(this, std::any(*chosen));
}

QCoro::Task<void> SavedTopicsScreen::showMenu(std::int64_t topicId) {
  QPointer<QWidget> self(this);
  const auto found = topics_.find(topicId);
  if (found == topics_.end() || !account_) co_return;
  // Keeps the topic that the menu was built from, as its map entry can be replaced or erased while
  // the sheet is open. The pin action thus does the opposite of the state at opening, which is
  // what its label promised.
  const std::shared_ptr<const SavedMessagesTopic> topic = found->second;
  std::shared_ptr<TelegramAccount> account = account_;
  const Strings strings = stringsOf(this);
  auto* sheet = new SheetColumn(QStringLiteral("saved_topic_menu"));
  sheet->addRow(MessageGlyph::PushPin, strings.t(topic->isPinned ? u"unpin" : u"pin"), QStringLiteral("pin"))
      ->setObjectName(QStringLiteral("pin"));
  // Ordering concerns the pinned topics only, so the row is offered just for one of them.
  if (topic->isPinned) {
    sheet->addRow(topic_glyph::DragHandle, strings.t(u"pinned_reorder"), QStringLiteral("order"))
        ->setObjectName(QStringLiteral("order"));
  }
  sheet->addRow(MessageGlyph::DateRange, strings.t(u"clear_by_date"), QStringLiteral("by_date"))
      ->setObjectName(QStringLiteral("by_date"));
  SheetRow* remove = sheet->addRow(MessageGlyph::DeleteOutline, strings.t(u"delete"), QStringLiteral("delete"));
  remove->setObjectName(QStringLiteral("delete"));
  remove->setInk(SheetRow::Ink::Error);
  auto showing = showBottomSheet<QString>(this, sheet);
  const std::optional<QString> action = co_await showing;
  if (!action || !isStillShown(self)) co_return;
  const QString title = savedTopicTitle(*topic, *account, strings);
  if (*action == u"pin") {
    // The lambda captures by reference, which holds because the task is awaited here, while this
    // coroutine's frame still exists.
    auto pinning =
        guard(this, [&] { return account->send(ToggleSavedMessagesTopicIsPinned(topicId, !topic->isPinned)); });
    co_await pinning;
  } else if (*action == u"order") {
    auto ordering = reorderPinned();
    co_await ordering;
  } else if (*action == u"by_date") {
    auto asking = askClearRange(this, title);
    const auto range = co_await asking;
    // A dismissed range dialog gives no value, and nothing is deleted.
    if (!range || !isStillShown(self)) co_return;
    const std::int64_t minDate = range->first;
    const std::int64_t maxDate = range->second;
    auto clearing =
        guard(this, [&] { return account->send(DeleteSavedMessagesTopicMessagesByDate(topicId, minDate, maxDate)); });
    co_await clearing;
  } else if (*action == u"delete") {
    ConfirmOptions options;
    options.message = strings.t(u"saved_topic_delete_hint");
    options.destructive = true;
    auto asking = confirm(this, title, options);
    if (!co_await asking || !isStillShown(self)) co_return;
    auto deleting = guard(this, [&] { return account->send(DeleteSavedMessagesTopicHistory(topicId)); });
    const auto deleted = co_await deleting;
    // A failed deletion leaves the topic in the list.
    if (!deleted || !isStillShown(self)) co_return;
    // Gone at once: TDLib's update may come later.
    topics_.erase(topicId);
    // The rebuild is requested and run in one go, so the row is gone before updateBody() picks the
    // state. Deleting the last topic therefore shows the empty text at once.
    model_->requestRebuild();
    model_->rebuildNow();
    updateBody();
  }
}

QCoro::Task<void> SavedTopicsScreen::reorderPinned() {
  if (!account_) co_return;
  std::vector<std::shared_ptr<const SavedMessagesTopic>> pinned;
  for (const auto& [id, topic] : topics_) {
    // A pinned topic whose order is 0 is left out, so its id is not in the list handed to the
    // sheet either.
    if (topic && topic->isPinned && topic->order != 0) pinned.push_back(topic);
  }
  // Highest order first: orders 30, 10, 20 come out as 30, 20, 10. Equal orders keep the sequence
  // in which the map gave them.
  std::stable_sort(pinned.begin(), pinned.end(), [](const auto& a, const auto& b) { return a->order > b->order; });
  const Strings strings = stringsOf(this);
  PinnedTopicOrderModel::Rows rows;
  for (const auto& topic : pinned) rows.emplace_back(topic->id, savedTopicTitle(*topic, *account_, strings));
  QPointer<QWidget> self(this);
  std::shared_ptr<TelegramAccount> account = account_;
  // The callback holds a QPointer and a shared account instead of the raw screen pointer, as it
  // may outlast the screen.
  auto showing = showPinnedOrderSheet(this, std::move(rows), [self, account](const std::vector<std::int64_t>& ids) {
    // The ids are copied into the request's lambda, since the reference is only good during the
    // callback while the spawned task can run longer.
    spawn(guard(self, [account, ids] { return account->send(SetPinnedSavedMessagesTopics(ids)); }),
          "saved pinned order");
  });
  co_await showing;
}

// ---- The messages of a topic ----

struct SavedMessageRow {
  std::int64_t id = 0;
  SavedTopicMessagesScreen::MessagePtr message;
  // Compares the id and the message pointer, so a new object under an old id counts as a changed
  // row.
  bool operator==(const SavedMessageRow&) const = default;
};

class SavedTopicMessagesScreen::MessageModel final : public BuiltRowModel<SavedMessageRow> {
 public:
  using BuiltRowModel::BuiltRowModel;
};

// A message row: its preview on up to three lines and the time at the end.
class SavedTopicMessagesScreen::MessageDelegate final : public PaintedDelegate {
 public:
  MessageDelegate(const SavedTopicMessagesScreen& screen, QObject* parent) : PaintedDelegate(parent), screen_(screen) {}

  // Takes the message object's address as the key for the row's size: a message replaced by
  // another object gets a new key, while one that only moves to another row keeps its own. An
  // index outside the model gives 0.
  std::uint64_t sizeKey(const QModelIndex& index) const override {
    if (index.row() < 0 || index.row() >= screen_.model_->rowCount()) return 0;
    return reinterpret_cast<std::uintptr_t>(screen_.model_->rowAt(index.row()).message.get());
  }

 protected:
  // Height is the laid-out text plus 12 above and 12 below: a text 36.5 high gives 37 + 24 = 61.
  // The rectangle passed on may have no height, because layoutOf() reads only its left, right and
  // top.
  QSize measureRow(const QStyleOptionViewItem& option, const QModelIndex& index, int width,
                   const Theme& theme) const override {
    const Layout layout = layoutOf(option, index, QRectF(0, 0, width, 0), theme);
    return {width, static_cast<int>(std::ceil(layout.text.height())) + 24};
  }

  // Uses the same layoutOf() as the measuring, so the line breaks agree with the height the row
  // was given.
  void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override {
    const Layout layout = layoutOf(option, index, option.rect, theme);
    // No text means no painting at all, background included. This covers an index outside the
    // model and a screen without an account.
    if (layout.lines.isEmpty()) return;
    QPainter& p = *painter;
    p.save();
    paintRowBackground(&p, option, theme);
    p.setFont(theme.font(15));
    p.setPen(theme.text);
    p.drawText(layout.text, Qt::AlignLeft | Qt::AlignTop, layout.lines);
    p.setFont(theme.font(12));
    p.setPen(theme.hint);
    p.drawText(layout.time, Qt::AlignRight | Qt::AlignTop, layout.timeText);
    const QRectF r = option.rect;
    // The last row gets no divider.
    if (index.row() + 1 < screen_.model_->rowCount()) {
      p.fillRect(QRectF(r.left() + topic_row::kInset, r.bottom(), r.width() - topic_row::kInset, 1),
                 theme.divider.color);
    }
    p.restore();
  }

 private:
  struct Layout {
    // The chosen lines joined with newlines. It stays empty when there is no row to lay out, which
    // paintRow() tests for.
    QString lines;
    QRectF text;
    QString timeText;
    QRectF time;
  };

  // The preview cut to three lines at the width left of the time.
  Layout layoutOf(const QStyleOptionViewItem& option, const QModelIndex& index, const QRectF& r,
                  const Theme& theme) const {
    Layout out;
    if (index.row() < 0 || index.row() >= screen_.model_->rowCount() || !screen_.account_) return out;
    const Message& message = *screen_.model_->rowAt(index.row()).message;
    const Strings strings = stringsOf(option.widget);
    out.timeText = formatChatTime(message.date, strings.languageCode(), screen_.account_->clock());
    const double timeWidth = QFontMetricsF(theme.font(12)).horizontalAdvance(out.timeText);
    out.time = QRectF(r.right() - topic_row::kInset - timeWidth, r.top() + 12, timeWidth, 18);
    // The text ends 12 before the time. With an inset of 16, a row 400 wide and a time 50 wide,
    // the time starts at 334 and the text gets 334 - 12 - 16 = 306. The minimum of 40 keeps the
    // line breaking workable in a very narrow view.
    const double width = std::max(40.0, out.time.left() - 12 - (r.left() + topic_row::kInset));
    QString preview = messagePreview(message, TelegramAccountLookup(*screen_.account_), strings);
    // Line breaks of the text stay line breaks of the layout.
    preview.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const QFont font = theme.font(15);
    QTextLayout text(preview, font);
    text.beginLayout();
    QStringList lines;
    double height = 0;
    for (int n = 0; n < 3; ++n) {
      QTextLine line = text.createLine();
      // The text ran out before the third line.
      if (!line.isValid()) break;
      line.setLineWidth(width);
      QString part = preview.mid(line.textStart(), line.textLength());
      // Text remains after the third line, so that line is made from everything that follows its
      // start and is then cut. If the lines start at 0, 40 and 80 in a text of 200, characters 80
      // to 199 are joined with spaces and elided, which puts the ellipsis near the edge instead of
      // at a word break.
      if (n == 2 && line.textStart() + line.textLength() < preview.size()) {
        part = QFontMetricsF(font).elidedText(
            preview.mid(line.textStart()).replace(QChar::LineSeparator, QLatin1Char(' ')), Qt::ElideRight, width);
      }
      // A separator that ended the line is part of its slice; left in, it would add a second break
      // next to the newline used for joining.
      part.remove(QChar::LineSeparator);
      lines.append(part);
      height += line.height();
    }
    text.endLayout();
    out.lines = lines.join(QLatin1Char('\n'));
    // At least one line of the font is counted, so a message with an empty preview still gets a
    // row of normal height.
    out.text =
        QRectF(r.left() + topic_row::kInset, r.top() + 12, width, std::max(height, QFontMetricsF(font).height()));
    return out;
  }

  const SavedTopicMessagesScreen& screen_;
};

// The topic must not be null: its id goes into the object name and into the requests. The body
// reads topic_, since the parameter has been moved from by then.
SavedTopicMessagesScreen::SavedTopicMessagesScreen(ProviderContainer& container,
                                                   std::shared_ptr<const SavedMessagesTopic> topic, QString title,
                                                   QWidget* parent)
    : QWidget(parent), container_(container), account_(topicPageAccount(container)), topic_(std::move(topic)) {
  setObjectName(QStringLiteral("saved_topic_%1").arg(topic_->id));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* bar = new AppBar(title, this);
  auto* calendar = new QToolButton(bar);
  calendar->setObjectName(QStringLiteral("go_to_date"));
  calendar->setAutoRaise(true);
  calendar->setIconSize(QSize(24, 24));
  calendar->setFixedSize(40, 40);
  connect(calendar, &QToolButton::clicked, this, [this] { spawn(goToDate(), "saved go to date"); });
  bar->addAction(calendar);
  column->addWidget(bar);

  auto* searchRow = new QWidget(this);
  auto* searchLayout = new QHBoxLayout(searchRow);
  searchLayout->setContentsMargins(12, 8, 12, 4);
  search_ = new QLineEdit(searchRow);
  search_->setObjectName(QStringLiteral("saved_search"));
  search_->setClearButtonEnabled(true);
  search_->setMinimumHeight(40);
  searchLayout->addWidget(search_);
  column->addWidget(searchRow);
  QAction* searchIcon = search_->addAction(QIcon(), QLineEdit::LeadingPosition);
  // The search runs on Enter and not at each keystroke, so typing sends no requests.
  connect(search_, &QLineEdit::returnPressed, this,
          [this] { catchAll("saved search", [this] { setQuery(search_->text()); }); });

  auto* chipScroll = new QScrollArea(this);
  chipScroll->setObjectName(QStringLiteral("saved_tags"));
  chipScroll->setFrameShape(QFrame::NoFrame);
  chipScroll->setFixedHeight(kChipRowHeight);
  chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Wheel events reach the viewport and not the scroll area itself, so the filter is installed
  // there.
  chipScroll->viewport()->installEventFilter(this);
  chipScroll_ = chipScroll;
  chipScroll->setWidgetResizable(true);
  chips_ = new QWidget;
  chipRow_ = new QHBoxLayout(chips_);
  chipRow_->setContentsMargins(12, 6, 12, 6);
  chipRow_->setSpacing(8);
  // The stretch stays last and pushes the chips to the left; updateChips() inserts its buttons
  // ahead of it.
  chipRow_->addStretch(1);
  chipScroll->setWidget(chips_);
  // setWidget() turns on the background fill of its widget, so switching it off has to come
  // afterwards.
  chips_->setAutoFillBackground(false);
  chipScroll->viewport()->setAutoFillBackground(false);
  // Stays hidden until updateChips() finds tags, so a topic without them loses no height to an
  // empty row.
  chipScroll->hide();
  column->addWidget(chipScroll);

  const TopicPageBody body = makeTopicPageBody(this, QStringLiteral("saved_message_rows"));
  body_ = body;
  empty_ = body.empty;
  model_ = new MessageModel(
      [this] {
        std::vector<SavedMessageRow> rows;
        // An unset messages_ means that no load has finished yet, which is different from a
        // finished load with no messages.
        if (messages_) {
          for (const auto& message : *messages_) rows.push_back({message->id, message});
        }
        return rows;
      },
      *container_.read(clockProvider), this);
  view_ = body.list;
  view_->setModel(model_);
  view_->setItemDelegate(new MessageDelegate(*this, view_));
  column->addWidget(body.box, 1);
  connect(view_, &QListView::clicked, this, [this](const QModelIndex& index) {
    catchAll("saved message", [this, index] {
      if (index.row() < model_->rowCount()) choose(model_->rowAt(index.row()).id);
    });
  });
  connect(model_, &ListModelBase::rebuilt, this, [this] { updateBody(); });
  followTexts(this, [this, calendar, searchIcon] {
    const Strings strings = stringsOf(this);
    calendar->setToolTip(plainToolTip(strings.t(u"go_to_date")));
    // The icons are pixmaps drawn in a theme color, so they have to be made anew here and do not
    // adapt by themselves.
    calendar->setIcon(QIcon(glyphPixmap(MessageGlyph::CalendarMonth, onAppBar(themeOf(this)), 24)));
    search_->setPlaceholderText(strings.t(u"search"));
    searchIcon->setIcon(QIcon(glyphPixmap(MessageGlyph::Search, themeOf(this).hint, 20)));
    empty_->setText(strings.t(u"nothing_here"));
  });
  updateBody();
  // Tags and messages load independently, so a failure of the tags leaves the message list
  // working.
  spawn(loadTags(), "saved tags");
  spawn(load(), "saved messages");
}

SavedTopicMessagesScreen::~SavedTopicMessagesScreen() = default;

bool SavedTopicMessagesScreen::eventFilter(QObject* watched, QEvent* event) {
  // The chip row scrolls sideways under the wheel too: it has no bar of its own to take room.
  if (chipScroll_ != nullptr && watched == chipScroll_->viewport() && event->type() == QEvent::Wheel) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    // A sideways movement wins; otherwise the ordinary wheel is used. One notch toward the user,
    // -120, moves the bar by 60 to the right, and the scroll bar itself limits the value to its
    // range.
    const int delta = wheel->angleDelta().x() != 0 ? wheel->angleDelta().x() : wheel->angleDelta().y();
    QScrollBar* bar = chipScroll_->horizontalScrollBar();
    bar->setValue(bar->value() - delta / 2);
    // Marks the event as handled, so the scroll area does not process the same wheel step again.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

QToolButton* SavedTopicMessagesScreen::chip(int index) const {
  if (index < 0 || index >= static_cast<int>(chipButtons_.size())) return nullptr;
  return chipButtons_[static_cast<std::size_t>(index)];
}

// Three states result: unset messages show loading, an empty list shows the empty text, and
// anything else shows the rows.
void SavedTopicMessagesScreen::updateBody() { body_.showState(messages_ && !messages_->empty(), !messages_); }

// Joins the reaction, the label if there is one, and the count on request: a tag labeled "work"
// with count 3 that is not an emoji reads "⭐ work 3". Without the count, trimming removes the
// space left at the end.
QString SavedTopicMessagesScreen::chipLabel(const SavedMessagesTag& tag, bool withCount) const {
  QString out = QStringLiteral("⭐");
  if (const auto* emoji = td_api::as<ReactionTypeEmoji>(tag.tag.get())) out = QString::fromStdString(emoji->emoji);
  out += QLatin1Char(' ');
  if (!tag.label.empty()) out += QString::fromStdString(tag.label) + QLatin1Char(' ');
  if (withCount) out += QString::number(tag.count);
  return out.trimmed();
}

void SavedTopicMessagesScreen::updateChips() {
  // The old buttons are released later and not on the spot, because a rebuild can follow from an
  // action begun on one of them. Until then they remain in the layout.
  for (QToolButton* button : chipButtons_) button->deleteLater();
  chipButtons_.clear();
  for (std::size_t i = 0; i < tags_.size(); ++i) {
    auto* chip = new QToolButton(chips_);
    chip->setObjectName(QStringLiteral("tag_%1").arg(i));
    chip->setCheckable(true);
    // Compared by key and not by pointer, so the chosen tag stays checked after the tags were
    // loaded again.
    chip->setChecked(selectedTag_ && tagKey(selectedTag_.get()) == tagKey(tags_[i]->tag.get()));
    chip->setText(chipLabel(*tags_[i], true));
    chip->setCursor(Qt::PointingHandCursor);
    chip->setContextMenuPolicy(Qt::CustomContextMenu);
    setLook(chip, Look::OutlinedButton);
    const int index = static_cast<int>(i);
    connect(chip, &QToolButton::clicked, this,
            [this, index] { catchAll("saved tag", [this, index] { toggleTag(index); }); });
    // The desktop's long press: the context menu.
    connect(chip, &QWidget::customContextMenuRequested, this, [this, index] { spawn(renameTag(index), "rename tag"); });
    // Inserting at i keeps the order of tags_ and places the new chips before old ones still
    // awaiting deletion and before the stretch.
    chipRow_->insertWidget(static_cast<int>(i), chip);
    chipButtons_.push_back(chip);
  }
  chipScroll_->setVisible(!tags_.empty());
}

// Replaces only the text; a selected tag stays in force, and both go into the next search.
void SavedTopicMessagesScreen::setQuery(const QString& text) {
  query_ = text.trimmed();
  spawn(load(), "saved search");
}

void SavedTopicMessagesScreen::toggleTag(int index) {
  if (index < 0 || index >= static_cast<int>(tags_.size())) return;
  const auto& tag = tags_[static_cast<std::size_t>(index)]->tag;
  // Pressing the selected tag clears the filter, while pressing another one replaces it, so one
  // tag at most is selected.
  selectedTag_ = selectedTag_ && tagKey(selectedTag_.get()) == tagKey(tag.get()) ? nullptr : tag;
  // A checkable button flips itself when clicked, so each chip is set again from selectedTag_. The
  // shared index relies on chipButtons_ and tags_ having the same length, which loadTags() keeps
  // by calling updateChips() right after it changes the tags.
  for (std::size_t i = 0; i < chipButtons_.size(); ++i) {
    chipButtons_[i]->setChecked(selectedTag_ && tagKey(selectedTag_.get()) == tagKey(tags_[i]->tag.get()));
  }
  spawn(load(), "saved tag filter");
}

QCoro::Task<void> SavedTopicMessagesScreen::load() {
  QPointer<QWidget> self(this);
  if (!account_) co_return;
  // Numbers the loads. If a search takes ticket 1 and a tag press then takes 2, the search's late
  // answer no longer matches loadTicket_ and is dropped.
  const std::uint64_t ticket = ++loadTicket_;
  const std::int64_t topicId = topic_->id;
  std::vector<MessagePtr> messages;
  // A text or a tag alone is enough for the search request; the plain history is asked for only
  // when neither is set.
  if (selectedTag_ || !query_.isEmpty()) {
    const std::shared_ptr<const ReactionType> tag = selectedTag_;
    const std::string query = query_.toStdString();
    auto searching =
        guard(this, [&] { return account_->send(SearchSavedMessages(topicId, tag, query, 0, 0, kLimit)); });
    const auto found = co_await searching;
    // A failed request and a null answer both leave the local list empty.
    if (found && *found) messages = (*found)->messages;
  } else {
    auto loading = guard(this, [&] { return account_->send(GetSavedMessagesTopicHistory(topicId, 0, 0, kLimit)); });
    const auto page = co_await loading;
    if (page && *page) messages = (*page)->messages;
  }
  // Only the load started last decides: the list matches the field and the chip shown.
  if (!isStillShown(self) || ticket != loadTicket_) co_return;
  // Null entries go first, because the model's builder reads the id of each message without a
  // check.
  std::erase(messages, nullptr);
  // Set after a failed load as well, so the page leaves its loading state and shows the empty
  // text.
  messages_ = std::move(messages);
  model_->requestRebuild();
  model_->rebuildNow();
  updateBody();
}

QCoro::Task<void> SavedTopicMessagesScreen::loadTags() {
  QPointer<QWidget> self(this);
  if (!account_) co_return;
  std::shared_ptr<const SavedMessagesTags> answer;
  try {
    auto asking = account_->send(GetSavedMessagesTags(topic_->id));
    answer = co_await asking;
  } catch (const TdException&) {
    co_return;  // the row keeps what it had
  }
  if (!answer || !isStillShown(self)) co_return;
  // The answer is shared and const, so its tags are copied before the null entries are removed.
  // updateChips() dereferences each one.
  tags_ = answer->tags;
  std::erase(tags_, nullptr);
  updateChips();
}

QCoro::Task<void> SavedTopicMessagesScreen::renameTag(int index) {
  QPointer<QWidget> self(this);
  if (index < 0 || index >= static_cast<int>(tags_.size()) || !account_) co_return;
  // Keeps the tag itself, as tags_ may be replaced while the prompt is open and the index would
  // then mean another tag.
  const std::shared_ptr<const SavedMessagesTag> tag = tags_[static_cast<std::size_t>(index)];
  PromptOptions options;
  options.initial = QString::fromStdString(tag->label);
  // A copy without label and count, so the prompt's title shows just the reaction while the
  // current label stands in the field.
  SavedMessagesTag unlabeled(tag->tag, std::string(), 0);
  auto prompting = promptText(this, chipLabel(unlabeled, false), stringsOf(this).t(u"saved_tag_name"), options);
  const std::optional<QString> label = co_await prompting;
  if (!label || !isStillShown(self)) co_return;
  // An empty text is not filtered out here and is sent as an empty label.
  const std::string text = label->trimmed().toStdString();
  auto renaming = guard(this, [&] { return account_->send(SetSavedMessagesTagLabel(tag->tag, text)); });
  co_await renaming;
  if (!isStillShown(self)) co_return;
  // The chips are built again from the answer to a new request rather than by changing the label
  // locally. This also happens when the renaming failed.
  auto reloading = loadTags();
  co_await reloading;
}

QCoro::Task<void> SavedTopicMessagesScreen::goToDate() {
  QPointer<QWidget> self(this);
  if (!account_) co_return;
  DatePickOptions options;
  options.title = stringsOf(this).t(u"go_to_date");
  auto picking = pickDate(this, options);
  const std::optional<QDate> day = co_await picking;
  if (!day || !isStillShown(self)) co_return;
  // The request finds the last message not later than the given time, so the end of the day is
  // used to take in the messages of the picked day itself.
  const std::int64_t date = dayEnd(*day);
  const std::int64_t topicId = topic_->id;
  auto finding = guard(this, [&] { return account_->send(GetSavedMessagesTopicMessageByDate(topicId, date)); });
  const auto found = co_await finding;
  // Without a message to go to, the screen stays open as it was.
  if (!found || !*found || !isStillShown(self)) co_return;
  choose((*found)->id);
}

// The explicit qint64 matters: std::any needs the exact type on reading, open() waits for a
// qint64, and std::int64_t is a different type on some platforms.
void SavedTopicMessagesScreen::choose(std::int64_t messageId) { Navigator::close(this, std::any(qint64(messageId))); }

void addSavedTopicDestinations(DestinationTable& table) {
  // The route carries no arguments beyond the container. The screen is created without a parent,
  // so whoever asked for the widget has to place it.
  table.add<routes::chat::SavedTopics>([](const RouteRequest<routes::chat::SavedTopics>& request) -> QWidget* {
    return new SavedTopicsScreen(request.container);
  });
}

}  // namespace norvel
