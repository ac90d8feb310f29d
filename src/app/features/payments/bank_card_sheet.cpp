/*
 * Looks up a bank card number and offers it in a bottom sheet with a copy row and the bank's own
 * links. The lookup runs before the sheet is built, and its failure only leaves out the bank's
 * title and links. Rows report a string key, which is decoded after the sheet closes. The widget
 * is checked again after the waits, since it may have gone meanwhile.
 */
#include "app/features/payments/bank_card_sheet.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/secret_text.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/payments/invoice_payment.h"
#include "app/state/actions/payment_actions.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/navigator.h"
#include "app/widgets/sheet_option_row.h"
#include "app/widgets/system_handoff.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QPointer>

namespace norvel {

namespace {

constexpr Icon kCopyGlyph = Icon::Copy;
constexpr Icon kOpenInNewGlyph = Icon::OpenInNew;

const QString kCopy = QStringLiteral("copy");
const QString kActionPrefix = QStringLiteral("action_");

}  // namespace

QString cardNumberDigits(const QString& text) {
  QString digits;
  digits.reserve(text.size());
  for (const QChar c : text) {
    // Only ASCII digits pass; digits of other scripts are dropped along with spaces and dashes.
    if (c >= u'0' && c <= u'9') digits.append(c);
  }
  return digits;
}

QCoro::Task<void> showBankCardInfo(QWidget* context, std::shared_ptr<TelegramAccount> account, QString text) {
  QPointer<QWidget> view(context);
  QString digits = cardNumberDigits(text);
  std::shared_ptr<const td_api::BankCardInfo> info;
  // Without an account, or after a TDLib error, info stays null and the sheet still opens with its
  // copy row. Other exceptions go to the caller.
  if (account != nullptr) {
    try {
      auto asking = PaymentActions::bankCardInfo(*account, digits.toStdString());
      info = co_await asking;
    } catch (const TdException& e) {
      debugLog("bank card info unavailable: " + std::to_string(e.code()) + " " + e.message());
    }
  }
  if (!isStillShown(view)) {
    wipeSecret(digits);
    wipeSecret(text);
    co_return;
  }
  const Strings strings = stringsOf(view);
  auto* sheet = new SheetOptions(QStringLiteral("bank_card_sheet"));
  const QString title = info != nullptr && !info->title.empty() ? QString::fromStdString(info->title) : text;
  QPointer<QLabel> heading = sheet->addHeading(title);
  sheet->add(kCopyGlyph, strings.t(u"copy"), kCopy);
  std::vector<QString> addresses;
  if (info != nullptr) {
    for (const auto& action : info->actions) {
      if (action == nullptr) continue;
      // The key holds the index the address is about to get, so this must come before push_back.
      // Skipped null actions use no number: the first real one is action_0 and finds addresses[0].
      sheet->add(kOpenInNewGlyph, QString::fromStdString(action->text),
                 kActionPrefix + QString::number(addresses.size()));
      addresses.push_back(QString::fromStdString(action->url));
    }
  }
  auto showing = showBottomSheet<QString>(view, sheet);
  const std::optional<QString> chosen = co_await showing;
  // The sheet is closed: its copy of the text goes first, so ours is the last one to wipe.
  if (heading) heading->clear();
  if (chosen && isStillShown(view)) {
    if (*chosen == kCopy) {
      copyText(view, digits);
      showToast(view, strings.t(u"copied"));
    } else if (chosen->startsWith(kActionPrefix)) {
      bool number = false;
      const int index = chosen->mid(kActionPrefix.size()).toInt(&number);
      // toInt gives 0 for text that is no number, so the flag is tested too; otherwise a malformed
      // key would open the first address.
      if (number && index >= 0 && index < static_cast<int>(addresses.size())) {
        auto opening = openPaymentAddress(view, addresses[static_cast<std::size_t>(index)]);
        co_await opening;
      }
    }
  }
  wipeSecret(digits);
  wipeSecret(text);
}

}  // namespace norvel
