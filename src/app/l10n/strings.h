#pragma once

#include <QString>
#include <QStringView>

#include <utility>
#include <vector>

namespace norvel {

// The interface texts in one language ("uz", "ru" or "en"), looked up by key. A key missing in
// the language falls back to English, and a key missing there too gives the key itself.
// Parameters replace "{name}" placeholders, one entry after another in the given order.
// Immutable; shared freely on the UI thread.
//
// This is the small lookup the application shell needs; the table holds only the keys the
// shell itself shows.
class Strings {
 public:
  using Params = std::vector<std::pair<QString, QString>>;

  explicit Strings(QString languageCode = QStringLiteral("uz"));

  const QString& languageCode() const { return languageCode_; }

  QString t(QStringView key, const Params& params = {}) const;
  // The text of "err_" and the code, else the text of "err_GENERIC"; never the key.
  QString error(QStringView code) const;

 private:
  QString languageCode_;
};

}  // namespace norvel
