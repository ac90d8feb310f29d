/*
 * Turns a key into display text: a lookup in the text table, then one pass that fills in the
 * placeholders. Counted texts first extend the key with a plural form and then take the same path,
 * with the grouped number as {n}; error texts found under their own code skip the placeholder
 * pass. The language index is worked out once, while the code itself is kept for the plural and
 * number rules.
 */
#include "app/l10n/strings.h"

#include "app/l10n/text_records.h"
#include "app/l10n/text_table.h"

#include <QLocale>

namespace norvel {

namespace {

// The first pair of a repeated name wins; the pointer lives only as long as `params`.
const QString* valueOf(const Strings::Params& params, QStringView name) {
  for (const auto& [key, value] : params) {
    if (key == name) return &value;
  }
  return nullptr;
}

QString substitute(const QString& text, const Strings::Params& params) {
  if (params.empty() || !text.contains(u'{')) return text;
  QString out;
  out.reserve(text.size());
  qsizetype copied = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != u'{') continue;
    qsizetype end = i + 1;
    while (end < text.size() && isPlaceholderChar(text[end])) ++end;
    // Turns down "{}", an unclosed name and one like "{a1}". The scan then moves on by one
    // character, so "{a{n}" still finds "{n}".
    if (end == i + 1 || end == text.size() || text[end] != u'}') continue;
    const QString* value = valueOf(params, QStringView(text).mid(i + 1, end - i - 1));
    // `copied` stays put, so the unfilled placeholder goes out with the next run.
    if (value == nullptr) continue;
    out += QStringView(text).mid(copied, i - copied);
    out += *value;
    // In "Hi {n}!" i is 3 and end is 5: "Hi " and the value are out, and copying resumes at 6.
    copied = end + 1;
    i = end;
  }
  out += QStringView(text).mid(copied);
  return out;
}

// A count as the language writes it, thousands grouped: "106,000" in English, "106 000" (with
// a no-break space) in Russian and Uzbek. Any other language code reads the English texts, so
// it gets English digits too.
QString groupedNumber(QStringView languageCode, std::int64_t n) {
  static const QLocale english(QLocale::English, QLocale::UnitedStates);
  static const QLocale russian(QLocale::Russian, QLocale::Russia);
  static const QLocale uzbek(QLocale::Uzbek, QLocale::LatinScript, QLocale::Uzbekistan);
  const QLocale& locale = languageCode == u"ru" ? russian : languageCode == u"uz" ? uzbek : english;
  return locale.toString(static_cast<qlonglong>(n));
}

}  // namespace

// language_ reads the member, as the parameter is already moved from; languageCode_ must stay
// declared before it.
Strings::Strings(QString languageCode, const TextTable* table)
    : languageCode_(std::move(languageCode)),
      language_(textLanguageIndex(languageCode_)),
      table_(table ? table : &TextTable::builtIn()) {}

const QString* Strings::find(QStringView key) const { return table_->find(language_, key); }

QString Strings::t(QStringView key, const Params& params) const {
  const QString* found = find(key);
  return substitute(found ? *found : key.toString(), params);
}

QString Strings::count(QStringView baseKey, std::int64_t n) const {
  // The suffix follows languageCode_ even when the text falls back to English, so 22 in Russian
  // reads the "_few" key in both.
  const QString key = baseKey + QStringView(u"_") + pluralForm(languageCode_, n);
  return t(key, {{QStringLiteral("n"), groupedNumber(languageCode_, n)}});
}

QString Strings::error(QStringView code) const {
  const QString* found = find(QString(QStringView(u"err_") + code));
  return found ? *found : t(u"err_GENERIC");
}

QStringView Strings::pluralForm(QStringView languageCode, std::int64_t n) {
  if (languageCode == u"ru") {
    // Non-negative remainders: -1 ends in 9, -11 in 89.
    const std::int64_t b = ((n % 10) + 10) % 10;
    const std::int64_t c = ((n % 100) + 100) % 100;
    if (b == 1 && c != 11) return u"one";
    // 22 is "few", but 12 has c = 12 and is "many".
    if (b >= 2 && b <= 4 && (c < 12 || c > 14)) return u"few";
    return u"many";
  }
  return n == 1 ? u"one" : u"many";
}

}  // namespace norvel
