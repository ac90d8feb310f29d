#include "app/core/phone_numbers.h"

#include <QRegularExpression>

namespace norvel {
namespace {

// The number a candidate stands for, or an empty text when it is none.
QString normalised(const QString& candidate) {
  QString digits;
  digits.reserve(candidate.size());
  for (const QChar c : candidate) {
    if (c >= u'0' && c <= u'9') digits.append(c);
  }
  if (candidate.startsWith(u'+')) return digits.size() >= 10 && digits.size() <= 15 ? digits : QString();
  if (digits.size() == 9) return QStringLiteral("998") + digits;
  if (digits.size() == 12 && digits.startsWith(QLatin1String("998"))) return digits;
  if (digits.size() == 11 && digits.startsWith(QLatin1String("89"))) return QStringLiteral("7") + digits.mid(1);
  if (digits.size() == 11 && digits.startsWith(u'7')) return digits;
  return {};
}

}  // namespace

QStringList phoneNumbersIn(const QString& text) {
  // The whole run of digits and separators from a digit to a digit, so that a number is never
  // cut short to fit: a run that is longer than a phone number, or that goes on into a word, is
  // none. Blanks are the ones inside a line (a number does not run on over a line break);
  // ASCII digits only, as the network's numbers are written.
  static const QRegularExpression run(QStringLiteral(R"((?<![\p{L}\p{N}_+])\+?[0-9](?:[0-9 \x{00A0}().\-]*[0-9])?)"));
  static const QRegularExpression wordAfter(QStringLiteral(R"(^[\p{L}\p{N}_])"));
  QStringList numbers;
  for (auto it = run.globalMatch(text); it.hasNext() && numbers.size() < kMaxPhoneNumbers;) {
    const QRegularExpressionMatch match = it.next();
    const QString found = match.captured(0);
    const qsizetype body = found.size() - (found.startsWith(u'+') ? 1 : 0);
    // A digit, 6 to 18 more characters, a digit.
    if (body < 8 || body > 20) continue;
    if (wordAfter.match(text.mid(match.capturedEnd(0), 1)).hasMatch()) continue;
    const QString number = normalised(found);
    if (!number.isEmpty() && !numbers.contains(number)) numbers.append(number);
  }
  return numbers;
}

}  // namespace norvel
