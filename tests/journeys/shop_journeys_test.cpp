// Journeys of what costs or sells: a bot's mini-app opened from its menu button, a bot's Stars
// invoice and card invoices paid in its chat, and a gift bought with Stars for a contact.

#include "journeys/journey_harness.h"

#include "app/features/chat/chat_message_delegate.h"
#include "app/features/chat/chat_message_model.h"
#include "app/features/contacts/contacts_model.h"
#include "app/features/gifts/gift_picker_screen.h"
#include "app/features/home/home_shell.h"
#include "app/features/messages/invoice_view.h"
#include "app/features/messages/message_media.h"
#include "app/features/webapp/web_app_page_loader.h"
#include "app/l10n/strings.h"
#include "app/shell/velq_app.h"
#include "app/widgets/platform_services.h"
#include "fixtures/mini_app_bots.h"
#include "td_stand_in/td_json_builders.h"
#include "world/world.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace norvel::journeys {
namespace {

using stand_in::int64Of;

// The engine's page view, showing the world's mini-app page for its address from memory, so that
// the page runs in the real engine and nothing leaves the machine.
class LocalPage final : public WebAppPage {
 public:
  LocalPage(std::unique_ptr<WebAppPage> page, QUrl address, QString html)
      : page_(std::move(page)), address_(std::move(address)), html_(std::move(html)) {}
  QWidget* widget() override { return page_->widget(); }
  void load(const QUrl& address) override {
    if (address.adjusted(QUrl::RemoveFragment) != address_) return page_->load(address);
    page_->setHtml(html_, address);
  }
  void setHtml(const QString& html, const QUrl& base) override { page_->setHtml(html, base); }
  void reload() override { load(address_); }
  void runScript(const QString& script) override { page_->runScript(script); }

 private:
  std::unique_ptr<WebAppPage> page_;
  QUrl address_;
  QString html_;
};

// What the open confirmation card says and its confirm button; null when no card is shown.
QWidget* confirmButton(Journey& j, const QString& says) {
  QWidget* card = j.byName(QStringLiteral("norvel.dialogCard"));
  if (card == nullptr) return nullptr;
  auto* body = card->findChild<QLabel*>(QStringLiteral("body"));
  if (body == nullptr || body->text() != says) return nullptr;
  return card->findChild<QWidget*>(QStringLiteral("confirm"));
}

std::string notices(const Journey& j) { return j.notices().join(" / ").toStdString(); }

// The receipt of the chat's newest message, the payment's line, opened by a tap on the line's
// pill wherever the row paints it; null, the failure said, when the line or the receipt does not
// come.
QWidget* openPaymentReceipt(Journey& j, std::int64_t chatId) {
  const std::vector<Json> history = j.world().history(chatId);
  if (history.empty() || history.front()["content"].value("@type", "") != "messagePaymentSuccessful") {
    ADD_FAILURE() << "the chat's newest message is no payment";
    return nullptr;
  }
  const std::int64_t receiptId = int64Of(history.front()["id"]);
  int receiptRow = -1;
  if (!j.waitUntil([&] {
        QListView* list = j.messageList(chatId);
        const auto* model = list != nullptr ? qobject_cast<ChatMessageModel*>(list->model()) : nullptr;
        return model != nullptr && (receiptRow = model->rowOfMessage(receiptId)) >= 0;
      })) {
    ADD_FAILURE() << "the payment's line is not shown";
    return nullptr;
  }
  QWidget* receipt = nullptr;
  const bool opened = j.retrying(
      [&] {
        QListView* list = j.messageList(chatId);
        const auto* delegate = dynamic_cast<ChatMessageDelegate*>(list->itemDelegate());
        const QRect rect = j.rowRect(chatId, receiptRow);
        const QModelIndex index = list->model()->index(receiptRow, 0);
        for (int y = rect.top(); y < rect.bottom(); y += 3) {
          const QPoint at(rect.center().x(), y);
          if (delegate->hitAt(index, rect, at, list) != ChatMessageDelegate::Hit::ServiceLine) continue;
          j.click(list->viewport(), at);
          return;
        }
        ADD_FAILURE() << "the payment's row paints no line to tap";
      },
      [&] { return (receipt = j.byName(QStringLiteral("payment_receipt"))) != nullptr; });
  if (!opened) ADD_FAILURE() << "no receipt; asked: " << j.lastRequestTypes() << "; notices: " << notices(j);
  return receipt;
}

class MiniApp : public JourneyTest {
 protected:
  std::vector<Override> overrides() const override {
    std::vector<Override> all = JourneyTest::overrides();
    all.push_back(webAppPageMakerProvider.overrideWithValue(
        WebAppPageMaker([](const WebAppPageSetup& setup) -> std::unique_ptr<WebAppPage> {
          std::unique_ptr<WebAppPage> page = makeEngineWebAppPage(setup);
          if (!page) return nullptr;
          return std::make_unique<LocalPage>(std::move(page), QUrl(QStringLiteral("https://miniapp.test/app?start=1")),
                                             QString::fromStdString(fixtures::MiniAppBots::pageHtml()));
        })));
    return all;
  }
};

// The bot's menu button (its own text) opens the mini-app: the world is asked for a launch of the
// button's address in the bot's chat, and the page of the answer runs in the mini-app view (its
// script puts up its main button through the bridge, under the bot's name). The close button
// closes it: the chat is back, and the world is told the launch it gave is over.
TEST_P(MiniApp, FromTheMenuButtonShowsItsPageAndClosesTheLaunch) {
  Journey& j = journey();
  ASSERT_TRUE(webEngineMayStart()) << "the web engine cannot start here: run the journeys by scripts/with_test_services";
  const world::World::Shop shop = j.world().shop();
  ASSERT_EQ(shop.appUrl, "https://miniapp.test/app?start=1");
  ASSERT_TRUE(j.openChat(shop.appBotId));
  const auto menu = [&]() -> QToolButton* {
    auto* button = qobject_cast<QToolButton*>(j.byName(QStringLiteral("bot_menu")));
    return button != nullptr && button->text() == QString::fromStdString(shop.menuText) ? button : nullptr;
  };
  ASSERT_TRUE(j.waitUntil([&] { return menu() != nullptr; }))
      << "no menu button; shown: " << j.shownTexts(j.chatScreen(shop.appBotId)).join(" | ").toStdString();

  const auto screen = [&] { return j.byName(QStringLiteral("norvel.webApp")); };
  ASSERT_TRUE(j.retrying([&] { j.click(menu()); }, [&] { return screen() != nullptr; }))
      << "no mini-app; asked: " << j.lastRequestTypes() << "; notices: " << notices(j);
  const std::optional<Json> opened = j.world().lastReceived("openWebApp");
  ASSERT_TRUE(opened);
  EXPECT_EQ(int64Of((*opened)["bot_user_id"]), shop.appBotId);
  EXPECT_EQ(int64Of((*opened)["chat_id"]), shop.appBotId);
  EXPECT_EQ((*opened)["url"], shop.appUrl);
  const std::vector<Json> launches = j.world().sent("webAppInfo");
  ASSERT_FALSE(launches.empty());
  const std::int64_t launch = int64Of(launches.back()["launch_id"]);

  // The page's script ran in the view: its main button stands under the page with its text.
  QWidget* app = screen();
  auto* title = app->findChild<QLabel*>(QStringLiteral("title"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), j.titleOf(shop.appBotId));
  const auto mainButton = [&]() -> QAbstractButton* {
    auto* button = app->findChild<QAbstractButton*>(QStringLiteral("main_button"));
    return button != nullptr && button->isVisible() ? button : nullptr;
  };
  ASSERT_TRUE(j.waitUntil([&] { return mainButton() != nullptr; }, 30000))
      << "the page never showed its main button; shown: " << j.shownTexts(app).join(" | ").toStdString();
  EXPECT_EQ(mainButton()->text(), QStringLiteral("Buyurtma berish"));
  auto* area = app->findChild<QWidget*>(QStringLiteral("page_area"));
  ASSERT_NE(area, nullptr);
  EXPECT_TRUE(area->isVisible());
  EXPECT_GT(area->height(), 200) << "the page gets no room";

  auto* close = app->findChild<QToolButton*>(QStringLiteral("close"));
  ASSERT_NE(close, nullptr);
  j.click(close);
  ASSERT_TRUE(j.waitUntil([&] { return screen() == nullptr && j.chatScreen(shop.appBotId) != nullptr; }))
      << "the mini-app stays; shown: " << j.shownTexts().join(" | ").toStdString();
  ASSERT_TRUE(j.waitUntil([&] { return j.count("closeWebApp") > 0; })) << "asked: " << j.lastRequestTypes();
  EXPECT_EQ(int64Of(j.world().lastReceived("closeWebApp").value()["web_app_launch_id"]), launch);
}

NORVEL_JOURNEY(MiniApp);

class PayInvoice : public JourneyTest {};

// The invoice view of a message as the chat paints it, with where its pay button lies in the
// list's viewport (null point: no button).
struct PaintedInvoice {
  const InvoiceView* view = nullptr;
  QPoint pay;
};

PaintedInvoice paintedInvoice(Journey& j, std::int64_t chatId, std::int64_t messageId) {
  QListView* list = j.messageList(chatId);
  if (list == nullptr) return {};
  for (const ShownMessage& message : j.shownMessages(chatId)) {
    if (message.id != messageId) continue;
    const QRect row = j.rowRect(chatId, message.row);
    const auto* delegate = dynamic_cast<ChatMessageDelegate*>(list->itemDelegate());
    const MessageBubble* bubble =
        delegate != nullptr ? delegate->bubbleOf(list->model()->index(message.row, 0), list->viewport()->width(), list)
                            : nullptr;
    const auto* media = bubble != nullptr ? dynamic_cast<const MessageMedia*>(bubble->media()) : nullptr;
    const auto* invoice = media != nullptr ? dynamic_cast<const InvoiceView*>(media->view()) : nullptr;
    if (invoice == nullptr) return {};
    if (invoice->payButton().isEmpty()) return {invoice, {}};
    const QRectF box = bubble->sectionRect(BubbleSection::Media);
    const double top = row.bottom() + 1 - bubble->height();
    return {invoice, (QPointF(row.left(), top) + box.topLeft() + invoice->payButton().center()).toPoint()};
  }
  return {};
}

// The shop bot's Stars invoice arrives; its pay button asks for the payment form, the user agrees
// to the form's price for the bot, and the form of that id is paid: "Payment completed", the
// invoice offers no more payment, the payment's line stands in the chat and opens its receipt;
// the world took the Stars.
TEST_P(PayInvoice, WithStarsShowsThePaymentAndItsReceipt) {
  Journey& j = journey();
  const world::World::Shop shop = j.world().shop();
  j.world().setStarCount(300);
  const Json invoice = j.world().offerInvoice();
  ASSERT_FALSE(invoice.is_null());
  const std::int64_t invoiceId = int64Of(invoice["id"]);
  ASSERT_TRUE(j.openChat(shop.shopBotId));
  ASSERT_TRUE(j.waitUntil([&] { return !paintedInvoice(j, shop.shopBotId, invoiceId).pay.isNull(); }))
      << "the invoice with its pay button is not shown";

  const QString asks = en().t(u"stars_pay_confirm", {{QStringLiteral("count"), QString::number(shop.invoiceStars)},
                                                      {QStringLiteral("bot"), j.titleOf(shop.shopBotId)}});
  const auto paid = [&] {
    return j.world().starCount() == 300 - shop.invoiceStars && j.notices().contains(en().t(u"payment_done"));
  };
  // A failure shown (a notice) is met by paying again from the invoice's button.
  for (int attempt = 0; attempt < 6 && !paid(); ++attempt) {
    const qsizetype before = j.notices().size();
    const PaintedInvoice now = paintedInvoice(j, shop.shopBotId, invoiceId);
    if (now.pay.isNull()) break;
    j.click(j.messageList(shop.shopBotId)->viewport(), now.pay);
    QWidget* confirm = nullptr;
    if (!j.waitUntil([&] { return (confirm = confirmButton(j, asks)) != nullptr || j.notices().size() > before; }))
      break;
    if (confirm == nullptr) continue;
    j.click(confirm);
    (void)j.waitUntil([&] { return paid() || j.notices().size() > before; });
  }
  ASSERT_TRUE(j.waitUntil(paid)) << "not paid; asked: " << j.lastRequestTypes() << "; notices: " << notices(j)
                                 << "; shown: " << j.shownTexts().join(" | ").toStdString();

  // Paid once, with the form the world gave last.
  const std::vector<Json> payments = j.requests("sendPaymentForm");
  ASSERT_FALSE(payments.empty());
  const std::vector<Json> forms = j.world().sent("paymentForm");
  ASSERT_FALSE(forms.empty());
  EXPECT_EQ(int64Of(payments.back()["payment_form_id"]), int64Of(forms.back()["id"]));
  EXPECT_EQ(int64Of(payments.back()["input_invoice"]["message_id"]), invoiceId);
  EXPECT_EQ(forms.back()["type"]["star_count"], shop.invoiceStars);

  // The invoice shows no pay button; the payment's line opens its receipt.
  ASSERT_TRUE(j.waitUntil([&] {
    const PaintedInvoice now = paintedInvoice(j, shop.shopBotId, invoiceId);
    return now.view != nullptr && now.pay.isNull();
  })) << "the invoice still offers payment";
  QWidget* receipt = openPaymentReceipt(j, shop.shopBotId);
  ASSERT_NE(receipt, nullptr);
  const QStringList says = j.shownTexts(receipt);
  EXPECT_TRUE(says.contains(QString::fromStdString(shop.invoiceTitle))) << says.join(" | ").toStdString();
  EXPECT_TRUE(std::any_of(says.begin(), says.end(), [&](const QString& text) {
    return text.contains(QString::number(shop.invoiceStars));
  })) << "the receipt shows no total of " << shop.invoiceStars << ": " << says.join(" | ").toStdString();
}

NORVEL_JOURNEY(PayInvoice);

// ---- A card invoice, as a person pays it: one dialog after another, whatever comes up.

class PayCardInvoice : public JourneyTest {};

// The dialog on top of the program and what it asks, by its title.
struct PaymentDialog {
  QWidget* card = nullptr;
  QString title;
};

PaymentDialog paymentDialog(Journey& j) {
  QWidget* card = j.byName(QStringLiteral("norvel.dialogCard"));
  if (card == nullptr) return {};
  auto* title = card->findChild<QLabel*>(QStringLiteral("title"));
  return {card, title != nullptr ? title->text() : QString()};
}

// The dialog's button of this object name, else the one labelled with the text of that key.
QAbstractButton* dialogButton(QWidget* card, const char* name) {
  if (auto* named = card->findChild<QAbstractButton*>(QString::fromLatin1(name))) return named;
  for (QPushButton* any : card->findChildren<QPushButton*>()) {
    if (any->isVisible() && any->text() == en().t(QString::fromLatin1(name))) return any;
  }
  return nullptr;
}

// The rows of a choice dialog, in order.
std::vector<QAbstractButton*> choiceRows(QWidget* card) {
  std::vector<QAbstractButton*> rows;
  for (int i = 0;; ++i) {
    auto* row = card->findChild<QAbstractButton*>(QStringLiteral("option%1").arg(i));
    if (row == nullptr) return rows;
    rows.push_back(row);
  }
}

// What the person wants from one try of the payment, and what they saw on its way.
struct CardPayer {
  // The order dialog's fields as the person wants them; typed where they show anything else.
  std::map<QString, QString> order;
  QString shipping;  // the shipping option's title
  QString card;      // the saved card's title
  // What is typed into a password prompt.
  std::function<QString()> password = [] { return QString::fromLatin1(world::World::kPaymentPassword); };
  // Called whenever the confirmation shows: what changes on the server meanwhile.
  std::function<void()> atConfirmation;

  // Seen on the way: every showing of the order dialog with a field that was not as the person
  // had typed it before (a text lost), the shipping rows and the card rows last offered, and
  // how many passwords were typed.
  std::vector<std::string> lost;
  QStringList shippingRows;
  QStringList cardRows;
  int passwordsTyped = 0;
  bool confirmed = false;
  std::map<QString, QString> typed;  // what the order dialog's fields were left holding
};

// Goes through the payment's dialogs as `payer` wants, starting it again from the invoice's pay
// button whenever no dialog is up (a failure was shown, or the payment ended), until `done`.
bool payByCard(Journey& j, std::int64_t chatId, std::int64_t invoiceId, CardPayer& payer,
               const std::function<bool()>& done, int actions = 60) {
  const std::string product = "Woollen cat socks";
  std::size_t restarts = 0;
  const auto restartsSoFar = [&] {
    std::size_t n = 0;
    for (const world::FaultRecord& f : j.world().faultLog()) n += f.fault == "restart" ? 1 : 0;
    return n;
  };
  restarts = restartsSoFar();
  // After a step the payment is on its way until its next dialog or a notice comes: the person
  // waits for it before tapping the invoice again.
  bool onItsWay = false;
  qsizetype seen = j.notices().size();
  const auto answered = [&] { return done() || paymentDialog(j).card != nullptr || j.notices().size() > seen; };
  for (int action = 0; action < actions; ++action) {
    if (done()) return true;
    const PaymentDialog dialog = paymentDialog(j);
    if (dialog.card == nullptr) {
      if (onItsWay) {
        (void)j.waitUntil(answered, 20000);
        // A refusal may bring its dialog back right after saying why.
        if (paymentDialog(j).card == nullptr && j.notices().size() > seen) j.settle();
        seen = j.notices().size();
        onItsWay = false;
        continue;
      }
      // The program started again under the chat: the person opens it once more.
      if (j.chatScreen(chatId) == nullptr && !j.openChat(chatId)) continue;
      const PaintedInvoice invoice = paintedInvoice(j, chatId, invoiceId);
      if (invoice.pay.isNull()) {
        (void)j.waitUntil([&] { return done() || !paintedInvoice(j, chatId, invoiceId).pay.isNull(); });
        continue;
      }
      seen = j.notices().size();
      j.click(j.messageList(chatId)->viewport(), invoice.pay);
      onItsWay = true;
      continue;
    }
    seen = j.notices().size();
    onItsWay = true;
    QWidget* card = dialog.card;
    if (dialog.title == en().t(u"payment_order_info")) {
      // Whatever the person typed before comes back, unless the program had to start again.
      const bool sameRun = restartsSoFar() == restarts;
      for (const auto& [name, wanted] : payer.order) {
        auto* field = card->findChild<QLineEdit*>(QStringLiteral("order_") + name);
        if (field == nullptr) {
          ADD_FAILURE() << "the order dialog has no field " << name.toStdString();
          return false;
        }
        const auto before = payer.typed.find(name);
        if (sameRun && before != payer.typed.end() && field->text() != before->second) {
          payer.lost.push_back(name.toStdString() + ": \"" + field->text().toStdString() + "\" for \"" +
                               before->second.toStdString() + "\"");
        }
        if (field->text() != wanted) retype(j, field, wanted);
        payer.typed[name] = wanted;
      }
      restarts = restartsSoFar();
      j.click(dialogButton(card, "next"));
    } else if (dialog.title == en().t(u"payment_shipping") || dialog.title == en().t(u"payment_card")) {
      const bool shipping = dialog.title == en().t(u"payment_shipping");
      QStringList& offered = shipping ? payer.shippingRows : payer.cardRows;
      offered.clear();
      QAbstractButton* chosen = nullptr;
      for (QAbstractButton* row : choiceRows(card)) {
        offered << row->text();
        if (row->text().startsWith(shipping ? payer.shipping : payer.card)) chosen = row;
      }
      if (chosen == nullptr) {
        ADD_FAILURE() << "not offered: " << (shipping ? payer.shipping : payer.card).toStdString() << " in "
                      << offered.join(" | ").toStdString();
        return false;
      }
      j.click(chosen);
      // A choice dialog may ask for a confirmation of the row.
      if (paymentDialog(j).card == card) {
        if (QAbstractButton* ok = dialogButton(card, "ok")) j.click(ok);
      }
    } else if (dialog.title == en().t(u"payment_password")) {
      auto* field = card->findChild<QLineEdit*>(QStringLiteral("field"));
      if (field == nullptr) {
        ADD_FAILURE() << "the password prompt has no field";
        return false;
      }
      retype(j, field, payer.password());
      ++payer.passwordsTyped;
      j.click(dialogButton(card, "ok"));
    } else if (dialog.title == QString::fromStdString(product) && dialogButton(card, "confirm") != nullptr) {
      if (payer.atConfirmation) payer.atConfirmation();
      payer.confirmed = true;
      j.click(dialogButton(card, "confirm"));
    } else {
      ADD_FAILURE() << "a dialog the payment does not ask: " << j.shownTexts(card).join(" | ").toStdString();
      return false;
    }
    (void)j.waitUntil([&] { return done() || paymentDialog(j).card != card || j.notices().size() > seen; });
  }
  return done();
}

// A card invoice paid as a person pays it, through everything the server can refuse on the way,
// each refusal said in the program's words, and nothing the person typed lost: an order whose
// city was left empty comes back as typed; a wrong password is asked for again; the shipping
// option the bot withdrew, the card the provider declined, the order that expired and the
// temporary password that ran out each end that try with their own text, and the next try's
// order dialog holds what was typed. The payment that goes through is the world's, with the
// option and the card chosen last; its line opens a receipt of the total with the shipping.
TEST_P(PayCardInvoice, WithASavedCardSaysEachRefusalAndKeepsWhatWasTyped) {
  Journey& j = journey();
  const world::World::Shop shop = j.world().shop();
  const Json invoice = j.world().offerCardInvoice();
  ASSERT_FALSE(invoice.is_null());
  const std::int64_t invoiceId = int64Of(invoice["id"]);
  ASSERT_TRUE(j.openChat(shop.shopBotId));
  ASSERT_TRUE(j.waitUntil([&] { return !paintedInvoice(j, shop.shopBotId, invoiceId).pay.isNull(); }))
      << "the card invoice with its pay button is not shown";
  const auto said = [&](const QString& text) { return [&j, text] { return j.notices().contains(text); }; };
  const auto why = [&] { return "asked: " + j.lastRequestTypes() + "; notices: " + notices(j); };

  CardPayer payer;
  payer.order = {{QStringLiteral("name"), QStringLiteral("Dilnoza Karimova")},
                 {QStringLiteral("phone"), QStringLiteral("+998 90 123 45 67")},
                 {QStringLiteral("country"), QStringLiteral("UZ")},
                 {QStringLiteral("state"), QStringLiteral("Samarqand viloyati")},
                 {QStringLiteral("city"), QString()},
                 {QStringLiteral("street1"), QStringLiteral("Registon ko'chasi 7")},
                 {QStringLiteral("street2"), QStringLiteral("kv. 12")},
                 {QStringLiteral("postal"), QStringLiteral("140100")}};
  payer.shipping = QStringLiteral("Uzbekistan Post");
  payer.card = QStringLiteral("Visa *4242");
  // A wrong password first, until it is refused.
  const QString wrongPassword = en().t(u"err_PASSWORD_HASH_INVALID");
  payer.password = [&] {
    return j.notices().contains(wrongPassword) ? QString::fromLatin1(world::World::kPaymentPassword)
                                               : QStringLiteral("Toshkent-2");
  };

  // The city left empty: refused in words, and the dialog comes back as typed, to be corrected.
  ASSERT_TRUE(payByCard(j, shop.shopBotId, invoiceId, payer, said(en().t(u"err_ADDRESS_CITY_INVALID")))) << why();
  payer.order[QStringLiteral("city")] = QStringLiteral("Samarqand");
  // The bot stops delivering by post while the confirmation is up; the first password is wrong.
  payer.atConfirmation = [&] { j.world().withdrawShippingOption("post"); };
  ASSERT_TRUE(payByCard(j, shop.shopBotId, invoiceId, payer, said(en().t(u"err_SHIPPING_NOT_AVAILABLE")))) << why();
  EXPECT_TRUE(j.notices().contains(wrongPassword)) << notices(j);
  EXPECT_GE(j.count("createTemporaryPassword"), 2u);
  EXPECT_EQ(j.requests("createTemporaryPassword").back().value("password", ""), world::World::kPaymentPassword);
  EXPECT_EQ(payer.shippingRows, (QStringList{QStringLiteral("Courier in Tashkent \u00B7 15.00 USD"),
                                             QStringLiteral("Uzbekistan Post \u00B7 7.00 USD")}));
  EXPECT_EQ(payer.cardRows, (QStringList{QStringLiteral("Visa *4242"), QStringLiteral("Humo *8600")}));

  // By courier; the provider declines the Visa.
  payer.shipping = QStringLiteral("Courier in Tashkent");
  payer.atConfirmation = [&] { j.world().declineSavedCard("card_visa"); };
  ASSERT_TRUE(payByCard(j, shop.shopBotId, invoiceId, payer, said(en().t(u"err_PAYMENT_CREDENTIALS_INVALID"))))
      << why();

  // With the Humo; the validated order expires while the confirmation is up.
  payer.card = QStringLiteral("Humo *8600");
  payer.atConfirmation = [&] { j.world().expireCardOrders(); };
  ASSERT_TRUE(payByCard(j, shop.shopBotId, invoiceId, payer, said(en().t(u"err_ORDER_INFO_INVALID")))) << why();

  // TDLib's temporary password runs out while the confirmation is up. The passwords typed by
  // then are counted at each running out: notices take their turn on screen, so the refusal may
  // be read only once the next try has asked for the password again.
  int passwordsWhenItRanOut = -1;
  payer.atConfirmation = [&] {
    j.world().expireTemporaryPassword();
    passwordsWhenItRanOut = payer.passwordsTyped;
  };
  ASSERT_TRUE(payByCard(j, shop.shopBotId, invoiceId, payer, said(en().t(u"payment_password_expired")))) << why();
  payer.atConfirmation = nullptr;

  // And paid: the password asked for again, the rest as typed. "Payment completed" says so,
  // unless the program started again under the payment (the chat it was paid from is gone).
  const auto paidInWorld = [&] {
    const std::vector<Json> history = j.world().history(shop.shopBotId);
    return !history.empty() && history.front()["content"].value("@type", "") == "messagePaymentSuccessful" &&
           int64Of(history.front()["content"]["invoice_message_id"]) == invoiceId;
  };
  ASSERT_TRUE(payByCard(j, shop.shopBotId, invoiceId, payer, paidInWorld)) << why();
  const std::vector<world::FaultRecord> faults = j.world().faultLog();
  const bool restarted =
      std::any_of(faults.begin(), faults.end(), [](const world::FaultRecord& f) { return f.fault == "restart"; });
  // Notices handed over while another leaves wait their turn, each for its time: after the
  // faults' refusals, "Payment completed" may come on screen many seconds after the payment.
  EXPECT_TRUE(j.waitUntil(said(en().t(u"payment_done")), 30000) || restarted) << notices(j);
  EXPECT_GT(payer.passwordsTyped, passwordsWhenItRanOut) << "no password asked after it ran out";
  EXPECT_TRUE(payer.lost.empty()) << "typed and lost: " << ::testing::PrintToString(payer.lost);

  const std::vector<Json> payments = j.requests("sendPaymentForm");
  ASSERT_FALSE(payments.empty());
  EXPECT_EQ(payments.back()["credentials"].value("saved_credentials_id", ""), "card_humo");
  EXPECT_EQ(payments.back().value("shipping_option_id", ""), "courier");
  const std::optional<Json> validated = j.world().lastReceived("validateOrderInfo");
  ASSERT_TRUE(validated);
  const Json& order = (*validated)["order_info"];
  EXPECT_EQ(order.value("name", ""), "Dilnoza Karimova");
  EXPECT_EQ(order["shipping_address"].value("city", ""), "Samarqand");
  EXPECT_EQ(order["shipping_address"].value("street_line2", ""), "kv. 12");

  // The payment's line opens the receipt: the product and the total with the courier.
  QWidget* receipt = openPaymentReceipt(j, shop.shopBotId);
  ASSERT_NE(receipt, nullptr);
  const QStringList says = j.shownTexts(receipt);
  EXPECT_TRUE(says.contains(QStringLiteral("Woollen cat socks"))) << says.join(" | ").toStdString();
  EXPECT_TRUE(says.contains(QStringLiteral("27.50 USD"))) << "the receipt's total: " << says.join(" | ").toStdString();
}

// A card invoice with no saved card: after the order and the shipping, the card is entered on
// the provider's own page, which is handed to the desktop; nothing is paid in the program and
// no password is asked for.
TEST_P(PayCardInvoice, WithANewCardOpensTheProvidersPage) {
  Journey& j = journey();
  std::vector<QUrl> launched;
  platformServicesOf(j.root()).handoff.launch = [&launched](const QUrl& address) {
    launched.push_back(address);
    return true;
  };
  const world::World::Shop shop = j.world().shop();
  const Json invoice = j.world().offerCardInvoice(true);
  ASSERT_FALSE(invoice.is_null());
  const std::int64_t invoiceId = int64Of(invoice["id"]);
  ASSERT_TRUE(j.openChat(shop.shopBotId));
  ASSERT_TRUE(j.waitUntil([&] { return !paintedInvoice(j, shop.shopBotId, invoiceId).pay.isNull(); }))
      << "the card invoice with its pay button is not shown";
  CardPayer payer;
  payer.order = {{QStringLiteral("name"), QStringLiteral("Dilnoza Karimova")},
                 {QStringLiteral("city"), QStringLiteral("Toshkent")}};
  payer.shipping = QStringLiteral("Courier in Tashkent");
  ASSERT_TRUE(payByCard(j, shop.shopBotId, invoiceId, payer, [&] { return !launched.empty(); }))
      << "no page opened; asked: " << j.lastRequestTypes() << "; notices: " << notices(j);
  const std::vector<Json> forms = j.world().sent("paymentForm");
  ASSERT_FALSE(forms.empty());
  EXPECT_EQ(launched.back(), QUrl(QString::fromStdString(std::string(world::World::kProviderPage) +
                                                         forms.back().value("id", ""))));
  EXPECT_EQ(j.count("sendPaymentForm"), 0u);
  EXPECT_EQ(j.count("createTemporaryPassword"), 0u);
  EXPECT_EQ(payer.passwordsTyped, 0);
  EXPECT_TRUE(payer.lost.empty()) << "typed and lost: " << ::testing::PrintToString(payer.lost);
}

NORVEL_JOURNEY(PayCardInvoice);

class GiftStars : public JourneyTest {};

// Closes the settings' pages as a person does, by their back buttons or Escape (on a wide window
// they stand in a panel over the chat list).
void closeSettings(Journey& j) {
  for (int i = 0; i < 8; ++i) {
    const bool open = j.byName(QStringLiteral("norvel.settings")) != nullptr || j.byName(QStringLiteral("stars_screen")) != nullptr ||
                      j.byName(QStringLiteral("contacts_screen")) != nullptr || j.byName(QStringLiteral("gifts.picker")) != nullptr;
    if (!open) return;
    if (QWidget* back = j.byName(QStringLiteral("back"))) {
      j.click(back);
    } else {
      j.key(QApplication::activeWindow() != nullptr ? QApplication::activeWindow() : j.shell(), Qt::Key_Escape);
    }
  }
}

// The Stars page's balance, once it shows one.
QString shownBalance(Journey& j) {
  closeSettings(j);
  if (!openSettings(j, {"telegram_stars"})) return {};
  QLabel* balance = nullptr;
  (void)j.waitUntil([&] {
    balance = qobject_cast<QLabel*>(j.byName(QStringLiteral("stars_balance_value")));
    return balance != nullptr && balance->text() != QStringLiteral("\u2026");
  });
  const QString shown = balance != nullptr ? balance->text() : QString();
  closeSettings(j);
  return shown;
}

// The gift picker for the first contact the picker lists; its name, empty when it did not come.
QString openGiftPickerOnce(Journey& j) {
  closeSettings(j);
  if (!openSettings(j, {"send_gift"})) return {};
  auto* contacts = qobject_cast<QAbstractItemView*>(j.waitForName(QStringLiteral("contacts_list")));
  if (contacts == nullptr) return {};
  const auto userRow = [&] {
    const auto* model = dynamic_cast<ContactsModel*>(contacts->model());
    for (int row = 0; model != nullptr && row < model->rowCount(); ++row) {
      if (model->rowAt(row).kind == ContactsEntry::Kind::User) return row;
    }
    return -1;
  };
  const auto error = [&] { return qobject_cast<QLabel*>(j.byName(QStringLiteral("error"))); };
  if (!j.waitUntil([&] { return userRow() >= 0 || error() != nullptr; })) return {};
  if (userRow() < 0) {
    // The contacts could not be read: the page says so in the program's words, not the server's.
    EXPECT_TRUE(error()->text() == en().t(u"err_GENERIC") || error()->text() == en().t(u"err_FLOOD_WAIT"))
        << "the contacts page says: " << error()->text().toStdString();
    return {};
  }
  // The first row of a person (the rows above it are the page's own entries).
  auto* model = dynamic_cast<ContactsModel*>(contacts->model());
  if (model == nullptr) return {};
  int row = 0;
  while (row < model->rowCount() && model->rowAt(row).kind != ContactsEntry::Kind::User) ++row;
  if (row == model->rowCount() || !model->rowAt(row).user) return {};
  const QString name = giftReceiverName(*model->rowAt(row).user);
  contacts->scrollTo(model->index(row, 0));
  j.settle(1);
  j.click(contacts->viewport(), contacts->visualRect(model->index(row, 0)).center());
  QListView* grid = nullptr;
  (void)j.waitUntil([&] {
    grid = qobject_cast<QListView*>(j.byName(QStringLiteral("available_gifts")));
    return grid != nullptr && grid->model()->rowCount() > 0;
  });
  return grid != nullptr ? name : QString();
}

// The same, again as a person does when the contacts or the gifts could not be read (the page
// says why): back, and once more.
QString openGiftPicker(Journey& j) {
  QString name;
  for (int attempt = 0; attempt < 4 && name.isEmpty(); ++attempt) name = openGiftPickerOnce(j);
  return name;
}

// Sends the gift of `row` of the open picker, agreeing to `asks`; meets a failure shown by
// tapping the gift again, until `done`.
bool buyGift(Journey& j, int row, const QString& asks, const std::function<bool()>& done) {
  for (int attempt = 0; attempt < 6 && !done(); ++attempt) {
    const qsizetype before = j.notices().size();
    auto* grid = qobject_cast<QListView*>(j.byName(QStringLiteral("available_gifts")));
    if (grid == nullptr) return done();
    j.click(grid->viewport(), grid->visualRect(grid->model()->index(row, 0)).center());
    QWidget* confirm = nullptr;
    if (!j.waitUntil([&] { return (confirm = confirmButton(j, asks)) != nullptr || j.notices().size() > before; }))
      return false;
    if (confirm == nullptr) continue;
    j.click(confirm);
    (void)j.waitUntil([&] { return done() || j.notices().size() > before; });
  }
  return j.waitUntil(done);
}

// A gift the balance pays for is sent to the contact chosen: the world took that gift for that
// user and its Stars, the picker closes with "Gift sent", and the Stars page shows the balance
// gone down. A gift beyond what is left is refused in the program's own words, which offer to buy
// Stars; nothing more is spent or sent, and the picker stays with its gifts.
TEST_P(GiftStars, ForAContactTakesTheStarsAndTooFewOffersToBuyMore) {
  Journey& j = journey();
  const world::World::Shop shop = j.world().shop();
  ASSERT_EQ(shop.gifts.size(), 2u);
  const auto [cheapId, cheap] = shop.gifts[0];
  const auto [dearId, dear] = shop.gifts[1];
  const std::int64_t balance = 300;
  ASSERT_LT(cheap, balance);
  ASSERT_GT(dear, balance - cheap);
  j.world().setStarCount(balance);
  QString shown;
  ASSERT_TRUE(j.retrying([&] { shown = shownBalance(j); }, [&] { return shown == QString::number(balance); }))
      << "the Stars page shows " << shown.toStdString() << "; notices: " << notices(j);

  const QString name = openGiftPicker(j);
  ASSERT_FALSE(name.isEmpty()) << "no gift picker; shown: " << j.shownTexts().join(" | ").toStdString();
  auto* to = qobject_cast<QLabel*>(j.byName(QStringLiteral("gift_to")));
  ASSERT_NE(to, nullptr);
  EXPECT_EQ(to->text(), en().t(u"gift_to", {{QStringLiteral("name"), name}}));
  const auto asks = [&](std::int64_t stars) {
    return en().t(u"gift_confirm", {{QStringLiteral("name"), name}, {QStringLiteral("n"), QString::number(stars)}});
  };
  const auto sent = [&] { return j.world().starCount() == balance - cheap; };
  ASSERT_TRUE(buyGift(j, 0, asks(cheap), sent)) << "not sent; asked: " << j.lastRequestTypes() << "; notices: " << notices(j);
  ASSERT_TRUE(j.waitUntil([&] { return j.byName(QStringLiteral("gifts.picker")) == nullptr; })) << "the picker stays";
  EXPECT_TRUE(j.notices().contains(en().t(u"gift_sent"))) << notices(j);
  const Json gift = j.world().lastReceived("sendGift").value();
  EXPECT_EQ(int64Of(gift["gift_id"]), cheapId);
  const std::int64_t receiver = int64Of(gift["owner_id"]["user_id"]);
  const std::vector<Json> received = j.world().history(receiver);
  ASSERT_FALSE(received.empty()) << "the receiver's chat holds nothing";
  EXPECT_EQ(received.front()["content"].value("@type", ""), "messageGift");
  EXPECT_EQ(int64Of(received.front()["content"]["gift"]["id"]), cheapId);
  ASSERT_TRUE(j.retrying([&] { shown = shownBalance(j); }, [&] { return shown == QString::number(balance - cheap); }))
      << "the Stars page shows " << shown.toStdString();
  // The receiver's chat leads with the gift, in words.
  const QString line = QStringLiteral("%1 ⭐").arg(cheap);
  EXPECT_TRUE(j.waitUntil([&] { return j.chatTileText(receiver).contains(line); }))
      << "the receiver's chat says: " << j.chatTileText(receiver).toStdString();

  // Too few Stars for the dear one.
  ASSERT_EQ(openGiftPicker(j), name);
  const QString tooFew = en().t(u"err_BALANCE_TOO_LOW");
  const auto refused = [&] { return j.notices().contains(tooFew); };
  EXPECT_TRUE(buyGift(j, 1, asks(dear), refused)) << "notices: " << notices(j);
  EXPECT_EQ(j.world().starCount(), balance - cheap);
  EXPECT_EQ(int64Of(j.world().history(receiver).front()["id"]), int64Of(received.front()["id"])) << "a gift went";
  EXPECT_NE(j.byName(QStringLiteral("available_gifts")), nullptr) << "the picker closed";
}

NORVEL_JOURNEY(GiftStars);

}  // namespace
}  // namespace norvel::journeys
