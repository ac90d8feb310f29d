#pragma once

#include "app/features/business_tools/business_hours.h"
#include "app/features/business_tools/business_pages.h"
#include "app/l10n/strings.h"
#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>

class QAbstractButton;

namespace norvel {

class SettingsGroup;
class SettingsRow;

// The device's zone as the hours editor reads it when saving; tests install a fixed one.
extern const Provider<std::function<DeviceZone()>> deviceZoneProvider;

// The seven chip labels: the text of "biz_weekdays" split at ",", or "1" to "7" when that is
// not seven parts.
QStringList weekdayLabels(const Strings& strings);

// A time of day in the interface language's form.
QString timeOfDayText(std::int64_t minuteOfDay, const Strings& strings);

// The opening hours editor: a switch, seven weekday chips, all day or the opening and closing
// times, saved with the device's time zone (see chooseTimeZone). Opening hours the user did not
// touch (days and times) are sent back as they were, whatever ranges they hold; a change sends
// one range a day, split at the week's end and merged. A failed save keeps the editing state;
// leaving with edits asks first. Pushed by the business home; UI thread only.
class BusinessHoursScreen final : public EditingPage {
 public:
  BusinessHoursScreen(ProviderContainer& container, const QWidget* context,
                      std::shared_ptr<const td_api::BusinessOpeningHours> hours);

  struct Editing {
    bool enabled = false;
    std::set<int> days;
    std::int64_t opens = 9 * 60;
    std::int64_t closes = 18 * 60;
    bool allDay = false;
    bool operator==(const Editing&) const = default;
  };
  // The editing state the page opens with for `hours`.
  static Editing initialState(const td_api::BusinessOpeningHours* hours);
  const Editing& editing() const { return editing_; }

  bool isEdited() const override;

  // For tests and the pictures: the controls in order.
  SettingsRow* enabledRow() const { return enabled_; }
  const std::array<QAbstractButton*, 7>& dayChips() const { return chips_; }
  SettingsRow* allDayRow() const { return allDay_; }
  SettingsRow* opensRow() const { return opens_; }
  SettingsRow* closesRow() const { return closes_; }
  QAbstractButton* saveButton() const { return save_; }
  void setTimes(std::int64_t opens, std::int64_t closes);

 private:
  void refresh();
  QCoro::Task<void> save();
  QCoro::Task<void> pickTime(bool opening);
  QCoro::Task<bool> send();

  ProviderContainer& container_;
  Strings strings_;
  std::shared_ptr<const td_api::BusinessOpeningHours> given_;
  Editing initial_;
  Editing editing_;
  bool saving_ = false;
  SettingsRow* enabled_ = nullptr;
  SettingsGroup* daysGroup_ = nullptr;
  SettingsGroup* timesGroup_ = nullptr;
  std::array<QAbstractButton*, 7> chips_{};
  SettingsRow* allDay_ = nullptr;
  SettingsRow* opens_ = nullptr;
  SettingsRow* closes_ = nullptr;
  QAbstractButton* save_ = nullptr;
};

// The time-of-day dialog: the picked minute of the day, nothing when cancelled.
QCoro::Task<std::optional<std::int64_t>> pickTimeOfDay(const QWidget* context, QString title, std::int64_t minuteOfDay);

}  // namespace norvel
