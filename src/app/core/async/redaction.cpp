#include "app/core/async/redaction.h"

#include <QRegularExpression>

#include <array>

namespace norvel {

namespace {

struct Pattern {
  QRegularExpression expression;
  // Whether the first group is kept in front of the mark.
  bool keepsGroup;
};

const std::array<Pattern, 4>& patterns() {
  static const std::array<Pattern, 4> all = [] {
    const auto ignoringCase = QRegularExpression::CaseInsensitiveOption;
    std::array<Pattern, 4> p{
        // The scheme word of an authorization header belongs to what stays.
        Pattern{QRegularExpression(
                    QStringLiteral(
                        R"(((?:api_hash|apiHash|token|secret|password|auth_key|database_encryption_key|)"
                        R"(authorization|x-admin-key|admin_key|adminKey)["']?\s*[:=]\s*["']?(?:(?:bearer|basic)\s+)?))"
                        R"([^\s"',}]+)"),
                    ignoringCase),
                true},
        // The whole token, whatever it is made of: a token with a character outside the usual set
        // must not show its tail.
        Pattern{QRegularExpression(QStringLiteral(R"((bearer\s+)[^\s"',}]+)"), ignoringCase), true},
        Pattern{QRegularExpression(QStringLiteral(R"((\+?)[0-9]{9,15}\b)")), true},
        Pattern{QRegularExpression(QStringLiteral(R"(\b[0-9a-f]{32,}\b)"), ignoringCase), false},
    };
    for (Pattern& pattern : p) pattern.expression.optimize();
    return p;
  }();
  return all;
}

QString applied(const Pattern& pattern, const QString& text) {
  static const QString mark = QStringLiteral("[REDACTED]");
  QRegularExpressionMatchIterator it = pattern.expression.globalMatch(text);
  if (!it.hasNext()) return text;
  QString out;
  out.reserve(text.size());
  qsizetype from = 0;
  while (it.hasNext()) {
    const QRegularExpressionMatch match = it.next();
    out.append(QStringView(text).mid(from, match.capturedStart(0) - from));
    if (pattern.keepsGroup) out.append(match.capturedView(1));
    out.append(mark);
    from = match.capturedEnd(0);
  }
  out.append(QStringView(text).mid(from));
  return out;
}

}  // namespace

QString redactSecrets(const QString& text) {
  QString out = text;
  for (const Pattern& pattern : patterns()) out = applied(pattern, out);
  return out;
}

std::string redactSecrets(std::string_view text) {
  return redactSecrets(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))).toStdString();
}

}  // namespace norvel
