/*
 * Reduces typed or pasted text to its digits in place, keeping the cursor beside the same digit.
 */
#include "app/features/auth/digits_validator.h"

#include <algorithm>

namespace norvel {

namespace {

bool isSeparator(QChar c) { return c.isSpace() || c.isPunct() || c.category() == QChar::Other_Format; }

}  // namespace

QValidator::State DigitsValidator::validate(QString& input, int& pos) const {
  QString digits;
  digits.reserve(input.size());
  int cursor = pos;
  for (qsizetype i = 0; i < input.size(); ++i) {
    const QChar c = input.at(i);
    if (c >= u'0' && c <= u'9') {
      digits.append(c);
    } else if (isSeparator(c)) {
      // Only separators before the cursor shift it: "12 345" with the cursor at 4 becomes "12345"
      // with it at 3.
      if (i < pos) --cursor;
    } else {
      return Invalid;
    }
  }
  if (maxDigits_ > 0 && digits.size() > maxDigits_) return Invalid;
  input = digits;
  pos = std::clamp(cursor, 0, static_cast<int>(input.size()));
  return Acceptable;
}

}  // namespace norvel
