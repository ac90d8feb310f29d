/*
 * Builds the chat settings page: text size with a live preview, accent colour and theme, bubble
 * radius, and switches. The settings record is the one source of truth: a control's handler only
 * writes through the notifier, and the watch on the settings provider runs showSettings(), which
 * copies the record back into the controls. Sliders count in whole stops, and pairs of static
 * functions convert between a stop and its value. The preview measures and paints its text through
 * the same layoutLines(), so its bubbles fit what is drawn in them.
 */
#include "app/features/settings/appearance_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/features/settings/settings_destinations.h"
#include "app/routes/settings.h"
#include "app/state/app_settings.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/destinations.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSlider>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace norvel {

namespace {

constexpr double kPanelPadding = 12;
constexpr double kBubblePadX = 12;
constexpr double kBubblePadY = 8;
constexpr double kBubbleGap = 8;
constexpr int kSwatchRadius = 22;
constexpr int kSwatchGap = 10;

// Gives the size the wrapped text really takes, not the width allowed, which lets a bubble close
// around a short text.
QSizeF textSize(const QString& text, const QFont& font, double width) {
  QTextLayout layout(text, font);
  return layoutLines(layout, width);
}

// Lays the text out anew, so the font must be the one the box was measured with; otherwise lines
// break elsewhere and can run past the box, as nothing clips them here.
void drawText(QPainter& p, const QString& text, const QFont& font, const QRectF& box, const QColor& colour) {
  QTextLayout layout(text, font);
  layoutLines(layout, box.width());
  p.setPen(colour);
  layout.draw(&p, box.topLeft());
}

QSlider* stopSlider(int stops) {
  auto* slider = new QSlider(Qt::Horizontal);
  // One position for each stop: 5 stops give the positions 0 to 4.
  slider->setRange(0, stops - 1);
  slider->setSingleStep(1);
  slider->setPageStep(1);
  slider->setTickInterval(1);
  // valueChanged then comes during a drag and not only at its end, which lets the preview follow
  // the handle.
  slider->setTracking(true);
  return slider;
}

}  // namespace

// ---- preview ----------------------------------------------------------------------------------

QSizeF layoutLines(QTextLayout& layout, double width) {
  QTextOption option;
  // A word wider than the line is broken inside instead of running out of the bubble.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  double height = 0;
  double widest = 0;
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    // The width must be set before the height is read, since it is what fills the line with text.
    // Three lines of height 18 then start at 0, 18 and 36, and the total is 54.
    line.setLineWidth(width);
    line.setPosition(QPointF(0, height));
    height += line.height();
    widest = std::max(widest, line.naturalTextWidth());
  }
  layout.endLayout();
  // Rounded up, so that a second layout in the returned width does not miss a fraction of a pixel
  // and wrap its last word.
  return {std::ceil(widest), std::ceil(height)};
}

ChatPreview::ChatPreview(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("chat_preview"));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Without this flag a layout does not ask heightForWidth(). The policy is a local copy, so the
  // flag has to be set before setSizePolicy().
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void ChatPreview::set(double scale, double radius, QString incoming, QString outgoing) {
  if (scale == scale_ && radius == radius_ && incoming == incoming_ && outgoing == outgoing_) return;
  // Compared before the fields are overwritten. The radius is left out because it changes only the
  // painting, not the size.
  const bool relayout = scale != scale_ || incoming != incoming_ || outgoing != outgoing_;
  scale_ = scale;
  radius_ = radius;
  incoming_ = std::move(incoming);
  outgoing_ = std::move(outgoing);
  if (relayout) updateGeometry();
  update();
}

QFont ChatPreview::textFont() const {
  // The record's scale, not the theme's: the theme may not have followed the record yet.
  QFont font = themeOf(this).font(kTextSize);
  // The floor keeps the size above zero, which setPointSizeF() requires.
  font.setPointSizeF(std::max(1.0, kTextSize * scale_ * 0.75));
  return font;
}

// Places the incoming bubble at the left and the outgoing one below it at the right. For a width
// of 320 and two texts of 100 by 18, both bubbles are 124 by 34: the first at (12, 12), the second
// at x = 320 - 12 - 124 = 184 and y = 12 + 34 + 8 = 54.
std::vector<QRectF> ChatPreview::bubbles(int width) const {
  const QFont font = textFont();
  // The floor of 40 keeps the text width from falling to zero or below in a very narrow widget: 40
  // - 24 leaves 16.
  const double inner = std::max(40.0, width - 2 * kPanelPadding);
  const double bubbleMax = std::min(kMaxBubbleWidth, inner);
  const double textMax = bubbleMax - 2 * kBubblePadX;
  std::vector<QRectF> out;
  double y = kPanelPadding;
  const QString* texts[] = {&incoming_, &outgoing_};
  for (int i = 0; i < 2; ++i) {
    const QSizeF text = textSize(*texts[i], font, textMax);
    const QSizeF bubble(std::min(bubbleMax, text.width() + 2 * kBubblePadX), text.height() + 2 * kBubblePadY);
    const double x = i == 0 ? kPanelPadding : width - kPanelPadding - bubble.width();
    out.emplace_back(QPointF(x, y), bubble);
    y += bubble.height() + kBubbleGap;
  }
  return out;
}

int ChatPreview::heightForWidth(int width) const {
  const std::vector<QRectF> shown = bubbles(width);
  // bubbles() returns two rectangles even for empty texts, so back() is valid. In the example
  // there the second ends at 54 + 34 = 88, and the height is 88 + 12 = 100.
  return static_cast<int>(std::ceil(shown.back().bottom() + kPanelPadding));
}

QSize ChatPreview::sizeHint() const { return {320, heightForWidth(320)}; }

void ChatPreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ChatColors& colours = chatColorsOf(this);
  p.setPen(Qt::NoPen);
  p.setBrush(colours.background);
  p.drawRoundedRect(QRectF(rect()), kPanelRadius, kPanelRadius);
  const QFont font = textFont();
  // The same computation as in heightForWidth(), so the bubbles fit the height the layout gave for
  // this width.
  const std::vector<QRectF> shown = bubbles(width());
  const QString* texts[] = {&incoming_, &outgoing_};
  for (int i = 0; i < 2; ++i) {
    const QRectF& bubble = shown[static_cast<std::size_t>(i)];
    // Needed on each round: drawText() leaves its text colour in the pen, and the second bubble
    // would get an outline.
    p.setPen(Qt::NoPen);
    p.setBrush(i == 0 ? colours.incomingBubble : colours.outgoingBubble);
    p.drawRoundedRect(bubble, radius_, radius_);
    drawText(p, *texts[i], font, bubble.adjusted(kBubblePadX, kBubblePadY, -kBubblePadX, -kBubblePadY),
             i == 0 ? colours.incomingText : colours.outgoingText);
  }
}

// ---- accent swatches --------------------------------------------------------------------------

// The seven accent colours in a row, each a circle of radius 22; the one at `checked` carries a
// white check mark. A click on a circle runs the handler with its index.
class AppearanceScreen::AccentStrip final : public QWidget {
 public:
  explicit AccentStrip(std::function<void(int)> onPick) : onPick_(std::move(onPick)) {
    setObjectName(QStringLiteral("accent_swatches"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }
  void setChecked(int index) {
    if (index == checked_) return;
    checked_ = index;
    update();
  }
  int checked() const {
    // An index outside the palette is kept but matches no circle when painting, so no mark is
    // shown and -1 is reported.
    return checked_ >= 0 && checked_ < static_cast<int>(std::size(kAccentPalette)) ? checked_ : -1;
  }
  QRectF swatch(int index) const {
    const int count = static_cast<int>(std::size(kAccentPalette));
    const double side = 2 * kSwatchRadius;
    // Spread over the width, never closer than the gap (a narrow window scrolls no strip: the
    // seven fit in 7 x 44 + 6 x 10 = 368, and below that the gap shrinks).
    double span = width() - 32;
    // A narrow card gives the circles its side margins before they come closer than 4.
    if (span < count * side + (count - 1) * 4) span = width() - 12;
    // With seven circles of 44 (308 in all), a width of 400 gives a span of 368 and a gap of 60 /
    // 6 = 10. At 350 the span of 318 is under 332, so it becomes 338 and the gap 5. At 600 the gap
    // would be 43 and is held at 20, and the row is centred with 86 on each side.
    const double gap = std::max(2.0, std::min<double>(kSwatchGap * 2, (span - count * side) / (count - 1)));
    const double total = count * side + (count - 1) * gap;
    const double left = (width() - total) / 2;
    return {left + index * (side + gap), 8, side, side};
  }
  // The height of 2 x 22 + 16 = 60 leaves 8 above and below the circles, in step with the top of 8
  // in swatch().
  QSize sizeHint() const override { return {368, 2 * kSwatchRadius + 16}; }
  QSize minimumSizeHint() const override { return {7 * 30, 2 * kSwatchRadius + 16}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < static_cast<int>(std::size(kAccentPalette)); ++i) {
      const QRectF box = swatch(i);
      const double side = std::min(box.width(), box.height());
      const QRectF circle(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
      p.setPen(Qt::NoPen);
      p.setBrush(QColor::fromRgba(kAccentPalette[i]));
      p.drawEllipse(circle);
      if (i == checked_) {
        // An inset of 44 x 0.22 = 9.68 on each side leaves the mark about 24.6 wide.
        paintIcon(p, Icon::Check, circle.adjusted(side * 0.22, side * 0.22, -side * 0.22, -side * 0.22),
                  QColor(Qt::white));
      }
    }
  }
  // Tests the square around a circle, so its corners count as well; a release in the gap between
  // two squares does nothing.
  void mouseReleaseEvent(QMouseEvent* event) override {
    for (int i = 0; i < static_cast<int>(std::size(kAccentPalette)); ++i) {
      if (swatch(i).contains(event->position())) {
        if (onPick_) onPick_(i);
        return;
      }
    }
  }

 private:
  std::function<void(int)> onPick_;
  int checked_ = -1;
};

// ---- the page -----------------------------------------------------------------------------------

int AppearanceScreen::readoutOf(double scale) { return static_cast<int>(std::lround(16 * scale)); }

// A position beyond either end is taken as the end stop, so no scale outside the slider's range
// can be written.
double AppearanceScreen::scaleAt(int position) {
  // Two decimals: 0.85 + 3 x 0.05 is 1.0000000000000002 otherwise, and the readout and the
  // stored value would drift from the stops.
  return std::round((kMinScale + std::clamp(position, 0, kScaleStops - 1) * kScaleStep) * 100) / 100;
}

// Gives the nearest stop: with the minimum of 0.85 and the step of 0.05, a stored 1.02 is (1.02 -
// 0.85) / 0.05 = 3.4 and so stop 3. Rounding also matters for exact stops, whose quotient may come
// out just under a whole number; a plain cast would then show one stop too low.
int AppearanceScreen::scalePositionOf(double scale) {
  return std::clamp(static_cast<int>(std::lround((scale - kMinScale) / kScaleStep)), 0, kScaleStops - 1);
}

double AppearanceScreen::radiusAt(int position) {
  return kMinRadius + std::clamp(position, 0, kRadiusStops - 1) * kRadiusStep;
}

// A radius between stops or out of range is only shown at the nearest stop. The record keeps its
// value, because showSettings() blocks the slider's signal.
int AppearanceScreen::radiusPositionOf(double radius) {
  return std::clamp(static_cast<int>(std::lround((radius - kMinRadius) / kRadiusStep)), 0, kRadiusStops - 1);
}

AppearanceScreen::AppearanceScreen(ProviderContainer& container, const QWidget* context)
    : SettingsPage(u"chat_settings", context), container_(container), strings_(stringsOf(context)) {
  setObjectName(QStringLiteral("chat_settings"));
  using Write = SettingsNotifier::Write;
  // Copied into the handlers below, which run long after the constructor has returned; it
  // therefore captures `this` and no local.
  const auto notifier = [this]() -> SettingsNotifier& { return container_.notifier(settingsProvider); };
  // A drag writes the record at every stop and the file once the slider rests.
  const auto writeOf = [](const QSlider* slider) { return slider->isSliderDown() ? Write::Coalesced : Write::Now; };

  // Text size.
  auto* sizeRow = new QWidget;
  auto* sizeLine = new QHBoxLayout(sizeRow);
  sizeLine->setContentsMargins(16, 8, 16, 4);
  sizeLine->setSpacing(12);
  auto* small = new Label(QStringLiteral("A"));
  small->setObjectName(QStringLiteral("text_size_small"));
  setInk(small, Ink::Hint);
  scale_ = stopSlider(kScaleStops);
  scale_->setObjectName(QStringLiteral("text_size_slider"));
  readout_ = new Label;
  readout_->setObjectName(QStringLiteral("text_size_readout"));
  readout_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  readout_->setMinimumWidth(28);
  setInk(readout_, Ink::Primary);
  followTheme(sizeRow, [small, readout = readout_](const Theme& theme) {
    small->setFont(theme.font(13));
    readout->setFont(theme.font(15, 600));
  });
  sizeLine->addWidget(small);
  sizeLine->addWidget(scale_, 1);
  sizeLine->addWidget(readout_);
  // Writes the record only; the readout and the preview follow through showSettings(). A key press
  // finds the handle not held and is written at once, a drag is coalesced.
  connect(scale_, &QSlider::valueChanged, this,
          [this, notifier, writeOf](int position) { notifier().setTextScale(scaleAt(position), writeOf(scale_)); });
  // Letting go does not change the value, so valueChanged does not come again; the coalesced write
  // of the last stop is pushed out here.
  connect(scale_, &QSlider::sliderReleased, this, [notifier] { notifier().flushWrites(); });
  preview_ = new ChatPreview;
  auto* previewBox = new QWidget;
  auto* previewLine = new QVBoxLayout(previewBox);
  previewLine->setContentsMargins(12, 4, 12, 12);
  previewLine->addWidget(preview_);
  // The insert positions 0 to 3 fix the order of the four groups and keep them ahead of whatever
  // the body already holds.
  body()->insertWidget(0, new SettingsGroup(strings_, u"text_size", {sizeRow, previewBox}));

  // Colour and theme.
  accents_ = new AccentStrip([notifier](int index) { notifier().setAccent(index); });
  auto* background = new SettingsRow(strings_, u"chat_background", nullptr, SettingsRow::Trailing::Chevron);
  background->setObjectName(QStringLiteral("chat_background"));
  background->setLeading(Icon::Palette);
  background->setHandler(
      [this] { spawn(open(this, routes::settings::Wallpaper{}), "wallpaper"); });
  auto* night = new SettingsRow(strings_, u"night_mode", nullptr, SettingsRow::Trailing::None);
  night->setObjectName(QStringLiteral("night_mode"));
  night->setLeading(Icon::Moon);
  night->setHandler([this] { spawn(chooseTheme(), "theme mode"); });
  // showSettings() finds its rows in this list by object name, so a row left out of it would never
  // show its state.
  rows_ = {background, night};
  body()->insertWidget(1, new SettingsGroup(strings_, u"color_theme", {accents_, background, night}));

  // Bubble radius.
  auto* radiusRow = new QWidget;
  auto* radiusLine = new QHBoxLayout(radiusRow);
  radiusLine->setContentsMargins(16, 8, 16, 8);
  radiusLine->setSpacing(12);
  radius_ = stopSlider(kRadiusStops);
  radius_->setObjectName(QStringLiteral("bubble_radius_slider"));
  radiusLabel_ = new Label;
  radiusLabel_->setObjectName(QStringLiteral("bubble_radius_value"));
  radiusLabel_->setMinimumWidth(28);
  radiusLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  setInk(radiusLabel_, Ink::Primary);
  radiusLine->addWidget(radius_, 1);
  radiusLine->addWidget(radiusLabel_);
  connect(radius_, &QSlider::valueChanged, this, [this, notifier, writeOf](int position) {
    notifier().setBubbleRadius(radiusAt(position), writeOf(radius_));
  });
  connect(radius_, &QSlider::sliderReleased, this, [notifier] { notifier().flushWrites(); });
  body()->insertWidget(2, new SettingsGroup(strings_, u"bubble_radius", {radiusRow}));

  // Switches.
  std::vector<QWidget*> switches;
  // A key serves as the text's key, as the row's object name and as the case in the handler. A new
  // switch needs an entry here, a branch in the handler and a line in showSettings().
  const std::pair<const char16_t*, const char16_t*> keys[] = {
      {u"send_by_enter", nullptr}, {u"autoplay_gifs", nullptr}, {u"chat_type_tabs", u"chat_type_tabs_hint"}};
  for (const auto& [key, subtitle] : keys) {
    auto* row = new SettingsRow(strings_, key, subtitle, SettingsRow::Trailing::Switch);
    row->setObjectName(QString::fromUtf16(key));
    const QString name = QString::fromUtf16(key);
    row->setHandler([row, name, notifier] {
      // Only the wanted state is worked out here; the row itself is switched by showSettings()
      // once the record has changed.
      const bool on = !row->isOn();
      if (name == u"send_by_enter") notifier().setSendByEnter(on);
      if (name == u"autoplay_gifs") notifier().setAutoplayGifs(on);
      if (name == u"chat_type_tabs") notifier().setChatTypeTabs(on);
    });
    rows_.push_back(row);
    switches.push_back(row);
  }
  body()->insertWidget(3, new SettingsGroup(strings_, u"other_settings", std::move(switches)));

  // Made last, because its callback reaches into the sliders, the preview and the rows created
  // above.
  new ViewWatch(this, container_, [this](ViewWatch& w) {
    w.watch(settingsProvider);
    showSettings();
  });
}

// Returns null for a key that no row has, which is why callers test the result.
SettingsRow* AppearanceScreen::row(const QString& key) const {
  for (SettingsRow* r : rows_) {
    if (r->objectName() == key) return r;
  }
  return nullptr;
}

int AppearanceScreen::checkedAccent() const { return accents_->checked(); }

QWidget* AppearanceScreen::accentStrip() const { return accents_; }

QRect AppearanceScreen::accentRect(int index) const { return accents_->swatch(index).toRect(); }

void AppearanceScreen::showSettings() {
  // One copy of the record serves the whole pass, so the controls agree with each other.
  const AppSettings s = container_.read(settingsProvider);
  {
    // Setting the position from the record must not write it back.
    const QSignalBlocker quiet(scale_);
    // While the handle is held the drag decides its position; setting it from the record would
    // pull it away from the pointer.
    if (!scale_->isSliderDown()) scale_->setValue(scalePositionOf(s.textScale));
  }
  // The scale is shown as a text size: 16 x 0.85 = 13.6 reads 14, and 1.0 reads 16.
  readout_->setText(QString::number(readoutOf(s.textScale)));
  preview_->set(s.textScale, s.bubbleRadius, strings_.t(u"preview_incoming"), strings_.t(u"preview_outgoing"));
  accents_->setChecked(s.accentIndex);
  {
    const QSignalBlocker quiet(radius_);
    if (!radius_->isSliderDown()) radius_->setValue(radiusPositionOf(s.bubbleRadius));
  }
  radiusLabel_->setText(QString::number(std::lround(s.bubbleRadius)));
  // A mode that is neither light nor dark is shown as the system's.
  const char16_t* mode = s.themeMode == ThemeMode::Light  ? u"theme_light"
                         : s.themeMode == ThemeMode::Dark ? u"theme_dark"
                                                          : u"theme_system";
  if (SettingsRow* night = row(QStringLiteral("night_mode"))) night->setTrailingText(strings_.t(mode));
  if (SettingsRow* r = row(QStringLiteral("send_by_enter"))) r->setOn(s.sendByEnter);
  if (SettingsRow* r = row(QStringLiteral("autoplay_gifs"))) r->setOn(s.autoplayGifs);
  if (SettingsRow* r = row(QStringLiteral("chat_type_tabs"))) r->setOn(s.chatTypeTabs);
}

QCoro::Task<void> AppearanceScreen::chooseTheme() {
  QPointer<QWidget> self(this);
  // Taken before the wait, so that nothing after it goes through `this`; the page may be gone by
  // then.
  ProviderContainer& container = container_;
  const ThemeMode current = container.read(settingsProvider).themeMode;
  std::vector<std::pair<ThemeMode, QString>> options = {{ThemeMode::System, strings_.t(u"theme_system")},
                                                        {ThemeMode::Light, strings_.t(u"theme_light")},
                                                        {ThemeMode::Dark, strings_.t(u"theme_dark")}};
  auto picking = pickOption<ThemeMode>(this, strings_.t(u"night_mode"), std::move(options), current);
  const std::optional<ThemeMode> chosen = co_await picking;
  // A dialog closed without a choice leaves the theme as it was, and so does a page no longer
  // shown.
  if (!chosen || !isStillShown(self)) co_return;
  container.notifier(settingsProvider).setThemeMode(*chosen);
}

}  // namespace norvel
