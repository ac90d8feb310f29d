/*
 * Supplies the text and colour helpers that painted content views share. WrappedText::of does the
 * costly line breaking once and keeps plain strings, which paint draws downwards one lineHeight
 * apart without any layout. The result holds for the font and room it was made with, so a change
 * of either calls for a new one.
 */
#include "app/features/messages/content_text.h"

#include "app/widgets/icons.h"
#include "app/widgets/theme_style.h"
#include "tdlib_ex/td_api.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace norvel {

WrappedText WrappedText::of(const QString& text, const QFont& font, double room, int maxLines) {
  WrappedText out;
  out.font = font;
  const QFontMetricsF metrics(font);
  out.lineHeight = std::ceil(metrics.height());
  // A room of 0 or less would give the layout nothing to break against.
  room = std::max(1.0, room);
  QString flat = text;
  flat.replace(QLatin1Char('\r'), QLatin1Char(' '));
  // Empty paragraphs are kept: "a", a blank line and "b" give three lines, and an empty text gives
  // one, so the height doesn't fall to 0.
  for (const QString& paragraph : flat.split(QLatin1Char('\n'))) {
    QTextLayout layout(paragraph, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    bool any = false;
    while (true) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      any = true;
      line.setLineWidth(room);
      if (maxLines > 0 && out.lines.size() == maxLines - 1) {
        // The last line allowed takes the rest, cut with an ellipsis.
        const QString rest = paragraph.mid(line.textStart());
        out.lines << metrics.elidedText(rest, Qt::ElideRight, room);
        break;
      }
      out.lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (!any) out.lines << QString();
    if (maxLines > 0 && out.lines.size() >= maxLines) break;
  }
  for (const QString& line : out.lines) out.width = std::max(out.width, std::ceil(metrics.horizontalAdvance(line)));
  // Rounding up may overshoot the room, so it is capped: 99.4 in a room of 99.5 rounds to 100 and
  // ends as 99.5.
  out.width = std::min(out.width, room);
  return out;
}

void WrappedText::paint(QPainter& p, QPointF topLeft, double room, const QColor& colour, bool strike) const {
  p.save();
  QFont f = font;
  // Set on a copy, so the same text can be painted struck through or not from one stored layout.
  f.setStrikeOut(strike);
  p.setFont(f);
  p.setPen(colour);
  double y = topLeft.y();
  for (const QString& line : lines) {
    p.drawText(QRectF(topLeft.x(), y, room, lineHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
    y += lineHeight;
  }
  p.restore();
}

QString plainText(const td_api::FormattedText* text) {
  return text != nullptr ? QString::fromStdString(text->text) : QString();
}

BubbleInk BubbleInk::of(const Theme& theme, bool outgoing) {
  const ChatColors& colours = chatColors(theme);
  BubbleInk ink;
  ink.bubble = outgoing ? colours.outgoingBubble : colours.incomingBubble;
  ink.text = outgoing ? colours.outgoingText : colours.incomingText;
  ink.hint = outgoing ? colours.outgoingMeta : colours.incomingMeta;
  // Worked out from the bubble colour, which therefore has to be chosen first.
  ink.accent = readableAccent(theme, ink.bubble);
  return ink;
}

void paintContentGlyph(QPainter& p, Icon glyph, const QRectF& box, const QColor& colour) {
  p.save();
  // The box's height is the font size; its width only serves to centre the glyph.
  p.setFont(iconFont(box.height()));
  p.setPen(colour);
  p.drawText(box, Qt::AlignCenter, iconText(glyph));
  p.restore();
}

}  // namespace norvel
