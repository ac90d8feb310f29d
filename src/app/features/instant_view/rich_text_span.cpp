/*
 * Turns TDLib's tree of nested rich text into one flat string with style runs and link ranges,
 * then shapes, measures, paints and hit-tests that string as a paragraph. richTextSpan walks the
 * tree and yields a RichSpan; the RichParagraph constructor hands its text and runs to a
 * QTextLayout, and layout() breaks it into lines for a width. Painting, shownText and linkAt work
 * from the lines layout() made, so until it has run they show and find nothing. Runs, links and
 * lines all count in QString offsets into the same text, so any change to the text has to keep its
 * length.
 */
#include "app/features/instant_view/rich_text_span.h"

#include "app/widgets/system_handoff.h"
#include "tdlib_ex/td_api.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLine>

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

// A highlighter's mark over the text, the same on light and dark pages.
const QColor kMarkedFill(255, 235, 59, 89);  // yellow at 35 %
// Applies to subscript and superscript alike and multiplies at each nesting: 16 becomes 12, and a
// subscript inside that becomes 9.
constexpr double kSubscriptScale = 0.75;

// Walks the tree depth first and appends to one span. The style travels down as a parameter and is
// changed only in copies, so a style set for one branch does not leak into its siblings.
class Flattener {
 public:
  explicit Flattener(const SpanColours& colours) : colours_(colours) {}

  void go(const td_api::RichText* text, const SpanStyle& style) {
    if (text == nullptr) return;
    using namespace td_api;
    switch (text->getId()) {
      case RichTexts::ID:
        // Parts are visited in reading order with the same style, so neighbouring plain parts end
        // up as a single run.
        for (const auto& part : static_cast<const RichTexts*>(text)->texts) go(part.get(), style);
        return;
      case RichTextPlain::ID:
        out.append(pageText(static_cast<const RichTextPlain*>(text)->text), style);
        return;
      case RichTextBold::ID:
        go(static_cast<const RichTextBold*>(text)->text.get(), style.withWeight(700));
        return;
      case RichTextItalic::ID:
        go(static_cast<const RichTextItalic*>(text)->text.get(), style.withItalic());
        return;
      case RichTextUnderline::ID: {
        SpanStyle s = style;
        s.underline = true;
        go(static_cast<const RichTextUnderline*>(text)->text.get(), s);
        return;
      }
      case RichTextStrikethrough::ID: {
        SpanStyle s = style;
        s.strikeOut = true;
        go(static_cast<const RichTextStrikethrough*>(text)->text.get(), s);
        return;
      }
      case RichTextFixed::ID: {
        SpanStyle s = style;
        s.monospace = true;
        go(static_cast<const RichTextFixed*>(text)->text.get(), s);
        return;
      }
      case RichTextMarked::ID: {
        SpanStyle s = style;
        s.background = kMarkedFill;
        go(static_cast<const RichTextMarked*>(text)->text.get(), s);
        return;
      }
      case RichTextSubscript::ID:
        // sizeOr16 turns an unset size into a concrete one: with no size the text becomes 12,
        // inside a 20 heading it becomes 15.
        go(static_cast<const RichTextSubscript*>(text)->text.get(), style.withSize(style.sizeOr16() * kSubscriptScale));
        return;
      case RichTextSuperscript::ID:
        go(static_cast<const RichTextSuperscript*>(text)->text.get(),
           style.withSize(style.sizeOr16() * kSubscriptScale));
        return;
      case RichTextSpoiler::ID:
        go(static_cast<const RichTextSpoiler*>(text)->text.get(), style);
        return;
      case RichTextReference::ID:
        go(static_cast<const RichTextReference*>(text)->text.get(), style);
        return;
      case RichTextUrl::ID: {
        const auto* url = static_cast<const RichTextUrl*>(text);
        linked(url->text.get(), style, pageText(url->url));
        return;
      }
      case RichTextPhoneNumber::ID: {
        const auto* phone = static_cast<const RichTextPhoneNumber*>(text);
        // The address is kept as a string, so the URL is written fully percent-encoded to survive
        // being parsed again.
        linked(phone->text.get(), style, telAddress(pageText(phone->phoneNumber)).toString(QUrl::FullyEncoded));
        return;
      }
      case RichTextEmailAddress::ID: {
        const auto* mail = static_cast<const RichTextEmailAddress*>(text);
        linked(mail->text.get(), style, mailtoAddress(pageText(mail->emailAddress)).toString(QUrl::FullyEncoded));
        return;
      }
      case RichTextAnchorLink::ID: {
        const auto* anchor = static_cast<const RichTextAnchorLink*>(text);
        // Without an address it looks like a link and does nothing (the page does not scroll).
        linked(anchor->text.get(), style, pageText(anchor->url));
        return;
      }
      // The text of these is what the page shows; the value behind it leads nowhere here.
      case RichTextHashtag::ID:
        go(static_cast<const RichTextHashtag*>(text)->text.get(), style);
        return;
      case RichTextCashtag::ID:
        go(static_cast<const RichTextCashtag*>(text)->text.get(), style);
        return;
      case RichTextMention::ID:
        go(static_cast<const RichTextMention*>(text)->text.get(), style);
        return;
      case RichTextMentionName::ID:
        go(static_cast<const RichTextMentionName*>(text)->text.get(), style);
        return;
      case RichTextBotCommand::ID:
        go(static_cast<const RichTextBotCommand*>(text)->text.get(), style);
        return;
      case RichTextBankCardNumber::ID:
        go(static_cast<const RichTextBankCardNumber*>(text)->text.get(), style);
        return;
      case RichTextDateTime::ID:
        go(static_cast<const RichTextDateTime*>(text)->text.get(), style);
        return;
      case RichTextTonAddress::ID:
        go(static_cast<const RichTextTonAddress*>(text)->text.get(), style);
        return;
      case RichTextReferenceLink::ID:
        go(static_cast<const RichTextReferenceLink*>(text)->text.get(), style);
        return;
      case RichTextCustomEmoji::ID:
        out.append(pageText(static_cast<const RichTextCustomEmoji*>(text)->alternativeText), style);
        return;
      default:
        // Anchors, icons, buttons, formulas and differences show nothing.
        return;
    }
  }

  RichSpan out;

 private:
  // Measures the text before and after the inner walk, so the link covers everything the inner
  // text produced, however many runs that made. With "ab" already in the span and "cd" inside, the
  // link is 2 to 4. A link nested inside is recorded before the outer one, and linkAt relies on
  // that order to find the innermost first.
  void linked(const td_api::RichText* inner, const SpanStyle& style, const QString& address) {
    const int start = static_cast<int>(out.text.size());
    go(inner, style.withColour(colours_.link));
    const int end = static_cast<int>(out.text.size());
    // An inner text that shows nothing leaves no characters to tap, so no link is recorded.
    if (end == start) return;
    out.links.push_back({start, end, address, out.text.mid(start, end - start)});
  }

  // Held by reference: the colours must outlive the walk, as they do in richTextSpan.
  const SpanColours& colours_;
};

// An invalid colour is left out of the format rather than set, so that text is drawn with the
// painter's current pen and without a background.
QTextCharFormat formatOf(const Theme& theme, const SpanStyle& style) {
  QTextCharFormat format;
  format.setFont(spanFont(theme, style));
  if (style.colour.isValid()) format.setForeground(style.colour);
  if (style.background.isValid()) format.setBackground(style.background);
  return format;
}

}  // namespace

SpanStyle SpanStyle::withSize(double s) const {
  SpanStyle copy = *this;
  copy.size = s;
  return copy;
}

SpanStyle SpanStyle::withWeight(int w) const {
  SpanStyle copy = *this;
  copy.weight = w;
  return copy;
}

SpanStyle SpanStyle::withColour(const QColor& c) const {
  SpanStyle copy = *this;
  copy.colour = c;
  return copy;
}

SpanStyle SpanStyle::withItalic() const {
  SpanStyle copy = *this;
  copy.italic = true;
  return copy;
}

// Keeps the runs contiguous and free of empty ones. Appending "ab" and then "cd" in the same style
// gives one run from 0 to 4; a different style starts a second run at 2.
void RichSpan::append(const QString& more, const SpanStyle& style) {
  if (more.isEmpty()) return;
  const int start = static_cast<int>(text.size());
  text += more;
  const int end = static_cast<int>(text.size());
  if (!runs.empty() && runs.back().style == style && runs.back().end == start) {
    runs.back().end = end;
  } else {
    runs.push_back({start, end, style});
  }
}

void RichSpan::append(const RichSpan& other) {
  // Taken before the loop, because the appends below lengthen the text. With 5 characters already
  // here, a link at 2 to 4 moves to 7 to 9.
  const int shift = static_cast<int>(text.size());
  // Going through the other append lets the first run merge with the last one here when their
  // styles match.
  for (const SpanRun& run : other.runs) append(other.text.mid(run.start, run.end - run.start), run.style);
  for (SpanLink link : other.links) {
    link.start += shift;
    link.end += shift;
    links.push_back(std::move(link));
  }
}

SpanColours SpanColours::of(const Theme& theme) { return {theme.scheme.primary}; }

RichSpan richTextSpan(const td_api::RichText* text, const SpanStyle& style, const SpanColours& colours) {
  Flattener flat(colours);
  flat.go(text, style);
  // A member of a local object is not moved implicitly on return; without the move the whole span
  // would be copied.
  return std::move(flat.out);
}

QString pageText(const std::string& text) { return QString::fromStdString(text); }

QFont spanFont(const Theme& theme, const SpanStyle& style) {
  TextStyle base;
  base.size = style.sizeOr16();
  base.weight = style.weight;
  base.letterSpacing = style.letterSpacing;
  QFont font = theme.font(base);
  if (style.monospace) {
    // Replaces the theme's family; the style hint below guides Qt's choice where no family of that
    // name is installed.
    font.setFamilies({QStringLiteral("monospace")});
    font.setStyleHint(QFont::Monospace);
  }
  font.setItalic(style.italic);
  font.setUnderline(style.underline);
  font.setStrikeOut(style.strikeOut);
  return font;
}

// Prepares text, formats and options once, none of which depend on the width. Lines come from
// layout(), whose first call always does the work because width_ starts at -1.
RichParagraph::RichParagraph(RichSpan span, const Theme& theme, Options options)
    : span_(std::move(span)), options_(options), textScale_(theme.textScale) {
  // Line breaks as the layout's own separators (same length, so the offsets hold).
  QString shown = span_.text;
  shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
  layout_ = std::make_unique<QTextLayout>(shown);
  // The first run decides the base size and line height for the whole paragraph; a line height set
  // on a later run has no effect.
  SpanStyle first = span_.runs.empty() ? SpanStyle{} : span_.runs.front().style;
  baseSize_ = first.sizeOr16();
  lineHeight_ = first.lineHeight;
  layout_->setFont(spanFont(theme, first));
  QList<QTextLayout::FormatRange> formats;
  formats.reserve(static_cast<qsizetype>(span_.runs.size()));
  // A format range takes a start and a length, not an end: a run from 3 to 8 becomes 3 and 5.
  for (const SpanRun& run : span_.runs) formats.append({run.start, run.end - run.start, formatOf(theme, run.style)});
  layout_->setFormats(formats);
  QTextOption option;
  // Without AlignAbsolute Qt swaps left and right in a right-to-left paragraph, while the
  // alignment asked for here is visual.
  option.setAlignment(options_.alignment | Qt::AlignAbsolute);
  option.setTextDirection(options_.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
  // A word wider than the line is broken inside rather than running past the edge.
  option.setWrapMode(options_.wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  layout_->setTextOption(option);
  layout_->setCacheEnabled(true);
  if (!span_.runs.empty()) {
    // A cut last line is painted as one plain string, so it needs a single font and colour: those
    // of the last run.
    elidedFont_ = spanFont(theme, span_.runs.back().style);
    elidedColour_ = span_.runs.back().style.colour;
  }
}

// A moved-from paragraph has a null layout_, like a default-constructed one; the null checks in
// the methods below cover both.
RichParagraph::RichParagraph(RichParagraph&&) noexcept = default;
RichParagraph& RichParagraph::operator=(RichParagraph&&) noexcept = default;
RichParagraph::~RichParagraph() = default;

int RichParagraph::lineCount() const { return shownLines_; }

// Stacks lines from the top and records what the getters return. Widths below 1 count as 1, and an
// unchanged width returns early, so the measurements are reset only when new lines are made.
void RichParagraph::layout(double width) {
  width = std::max(1.0, width);
  if (layout_ == nullptr || width == width_) return;
  width_ = width;
  height_ = 0;
  natural_ = 0;
  firstLine_ = 0;
  shownLines_ = 0;
  elided_.clear();
  lineTops_.clear();
  if (span_.text.isEmpty()) {
    layout_->beginLayout();
    layout_->endLayout();
    return;
  }
  // The wanted distance between lines in scaled pixels: size 16, scale 1 and factor 1.5 give 24.
  // Zero means the font's own height is used.
  const double minStep = lineHeight_ > 0 ? baseSize_ * textScale_ * lineHeight_ : 0;
  double y = 0;
  layout_->beginLayout();
  for (;;) {
    QTextLine line = layout_->createLine();
    if (!line.isValid()) break;
    // Unwrapped text keeps one line per line break and runs past the width.
    line.setLineWidth(width);
    const double box = line.ascent() + line.descent();
    // The step never drops below the line's box, so a larger run inside the paragraph pushes the
    // lines apart instead of overlapping them.
    const double step = std::max(minStep > 0 ? minStep : line.height(), box);
    // Extra space is split evenly above and below: a box of 19 in a step of 24 starts 2.5 lower.
    line.setPosition(QPointF(0, y + (step - box) / 2));
    lineTops_.push_back(y);
    if (shownLines_ == 0) firstLine_ = step;
    y += step;
    ++shownLines_;
    natural_ = std::max(natural_, line.naturalTextWidth());
    if (options_.maxLines > 0 && shownLines_ == options_.maxLines) {
      const int end = line.textStart() + line.textLength();
      // Reaching the limit is not yet a cut. If the last allowed line covers 30 to 55 of 80
      // characters, the rest is elided; if it ends at 80, it stays an ordinary line.
      if (end < span_.text.size()) {
        // The rest is cut: the last line shows as much as fits with an ellipsis.
        const QString rest = span_.text.mid(line.textStart()).simplified();
        // The string runs from the start of this line to the end of the paragraph, with line
        // breaks folded into spaces, so the line can fill up to the width beyond where wrapping
        // had ended it.
        elided_ = QFontMetricsF(elidedFont_).elidedText(rest, Qt::ElideRight, width);
      }
      break;
    }
  }
  layout_->endLayout();
  height_ = y;
}

QString RichParagraph::shownText() const {
  if (layout_ == nullptr) return {};
  QStringList lines;
  for (int i = 0; i < layout_->lineCount() && i < shownLines_; ++i) {
    const QTextLine line = layout_->lineAt(i);
    if (!elided_.isEmpty() && i == shownLines_ - 1) {
      lines.append(elided_);
    } else {
      // A line's range includes the space or line break it ended on; trimming keeps those out of
      // the joined text.
      lines.append(span_.text.mid(line.textStart(), line.textLength()).trimmed());
    }
  }
  return lines.join(QLatin1Char('\n'));
}

const SpanLink* RichParagraph::linkAt(QPointF point) const {
  if (layout_ == nullptr || span_.links.empty()) return nullptr;
  for (int i = 0; i < layout_->lineCount() && i < shownLines_; ++i) {
    const QTextLine line = layout_->lineAt(i);
    const QRectF box = line.naturalTextRect();
    // The bottom edge is exclusive, so a point on it does not count for this line. Points in the
    // extra space between lines match no line and give null.
    if (point.y() < line.y() || point.y() >= line.y() + line.height()) continue;
    // Blank space beside the text is no hit, even when a link reaches the end of the line.
    if (point.x() < box.left() || point.x() > box.right()) return nullptr;
    // CursorOnCharacter gives the character under the point. The nearest gap between characters
    // would put the right half of a link's last letter outside the link.
    const int at = line.xToCursor(point.x(), QTextLine::CursorOnCharacter);
    for (const SpanLink& link : span_.links) {
      // The first match wins, which for nested links is the inner one; an inner link without an
      // address falls through to the outer.
      if (link.tappable() && at >= link.start && at < link.end) return &link;
    }
    return nullptr;
  }
  return nullptr;
}

void RichParagraph::paint(QPainter& painter, QPointF origin) const {
  if (layout_ == nullptr || shownLines_ == 0) return;
  if (elided_.isEmpty()) {
    layout_->draw(&painter, origin);
    return;
  }
  // The layout holds the last line as it wrapped, without an ellipsis, so only the lines before it
  // are drawn from the layout and the last is drawn by hand.
  for (int i = 0; i < shownLines_ - 1 && i < layout_->lineCount(); ++i) layout_->lineAt(i).draw(&painter, origin);
  const QTextLine last = layout_->lineAt(shownLines_ - 1);
  painter.save();
  painter.setFont(elidedFont_);
  painter.setPen(elidedColour_);
  const QFontMetricsF metrics(elidedFont_);
  const double w = metrics.horizontalAdvance(elided_);
  double x = origin.x();
  // drawText knows nothing of the paragraph's alignment, so the shift is worked out here: text 280
  // wide in a width of 300 moves by 20 when right-aligned and by 10 when centred.
  if (options_.alignment & Qt::AlignRight) x += width_ - w;
  if (options_.alignment & Qt::AlignHCenter) x += (width_ - w) / 2;
  // drawText takes the baseline, hence the ascent added to the line's top; last.y() already
  // contains the half of the extra line space.
  painter.drawText(QPointF(x, origin.y() + last.y() + last.ascent()), elided_);
  painter.restore();
}

}  // namespace norvel
