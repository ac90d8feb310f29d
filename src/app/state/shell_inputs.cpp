#include "app/state/shell_inputs.h"

#include <QRegularExpression>

#include <cstdint>
#include <limits>

namespace norvel {

bool TelegramCredentials::isValid() const {
  // Anchored on both ends: "$" alone would also accept a hash followed by a line break.
  static const QRegularExpression hash(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{32}")));
  // TDLib takes the id as a 32-bit integer; a larger one would only fail later, at sign-in.
  return apiId >= 1 && apiId <= std::numeric_limits<std::int32_t>::max() && hash.match(apiHash).hasMatch();
}

}  // namespace norvel
