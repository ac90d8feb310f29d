#pragma once

namespace norvel {

struct FormattedTextServices;

// Makes a tap on a bank card number in a formatted text open the bank card sheet, with the
// account of the view that was tapped.
void addPaymentTextServices(FormattedTextServices& services);

}  // namespace norvel
