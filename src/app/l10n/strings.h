#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <utility>
#include <vector>

namespace norvel {

class TextTable;

// The interface texts in one language ("uz", "ru" or "en"), looked up by key. A key missing in
// the language falls back to English, and a key missing there too gives the key itself; any
// other language code reads the English texts. An immutable value: copy it and share it freely.
// It reads the program's texts table unless a test hands it a table of its own, which must
// outlive it.
class Strings {
 public:
  // Placeholder name and value, e.g. {"n", "5"} for "{n}".
  using Params = std::vector<std::pair<QString, QString>>;

  explicit Strings(QString languageCode = QStringLiteral("uz"), const TextTable* table = nullptr);

  const QString& languageCode() const { return languageCode_; }

  // The text of `key` with every "{name}" of `params` replaced by its value. The template is
  // read once from start to end, so a value that itself holds "{...}" is shown as it stands;
  // a placeholder without a value stays as it is.
  QString t(QStringView key, const Params& params = {}) const;
  // The text of the plural form of `n` ("_one", "_few" or "_many" after `baseKey`), with
  // {n} set to n in decimal with the language's thousands grouping ("1,200"; "1 200").
  QString count(QStringView baseKey, std::int64_t n) const;
  // The text of "err_" and the code, else the text of "err_GENERIC"; never the key.
  QString error(QStringView code) const;

  // "one", "few" or "many": Russian uses the last two decimal digits (taken as non-negative
  // remainders, so -1 ends in 9); every other language has "one" for 1 alone.
  static QStringView pluralForm(QStringView languageCode, std::int64_t n);

 private:
  const QString* find(QStringView key) const;

  QString languageCode_;
  int language_;
  const TextTable* table_;
};

}  // namespace norvel
