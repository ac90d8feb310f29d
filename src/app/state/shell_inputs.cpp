#include "app/state/shell_inputs.h"

#include <QRegularExpression>

namespace norvel {

bool TelegramCredentials::isValid() const {
  static const QRegularExpression hash(QStringLiteral("^[0-9a-f]{32}$"));
  return apiId >= 1 && hash.match(apiHash).hasMatch();
}

}  // namespace norvel
