#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QRectF>

namespace norvel {

struct Theme;

// The colours of the call page and of the video chat screen, made from the window's theme. Both
// stay dark in both brightnesses (the call page shows video), so every role here is the same
// for the light and the dark theme of one accent.
struct CallColors {
  QColor accept;       // the green answer button
  QColor decline;      // the red decline and hang-up buttons
  QColor star;         // the rating stars
  QColor gradientTop;  // the page behind the call without video, top to bottom
  QColor gradientBottom;
  QColor ink;          // texts and icons over the page
  QColor inkMuted;     // secondary texts over the page
  QColor buttonIdle;   // the fill of a control that is off
  QColor inkOnButton;  // the icon on a white control that is on
  QColor shade;        // under texts over bright video
  QColor handRaised;   // a raised hand: the microphone button asking to speak, its rows
  QColor micMuted;     // the microphone button while the microphone is off
  QColor groupPage;    // behind the video chat screen
  QColor inkDim;       // muted participants' icons and the quiet status lines

  static CallColors of(const Theme& theme);
  QLinearGradient gradient(const QRectF& box) const;
};

}  // namespace norvel
