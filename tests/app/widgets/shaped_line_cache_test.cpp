#include "app/widgets/shaped_line_cache.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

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
        if (width > 0) {
          EXPECT_EQ(cache.elidedText(font, text, width), metrics.elidedText(text, Qt::ElideRight, width))
              << text.toStdString() << " at " << width;
        }
      }
    }
  }
  EXPECT_EQ(cache.line(fontOf(13), QStringLiteral("two\nlines\u2028here")).text.text(),
            QStringLiteral("two lines here"));
  const QString broken = QStringLiteral("two\nlines");
  EXPECT_EQ(cache.elidedText(fontOf(13), broken, 400), QFontMetricsF(fontOf(13)).elidedText(broken, Qt::ElideRight, 400));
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
    cache.elidedText(regular, QString::number(i), 40);
    EXPECT_LE(cache.size(), ShapedLineCache::kMaxLines + 2);
  }
  cache.clear();
  EXPECT_EQ(cache.size(), 0);
  EXPECT_EQ(cache.line(regular, text).text.text(), text);
}

// Where a picture has ink, and whether all of it is in `colour` (a colour emoji's is not).
struct Ink {
  QRect box;
  bool onlyIn = true;
};
Ink inkOf(const QImage& image, const QColor& colour) {
  Ink ink;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (pixel.alpha() == 0) continue;
      ink.box |= QRect(x, y, 1, 1);
      // Edge pixels are stored premultiplied: their colour comes back within a rounding.
      const auto near = [](int a, int b) { return std::abs(a - b) <= 12; };
      if (pixel.alpha() > 128 && (!near(pixel.red(), colour.red()) || !near(pixel.green(), colour.green()) ||
                                  !near(pixel.blue(), colour.blue()))) {
        ink.onlyIn = false;
      }
    }
  }
  return ink;
}

// A line's picture is the line as laid out, drawn in the colour asked at the pixel ratio asked,
// with room round its ink; another text, font, colour or ratio is a picture of its own, the same
// four find the same picture, and the pictures stay within their bound. The line's advance is
// the one the font metrics give.
TEST(ShapedLineCache, PicturesAreKeptPerFontTextColourAndPixelRatio) {
  ShapedLineCache cache;
  const QFont font = fontOf(13, 600);
  for (const QString& text :
       {QStringLiteral("👍"), QStringLiteral("❤"), QStringLiteral("12"), QStringLiteral("Привет")}) {
    EXPECT_EQ(cache.lineAdvance(font, text), QFontMetricsF(font).horizontalAdvance(text)) << text.toStdString();
  }
  const QColor red(200, 0, 0);
  const LinePicture digits = cache.picture(font, QStringLiteral("12"), red, 1);
  ASSERT_FALSE(digits.image.isNull());
  EXPECT_EQ(digits.image.devicePixelRatio(), 1);
  EXPECT_LT(digits.offset.x(), 0);
  EXPECT_LT(digits.offset.y(), 0);
  const Ink ink = inkOf(digits.image, red);
  ASSERT_FALSE(ink.box.isEmpty());
  EXPECT_TRUE(ink.onlyIn);
  // The ink starts where the line does, past the room left round it.
  EXPECT_GE(ink.box.left(), -digits.offset.x() - 1);
  EXPECT_GE(ink.box.top(), -digits.offset.y());
  EXPECT_LT(ink.box.right(), digits.image.width() - 1);
  EXPECT_LT(ink.box.bottom(), digits.image.height() - 1);

  EXPECT_EQ(cache.picture(font, QStringLiteral("12"), red, 1).image.cacheKey(), digits.image.cacheKey());
  const qsizetype known = cache.pictureCount();
  struct Other {
    const char* what;
    QFont font;
    QString text;
    QColor colour;
    double ratio;
  };
  const Other others[] = {
      {"another colour", font, QStringLiteral("12"), QColor(0, 0, 200), 1},
      {"another text", font, QStringLiteral("👍"), red, 1},
      {"a larger size", fontOf(18, 600), QStringLiteral("12"), red, 1},
      {"another pixel ratio", font, QStringLiteral("12"), red, 2},
  };
  for (const Other& other : others) {
    const LinePicture picture = cache.picture(other.font, other.text, other.colour, other.ratio);
    EXPECT_NE(picture.image, digits.image) << other.what;
    EXPECT_EQ(picture.image.devicePixelRatio(), other.ratio) << other.what;
  }
  EXPECT_EQ(cache.pictureCount(), known + static_cast<qsizetype>(std::size(others)));
  EXPECT_TRUE(inkOf(cache.picture(font, QStringLiteral("12"), QColor(0, 0, 200), 1).image, QColor(0, 0, 200)).onlyIn);
  const LinePicture sharp = cache.picture(font, QStringLiteral("12"), red, 2);
  EXPECT_NEAR(sharp.image.width(), 2 * digits.image.width(), 2);
  EXPECT_NEAR(sharp.image.height(), 2 * digits.image.height(), 2);

  for (int i = 0; i < ShapedLineCache::kMaxPictures + 20; ++i) {
    cache.picture(font, QString::number(i), red, 1);
    EXPECT_LE(cache.pictureCount(), ShapedLineCache::kMaxPictures + 1);
  }
  cache.clear();
  EXPECT_EQ(cache.pictureCount(), 0);
}

// A line drawn from the cache is, pixel for pixel, what QPainter::drawText draws for the same
// single line in the same box: every alignment it takes over, in both directions, boxes at
// fractions of a pixel and boxes too small for the line (cut as drawText cuts), emoji and other
// scripts; the flags and texts it hands back to drawText too. A second draw shapes nothing.
TEST(ShapedLineCache, LinesDrawAsDrawTextDrawsThem) {
  ShapedLineCache cache;
  struct Case {
    const char* what;
    QFont font;
    QString text;
    QRectF box;
    int flags;
    Qt::LayoutDirection direction = Qt::LeftToRight;
  };
  const int left = Qt::AlignLeft | Qt::AlignVCenter;
  const int centred = Qt::AlignHCenter | Qt::AlignVCenter;
  const Case cases[] = {
      {"left, centred down", fontOf(14), QStringLiteral("👥 Konferensiya"), QRectF(3.3, 2.6, 180, 19.5), left},
      {"centred", fontOf(14), QStringLiteral("📹 Видеоконференция"), QRectF(0.5, 1.25, 240, 30), centred},
      {"top", fontOf(13, 600), QStringLiteral("Hisobot_2026_Q1.pdf"), QRectF(4, 4.4, 160, 30),
       Qt::AlignLeft | Qt::AlignTop},
      {"bottom, centred across", fontOf(12), QStringLiteral("2.3 MB"), QRectF(2, 2, 90, 40),
       Qt::AlignHCenter | Qt::AlignBottom},
      {"no alignment", fontOf(15), QStringLiteral("Rahmat, yetib keldim 🙏"), QRectF(1.7, 0.3, 220, 24), 0},
      {"another script", fontOf(15), QStringLiteral("مرحبا كيف حالك؟"), QRectF(2, 3, 200, 22), left},
      {"mixed directions", fontOf(14), QStringLiteral("Ali: مرحبا 12"), QRectF(2, 3, 200, 22), centred},
      {"a trailing blank", fontOf(14), QStringLiteral("Ovozli qo'ng'iroq "), QRectF(2, 3, 200, 22), centred},
      {"narrower than the line", fontOf(14), QStringLiteral("Aleksandr Konstantinovich"), QRectF(2.5, 3, 60, 20), left},
      {"lower than the line", fontOf(18), QStringLiteral("Shanba"), QRectF(2, 6.5, 120, 9), centred},
      {"right to left, centred", fontOf(14), QStringLiteral("فاطمة 👋"), QRectF(2, 3, 200, 22), centred,
       Qt::RightToLeft},
      // Handed to drawText.
      {"right", fontOf(14), QStringLiteral("75%"), QRectF(2, 3, 100, 22), Qt::AlignRight | Qt::AlignVCenter},
      {"right to left, left", fontOf(14), QStringLiteral("Ok"), QRectF(2, 3, 100, 22), left, Qt::RightToLeft},
      {"a tab", fontOf(14), QStringLiteral("a\tb"), QRectF(2, 3, 100, 22), left},
      {"a break", fontOf(14), QStringLiteral("two\nlines"), QRectF(2, 3, 100, 22), left},
      {"elided", fontOf(14), QStringLiteral("long"), QRectF(2, 3, 100, 22), left | Qt::TextShowMnemonic},
      {"empty", fontOf(14), QString(), QRectF(2, 3, 100, 22), left},
  };
  const auto draw = [](const Case& c, const std::function<void(QPainter&)>& paint) {
    QImage image(260, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setLayoutDirection(c.direction);
    p.setFont(c.font);
    p.setPen(QColor(40, 90, 160));
    paint(p);
    return image;
  };
  for (const Case& c : cases) {
    const QImage expected = draw(c, [&](QPainter& p) { p.drawText(c.box, c.flags | Qt::TextSingleLine, c.text); });
    const QImage drawn = draw(c, [&](QPainter& p) { cache.drawLine(p, c.font, c.box, c.flags, c.text); });
    EXPECT_EQ(drawn, expected) << c.what;
    const qsizetype kept = cache.size();
    const QImage again = draw(c, [&](QPainter& p) { cache.drawLine(p, c.font, c.box, c.flags, c.text); });
    EXPECT_EQ(again, expected) << c.what;
    EXPECT_EQ(cache.size(), kept) << c.what;
  }
}

}  // namespace
}  // namespace norvel::shaped_line_cache_test
