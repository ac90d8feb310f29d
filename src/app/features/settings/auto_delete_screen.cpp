#include "app/features/settings/auto_delete_screen.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/state/actions/privacy_actions.h"
#include "app/state/session/account_holders.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/load_state_view.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace norvel {

namespace {

constexpr std::int64_t kDay = 86400;
constexpr int kPictureSize = 80;
const QColor kPictureColour(0xF5, 0xB8, 0x30);

// The screen's own reading of the timer: the privacy home keeps one of its own, and each
// screen reads again when it opens.
const AsyncProvider<std::int64_t> autoDeleteProvider =
    accountReading("autoDeleteProvider", &PrivacyActions::defaultAutoDeleteTime);

QString periodText(const Strings& strings, QStringView one, QStringView many, std::int64_t n) {
  if (n == 1) return strings.t(one);
  return strings.t(many, {{QStringLiteral("n"), QString::number(n)}});
}

}  // namespace

QString autoDeleteLabel(std::int64_t seconds, const Strings& strings) {
  const std::int64_t days = seconds / kDay;
  if (days >= 365) return periodText(strings, u"period_year", u"period_years", days / 365);
  if (days >= 30) return periodText(strings, u"period_month", u"period_months", days / 30);
  if (days >= 7 && days % 7 == 0) return periodText(strings, u"period_week", u"period_weeks", days / 7);
  return periodText(strings, u"period_day", u"period_days", days);
}

const std::vector<std::int64_t>& AutoDeleteScreen::fixedChoices() {
  static const std::vector<std::int64_t> choices = {0, kDay, 7 * kDay, 31 * kDay};
  return choices;
}

const std::vector<int>& AutoDeleteScreen::customChoiceDays() {
  static const std::vector<int> days = {2, 3, 4, 5, 6, 14, 21, 60, 90, 180, 365};
  return days;
}

AutoDeleteScreen::AutoDeleteScreen(ProviderContainer& container, const QWidget* context)
    : SettingsPage(u"auto_delete_messages", context), container_(container), strings_(stringsOf(context)) {
  setObjectName(QStringLiteral("norvel.autoDelete"));
  auto* picture = new Label;
  picture->setAlignment(Qt::AlignCenter);
  picture->setPixmap(iconPixmap(Icon::Timer, kPictureColour, kPictureSize));
  picture->setContentsMargins(0, 16, 0, 8);
  body()->insertWidget(0, picture);

  std::vector<QWidget*> children;
  for (std::int64_t seconds : fixedChoices()) {
    auto* row = new SettingsRow(choiceTitle(seconds), QString(), SettingsRow::Trailing::Radio);
    row->setHandler([this, seconds] { spawn(set(seconds), "auto-delete timer"); });
    rows_.push_back(row);
    children.push_back(row);
  }
  // The loaded timer when it is none of the fixed choices; its title and handler follow it.
  auto* loaded = new SettingsRow(QString(), QString(), SettingsRow::Trailing::Radio);
  loaded->setVisible(false);
  loaded->setOn(true);
  rows_.push_back(loaded);
  children.push_back(loaded);
  custom_ = new SettingsRow(strings_, u"auto_delete_custom", nullptr, SettingsRow::Trailing::Chevron);
  custom_->setHandler([this] { spawn(chooseCustom(), "auto-delete custom timer"); });
  children.push_back(custom_);
  group_ = new SettingsGroup(strings_, u"auto_delete_timer", std::move(children));
  body()->insertWidget(1, group_);
  body()->insertWidget(2, new GroupHint(strings_, u"auto_delete_hint"));

  new ViewWatch(this, container_, [this](ViewWatch& w) {
    const AsyncValue<std::int64_t> timer = w.watch(autoDeleteProvider);
    // Read again after a choice, the row marked so far stays marked until the answer comes.
    if (timer.isLoading()) {
      showTimer(loaded_);
    } else {
      showTimer(timer.hasValue() ? std::optional<std::int64_t>(timer.value()) : std::nullopt);
    }
  });
}

void AutoDeleteScreen::rereadTexts(const Strings& strings) {
  strings_ = strings;
  const std::vector<std::int64_t>& fixed = fixedChoices();
  for (std::size_t i = 0; i < fixed.size(); ++i) rows_[i]->setTitle(choiceTitle(fixed[i]));
  showTimer(loaded_);
}

QString AutoDeleteScreen::choiceTitle(std::int64_t seconds) const {
  if (seconds == 0) return strings_.t(u"state_off");
  return strings_.t(u"auto_delete_after", {{QStringLiteral("period"), autoDeleteLabel(seconds, strings_)}});
}

void AutoDeleteScreen::showTimer(std::optional<std::int64_t> seconds) {
  loaded_ = seconds;
  const std::vector<std::int64_t>& fixed = fixedChoices();
  const bool isFixed = seconds && std::find(fixed.begin(), fixed.end(), *seconds) != fixed.end();
  for (std::size_t i = 0; i < fixed.size(); ++i) rows_[i]->setOn(seconds && *seconds == fixed[i]);
  SettingsRow* other = rows_.back();
  other->setVisible(seconds && !isFixed);
  if (seconds && !isFixed) {
    other->setTitle(choiceTitle(*seconds));
    other->setHandler([this, value = *seconds] { spawn(set(value), "auto-delete timer"); });
  }
}

QCoro::Task<void> AutoDeleteScreen::set(std::int64_t seconds) {
  QPointer<QWidget> self(this);
  ProviderContainer& container = container_;
  try {
    const std::shared_ptr<TelegramAccount> account = container.read(accountProvider);
    auto setting = guard(this, [&] { return PrivacyActions::setDefaultAutoDeleteTime(*account, seconds); });
    co_await setting;
  } catch (...) {
    debugLog("auto-delete: setting the timer failed");
    if (isStillShown(self)) showError(self, std::current_exception());
  }
  // Read back whatever happened: the marked row shows what the server holds.
  if (self) container.invalidate(autoDeleteProvider);
}

QCoro::Task<void> AutoDeleteScreen::chooseCustom() {
  QPointer<QWidget> self(this);
  std::vector<std::pair<std::int64_t, QString>> options;
  for (int days : customChoiceDays()) {
    const std::int64_t seconds = days * kDay;
    options.emplace_back(seconds, autoDeleteLabel(seconds, strings_));
  }
  auto picking = pickOption<std::int64_t>(this, strings_.t(u"auto_delete_custom"), std::move(options), loaded_);
  const std::optional<std::int64_t> chosen = co_await picking;
  if (!chosen || !isStillShown(self)) co_return;
  auto setting = set(*chosen);
  co_await setting;
}

}  // namespace norvel
