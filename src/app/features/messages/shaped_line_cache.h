#pragma once

#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QString>

#include <optional>
#include <vector>

namespace norvel {

// One line of a bubble's own (a sender's name, a header, a footer's time, a reaction chip's
// label) as measured and shaped in one font: the line to draw (line breaks read as blanks,
// elided at the right to the width asked) and the font's line height and ascent.
struct ShapedLine {
  QStaticText text;
  double height = 0;
  double ascent = 0;
};

// Lines measured and shaped once per font and text instead of once per bubble: the same names,
// times and reaction labels repeat from bubble to bubble and from one build of a bubble to the
// next, and shaping an emoji decodes its colour bitmap every time. An entry is found by what it
// shows (the font, the text, the width it is elided to), so an edited text, a new count, another
// text size or font family finds an entry of its own; colours are the painter's, so a theme
// switch needs none. Starts over when the font database changes (a font installed or removed)
// and past kMaxLines entries. Plain value; not thread-safe: the bubbles of the UI thread share
// forUiThread().
class ShapedLineCache {
 public:
  static constexpr qsizetype kMaxLines = 4096;

  // The advance of `text` in `font` as QFontMetricsF::horizontalAdvance gives it.
  double advance(const QFont& font, const QString& text);
  // `text` as one line in `font`, elided to `width` when it is wider (0: never elided).
  ShapedLine line(const QFont& font, const QString& text, double width = 0);
  // The ascent of `text` laid out as one line in `font`, the fonts that stand in for missing
  // glyphs (an emoji's) included: where a drawn line's baseline sits below its top.
  double lineAscent(const QFont& font, const QString& text);

  qsizetype size() const { return measured_.size() + elided_.size(); }
  void clear();

  // The cache of the UI thread's bubbles; its first call must come from that thread.
  static ShapedLineCache& forUiThread();

 private:
  struct Key {
    int font = 0;  // in fonts_
    QString text;
    double width = 0;
    friend bool operator==(const Key&, const Key&) = default;
  };
  friend size_t qHash(const Key& key, size_t seed) noexcept { return qHashMulti(seed, key.font, key.text, key.width); }
  struct Entry {
    double advance = 0;
    std::optional<double> lineAscent;
    bool shaped = false;  // whether `text` is prepared yet
    QStaticText text;
  };
  struct Font {
    QFont font;
    double height = 0;
    double ascent = 0;
  };
  int fontIndex(const QFont& font);
  Entry& measured(int font, const QString& text);
  static void prepare(QStaticText& line, const QString& text, const QFont& font);
  void makeRoom();

  std::vector<Font> fonts_;
  QHash<Key, Entry> measured_;  // width 0
  QHash<Key, QStaticText> elided_;
};

}  // namespace norvel
