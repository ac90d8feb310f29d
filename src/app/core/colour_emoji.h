#pragma once

#include <QByteArray>
#include <QFont>
#include <QString>

#include <vector>

namespace norvel {

// Emoji in every text the program draws come from the desktop's colour emoji font.
//
// Qt (6.4) takes each character from the first family of a font that has a glyph for it, so a
// text font with outlines of its own for emoji (DejaVu Sans draws U+1F600..U+1F64F and U+2764
// in black) would win over a colour emoji font listed after it. The text font is therefore used
// through a copy registered with the application's fonts whose character map lacks the emoji
// the colour font draws; everything else of it (glyphs, metrics, layout tables, styles) is the
// original's. A font's families become that copy, then the colour emoji family.
//
// Digits, "#", "*", "©", "®", "™", arrows and the other characters that are text first keep the
// text font's glyphs; see isColourEmoji.

// The family of the desktop's colour emoji font ("emoji" as fontconfig matches it, when that
// font has colour glyphs); empty when there is none. Looked up once.
QString colourEmojiFamily();

// Whether a character is drawn from the colour emoji font rather than the text font when both
// have it: the pictographs from U+1F000 on and the symbols and dingbats that are commonly
// emoji (U+2600..U+27BF, U+231A, U+231B, U+23E9..U+23FA, U+2B1B, U+2B1C, U+2B50, U+2B55).
bool isColourEmoji(char32_t codePoint);

// The family to draw `family`'s text with: the emoji-free copy of it when its faces have
// glyphs of their own for emoji that the colour font draws (registered on first use, from the
// copies an earlier run kept or made then; UI thread), else the family itself. Without a colour emoji font, or when the family's files
// cannot be read, the family itself.
QString textFamilyFor(const QString& family);

// The folder the emoji-free copies are kept in between runs ("velq/fonts" in the user's cache
// folder, owner-only, each copy read-only; one for every process of the program's code, the
// tools and tests too, since the copies are the same), so that a later start registers them
// (mapped, not read) instead of copying the faces again;
// empty where the program has no cache folder. A copy is kept under a name made from what it was
// made of (the face's file and the colour font's, as they are now): a changed font gets a new
// copy, and the oldest copies go past a few families' worth.
QString keptCopiesFolder();

// What textFamilyFor does the first time it is asked for `family`, with the copies kept in
// `keptIn` (none when empty): registers the kept copies when every face has one there, else
// makes the copies, registers them and writes them there on a pool thread. Registers anew at
// every call. UI thread. For tests and the function above.
QString registerTextFamily(const QString& family, const QString& keptIn);

// Gives `font` the families [textFamilyFor(its first family), colourEmojiFamily()]; without a
// colour emoji font it is left as it is. Cheap after the first call for a family.
void useColourEmoji(QFont& font);

// The font file `font` (a single face, TrueType or OpenType; not a collection) with the given
// code points taken out of its character map and renamed to `family` (style name kept). Empty
// when the data is not such a font. Glyphs and every other table stay as they are. For tests
// and the function above.
QByteArray fontWithoutCodePoints(const QByteArray& font, const std::vector<char32_t>& dropped, const QString& family);

}  // namespace norvel
