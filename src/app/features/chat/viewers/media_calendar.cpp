/*
 * Shows a chat's media as a scrolling list of months, newest first, where a day with media is a
 * round picture, and closes with the message id of the day clicked. CalendarLoads fetches the days
 * page by page into days_ and estimated month counts into monthTotals_; after each change
 * refresh() rebuilds the rows from both through calendarRows. The delegate paints a month as a
 * single row and finds the clicked day with the same geometry. Scrolling, layout, resizing and
 * refresh() lead to checkPaging, which asks for older days until exhausted_ is set.
 */
#include "app/features/chat/viewers/media_calendar.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/formatters/date_patterns.h"
#include "app/features/chat/chat_menu.h"
#include "app/features/media/photo_viewer.h"
#include "app/routes/chat.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/destinations.h"
#include "app/widgets/feedback.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/picture_cache.h"
#include "app/widgets/theme_style.h"
#include "tdlib_ex/td_api.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace norvel {

using td_api::as;

namespace {

constexpr double kShade = 0.26;
constexpr int kSpinnerRow = 64;
constexpr double kBadgeHeight = 16;

// 5 March 2024 gives 202403. A real month never gives 0, which leaves id 0 free to mark the
// spinner row.
int monthKeyOf(QDate date) { return date.year() * 100 + date.month(); }

// Undoes calendarDayKey: 20240305 / 10000 is 2024, 202403 % 100 is 3 and 20240305 % 100 is 5. A
// key that is no real date gives an invalid QDate, which callers must check.
QDate dateOfDayKey(int key) { return QDate(key / 10000, key / 100 % 100, key % 100); }

SystemClock& modelClock() {
  static SystemClock clock;
  return clock;
}

bool onDisk(const td_api::File* file) {
  return file != nullptr && file->local && file->local->isDownloadingCompleted && !file->local->path.empty();
}

// The account is taken by value so that it lives through the wait, and the view as a guarded
// pointer because the screen may close before the file arrives.
QCoro::Task<void> downloadThenRepaint(std::shared_ptr<TelegramAccount> account, std::int64_t fileId,
                                      QPointer<QAbstractItemView> view) {
  auto download = account->downloadFile(fileIdOf(fileId), 16);
  co_await download;
  if (view) view->viewport()->update();
}

}  // namespace

// Days are cut at local midnight. The keys sort as the dates do, so the first entry of a map keyed
// by them is the oldest day.
int calendarDayKey(std::int64_t seconds) {
  const QDate day = QDateTime::fromSecsSinceEpoch(seconds).date();
  return day.year() * 10000 + day.month() * 100 + day.day();
}

// Gives the first day of each month from today's back to the oldest day's, both included: 15 March
// 2024 with 20240120 gives March, February, January. The result is empty without a usable oldest
// day or when that day lies in a month after today's.
std::vector<QDate> calendarMonths(QDate today, int oldestDayKey) {
  std::vector<QDate> months;
  if (oldestDayKey <= 0 || !today.isValid()) return months;
  const QDate oldest = dateOfDayKey(oldestDayKey);
  if (!oldest.isValid()) return months;
  const QDate last(oldest.year(), oldest.month(), 1);
  // Both ends are the first of a month, so stepping back never meets a day the shorter month
  // lacks, and the comparison includes the oldest month.
  for (QDate month(today.year(), today.month(), 1); month >= last; month = month.addMonths(-1)) {
    months.push_back(month);
  }
  return months;
}

// Estimates month counts from a sparse sample: the distance from one sampled position to the next
// is credited to the month of the first. Positions 0, 10 and 25 of 40, dated March, March and
// February, give March 10 + 15 = 25 and February 15. A month without a sample gets no entry.
std::map<int, int> calendarMonthTotals(const td_api::MessagePositions& positions) {
  std::vector<std::shared_ptr<const td_api::MessagePosition>> sorted;
  for (const auto& p : positions.positions) {
    if (p) sorted.push_back(p);
  }
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a->position < b->position; });
  std::map<int, int> totals;
  for (std::size_t k = 0; k < sorted.size(); ++k) {
    const std::int64_t next = k + 1 < sorted.size() ? sorted[k + 1]->position : positions.totalCount;
    // Clamped so that a total smaller than the last position cannot take away from a month's
    // count; two equal positions add 0 for the first of them.
    const int span = static_cast<int>(std::max<std::int64_t>(0, next - sorted[k]->position));
    totals[monthKeyOf(QDateTime::fromSecsSinceEpoch(sorted[k]->date).date())] += span;
  }
  return totals;
}

// Qt numbers Monday 1 to Sunday 7, so weeks start on Monday and the result runs from 0 to 6.
int calendarLeadingBlanks(QDate first) { return first.dayOfWeek() - 1; }

// Months without media still get a row, so the list has no gaps between today and the oldest
// loaded day. No days at all means no rows, not even the spinner's.
std::vector<CalendarMonth> calendarRows(const std::map<int, std::shared_ptr<const td_api::MessageCalendarDay>>& days,
                                        const std::map<int, int>& monthTotals, QDate today, bool exhausted) {
  std::vector<CalendarMonth> rows;
  if (days.empty()) return rows;
  for (const QDate& first : calendarMonths(today, days.begin()->first)) {
    CalendarMonth month;
    month.id = monthKeyOf(first);
    month.first = first;
    month.days.resize(static_cast<std::size_t>(first.daysInMonth()));
    const int base = first.year() * 10000 + first.month() * 100;
    // Walks just this month's stretch of the ordered map. For March 2024 the base is 20240300, so
    // key 20240305 lands in slot 20240305 - 20240300 - 1 = 4, the fifth day. Days without an entry
    // keep a null slot.
    for (auto it = days.lower_bound(base + 1); it != days.end() && it->first <= base + 31; ++it) {
      month.days[static_cast<std::size_t>(it->first - base - 1)] = it->second;
    }
    if (const auto total = monthTotals.find(month.id); total != monthTotals.end()) month.total = total->second;
    rows.push_back(std::move(month));
  }
  // While older days may exist, a default row closes the list. Its invalid date makes the delegate
  // draw the spinner, and its id 0 is what spinnerRowShown looks for.
  if (!exhausted) rows.push_back(CalendarMonth{});
  return rows;
}

QString calendarMonthTitle(QDate first, QStringView language) {
  // The formatter works in local time, so the moment passed is the local start of the day;
  // midnight UTC could fall in the previous month west of Greenwich.
  const std::int64_t seconds = first.startOfDay().toSecsSinceEpoch();
  QString title = formatLocalSkeleton(seconds, language, u"yMMMM");
  // A heading starts with a capital, as the standalone month does in every language listed.
  if (!title.isEmpty()) title.replace(0, 1, QLocale(language.toString()).toUpper(title.left(1)));
  return title;
}

// The spinner row answers MonthRole with an invalid date; measuring, painting and clicking all
// tell it from a month by that.
QVariant MediaCalendarModel::rowData(const CalendarMonth& row, int role) const {
  if (role == MonthRole) return row.first;
  if (role == Qt::DisplayRole) return row.id == 0 ? QString() : QString::number(row.id);
  return {};
}

// ---- the delegate ---------------------------------------------------------------------------

MediaCalendarDelegate::MediaCalendarDelegate(ProviderContainer& container, QAbstractItemView* view)
    : PaintedDelegate(view), view_(view) {
  try {
    account_ = container.read(accountProvider);
  } catch (...) {
    // Without an account nothing downloads: the days show the primary colour.
  }
  // Without a picture cache the files already on disk are not drawn either, and those days show
  // the primary colour too.
  try {
    cache_ = container.read(pictureCacheProvider);
  } catch (...) {
  }
  if (cache_) {
    connect(cache_.get(), &PictureCache::ready, this, [this](const QString&) {
      if (view_) view_->viewport()->update();
    });
  }
}

// Seven cells and the six gaps between them fill the row less its side padding, up to the greatest
// grid width. The floor of 8 keeps cells from shrinking to nothing or below in a very narrow
// window.
double MediaCalendarDelegate::cellSize(int rowWidth) {
  const double grid = std::min<double>(kMaxGridWidth, rowWidth - 2.0 * kPad);
  return std::max(8.0, (grid - 6.0 * kSpacing) / 7.0);
}

// The one source of a day's place, for painting and for clicks. In a month starting on a Wednesday
// there are 2 blanks: day 1 takes slot 2 (column 2, week 0) and day 6 takes slot 7 (column 0, week
// 1). A grid narrower than the row is centred.
QRectF MediaCalendarDelegate::cellRect(const QRect& row, QDate first, int day) {
  const double cell = cellSize(row.width());
  const double grid = 7 * cell + 6 * kSpacing;
  const double left = row.left() + (row.width() - grid) / 2.0;
  const int slot = calendarLeadingBlanks(first) + day - 1;
  const int column = slot % 7;
  const int week = slot / 7;
  return {left + column * (cell + kSpacing), row.top() + kHeaderHeight + week * (cell + kSpacing), cell, cell};
}

// Returns 0 for the header, the gaps and the blank cells; real days start at 1.
int MediaCalendarDelegate::dayAt(const QRect& row, QDate first, QPoint at) {
  for (int day = 1; day <= first.daysInMonth(); ++day) {
    if (cellRect(row, first, day).contains(at)) return day;
  }
  return 0;
}

// Finds the still image that stands for a message, or null, in which case the day is filled with
// the primary colour. An MPEG-4 thumbnail is passed over because it is a moving clip and not an
// image.
std::shared_ptr<const td_api::File> MediaCalendarDelegate::pictureOf(const td_api::Message& message) {
  if (const auto* photo = as<td_api::MessagePhoto>(message.content.get()); photo && photo->photo) {
    if (const auto size = bestPhotoSize(*photo->photo, 160)) return size->photo;
    return nullptr;
  }
  if (const auto* video = as<td_api::MessageVideo>(message.content.get()); video && video->video) {
    const auto& thumbnail = video->video->thumbnail;
    if (thumbnail && thumbnail->file && !as<td_api::ThumbnailFormatMpeg4>(thumbnail->format.get()))
      return thumbnail->file;
  }
  return nullptr;
}

// The row's id is enough: a month's height follows from its first day and the width, not from
// which days or totals have been loaded.
std::uint64_t MediaCalendarDelegate::sizeKey(const QModelIndex& index) const {
  return static_cast<std::uint64_t>(index.data(ListModelBase::IdRole).toLongLong());
}

QSize MediaCalendarDelegate::measureRow(const QStyleOptionViewItem&, const QModelIndex& index, int width,
                                        const Theme&) const {
  const QDate first = index.data(MediaCalendarModel::MonthRole).toDate();
  if (!first.isValid()) return {width, kSpinnerRow};
  // Adding 6 rounds the division up. September 2024 starts on a Sunday: 6 blanks + 30 days + 6 =
  // 42, so 6 weeks. February 2021 starts on a Monday: 0 + 28 + 6 = 34, so 4 weeks.
  const int weeks = (calendarLeadingBlanks(first) + first.daysInMonth() + 6) / 7;
  const double cell = cellSize(width);
  // Must agree with cellRect, which places the weeks below the same header with the same gaps.
  // Rounded up so that fractional cells do not lose their last pixel row.
  return {width, static_cast<int>(std::ceil(kHeaderHeight + weeks * cell + (weeks - 1) * kSpacing + kPad * 2))};
}

QImage MediaCalendarDelegate::picture(const std::shared_ptr<const td_api::File>& given, QSize device) const {
  std::shared_ptr<const td_api::File> file = given;
  if (!file) return {};
  if (account_) {
    // The file inside a message is as it was when the message came. The account's own entry for
    // the same id is preferred, as it can show a download finished since then.
    if (auto cached = account_->files.value(file->id)) file = cached;
  }
  if (onDisk(file.get())) {
    return cache_ ? cache_->picture(QString::fromStdString(file->local->path), device, PictureCache::Fit::Cover)
                  : QImage();
  }
  // Painting happens often, so the id is noted in asked_ and the download starts only on its first
  // insertion. When it ends the viewport repaints and this method runs again, now with the file on
  // disk.
  if (account_ && file->local && file->local->canBeDownloaded && asked_.insert(file->id).second) {
    spawnIgnoringFailure(downloadThenRepaint(account_, file->id, view_));
  }
  return {};
}

void MediaCalendarDelegate::paintDay(QPainter& p, const QRectF& cell, int day, const td_api::MessageCalendarDay* entry,
                                     const Theme& theme) const {
  const QString number = QString::number(day);
  if (entry == nullptr || !entry->message) {
    p.setFont(theme.font(14, 600));
    p.setPen(theme.hint);
    p.drawText(cell, Qt::AlignCenter, number);
    return;
  }
  // The circle keeps 2 px inside its cell, so that the badge reaching 2 beyond it stays inside.
  const QRectF circle = cell.adjusted(2, 2, -2, -2);
  QPainterPath round;
  round.addEllipse(circle);
  // The picture is asked for in device pixels so that it stays sharp on a scaled display: a 46 px
  // circle at ratio 2 asks for 92 by 92.
  const double dpr = p.device() != nullptr ? p.device()->devicePixelRatioF() : 1.0;
  const QImage image = picture(pictureOf(*entry->message), (circle.size() * dpr).toSize());
  p.save();
  p.setClipPath(round);
  if (image.isNull()) {
    p.fillRect(circle, theme.scheme.primary);
  } else {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Back to logical pixels, then grown or shrunk to cover the circle and centred; the clip cuts
    // off the rest. A 200 by 100 image at ratio 2 is 100 by 50, so over a 50 px circle 25 px are
    // lost on each side.
    QSizeF shown = QSizeF(image.size()) / dpr;
    shown.scale(circle.size(), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF(circle.center().x() - shown.width() / 2, circle.center().y() - shown.height() / 2, shown.width(),
                       shown.height()),
                image);
  }
  // Darkens picture and plain colour alike, so that the day's number stands out on a bright photo.
  p.fillRect(circle, withOpacity(QColor(Qt::black), kShade));
  // Ends the circular clip, which would otherwise cut the badge at the corner.
  p.restore();
  // The number grows with the circle within limits: 40 px gives 13.6, while 20 px would give 6.8
  // and is raised to 11.
  p.setFont(theme.font(std::clamp(circle.height() * 0.34, 11.0, 18.0), 600));
  p.setPen(theme.mediaViewer.ink);
  p.drawText(circle, Qt::AlignCenter, number);
  if (entry->totalCount > 1) {
    const QString count = QString::number(entry->totalCount);
    const QFont font = theme.font(9.5, 700);
    // Never narrower than it is high: with the corner radius of 8 a single digit sits in a full
    // circle, and longer counts widen it to a pill.
    const double w = std::max(kBadgeHeight, QFontMetricsF(font).horizontalAdvance(count) + 8);
    const QRectF badge(circle.right() + 2 - w, circle.top() - 2, w, kBadgeHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.scheme.primary);
    p.drawRoundedRect(badge, 8, 8);
    p.setFont(font);
    p.setPen(theme.scheme.onPrimary);
    p.drawText(badge, Qt::AlignCenter, count);
  }
}

void MediaCalendarDelegate::paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                     const Theme& theme) const {
  QPainter& p = *painter;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QRect row = option.rect;
  const QDate first = index.data(MediaCalendarModel::MonthRole).toDate();
  if (!first.isValid()) {
    const QRectF ring(row.center().x() - 14, row.center().y() - 14, 28, 28);
    p.setPen(QPen(theme.scheme.primary, 3, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise. The minus sign makes the
    // growing spinnerAngle turn the three-quarter ring clockwise.
    p.drawArc(ring, -spinnerAngle * 16, 270 * 16);
    p.restore();
    return;
  }
  // The cast is unchecked: this delegate may serve only a view whose model is a MediaCalendarModel
  // itself, with no proxy between them.
  const auto* model = static_cast<const MediaCalendarModel*>(index.model());
  const CalendarMonth& month = model->rowAt(index.row());
  const Strings strings = stringsOf(view_);
  const double cell = cellSize(row.width());
  const double grid = 7 * cell + 6 * kSpacing;
  const double left = row.left() + (row.width() - grid) / 2.0;
  const QRectF header(left, row.top() + kPad / 2.0, grid, kHeaderHeight - kPad / 2.0);
  QString approx;
  if (month.total && *month.total > 0) {
    approx = QStringLiteral("\u2248 ") + strings.count(u"media_count", *month.total);
  }
  const QFont small = theme.font(13);
  // The width of the count is kept free on the right, so a long month name is elided and does not
  // run under it.
  const double approxWidth = approx.isEmpty() ? 0 : QFontMetricsF(small).horizontalAdvance(approx) + 8;
  const QFont title = theme.font(16, 700);
  p.setFont(title);
  p.setPen(theme.text);
  p.drawText(header.adjusted(0, 0, -approxWidth, 0), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(title).elidedText(calendarMonthTitle(first, strings.languageCode()), Qt::ElideRight,
                                             header.width() - approxWidth));
  if (!approx.isEmpty()) {
    p.setFont(small);
    p.setPen(theme.hint);
    p.drawText(header, Qt::AlignRight | Qt::AlignVCenter, approx);
  }
  for (int day = 1; day <= first.daysInMonth(); ++day) {
    const auto& entry =
        static_cast<std::size_t>(day - 1) < month.days.size() ? month.days[static_cast<std::size_t>(day - 1)] : nullptr;
    paintDay(p, cellRect(row, first, day), day, entry.get(), theme);
  }
  p.restore();
}

// The base call comes first because it sets the scroll bar's range, which the screen reads on this
// signal to decide on paging.
void CalendarListView::updateGeometries() {
  QListView::updateGeometries();
  Q_EMIT laidOut();
}

void CalendarListView::mouseReleaseEvent(QMouseEvent* event) {
  QListView::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  // Viewport coordinates, the same as those of visualRect, so the screen can test this point
  // against the day cells directly.
  const QPoint at = event->position().toPoint();
  const QModelIndex index = indexAt(at);
  if (index.isValid()) Q_EMIT clickedAt(index, at);
}

// ---- the screen -----------------------------------------------------------------------------

// The screen's two requests; each holds the screen only as a guarded pointer, checked after the
// wait.
struct CalendarLoads {
  static QCoro::Task<void> more(QPointer<MediaCalendarScreen> self) {
    // Repeated calls are harmless: one request runs at a time, and none after the oldest day was
    // reached.
    if (!self || self->loading_ || self->exhausted_) co_return;
    self->loading_ = true;
    // Before the first answer there are no days, so this changes the page from the empty text to
    // the spinner.
    self->refresh();
    // The account and the starting id are copied out before the wait: the coroutine may outlive
    // the screen, and the answer has to be compared with the id it was asked from.
    const std::shared_ptr<TelegramAccount> account = self->account_;
    const std::int64_t from = self->fromId_;
    std::shared_ptr<const td_api::MessageCalendar> found;
    std::exception_ptr failure;
    try {
      auto asking = account->send(td_api::GetChatMessageCalendar(self->chatId_, from));
      found = co_await asking;
    } catch (...) {
      failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
      // Cleared before the rethrow as well, since a flag left set would block further requests for
      // good.
      self->loading_ = false;
      if (!asTdFailure(failure)) std::rethrow_exception(failure);
      debugLog("media calendar failed: " + failureText(failure));
      // Shown in place of the list only while no day is loaded; a failure on a later page leaves
      // the months on screen.
      self->error_ = failure;
      self->lastFailed_ = true;
      self->refresh();
      co_return;
    }
    self->lastFailed_ = false;
    std::int64_t smallest = 0;
    if (found) {
      self->total_ = static_cast<int>(found->totalCount);
      for (const auto& day : found->days) {
        if (!day || !day->message) continue;
        self->days_[calendarDayKey(day->message->date)] = day;
        // The lowest message id seen marks how far back this page reached and is where the next
        // one starts.
        if (smallest == 0 || day->message->id < smallest) smallest = day->message->id;
      }
    }
    // No day, or no step back from where this page started: nothing older is left.
    self->exhausted_ = smallest == 0 || smallest == from;
    self->fromId_ = smallest;
    self->loading_ = false;
    self->refresh();
  }

  // The counts are an extra: a failed request is only logged, and the months then appear without
  // them. The failure is handled before the screen is checked because logging it does not need the
  // screen.
  static QCoro::Task<void> totals(QPointer<MediaCalendarScreen> self) {
    if (!self) co_return;
    const std::shared_ptr<TelegramAccount> account = self->account_;
    std::shared_ptr<const td_api::MessagePositions> positions;
    std::exception_ptr failure;
    try {
      auto asking = account->send(td_api::GetChatSparseMessagePositions(self->chatId_));
      positions = co_await asking;
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      if (!asTdFailure(failure)) std::rethrow_exception(failure);
      debugLog("sparse positions failed: " + failureText(failure));
      co_return;
    }
    if (!self || !positions || !isStillShown(self.data())) co_return;
    for (const auto& [key, total] : calendarMonthTotals(*positions)) self->monthTotals_[key] = total;
    self->refresh();
  }
};

MediaCalendarScreen::MediaCalendarScreen(ProviderContainer& container, std::int64_t chatId, QWidget* parent)
    : QWidget(parent), container_(container), chatId_(chatId) {
  setObjectName(QStringLiteral("media_calendar"));
  account_ = container_.read(accountProvider);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  bar_ = new AppBar(QString(), this);
  column->addWidget(bar_);
  auto* body = new QWidget(this);
  body_ = new QStackedLayout(body);
  message_ = new Label(body);
  message_->setObjectName(QStringLiteral("media_calendar_message"));
  message_->setAlignment(Qt::AlignCenter);
  message_->setWordWrap(true);
  message_->setMargin(24);
  setInk(message_, Ink::Hint);
  spinner_ = new BusySpinner(body);
  list_ = new CalendarListView(body);
  list_->setObjectName(QStringLiteral("media_calendar_list"));
  list_->setFrameShape(QFrame::NoFrame);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Months take four to six weeks and the spinner row has its own height, so the rows must be
  // measured one by one.
  list_->setUniformItemSizes(false);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setMouseTracking(true);
  list_->viewport()->setAutoFillBackground(false);
  model_ = new MediaCalendarModel(modelClock(), this);
  delegate_ = new MediaCalendarDelegate(container_, list_);
  list_->setModel(model_);
  list_->setItemDelegate(delegate_);
  body_->addWidget(message_);
  body_->addWidget(spinner_);
  body_->addWidget(list_);
  column->addWidget(body, 1);

  auto* turning = new QTimer(this);
  turning->setInterval(16);
  connect(turning, &QTimer::timeout, this, [this] {
    if (!spinnerRowShown()) return;
    // Six degrees every 16 ms is a full turn in 60 ticks, a little under a second. Only the last
    // row is repainted, and nothing when there is no spinner row.
    delegate_->spinnerAngle = (delegate_->spinnerAngle + 6) % 360;
    list_->viewport()->update(list_->visualRect(model_->index(model_->rowCount() - 1)));
  });
  turning->start();

  // A scroll by the user is what allows a new try after a failure, hence true here and false from
  // layout. Qt does not support exceptions leaving a slot, so the handlers run inside catchAll.
  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this,
          [this] { catchAll("media calendar scroll", [this] { checkPaging(true); }); });
  connect(list_, &CalendarListView::laidOut, this,
          [this] { catchAll("media calendar layout", [this] { checkPaging(false); }); });
  connect(list_, &CalendarListView::clickedAt, this, [this](const QModelIndex& index, QPoint at) {
    catchAll("media calendar day", [&] {
      const QDate first = index.data(MediaCalendarModel::MonthRole).toDate();
      if (!first.isValid()) return;
      // visualRect is the rectangle the row is painted in, so the day found is the one seen under
      // the pointer.
      const int day = MediaCalendarDelegate::dayAt(list_->visualRect(index), first, at);
      if (day > 0) openDay(first.year() * 10000 + first.month() * 100 + day);
    });
  });
  followTexts(this, [this] {
    bar_->setTitle(stringsOf(this).t(u"media_calendar"));
    refresh();
  });

  refresh();
  // The two requests are independent and may finish in either order: totals that come first wait
  // in monthTotals_ until there are days to build rows from.
  spawn(CalendarLoads::more(QPointer<MediaCalendarScreen>(this)), "media calendar");
  spawn(CalendarLoads::totals(QPointer<MediaCalendarScreen>(this)), "media calendar totals");
}

MediaCalendarScreen::~MediaCalendarScreen() = default;

// Follows the window's clock when the screen sits in an AppScope, else the system date. It sets
// the newest month of the list.
QDate MediaCalendarScreen::today() const {
  if (AppScope* scope = AppScope::of(this)) return QDateTime::fromMSecsSinceEpoch(scope->clock().wallMs()).date();
  return QDate::currentDate();
}

std::vector<QDate> MediaCalendarScreen::months() const {
  if (days_.empty()) return {};
  return calendarMonths(today(), days_.begin()->first);
}

bool MediaCalendarScreen::spinnerRowShown() const {
  return model_->rowCount() > 0 && model_->rowAt(model_->rowCount() - 1).id == 0;
}

// Loaded days win over everything: an earlier error or a running request does not hide them.
// Without days an error comes before the spinner, and the empty text appears only when nothing is
// loading.
QString MediaCalendarScreen::bodyState() const {
  if (error_ && days_.empty()) return QStringLiteral("error");
  if (days_.empty()) return loading_ ? QStringLiteral("spinner") : QStringLiteral("empty");
  return QStringLiteral("list");
}

QString MediaCalendarScreen::bodyText() const {
  // The label keeps its last text while another page is in front, so it counts only when it is the
  // current one.
  return body_->currentWidget() == message_ ? message_->text() : QString();
}

// Brings subtitle, body and rows in line with the fields. Whoever changes days_, monthTotals_,
// loading_, exhausted_ or error_ calls this afterwards, or the window shows the old state.
void MediaCalendarScreen::refresh() {
  const Strings strings = stringsOf(this);
  bar_->setSubtitle(total_ >= 1 ? strings.count(u"media_count", total_) : QString());
  const QString state = bodyState();
  if (state == u"error") {
    // The person reads the error's own text; the raw form went to the debug log.
    message_->setText(errorText(this, error_));
    body_->setCurrentWidget(message_);
  } else if (state == u"spinner") {
    body_->setCurrentWidget(spinner_);
  } else if (state == u"empty") {
    message_->setText(strings.t(u"media_calendar_empty"));
    body_->setCurrentWidget(message_);
  } else {
    body_->setCurrentWidget(list_);
  }
  std::vector<CalendarMonth> rows = calendarRows(days_, monthTotals_, today(), exhausted_);
  model_->setRows(std::move(rows));
  // A change of the days may leave the list short of the window: check once it is laid out.
  QTimer::singleShot(0, this, [this] { catchAll("media calendar paging", [this] { checkPaging(false); }); });
}

void MediaCalendarScreen::checkPaging(bool scrolled) {
  // Without days there is nothing to page from: the first request comes from the constructor and
  // not from here.
  if (loading_ || exhausted_ || days_.empty()) return;
  // After a failure only a scroll asks again, so that a lasting error is not asked in a loop.
  if (lastFailed_ && !scrolled) return;
  const QScrollBar* bar = list_->verticalScrollBar();
  // Measures what is left below the visible part. Months that do not fill the window give 0 - 0,
  // so pages keep coming until the list is long enough or the history ends.
  if (bar->maximum() - bar->value() < kPageAhead) loadMore();
}

void MediaCalendarScreen::loadMore() {
  spawn(CalendarLoads::more(QPointer<MediaCalendarScreen>(this)), "media calendar");
}

void MediaCalendarScreen::openDay(int dayKey) {
  const auto it = days_.find(dayKey);
  // The entry itself is never null, since more() skips null days before storing them. A click on a
  // day without media does nothing.
  if (it == days_.end() || !it->second->message) return;
  // The result travels as a qint64 inside std::any, and std::any_cast matches the exact type, so
  // whoever reads it must ask for qint64.
  Navigator::close(this, std::any(static_cast<qint64>(it->second->message->id)));
}

void MediaCalendarScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Put off to the event loop, so that the list has its new size and scroll range before they are
  // read.
  QTimer::singleShot(0, this, [this] { catchAll("media calendar paging", [this] { checkPaging(false); }); });
}

void addMediaCalendarDestination(DestinationTable& table) {
  table.add<routes::chat::MediaCalendar>([](const RouteRequest<routes::chat::MediaCalendar>& request) -> QWidget* {
    return new MediaCalendarScreen(request.container, request.route.chat.value());
  });
}

}  // namespace norvel

#include "moc_media_calendar.cpp"
