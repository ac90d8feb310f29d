/*
 * Runs two dialogs one after the other, a calendar and then a clock, and joins the two answers
 * into one Unix time. Both are built by stepCard, whose OK button reads the view when it is
 * clicked and closes the card with that value. The clock is read once, before the first dialog, so
 * the date range, the suggested time and the final check all rest on the moment of the call,
 * however long the dialogs stay open.
 */
#include "app/features/composer/schedule_time.h"

#include "app/core/async/clock.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/navigator.h"

#include <QCalendarWidget>
#include <QDateTime>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>

namespace norvel {
namespace {

constexpr std::int64_t kYearSeconds = 31'536'000;
constexpr std::int64_t kFirstTimeSeconds = 600;
constexpr std::int64_t kMinimumLeadMs = 30'000;

std::int64_t nowMs(const QWidget* context) {
  if (const AppScope* scope = AppScope::of(context)) return scope->clock().wallMs();
  return QDateTime::currentMSecsSinceEpoch();
}

// T is the type the caller also gives showDialog. Cancel closes the card without a value, which
// the caller reads as an empty optional.
template <typename T>
DialogCard* stepCard(QWidget* context, QWidget* content, const std::function<T()>& value) {
  const Strings strings = stringsOf(context);
  auto* card = new DialogCard(context, strings.t(u"send_scheduled"), {}, content);
  auto* cancel = card->addButton(strings.t(u"cancel"), [card] { Navigator::close(card); });
  cancel->setObjectName(QStringLiteral("cancel"));
  auto* ok = card->addButton(strings.t(u"ok"), [card, value] { Navigator::close(card, value()); });
  ok->setObjectName(QStringLiteral("confirm"));
  ok->setDefault(true);
  return card;
}

}  // namespace

QCoro::Task<std::optional<std::int64_t>> pickScheduleTime(QWidget* context) {
  QPointer<QWidget> view(context);
  const std::int64_t startMs = nowMs(context);
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(startMs);

  // Day and month names in the interface's language, not the system's.
  const QLocale locale(stringsOf(context).languageCode());
  auto* calendar = new QCalendarWidget;
  calendar->setObjectName(QString::fromLatin1(kScheduleCalendar));
  calendar->setLocale(locale);
  calendar->setMinimumDate(now.date());
  calendar->setMaximumDate(now.addSecs(kYearSeconds).date());
  calendar->setSelectedDate(now.date());
  calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  calendar->setGridVisible(false);
  auto* dateCard =
      stepCard<QDate>(context, calendar, std::function<QDate()>([calendar] { return calendar->selectedDate(); }));
  auto dating = showDialog<QDate>(context, dateCard);
  const std::optional<QDate> date = co_await dating;
  // The window may have gone during the wait, so this is checked before `view` is used for the
  // second step.
  if (!date || !date->isValid() || !isStillShown(view)) co_return std::nullopt;

  auto* clock = new QTimeEdit;
  clock->setObjectName(QString::fromLatin1(kScheduleClock));
  clock->setLocale(locale);
  clock->setDisplayFormat(QStringLiteral("HH:mm"));
  // Only the time of day is kept, without seconds: a call at 14:03:40 suggests 14:13.
  const QTime first = now.addSecs(kFirstTimeSeconds).time();
  clock->setTime(QTime(first.hour(), first.minute()));
  clock->setFont(themeOf(view).font(24));
  clock->setAlignment(Qt::AlignCenter);
  auto* timeCard = stepCard<QTime>(view, clock, std::function<QTime()>([clock] { return clock->time(); }));
  auto timing = showDialog<QTime>(view, timeCard);
  const std::optional<QTime> time = co_await timing;
  if (!time || !time->isValid() || !isStillShown(view)) co_return std::nullopt;

  const QDateTime chosen(*date, QTime(time->hour(), time->minute(), 0));
  const std::int64_t chosenMs = chosen.toMSecsSinceEpoch();
  // Called at 14:03:40, a choice of 14:04 is 20 s ahead and gives nothing, while 14:05 is 80 s
  // ahead and passes.
  if (chosenMs <= startMs + kMinimumLeadMs) co_return std::nullopt;
  co_return chosenMs / 1000;
}

}  // namespace norvel
