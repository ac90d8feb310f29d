#include "app/features/chat/usd_hint.h"

#include "app/core/formatters/money_formatters.h"
#include "app/features/services/network_lookups.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"

#include <cmath>
#include <limits>

namespace norvel {

std::optional<QString> usdHintText(std::int64_t amount, QStringView currency, std::optional<double> rate,
                                   QStringView language) {
  if (currency == u"USD" || !rate || !(*rate > 0)) return std::nullopt;
  const int digits = currencyExponent(currency);
  if (digits < 0) return std::nullopt;
  const long double cents =
      static_cast<long double>(amount) * 100.0L / (std::pow(10.0L, digits) * static_cast<long double>(*rate));
  if (!std::isfinite(cents) || std::fabs(cents) >= static_cast<long double>(std::numeric_limits<std::int64_t>::max())) {
    return std::nullopt;
  }
  QString dollars = formatMoney(std::llround(cents), u"USD", language);
  // The money text ends in the code; the dollar sign stands for it here.
  if (dollars.endsWith(QStringLiteral(" USD"))) dollars.chop(4);
  return QStringLiteral("≈ $") + dollars;
}

UsdHint::UsdHint(ProviderContainer& container, std::int64_t amount, QString currency, QWidget* parent)
    : Label(parent), amount_(amount), currency_(std::move(currency)) {
  setObjectName(QStringLiteral("usd_hint"));
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  setFont(themeOf(this).font(13));
  setInk(this, Ink::Hint);
  setVisible(false);
  new ViewWatch(this, container, [this](ViewWatch& w) {
    const AsyncValue<ExchangeRates> rates = w.watch(exchangeRatesProvider);
    std::optional<double> rate;
    if (rates.hasValue()) {
      const auto found = rates.value().find(currency_.toStdString());
      if (found != rates.value().end()) rate = found->second;
    }
    present(usdHintText(amount_, currency_, rate, stringsOf(this).languageCode()));
  });
}

void UsdHint::present(const std::optional<QString>& text) {
  const bool was = !isHidden();
  setText(text.value_or(QString()));
  setVisible(text.has_value());
  if (was == text.has_value()) return;
  // The line comes and goes after its sheet or card was laid out: every box that holds it
  // measures again.
  for (QWidget* box = this; box != nullptr && !box->isWindow(); box = box->parentWidget()) box->updateGeometry();
}

QSize UsdHint::sizeHint() const { return isHidden() ? QSize(0, 0) : QLabel::sizeHint(); }

QSize UsdHint::minimumSizeHint() const { return isHidden() ? QSize(0, 0) : QLabel::minimumSizeHint(); }

}  // namespace norvel
