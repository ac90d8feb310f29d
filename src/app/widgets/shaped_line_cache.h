#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPointF>
#include <QStaticText>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QTextLayout;

namespace norvel {

// One line of a bubble's own (a sender's name, a header, a footer's time, a reaction chip's
// label) as measured and shaped in one font: the line to draw (line breaks read as blanks,
// elided at the right to the width asked) and the font's line height and ascent.
struct ShapedLine {
  QStaticText text;
  double height = 0;
  double ascent = 0;
};

// A short line drawn once into a picture of device pixels (its devicePixelRatio set), in one
// colour: `offset` is where the picture's top left sits from the line's top left, in logical
// pixels (the picture has room round the line for glyphs that reach past their advance).
struct LinePicture {
  QImage image;
  QPointF offset;
};

// Lines measured and shaped once per font and text instead of once per bubble: the same names,
// times, reaction labels and custom emoji fallbacks (formatted_text_view.h) repeat from bubble
// to bubble and from one build of a bubble to the next, and shaping an emoji decodes its colour
// bitmap every time. An entry is found by what it
// shows (the font, the text, the width it is elided to), so an edited text, a new count, another
// text size or font family finds an entry of its own; colours are the painter's, so a theme
// switch needs none, except for pictures, which are kept per colour and pixel ratio as well.
// Starts over when the font database changes (a font installed or removed) and past kMaxLines
// entries or kMaxPictures pictures. Plain value; not thread-safe: the bubbles of the UI thread
// share forUiThread().
class ShapedLineCache {
 public:
  static constexpr qsizetype kMaxLines = 4096;
  static constexpr qsizetype kMaxPictures = 256;

  // The advance of `text` in `font` as QFontMetricsF::horizontalAdvance gives it.
  double advance(const QFont& font, const QString& text);
  // `text` as one line in `font`, elided to `width` when it is wider (0: never elided).
  ShapedLine line(const QFont& font, const QString& text, double width = 0);
  // `text` elided at the right to `width` in `font`, as QFontMetricsF::elidedText gives it (line
  // breaks as they are): for text drawn by QPainter::drawText, which shapes it itself.
  QString elidedText(const QFont& font, const QString& text, double width);
  // The ascent of `text` laid out as one line in `font`, the fonts that stand in for missing
  // glyphs (an emoji's) included: where a drawn line's baseline sits below its top.
  double lineAscent(const QFont& font, const QString& text);
  // The advance of `text` laid out as one line in `font` (the line lineAscent measures): for a
  // colour emoji, measured with the same shaping as its ascent and picture.
  double lineAdvance(const QFont& font, const QString& text);
  // `text` as the one line lineAscent measures, drawn in `colour` at `devicePixelRatio`. A
  // colour emoji drawn as glyphs is decoded again for every pen colour and every fraction of a
  // pixel it lands on; its picture is decoded once.
  LinePicture picture(const QFont& font, const QString& text, const QColor& colour, double devicePixelRatio);
  // Draws the picture of `text` in the painter's pen with its line's top left at `topLeft`, on
  // whole device pixels; as glyphs (in the painter's font, which must be `font`) where the painter
  // turns or scales other than by its pixel ratio.
  void drawPicture(QPainter& painter, const QFont& font, const QString& text, QPointF topLeft);

  // Draws `text` in the painter's font (which must be `font`) and pen as
  // QPainter::drawText(box, flags | Qt::TextSingleLine, text) draws it, from a line shaped once
  // per font, text and the painter's layout direction rather than at every paint. For the
  // alignments left or centred across and top, centred or bottom down; other flags, and texts
  // a single line does not draw as one run, are handed to QPainter::drawText.
  void drawLine(QPainter& painter, const QFont& font, const QRectF& box, int flags, const QString& text);

  qsizetype size() const {
    return measured_.size() + elided_.size() + elidedTexts_.size() + drawn_.size();
  }
  qsizetype pictureCount() const { return pictures_.size(); }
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
  struct PictureKey {
    int font = 0;  // in fonts_
    QString text;
    QRgb colour = 0;
    double devicePixelRatio = 1;
    friend bool operator==(const PictureKey&, const PictureKey&) = default;
  };
  friend size_t qHash(const PictureKey& key, size_t seed) noexcept {
    return qHashMulti(seed, key.font, key.text, key.colour, key.devicePixelRatio);
  }
  // `text` laid out as one line, with what the line measures.
  struct Laid {
    std::shared_ptr<QTextLayout> layout;
    double advance = 0;
    double ascent = 0;
    double height = 0;
  };
  struct Entry {
    std::optional<double> advance;
    std::optional<Laid> laid;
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
  double advanceOf(int font, Entry& entry, const QString& text);
  const Laid& laid(int font, Entry& entry, const QString& text);
  static void prepare(QStaticText& line, const QString& text, const QFont& font);
  void makeRoom();

  std::vector<Font> fonts_;
  QHash<Key, Entry> measured_;  // width 0
  QHash<Key, QStaticText> elided_;
  QHash<Key, QString> elidedTexts_;
  QHash<PictureKey, LinePicture> pictures_;
  // The lines drawLine draws, by font, text and layout direction (the width: 0 left to right,
  // 1 right to left).
  QHash<Key, std::shared_ptr<QTextLayout>> drawn_;
};

}  // namespace norvel
