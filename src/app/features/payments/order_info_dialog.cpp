/*
 * Builds the form for the order details an invoice asks for and waits, as a coroutine, for the
 * user's answer. The invoice's flags decide which fields exist; the saved order supplies their
 * first texts. The fields are kept in a map by key, which the "next" handler reads back to make a
 * new order, so a key has to be spelled the same where a field is added and where it is read. The
 * result travels through the navigator when the card closes.
 */
#include "app/features/payments/order_info_dialog.h"

#include "app/widgets/dialogs.h"
#include "app/widgets/label.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace norvel {

namespace {

// The room the fields may take of the window's height before they scroll: the rest is the
// dialog's title, buttons and margins.
constexpr int kDialogChrome = 220;
// kFieldsWidth is both the widest the column gets and the width used when there is no window to
// measure; the other two are spacing inside the column.
constexpr int kFieldGap = 12;
constexpr int kScrollBarRoom = 12;
constexpr int kFieldsWidth = 400;

using OrderAnswer = std::optional<std::shared_ptr<const td_api::OrderInfo>>;

}  // namespace

QCoro::Task<OrderAnswer> askOrderInfo(QWidget* context, std::shared_ptr<const td_api::Invoice> invoice,
                                      std::shared_ptr<const td_api::OrderInfo> saved) {
  // Without an invoice there is nothing to ask, and the caller gets the same empty answer as after
  // a cancel.
  if (invoice == nullptr) co_return std::nullopt;
  const Strings strings = stringsOf(context);
  const Theme& theme = themeOf(context);
  // A plain pointer into `saved`, which the coroutine holds as its own parameter; null when there
  // is no saved order or it has no address.
  const td_api::Address* address = saved != nullptr ? saved->shippingAddress.get() : nullptr;
  // Takes a pointer to member, so one helper serves the name, phone and email; without a saved
  // order it gives an empty text.
  const auto savedText = [&](const std::string td_api::OrderInfo::*field) {
    return saved != nullptr ? QString::fromStdString((*saved).*field) : QString();
  };
  const auto addressText = [&](const std::string td_api::Address::*field) {
    return address != nullptr ? QString::fromStdString(address->*field) : QString();
  };

  auto* fields = new QWidget;
  fields->setObjectName(QStringLiteral("order_fields"));
  auto* column = new QVBoxLayout(fields);
  // Room on the trailing side for the scroll bar, which would cover the fields' edge.
  column->setContentsMargins(0, 0, kScrollBarRoom, 0);
  column->setSpacing(kFieldGap);
  // Holds just the fields that were added, under the key without its "order_" prefix.
  std::map<QString, QLineEdit*> edits;
  const auto addField = [&](const QString& key, const QString& initial) {
    auto* label = new Label(strings.t(QString(QStringLiteral("order_") + key)), fields);
    label->setFont(theme.font(theme.typography.bodySmall));
    label->setWordWrap(true);
    setInk(label, Ink::Secondary);
    auto* edit = new QLineEdit(initial, fields);
    edit->setObjectName(QStringLiteral("order_") + key);
    edit->setMinimumHeight(theme.controlHeight);
    edit->setFont(theme.font(theme.typography.bodyLarge));
    setLook(edit, Look::DialogField);
    // A long saved text shows its beginning.
    edit->setCursorPosition(0);
    // The buddy ties the label to its field, so that a shortcut in the label would move the focus
    // there.
    label->setBuddy(edit);
    auto* pair = new QVBoxLayout;
    pair->setSpacing(4);
    pair->addWidget(label);
    pair->addWidget(edit);
    column->addLayout(pair);
    edits[key] = edit;
  };
  if (invoice->needName) addField(QStringLiteral("name"), savedText(&td_api::OrderInfo::name));
  if (invoice->needPhoneNumber) addField(QStringLiteral("phone"), savedText(&td_api::OrderInfo::phoneNumber));
  if (invoice->needEmailAddress) addField(QStringLiteral("email"), savedText(&td_api::OrderInfo::emailAddress));
  // "UZ" stands in only when no address is saved: a saved address with an empty country code
  // leaves the field empty.
  if (invoice->needShippingAddress) {
    addField(QStringLiteral("country"),
             address != nullptr ? addressText(&td_api::Address::countryCode) : QStringLiteral("UZ"));
    addField(QStringLiteral("state"), addressText(&td_api::Address::state));
    addField(QStringLiteral("city"), addressText(&td_api::Address::city));
    addField(QStringLiteral("street1"), addressText(&td_api::Address::streetLine1));
    addField(QStringLiteral("street2"), addressText(&td_api::Address::streetLine2));
    addField(QStringLiteral("postal"), addressText(&td_api::Address::postalCode));
  }

  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("order_scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The card's own colour shows through the column.
  scroll->setStyleSheet(
      QStringLiteral("QScrollArea, QScrollArea > QWidget, QWidget#order_fields { background: transparent; }"));
  scroll->setAutoFillBackground(false);
  scroll->viewport()->setAutoFillBackground(false);
  fields->setAutoFillBackground(false);
  scroll->setWidget(fields);
  const QWidget* window = context != nullptr ? context->window() : nullptr;
  // A window 700 high leaves 480; a very low one still gets two control heights. The smaller of
  // this room and the fields' own height becomes the minimum, so a short form is not stretched.
  const int room = window != nullptr ? std::max(theme.controlHeight * 2, window->height() - kDialogChrome) : 360;
  scroll->setMinimumHeight(std::min(fields->sizeHint().height(), room));
  // As wide as a reading column, but never wider than the window leaves beside the card.
  const int across = window != nullptr ? window->width() - 2 * theme.dialog.padding - 48 : kFieldsWidth;
  // With a padding of 24, a window 400 wide gives 400 - 48 - 48 = 304. The result is held between
  // 200 and kFieldsWidth, so 200 stays the floor in a very narrow window.
  scroll->setMinimumWidth(std::clamp(across, 200, kFieldsWidth));

  auto* card = new DialogCard(context, strings.t(u"payment_order_info"), {}, scroll);
  card->addButton(strings.t(u"cancel"), [card] { Navigator::close(card, OrderAnswer()); });
  // The map and the flag are captured by copy, so the handler does not lean on this function's
  // locals. A key with no field reads as an empty text, which is what the order then carries for
  // it.
  auto* next = card->addButton(strings.t(u"next"), [card, edits, needAddress = invoice->needShippingAddress] {
    const auto text = [&edits](const char* key) {
      const auto found = edits.find(QString::fromLatin1(key));
      return found != edits.end() ? found->second->text().trimmed().toStdString() : std::string();
    };
    std::shared_ptr<const td_api::Address> shipping;
    if (needAddress) {
      shipping = std::make_shared<td_api::Address>(QString::fromStdString(text("country")).toUpper().toStdString(),
                                                   text("state"), text("city"), text("street1"), text("street2"),
                                                   text("postal"));
    }
    Navigator::close(card, OrderAnswer(std::make_shared<td_api::OrderInfo>(text("name"), text("phone"), text("email"),
                                                                           std::move(shipping))));
  });
  next->setObjectName(QStringLiteral("next"));
  next->setDefault(true);
  if (!edits.empty()) {
    // Focus goes to the topmost field. "country" is enough for the address, since it is added
    // first among the address fields, so whenever a field exists one of these four keys finds it.
    QLineEdit* first = nullptr;
    for (const char* key : {"name", "phone", "email", "country"}) {
      if (first == nullptr && edits.count(QString::fromLatin1(key))) first = edits[QString::fromLatin1(key)];
    }
    if (first != nullptr) first->setFocus(Qt::OtherFocusReason);
  }
  auto shown = showDialog<OrderAnswer>(context, card);
  const std::optional<OrderAnswer> answer = co_await shown;
  // Two layers of optional: the outer one is empty when the dialog ended without an answer, the
  // inner one when "cancel" was pressed. Both come out as nothing.
  co_return answer ? *answer : std::nullopt;
}

}  // namespace norvel
