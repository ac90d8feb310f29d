/*
 * Builds the light and dark themes around a given accent: light() keeps the defaults of a fresh
 * UiTheme, and dark() replaces colours one by one, so any it does not set keeps its default.
 */
#include "app/widgets/ui_theme.h"

namespace norvel {

UiTheme UiTheme::light(QColor accent) {
  UiTheme theme;
  theme.accent = accent;
  return theme;
}

UiTheme UiTheme::dark(QColor accent) {
  UiTheme theme;
  theme.isDark = true;
  theme.accent = accent;
  theme.page = QColor::fromRgba(0xFF151A21u);
  theme.raised = QColor::fromRgba(0xFF1C232Du);
  theme.text = QColor::fromRgba(0xFFFFFFFFu);
  theme.secondaryText = QColor::fromRgba(0xFF8D99A6u);
  theme.error = QColor::fromRgba(0xFFFF6B6Bu);
  theme.outline = QColor::fromRgba(0x3DFFFFFFu);
  theme.snackBackground = QColor::fromRgba(0xFF2A3340u);
  theme.dragHandle = QColor::fromRgba(0x3DFFFFFFu);
  return theme;
}

}  // namespace norvel
