#include "app/core/font_choice.h"

#include "app/core/colour_emoji.h"

#include <QHash>
#include <QMutex>

#include <fontconfig/fontconfig.h>

#include <algorithm>

namespace norvel {

namespace {

struct Matched {
  QString family;
  int weight = 400;  // on the OpenType scale
};

// What fontconfig gives for a pattern such as "serif" or "sans-serif:light".
Matched match(const QByteArray& pattern) {
  Matched out;
  FcPattern* asked = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.constData()));
  if (asked == nullptr) return out;
  FcConfigSubstitute(nullptr, asked, FcMatchPattern);
  FcDefaultSubstitute(asked);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(nullptr, asked, &result);
  if (found != nullptr) {
    FcChar8* family = nullptr;
    if (FcPatternGetString(found, FC_FAMILY, 0, &family) == FcResultMatch && family != nullptr) {
      out.family = QString::fromUtf8(reinterpret_cast<const char*>(family));
    }
    double weight = 0;
    if (FcPatternGetDouble(found, FC_WEIGHT, 0, &weight) == FcResultMatch) {
      out.weight = static_cast<int>(FcWeightToOpenTypeDouble(weight));
    } else if (int w = 0; FcPatternGetInteger(found, FC_WEIGHT, 0, &w) == FcResultMatch) {
      out.weight = FcWeightToOpenType(w);
    }
    FcPatternDestroy(found);
  }
  FcPatternDestroy(asked);
  return out;
}

FontLook computeLook(const QString& stored) {
  FontLook look;
  if (stored == u"sans-serif-light") {
    const Matched m = match("sans-serif:light");
    look.family = m.family;
    look.weightShift = std::min(0, m.weight - 400);
  } else if (stored == u"sans-serif-medium") {
    const Matched m = match("sans-serif:medium");
    look.family = m.family;
    look.weightShift = std::max(0, m.weight - 400);
  } else if (stored == u"sans-serif-condensed") {
    look.family = match("sans-serif:condensed").family;
    look.stretch = QFont::Condensed;
  } else if (stored == u"serif" || stored == u"monospace" || stored == u"cursive") {
    look.family = match(stored.toLatin1()).family;
  } else if (stored == u"casual") {
    look.family = match("fantasy").family;
  } else {
    look.family = stored;
  }
  return look;
}

}  // namespace

FontLook fontLookOf(const QString& storedFamily) {
  if (storedFamily.isEmpty()) return {};
  static QMutex mutex;
  static QHash<QString, FontLook> looks;
  QMutexLocker lock(&mutex);
  const auto known = looks.constFind(storedFamily);
  if (known != looks.constEnd()) return *known;
  const FontLook look = computeLook(storedFamily);
  looks.insert(storedFamily, look);
  return look;
}

void applyFontChoice(QFont& font, const QString& storedFamily) {
  if (!storedFamily.isEmpty()) {
    const FontLook look = fontLookOf(storedFamily);
    if (!look.family.isEmpty()) font.setFamily(look.family);
    if (look.stretch != QFont::Unstretched) font.setStretch(look.stretch);
    if (look.weightShift != 0)
      font.setWeight(static_cast<QFont::Weight>(std::clamp(font.weight() + look.weightShift, 100, 900)));
  }
  useColourEmoji(font);
}

}  // namespace norvel
