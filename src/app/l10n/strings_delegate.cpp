#include "app/l10n/strings_delegate.h"

#include "app/l10n/text_records.h"

namespace norvel {

QString StringsDelegate::languageOf(const QLocale& locale) {
  // QLocale maps deprecated codes to their language when it is built, so the code of that
  // language is the current one.
  QString code = QLocale::languageToCode(locale.language(), QLocale::ISO639Part1);
  if (code.isEmpty()) code = QLocale::languageToCode(locale.language());
  return code;
}

bool StringsDelegate::isSupported(const QLocale& locale) { return textLanguageIndex(languageOf(locale)) >= 0; }

Strings StringsDelegate::load(const QLocale& locale) { return Strings(languageOf(locale)); }

QString StringsDelegate::defaultLanguage(const QLocale& system) {
  return isSupported(system) ? languageOf(system) : QStringLiteral("uz");
}

}  // namespace norvel
