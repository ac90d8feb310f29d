#pragma once

#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPainter;

// Rich text of instant view pages and rich messages, turned into runs a QTextLayout draws, and
// a paragraph of it laid out for a width. Plain values, no widgets; UI thread (fonts).
namespace norvel {

// How a run of text looks. Sizes and spacing are logical pixels before the text scale.
struct SpanStyle {
  std::optional<double> size;  // none: the inner sizes derive from 16
  int weight = 400;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  bool monospace = false;
  QColor colour;
  QColor background;  // invalid: none
  double letterSpacing = 0;
  double lineHeight = 0;  // factor of the size; 0: the font's own
  friend bool operator==(const SpanStyle&, const SpanStyle&) = default;

  double sizeOr16() const { return size.value_or(16); }
  SpanStyle withSize(double s) const;
  SpanStyle withWeight(int w) const;
  SpanStyle withColour(const QColor& c) const;
  SpanStyle withItalic() const;
};

// One stretch of the text in one style; runs are contiguous and in text order.
struct SpanRun {
  int start = 0;
  int end = 0;
  SpanStyle style;
};

// A stretch that reacts to taps (or looks like a link and does not). `shownText` is the run's
// visible text, which the link router compares with the address before a risky link.
struct SpanLink {
  int start = 0;
  int end = 0;
  QString address;  // empty: coloured as a link, not tappable
  QString shownText;
  bool tappable() const { return !address.isEmpty(); }
};

// A rich text flattened: its characters, the style of each run and its links.
struct RichSpan {
  QString text;
  std::vector<SpanRun> runs;
  std::vector<SpanLink> links;

  bool isEmpty() const { return text.isEmpty(); }
  // Appends `text` in `style` (merged into the last run when it has the same style).
  void append(const QString& text, const SpanStyle& style);
  // Appends another span, its runs and links moved by the current length.
  void append(const RichSpan& other);
};

// The colours a rich text takes from its page: links in the primary colour.
struct SpanColours {
  QColor link;
  static SpanColours of(const Theme& theme);
};

// Flattens `text` drawn in `style`. Styles nest (a link inside bold text is bold in the link
// colour); links open their address: a web address as it is, a phone number or an e-mail
// address as a tel: or mailto: address built from its parts. The kinds that carry a value
// behind their text (hashtags, mentions, cashtags, bot commands, bank cards, dates, TON
// addresses, reference links) show their text plainly, a custom emoji its fallback text;
// anchors, icons, buttons, formulas and differences show nothing. Null gives an empty span.
RichSpan richTextSpan(const td_api::RichText* text, const SpanStyle& style, const SpanColours& colours);

// The font of a style in the theme's family and text scale.
QFont spanFont(const Theme& theme, const SpanStyle& style);

// A text of the page as TDLib gives it (UTF-8) as a QString.
QString pageText(const std::string& text);

// A rich span laid out as one paragraph: wrapped at the width unless `wrap` is off (then one
// line per line break, as wide as it is), aligned as asked, at most `maxLines` lines with an
// ellipsis at the end of the last one when it was cut. Laying out again at the same width does
// nothing; the glyphs are shaped once.
class RichParagraph {
 public:
  struct Options {
    Qt::Alignment alignment = Qt::AlignLeft;  // visual: left, right or centred
    bool rightToLeft = false;
    bool wrap = true;
    int maxLines = 0;  // 0: no limit
  };

  RichParagraph() = default;
  RichParagraph(RichSpan span, const Theme& theme, Options options);
  RichParagraph(RichParagraph&&) noexcept;
  RichParagraph& operator=(RichParagraph&&) noexcept;
  ~RichParagraph();

  void layout(double width);
  double height() const { return height_; }
  double width() const { return width_; }
  // The widest line as laid out (unwrapped paragraphs: their natural width).
  double naturalWidth() const { return natural_; }
  int lineCount() const;
  // The top of the first line's text box and its height (to align an icon or a bullet with it).
  double firstLineHeight() const { return firstLine_; }

  const RichSpan& span() const { return span_; }
  const QTextLayout* textLayout() const { return layout_.get(); }
  QString shownText() const;  // the lines as shown, with an ellipsis where cut

  // The tappable link under `point` (paragraph coordinates), or null.
  const SpanLink* linkAt(QPointF point) const;
  void paint(QPainter& painter, QPointF origin) const;

 private:
  RichSpan span_;
  Options options_;
  std::unique_ptr<QTextLayout> layout_;
  std::vector<double> lineTops_;
  double baseSize_ = 16;
  double lineHeight_ = 0;
  double textScale_ = 1;
  double width_ = -1;
  double height_ = 0;
  double natural_ = 0;
  double firstLine_ = 0;
  int shownLines_ = 0;
  QString elided_;  // the last line's text when cut
  QFont elidedFont_;
  QColor elidedColour_;
};

}  // namespace norvel
