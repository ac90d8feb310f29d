/*
 * Shows the story feed three ways: a sideways strip of tiles, a slot that opens and closes that
 * strip, and a small stack of avatars. The strip's model turns each new feed into row changes, and
 * a tap maps the row back to a feed index for the viewer. The slot and the stack share the flag in
 * storiesExpandedProvider. Wheel turns, scroll bar drags and a click on the stack just write that
 * flag; heights and visibility follow from watching it. Faces go through a StoryAvatarPainter,
 * which asks for missing chat photos and has its view repainted when they arrive.
 */
#include "app/features/stories/stories_bar.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/features/stories/stories_destinations.h"
#include "app/features/stories/stories_expanded.h"
#include "app/features/stories/story_viewer.h"
#include "app/routes/stories.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/chat_list_snapshot.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/avatar.h"
#include "app/widgets/avatar_pictures.h"
#include "app/widgets/destinations.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractScrollArea>
#include <QContextMenuEvent>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

bool postingAvailable(ProviderContainer& container) { return hasRoute<routes::stories::Post>(container); }

// The strip's list, with a margin before the first tile and after the last.
class TileList final : public QListView {
 public:
  explicit TileList(QWidget* parent) : QListView(parent) { setViewportMargins(6, 0, 6, 0); }
};

// The tiles, painted: the ring, the surface circle, the avatar, the badge and the label.
class StoryTileDelegate final : public PaintedDelegate {
 public:
  StoryTileDelegate(ProviderContainer& container, QAbstractItemView* view)
      : PaintedDelegate(view),
        view_(view),
        avatars_(new StoryAvatarPainter(
            container, [this] { view_->viewport()->update(); }, this)) {}

 protected:
  void paintRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::TextAntialiasing);
    const QRectF tile = option.rect;
    const bool unread = index.data(StoryTileModel::UnreadRole).toBool();
    const bool add = index.data(StoryTileModel::AddRole).toBool();
    // In a 70 wide tile the ring spans 4 to 66 across and 9 to 71 down, which leaves the rest of
    // the height to the label.
    const QRectF ring(tile.center().x() - 31, tile.top() + 9, 62, 62);
    paintStoryRing(*p, ring, unread, unread ? 2.4 : 1.2, theme);
    // Shrinking by the ring's own stroke keeps the page-coloured disc from covering it: 62 becomes
    // 57.2 for an unread tile and 59.6 for a read one. The 52 wide face then leaves a thin gap
    // inside the ring.
    const QRectF inner =
        ring.adjusted(unread ? 2.4 : 1.2, unread ? 2.4 : 1.2, unread ? -2.4 : -1.2, unread ? -2.4 : -1.2);
    p->setPen(Qt::NoPen);
    p->setBrush(theme.page);
    p->drawEllipse(inner);
    const QRectF face(ring.center().x() - 26, ring.center().y() - 26, 52, 52);
    const std::int64_t chatId = index.data(ListModelBase::IdRole).toLongLong();
    // The add tile's id is kAddTileId, which belongs to no chat, so its face is looked up by the
    // account's own id instead.
    const std::int64_t shownId = add ? index.data(StoryTileModel::OwnRole).toLongLong() : chatId;
    avatars_->paint(*p, face, shownId, option.widget);
    if (add) {
      // The badge: a primary circle with a white plus, edged in the surface colour.
      const QPointF c(ring.right() - 9, ring.bottom() - 9);
      // The centre lies at 57 across and 62 down in the tile. The outer radius of 12 therefore
      // ends at 69 and 74, inside the 70 wide tile and above the label, which starts at 76.
      p->setBrush(theme.page);
      p->drawEllipse(c, 12, 12);
      p->setBrush(theme.scheme.primary);
      p->drawEllipse(c, 10, 10);
      p->setPen(QPen(theme.scheme.onPrimary, 2, Qt::SolidLine, Qt::RoundCap));
      p->drawLine(QPointF(c.x() - 5, c.y()), QPointF(c.x() + 5, c.y()));
      p->drawLine(QPointF(c.x(), c.y() - 5), QPointF(c.x(), c.y() + 5));
    }
    QFont font = theme.font(12, unread ? 600 : 400);
    p->setFont(font);
    p->setPen(unread ? theme.text : theme.hint);
    const QRectF label(tile.left() + 2, ring.bottom() + 5, tile.width() - 4, QFontMetricsF(font).height() + 2);
    p->drawText(label, Qt::AlignHCenter | Qt::AlignTop,
                QFontMetricsF(font).elidedText(index.data(StoryTileModel::LabelRole).toString(), Qt::ElideRight,
                                               label.width()));
    p->restore();
  }
  QSize measureRow(const QStyleOptionViewItem&, const QModelIndex&, int, const Theme&) const override {
    // The list is 103 high, the bar less its bottom margin of 1, so a tile of 102 fits without
    // anything to scroll vertically.
    return QSize(StoriesBar::kTileWidth, StoriesBar::kHeight - 2);
  }

 private:
  QAbstractItemView* view_;
  StoryAvatarPainter* avatars_;
};

}  // namespace

// Any exception from the read becomes null, so painting and model code can test a pointer and
// carry on without an account.
std::shared_ptr<TelegramAccount> accountOr(ProviderContainer& container) {
  try {
    return container.read(accountProvider);
  } catch (...) {
    return nullptr;
  }
}

// ---- avatars ---------------------------------------------------------------------------------

StoryAvatarPainter::StoryAvatarPainter(ProviderContainer& container, std::function<void()> repaint, QObject* parent)
    : QObject(parent), container_(container), repaint_(std::move(repaint)), pictures_(new AvatarPictures(64, this)) {
  connect(pictures_, &AvatarPictures::ready, this, [this](const QString&) { repaint_(); });
}

namespace {

// The arguments are taken by value because the coroutine outlives the paint call that starts it.
// `owner` is checked after the wait, since `repaint` may capture a view that went away during the
// download.
QCoro::Task<void> downloadThenRepaint(std::shared_ptr<TelegramAccount> account, std::int64_t fileId,
                                      QPointer<QObject> owner, std::function<void()> repaint) {
  auto download = account->downloadFile(fileIdOf(fileId), 1);
  co_await download;
  if (owner) repaint();
}

}  // namespace

// Tries the pictures from best to plainest and returns at the first that can be drawn. It runs
// inside paint events, so it never waits: a download is started on the side and a later repaint
// picks up the result.
void StoryAvatarPainter::paint(QPainter& painter, const QRectF& box, std::int64_t chatId, const QWidget* context) {
  const std::shared_ptr<TelegramAccount> account = accountOr(container_);
  std::shared_ptr<const td_api::Chat> chat = account ? account->chats.value(chatId) : nullptr;
  // A chat that is not cached takes this path too, because a private chat has the same id as its
  // user. When no such user is cached either, the code below goes on with a null chat.
  if (account && (chatId == account->myId().value() || !chat)) {
    // The own stories show the user, not the saved-messages mark of the own chat.
    const auto me = account->users.value(chatId);
    if (me && me->profilePhoto && me->profilePhoto->small) {
      std::shared_ptr<const td_api::File> file = me->profilePhoto->small;
      // The file inside the user or chat object may be an older snapshot; the account's file cache
      // is preferred for its download state and path.
      if (auto cached = account->files.value(file->id)) file = cached;
      if (file->local && file->local->isDownloadingCompleted && !file->local->path.empty()) {
        const double dpr = context != nullptr ? context->devicePixelRatioF() : 1.0;
        const int size = static_cast<int>(std::round(box.width()));
        // Size and pixel ratio are part of the key, so the 52 px tile face and the 28 px stack
        // face of one file are separate entries. The prefixes u, s and m keep user photos, chat
        // photos and minithumbnails apart.
        const QPixmap photo = pictures_->file(QStringLiteral("u:%1:%2:%3").arg(file->id).arg(size).arg(dpr),
                                              QString::fromStdString(file->local->path), size, dpr);
        if (!photo.isNull()) {
          painter.drawPixmap(box.topLeft(), photo);
          return;
        }
      }
    }
    if (me) {
      const Avatar::Data data = userAvatarData(me.get(), box.width(), false, context);
      paintAvatarBase(painter, box, data, themeOf(context).font(themeOf(context).typography.bodyMedium),
                      themeOf(context).textScale);
      return;
    }
  }
  const Avatar::Data data = chatAvatarData(account.get(), chat.get(), box.width(), false, context);
  const double dpr = context != nullptr ? context->devicePixelRatioF() : 1.0;
  const int size = static_cast<int>(std::round(box.width()));
  QPixmap picture;
  if (chat && chat->photo) {
    std::shared_ptr<const td_api::File> file = chat->photo->small;
    if (file) {
      if (auto cached = account->files.value(file->id)) file = cached;
    }
    if (file && file->local && file->local->isDownloadingCompleted && !file->local->path.empty()) {
      picture = pictures_->file(QStringLiteral("s:%1:%2:%3").arg(file->id).arg(size).arg(dpr),
                                QString::fromStdString(file->local->path), size, dpr);
    } else if (file && file->local && file->local->canBeDownloaded && asked_.insert(file->id).second) {
      // The insert into asked_ in the condition above succeeds once per file id, so repeated
      // paints start a single download. The id stays in the set after a failure, so this painter
      // does not ask for that file again.
      spawnIgnoringFailure(
          guarded(account.get(), downloadThenRepaint(account, file->id, QPointer<QObject>(this), repaint_)));
    }
    // Reached while the photo is still downloading and also when the picture lookup gave nothing,
    // so the blurred preview covers both waits.
    if (picture.isNull() && chat->photo->minithumbnail) {
      picture = pictures_->minithumbnail(QStringLiteral("m:%1:%2:%3").arg(chatId).arg(size).arg(dpr),
                                         QByteArray::fromStdString(chat->photo->minithumbnail->data), size, dpr);
    }
  }
  if (!picture.isNull()) {
    painter.drawPixmap(box.topLeft(), picture);
    return;
  }
  const Theme& theme = themeOf(context);
  paintAvatarBase(painter, box, data, theme.font(theme.typography.bodyMedium), theme.textScale);
}

// ---- the model -------------------------------------------------------------------------------

StoryTileModel::StoryTileModel(ProviderContainer& container, Clock& clock, const QWidget* context, QObject* parent)
    : RowListModel<StoryTileRow>(clock, parent), container_(container), context_(context) {}

void StoryTileModel::refresh() { rebuild(); }

// Unchanged entries are recognised by pointer, not by content: the same object under the same chat
// id means the row can stay. A changed story list must therefore arrive as a new object.
void StoryTileModel::setFeed(std::vector<ActiveStoriesPtr> feed) {
  // The entries the feed hands over again unchanged keep their rows.
  std::unordered_map<std::int64_t, ActiveStoriesPtr> kept;
  kept.reserve(feed_.size());
  for (const ActiveStoriesPtr& entry : feed_) {
    if (entry) kept.emplace(entry->chatId, entry);
  }
  // Null entries make this false, which sends such a feed through the full path that skips them.
  const bool sameChats = feed.size() == feed_.size() &&
                         std::equal(feed.begin(), feed.end(), feed_.begin(),
                                    [](const auto& a, const auto& b) { return a && b && a->chatId == b->chatId; });
  feed_ = std::move(feed);
  const std::shared_ptr<TelegramAccount> account = accountOr(container_);
  const std::int64_t me = account ? account->myId().value() : 0;
  const bool addTile = !rows().empty() && rows().front().id == StoryTileRow::kAddTileId;
  // The row count and order stay as they are here. kept.at() cannot throw, because sameChats has
  // shown that every id was in the old feed too.
  if (sameChats && addTile == wantsAddTile(me)) {
    // The same chats in the same places: only the changed entries' rows are given anew.
    const Strings strings = stringsOf(context_);
    for (const ActiveStoriesPtr& entry : feed_) {
      if (kept.at(entry->chatId) != entry) replace(rowOfEntry(*entry, me, strings, account.get()));
    }
    return;
  }
  // The model still holds the old rows at this point, and rowsFor() copies the unchanged ones out
  // of them before apply() puts the new list in.
  apply(rowsFor(&kept));
}

void StoryTileModel::setShowAddTile(bool show) {
  if (show == showAddTile_) return;
  showAddTile_ = show;
  apply(rowsFor(nullptr));
}

// The row number is no feed index: the add tile shifts the rows and null entries get none. With
// the add tile first and the feed A, B, row 2 has B's id and gives index 1.
int StoryTileModel::feedIndexOf(int row) const {
  if (row < 0 || row >= rowCount()) return -1;
  const std::int64_t id = rowAt(row).id;
  if (id == StoryTileRow::kAddTileId) return -1;
  for (std::size_t i = 0; i < feed_.size(); ++i) {
    if (feed_[i] && feed_[i]->chatId == id) return static_cast<int>(i);
  }
  return -1;
}

// An empty feed gets no add tile, so the strip has no rows at all rather than a lone button.
bool StoryTileModel::wantsAddTile(std::int64_t me) const {
  if (!showAddTile_ || feed_.empty()) return false;
  return std::none_of(feed_.begin(), feed_.end(),
                      [me](const ActiveStoriesPtr& entry) { return entry && entry->chatId == me; });
}

// The label stays empty while the chat is not cached; the chat list watch in StoriesBar calls
// refresh() to fill it in later.
StoryTileRow StoryTileModel::rowOfEntry(const td_api::ChatActiveStories& entry, std::int64_t me, const Strings& strings,
                                        const TelegramAccount* account) const {
  StoryTileRow row{.id = entry.chatId, .unread = hasUnreadStories(entry), .own = entry.chatId == me, .label = {}};
  if (row.own) {
    row.label = strings.t(u"my_story");
  } else if (account != nullptr) {
    if (const auto chat = account->chats.value(entry.chatId)) row.label = QString::fromStdString(chat->title);
  }
  return row;
}

// A null `kept` builds every row afresh, as a change of language or titles needs, since a row
// taken over keeps its old label.
std::vector<StoryTileRow> StoryTileModel::rowsFor(
    const std::unordered_map<std::int64_t, ActiveStoriesPtr>* kept) const {
  const std::shared_ptr<TelegramAccount> account = accountOr(container_);
  const std::int64_t me = account ? account->myId().value() : 0;
  const Strings strings = stringsOf(context_);
  std::vector<StoryTileRow> rows;
  rows.reserve(feed_.size() + 1);
  if (wantsAddTile(me)) {
    rows.push_back(
        StoryTileRow{.id = StoryTileRow::kAddTileId, .unread = false, .own = false, .label = strings.t(u"add_story")});
  }
  for (const ActiveStoriesPtr& entry : feed_) {
    if (!entry) continue;
    if (kept != nullptr) {
      const auto before = kept->find(entry->chatId);
      // The lookup can fail even for an unchanged entry when the model has no row for it, and the
      // row is then built below.
      const int at = before != kept->end() && before->second == entry ? rowOf(entry->chatId) : -1;
      if (at >= 0) {
        rows.push_back(rowAt(at));
        continue;
      }
    }
    rows.push_back(rowOfEntry(*entry, me, strings, account.get()));
  }
  return rows;
}

void StoryTileModel::rebuild() { apply(rowsFor(nullptr)); }

QVariant StoryTileModel::rowData(const StoryTileRow& row, int role) const {
  switch (role) {
    case UnreadRole:
      return row.unread;
    // Gives the account's id whatever the row, or 0 without an account; it does not report the
    // row's `own` flag.
    case OwnRole: {
      const std::shared_ptr<TelegramAccount> account = accountOr(container_);
      return QVariant::fromValue<qlonglong>(account ? account->myId().value() : 0);
    }
    case AddRole:
      return row.id == StoryTileRow::kAddTileId;
    case LabelRole:
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return row.label;
    default:
      return {};
  }
}

// ---- the bar ---------------------------------------------------------------------------------

StoriesBar::StoriesBar(ProviderContainer& container, QWidget* parent) : QWidget(parent), container_(container) {
  setObjectName(QStringLiteral("storiesBar"));
  setFixedHeight(kHeight);
  model_ = new StoryTileModel(container_, *container_.read(clockProvider), this, this);
  list_ = new TileList(this);
  list_->setObjectName(QStringLiteral("storyTiles"));
  list_->setFlow(QListView::LeftToRight);
  list_->setWrapping(false);
  list_->setUniformItemSizes(true);
  list_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setSpacing(0);
  list_->viewport()->setAutoFillBackground(false);
  list_->setAutoFillBackground(false);
  list_->setModel(model_);
  list_->setItemDelegate(new StoryTileDelegate(container_, list_));
  list_->viewport()->installEventFilter(this);
  // Right clicks are handled as mouse presses in eventFilter(), so the list needs no context menu
  // handling.
  list_->setContextMenuPolicy(Qt::NoContextMenu);
  auto* column = new QVBoxLayout(this);
  // The free pixel at the bottom keeps the list off the divider that paintEvent() draws there.
  column->setContentsMargins(0, 0, 0, 1);
  column->addWidget(list_);

  // The rows tell the view what changed; nothing here repaints the whole strip.
  new ViewWatch(this, container_, [this](ViewWatch& w) {
    // When the watch throws, this stays empty and is still handed to the model, so old tiles do
    // not linger after the feed is lost.
    std::vector<ActiveStoriesPtr> feed;
    try {
      feed = w.watch(storyFeedProvider);
    } catch (...) {
      debugLog("stories bar without a feed: " + failureText(std::current_exception()));
    }
    // The flag is set before the feed so that setFeed() decides about the add tile with the
    // current value.
    model_->setShowAddTile(postingAvailable(container_));
    model_->setFeed(std::move(feed));
  });
  // Titles come with the chats: a tile of a chat not cached yet is named once it is.
  new ViewWatch(this, container_, [this](ViewWatch& w) {
    // The list's value is not used, the watch is there for its changes. It is kept apart from the
    // feed's watch because it builds all rows again, while a new feed touches just the changed
    // ones.
    try {
      w.watch(chatListProvider(QStringLiteral("main")));
    } catch (...) {
    }
    model_->refresh();
  });
  followTexts(this, [this] { model_->refresh(); });
}

void StoriesBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const Theme& theme = themeOf(this);
  p.fillRect(QRectF(0, height() - theme.divider.thickness, width(), theme.divider.thickness), theme.divider.color);
}

void StoriesBar::activate(int row) {
  if (row < 0 || row >= model_->rowCount()) return;
  const StoryTileRow& tile = model_->rowAt(row);
  if (tile.id == StoryTileRow::kAddTileId) {
    startPosting();
    return;
  }
  const int at = model_->feedIndexOf(row);
  if (at >= 0) openStoryViewer(this, model_->feed(), at);
}

void StoriesBar::longPress(int row) {
  if (row < 0 || row >= model_->rowCount()) return;
  if (model_->rowAt(row).own) startPosting();
}

void StoriesBar::startPosting() {
  // The own tile shows even where posting is missing, so hiding the add tile is not enough and the
  // check is repeated here.
  if (!postingAvailable(container_)) return;
  spawn(open(this, routes::stories::Post{}), "story posting");
}

// Watches the list's viewport, where the mouse events arrive. Presses and releases are consumed,
// so the list view does not act on them; wheel events fall through to it and scroll the strip.
bool StoriesBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched != list_->viewport()) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QModelIndex index = list_->indexAt(mouse->position().toPoint());
      pressedRow_ = index.isValid() ? index.row() : -1;
      longPressed_ = false;
      if (mouse->button() == Qt::RightButton) {
        if (pressedRow_ >= 0) longPress(pressedRow_);
        pressedRow_ = -1;
        return true;
      }
      if (pressedRow_ >= 0) {
        // Holding any tile this long marks the press as used up, so the release no longer counts
        // as a tap, even on a chat's tile where longPress() does nothing.
        pressTimer_ = container_.read(clockProvider)->singleShot(kLongPress, this, [this] {
          longPressed_ = true;
          catchAll("story tile long press", [this] { longPress(pressedRow_); });
        });
      }
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // Dropping the timer first keeps a long press from firing once the button is up.
      pressTimer_.reset();
      const QModelIndex index = list_->indexAt(mouse->position().toPoint());
      // A tap needs press and release on the same row; sliding off to another tile cancels it.
      if (mouse->button() == Qt::LeftButton && !longPressed_ && index.isValid() && index.row() == pressedRow_) {
        const int row = pressedRow_;
        catchAll("story tile tap", [this, row] { activate(row); });
      }
      pressedRow_ = -1;
      return true;
    }
    // Qt sends the second press of a double click as this event. pressedRow_ is still -1 from the
    // first release, so the second release matches no row and the viewer opens once.
    case QEvent::MouseButtonDblClick:
      return true;
    default:
      return false;
  }
}

// ---- the bar's slot --------------------------------------------------------------------------

StoriesBarSlot::StoriesBarSlot(ProviderContainer& container, QWidget* parent) : QWidget(parent), container_(container) {
  setObjectName(QStringLiteral("storiesBarSlot"));
  bar_ = new StoriesBar(container_, this);
  animation_ = new QVariantAnimation(this);
  animation_->setDuration(220);
  animation_->setEasingCurve(QEasingCurve::OutCubic);
  connect(animation_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { setFixedHeight(value.toInt()); });
  setFixedHeight(0);
  // The target height depends on both the flag and whether the feed has entries, so both are
  // watched; place() then reads the current values itself.
  new ViewWatch(this, container_, [this](ViewWatch& w) {
    bool expanded = false;
    try {
      expanded = w.watch(storiesExpandedProvider);
      w.watch(storyFeedProvider);
    } catch (...) {
      expanded = false;
    }
    (void)expanded;
    place();
  });
}

void StoriesBarSlot::place() {
  bool expanded = false;
  try {
    expanded = container_.read(storiesExpandedProvider);
  } catch (...) {
  }
  const int target = expanded && !bar_->isEmpty() ? StoriesBar::kHeight : 0;
  // With the target unchanged and nothing running, the height is just confirmed. Otherwise the run
  // starts over below.
  if (target == target_ && animation_->state() != QAbstractAnimation::Running) {
    setFixedHeight(target);
    return;
  }
  target_ = target;
  animation_->stop();
  // A hidden slot takes its height at once, since there is nobody to see the movement.
  const bool instant = !isVisible() || themeOf(this).pageTransitions == PageTransitions::Instant;
  if (instant) {
    setFixedHeight(target);
  } else {
    // Starting from the current height lets a change of mind turn around smoothly: collapsing at
    // height 60 runs from 60 to 0, not from 104.
    animation_->setStartValue(height());
    animation_->setEndValue(target);
    animation_->start();
  }
}

// Changes the shared flag and not the height, which follows when the watch in the constructor
// calls place().
void StoriesBarSlot::setExpanded(bool expanded) {
  try {
    container_.notifier(storiesExpandedProvider).set(expanded);
  } catch (...) {
    debugLog("stories bar: " + failureText(std::current_exception()));
  }
}

// The event filter moves from the old list to the new one. followed_ clears itself when the list
// is destroyed, so showEvent() can look for another.
void StoriesBarSlot::follow(QAbstractScrollArea* list) {
  if (followed_ == list) return;
  if (followed_) followed_->viewport()->removeEventFilter(this);
  followed_ = list;
  if (!list) return;
  list->viewport()->installEventFilter(this);
  // A drag of the scroll bar is the user's too.
  connect(list->verticalScrollBar(), &QScrollBar::sliderMoved, this, [this](int value) {
    if (value > 24) setExpanded(false);
  });
}

void StoriesBarSlot::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The search waits for a show because the list may be created after the slot, and it is repeated
  // on later shows while none is followed.
  if (!followed_ && parentWidget() != nullptr) {
    if (auto* rows = parentWidget()->findChild<QAbstractScrollArea*>(QStringLiteral("chat_rows"))) follow(rows);
  }
  place();
}

// Returns false in every case, so the list still scrolls as usual.
bool StoriesBarSlot::eventFilter(QObject* watched, QEvent* event) {
  if (followed_ && watched == followed_->viewport() && event->type() == QEvent::Wheel) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    const int delta = wheel->angleDelta().y() != 0 ? wheel->angleDelta().y() : wheel->pixelDelta().y();
    QScrollBar* bar = followed_->verticalScrollBar();
    // The offset is the one before this turn, so the turn that brings the list to its top does not
    // expand the bar; the next one does.
    if (delta > 0 && bar->value() <= bar->minimum()) {
      // Turning on past the top: the bar comes out.
      setExpanded(true);
    } else if (delta < 0) {
      // The list moves after the event; its offset then says whether the bar goes.
      QPointer<StoriesBarSlot> self(this);
      // From the top, a turn that ends at offset 20 leaves the bar out and one that ends at 60
      // collapses it.
      QMetaObject::invokeMethod(
          this,
          [self] {
            if (self && self->followed_ && self->followed_->verticalScrollBar()->value() > 24) self->setExpanded(false);
          },
          Qt::QueuedConnection);
    }
  }
  return false;
}

void StoriesBarSlot::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The bar keeps its height; the slot's height shows more or less of it.
  bar_->setGeometry(0, height() - StoriesBar::kHeight, width(), StoriesBar::kHeight);
}

// ---- the stack -------------------------------------------------------------------------------

StoriesStack::StoriesStack(ProviderContainer& container, QWidget* parent) : QWidget(parent), container_(container) {
  setObjectName(QStringLiteral("storiesStack"));
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  avatars_ = new StoryAvatarPainter(
      container_, [this] { update(); }, this);
  new ViewWatch(this, container_, [this](ViewWatch& w) {
    try {
      feed_ = w.watch(storyFeedProvider);
      expanded_ = w.watch(storiesExpandedProvider);
      // Watched so that the stack is repainted when chats arrive, since the faces are looked up in
      // the account's chat cache.
      w.watch(chatListProvider(QStringLiteral("main")));
    } catch (...) {
      // An empty feed is enough to hide the stack, whatever expanded_ still holds.
      feed_.clear();
    }
    const bool shown = !feed_.empty() && !expanded_;
    setFixedSize(shown ? QSize(boxWidth() + 10, 34) : QSize(0, 0));
    // Never a window of its own: a stack without a parent yet only remembers what it shows.
    if (parentWidget() != nullptr) setVisible(shown);
    setAccessibleName(stringsOf(this).t(u"story"));
    update();
  });
}

// Each avatar after the first adds 20 to the first one's 34: one gives 34, two give 54, three give
// 74.
int StoriesStack::boxWidth() const {
  const int count = avatarCount();
  if (count == 0 || expanded_) return 0;
  return 20 * (count - 1) + 34;
}

QSize StoriesStack::sizeHint() const {
  const int w = boxWidth();
  return w == 0 ? QSize(0, 0) : QSize(w + 10, 34);
}

void StoriesStack::paintEvent(QPaintEvent*) {
  const int count = avatarCount();
  if (count == 0 || expanded_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Theme& theme = themeOf(this);
  const QColor edge =
      theme.appBar.background.isValid() && theme.appBar.background.alpha() > 0 ? theme.appBar.background : theme.page;
  const double top = (height() - 34) / 2.0;
  // From the last to the first, so the first lies on top.
  for (int n = count - 1; n >= 0; --n) {
    const QRectF box(20.0 * n, top, 34, 34);
    const auto& entry = feed_[static_cast<std::size_t>(n)];
    paintStoryRing(p, box, entry && hasUnreadStories(*entry), 1.6, theme);
    // This disc of 30.8 hides the overlapped part of the neighbour painted before it and leaves a
    // narrow edge around the 28 wide face.
    const QRectF border = box.adjusted(1.6, 1.6, -1.6, -1.6);
    p.setPen(Qt::NoPen);
    p.setBrush(edge);
    p.drawEllipse(border);
    const QRectF face(box.center().x() - 14, box.center().y() - 14, 28, 28);
    avatars_->paint(p, face, entry ? entry->chatId : 0, this);
  }
}

// A press that is dragged off the stack before the release does nothing. The click can only
// expand; collapsing is left to the slot.
void StoriesStack::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  catchAll("stories stack", [this] { container_.notifier(storiesExpandedProvider).set(true); });
}

}  // namespace norvel
