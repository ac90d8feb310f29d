#pragma once

#include "app/l10n/strings.h"

#include <QLocale>
#include <QString>

namespace norvel {

// Gives the root view the Strings of a locale. Stateless; every answer is ready at once, so
// the first frame already has its texts.
class StringsDelegate {
 public:
  // The locale's language code in its canonical form, with deprecated codes replaced by their
  // current ones ("iw" reads "he").
  static QString languageOf(const QLocale& locale);
  // True for "uz", "ru" and "en".
  static bool isSupported(const QLocale& locale);
  // The Strings of the locale's language, whatever it is (an unsupported one reads English).
  static Strings load(const QLocale& locale);
  // A rebuilt delegate never forces the texts to load again.
  static bool shouldReload(const StringsDelegate&) { return false; }
  // The interface language of a first start: the system's when it is supported, else "uz".
  static QString defaultLanguage(const QLocale& system = QLocale::system());
};

}  // namespace norvel
