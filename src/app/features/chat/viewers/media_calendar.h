#pragma once

#include "app/state/holder_container.h"
#include "app/widgets/list_model_base.h"
#include "app/widgets/painted_delegate.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QDate>
#include <QListView>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

class QLabel;
class QStackedLayout;

namespace norvel {

class AppBar;
class DestinationTable;
class PictureCache;
class TelegramAccount;

// The key of the local day of `seconds`: year × 10000 + month × 100 + day.
int calendarDayKey(std::int64_t seconds);
// The months the calendar lists, newest first: from the month of `today` back to the month of
// `oldestDayKey`, months without media included; none for a key of 0.
std::vector<QDate> calendarMonths(QDate today, int oldestDayKey);
// The estimated media of each month (year × 100 + month, local time) from sparse positions:
// each sampled position counts until the next one, the last until `total_count`.
std::map<int, int> calendarMonthTotals(const td_api::MessagePositions& positions);
// The empty cells before day 1 in a week that starts on Monday.
int calendarLeadingBlanks(QDate first);
// The month's heading: ICU's "yMMMM" of its first day in `language`, its first letter a capital.
QString calendarMonthTitle(QDate first, QStringView language);

// One month of the calendar list, or the spinner row after the months (id 0).
struct CalendarMonth {
  std::int64_t id = 0;  // year × 100 + month
  QDate first;
  // The entry of each day 1..last, null for a day without media.
  std::vector<std::shared_ptr<const td_api::MessageCalendarDay>> days;
  std::optional<int> total;
  bool operator==(const CalendarMonth&) const = default;
};

// The rows of the list: one per month of calendarMonths(today, the oldest day), newest first,
// each with its days and total, and the spinner row (id 0) unless `exhausted`; none without days.
std::vector<CalendarMonth> calendarRows(const std::map<int, std::shared_ptr<const td_api::MessageCalendarDay>>& days,
                                        const std::map<int, int>& monthTotals, QDate today, bool exhausted);

// The months shown, newest first, and the spinner row while more may come.
class MediaCalendarModel final : public RowListModel<CalendarMonth> {
 public:
  static constexpr int MonthRole = Qt::UserRole + 1;
  using RowListModel::RowListModel;
  void setRows(std::vector<CalendarMonth> rows) { apply(std::move(rows)); }

 protected:
  void rebuild() override {}
  QVariant rowData(const CalendarMonth& row, int role) const override;
};

// Paints a month: its heading with "≈ n media" at the right, and a grid of seven columns
// (spacing 4, weeks from Monday) whose days with media are circles of one of their pictures
// under a 26 % black layer, with the day's number in white and a badge from 2 items; other days
// are their number in the hint colour. The spinner row is a turning ring. The grid is at most
// kMaxGridWidth wide, centred. Pictures come from the picture cache; a file not on disk is
// downloaded (priority 16) once when a day that shows it is painted.
class MediaCalendarDelegate final : public PaintedDelegate {
 public:
  static constexpr int kSpacing = 4;
  static constexpr int kMaxGridWidth = 560;
  static constexpr int kHeaderHeight = 44;
  static constexpr int kPad = 12;

  MediaCalendarDelegate(ProviderContainer& container, QAbstractItemView* view);

  // Where the cells of a month drawn in `row` lie: for day d (1-based), its rectangle.
  static QRectF cellRect(const QRect& row, QDate first, int day);
  static double cellSize(int rowWidth);
  // The day of a month row under `at`, or 0.
  static int dayAt(const QRect& row, QDate first, QPoint at);
  // The file drawn in the circle of a day (a photo's 160 size, a video's still thumbnail).
  static std::shared_ptr<const td_api::File> pictureOf(const td_api::Message& message);

  int spinnerAngle = 0;

 protected:
  void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override;
  QSize measureRow(const QStyleOptionViewItem& option, const QModelIndex& index, int width,
                   const Theme& theme) const override;
  std::uint64_t sizeKey(const QModelIndex& index) const override;

 private:
  void paintDay(QPainter& p, const QRectF& cell, int day, const td_api::MessageCalendarDay* entry,
                const Theme& theme) const;
  QImage picture(const std::shared_ptr<const td_api::File>& file, QSize device) const;

  std::shared_ptr<TelegramAccount> account_;
  std::shared_ptr<PictureCache> cache_;
  QPointer<QAbstractItemView> view_;
  mutable std::unordered_set<std::int64_t> asked_;
};

// The list of months; tells when it was laid out, so that the screen can page in older months
// after every layout, not only after a scroll.
class CalendarListView final : public QListView {
  Q_OBJECT
 public:
  using QListView::QListView;

 Q_SIGNALS:
  void laidOut();
  // A click released over `index` at `at` (viewport coordinates).
  void clickedAt(const QModelIndex& index, QPoint at);

 protected:
  void updateGeometries() override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// The photos and videos of one chat as a calendar, newest month first: pushed on the chat's
// navigator, it closes with the message id of the day tapped (a qint64), or with nothing.
// On opening it asks GetChatMessageCalendar from message 0 and the month totals once
// (GetChatSparseMessagePositions, limit 100); older months follow while less than 400 px of the
// list is left below the viewport, checked after every scroll and after every layout, resize
// and change of the days, so a first page that fits the window still pages on. A request error
// is kept; with no day loaded the screen shows its user-facing text (errorText), and after one
// the next automatic check waits for a scroll, which retries. UI thread only.
class MediaCalendarScreen final : public QWidget {
 public:
  static constexpr int kPageAhead = 400;  // logical pixels below the viewport

  MediaCalendarScreen(ProviderContainer& container, std::int64_t chatId, QWidget* parent = nullptr);
  ~MediaCalendarScreen() override;

  std::int64_t chatId() const { return chatId_; }
  const std::map<int, std::shared_ptr<const td_api::MessageCalendarDay>>& days() const { return days_; }
  const std::map<int, int>& monthTotals() const { return monthTotals_; }
  int total() const { return total_; }
  bool loading() const { return loading_; }
  bool exhausted() const { return exhausted_; }
  bool hasError() const { return static_cast<bool>(error_); }
  // The months listed and whether the spinner row follows them.
  std::vector<QDate> months() const;
  bool spinnerRowShown() const;
  // What the body shows now: "error", "spinner", "empty" or "list", and the centred text.
  QString bodyState() const;
  QString bodyText() const;
  AppBar* appBar() const { return bar_; }
  CalendarListView* list() const { return list_; }
  MediaCalendarModel* model() const { return model_; }
  MediaCalendarDelegate* delegate() const { return delegate_; }

  // Asks the next older page unless one is under way or all came.
  void loadMore();
  // Closes the screen with the message of the day at `dayKey`, when it has one.
  void openDay(int dayKey);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend struct CalendarLoads;

  void refresh();
  void checkPaging(bool scrolled);
  QDate today() const;

  ProviderContainer& container_;
  std::shared_ptr<TelegramAccount> account_;
  std::int64_t chatId_;
  std::map<int, std::shared_ptr<const td_api::MessageCalendarDay>> days_;
  std::map<int, int> monthTotals_;
  int total_ = 0;
  std::int64_t fromId_ = 0;
  bool loading_ = false;
  bool exhausted_ = false;
  bool lastFailed_ = false;
  std::exception_ptr error_;
  AppBar* bar_ = nullptr;
  QStackedLayout* body_ = nullptr;
  QLabel* message_ = nullptr;
  QWidget* spinner_ = nullptr;
  CalendarListView* list_ = nullptr;
  MediaCalendarModel* model_ = nullptr;
  MediaCalendarDelegate* delegate_ = nullptr;
};

// Registers the calendar as the chat menu's "calendar" screen (routes::chat::MediaCalendar).
void addMediaCalendarDestination(DestinationTable& table);

}  // namespace norvel
