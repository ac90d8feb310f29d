#include "app/state/shell_inputs.h"

#include <QRegularExpression>

namespace norvel {

bool TelegramCredentials::isValid() const {
  // Anchored on both ends: "$" alone would also accept a hash followed by a line break.
  static const QRegularExpression hash(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{32}")));
  return apiId >= 1 && hash.match(apiHash).hasMatch();
}

}  // namespace norvel
