/*
 * Edits a simplified week: a set of weekdays that share one opening and one closing time, or are
 * open all day. initialState reduces the given hours to that form; the result is kept twice, as
 * initial_ for comparison and as editing_ for changes. Handlers change editing_ and then call
 * refresh, which copies the state to the controls. Saving goes through save, which bars a second
 * run, to send, which removes the hours, sends the given ones again or builds new ones. Code
 * resuming after a co_await checks that the page is still shown before it touches members.
 */
#include "app/features/business_tools/business_hours_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/formatters/value_formatters.h"
#include "app/state/actions/business_actions.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/load_state_view.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace norvel {

namespace {

// One weekday's toggle: a pill filled in the primary colour while chosen, outlined otherwise.
class DayChip final : public QAbstractButton {
 public:
  DayChip(const QString& label, QWidget* parent) : QAbstractButton(parent) {
    setText(label);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Expanding width together with the row's equal stretch lets the seven chips share the line
    // evenly.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  // Measured with the font paintEvent draws with, so the two have to change together. A label 30
  // wide asks for 46; one 12 wide still gets 36.
  QSize sizeHint() const override {
    const QFontMetrics metrics(themeOf(this).font(13.5, 600));
    return {std::max(36, metrics.horizontalAdvance(text()) + 16), 36};
  }
  QSize minimumSizeHint() const override {
    const QFontMetrics metrics(themeOf(this).font(13.5, 600));
    return {metrics.horizontalAdvance(text()) + 8, 36};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    // The inset of one pixel leaves room for the outer half of the 2-pixel focus outline, which
    // the widget's edge would otherwise cut off.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (isChecked()) {
      p.setPen(Qt::NoPen);
      p.setBrush(theme.scheme.primary);
    } else {
      p.setPen(QPen(hasFocus() ? theme.scheme.primary : theme.hint, hasFocus() ? 2 : 1));
      p.setBrush(Qt::NoBrush);
    }
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    p.setFont(theme.font(13.5, 600));
    // The label in whichever of white and black stands out on the fill: the dark scheme's
    // colour on the primary is too close to it.
    const QColor fill = theme.scheme.primary;
    const QColor onFill = qGray(fill.rgb()) < 140 ? QColor(Qt::white) : QColor(Qt::black);
    p.setPen(isChecked() ? onFill : theme.scheme.onSurface);
    p.drawText(rect(), Qt::AlignCenter, text());
  }
};

}  // namespace

// Provides the function and not its result, so each save reads the zone and offset in force at
// that moment.
const Provider<std::function<DeviceZone()>> deviceZoneProvider("deviceZoneProvider", [](Ref&) {
  return std::function<DeviceZone()>(systemDeviceZone);
});

// The count must be exactly seven, because the constructor indexes the result with 0 to 6.
QStringList weekdayLabels(const Strings& strings) {
  const QStringList parts = strings.t(u"biz_weekdays").split(QLatin1Char(','));
  if (parts.size() == 7) return parts;
  return {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
          QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7")};
}

QString timeOfDayText(std::int64_t minuteOfDay, const Strings& strings) {
  const QTime time = timeOfMinute(minuteOfDay);
  // A winter day, far from any clock change, carries the time into the locale's own form.
  const QDateTime moment(QDate(2024, 1, 15), time);
  // When local time on that date does not have this time, the moment reads differently; the plain
  // form then shows the time that was asked for.
  if (moment.time() != time) return time.toString(QStringLiteral("HH:mm"));
  return formatTime(moment.toSecsSinceEpoch(), strings.languageCode());
}

// Takes the times from the first range only; further ranges count just towards the set of days.
BusinessHoursScreen::Editing BusinessHoursScreen::initialState(const td_api::BusinessOpeningHours* hours) {
  Editing editing;
  editing.enabled = hours != nullptr;
  const std::vector<MinuteRange> ranges = hours ? readIntervals(*hours) : std::vector<MinuteRange>{};
  if (ranges.empty()) {
    // Missing hours and hours without intervals both propose Monday to Friday from 09:00 to 18:00;
    // only the switch tells them apart.
    editing.days = {0, 1, 2, 3, 4};
    return editing;
  }
  editing.days = openDays(ranges);
  const MinuteRange& first = ranges.front();
  // For a whole day the default times stay in place, so turning all day off again offers 09:00 to
  // 18:00.
  editing.allDay = first.end - first.start >= kMinutesPerDay;
  if (!editing.allDay) {
    // Sunday 22:00 to Monday 02:00 reads as 9960 to 10200: opens is 9960 % 1440 = 1320 and closes
    // is 120. A closing time at or before the opening one thus means the next day.
    editing.opens = first.start % kMinutesPerDay;
    editing.closes = timeOfMinute(first.end).msecsSinceStartOfDay() / 60'000;
    // The remainder keeps the sign of a negative start: -60 % 1440 is -60, which becomes 1380, or
    // 23:00.
    if (editing.opens < 0) editing.opens += kMinutesPerDay;
  }
  return editing;
}

BusinessHoursScreen::BusinessHoursScreen(ProviderContainer& container, const QWidget* context,
                                         std::shared_ptr<const td_api::BusinessOpeningHours> hours)
    : EditingPage(u"biz_hours", context),
      container_(container),
      strings_(stringsOf(context)),
      given_(std::move(hours)) {
  setObjectName(QStringLiteral("business_tools.hours"));
  // Reads given_ because the parameter was moved from in the initialiser list.
  initial_ = initialState(given_.get());
  editing_ = initial_;

  auto* save = new QPushButton(strings_.t(u"save"), appBar());
  save->setObjectName(QStringLiteral("save"));
  save->setCursor(Qt::PointingHandCursor);
  setLook(save, Look::TextButton);
  // The explicit this-> is needed: the local button pointer named save hides the method.
  connect(save, &QPushButton::clicked, this, [this] { spawn(this->save(), "save opening hours"); });
  appBar()->addAction(save);
  save_ = save;

  enabled_ = new SettingsRow(strings_, u"biz_hours_show", nullptr, SettingsRow::Trailing::Switch);
  enabled_->setObjectName(QStringLiteral("biz_hours_show"));
  enabled_->setHandler([this] {
    editing_.enabled = !editing_.enabled;
    refresh();
  });
  appendToPage(body(), new SettingsGroup(QString(), {enabled_}));

  auto* chips = new QWidget;
  chips->setObjectName(QStringLiteral("days"));
  auto* row = new QHBoxLayout(chips);
  row->setContentsMargins(12, 6, 12, 12);
  row->setSpacing(6);
  const QStringList labels = weekdayLabels(strings_);
  for (int day = 0; day < 7; ++day) {
    auto* chip = new DayChip(labels[day], chips);
    chip->setObjectName(QStringLiteral("day_%1").arg(day));
    // erase returns 0 for a day that was not chosen, and only then is the day added: a click on 5
    // turns {0, 1} into {0, 1, 5}, and a second click turns it back.
    connect(chip, &QAbstractButton::clicked, this, [this, day] {
      std::set<int> days = editing_.days;
      if (!days.erase(day)) days.insert(day);
      editing_.days = std::move(days);
      refresh();
    });
    row->addWidget(chip, 1);
    chips_[static_cast<std::size_t>(day)] = chip;
  }
  daysGroup_ = new SettingsGroup(strings_, u"biz_open_days", {chips});
  appendToPage(body(), daysGroup_);

  allDay_ = new SettingsRow(strings_, u"biz_24h", nullptr, SettingsRow::Trailing::Switch);
  allDay_->setObjectName(QStringLiteral("biz_24h"));
  allDay_->setHandler([this] {
    editing_.allDay = !editing_.allDay;
    refresh();
  });
  opens_ = new SettingsRow(strings_, u"biz_opens", nullptr, SettingsRow::Trailing::None);
  opens_->setObjectName(QStringLiteral("biz_opens"));
  opens_->setTrailingTextStyle(SettingsRow::Tone::Primary);
  opens_->setHandler([this] { spawn(pickTime(true), "opening time"); });
  closes_ = new SettingsRow(strings_, u"biz_closes", nullptr, SettingsRow::Trailing::None);
  closes_->setObjectName(QStringLiteral("biz_closes"));
  closes_->setTrailingTextStyle(SettingsRow::Tone::Primary);
  closes_->setHandler([this] { spawn(pickTime(false), "closing time"); });
  timesGroup_ = new SettingsGroup(QString(), {allDay_, opens_, closes_});
  appendToPage(body(), timesGroup_);
  // Comes last because refresh dereferences the rows, groups and chips created above.
  refresh();
}

// While a save is running the page does not count as edited, so leaving it then asks nothing.
bool BusinessHoursScreen::isEdited() const { return editing_ != initial_ && !saving_; }

void BusinessHoursScreen::setTimes(std::int64_t opens, std::int64_t closes) {
  editing_.opens = opens;
  editing_.closes = closes;
  refresh();
}

// The one place that brings the controls in line with editing_. Hidden groups keep their values in
// editing_, so switching the hours off and on again loses nothing.
void BusinessHoursScreen::refresh() {
  enabled_->setOn(editing_.enabled);
  daysGroup_->setVisible(editing_.enabled);
  timesGroup_->setVisible(editing_.enabled);
  // setChecked does not emit clicked, so setting the chips here does not run their handlers again.
  for (int day = 0; day < 7; ++day) chips_[static_cast<std::size_t>(day)]->setChecked(editing_.days.count(day) != 0);
  allDay_->setOn(editing_.allDay);
  opens_->setVisible(!editing_.allDay);
  closes_->setVisible(!editing_.allDay);
  opens_->setTrailingText(timeOfDayText(editing_.opens, strings_));
  closes_->setTrailingText(timeOfDayText(editing_.closes, strings_));
}

QCoro::Task<void> BusinessHoursScreen::pickTime(bool opening) {
  QPointer<QWidget> self(this);
  auto picking = pickTimeOfDay(this, strings_.t(opening ? u"biz_opens" : u"biz_closes"),
                               opening ? editing_.opens : editing_.closes);
  const std::optional<std::int64_t> picked = co_await picking;
  // Nothing picked leaves the time as it was; the page itself may also have gone while the dialog
  // was open.
  if (!picked || !isStillShown(self)) co_return;
  (opening ? editing_.opens : editing_.closes) = *picked;
  refresh();
}

// Returns true once a request has gone through, and false when there was no account, no usable
// zone or no page any more. A request that throws ends in the guard that save puts around this
// call.
QCoro::Task<bool> BusinessHoursScreen::send() {
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return false;
  if (!editing_.enabled) {
    // Null hours remove what is stored; the days and times on the page are not sent.
    auto removing = BusinessActions::setOpeningHours(*account, nullptr);
    co_await removing;
    co_return true;
  }
  // The switch is taken over from editing_, so the comparison below looks at days, times and all
  // day only.
  Editing untouched = initial_;
  untouched.enabled = editing_.enabled;
  // Hours of several ranges show only their first: sent back as they are unless days or times
  // were changed here.
  if (given_ && !given_->openingHours.empty() && editing_ == untouched) {
    auto resending = BusinessActions::setOpeningHours(*account, given_);
    co_await resending;
    co_return true;
  }
  auto listing = BusinessActions::timeZones(*account);
  const std::vector<std::shared_ptr<const td_api::TimeZone>> zones = co_await listing;
  // The lines below use container_, given_ and the toast's parent, which need the page alive after
  // the wait.
  if (!isStillShown(self)) co_return false;
  const DeviceZone device = container_.read(deviceZoneProvider)();
  const std::optional<std::string> zone = chooseTimeZone(zones, device, given_ ? given_->timeZoneId : std::string());
  if (!zone) {
    showToast(this, strings_.t(u"biz_no_time_zones"));
    co_return false;
  }
  std::vector<std::shared_ptr<const td_api::BusinessOpeningHoursInterval>> intervals;
  // Monday and Tuesday from 09:00 to 18:00 give 540 to 1080 and 1980 to 2520. Sunday from 22:00 to
  // 02:00 gives 9960 to 10080 plus 0 to 120.
  for (const MinuteRange& range : weeklyIntervals(editing_.days, editing_.opens, editing_.closes, editing_.allDay)) {
    intervals.push_back(std::make_shared<td_api::BusinessOpeningHoursInterval>(range.start, range.end));
  }
  auto setting = BusinessActions::setOpeningHours(
      *account, std::make_shared<td_api::BusinessOpeningHours>(*zone, std::move(intervals)));
  co_await setting;
  co_return true;
}

QCoro::Task<void> BusinessHoursScreen::save() {
  // The flag is set before the first wait, so a second click cannot start another request.
  if (saving_) co_return;
  QPointer<QWidget> self(this);
  saving_ = true;
  save_->setEnabled(false);
  auto sending = guard(this, [this] { return send(); });
  const std::optional<bool> sent = co_await sending;
  if (!isStillShown(self)) co_return;
  // Released after failure as well as success, so that the user can try again with the same edits.
  saving_ = false;
  save_->setEnabled(true);
  // An empty result means the guarded call failed; it keeps the page open, as false does.
  if (sent && *sent) Navigator::close(this);
}

// The context is used only before the wait; the title is taken by value so that the coroutine owns
// it.
QCoro::Task<std::optional<std::int64_t>> pickTimeOfDay(const QWidget* context, QString title,
                                                       std::int64_t minuteOfDay) {
  const Strings strings = stringsOf(context);
  const Theme& theme = themeOf(context);
  auto* edit = new QTimeEdit(timeOfMinute(minuteOfDay));
  edit->setObjectName(QStringLiteral("time"));
  edit->setDisplayFormat(QStringLiteral("HH:mm"));
  edit->setFont(theme.font(22));
  edit->setAlignment(Qt::AlignCenter);
  edit->setMinimumHeight(theme.controlHeight + 8);
  setLook(edit, Look::DialogField);
  auto* card = new DialogCard(context, title, {}, edit);
  card->addButton(strings.t(u"cancel"), [card] { Navigator::close(card, std::optional<std::int64_t>()); });
  auto* ok = card->addButton(strings.t(u"ok"), [card, edit] {
    // The field's milliseconds become whole minutes: 09:30 is 34,200,000 ms, divided by 60,000
    // gives 570.
    Navigator::close(card, std::optional<std::int64_t>(edit->time().msecsSinceStartOfDay() / 60'000));
  });
  ok->setObjectName(QStringLiteral("confirm"));
  ok->setDefault(true);
  auto shown = showDialog<std::optional<std::int64_t>>(context, card);
  const std::optional<std::optional<std::int64_t>> answer = co_await shown;
  // The outer optional is empty when the dialog closed without a button's answer, the inner one on
  // cancel; callers see both as nothing picked.
  co_return answer ? *answer : std::nullopt;
}

}  // namespace norvel
