/*
 * Shows an inline bot's results in a list view whose cells one delegate paints. The panel's
 * setResults drops null entries, picks the form from the mix of results and hands the rows to the
 * model, whose answer helps decide whether the view carries on or starts over. Scrolling, layout,
 * resizing and showing lead to one or both of two upkeep steps: checkEnd asks for a further page,
 * and updatePlayers matches files and video players to the rows in view. Measured sizes, followed
 * files and players are keyed by row number, so they must be dropped when the rows are replaced.
 */
#include "app/features/composer/composer_panels.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/features/composer/inline_result_cell.h"
#include "app/features/messages/media_host.h"
#include "app/widgets/painted_delegate.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/video_player.h"
#include "tdlib_ex/td_api.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <unordered_set>

namespace norvel {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

constexpr int kSide = 12;       // the list's row padding left and right
constexpr int kRowPadding = 8;  // above and below a row's content
constexpr int kGap = 12;        // between the thumbnail and the texts

// Lines of `text` at `width` in `font`, at most `maxLines`; the last one kept is elided when
// the text goes on.
QStringList linesOf(const QString& text, const QFont& font, int width, int maxLines) {
  QStringList lines;
  if (text.isEmpty() || width <= 0) return lines;
  QString flat = text;
  // With line breaks turned into spaces, only the width decides where a line ends.
  flat.replace(u'\n', u' ');
  QTextLayout layout(flat, font);
  layout.beginLayout();
  int start = 0;
  while (lines.size() < maxLines) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    start = line.textStart();
    lines.append(flat.mid(start, line.textLength()));
  }
  layout.endLayout();
  if (!lines.isEmpty()) {
    // `start` is where the last kept line begins. Take 50 characters and two lines, the second
    // starting at 20 with 18 characters: it ends at 38, short of 50, so everything from 20 on is
    // elided to the width. Eliding just those 18 would show no ellipsis, as they already fit.
    const int shown = start + int(lines.last().size());
    if (shown < flat.size()) {
      lines.last() = QFontMetrics(font).elidedText(flat.mid(start), Qt::ElideRight, width);
    }
  }
  return lines;
}

}  // namespace

// ---- the model ----

bool InlineResultsModel::setResults(std::vector<ResultPtr> results) {
  // Compares pointers, not contents: a page counts as a further one only if it begins with the
  // very objects already held. The size test comes first, so std::equal does not read past the new
  // list.
  const bool appends = !results_.empty() && results.size() > results_.size() &&
                       std::equal(results_.begin(), results_.end(), results.begin());
  if (appends) {
    // With 20 rows held and 30 given, rows 20 to 29 are announced before the list itself changes,
    // as Qt requires.
    const int first = int(results_.size());
    beginInsertRows({}, first, int(results.size()) - 1);
    results_ = std::move(results);
    endInsertRows();
    return true;
  }
  // The same list again, also empty after empty, emits no signal and answers true, so the panel
  // can keep its scroll position and players.
  if (results.size() == results_.size() && std::equal(results_.begin(), results_.end(), results.begin())) return true;
  beginResetModel();
  results_ = std::move(results);
  endResetModel();
  return false;
}

// The result stays owned by the model's list, so the pointer must not be kept beyond a change of
// rows. A row out of range, such as the -1 of an invalid index, gives null.
const td_api::InlineQueryResult* InlineResultsModel::at(int row) const {
  if (row < 0 || row >= int(results_.size())) return nullptr;
  return results_[std::size_t(row)].get();
}

int InlineResultsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(results_.size());
}

QVariant InlineResultsModel::data(const QModelIndex& index, int role) const {
  const td_api::InlineQueryResult* result = at(index.row());
  if (result == nullptr) return {};
  // Only the result's id is on offer here; titles and pictures reach the screen through the
  // delegate.
  if (role == Qt::UserRole) return inlineResultId(result);
  return {};
}

// ---- the delegate ----

class InlineResultsDelegate final : public PaintedDelegate {
 public:
  InlineResultsDelegate(InlineResultsPanel* panel, const InlineResultsModel* model)
      : PaintedDelegate(panel), panel_(panel), model_(model) {}

 protected:
  // Rows never change their content: a row's place is its key (a new query forgets them all).
  std::uint64_t sizeKey(const QModelIndex& index) const override { return std::uint64_t(index.row()); }

  // Uses the same fonts, text width and two-line limit as paintRow. If the two part ways, the
  // painted text no longer fits its row.
  QSize measureRow(const QStyleOptionViewItem&, const QModelIndex& index, int width,
                   const Theme& theme) const override {
    if (panel_->form() == InlineResultsPanel::Form::Strip) {
      // 110 - 2 * 4 gives square cells of 102.
      const int side = InlineResultsPanel::kStripHeight - 2 * InlineResultsPanel::kStripSpacing;
      return {side, side};
    }
    const td_api::InlineQueryResult* result = model_->at(index.row());
    const QFont titleFont = theme.font(theme.typography.bodyLarge);
    const QFont subtitleFont = theme.font(theme.typography.bodyMedium);
    int content = QFontMetrics(titleFont).height();
    if (result != nullptr) {
      const QString subtitle = InlineResultsPanel::texts(*result).second;
      const int lines = int(linesOf(subtitle, subtitleFont, textWidth(width), 2).size());
      content += lines * QFontMetrics(subtitleFont).lineSpacing();
    }
    // A title of 20 and two subtitle lines of 18 make 56, so the row is 72 high. With the title
    // alone the 44 px thumbnail decides and the row is 60.
    return {width, std::max(InlineResultsPanel::kThumb, content) + 2 * kRowPadding};
  }

  void paintRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override {
    const td_api::InlineQueryResult* result = model_->at(index.row());
    if (result == nullptr) return;
    p->setRenderHint(QPainter::Antialiasing);
    const QRect box = option.rect;
    if (panel_->form() == InlineResultsPanel::Form::Strip) {
      panel_->paintThumb(*p, box, index.row());
      return;
    }
    paintRowBackground(p, option, theme);
    const QRect thumb(box.left() + kSide, box.top() + (box.height() - InlineResultsPanel::kThumb) / 2,
                      InlineResultsPanel::kThumb, InlineResultsPanel::kThumb);
    panel_->paintThumb(*p, thumb, index.row());
    const int width = textWidth(box.width());
    // A very narrow row keeps its thumbnail but shows no text.
    if (width <= 0) return;
    const auto [title, subtitle] = InlineResultsPanel::texts(*result);
    const QFont titleFont = theme.font(theme.typography.bodyLarge);
    const QFont subtitleFont = theme.font(theme.typography.bodyMedium);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics subtitleMetrics(subtitleFont);
    const QStringList lines = linesOf(subtitle, subtitleFont, width, 2);
    const int content = titleMetrics.height() + int(lines.size()) * subtitleMetrics.lineSpacing();
    // Title and subtitle are centred as one block, so fewer subtitle lines move the title down.
    int y = box.top() + (box.height() - content) / 2;
    // QRect::right() is the last pixel inside, hence the + 1: in a row that starts at 0 the
    // thumbnail covers 12 to 55 and the text begins at 68.
    const int left = thumb.right() + 1 + kGap;
    p->setFont(titleFont);
    p->setPen(theme.text);
    p->drawText(QRect(left, y, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                titleMetrics.elidedText(title, Qt::ElideRight, width));
    y += titleMetrics.height();
    p->setFont(subtitleFont);
    p->setPen(theme.hint);
    for (const QString& line : lines) {
      p->drawText(QRect(left, y, width, subtitleMetrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
      y += subtitleMetrics.lineSpacing();
    }
  }

 private:
  // A row 360 wide leaves 360 - 24 - 44 - 12 = 280 for the texts. The answer can be zero or less,
  // which linesOf and paintRow both check for.
  static int textWidth(int rowWidth) { return rowWidth - 2 * kSide - InlineResultsPanel::kThumb - kGap; }

  InlineResultsPanel* panel_;
  const InlineResultsModel* model_;
};

// ---- the panel ----

bool InlineResultsPanel::isMedia(const td_api::InlineQueryResult& result) {
  const td_api::TdObject* r = &result;
  return td_api::as<td_api::InlineQueryResultAnimation>(r) || td_api::as<td_api::InlineQueryResultPhoto>(r) ||
         td_api::as<td_api::InlineQueryResultSticker>(r) || td_api::as<td_api::InlineQueryResultVideo>(r);
}

// Tries the result types in turn. Those whose texts sit in a nested object give an empty pair when
// that object is missing.
std::pair<QString, QString> InlineResultsPanel::texts(const td_api::InlineQueryResult& result) {
  const td_api::TdObject* r = &result;
  if (const auto* x = td_api::as<td_api::InlineQueryResultAnimation>(r)) return {q(x->title), {}};
  if (const auto* x = td_api::as<td_api::InlineQueryResultArticle>(r)) return {q(x->title), q(x->description)};
  if (const auto* x = td_api::as<td_api::InlineQueryResultAudio>(r)) {
    if (!x->audio) return {};
    // An audio without a title goes by its file name.
    return {x->audio->title.empty() ? q(x->audio->fileName) : q(x->audio->title), q(x->audio->performer)};
  }
  if (const auto* x = td_api::as<td_api::InlineQueryResultContact>(r)) {
    if (!x->contact) return {};
    // Trimming removes the space left over when the first or last name is empty.
    return {QString(q(x->contact->firstName) + u' ' + q(x->contact->lastName)).trimmed(), q(x->contact->phoneNumber)};
  }
  if (const auto* x = td_api::as<td_api::InlineQueryResultDocument>(r)) return {q(x->title), q(x->description)};
  if (const auto* x = td_api::as<td_api::InlineQueryResultGame>(r)) {
    if (!x->game) return {};
    return {q(x->game->title), q(x->game->description)};
  }
  if (const auto* x = td_api::as<td_api::InlineQueryResultLocation>(r)) return {q(x->title), {}};
  if (const auto* x = td_api::as<td_api::InlineQueryResultPhoto>(r)) return {q(x->title), q(x->description)};
  if (td_api::as<td_api::InlineQueryResultSticker>(r)) return {};
  if (const auto* x = td_api::as<td_api::InlineQueryResultVenue>(r)) {
    if (!x->venue) return {};
    return {q(x->venue->title), q(x->venue->address)};
  }
  if (const auto* x = td_api::as<td_api::InlineQueryResultVideo>(r)) return {q(x->title), q(x->description)};
  if (const auto* x = td_api::as<td_api::InlineQueryResultVoiceNote>(r)) return {q(x->title), {}};
  return {};
}

// Media must be more than half: 2 of 4 gives a list, 3 of 5 a strip. A null entry counts towards
// the total but not as media.
InlineResultsPanel::Form InlineResultsPanel::formOf(
    const std::vector<std::shared_ptr<const td_api::InlineQueryResult>>& results) {
  if (results.empty()) return Form::None;
  const auto media = std::count_if(results.begin(), results.end(), [](const auto& r) { return r && isMedia(*r); });
  return double(media) > double(results.size()) / 2.0 ? Form::Strip : Form::List;
}

InlineResultsPanel::InlineResultsPanel(ProviderContainer& container, QWidget* parent)
    : QListView(parent), container_(container) {
  setObjectName(QStringLiteral("inline_results"));
  host_ = std::make_unique<MediaHost>(container_);
  // Model and delegate are children of the panel and are deleted with it.
  model_ = new InlineResultsModel(this);
  delegate_ = new InlineResultsDelegate(this, model_);
  setModel(model_);
  setItemDelegate(delegate_);
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // List rows differ in height with their subtitles, so one size cannot stand for the rest.
  setUniformItemSizes(false);
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
  setSelectionMode(QAbstractItemView::NoSelection);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  viewport()->setAutoFillBackground(false);
  setCursor(Qt::PointingHandCursor);
  connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
    catchAll("pick inline result", [&] {
      const td_api::InlineQueryResult* result = model_->at(index.row());
      if (result != nullptr && onPick_) onPick_(inlineResultId(result));
    });
  });
  connect(host_.get(), &MediaHost::repaintNeeded, this, [this] {
    // Rows whose file was not complete got no player earlier, so the host's signal gives them
    // another try besides the repaint.
    viewport()->update();
    updatePlayers();
  });
  followTheme(this, [this](const Theme&) {
    // A new theme can change the fonts, so heights measured with the old ones must go before the
    // next layout.
    delegate_->forgetAll();
    scheduleDelayedItemsLayout();
  });
  applyForm();
}

InlineResultsPanel::~InlineResultsPanel() { releasePlayers(); }

void InlineResultsPanel::setResults(std::shared_ptr<const td_api::InlineQueryResults> results) {
  results_ = std::move(results);
  std::vector<InlineResultsModel::ResultPtr> rows;
  if (results_) {
    rows.reserve(results_->results.size());
    for (const auto& r : results_->results) {
      // Leaving out null entries means that a row number can differ from the position in
      // results_->results.
      if (r) rows.push_back(r);
    }
  }
  const Form form = formOf(rows);
  const bool formChanged = form != form_;
  form_ = form;
  // The form is settled before the rows go in, since the delegate sizes them by it.
  if (formChanged) applyForm();
  // The model call stands before the &&, so the rows are updated in either case. A page that tips
  // the balance starts the view over although its rows were appended: 3 media of 5 make a strip, 3
  // of 10 a list.
  const bool appended = model_->setResults(std::move(rows)) && !formChanged;
  if (!appended) {
    // A new query: everything that followed the old one goes, and the view starts at its top.
    releasePlayers();
    // A player still starting for the old list compares this number afterwards and gives up.
    ++listSeq_;
    host_->keepOnly({});
    delegate_->forgetAll();
    // A new list may bring the same offset as the old one and must still be able to ask with it.
    askedOffset_.reset();
    scrollToTop();
    // scrollToTop moves only the vertical bar; the strip scrolls on this one.
    horizontalScrollBar()->setValue(0);
  }
  setVisible(form_ != Form::None);
  scheduleCheck();
}

void InlineResultsPanel::applyForm() {
  const bool strip = form_ == Form::Strip;
  setFlow(strip ? QListView::LeftToRight : QListView::TopToBottom);
  setWrapping(false);
  setSpacing(strip ? kStripSpacing / 2 : 0);
  // With the items' half-spacing around each cell: cells 4 apart and 4 from the edges.
  setViewportMargins(strip ? kStripSpacing / 2 : 0, strip ? kStripSpacing / 2 : 0, strip ? kStripSpacing / 2 : 0,
                     strip ? kStripSpacing / 2 : 0);
  // A hidden bar still has its range and value, which remaining() reads.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(strip ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  // The strip's 110 leaves 106 inside the margins, just filled by a cell of 102 with a spacing of
  // 2 above and below.
  setFixedHeight(form_ == Form::None ? 0 : strip ? kStripHeight : kListHeight);
  updateGeometry();
}

QSize InlineResultsPanel::sizeHint() const {
  // Has to give the same heights as applyForm fixes.
  const int height = form_ == Form::None ? 0 : form_ == Form::Strip ? kStripHeight : kListHeight;
  return {QListView::sizeHint().width(), height};
}

int InlineResultsPanel::remaining() const {
  const QScrollBar* bar = form_ == Form::Strip ? horizontalScrollBar() : verticalScrollBar();
  return std::max(0, bar->maximum() - bar->value());
}

void InlineResultsPanel::checkEnd() {
  // Cleared first, so whichever test below returns early, a later change can schedule a new check.
  checkPending_ = false;
  if (!results_ || results_->nextOffset.empty() || form_ == Form::None || !isVisible()) return;
  // With the bar at 600 of 900, 300 px remain and nothing is asked; at 601 the next page is due.
  if (remaining() >= kLoadAhead) return;
  // One ask per offset: the answer brings a new offset, a failure leaves this one asked.
  if (askedOffset_ == results_->nextOffset) return;
  // Noted before the callback runs, so a check set off from inside it finds the offset already
  // asked for.
  askedOffset_ = results_->nextOffset;
  if (onLoadMore_) onLoadMore_();
}

void InlineResultsPanel::scheduleCheck() {
  // Several changes in a row share one check. It runs from the event loop, after the caller has
  // finished, and is dropped if the panel goes first, as `this` is the timer's context.
  if (checkPending_) return;
  checkPending_ = true;
  QTimer::singleShot(0, this, [this] { catchAll("inline results end", [this] { checkEnd(); }); });
}

void InlineResultsPanel::scrollContentsBy(int dx, int dy) {
  QListView::scrollContentsBy(dx, dy);
  checkEnd();
  updatePlayers();
}

void InlineResultsPanel::updateGeometries() {
  QListView::updateGeometries();
  // The check is put off here because this call can come from within the view's own layout work.
  scheduleCheck();
  updatePlayers();
}

void InlineResultsPanel::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  scheduleCheck();
}

void InlineResultsPanel::showEvent(QShowEvent* event) {
  QListView::showEvent(event);
  // checkEnd gives up while the panel is hidden, so showing it has to check again.
  scheduleCheck();
  updatePlayers();
}

void InlineResultsPanel::hideEvent(QHideEvent* event) {
  QListView::hideEvent(event);
  releasePlayers();
}

std::vector<int> InlineResultsPanel::visibleRows() const {
  std::vector<int> rows;
  const QRect view = viewport()->rect();
  if (view.isEmpty() || model_->rowCount() == 0) return rows;
  // Probes a little inside the corner, as the corner itself can fall in the spacing around a cell.
  // If both points miss, the scan starts at row 0.
  QModelIndex first = indexAt(QPoint(kStripSpacing, kStripSpacing));
  if (!first.isValid()) first = indexAt(view.topLeft());
  int row = first.isValid() ? first.row() : 0;
  // A row or two before the first found, for the spacing between cells.
  row = std::max(0, row - 1);
  bool seen = false;
  for (; row < model_->rowCount(); ++row) {
    const QRect rect = visualRect(model_->index(row));
    if (rect.intersects(view)) {
      rows.push_back(row);
      seen = true;
    } else if (seen) {
      // Rows lie in order, so the first one out of view after a visible one ends the scan.
      break;
    }
  }
  return rows;
}

void InlineResultsPanel::releasePlayers() {
  // release() comes before the deletion, so a start still under way finds its player released or
  // gone and stops without logging a failure.
  for (auto& [row, player] : players_) player->release();
  players_.clear();
}

void InlineResultsPanel::updatePlayers() {
  if (!isVisible() || form_ == Form::None) {
    releasePlayers();
    return;
  }
  const std::vector<int> visible = visibleRows();
  const std::unordered_set<int> inView(visible.begin(), visible.end());
  for (auto it = players_.begin(); it != players_.end();) {
    if (inView.count(it->first) == 0) {
      it->second->release();
      it = players_.erase(it);
    } else {
      ++it;
    }
  }
  // Only the cells in view keep their files followed (and fetched).
  host_->keepOnly(std::unordered_set<std::int64_t>(visible.begin(), visible.end()));
  for (int row : visible) {
    // Players kept from before count towards the limit, so free places go to the first rows in
    // view that have none.
    if (int(players_.size()) >= kMaxPlayers) break;
    if (players_.count(row) != 0) continue;
    const td_api::InlineQueryResult* result = model_->at(row);
    if (result == nullptr) continue;
    const InlineThumb thumb = inlineThumbOf(*result);
    if (thumb.kind != InlineThumb::Kind::Playing || !thumb.file) continue;
    const auto file = host_->file(thumb.file, true, row);
    // A file not yet complete is passed over; a later call, such as one from the host's
    // repaintNeeded, looks at it again.
    if (!file || !file->local || !file->local->isDownloadingCompleted || file->local->path.empty()) continue;
    std::unique_ptr<LocalVideoPlayer> player = makeVideoPlayer(this, QString::fromStdString(file->local->path));
    LocalVideoPlayer* raw = player.get();
    // Repaints just the player's own cell. The row number stays right because setResults releases
    // the players when the rows are replaced.
    connect(raw, &LocalVideoPlayer::frameChanged, this,
            [this, row] { viewport()->update(visualRect(model_->index(row))); });
    players_.emplace(row, std::move(player));
    mostPlayers_ = std::max(mostPlayers_, int(players_.size()));
    // The lambda captures nothing and takes its arguments by value: a coroutine keeps its
    // parameters across a suspension, while captures would be gone with the temporary lambda.
    spawn(
        [](QPointer<LocalVideoPlayer> p, QPointer<InlineResultsPanel> self, std::uint64_t seq) -> QCoro::Task<void> {
          try {
            auto starting = p->initialise();
            co_await starting;
          } catch (const std::exception& e) {
            // A player let go before it opened (its cell left the view) is no failure.
            if (!p.isNull() && !p->isReleased()) debugLog(std::string("inline thumbnail player: ") + e.what());
            co_return;
          }
          // During the wait the player or the panel may have been destroyed, the list replaced or
          // the player released, so each is tested before playback begins.
          if (p.isNull() || self.isNull() || self->listSeq_ != seq || p->isReleased()) co_return;
          p->setVolume(0);
          p->setLooping(true);
          p->play();
        }(QPointer<LocalVideoPlayer>(raw), QPointer<InlineResultsPanel>(this), listSeq_),
        "inline thumbnail player");
  }
}

void InlineResultsPanel::paintThumb(QPainter& p, const QRect& box, int row) const {
  const td_api::InlineQueryResult* result = model_->at(row);
  if (result == nullptr) return;
  const InlineThumb thumb = inlineThumbOf(*result);
  QImage frame;
  // A row without a player passes a null frame on to paintInlineThumb.
  if (auto it = players_.find(row); it != players_.end()) frame = it->second->currentFrame();
  p.save();
  QPainterPath clip;
  clip.addRoundedRect(QRectF(box), kRadius, kRadius);
  // Intersecting keeps the clip already set on the painter, and save and restore keep the rounded
  // one from reaching the next row.
  p.setClipPath(clip, Qt::IntersectClip);
  paintInlineThumb(p, box, thumb, *host_, row, themeOf(this), frame);
  p.restore();
}

}  // namespace norvel
