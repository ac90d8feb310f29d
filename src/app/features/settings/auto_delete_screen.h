#pragma once

#include "app/l10n/strings.h"
#include "app/widgets/settings_page.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <vector>

namespace norvel {

class ProviderContainer;
class SettingsGroup;
class SettingsRow;

// The period a timer of `seconds` reads as: whole years from 365 days, whole months (of 30
// days) from 30 days, whole weeks for a multiple of 7 days from a week, else days.
QString autoDeleteLabel(std::int64_t seconds, const Strings& strings);

// The account's default auto-delete timer, for chats created from now on. One radio row per
// fixed choice, one more for a loaded timer that is none of them, and a row that picks one of
// the longer periods; choosing sends the timer and reads it back, whether the request succeeded
// or not, so the marked row is what the server holds. No row is marked while the timer loads
// or when it cannot be read. Pushed on a navigator; UI thread only.
class AutoDeleteScreen final : public SettingsPage {
 public:
  // `context` is a view of the window the page opens in.
  AutoDeleteScreen(ProviderContainer& container, const QWidget* context);

  // The fixed choices in seconds (off, a day, a week, 31 days) and the longer ones in days.
  static const std::vector<std::int64_t>& fixedChoices();
  static const std::vector<int>& customChoiceDays();

  // The radio rows in order: the fixed choices, then the row of a loaded timer that is none
  // of them (hidden otherwise).
  const std::vector<SettingsRow*>& timerRows() const { return rows_; }
  SettingsRow* customRow() const { return custom_; }

 protected:
  void rereadTexts(const Strings& strings) override;

 private:
  void showTimer(std::optional<std::int64_t> seconds);
  QCoro::Task<void> set(std::int64_t seconds);
  QCoro::Task<void> chooseCustom();
  QString choiceTitle(std::int64_t seconds) const;

  ProviderContainer& container_;
  Strings strings_;
  SettingsGroup* group_ = nullptr;
  std::vector<SettingsRow*> rows_;
  SettingsRow* custom_ = nullptr;
  std::optional<std::int64_t> loaded_;
};

}  // namespace norvel
