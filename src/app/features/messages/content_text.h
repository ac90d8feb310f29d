#pragma once

#include "app/widgets/icons.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace norvel {

class MediaHost;

// A plain text broken into lines of one width, for the painted content views (polls, checklists,
// invoices, contacts). Laid out once when the view is built; painted from the lines.
struct WrappedText {
  QFont font;
  QStringList lines;
  double width = 0;  // the widest line
  double lineHeight = 0;
  double height() const { return lineHeight * static_cast<double>(lines.size()); }

  // `text` in lines of at most `room`, at most `maxLines` (0: no limit; the last one shown then
  // ends with an ellipsis when text is left over).
  static WrappedText of(const QString& text, const QFont& font, double room, int maxLines = 0);
  // Draws the lines from `topLeft` down, each left-aligned in `room`; `strike` crosses them out.
  void paint(QPainter& painter, QPointF topLeft, double room, const QColor& colour, bool strike = false) const;
};

// The plain text of a formatted text (empty for none).
QString plainText(const td_api::FormattedText* text);

// The colours a content view draws with on its bubble: the text, the quiet text (hints, counts)
// and an accent that reads on the bubble (the primary colour, lightened or darkened as needed).
struct BubbleInk {
  QColor text;
  QColor hint;
  QColor accent;
  QColor bubble;
  static BubbleInk of(const Theme& theme, bool outgoing);
};

// A glyph of the icon font filling `box`.
void paintContentGlyph(QPainter& painter, Icon glyph, const QRectF& box, const QColor& colour);

// The icons (icons.h) the content views draw.
namespace content_glyph {
inline constexpr Icon kCheckCircle = Icon::CheckCircle;
inline constexpr Icon kRadioUnchecked = Icon::RadioOff;
inline constexpr Icon kCheckBoxBlank = Icon::CheckBoxBlank;
inline constexpr Icon kAdd = Icon::Add;
inline constexpr Icon kVideocam = Icon::Videocam;
inline constexpr Icon kCall = Icon::Call;
inline constexpr Icon kCallMade = Icon::ArrowOutgoing;      // the arrow going out
inline constexpr Icon kCallReceived = Icon::ArrowIncoming;  // the arrow coming in
inline constexpr Icon kStop = Icon::Stop;
inline constexpr Icon kPlace = Icon::MapPin;
}  // namespace content_glyph

}  // namespace norvel
