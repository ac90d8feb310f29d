/*
 * Takes the user from choosing a receiver to sending a gift. sendGiftFlow() asks for a contact and
 * pushes a GiftPickerScreen, which watches availableGiftsProvider and puts the gifts into a model
 * painted by AvailableGiftDelegate in three columns. A tap runs send(): it asks
 * checkCanSendGift(), then for a confirmation, then sends the purchase and closes the screen on
 * success. The ids in busy_ mark gifts being sent; they block further taps and dim the cell. The
 * channel notification toggle stands apart and shares none of this state.
 */
#include "app/features/gifts/gift_picker_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/contacts/contacts_screen.h"
#include "app/features/gifts/gift_collections_screen.h"
#include "app/features/gifts/gift_destinations.h"
#include "app/features/gifts/gift_grid.h"
#include "app/features/stickers/sticker_pictures.h"
#include "app/routes/contacts.h"
#include "app/routes/gifts.h"
#include "app/state/session/account_holders.h"
#include "app/state/session/search_requests.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/avatar.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/destinations.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>

#include <any>
#include <cmath>

namespace norvel {

namespace {

constexpr int kCardGap = 8;
constexpr int kMaxGridWidth = 600;

// Shared by cellSize() and paintRow(), so the height reserved for the price chip matches the one
// painted.
QFont chipFont(const Theme& theme) { return theme.font(theme.typography.labelMedium.size, 600); }

}  // namespace

const AsyncProvider<std::vector<std::shared_ptr<const td_api::AvailableGift>>> availableGiftsProvider(
    "availableGiftsProvider",
    [](Ref ref) -> QCoro::Task<std::vector<std::shared_ptr<const td_api::AvailableGift>>> {
      const std::shared_ptr<TelegramAccount> account = ref.watch(accountProvider);
      auto reading = account->send(td_api::GetAvailableGifts());
      const auto answer = co_await reading;
      std::vector<std::shared_ptr<const td_api::AvailableGift>> gifts;
      // A null answer gives an empty list, which is still a value: the screen then shows an empty
      // grid and no error.
      if (answer) {
        for (const auto& gift : answer->gifts) {
          // Dropping entries without a gift here is what lets showGifts() read available->gift
          // without a test.
          if (gift && gift->gift) gifts.push_back(gift);
        }
      }
      co_return gifts;
    },
    {.autoDispose = true});

QCoro::Task<void> toggleChannelGiftNotifications(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                                 std::int64_t chatId, bool enabled) {
  if (!account) co_return;
  // The lambda refers to this coroutine's parameters, which stay valid because the frame lives
  // until the wait below is over.
  auto toggling = guard(context, [&] { return account->send(td_api::ToggleChatGiftNotifications(chatId, enabled)); });
  co_await toggling;
}

QString giftReceiverName(const td_api::User& user) {
  const QString name =
      QString::fromStdString(user.firstName) + QLatin1Char(' ') + QString::fromStdString(user.lastName);
  // Trimming removes the joining space when one name is missing: "Ann" with an empty last name
  // gives "Ann", and two empty names give an empty text.
  return name.trimmed();
}

// Gives true only when the gift has no send date to wait for or TDLib says it can be sent. A
// missing account or gift, a request without an answer, a view no longer shown and a refusal all
// give false, so the caller needs just one test.
QCoro::Task<bool> checkCanSendGift(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                   std::shared_ptr<const td_api::Gift> gift) {
  QPointer<QWidget> view(context);
  if (!account || !gift) co_return false;
  // A nextSendDate of 0 skips the request altogether.
  if (gift->nextSendDate == 0) co_return true;
  const std::int64_t id = gift->id;
  auto asking = guard(context, [&] { return account->send(td_api::CanSendGift(id)); });
  const auto answer = co_await asking;
  if (!answer || !*answer || !isStillShown(view)) co_return false;
  // The answer is one of several result types; one that is neither Ok nor Fail ends as false
  // without a notice.
  if (td_api::as<td_api::CanSendGiftResultOk>(answer->get()) != nullptr) co_return true;
  if (const auto* fail = td_api::as<td_api::CanSendGiftResultFail>(answer->get())) {
    // The reason is read as plain text: its entities never become links here.
    if (fail->reason) showToast(view, QString::fromStdString(fail->reason->text));
  }
  co_return false;
}

QCoro::Task<void> sendGiftFlow(QWidget* context) {
  QPointer<QWidget> view(context);
  auto picking = open(context, routes::contacts::PickOne{});
  const std::optional<std::shared_ptr<const td_api::User>> picked = co_await picking;
  // An empty result means nobody was picked; a null user inside it is caught just below.
  if (!picked || !isStillShown(view)) co_return;
  const auto* user = picked ? &*picked : nullptr;
  if (user == nullptr || !*user) co_return;
  AppScope* scope = AppScope::of(view);
  Navigator* navigator = Navigator::of(view);
  // A view outside any navigator falls back to the root one of its scope.
  if (navigator == nullptr && scope != nullptr) navigator = scope->rootNavigator();
  if (scope == nullptr || navigator == nullptr) co_return;
  // Waits until the picker closes. send() closes it with true after a purchase, but the value is
  // not used here.
  auto pushing = navigator->push<bool>(new GiftPickerScreen(scope->container(), view, *user));
  co_await pushing;
}

// `busy` takes part, since a row whose flag alone changed would otherwise compare as equal. The
// gift is compared by pointer first and by contents only when the objects differ.
bool AvailableGiftRow::operator==(const AvailableGiftRow& other) const {
  if (id != other.id || busy != other.busy) return false;
  if (gift == other.gift) return true;
  return gift && other.gift && *gift == *other.gift;
}

QVariant AvailableGiftListModel::rowData(const AvailableGiftRow& row, int role) const {
  if (role == Qt::DisplayRole && row.gift) return QString::number(row.gift->starCount);
  return {};
}

AvailableGiftDelegate::AvailableGiftDelegate(const AvailableGiftListModel* model, StickerPictures* pictures,
                                             QObject* parent)
    : PaintedDelegate(parent), model_(model), pictures_(pictures) {}

QSize AvailableGiftDelegate::cellSize(int width, const Theme& theme) {
  // One gap is taken off before dividing because each card leaves a gap only at its left and top;
  // the rest closes the right edge. A width of 608 gives three cells of 200 and 8 px over. Below
  // 188 the cells stay at 60 and no longer fit three across.
  const int side = std::max(60, (width - kCardGap) / 3);
  const int chip = QFontMetrics(chipFont(theme)).height() + 8;
  // Adds up what paintRow() stacks: the gap above the card, 12 px, the picture, 8 px, the chip and
  // 12 px. A change to that layout has to be made here too, or the chip leaves the card.
  return {side, kCardGap + 12 + kPicture + 8 + chip + 12};
}

void AvailableGiftDelegate::paintRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index,
                                     const Theme& theme) const {
  if (index.row() < 0 || index.row() >= model_->rowCount()) return;
  const AvailableGiftRow& row = model_->rowAt(index.row());
  if (!row.gift) return;
  const QRect cell = option.rect;
  // Inset at the left and top only, so neighbouring cards are one gap apart, not two: a 200 px
  // cell holds a 192 px card.
  const QRectF card(cell.left() + kCardGap, cell.top() + kCardGap, cell.width() - kCardGap, cell.height() - kCardGap);
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  // Set after save(), so it covers all that is painted for this cell and restore() ends it before
  // the next one.
  if (row.busy) p->setOpacity(0.5);
  QPainterPath outline;
  outline.addRoundedRect(card, theme.card.radius * 0.75, theme.card.radius * 0.75);
  p->fillPath(outline, theme.scheme.surfaceContainerHigh);
  if (option.state & QStyle::State_MouseOver) p->fillPath(outline, withOpacity(theme.text, 0.04));
  const QRectF picture(card.center().x() - kPicture / 2.0, card.top() + 12, kPicture, kPicture);
  const td_api::Sticker* sticker = row.gift->sticker.get();
  // A sticker without a thumbnail, or a delegate without pictures, falls back to the sticker's
  // emoji; with no sticker the space stays empty.
  if (sticker != nullptr && sticker->thumbnail && pictures_ != nullptr) {
    pictures_->paint(*p, *sticker, picture, theme);
  } else if (sticker != nullptr) {
    p->setFont(theme.font(kPicture * 0.6));
    p->setPen(theme.text);
    p->drawText(picture, Qt::AlignCenter, QString::fromStdString(sticker->emoji));
  }
  const QFont font = chipFont(theme);
  const QFontMetrics metrics(font);
  const QString price = QStringLiteral("⭐ ") + QString::number(row.gift->starCount);
  // The price gets 8 px on each side, and the chip keeps at least 4 px to the card's edges. In a
  // 192 px card a 40 px text gives a 56 px chip; a 200 px text is held to 184 and cut with an
  // ellipsis.
  const double chipWidth = std::min(card.width() - 8, metrics.horizontalAdvance(price) + 16.0);
  const QRectF chip(card.center().x() - chipWidth / 2, picture.bottom() + 8, chipWidth, metrics.height() + 8);
  QPainterPath pill;
  pill.addRoundedRect(chip, chip.height() / 2, chip.height() / 2);
  p->fillPath(pill, theme.scheme.primaryContainer);
  p->setFont(font);
  p->setPen(theme.scheme.onPrimaryContainer);
  p->drawText(chip, Qt::AlignCenter, metrics.elidedText(price, Qt::ElideRight, static_cast<int>(chip.width()) - 6));
  p->restore();
}

QSize AvailableGiftDelegate::measureRow(const QStyleOptionViewItem&, const QModelIndex&, int width,
                                        const Theme& theme) const {
  return cellSize(width, theme);
}

GiftPickerScreen::GiftPickerScreen(ProviderContainer& container, const QWidget* context,
                                   std::shared_ptr<const td_api::User> user)
    : SettingsPage(u"send_gift", context), container_(container), strings_(stringsOf(context)), user_(std::move(user)) {
  setObjectName(QStringLiteral("gifts.picker"));
  // Removes the item the base page left last in its body, before the screen adds its own. takeAt()
  // hands over ownership of the layout item, hence the delete.
  delete body()->takeAt(body()->count() - 1);
  spinner_ = new BusySpinner;
  spinner_->setMinimumHeight(240);
  body()->addWidget(spinner_);
  error_ = new Label;
  error_->setObjectName(QStringLiteral("error"));
  error_->setAlignment(Qt::AlignCenter);
  error_->setWordWrap(true);
  error_->setTextFormat(Qt::PlainText);
  error_->setContentsMargins(24, 48, 24, 24);
  setInk(error_, Ink::Hint);
  body()->addWidget(error_, 1);

  header_ = new QWidget;
  header_->setObjectName(QStringLiteral("receiver"));
  auto* column = new QVBoxLayout(header_);
  column->setContentsMargins(16, 16, 16, 8);
  column->setSpacing(10);
  if (user_) column->addWidget(new UserAvatar(container, user_->id, 72, true, header_), 0, Qt::AlignHCenter);
  title_ = new Label(strings_.t(u"gift_to", {{QStringLiteral("name"), user_ ? giftReceiverName(*user_) : QString()}}));
  title_->setObjectName(QStringLiteral("gift_to"));
  title_->setAlignment(Qt::AlignCenter);
  title_->setWordWrap(true);
  // The name is text the receiver chose, so markup in it has to appear as typed; the error label
  // is plain text for the same kind of reason.
  title_->setTextFormat(Qt::PlainText);
  title_->setFont(themeOf(context).font(themeOf(context).typography.titleMedium.size, 600));
  setInk(title_, Ink::Text);
  column->addWidget(title_);
  body()->addWidget(header_);

  grid_ = newGiftGrid(QStringLiteral("available_gifts"), this);
  const std::shared_ptr<TelegramAccount> account = readyAccountOf(container);
  // The model needs a clock even when no account is ready, so the provider's one stands in.
  Clock& clock = account ? account->clock() : *container.read(clockProvider);
  model_ = new AvailableGiftListModel(clock, this);
  pictures_ = new StickerPictures(container, grid_->viewport(), this);
  // Made after the model and the pictures, because it keeps pointers to both.
  delegate_ = new AvailableGiftDelegate(model_, pictures_, grid_);
  grid_->setModel(model_);
  grid_->setItemDelegate(delegate_);
  new RowPressWatch(
      grid_, [this](int row) { tapRow(row); }, [this](int row) { longPressRow(row); });
  // On a wide window the three columns keep to a column of their own under the header.
  gridColumn_ = new QWidget;
  auto* line = new QHBoxLayout(gridColumn_);
  line->setContentsMargins(0, 0, 0, 0);
  line->addWidget(grid_);
  body()->addWidget(gridColumn_, 1);

  // Set up last, as its callback uses the spinner, the error label, the header, the grid and the
  // model made above.
  new ViewWatch(this, container_, [this](ViewWatch& w) {
    const auto gifts = w.watch(availableGiftsProvider);
    loading_ = gifts.isLoading();
    spinner_->setVisible(loading_);
    error_->setVisible(gifts.hasError());
    if (gifts.hasError()) error_->setText(errorText(strings_, gifts.error()));
    header_->setVisible(gifts.hasValue());
    gridColumn_->setVisible(gifts.hasValue());
    if (gifts.hasValue()) showGifts(gifts.value());
  });
}

GiftPickerScreen::~GiftPickerScreen() = default;

bool GiftPickerScreen::isLoading() const { return loading_; }

void GiftPickerScreen::showGifts(const std::vector<std::shared_ptr<const td_api::AvailableGift>>& gifts) {
  std::vector<AvailableGiftRow> rows;
  for (const auto& available : gifts) {
    // The flag comes from busy_, not from the old rows, so a reload in the middle of a purchase
    // keeps the cell dimmed.
    rows.push_back({available->gift->id, available->gift, busy_.contains(available->gift->id)});
  }
  model_->apply(std::move(rows));
  fitCells();
}

void GiftPickerScreen::resizeEvent(QResizeEvent* event) {
  SettingsPage::resizeEvent(event);
  // Splits the width beyond 600 px into equal margins: a 1000 px window gets 200 on each side, one
  // of 600 or less gets none.
  const int side = std::max(0, (width() - kMaxGridWidth) / 2);
  gridColumn_->layout()->setContentsMargins(side, 0, side, 0);
  fitCells();
}

// newGiftGrid() installed this screen as the viewport's filter. A resize is only noticed here; the
// event still goes on to the base class.
bool GiftPickerScreen::eventFilter(QObject* watched, QEvent* event) {
  // The scroll bar coming or going changes the width the cells share.
  if (watched == grid_->viewport() && event->type() == QEvent::Resize) fitCells();
  return SettingsPage::eventFilter(watched, event);
}

void GiftPickerScreen::fitCells() {
  // The list lays its cells out as if its scroll bar were there, shown or not: the three columns
  // share the width left beside it, so they fit with and without it.
  const int bar = grid_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid_->verticalScrollBar());
  // With 600 px of viewport and a 16 px bar, 584 are shared out: cells of 192, together 576, which
  // fit in one line.
  const int width = std::max(1, grid_->maximumViewportSize().width() - bar);
  const QSize cell = AvailableGiftDelegate::cellSize(width, themeOf(this));
  // Setting the grid size makes the list lay itself out again, and this method runs on resizes, so
  // an unchanged size must not start another round.
  if (grid_->gridSize() != cell) {
    delegate_->forgetAll();
    grid_->setGridSize(cell);
  }
}

void GiftPickerScreen::tapRow(int row) {
  if (row < 0 || row >= model_->rowCount()) return;
  // Copies the shared pointer, so the gift outlives a reload of the list while send() is waiting.
  const auto gift = model_->rowAt(row).gift;
  if (!gift || busy_.contains(gift->id)) return;
  spawn(send(gift), "send a gift");
}

void GiftPickerScreen::longPressRow(int row) {
  if (row < 0 || row >= model_->rowCount() || !user_) return;
  const auto gift = model_->rowAt(row).gift;
  if (!gift) return;
  // A gift with auction details opens its auction, with the receiver passed along; any other opens
  // the resale market, which gets the gift's id alone.
  if (gift->auctionInfo) {
    spawn(open(this, routes::gifts::Auction{.gift = gift, .userId = user_->id}), "gift auction");
  } else {
    spawn(open(this, routes::gifts::Resale{gift->id}), "gift resale");
  }
}

// Each step runs only if the one before it agreed and the screen is still shown. The screen is
// checked after the waits because it can be closed during any of them.
QCoro::Task<void> GiftPickerScreen::send(std::shared_ptr<const td_api::Gift> gift) {
  QPointer<GiftPickerScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = readyAccountOf(container_);
  if (!account || !user_) co_return;
  const std::int64_t id = gift->id;
  // The cell takes no second tap until this purchase is over.
  busy_.insert(id);
  // Replaces the row with the same id, so the cell dims without a reload of the list.
  model_->replace({id, gift, true});
  auto checking = checkCanSendGift(this, account, gift);
  bool go = co_await checking;
  if (go && isStillShown(self)) {
    auto asking =
        confirm(this, strings_.t(u"send_gift"),
                {.message = strings_.t(u"gift_confirm", {{QStringLiteral("name"), giftReceiverName(*user_)},
                                                         {QStringLiteral("n"), QString::number(gift->starCount)}}),
                 .confirmLabel = {}});
    go = co_await asking;
  }
  // Two levels tell the outcomes apart: the outer one is empty when the request was never tried,
  // the inner one when it was tried and failed.
  std::optional<std::optional<std::monostate>> sent;
  if (go && isStillShown(self)) {
    const std::int64_t userId = user_->id;
    // The inner coroutine drops the request's result, so guard() reports only whether it went
    // through.
    auto sending = guard(this, [&]() -> QCoro::Task<void> {
      auto request = account->send(td_api::SendGift(id, std::make_shared<const td_api::MessageSenderUser>(userId)));
      co_await request;
    });
    sent = co_await sending;
  }
  if (!isStillShown(self)) co_return;
  // A refusal, a cancelled dialog, a failed request and a success all pass here, so the cell takes
  // taps again after each of them.
  busy_.erase(id);
  model_->replace({id, gift, false});
  if (sent && *sent) {
    showToast(this, strings_.t(u"gift_sent"));
    // This true is the result that the push<bool>() in sendGiftFlow() waits for.
    Navigator::close(this, std::any(true));
  }
}

}  // namespace norvel
