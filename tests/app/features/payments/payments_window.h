#pragma once

#include "app/core/async/task_helpers.h"
#include "app/features/links/links_window.h"
#include "app/features/payments/invoice_payment.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/ui_theme.h"
#include "fixtures/bot_fixture.h"
#include "td_stand_in/td_json_builders.h"
#include "tdlib_ex/extensions/convert_extensions.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace norvel::testing {

namespace si = stand_in;
using fixtures::BotFixture;
using fixtures::CardInvoiceSpec;
using si::Json;

// TDLib's JSON carries 64-bit integers as text or as numbers.
using stand_in::int64Of;

// The home fixture's account in a window that records the addresses the link opener handed
// on, with a payment run from the page and its dialogs answered by the test.
struct PaymentsWindow : LinksWindow {
  std::vector<QUrl> opened;
  std::optional<QString> outcome;

  explicit PaymentsWindow(QSize size = {480, 800}) : LinksWindow({}, size) {
    recorder->onLaunch = [this](const QUrl& url) { opened.push_back(url); };
    // A card payment that needs no answers of its own: a valid temporary password, and paid.
    standIn()
        .on("getTemporaryPasswordState")
        .answer({{"@type", "temporaryPasswordState"}, {"has_password", true}, {"valid_for", 1800}});
    standIn().on("sendPaymentForm").answer({{"@type", "paymentResult"}, {"success", true}, {"verification_url", ""}});
  }

  // Starts paying the invoice of message 42 of the shop bot with the form of `shape`.
  void pay(const CardInvoiceSpec& shape, QWidget* from = nullptr) {
    payForm(BotFixture::regularPaymentForm(shape), from != nullptr ? from : page);
  }
  void payForm(const Json& formJson, QWidget* from) {
    auto form = std::dynamic_pointer_cast<const td_api::PaymentForm>(td_api::ConvertExtensions::toTdObject(formJson));
    ASSERT_NE(form, nullptr);
    auto regular = std::dynamic_pointer_cast<const td_api::PaymentFormTypeRegular>(form->type);
    ASSERT_NE(regular, nullptr);
    auto invoice = std::make_shared<td_api::InputInvoiceMessage>(BotFixture::shopBotId, 42);
    spawn(
        [](PaymentsWindow* self, QWidget* from, std::shared_ptr<TelegramAccount> account,
           std::shared_ptr<const td_api::InputInvoiceMessage> input, std::shared_ptr<const td_api::PaymentForm> f,
           std::shared_ptr<const td_api::PaymentFormTypeRegular> r) -> QCoro::Task<void> {
          auto paying = payRegularInvoice(from, std::move(account), std::move(input), std::move(f), std::move(r));
          self->outcome = co_await paying;
        }(this, from, w->account, invoice, form, regular),
        "pay");
    settle();
  }

  // The dialog on top, if any.
  QWidget* dialog() const { return w->navigator->topIsModal() ? w->navigator->top() : nullptr; }
  QString dialogTitle() const {
    auto* title = dialog() != nullptr ? dialog()->findChild<QLabel*>(QStringLiteral("title")) : nullptr;
    return title != nullptr ? title->text() : QString();
  }
  QString dialogBody() const {
    auto* body = dialog() != nullptr ? dialog()->findChild<QLabel*>(QStringLiteral("body")) : nullptr;
    return body != nullptr ? body->text() : QString();
  }
  // Presses the dialog's button named `name`, else the one labelled with the text of that key.
  bool press(const char* name) {
    QWidget* top = dialog();
    if (top == nullptr) return false;
    auto* b = top->findChild<QAbstractButton*>(QString::fromLatin1(name));
    if (b == nullptr) {
      for (QPushButton* any : top->findChildren<QPushButton*>()) {
        if (any->text() == w->scope->strings().t(QString::fromLatin1(name))) b = any;
      }
    }
    if (b == nullptr) return false;
    b->click();
    settle();
    return true;
  }
  // The labels of a choice dialog's rows, in order, and which one is marked.
  QStringList optionLabels(int* marked = nullptr) const {
    QStringList labels;
    if (dialog() == nullptr) return labels;
    for (int i = 0;; ++i) {
      auto* row = dialog()->findChild<QAbstractButton*>(QStringLiteral("option%1").arg(i));
      if (row == nullptr) break;
      labels.append(row->text());
      if (marked != nullptr && row->isChecked()) *marked = i;
    }
    return labels;
  }
  QLineEdit* field(const char* name) const {
    return dialog() != nullptr ? dialog()->findChild<QLineEdit*>(QString::fromLatin1(name)) : nullptr;
  }
  QString t(const char* key) const { return w->scope->strings().t(QString::fromLatin1(key)); }
};

}  // namespace norvel::testing
