/*
 * Shows the power saving level as a slider between "off" and "on", with switches for the
 * animations it governs. User input goes only to the settings notifier; the ViewWatch then calls
 * showState, which writes the settings, the saving state and the battery state back into the
 * widgets. The slider works in positions within `kLevels`, not in percentages, and both directions
 * convert between them. The switches are kept in `rows_` in a fixed order that the handlers and
 * showState rely on.
 */
#include "app/features/settings/power_saving_screen.h"

#include "app/state/app_settings.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/text_follow.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>

#include <algorithm>

namespace norvel {

namespace {

// The icon font's full battery.
constexpr Icon kBatteryGlyph = Icon::BatteryFull;
// The size in logical pixels of the picture, the glyph's font and the box it is centred in, so the
// three stay in step.
constexpr int kBatterySize = 16;

// The ends 0 and 100 mean "off" and "on" and are not percentages here: 1 and 99 pass, 0 and 100
// don't.
bool isPercentage(int level) { return level >= 1 && level <= 99; }

// The small badge after "power mode": its text in upper case on a soft fill, the primary
// container while power saving is on, a quiet surface otherwise.
class PowerBadge final : public Label {
 public:
  PowerBadge() {
    setObjectName(QStringLiteral("power_badge"));
    setAlignment(Qt::AlignCenter);
    // The margins make the label larger than its text; the painting below fills the whole
    // rectangle, so they become the fill's edge around the text.
    setContentsMargins(8, 2, 8, 2);
  }
  void setOn(bool on) {
    on_ = on;
    update();
  }

 protected:
  // Replaces the label's own painting completely, so the text has to be drawn here too, after the
  // fill. A radius of half the height gives round ends: a badge 20 high gets a radius of 10.
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(on_ ? theme.scheme.primaryContainer : theme.scheme.surfaceContainerHighest);
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.setPen(on_ ? theme.scheme.onPrimaryContainer : theme.scheme.onSurfaceVariant);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
  }

 private:
  bool on_ = false;
};

}  // namespace

// Finds the slider position of a stored level. A level that isn't in `kLevels` gives position 0
// rather than an error.
int PowerSavingScreen::positionOf(int level) {
  const auto* at = std::find(kLevels.begin(), kLevels.end(), level);
  return at == kLevels.end() ? 0 : static_cast<int>(at - kLevels.begin());
}

PowerSavingScreen::PowerSavingScreen(ProviderContainer& container, const QWidget* context)
    : SettingsPage(u"power_saving", context), container_(container), strings_(stringsOf(context)) {
  setObjectName(QStringLiteral("power_saving"));
  // Looks the notifier up at each use instead of keeping a reference to it. The handlers below
  // copy this lambda, so they don't depend on the constructor's locals.
  const auto notifier = [this]() -> SettingsNotifier& { return container_.notifier(settingsProvider); };

  auto* mode = new QWidget;
  auto* modeLine = new QHBoxLayout(mode);
  modeLine->setContentsMargins(16, 12, 16, 4);
  auto* title = new Label(strings_.t(u"power_mode"));
  title->setObjectName(QStringLiteral("power_mode"));
  followText(title, u"power_mode");
  title->setWordWrap(true);
  setInk(title, Ink::Text);
  badge_ = new PowerBadge;
  modeLine->addWidget(title, 1);
  modeLine->addWidget(badge_, 0, Qt::AlignVCenter);

  // "Off", the level when it is a percentage, "On": spread across the width, each keeping its
  // own width so that a long "and below" wraps instead of running into its neighbours.
  auto* labels = new QWidget;
  auto* labelLine = new QHBoxLayout(labels);
  labelLine->setContentsMargins(16, 4, 16, 0);
  labelLine->setSpacing(8);
  off_ = new Label(strings_.t(u"power_off"));
  off_->setObjectName(QStringLiteral("power_off"));
  followText(off_, u"power_off");
  on_ = new Label(strings_.t(u"power_on"));
  on_->setObjectName(QStringLiteral("power_on"));
  followText(on_, u"power_on");
  on_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  level_ = new QWidget;
  level_->setObjectName(QStringLiteral("power_level"));
  auto* levelLine = new QHBoxLayout(level_);
  levelLine->setContentsMargins(0, 0, 0, 0);
  levelLine->setSpacing(0);
  levelText_ = new Label;
  levelText_->setObjectName(QStringLiteral("power_level_text"));
  setInk(levelText_, Ink::Primary);
  auto* battery = new Label;
  battery->setObjectName(QStringLiteral("power_battery"));
  // The text is joined to a leading space that parts it from the battery, so it isn't tied to a
  // text key like its neighbours; rereadTexts builds it again.
  below_ = new Label(QStringLiteral(" ") + strings_.t(u"power_below"));
  below_->setObjectName(QStringLiteral("power_below"));
  setInk(below_, Ink::Primary);
  levelLine->addWidget(levelText_);
  levelLine->addWidget(battery);
  levelLine->addWidget(below_);
  // The glyph is drawn into a picture in the theme's primary colour, so it is redrawn for a new
  // theme. At a pixel ratio of 2 the picture has 32 by 32 pixels, while the drawing still uses 16
  // by 16 coordinates.
  followTheme(battery, [battery](const Theme& theme) {
    const qreal dpr = battery->devicePixelRatioF();
    QPixmap picture(QSize(kBatterySize, kBatterySize) * dpr);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setFont(iconFont(kBatterySize));
    p.setPen(theme.scheme.primary);
    p.drawText(QRectF(0, 0, kBatterySize, kBatterySize), Qt::AlignCenter, iconText(kBatteryGlyph));
    // Painting has to be finished before the picture is handed to the label.
    p.end();
    battery->setPixmap(picture);
  });
  labelLine->addWidget(off_, 0, Qt::AlignVCenter);
  labelLine->addStretch(1);
  labelLine->addWidget(level_, 0, Qt::AlignVCenter);
  labelLine->addStretch(1);
  labelLine->addWidget(on_, 0, Qt::AlignVCenter);

  auto* sliderBox = new QWidget;
  auto* sliderLine = new QHBoxLayout(sliderBox);
  sliderLine->setContentsMargins(16, 0, 16, 8);
  slider_ = new QSlider(Qt::Horizontal);
  slider_->setObjectName(QStringLiteral("power_slider"));
  // The values are indexes into `kLevels`, so the slider can stop only at levels from that list; a
  // page step moves by one level.
  slider_->setRange(0, static_cast<int>(kLevels.size()) - 1);
  slider_->setPageStep(1);
  slider_->setTracking(true);
  sliderLine->addWidget(slider_);
  // With tracking on, this runs during a drag as well as for keys and clicks, so the rest of the
  // page follows the handle while it moves.
  connect(slider_, &QSlider::valueChanged, this, [this, notifier](int position) {
    const int level =
        kLevels.at(static_cast<std::size_t>(std::clamp(position, 0, static_cast<int>(kLevels.size()) - 1)));
    // A drag can pass many levels quickly, so its writes are coalesced; a change made without
    // holding the handle is written at once.
    notifier().setPowerSaveLevel(
        level, slider_->isSliderDown() ? SettingsNotifier::Write::Coalesced : SettingsNotifier::Write::Now);
  });
  // Ends the coalescing when the handle is let go, so the level the drag stopped at doesn't stay
  // pending.
  connect(slider_, &QSlider::sliderReleased, this, [notifier] { notifier().flushWrites(); });
  followTheme(mode, [this, title](const Theme& theme) {
    title->setFont(theme.font(16));
    badge_->setFont(theme.font(11.5, 600));
  });

  int at = 0;
  body()->insertWidget(at++, new SettingsGroup(QString(), {mode, labels, sliderBox}));
  auto* hint = new GroupHint(QString());
  hint->setObjectName(QStringLiteral("power_hint"));
  // The hint starts empty and showState fills it. The label is looked up inside the group hint and
  // may be null, which is why its later uses check it.
  hint_ = hint->findChild<QLabel*>();
  body()->insertWidget(at++, hint);

  std::vector<QWidget*> options;
  const char16_t* optionKeys[] = {u"power_stickers", u"power_videos", u"power_gifs"};
  for (const char16_t* key : optionKeys) {
    auto* row = new SettingsRow(strings_, key, nullptr, SettingsRow::Trailing::Switch);
    row->setObjectName(QString::fromUtf16(key));
    // The position in `rows_` has a meaning: stickers, videos, GIFs, then transitions. A new row
    // needs its handler and its entry in showState at the same index, and its object name is what
    // row() searches for.
    rows_.push_back(row);
    options.push_back(row);
  }
  body()->insertWidget(at++, new SettingsGroup(strings_, u"power_options", std::move(options)));
  auto* transitions = new SettingsRow(strings_, u"power_transitions", nullptr, SettingsRow::Trailing::Switch);
  transitions->setObjectName(QStringLiteral("power_transitions"));
  rows_.push_back(transitions);
  body()->insertWidget(at++, new SettingsGroup(QString(), {transitions}));
  body()->insertWidget(at++, new GroupHint(strings_, u"power_transitions_hint"));

  // Each handler asks for the opposite of what its row shows now; the row takes its new state from
  // the settings through showState.
  rows_[0]->setHandler([this, notifier] { notifier().setAnimatedStickers(!rows_[0]->isOn()); });
  rows_[1]->setHandler([this, notifier] { notifier().setAutoplayVideos(!rows_[1]->isOn()); });
  rows_[2]->setHandler([this, notifier] { notifier().setAutoplayGifs(!rows_[2]->isOn()); });
  rows_[3]->setHandler([this, notifier] { notifier().setSmoothTransitions(!rows_[3]->isOn()); });

  // The three results are not used here because showState reads the values itself. The calls are
  // what ties the page to changes, so a provider read there has to be watched here as well.
  new ViewWatch(this, container_, [this](ViewWatch& w) {
    w.watch(settingsProvider);
    w.watch(powerSavingProvider);
    w.watch(batteryProvider);
    showState();
  });
}

// Gives null for a key that names none of the four switches.
SettingsRow* PowerSavingScreen::row(const QString& key) const {
  for (SettingsRow* r : rows_) {
    if (r->objectName() == key) return r;
  }
  return nullptr;
}

QString PowerSavingScreen::hintText() const { return hint_ ? hint_->text() : QString(); }

// The new strings must be stored first, since showState builds the badge, level and hint texts
// from them.
void PowerSavingScreen::rereadTexts(const Strings& strings) {
  strings_ = strings;
  below_->setText(QStringLiteral(" ") + strings_.t(u"power_below"));
  showState();
}

// Rewrites everything that depends on state, so it can be called at any time after the constructor
// has built the widgets. A level of 0 highlights "off", 100 highlights "on", and one between them
// shows the battery text instead.
void PowerSavingScreen::showState() {
  const AppSettings s = container_.read(settingsProvider);
  const bool saving = container_.read(powerSavingProvider);
  const int level = s.powerSaveLevel;
  badge_->setText(strings_.t(saving ? u"power_badge_on" : u"power_badge_off").toUpper());
  static_cast<PowerBadge*>(badge_)->setOn(saving);
  setInk(off_, level <= 0 ? Ink::Primary : Ink::Hint);
  setInk(on_, level >= 100 ? Ink::Primary : Ink::Hint);
  level_->setVisible(isPercentage(level));
  levelText_->setText(QString::number(level) + QStringLiteral("% "));
  {
    // Without the block, setValue would emit valueChanged and send a level back to the settings. A
    // stored level outside `kLevels` would then be overwritten by the one at position 0.
    const QSignalBlocker quiet(slider_);
    // While the user holds the handle it keeps its place, so a state change can't pull it away.
    if (!slider_->isSliderDown()) slider_->setValue(positionOf(level));
  }
  QString hint;
  if (isPercentage(level)) {
    hint = strings_.t(u"power_hint_level", {{QStringLiteral("n"), QString::number(level)}});
    // A machine that says it has no battery never reaches a percentage: the hint says so.
    const AsyncValue<std::optional<BatteryStatus>> battery = container_.read(batteryProvider);
    // The sentence is added only when a battery status has arrived and reports none present; a
    // status still loading or empty adds nothing.
    if (battery.hasValue() && battery.value() && !battery.value()->present) {
      hint += QLatin1Char(' ') + strings_.t(u"power_hint_no_battery");
    }
  } else {
    hint = strings_.t(level >= 100 ? u"power_hint_on" : u"power_hint_off");
  }
  if (hint_) hint_->setText(hint);
  // In the same order as `rows_`, with one value for each row, since the loop indexes both
  // together.
  const bool values[] = {s.animatedStickers, s.autoplayVideos, s.autoplayGifs, s.smoothTransitions};
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    rows_[i]->setOn(values[i]);
    // While power saving is active the switches are locked but still show the stored choices,
    // which take changes again once it ends.
    rows_[i]->setEnabled(!saving);
  }
}

}  // namespace norvel
