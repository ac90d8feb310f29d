// The bank card sheet against the stand-in: digits only to TDLib and the clipboard, the title
// as TDLib names the bank or as the number was written, the bank's actions, and no card digit
// in the log.
#include "app/features/payments/bank_card_sheet.h"

#include "app/features/payments/payment_services.h"
#include "app/widgets/formatted_text_view.h"
#include "payments_window.h"
#include "support/log_capture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

// These tests drive the bank card sheet through a fake window: a reply to getBankCardInfo is
// scripted first, then the sheet is opened and its heading, button texts and toasts are read back.
// SheetWindow finds the sheet in the widget tree anew on each call, so a check after a tap sees
// what is on screen by then. The reply must be scripted before the sheet opens, since opening it
// sends the request.
constexpr char kWritten[] = "4111 1111-1111 1111";
constexpr char kDigits[] = "4111111111111111";

// Two actions that differ in the scheme of their address: https, which is opened, and intent,
// which is refused when tapped.
Json bankInfo() {
  return {
      {"@type", "bankCardInfo"},
      {"title", "Kapitalbank Visa"},
      {"actions",
       {{{"@type", "bankCardActionOpenUrl"}, {"text", "Open in Kapitalbank"}, {"url", "https://kapitalbank.uz/card"}},
        {{"@type", "bankCardActionOpenUrl"}, {"text", "Unsafe"}, {"url", "intent://x"}}}}};
}

struct SheetWindow : PaymentsWindow {
  void open(const char* text = kWritten) {
    spawn(showBankCardInfo(page, w->account, QString::fromUtf8(text)), "bank card");
    settle();
  }
  // The top route may be the sheet itself or a widget that holds it. Null means no sheet is on
  // top, which is how a test sees that it closed.
  QWidget* sheet() const {
    QWidget* route = top();
    if (route == nullptr || route->objectName() == QStringLiteral("bank_card_sheet")) return route;
    return route->findChild<QWidget*>(QStringLiteral("bank_card_sheet"));
  }
  QString heading() const {
    auto* label = sheet() != nullptr ? sheet()->findChild<QLabel*>(QStringLiteral("heading")) : nullptr;
    return label != nullptr ? label->text() : QString();
  }
  // Looks the button up by object name, not by its text, and returns false without a click when it
  // is missing. The click may close the sheet, so the button is not touched after it.
  bool tap(const QString& row) {
    auto* button = sheet() != nullptr ? sheet()->findChild<QAbstractButton*>(row) : nullptr;
    if (button == nullptr) return false;
    button->click();
    settle();
    return true;
  }
  QStringList rows() const {
    QStringList out;
    if (sheet() == nullptr) return out;
    for (auto* b : sheet()->findChildren<QAbstractButton*>()) out.append(b->text());
    return out;
  }
};

TEST(BankCardSheet, TheDigitsGoToTdlibAndTheClipboardAndNeverToTheLog) {
  EXPECT_EQ(cardNumberDigits(QString::fromLatin1(kWritten)), QString::fromLatin1(kDigits));
  // The no-break space is dropped, and so is the Arabic-Indic four, which QChar::isDigit would
  // accept: only the eight ASCII digits stay.
  EXPECT_EQ(cardNumberDigits(QStringLiteral("card: 4111\u00A01111 ٤")), QStringLiteral("41111111"));
  test::LogCapture log;
  SheetWindow w;
  w.standIn().on("getBankCardInfo").fail(400, "BANK_CARD_NUMBER_INVALID");
  // The clipboard outlives a single window, so text left there earlier could satisfy the check
  // below.
  QGuiApplication::clipboard()->clear();
  w.open();
  const auto asked = w.last("getBankCardInfo");
  ASSERT_TRUE(asked);
  EXPECT_EQ((*asked)["bank_card_number"], kDigits);
  // TDLib knows no bank: the number as it was written, and copy alone.
  EXPECT_EQ(w.heading(), QString::fromLatin1(kWritten));
  EXPECT_EQ(w.rows(), QStringList{w.t("copy")});
  ASSERT_TRUE(w.tap(QStringLiteral("copy")));
  EXPECT_EQ(w.sheet(), nullptr);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromLatin1(kDigits));
  EXPECT_EQ(w.toast(), w.t("copied"));
  EXPECT_TRUE(log.contains("bank card info unavailable: "));
  // Searching for groups of four finds the number whether it was logged with its separators or
  // without.
  for (const std::string& line : log.lines) {
    EXPECT_EQ(line.find("4111"), std::string::npos) << line;
    EXPECT_EQ(line.find("1111"), std::string::npos) << line;
  }
}

TEST(BankCardSheet, TheBanksNameAndActionsOpenOnlyWebAddresses) {
  SheetWindow w;
  w.standIn().on("getBankCardInfo").answer(bankInfo());
  w.open();
  EXPECT_EQ(w.heading(), QStringLiteral("Kapitalbank Visa"));
  EXPECT_EQ(w.rows(), (QStringList{w.t("copy"), QStringLiteral("Open in Kapitalbank"), QStringLiteral("Unsafe")}));
  ASSERT_TRUE(w.tap(QStringLiteral("action_0")));
  ASSERT_EQ(w.opened.size(), 1u);
  EXPECT_EQ(w.opened[0], QUrl(QStringLiteral("https://kapitalbank.uz/card")));
  w.open();
  ASSERT_TRUE(w.tap(QStringLiteral("action_1")));
  // The list still holds the address from the first tap, so a count of one means the second tap
  // added nothing.
  EXPECT_EQ(w.opened.size(), 1u);
  EXPECT_EQ(w.toast(), w.t("payment_address_invalid"));
}

// A tap on a card number in a message text reaches the sheet through the text services.
TEST(BankCardSheet, TheTextServicesOpenTheSheetWithTheWindowsAccount) {
  SheetWindow w;
  w.standIn().on("getBankCardInfo").answer(bankInfo());
  FormattedTextServices services = defaultFormattedTextServices();
  addPaymentTextServices(services);
  ASSERT_TRUE(services.showBankCardInfo);
  // The call passes only the page and the text, so the account has to be found from the page.
  services.showBankCardInfo(w.page, QString::fromLatin1(kWritten));
  w.settle();
  EXPECT_EQ(w.heading(), QStringLiteral("Kapitalbank Visa"));
  EXPECT_EQ(w.sent("getBankCardInfo"), 1u);
}

}  // namespace
}  // namespace norvel::testing
