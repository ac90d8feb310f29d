// The order-info dialog, the shipping choice, the confirmation and the bank card sheet in each
// language, brightness and width, drawn to payments_pictures/ for a person to look at: labels
// whole, buttons inside the window, the sheet clear of its edges.
#include "app/features/payments/bank_card_sheet.h"
#include "app/widgets/theme_style.h"
#include "payments_window.h"

#include <QDir>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

// Runs over the top widget's descendants and maps each visible one into window coordinates, so
// offsets inside the dialog don't hide an overflow. Buttons must lie wholly inside the window.
// Labels are held to the left and right edges only, so one reaching above or below passes. A null
// top ends just this helper, not the test that called it.
void expectInside(PaymentsWindow& w, const QString& what) {
  QWidget* top = w.top();
  ASSERT_NE(top, nullptr) << what.toStdString();
  const QRect window = w.w->window->rect();
  for (QAbstractButton* b : top->findChildren<QAbstractButton*>()) {
    // findChildren also returns hidden widgets, whose geometry may never have been laid out.
    if (!b->isVisible()) continue;
    SCOPED_TRACE(QString(what + QStringLiteral(" / ") + b->objectName()).toStdString());
    const QRect inWindow(b->mapTo(w.w->window.get(), QPoint(0, 0)), b->size());
    EXPECT_TRUE(window.contains(inWindow)) << b->text().toStdString();
  }
  for (QLabel* label : top->findChildren<QLabel*>()) {
    if (!label->isVisible()) continue;
    // A wrapping label may be narrower than its hint, while a single line below its hint's width
    // would be cut.
    if (!label->wordWrap()) {
      EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
    }
    const QRect inWindow(label->mapTo(w.w->window.get(), QPoint(0, 0)), label->size());
    EXPECT_GE(inWindow.left(), 0) << label->text().toStdString();
    // QRect::right() is the last pixel inside: in a window 360 wide it is 359, which a label at 0
    // with width 360 just meets.
    EXPECT_LE(inWindow.right(), window.right()) << label->text().toStdString();
  }
}

// Takes the account by value, so the coroutine has a share of its own to hand on after the
// caller's statement has ended.
QCoro::Task<void> card(QWidget* page, std::shared_ptr<TelegramAccount> account) {
  auto showing = showBankCardInfo(page, std::move(account), QStringLiteral("8600 1234 5678 9012"));
  co_await showing;
}

TEST(PaymentsPictures, DialogsAndTheSheetInEachLanguageBrightnessAndWidth) {
  // A directory set from outside wins; the default is made absolute from the current directory.
  if (qEnvironmentVariableIsEmpty("NORVEL_PNG_DIR")) {
    qputenv("NORVEL_PNG_DIR", QDir::current().absoluteFilePath(QStringLiteral("payments_pictures")).toUtf8());
  }
  for (const char* language : {"uz", "ru", "en"}) {
    for (const QSize size : {QSize(360, 760), QSize(1280, 800)}) {
      for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        // Gives names such as uz_dark_360, which keep the pictures of the 12 passes apart and mark
        // failures.
        const QString suffix =
            QStringLiteral("%1_%2_%3")
                .arg(QString::fromLatin1(language),
                     brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light"),
                     QString::number(size.width()));
        SCOPED_TRACE(suffix.toStdString());
        PaymentsWindow w(size);
        const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
        w.w->scope->setTheme(theme);
        w.w->scope->setStrings(Strings(QString::fromLatin1(language)));
        applyTheme(theme, w.w->window.get());
        w.page->setAutoFillBackground(true);
        w.standIn()
            .on("getBankCardInfo")
            .answer({{"@type", "bankCardInfo"},
                     {"title", "Uzcard · Kapitalbank"},
                     {"actions",
                      {{{"@type", "bankCardActionOpenUrl"},
                        {"text", "Kapitalbank ilovasida ochish"},
                        {"url", "https://kapitalbank.uz/card"}}}}});
        fixtures::BotFixture().install(w.standIn());

        // pay() settles before it returns, so the title can be read at once.
        w.pay(BotFixture::shopCardInvoice());
        ASSERT_EQ(w.dialogTitle(), w.t("payment_order_info"));
        renderPng(w.w->window.get(), size, QStringLiteral("order_info_%1").arg(suffix));
        expectInside(w, QStringLiteral("order info"));
        ASSERT_TRUE(w.press("next"));
        ASSERT_EQ(w.dialogTitle(), w.t("payment_shipping"));
        renderPng(w.w->window.get(), size, QStringLiteral("shipping_%1").arg(suffix));
        expectInside(w, QStringLiteral("shipping"));
        // Options count from 0, so this is the second row.
        ASSERT_TRUE(w.press("option1"));
        ASSERT_EQ(w.dialogTitle(), w.t("payment_card"));
        ASSERT_TRUE(w.press("option1"));
        ASSERT_TRUE(w.dialogBody().contains(QStringLiteral("19.50 USD"))) << w.dialogBody().toStdString();
        renderPng(w.w->window.get(), size, QStringLiteral("confirm_%1").arg(suffix));
        expectInside(w, QStringLiteral("confirm"));
        ASSERT_TRUE(w.press("confirm"));
        // The outcome has a value only after the payment coroutine has run to its end.
        EXPECT_EQ(w.outcome, QStringLiteral("paid"));

        // The payment's toast has gone when the sheet opens.
        w.w->td.clock.advance(std::chrono::seconds(3));
        w.settle();
        // Spawned rather than awaited, since the sheet must stay up while it is drawn.
        spawn(card(w.page, w.w->account), "card");
        w.settle();
        renderPng(w.w->window.get(), size, QStringLiteral("bank_card_%1").arg(suffix));
        expectInside(w, QStringLiteral("bank card"));
        // Leaves the sheet and runs what that wakes before this pass's window is destroyed.
        w.w->navigator->popToHome();
        w.settle();
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
