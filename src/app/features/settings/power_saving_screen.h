#pragma once

#include "app/l10n/strings.h"
#include "app/widgets/settings_page.h"

#include <array>
#include <vector>

class QLabel;
class QSlider;

namespace norvel {

class GroupHint;
class ProviderContainer;
class SettingsRow;

// When the system saves power and which animations it plays otherwise: a badge saying whether
// power saving is on now, a slider over the levels (never, a battery percentage, always), a hint
// for the level (which says so when the machine reports no battery), and four animation switches that are disabled, still showing their stored
// values, while power saving is on. It only edits the settings record; whether power saving is
// on comes from powerSavingProvider. Pushed on a navigator; UI thread only.
class PowerSavingScreen final : public SettingsPage {
 public:
  static constexpr std::array<int, 7> kLevels = {0, 5, 10, 15, 20, 25, 100};

  PowerSavingScreen(ProviderContainer& container, const QWidget* context);

  // The slider position of a stored level; 0 for one that is not in the list.
  static int positionOf(int level);

  QLabel* badge() const { return badge_; }
  QLabel* offLabel() const { return off_; }
  QLabel* onLabel() const { return on_; }
  // The percentage label ("15% [battery] and below"); hidden outside 1..99.
  QWidget* levelLabel() const { return level_; }
  QLabel* levelText() const { return levelText_; }
  QSlider* slider() const { return slider_; }
  QString hintText() const;
  SettingsRow* row(const QString& key) const;

 protected:
  void rereadTexts(const Strings& strings) override;

 private:
  void showState();

  ProviderContainer& container_;
  Strings strings_;
  QLabel* badge_ = nullptr;
  QLabel* off_ = nullptr;
  QLabel* on_ = nullptr;
  QWidget* level_ = nullptr;
  QLabel* levelText_ = nullptr;
  QLabel* below_ = nullptr;
  QSlider* slider_ = nullptr;
  QLabel* hint_ = nullptr;
  std::vector<SettingsRow*> rows_;
};

}  // namespace norvel
