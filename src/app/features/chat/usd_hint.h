#pragma once

#include "app/state/holder_container.h"
#include "app/widgets/label.h"

#include <QLabel>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace norvel {

// "≈ $" and the value in US dollars of `amount`, given in the smallest unit of `currency` (read
// with that currency's own digits, so 1000 JPY is a thousand yen and 1000 EUR ten euros), at
// `rate` units of the currency to one dollar; the dollars with two decimals and the separators
// of `language`. Nothing for an amount already in dollars, without a rate, or at a rate that is
// not above 0.
std::optional<QString> usdHintText(std::int64_t amount, QStringView currency, std::optional<double> rate,
                                   QStringView language);

// The approximate value in US dollars under an amount of money, from the network's exchange
// rates: a line in the hint colour while the rates hold one for `currency`, otherwise an empty
// box of no size (also while the rates load, and when the network has none to give). Follows
// the rates as they arrive; the rates are released when no hint watches them. UI thread.
class UsdHint final : public Label {
 public:
  UsdHint(ProviderContainer& container, std::int64_t amount, QString currency, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 private:
  void present(const std::optional<QString>& text);

  std::int64_t amount_;
  QString currency_;
};

}  // namespace norvel
