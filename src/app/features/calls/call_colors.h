#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QRectF>

namespace norvel {

struct Theme;

// The colours of the call page, made from the window's theme. The page stays dark in both
// brightnesses (it shows video), so every role here is the same for the light and the dark
// theme of one accent.
struct CallColors {
  QColor accept;           // the green answer button
  QColor decline;          // the red decline and hang-up buttons
  QColor star;             // the rating stars
  QColor gradientTop;      // the page behind the call without video, top to bottom
  QColor gradientBottom;
  QColor ink;              // texts and icons over the page
  QColor inkMuted;         // secondary texts over the page
  QColor buttonIdle;       // the fill of a control that is off
  QColor inkOnButton;      // the icon on a white control that is on
  QColor shade;            // under texts over bright video

  static CallColors of(const Theme& theme);
  QLinearGradient gradient(const QRectF& box) const;
};

}  // namespace norvel
