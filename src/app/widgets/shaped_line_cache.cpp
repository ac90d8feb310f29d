#include "app/widgets/shaped_line_cache.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>
#include <QTransform>

#include <cmath>
#include <limits>

namespace norvel {

namespace {

// Past this many fonts (text scales and families tried one after another) the cache starts over.
constexpr std::size_t kMaxFonts = 64;

void clearUiThreadLines() { ShapedLineCache::forUiThread().clear(); }

}  // namespace

void ShapedLineCache::clear() {
  measured_.clear();
  elided_.clear();
  elidedTexts_.clear();
  pictures_.clear();
  drawn_.clear();
  fonts_.clear();
}

int ShapedLineCache::fontIndex(const QFont& font) {
  for (std::size_t i = 0; i < fonts_.size(); ++i) {
    if (fonts_[i].font == font) return static_cast<int>(i);
  }
  const QFontMetricsF metrics(font);
  fonts_.push_back({font, metrics.height(), metrics.ascent()});
  return static_cast<int>(fonts_.size() - 1);
}

void ShapedLineCache::makeRoom() {
  // A call adds at most two entries, one picture and one font after this.
  if (size() >= kMaxLines || pictures_.size() >= kMaxPictures || fonts_.size() >= kMaxFonts) clear();
}

ShapedLineCache::Entry& ShapedLineCache::measured(int font, const QString& text) {
  Key key{font, text, 0};
  auto found = measured_.find(key);
  if (found == measured_.end()) found = measured_.insert(std::move(key), Entry());
  return found.value();
}

double ShapedLineCache::advanceOf(int font, Entry& entry, const QString& text) {
  if (!entry.advance) {
    entry.advance = QFontMetricsF(fonts_[static_cast<std::size_t>(font)].font).horizontalAdvance(text);
  }
  return *entry.advance;
}

const ShapedLineCache::Laid& ShapedLineCache::laid(int font, Entry& entry, const QString& text) {
  if (!entry.laid) {
    const Font& f = fonts_[static_cast<std::size_t>(font)];
    auto layout = std::make_shared<QTextLayout>(text, f.font);
    // Kept shaped for the picture drawn from it: shaping a colour emoji again decodes it again.
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) line.setLineWidth(std::numeric_limits<float>::max());
    layout->endLayout();
    Laid laid;
    laid.advance = line.isValid() ? line.naturalTextWidth() : 0;
    laid.ascent = line.isValid() ? line.ascent() : f.ascent;
    laid.height = line.isValid() ? line.height() : f.height;
    laid.layout = std::move(layout);
    entry.laid = std::move(laid);
  }
  return *entry.laid;
}

void ShapedLineCache::prepare(QStaticText& line, const QString& text, const QFont& font) {
  line.setText(text);
  line.setTextFormat(Qt::PlainText);
  line.setPerformanceHint(QStaticText::AggressiveCaching);
  line.prepare(QTransform(), font);
}

double ShapedLineCache::advance(const QFont& font, const QString& text) {
  makeRoom();
  const int index = fontIndex(font);
  return advanceOf(index, measured(index, text), text);
}

double ShapedLineCache::lineAscent(const QFont& font, const QString& text) {
  makeRoom();
  const int index = fontIndex(font);
  return laid(index, measured(index, text), text).ascent;
}

double ShapedLineCache::lineAdvance(const QFont& font, const QString& text) {
  makeRoom();
  const int index = fontIndex(font);
  return laid(index, measured(index, text), text).advance;
}

LinePicture ShapedLineCache::picture(const QFont& font, const QString& text, const QColor& colour,
                                     double devicePixelRatio) {
  makeRoom();
  const int index = fontIndex(font);
  PictureKey key{index, text, colour.rgba(), devicePixelRatio};
  if (const auto found = pictures_.constFind(key); found != pictures_.cend()) return found.value();
  const Laid& line = laid(index, measured(index, text), text);
  // Room round the line for an emoji's ink past its advance or its line.
  const double margin = std::ceil(line.height / 4);
  const QSize pixels(static_cast<int>(std::ceil((line.advance + 2 * margin) * devicePixelRatio)),
                     static_cast<int>(std::ceil((line.height + 2 * margin) * devicePixelRatio)));
  LinePicture picture{QImage(pixels, QImage::Format_ARGB32_Premultiplied), QPointF(-margin, -margin)};
  picture.image.setDevicePixelRatio(devicePixelRatio);
  picture.image.fill(Qt::transparent);
  {
    QPainter p(&picture.image);
    p.setPen(colour);
    line.layout->draw(&p, QPointF(margin, margin));
  }
  pictures_.insert(std::move(key), picture);
  return picture;
}

void ShapedLineCache::drawPicture(QPainter& p, const QFont& font, const QString& text, QPointF topLeft) {
  const double dpr = p.device() != nullptr ? p.device()->devicePixelRatioF() : 1.0;
  const QTransform device = p.deviceTransform();
  if (device.type() > QTransform::TxScale || device.m11() != dpr || device.m22() != dpr) {
    p.drawStaticText(topLeft, line(font, text).text);
    return;
  }
  const LinePicture shown = picture(font, text, p.pen().color(), dpr);
  const QPointF at = device.map(topLeft + shown.offset);
  p.drawImage(device.inverted().map(QPointF(std::round(at.x()), std::round(at.y()))), shown.image);
}

void ShapedLineCache::drawLine(QPainter& p, const QFont& font, const QRectF& box, int flags, const QString& text) {
  constexpr int kHorizontal = Qt::AlignLeft | Qt::AlignHCenter | Qt::AlignRight | Qt::AlignJustify | Qt::AlignAbsolute;
  constexpr int kVertical = Qt::AlignTop | Qt::AlignVCenter | Qt::AlignBottom | Qt::AlignBaseline;
  constexpr int kHandled = kHorizontal | kVertical | Qt::TextSingleLine;
  const Qt::LayoutDirection direction = p.layoutDirection();
  const int across = flags & kHorizontal;
  // Right to left, drawText's left (and no alignment) is the right, drawn here otherwise.
  const bool aligned =
      across == Qt::AlignHCenter || (direction != Qt::RightToLeft && (across == 0 || across == Qt::AlignLeft));
  const bool plain = aligned && (flags & ~kHandled) == 0 && (flags & Qt::AlignBaseline) == 0;
  // What drawText reads other than as one run of glyphs: a paragraph or line separator, a
  // length variant, tabs and carriage returns (which it turns to blanks).
  const auto oneRun = [&text] {
    for (const QChar c : text) {
      const char16_t u = c.unicode();
      if (u == QChar::LineSeparator || u == QChar::ParagraphSeparator || u == 0x9c || u == u'\t' || u == u'\r' ||
          u == u'\n')
        return false;
    }
    return true;
  };
  if (!plain || text.isEmpty() || !oneRun()) {
    p.drawText(box, flags | Qt::TextSingleLine, text);
    return;
  }
  makeRoom();
  Key key{fontIndex(font), text, direction == Qt::RightToLeft ? 1.0 : 0.0};
  auto found = drawn_.find(key);
  if (found == drawn_.end()) {
    // Laid out as drawText lays out a single line: in the painter's direction, aligned left (it
    // aligns the line itself), on a line as wide as it can be, at the top.
    auto layout = std::make_shared<QTextLayout>(text, font);
    QTextOption option;
    option.setTextDirection(direction);
    option.setAlignment(Qt::AlignLeft);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) {
      line.setLineWidth(0x01000000);
      line.setPosition(QPointF(0, 0));
    }
    layout->endLayout();
    found = drawn_.insert(std::move(key), std::move(layout));
  }
  const QTextLayout& layout = *found.value();
  if (layout.lineCount() != 1) {
    p.drawText(box, flags | Qt::TextSingleLine, text);
    return;
  }
  const QTextLine line = layout.lineAt(0);
  const double width = line.naturalTextWidth();
  const double height = line.ascent() + line.descent();
  double yoff = 0;
  if ((flags & Qt::AlignBottom) != 0) {
    yoff = box.height() - height;
  } else if ((flags & Qt::AlignVCenter) != 0) {
    yoff = (box.height() - height) / 2;
  }
  const bool centred = across == Qt::AlignHCenter;
  const QRectF bounds(box.x() + (centred ? (box.width() - width) / 2 : 0), box.y() + yoff, width, height);
  const double xoff = centred ? (box.width() - line.horizontalAdvance()) / 2 : 0;
  // Cut to the box where the line reaches past it, as drawText cuts it.
  const bool clip = !box.contains(bounds);
  if (clip) {
    p.save();
    p.setClipRect(box, Qt::IntersectClip);
  }
  line.draw(&p, QPointF(box.x() + xoff, box.y() + yoff));
  if (clip) p.restore();
}

QString ShapedLineCache::elidedText(const QFont& font, const QString& text, double width) {
  makeRoom();
  const int index = fontIndex(font);
  Key key{index, text, width};
  auto found = elidedTexts_.find(key);
  if (found == elidedTexts_.end()) {
    // QFontMetricsF::elidedText gives the text itself whenever its advance fits, and the advance
    // is kept already where the text was measured (length variants aside, which it reads alone).
    const bool fits = !text.contains(QChar(0x9c)) && advanceOf(index, measured(index, text), text) <= width;
    found = elidedTexts_.insert(key, fits ? text : QFontMetricsF(font).elidedText(text, Qt::ElideRight, width));
  }
  return found.value();
}

ShapedLine ShapedLineCache::line(const QFont& font, const QString& text, double width) {
  makeRoom();
  // One line, as a single-line text is drawn: breaks read as blanks.
  QString flat = text;
  if (flat.contains(QLatin1Char('\n')) || flat.contains(QChar::LineSeparator)) {
    flat.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QChar::LineSeparator, QLatin1Char(' '));
  }
  const int index = fontIndex(font);
  ShapedLine out;
  out.height = fonts_[static_cast<std::size_t>(index)].height;
  out.ascent = fonts_[static_cast<std::size_t>(index)].ascent;
  Entry& whole = measured(index, flat);
  // QFontMetricsF::elidedText gives the text itself whenever its advance fits.
  if (width <= 0 || advanceOf(index, whole, flat) <= width) {
    if (!whole.shaped) {
      prepare(whole.text, flat, font);
      whole.shaped = true;
    }
    out.text = whole.text;
    return out;
  }
  Key key{index, flat, width};
  auto found = elided_.find(key);
  if (found == elided_.end()) {
    QStaticText shown;
    prepare(shown, QFontMetricsF(font).elidedText(flat, Qt::ElideRight, width), font);
    found = elided_.insert(std::move(key), std::move(shown));
  }
  out.text = found.value();
  return out;
}

ShapedLineCache& ShapedLineCache::forUiThread() {
  static ShapedLineCache cache;
  // Emptied before the application's fonts go (its post routines run first), and when the
  // font database changes; each application object anew.
  static QPointer<QCoreApplication> followed;
  QCoreApplication* app = QCoreApplication::instance();
  if (app != nullptr && followed != app) {
    followed = app;
    cache.clear();
    qAddPostRoutine(clearUiThreadLines);
    if (auto* gui = qobject_cast<QGuiApplication*>(app)) {
      QObject::connect(gui, &QGuiApplication::fontDatabaseChanged, gui, [] { cache.clear(); });
    }
  }
  return cache;
}

}  // namespace norvel
