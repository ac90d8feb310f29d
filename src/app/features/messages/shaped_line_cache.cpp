/*
 * Measures and shapes single lines of text on first use and hands back the stored result
 * afterwards. A call first makes room, then turns the font into an index, finds or creates the
 * measured entry and fills in the shaped text, the ascent or the elided form only when that is
 * what was asked for. Indexes and entry references hold only until the cache is emptied, so making
 * room has to come first in a call.
 */
#include "app/features/messages/shaped_line_cache.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPointer>
#include <QTextLayout>
#include <QTransform>

#include <limits>

namespace norvel {

namespace {

// Past this many fonts (text scales and families tried one after another) the cache starts over.
constexpr std::size_t kMaxFonts = 64;

// A plain function because qAddPostRoutine takes a function pointer without arguments.
void clearUiThreadLines() { ShapedLineCache::forUiThread().clear(); }

}  // namespace

void ShapedLineCache::clear() {
  measured_.clear();
  elided_.clear();
  fonts_.clear();
}

// Fonts are only appended between two clears, so an index stored in a key keeps its meaning. A new
// font has its height and ascent measured here once.
int ShapedLineCache::fontIndex(const QFont& font) {
  for (std::size_t i = 0; i < fonts_.size(); ++i) {
    if (fonts_[i].font == font) return static_cast<int>(i);
  }
  const QFontMetricsF metrics(font);
  fonts_.push_back({font, metrics.height(), metrics.ascent()});
  return static_cast<int>(fonts_.size() - 1);
}

// Clearing later in a call would leave its font index pointing at nothing. The limit may be passed
// slightly: 4095 entries pass the test, and one measured plus one elided line make 4097.
void ShapedLineCache::makeRoom() {
  // A call adds at most two entries and one font after this.
  if (size() >= kMaxLines || fonts_.size() >= kMaxFonts) clear();
}

ShapedLineCache::Entry& ShapedLineCache::measured(int font, const QString& text) {
  Key key{font, text, 0};
  auto found = measured_.find(key);
  if (found == measured_.end()) {
    Entry entry;
    entry.advance = QFontMetricsF(fonts_[static_cast<std::size_t>(font)].font).horizontalAdvance(text);
    found = measured_.insert(std::move(key), std::move(entry));
  }
  return found.value();
}

void ShapedLineCache::prepare(QStaticText& line, const QString& text, const QFont& font) {
  line.setText(text);
  line.setTextFormat(Qt::PlainText);
  line.setPerformanceHint(QStaticText::AggressiveCaching);
  line.prepare(QTransform(), font);
}

double ShapedLineCache::advance(const QFont& font, const QString& text) {
  makeRoom();
  return measured(fontIndex(font), text).advance;
}

double ShapedLineCache::lineAscent(const QFont& font, const QString& text) {
  makeRoom();
  const int index = fontIndex(font);
  Entry& entry = measured(index, text);
  if (!entry.lineAscent) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // A width no real text reaches keeps the layout from wrapping.
    if (line.isValid()) line.setLineWidth(std::numeric_limits<float>::max());
    layout.endLayout();
    entry.lineAscent = line.isValid() ? line.ascent() : fonts_[static_cast<std::size_t>(index)].ascent;
  }
  return *entry.lineAscent;
}

ShapedLine ShapedLineCache::line(const QFont& font, const QString& text, double width) {
  makeRoom();
  // One line, as a single-line text is drawn: breaks read as blanks.
  QString flat = text;
  if (flat.contains(QLatin1Char('\n')) || flat.contains(QChar::LineSeparator)) {
    // "a\nb" becomes "a b" before the lookup, so both share one entry.
    flat.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QChar::LineSeparator, QLatin1Char(' '));
  }
  const int index = fontIndex(font);
  ShapedLine out;
  out.height = fonts_[static_cast<std::size_t>(index)].height;
  out.ascent = fonts_[static_cast<std::size_t>(index)].ascent;
  Entry& whole = measured(index, flat);
  // QFontMetricsF::elidedText gives the text itself whenever its advance fits.
  if (width <= 0 || whole.advance <= width) {
    // Texts that were only measured, or are shown elided, are not shaped whole.
    if (!whole.shaped) {
      prepare(whole.text, flat, font);
      whole.shaped = true;
    }
    // QStaticText shares its data implicitly, so the copy is cheap and outlives a clear.
    out.text = whole.text;
    return out;
  }
  // The width is part of the key: one text elided to 100 and to 120 has two entries.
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
  // The QPointer turns null when its application is destroyed, so a later application is noticed
  // even at the same address.
  if (app != nullptr && followed != app) {
    followed = app;
    cache.clear();
    qAddPostRoutine(clearUiThreadLines);
    if (auto* gui = qobject_cast<QGuiApplication*>(app)) {
      // With the application as context, the connection ends together with it.
      QObject::connect(gui, &QGuiApplication::fontDatabaseChanged, gui, [] { cache.clear(); });
    }
  }
  return cache;
}

}  // namespace norvel
