/*
 * Shows one upgraded gift in a bottom sheet and stays with it until it closes. The gift itself
 * must be read or no sheet opens, while its value is an extra whose rows are left out when it
 * can't be had. Rows work in two ways: an action row starts its own coroutine over the open sheet,
 * whereas the colours row closes the sheet and hands its name back as the result, which is acted
 * on afterwards. Widgets are held through QPointer and checked again after a wait.
 */
#include "app/features/gifts/upgraded_gift_info.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/formatters/money_formatters.h"
#include "app/core/formatters/value_formatters.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/gifts/gift_actions.h"
#include "app/features/gifts/gift_rules.h"
#include "app/features/links/link_opener.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/sheet_option_row.h"
#include "app/widgets/sticker_outline.h"
#include "app/widgets/sticker_thumb.h"
#include "app/widgets/td_image.h"
#include "app/widgets/theme_style.h"
#include "tdlib_ex/td_api.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QUrl>

namespace norvel {

namespace {

constexpr Icon kOpenGlyph = Icon::OpenInNew;
constexpr Icon kPaletteGlyph = Icon::Palette;
constexpr Icon kOfferGlyph = Icon::PriceTag;
constexpr int kInset = 20;
constexpr int kSheetWidth = 640;

// The sheet's content: one column that scrolls when the window is shorter than it.
class InfoSheet final : public QWidget {
 public:
  InfoSheet() {
    setObjectName(QStringLiteral("upgraded_gift_info"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The inner widget follows the viewport's width. With the horizontal bar off, long titles must
    // wrap and long values must shrink to fit, as nothing could scroll sideways to them.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* inner = new QWidget;
    inner->setAutoFillBackground(false);
    column_ = new QVBoxLayout(inner);
    column_->setContentsMargins(0, 8, 0, 16);
    column_->setSpacing(0);
    scroll_->setWidget(inner);
    outer->addWidget(scroll_);
  }
  QVBoxLayout* column() const { return column_; }
  // Asks for kSheetWidth, or less in a narrower window: 500 pixels of window give 500, 1200 give
  // 640. The sheet is skipped as its own window (w == this), since the hint would otherwise follow
  // the width it is meant to decide. The height comes from the column, not from the scroll area,
  // so the sheet asks for room for all its rows.
  QSize sizeHint() const override {
    int width = kSheetWidth;
    if (const QWidget* w = window(); w != nullptr && w != this && w->width() > 0) width = std::min(width, w->width());
    return {width, column_->totalSizeHint().height() + 2};
  }

 private:
  QScrollArea* scroll_;
  QVBoxLayout* column_;
};

QLabel* centred(const QString& text, QWidget* parent) {
  auto* label = new Label(text, parent);
  label->setAlignment(Qt::AlignCenter);
  // QLabel guesses the format by default, so a gift title containing markup would be rendered as
  // rich text; plain text shows it as written.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setContentsMargins(kInset, 2, kInset, 2);
  return label;
}

// A caption and its value at the end, on one line; the value is cut with an ellipsis first.
QWidget* compactRow(const QString& name, const QString& caption, const QString& value, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(name);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(kInset, 8, kInset, 8);
  line->setSpacing(16);
  auto* left = new Label(caption, row);
  left->setObjectName(QStringLiteral("caption"));
  left->setTextFormat(Qt::PlainText);
  setInk(left, Ink::Hint);
  auto* right = new Label(value, row);
  right->setObjectName(QStringLiteral("value"));
  right->setTextFormat(Qt::PlainText);
  right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Ignored takes the value's own width out of the layout's sums: the caption gets its full width,
  // and the value gets the rest through its stretch of 1. A long value can therefore neither widen
  // the sheet nor squeeze the caption, and the tooltip holds its whole text.
  right->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  right->setToolTip(plainToolTip(value));
  setInk(right, Ink::Text);
  line->addWidget(left);
  line->addWidget(right, 1);
  return row;
}

// A row of the sheet that acts without closing it.
SheetOptionRow* actionRow(Icon glyph, const QString& label, const QString& name, QWidget* parent,
                          std::function<void()> act) {
  auto* row = new SheetOptionRow(glyph, label, name, false, parent);
  // Drops every connection from clicked to the row itself, which is what would close the sheet. It
  // has to come before the connect below, because that one also uses the row as its context and
  // would be removed with the rest.
  QObject::disconnect(row, &QAbstractButton::clicked, row, nullptr);
  QObject::connect(row, &QAbstractButton::clicked, row, std::move(act));
  return row;
}

// Asks for an amount of stars, sends the offer and reports success with a toast. The arguments are
// taken by value so that they live in the coroutine's frame: the captures of the row's handler go
// when the sheet does, which can happen while the prompt or the request is pending.
QCoro::Task<void> makeOffer(QPointer<QWidget> sheet, std::shared_ptr<TelegramAccount> account,
                            std::shared_ptr<const td_api::MessageSender> owner, std::string name) {
  if (!isStillShown(sheet)) co_return;
  const Strings strings = stringsOf(sheet);
  auto prompting = promptText(sheet, QStringLiteral("⭐"), strings.t(u"gift_make_offer"),
                              {.initial = {}, .keyboard = KeyboardKind::Number});
  const std::optional<QString> answer = co_await prompting;
  if (!answer || !isStillShown(sheet)) co_return;
  const std::optional<std::int64_t> stars = readStarAmount(*answer);
  // Text that can't be read as an amount ends the offer here; nothing is sent.
  if (!stars) co_return;
  auto sending = guard(sheet, [&] { return GiftActions::offer(*account, owner, name, *stars); });
  const auto sent = co_await sending;
  if (sent && isStillShown(sheet)) showToast(sheet, strings.t(u"gift_offer_sent"));
}

QCoro::Task<void> openListing(QPointer<QWidget> sheet, QUrl address) {
  // The marketplace page goes to the browser only over https.
  if (address.scheme() != u"https" || address.host().isEmpty()) {
    debugLog("gift listing: refused an address that is not https");
    co_return;
  }
  auto opening = openOutside(sheet, std::move(address));
  co_await opening;
}

}  // namespace

// False for an owner that is not a user. An id of 0 stands for no known user and matches nothing,
// not even an owner id of 0.
bool isOwnUpgradedGift(const td_api::UpgradedGift& gift, std::int64_t myId) {
  const auto* user = td_api::as<td_api::MessageSenderUser>(gift.ownerId.get());
  return user != nullptr && myId != 0 && user->userId == myId;
}

// Completes only when the sheet has closed and any chosen colours were applied, so a caller that
// awaits it, as OwnerGiftsScreen::openGift() does, waits that long. An empty name or a missing
// account ends it before any request.
QCoro::Task<void> showUpgradedGiftInfo(QWidget* context, std::shared_ptr<TelegramAccount> account, QString name) {
  QPointer<QWidget> view(context);
  if (!account || name.isEmpty()) co_return;
  const std::string giftName = name.toStdString();
  auto reading = guard(context, [&] { return GiftActions::upgradedGift(*account, giftName); });
  const auto loaded = co_await reading;
  if (!loaded || !*loaded || !isStillShown(view)) co_return;
  const std::shared_ptr<const td_api::UpgradedGift> gift = *loaded;

  std::shared_ptr<const td_api::UpgradedGiftValueInfo> value;
  // Caught here so that a TdException doesn't end the whole call: value stays null, and the sheet
  // opens without the value, last sale and marketplace rows.
  try {
    auto valuing = GiftActions::valueInfo(*account, giftName);
    value = co_await valuing;
  } catch (const TdException& failure) {
    debugLog("gift value unknown: " + failure.message());
  }
  if (!isStillShown(view)) co_return;
  AppScope* scope = AppScope::of(view);
  if (scope == nullptr) co_return;

  const Strings strings = stringsOf(view);
  const QString language = strings.languageCode();
  // Decides between the two optional rows further down: colours are offered for one's own gift, a
  // purchase offer for someone else's, so the sheet never holds both.
  const bool own = isOwnUpgradedGift(*gift, account->myId().value());

  auto* sheet = new InfoSheet;
  QVBoxLayout* column = sheet->column();
  QWidget* inner = column->parentWidget();
  if (gift->model && gift->model->sticker) {
    auto* picture = new StickerThumb(scope->container(), gift->model->sticker, inner);
    picture->setObjectName(QStringLiteral("picture"));
    picture->setFixedSize(120, 120);
    column->addWidget(picture, 0, Qt::AlignHCenter);
  }
  QLabel* title =
      centred(QString::fromStdString(gift->title) + QStringLiteral(" #") + QString::number(gift->number), inner);
  title->setObjectName(QStringLiteral("title"));
  title->setFont(themeOf(view).font(themeOf(view).typography.titleLarge.size, 700));
  setInk(title, Ink::Text);
  column->addWidget(title);
  // Number upgraded so far against the maximum, for example "1500 / 2000".
  QLabel* edition = centred(
      QString::number(gift->totalUpgradedCount) + QStringLiteral(" / ") + QString::number(gift->maxUpgradedCount),
      inner);
  edition->setObjectName(QStringLiteral("edition"));
  setInk(edition, Ink::Hint);
  column->addWidget(edition);
  column->addSpacing(8);
  const auto nameOf = [](const std::string& text) { return QString::fromStdString(text); };
  // The model, symbol and backdrop rows are added even when their part is null, with an empty
  // value; the owner row is left out instead.
  column->addWidget(compactRow(QStringLiteral("gift_model"), strings.t(u"gift_model"),
                               gift->model ? nameOf(gift->model->name) : QString(), inner));
  column->addWidget(compactRow(QStringLiteral("gift_symbol"), strings.t(u"gift_symbol"),
                               gift->symbol ? nameOf(gift->symbol->name) : QString(), inner));
  column->addWidget(compactRow(QStringLiteral("gift_backdrop"), strings.t(u"gift_backdrop"),
                               gift->backdrop ? nameOf(gift->backdrop->name) : QString(), inner));
  if (gift->ownerId) {
    column->addWidget(compactRow(QStringLiteral("gift_owner"), strings.t(u"gift_owner"),
                                 nameOf(account->senderName(gift->ownerId.get())), inner));
  }
  // The action rows capture this pointer rather than the raw sheet, as their coroutines may resume
  // after the sheet was destroyed.
  QPointer<QWidget> shown(sheet);
  if (value) {
    const QString currency = QString::fromStdString(value->currency);
    column->addWidget(compactRow(QStringLiteral("gift_value"), strings.t(u"gift_value"),
                                 formatMoney(value->value, currency, language), inner));
    // A date below 1 means there is no sale to show. The sale price is formatted in the same
    // currency as the value.
    if (value->lastSaleDate >= 1) {
      column->addWidget(compactRow(QStringLiteral("gift_last_sale"), strings.t(u"gift_last_sale"),
                                   formatMoney(value->lastSalePrice, currency, language) + QStringLiteral(" · ") +
                                       formatChatTime(value->lastSaleDate, language, scope->clock()),
                                   inner));
    }
    if (!value->fragmentUrl.empty()) {
      const QUrl address(QString::fromStdString(value->fragmentUrl));
      column->addWidget(actionRow(kOpenGlyph, QStringLiteral("Fragment"), QStringLiteral("fragment"), inner,
                                  [shown, address] { spawn(openListing(shown, address), "gift listing"); }));
    }
  }
  if (own && gift->colors) {
    // Closes the sheet; the colours are applied after it.
    column->addWidget(
        new SheetOptionRow(kPaletteGlyph, strings.t(u"gift_use_colors"), QStringLiteral("colors"), false, inner));
  }
  // The offer is addressed to the owner, so a gift without one gets no row even if it accepts
  // offers.
  if (!own && gift->canSendPurchaseOffer && gift->ownerId) {
    const std::shared_ptr<const td_api::MessageSender> owner = gift->ownerId;
    column->addWidget(actionRow(
        kOfferGlyph, strings.t(u"gift_make_offer"), QStringLiteral("gift_make_offer"), inner,
        [shown, account, owner, giftName] { spawn(makeOffer(shown, account, owner, giftName), "gift offer"); }));
  }
  column->addStretch(1);
  auto showing = showBottomSheet<QString>(view, sheet);
  const std::optional<QString> chosen = co_await showing;
  // The result is the name of the row that closed the sheet, so this text must stay equal to the
  // name given to the colours row above. Dismissing the sheet gives no result and ends here.
  if (!chosen || *chosen != u"colors" || !isStillShown(view) || !gift->colors) co_return;
  const std::int64_t colorsId = gift->colors->id;
  // Runs against the view, not the sheet, which has closed by now; the shared gift pointer has
  // kept the colours readable until here.
  auto applying = guard(view, [&] { return GiftActions::useColors(*account, colorsId); });
  co_await applying;
}

}  // namespace norvel
