/*
 * Shows stories as a scrolling grid of thumbnails and turns presses on it into playback, a menu or
 * a footer action. The model flattens groups of stories into rows (header, line of cells, footer)
 * for the current column count. Rows carry indexes, not stories, so the delegate and the hit test
 * look the stories up through the model again. Painting, measuring and hit testing share one
 * geometry function and must keep agreeing on it. A width change becomes a new column count, which
 * rebuilds the rows. Painting and prefetching both ask for thumbnails, and a shared set of file
 * ids stops repeated requests.
 */
#include "app/features/stories/story_grid.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/features/media/photo_viewer.h"
#include "app/features/stories/stories_bar.h"
#include "app/features/stories/story_viewer.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/picture_cache.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

// The shade under the pin and play marks: dark enough for a white ink on a white picture.
constexpr double kMarkShade = 0.6;

// A 36 px avatar in a 56 px header has 10 px above and below it; a 40 px button in a 64 px footer
// has 12 px.
constexpr int kHeaderHeight = 56;
constexpr int kFooterHeight = 64;
constexpr QRgb kPlaceholder = 0xFF1F2326;  // the dark cell of a story without a picture

// The rows' geometry for a viewport `width` wide.
struct CellGeometry {
  int columns = 1;
  double cell = 0;
  double height = 0;
};

// At 400 px this gives 3 columns, cells (400 - 4 - 4) / 3 = 130.67 px wide and 232.3 px high. The
// width passed in must be the row's own, or painted cells and the cells found under a point drift
// apart.
CellGeometry geometryFor(int width) {
  CellGeometry g;
  g.columns = StoryGrid::columnsFor(width);
  g.cell = StoryGrid::cellWidthFor(width, g.columns);
  g.height = g.cell * 16.0 / 9.0;
  return g;
}

// Paints and measures straight from the grid's model and keeps no copy of the data. The grid is
// also its QObject parent, so the raw pointer stays valid for the delegate's life.
class StoryGridDelegate final : public PaintedDelegate {
 public:
  explicit StoryGridDelegate(StoryGrid* grid) : PaintedDelegate(grid), grid_(grid) {}

 protected:
  void paintRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override {
    const StoryGridModel* model = grid_->model();
    const StoryGridRow& row = model->rowAt(index.row());
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = option.rect;
    if (row.kind == StoryGridRow::Kind::Header) {
      const StoryGroup& group = model->groups()[static_cast<std::size_t>(row.group)];
      const QRectF avatar(box.left() + 12, box.top() + (box.height() - 36) / 2, 36, 36);
      grid_->avatars().paint(*p, avatar, group.chatId, option.widget);
      const std::shared_ptr<TelegramAccount> account = accountOr(grid_->container());
      // With no account, or with a chat it doesn't know, the header still draws its avatar slot
      // and leaves the title empty.
      const auto chat = account ? account->chats.value(group.chatId) : nullptr;
      QFont font = theme.font(theme.typography.titleSmall);
      p->setFont(font);
      p->setPen(theme.text);
      // The title starts 12 px after the avatar and ends 12 px before the right edge for a row
      // that starts at x = 0: in a 400 px row it runs from 60 to 388.
      const QRectF text(avatar.right() + 12, box.top(), box.width() - avatar.right() - 24, box.height());
      p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                  QFontMetricsF(font).elidedText(chat ? QString::fromStdString(chat->title) : QString(), Qt::ElideRight,
                                                 text.width()));
    } else if (row.kind == StoryGridRow::Kind::Footer) {
      const QString label = model->footerText();
      QFont font = theme.font(theme.typography.labelLarge);
      p->setFont(font);
      // The button is as wide as its label plus 20 px on either side, so a change of text changes
      // its width too.
      const double w = QFontMetricsF(font).horizontalAdvance(label) + 40;
      const QRectF button(box.center().x() - w / 2, box.center().y() - 20, w, 40);
      p->setPen(QPen(theme.outline, 1));
      p->setBrush(Qt::NoBrush);
      // The pen is centred on the path it follows, so moving the path in by half a pixel keeps the
      // 1 px outline within the button's bounds.
      p->drawRoundedRect(button.adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
      p->setPen(model->footerEnabled() ? theme.accent : theme.hint);
      p->drawText(button, Qt::AlignCenter, label);
    } else {
      const CellGeometry g = geometryFor(option.rect.width());
      const StoryGroup& group = model->groups()[static_cast<std::size_t>(row.group)];
      for (int i = 0; i < row.count; ++i) {
        const StoryPtr& story = group.stories[static_cast<std::size_t>(row.first + i)];
        // Cell i starts one gap in, plus i steps of cell and gap. At 400 px with 3 columns the
        // cells start at 2, 134.67 and 267.33, and the last ends at 398, which leaves the same 2
        // px gap on the right.
        const QRectF cell(box.left() + StoryGrid::kGap + i * (g.cell + StoryGrid::kGap), box.top(), g.cell, g.height);
        paintCell(*p, cell, *story, theme, option.widget);
      }
    }
    p->restore();
  }

  QSize measureRow(const QStyleOptionViewItem&, const QModelIndex& index, int width, const Theme&) const override {
    const StoryGridRow& row = grid_->model()->rowAt(index.row());
    if (row.kind == StoryGridRow::Kind::Header) return QSize(width, kHeaderHeight);
    if (row.kind == StoryGridRow::Kind::Footer) return QSize(width, kFooterHeight);
    // The list's own spacing is 0, so the gap between lines is part of the row's height. Cells are
    // drawn from the row's top, which puts the gap below them: 232.3 + 2 rounds to 234 px.
    const CellGeometry g = geometryFor(width);
    return QSize(width, static_cast<int>(std::round(g.height + StoryGrid::kGap)));
  }

  // At a given width the height depends on the kind of row alone, not on its stories or text, so
  // the kind is enough to tell sizes apart. A row whose height varied with its content would need
  // more in this key.
  std::uint64_t sizeKey(const QModelIndex& index) const override {
    return static_cast<std::uint64_t>(grid_->model()->rowAt(index.row()).kind);
  }

 private:
  void paintCell(QPainter& p, const QRectF& cell, const td_api::Story& story, const Theme& theme,
                 const QWidget* widget) const {
    // Painted first and left showing whenever no picture follows: no thumbnail, a file not on disk
    // yet, or an image that comes back null.
    p.fillRect(cell, QColor::fromRgba(kPlaceholder));
    std::shared_ptr<const td_api::File> file = StoryGrid::thumbnailOf(story);
    if (file) {
      const std::shared_ptr<TelegramAccount> account = accountOr(grid_->container());
      // The file inside the story may predate its download, so the account's entry for the same id
      // is preferred when there is one.
      if (account) {
        if (auto cached = account->files.value(file->id)) file = cached;
      }
      if (isDownloaded(file.get())) {
        // The picture is asked for in device pixels, rounded up so it isn't stretched: a cell
        // 130.67 px wide at a ratio of 2 asks for 262.
        const double dpr = widget != nullptr ? widget->devicePixelRatioF() : 1.0;
        const QSize device(static_cast<int>(std::ceil(cell.width() * dpr)),
                           static_cast<int>(std::ceil(cell.height() * dpr)));
        QImage image =
            grid_->pictures().picture(QString::fromStdString(file->local->path), device, PictureCache::Fit::Cover);
        // A null image is no error here. When the cache reports a picture ready, the constructor's
        // connection repaints the viewport and this code runs again.
        if (!image.isNull()) {
          image.setDevicePixelRatio(dpr);
          p.drawImage(cell, image);
        }
      } else {
        // This runs on repaints too, so it relies on requestFile to drop ids it has already asked
        // for.
        grid_->requestFile(file);
      }
    }
    const QColor ink = theme.mediaViewer.ink;
    // The marks come after the picture so that it can't cover them.
    if (grid_->pinned().count(story.id) != 0) {
      const QRectF mark(cell.right() - 26, cell.top() + 6, 20, 20);
      p.setPen(Qt::NoPen);
      p.setBrush(withOpacity(theme.mediaViewer.page, kMarkShade));
      p.drawEllipse(mark.adjusted(-3, -3, 3, 3));
      paintIcon(p, Icon::PushPin, mark, ink);
    }
    if (td_api::is<td_api::StoryContentVideo>(story.content.get())) {
      const QRectF mark(cell.left() + 6, cell.bottom() - 28, 22, 22);
      p.setPen(Qt::NoPen);
      p.setBrush(withOpacity(theme.mediaViewer.page, kMarkShade));
      p.drawEllipse(mark.adjusted(-2, -2, 2, 2));
      paintIcon(p, Icon::Play, mark, ink);
    }
  }

  StoryGrid* grid_;
};

}  // namespace

ActiveStoriesPtr storiesFrom(std::int64_t chatId, const std::vector<StoryPtr>& stories, int from) {
  // An index outside the list gives null, which callers take as nothing to play. For ids 9, 7, 4
  // and `from` 1, the entry holds 7 and 4 in that order, with 7 as its read mark.
  if (from < 0 || from >= static_cast<int>(stories.size())) return nullptr;
  auto entry = std::make_shared<td_api::ChatActiveStories>();
  entry->chatId = chatId;
  entry->order = 0;
  entry->canBeArchived = false;
  std::int32_t largest = 0;
  for (std::size_t i = static_cast<std::size_t>(from); i < stories.size(); ++i) {
    const StoryPtr& story = stories[i];
    if (!story) continue;
    auto info = std::make_shared<td_api::StoryInfo>();
    info->storyId = story->id;
    info->date = story->date;
    info->isForCloseFriends = false;
    info->isLive = false;
    entry->stories.push_back(std::move(info));
    // A running maximum, because neither the first nor the last story taken is bound to have the
    // largest id: the list may run in either direction.
    largest = std::max<std::int32_t>(largest, static_cast<std::int32_t>(story->id));
  }
  if (entry->stories.empty()) return nullptr;
  entry->maxReadStoryId = largest;
  return entry;
}

// ---- the model -------------------------------------------------------------------------------

StoryGridModel::StoryGridModel(Clock& clock, QObject* parent) : RowListModel<StoryGridRow>(clock, parent) {}

void StoryGridModel::setGroups(std::vector<StoryGroup> groups) {
  groups_ = std::move(groups);
  groupOf_.clear();
  // The map holds indexes into groups_, so it is refilled whenever the vector is replaced. emplace
  // keeps the first entry, so when a chat has two groups, appended stories go to the earlier one.
  for (std::size_t g = 0; g < groups_.size(); ++g) groupOf_.emplace(groups_[g].chatId, g);
  ++version_;
  rebuild();
}

// Stories are added in the order given and not checked for duplicates. `headers` affects groups
// created here; an existing group keeps its own setting. If nothing was added, the rows are not
// rebuilt.
void StoryGridModel::appendStories(const std::vector<StoryPtr>& stories, bool headers) {
  bool added = false;
  for (const StoryPtr& story : stories) {
    // Nulls are dropped because painting and prefetching dereference the story of a cell.
    if (!story) continue;
    // The index offered is the one a new group would get, so when the chat is new its group must
    // be pushed straight away, before the index is used.
    const auto [at, fresh] = groupOf_.emplace(story->posterChatId, groups_.size());
    if (fresh) groups_.push_back(StoryGroup{.chatId = story->posterChatId, .stories = {}, .header = headers});
    groups_[at->second].stories.push_back(story);
    added = true;
  }
  if (added) rebuild();
}

void StoryGridModel::setColumns(int columns) {
  // At least one column: rebuild steps through the stories by this number, and a step of 0 would
  // never end. An unchanged count returns early, which keeps the frequent calls during resizing
  // cheap.
  columns = std::max(columns, 1);
  if (columns == columns_) return;
  columns_ = columns;
  rebuild();
}

void StoryGridModel::setFooter(QString text, bool enabled) {
  if (text == footer_ && enabled == footerEnabled_) return;
  // Read before the text is moved in, since it decides between changing one row and adding or
  // removing it.
  const bool shown = !footer_.isEmpty();
  footer_ = std::move(text);
  footerEnabled_ = enabled;
  // The footer's id and kind stay the same, so the new version is what makes the row compare
  // unequal to the old one.
  ++version_;
  if (shown && !footer_.isEmpty()) {
    // The button's text or state: that row alone.
    replace(footerRow());
  } else {
    rebuild();
  }
}

// Rows of groups have positive ids, so -1 can't clash with them.
StoryGridRow StoryGridModel::footerRow() const {
  return StoryGridRow{
      .id = -1, .kind = StoryGridRow::Kind::Footer, .group = -1, .first = 0, .count = 0, .version = version_};
}

// With 3 columns, a first group of 5 stories and a header gives ids base, base + 1 (cells 0 to 2)
// and base + 4 (cells 3 and 4). A sixth story leaves the ids alone and raises the last count from
// 2 to 3.
void StoryGridModel::rebuild() {
  std::vector<StoryGridRow> rows;
  // Ids: the group's index and its first cell, so a page appended keeps the rows before it.
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    const StoryGroup& group = groups_[g];
    // The group's number fills the upper 32 bits and the position within it the lower ones, where
    // 0 is the header and cell lines start at 1.
    const std::int64_t base = static_cast<std::int64_t>(g + 1) << 32;
    if (group.header) {
      rows.push_back(StoryGridRow{.id = base,
                                  .kind = StoryGridRow::Kind::Header,
                                  .group = static_cast<int>(g),
                                  .first = 0,
                                  .count = 0,
                                  .version = 0});
    }
    for (int first = 0; first < static_cast<int>(group.stories.size()); first += columns_) {
      const int count = std::min(columns_, static_cast<int>(group.stories.size()) - first);
      rows.push_back(StoryGridRow{.id = base + first + 1,
                                  .kind = StoryGridRow::Kind::Cells,
                                  .group = static_cast<int>(g),
                                  .first = first,
                                  .count = count,
                                  .version = 0});
    }
  }
  if (!footer_.isEmpty()) rows.push_back(footerRow());
  apply(std::move(rows));
}

// The footer is the one row that gives its text to accessibility; other rows and roles answer with
// an invalid value.
QVariant StoryGridModel::rowData(const StoryGridRow& row, int role) const {
  if (role == Qt::AccessibleTextRole && row.kind == StoryGridRow::Kind::Footer) return footer_;
  return {};
}

// ---- the grid --------------------------------------------------------------------------------

int StoryGrid::columnsFor(int width) {
  // With one gap taken off, a column needs a cell plus a gap, at most 162 px. Rounding up gives
  // the fewest columns whose cells fit the limit: 488 px makes 486 / 162 = 3 columns of exactly
  // 160 px, while 489 px makes 4 of 119.75.
  const int room = std::max(width - kGap, 1);
  return std::max(1, static_cast<int>(std::ceil(static_cast<double>(room) / (kMaxCellWidth + kGap))));
}

double StoryGrid::cellWidthFor(int width, int columns) {
  // The floor of 1 px covers widths too small for the gaps, where the result would be zero or
  // negative: a width of 0 would give -4.
  return std::max(1.0, (width - 2.0 * kGap - (columns - 1) * kGap) / columns);
}

std::shared_ptr<const td_api::File> StoryGrid::thumbnailOf(const td_api::Story& story) {
  // Any missing link, or a content type other than these two, ends in null: painting then keeps
  // the placeholder and prefetching skips the cell.
  if (const auto* photo = td_api::as<td_api::StoryContentPhoto>(story.content.get())) {
    const auto size = photo->photo ? bestPhotoSize(*photo->photo, 320) : nullptr;
    return size ? size->photo : nullptr;
  }
  if (const auto* video = td_api::as<td_api::StoryContentVideo>(story.content.get())) {
    if (video->video && video->video->thumbnail) return video->video->thumbnail->file;
  }
  return nullptr;
}

StoryGrid::StoryGrid(ProviderContainer& container, QWidget* parent) : QWidget(parent), container_(container) {
  setObjectName(QStringLiteral("storyGrid"));
  model_ = new StoryGridModel(*container_.read(clockProvider), this);
  // A provider that throws or gives null is not fatal: the grid falls back to a cache of its own,
  // so pictures() can dereference the pointer from here on.
  try {
    pictures_ = container_.read(pictureCacheProvider);
  } catch (...) {
  }
  if (!pictures_) pictures_ = std::make_shared<PictureCache>();
  // The repaint callbacks use list_, which is created just below, so they must not run before the
  // constructor gets there.
  avatars_ = new StoryAvatarPainter(
      container_, [this] { list_->viewport()->update(); }, this);
  connect(pictures_.get(), &PictureCache::ready, this, [this](const QString&) { list_->viewport()->update(); });
  list_ = new QListView(this);
  list_->setObjectName(QStringLiteral("storyCells"));
  list_->setModel(model_);
  list_->setItemDelegate(new StoryGridDelegate(this));
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setSpacing(0);
  list_->viewport()->setAutoFillBackground(false);
  list_->setAutoFillBackground(false);
  // Mouse events on an item view arrive at its viewport, so the filter goes there and not on the
  // list itself.
  list_->viewport()->installEventFilter(this);
  // A right click is handled as a press in eventFilter, so the list offers no context menu of its
  // own.
  list_->setContextMenuPolicy(Qt::NoContextMenu);
  empty_ = new Label(this);
  empty_->setObjectName(QStringLiteral("storyGridEmpty"));
  empty_->setAlignment(Qt::AlignCenter);
  setInk(empty_, Ink::Hint);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(list_);
  column->addWidget(empty_);
  followTexts(this, [this] { empty_->setText(stringsOf(this).t(u"nothing_here")); });
  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { prefetch(); });
  connect(model_, &ListModelBase::rebuilt, this, [this] { prefetch(); });
  relayout();
}

void StoryGrid::setGroups(std::vector<StoryGroup> groups) {
  model_->setGroups(std::move(groups));
  // Needed after the model changes, since whether there are any stories decides between the list
  // and the empty text.
  relayout();
}

void StoryGrid::appendStories(const std::vector<StoryPtr>& stories, bool headers) {
  model_->appendStories(stories, headers);
  relayout();
}

void StoryGrid::setStories(std::int64_t chatId, std::vector<StoryPtr> stories) {
  std::vector<StoryGroup> groups;
  groups.push_back(StoryGroup{.chatId = chatId, .stories = std::move(stories), .header = false});
  setGroups(std::move(groups));
}

void StoryGrid::setPinned(std::set<std::int32_t> pinned) {
  // The delegate reads this set while painting and no row depends on it, so a repaint is enough.
  pinned_ = std::move(pinned);
  list_->viewport()->update();
}

void StoryGrid::setOnMenu(std::function<void(StoryPtr)> onMenu) { onMenu_ = std::move(onMenu); }

void StoryGrid::setFooter(QString text, bool enabled, std::function<void()> onPress) {
  // Stored before the model is told, and even when text and state are unchanged, where the model
  // returns early.
  onFooter_ = std::move(onPress);
  model_->setFooter(std::move(text), enabled);
}

void StoryGrid::setEmptyText(bool shown) {
  emptyText_ = shown;
  relayout();
}

void StoryGrid::relayout() {
  bool any = false;
  // Counts stories, not groups: a group without stories still leaves the grid empty. The list
  // stays visible for a footer alone, so it and the empty text can show together.
  for (const auto& group : model_->groups()) any = any || !group.stories.empty();
  empty_->setVisible(!any && emptyText_);
  list_->setVisible(any || !model_->footerText().isEmpty());
  // Before the first layout the viewport may have no width yet; the grid's own width stands in for
  // it.
  model_->setColumns(columnsFor(list_->viewport()->width() > 0 ? list_->viewport()->width() : width()));
}

void StoryGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
  // Called explicitly because a resize that keeps the column count rebuilds nothing, yet a taller
  // view brings more rows within reach.
  prefetch();
}

void StoryGrid::requestFile(const std::shared_ptr<const td_api::File>& file) {
  if (!file || !file->local || !file->local->canBeDownloaded) return;
  // The id is recorded before the download starts and is not removed later, so repaints and
  // scrolling don't ask twice for one file.
  if (!asked_.insert(file->id).second) return;
  const std::shared_ptr<TelegramAccount> account = accountOr(container_);
  if (!account) return;
  const QPointer<QWidget> view(list_->viewport());
  // The lambda captures nothing and takes its data as parameters, because a coroutine copies those
  // into its frame while captures would go with the temporary lambda. The account is held for the
  // whole download; the viewport is watched through a QPointer, as the grid may close first.
  spawnIgnoringFailure(guarded(
      account.get(),
      [](std::shared_ptr<TelegramAccount> held, std::int64_t id, QPointer<QWidget> repaint) -> QCoro::Task<void> {
        auto download = held->downloadFile(fileIdOf(id), 1);
        co_await download;
        if (repaint) repaint->update();
      }(account, file->id, view)));
}

void StoryGrid::prefetch() {
  if (!list_->isVisible() || model_->rowCount() == 0) return;
  const int viewHeight = list_->viewport()->height();
  // The point just inside the top left corner finds the first row in view; if no row is there, the
  // walk starts at row 0.
  const QModelIndex top = list_->indexAt(QPoint(4, 1));
  int row = top.isValid() ? top.row() : 0;
  const std::shared_ptr<TelegramAccount> account = accountOr(container_);
  // Rows painted ask for themselves; here, the ones within a screen below the view.
  for (; row < model_->rowCount(); ++row) {
    const QRect rect = list_->visualRect(model_->index(row));
    // Positions are relative to the viewport, so twice its height is one screen below its bottom
    // edge: a 600 px view stops at the first row starting beyond 1200.
    if (rect.top() > 2 * viewHeight) break;
    const StoryGridRow& r = model_->rowAt(row);
    if (r.kind != StoryGridRow::Kind::Cells) continue;
    const StoryGroup& group = model_->groups()[static_cast<std::size_t>(r.group)];
    for (int i = 0; i < r.count; ++i) {
      std::shared_ptr<const td_api::File> file = thumbnailOf(*group.stories[static_cast<std::size_t>(r.first + i)]);
      if (!file) continue;
      if (account) {
        if (auto cached = account->files.value(file->id)) file = cached;
      }
      if (!isDownloaded(file.get())) requestFile(file);
    }
  }
}

std::pair<int, int> StoryGrid::cellAt(QPoint point) const {
  const QModelIndex index = list_->indexAt(point);
  if (!index.isValid()) return {-1, -1};
  const StoryGridRow& row = model_->rowAt(index.row());
  if (row.kind != StoryGridRow::Kind::Cells) return {-1, -1};
  const QRect rect = list_->visualRect(index);
  const CellGeometry g = geometryFor(rect.width());
  // At 400 px, x = 140 gives 138 / 132.67, column 1, 5.33 px into the cell. x = 133.5 gives column
  // 0 at 131.5 px, past the cell's 130.67, so it hits the gap. Height isn't checked, so the gap
  // below a cell counts as that cell.
  const double x = point.x() - rect.left() - kGap;
  // Checked before the cast, which truncates towards zero and would turn a point in the left gap
  // into column 0.
  if (x < 0) return {-1, -1};
  const int column = static_cast<int>(x / (g.cell + kGap));
  if (column >= row.count || x - column * (g.cell + kGap) > g.cell) return {-1, -1};
  return {row.group, row.first + column};
}

void StoryGrid::play(int group, int index) {
  if (group < 0 || group >= static_cast<int>(model_->groups().size())) return;
  const StoryGroup& g = model_->groups()[static_cast<std::size_t>(group)];
  // Only the tapped group's stories go in, so the viewer gets a single entry and starts at it; a
  // bad index gives null and nothing opens.
  ActiveStoriesPtr entry = storiesFrom(g.chatId, g.stories, index);
  if (!entry) return;
  openStoryViewer(this, {std::move(entry)}, 0);
}

void StoryGrid::menu(int group, int index) {
  // Indexes are checked here because the long press timer calls this later than the press that
  // stored them.
  if (!onMenu_ || group < 0 || group >= static_cast<int>(model_->groups().size())) return;
  const StoryGroup& g = model_->groups()[static_cast<std::size_t>(group)];
  if (index < 0 || index >= static_cast<int>(g.stories.size())) return;
  onMenu_(g.stories[static_cast<std::size_t>(index)]);
}

bool StoryGrid::eventFilter(QObject* watched, QEvent* event) {
  if (watched != list_->viewport()) return false;
  switch (event->type()) {
    case QEvent::Resize:
      // The scroll bar coming or going changes the room for columns.
      model_->setColumns(columnsFor(list_->viewport()->width()));
      // Not consumed, so the list still lays itself out for the new size.
      return false;
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QPoint at = mouse->position().toPoint();
      // Remembered so that the release counts as a tap only on the cell where the press began.
      pressed_ = cellAt(at);
      longPressed_ = false;
      if (mouse->button() == Qt::RightButton) {
        const auto cell = pressed_;
        pressed_ = {-1, -1};
        catchAll("story grid menu", [this, cell] { menu(cell.first, cell.second); });
        return true;
      }
      // The timer runs only when there is a menu to open; without one, a long hold released on the
      // same cell still plays it.
      if (pressed_.first >= 0 && onMenu_) {
        pressTimer_ = container_.read(clockProvider)->singleShot(Clock::Duration(500), this, [this] {
          longPressed_ = true;
          const auto cell = pressed_;
          catchAll("story grid menu", [this, cell] { menu(cell.first, cell.second); });
        });
      }
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // The handle is dropped first on any release, so a short press doesn't go on to open the
      // menu.
      pressTimer_.reset();
      const QPoint at = mouse->position().toPoint();
      if (mouse->button() != Qt::LeftButton || longPressed_) return true;
      const QModelIndex index = list_->indexAt(at);
      // The whole footer row takes the tap, not just the drawn button. A disabled footer swallows
      // it.
      if (index.isValid() && model_->rowAt(index.row()).kind == StoryGridRow::Kind::Footer) {
        if (model_->footerEnabled() && onFooter_) catchAll("story grid footer", [this] { onFooter_(); });
        return true;
      }
      const auto cell = cellAt(at);
      if (cell.first >= 0 && cell == pressed_)
        catchAll("story grid tap", [this, cell] { play(cell.first, cell.second); });
      pressed_ = {-1, -1};
      return true;
    }
    default:
      return false;
  }
}

}  // namespace norvel
