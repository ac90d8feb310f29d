#include "app/features/messages/shaped_line_cache.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace norvel::shaped_line_cache_test {
namespace {

QFont fontOf(double pixels, int weight = 400) {
  QFont font;
  font.setPixelSize(static_cast<int>(pixels));
  font.setWeight(static_cast<QFont::Weight>(weight));
  return font;
}

// A line is what QFontMetricsF makes of the text: the same advance, elided exactly where
// elidedText elides it (at, just under and just over its own advance), breaks read as blanks.
TEST(ShapedLineCache, LinesAreWhatTheFontMetricsMakeOfThem) {
  ShapedLineCache cache;
  const QString texts[] = {QStringLiteral("Dilnoza"), QStringLiteral("Привет, как дела?"), QStringLiteral("👍 12"),
                           QStringLiteral("שלום עולם")};
  for (const QFont& font : {fontOf(14, 600), fontOf(13), fontOf(18)}) {
    const QFontMetricsF metrics(font);
    for (const QString& text : texts) {
      const double advance = metrics.horizontalAdvance(text);
      EXPECT_EQ(cache.advance(font, text), advance) << text.toStdString();
      for (const double width : {0.0, advance + 1, advance, advance - 0.5, advance / 2, 12.0}) {
        const QString expected = width > 0 ? metrics.elidedText(text, Qt::ElideRight, width) : text;
        const ShapedLine line = cache.line(font, text, width);
        EXPECT_EQ(line.text.text(), expected) << text.toStdString() << " at " << width;
        EXPECT_EQ(line.height, metrics.height());
        EXPECT_EQ(line.ascent, metrics.ascent());
      }
    }
  }
  EXPECT_EQ(cache.line(fontOf(13), QStringLiteral("two\nlines\u2028here")).text.text(),
            QStringLiteral("two lines here"));
}

// Every font, text and width has its own entry, the cache stays within its bound and starts
// over when asked.
TEST(ShapedLineCache, EntriesAreKeptPerFontTextAndWidthWithinTheBound) {
  ShapedLineCache cache;
  const QFont regular = fontOf(13);
  QFont spaced = regular;
  spaced.setLetterSpacing(QFont::AbsoluteSpacing, 2);
  const QString text = QStringLiteral("tahrirlangan 12:30");
  EXPECT_LT(cache.advance(regular, text), cache.advance(spaced, text));
  EXPECT_LT(cache.advance(regular, text), cache.advance(fontOf(16), text));
  EXPECT_NE(cache.line(regular, text, 40).text.text(), cache.line(regular, text, 80).text.text());
  EXPECT_EQ(cache.line(regular, text, 80).text.text(), QFontMetricsF(regular).elidedText(text, Qt::ElideRight, 80));

  for (int i = 0; i < ShapedLineCache::kMaxLines + 100; ++i) {
    cache.line(regular, QString::number(i));
    EXPECT_LE(cache.size(), ShapedLineCache::kMaxLines + 2);
  }
  cache.clear();
  EXPECT_EQ(cache.size(), 0);
  EXPECT_EQ(cache.line(regular, text).text.text(), text);
}

}  // namespace
}  // namespace norvel::shaped_line_cache_test
