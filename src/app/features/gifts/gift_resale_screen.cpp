/*
 * Lists the copies of one gift that are for sale and buys the one the user taps. load() fetches
 * the offers into answer_, showAnswer() hands them to the model, and the model's rebuild() turns
 * those its filter admits into rows; the delegate reads each row back through giftAt() and paints
 * it. A tap runs buy(), which asks for a yes, sends the purchase, asks again when the price has
 * risen and loads the list anew after a success. Both coroutines check after a wait on the network
 * or a dialog that the screen is still shown before they touch it.
 */
#include "app/features/gifts/gift_resale_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/formatters/money_formatters.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/gifts/gift_collections_screen.h"
#include "app/features/gifts/gift_labels.h"
#include "app/features/gifts/upgraded_gift_info.h"
#include "app/features/stickers/sticker_pictures.h"
#include "app/state/session/account_holders.h"
#include "app/state/session/search_requests.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QFontMetrics>
#include <QLabel>
#include <QListView>
#include <QMargins>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace norvel {

namespace {

constexpr int kLimit = 50;
constexpr int kResaleSide = 16;
constexpr int kResaleGap = 14;
constexpr int kChipPadding = 14;
// On a wide window the rows keep to a column, the price near the gift it is for.
constexpr int kResaleMaxColumn = 720;

QString numbered(const td_api::UpgradedGift& gift) {
  return QString::fromStdString(gift.title) + QStringLiteral(" #") + QString::number(gift.number);
}

// "title #number" in `width`: a long title gives way first, so the number that tells two gifts
// of one kind apart stays readable.
QString numberedToFit(const td_api::UpgradedGift& gift, const QFontMetrics& metrics, int width) {
  // For a width of 200 and a number that takes 50, the title is cut to 150 and the number follows
  // whole. When the room left for the title is narrower than two wide letters and an ellipsis, the
  // joined text is cut at its end instead, and the number may go with it.
  const QString full = numbered(gift);
  if (metrics.horizontalAdvance(full) <= width) return full;
  const QString number = QStringLiteral(" #") + QString::number(gift.number);
  const int room = width - metrics.horizontalAdvance(number);
  if (room < metrics.horizontalAdvance(QStringLiteral("WW\u2026")))
    return metrics.elidedText(full, Qt::ElideRight, width);
  return metrics.elidedText(QString::fromStdString(gift.title), Qt::ElideRight, room) + number;
}

QString attributes(const td_api::UpgradedGift& gift) {
  const QString model = gift.model ? QString::fromStdString(gift.model->name) : QString();
  const QString backdrop = gift.backdrop ? QString::fromStdString(gift.backdrop->name) : QString();
  return model + QStringLiteral(" \u00B7 ") + backdrop;
}

// The runs of rows that leave or come between two lists ordered by id.
std::size_t changedRuns(const std::vector<GiftResaleRow>& now, const std::vector<GiftResaleRow>& next) {
  // Walks both lists side by side, so both must be in ascending order of id. From 0 1 2 3 4 to 0 3
  // 5 the result is 3: 1 and 2 leave as one run, 4 leaves as a second after the kept 3, and 5
  // comes as a third.
  std::size_t runs = 0;
  int last = 0;  // what the previous step was: 0 kept, -1 left, 1 came
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < now.size() || j < next.size()) {
    int step = 0;
    // The end of each list is tested before its element is read. When next is used up the loop
    // condition ensures that now still has a row, and the branch below relies on the same in
    // reverse.
    if (j == next.size() || (i < now.size() && now[i].id < next[j].id)) {
      step = -1;
      ++i;
    } else if (i == now.size() || next[j].id < now[i].id) {
      step = 1;
      ++j;
    } else {
      ++i;
      ++j;
    }
    // A kept row sets last back to 0, so removals on its two sides count as two runs.
    if (step != 0 && step != last) ++runs;
    last = step;
  }
  return runs;
}

// An empty list of names sets no condition and lets every name through.
bool among(const std::vector<std::string>& names, const std::string& name) {
  return names.empty() || std::find(names.begin(), names.end(), name) != names.end();
}

// Shared by chipRect, which measures the price, and paintRow, which draws it; with different fonts
// the text would not fit its chip.
QFont priceChipFont(const Theme& theme) { return theme.font(theme.typography.labelLarge.size, 600); }

}  // namespace

// A gift without resale parameters gives 0.
std::int64_t resaleStarPrice(const td_api::UpgradedGift& gift) {
  return gift.resaleParameters ? gift.resaleParameters->starCount : 0;
}

// Both conditions must hold: with one model chosen and no backdrop, gifts of that model pass
// whatever their backdrop. A gift without a model is looked up under an empty name.
bool GiftResaleFilter::admits(const td_api::UpgradedGift& gift) const {
  static const std::string none;
  return among(models, gift.model ? gift.model->name : none) &&
         among(backdrops, gift.backdrop ? gift.backdrop->name : none);
}

// Ids are places in an answer, so after a new load the same id may stand for another gift, and the
// content has to be compared too. A field that the rows begin to show must be added here, or two
// rows that differ only in it would count as equal.
bool GiftResaleRow::operator==(const GiftResaleRow& other) const {
  if (id != other.id) return false;
  if (gift == other.gift) return true;
  if (!gift || !other.gift) return false;
  // What a row shows and acts on; a fresh answer of the same gifts compares only that.
  const td_api::UpgradedGift& a = *gift;
  const td_api::UpgradedGift& b = *other.gift;
  if (a.name != b.name || a.title != b.title || a.number != b.number || resaleStarPrice(a) != resaleStarPrice(b)) {
    return false;
  }
  // The negations turn the pointers into present or absent, so the first test finds a backdrop on
  // one side only. After it both are present or both absent, and checking a's alone is enough
  // before reading the two names.
  if (!a.backdrop != !b.backdrop || (a.backdrop && a.backdrop->name != b.backdrop->name)) return false;
  if (!a.model != !b.model) return false;
  if (!a.model) return true;
  if (a.model->name != b.model->name) return false;
  const auto& one = a.model->sticker;
  const auto& two = b.model->sticker;
  // The same sticker object or none on both sides is equal at once; two separate objects are
  // compared by value.
  return one == two || (one && two && *one == *two);
}

// The filter stays in force for the new gifts.
void GiftResaleListModel::show(std::vector<std::shared_ptr<const td_api::GiftForResale>> gifts) {
  gifts_ = std::move(gifts);
  rebuild();
}

// Only the rows are narrowed; gifts_ keeps the whole answer, so a wider filter brings rows back
// without a new request.
void GiftResaleListModel::setFilter(GiftResaleFilter filter) {
  if (filter == filter_) return;
  filter_ = std::move(filter);
  rebuild();
}

void GiftResaleListModel::rebuild() {
  // A row is known by its place in the answer: the same answer filtered otherwise keeps its
  // rows, and two entries of one gift stay two rows.
  std::vector<GiftResaleRow> rows;
  rows.reserve(gifts_.size());
  for (std::size_t i = 0; i < gifts_.size(); ++i) {
    const auto& forSale = gifts_[i];
    if (!forSale || !forSale->gift || !filter_.admits(*forSale->gift)) continue;
    // The id is the place in gifts_, not in rows: if entry 1 of four is filtered out, the ids are
    // 0, 2 and 3. They ascend in either case, as changedRuns needs.
    rows.push_back({static_cast<std::int64_t>(i), forSale->gift});
  }
  // A filter that takes rows away or gives them back all over a long list would be thousands of
  // single removes and inserts; past kMoveLimit changed runs the list is emptied and filled
  // instead (one remove, one insert), as the rows lose their places to a new filter anyway.
  if (changedRuns(this->rows(), rows) > kMoveLimit) apply({});
  apply(std::move(rows));
}

// A row outside the list, such as -1, gives null. The pointer is owned by the row, so use it at
// once and do not keep it across a wait or a change of the rows.
const td_api::UpgradedGift* GiftResaleListModel::giftAt(int row) const {
  if (row < 0 || row >= rowCount()) return nullptr;
  return rowAt(row).gift.get();
}

// Answers from the helpers that paintRow draws with, except that the title is given in full here.
QVariant GiftResaleListModel::rowData(const GiftResaleRow& row, int role) const {
  if (!row.gift) return {};
  if (role == Qt::DisplayRole) return numbered(*row.gift);
  if (role == SubtitleRole) return attributes(*row.gift);
  if (role == PriceRole) return formatStars(resaleStarPrice(*row.gift), 0);
  return {};
}

GiftResaleDelegate::GiftResaleDelegate(const GiftResaleListModel* model, StickerPictures* pictures, QObject* parent)
    : PaintedDelegate(parent), model_(model), pictures_(pictures) {}

// The chip hugs the right edge and grows to the left with its text. In a row from 0 to 399, a
// price 60 wide makes a chip of 60 + 28 = 88 whose left edge is 399 - 16 - 88 = 295.
QRectF GiftResaleDelegate::chipRect(const QRect& rect, const QString& price, const Theme& theme) {
  const QFontMetrics metrics(priceChipFont(theme));
  const double width = metrics.horizontalAdvance(price) + 2.0 * kChipPadding;
  const double height = metrics.height() + 14.0;
  return {rect.right() - kResaleSide - width, rect.top() + (rect.height() - height) / 2.0, width, height};
}

void GiftResaleDelegate::paintRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index,
                                  const Theme& theme) const {
  const td_api::UpgradedGift* gift = model_->giftAt(index.row());
  if (gift == nullptr) return;
  paintRowBackground(p, option, theme);
  const QRect r = option.rect;
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  const QRectF picture(r.left() + kResaleSide, r.top() + (r.height() - kPicture) / 2.0, kPicture, kPicture);
  if (gift->model && gift->model->sticker && pictures_ != nullptr) {
    pictures_->paint(*p, *gift->model->sticker, picture, theme);
  } else {
    // Stands in for a gift without a sticker, drawn 6 px smaller on each side than a picture would
    // be.
    paintGiftGlyph(*p, picture.adjusted(6, 6, -6, -6), theme.accent);
  }
  // The price is what the row is for: it keeps its whole width and the texts give way.
  const QString price = formatStars(resaleStarPrice(*gift), 0);
  const QRectF chip = chipRect(r, price, theme);
  QPainterPath pill;
  pill.addRoundedRect(chip, chip.height() / 2, chip.height() / 2);
  p->fillPath(pill, theme.scheme.secondaryContainer);
  p->setFont(priceChipFont(theme));
  p->setPen(theme.scheme.onSecondaryContainer);
  p->drawText(chip, Qt::AlignCenter, price);

  // The texts lie between the picture and the chip with a gap of 14 on both sides, so a chip
  // starting at 295 ends them at 281. The title is shortened by numberedToFit, as it needs the
  // metrics and width that are known only while drawing.
  paintGiftRowTexts(*p, r, static_cast<int>(picture.right()) + kResaleGap, static_cast<int>(chip.left()) - kResaleGap,
                    QString(), attributes(*gift), theme,
                    [gift](const QFontMetrics& metrics, int width) { return numberedToFit(*gift, metrics, width); });
  p->restore();
}

QSize GiftResaleDelegate::measureRow(const QStyleOptionViewItem&, const QModelIndex&, int width,
                                     const Theme& theme) const {
  // The height depends on the theme and not on the row; setUniformItemSizes on the list needs all
  // rows to be equally high.
  return {width, giftRowHeight(theme)};
}

GiftResaleScreen::GiftResaleScreen(ProviderContainer& container, std::int64_t giftId, const QWidget* context)
    : SettingsPage(u"gift_market", context), container_(container), giftId_(giftId) {
  setObjectName(QStringLiteral("gift_resale_screen"));
  // May be null; load() and buy() then end without a request.
  account_ = readyAccountOf(container_);
  // takeAt only detaches the layout's last item, which the caller must then delete. A spacer is
  // added again at the end, below the list.
  delete body()->takeAt(body()->count() - 1);
  spinner_ = new BusySpinner;
  spinner_->setMinimumHeight(160);
  body()->addWidget(spinner_);
  empty_ = new Label(stringsOf(context).t(u"nothing_found"));
  empty_->setObjectName(QStringLiteral("nothing_found"));
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setMinimumHeight(160);
  setInk(empty_, Ink::Hint);
  empty_->hide();
  body()->addWidget(empty_);

  list_ = new QListView;
  list_->setObjectName(QStringLiteral("gifts_for_sale"));
  list_->setFrameShape(QFrame::NoFrame);
  list_->setUniformItemSizes(true);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setMouseTracking(true);
  list_->viewport()->setAutoFillBackground(false);
  // Without an account the model still needs a clock, so the container's is taken.
  Clock& clock = account_ ? account_->clock() : *container.read(clockProvider);
  model_ = new GiftResaleListModel(clock, this);
  pictures_ = new StickerPictures(container, list_->viewport(), this);
  list_->setModel(model_);
  list_->setItemDelegate(new GiftResaleDelegate(model_, pictures_, list_));
  new RowPressWatch(
      list_, [this](int row) { tapRow(row); }, [this](int row) { longPressRow(row); });
  list_->hide();
  // With factor 1 the visible list gets the spare height and the spacer below, with factor 0, gets
  // none of it. While the list is hidden the spacer can fill the room under the spinner or the
  // label.
  body()->addWidget(list_, 1);
  body()->addStretch(0);
  // Started last, since showAnswer() uses the spinner, the label, the list and the model, and all
  // of them must exist by then.
  spawn(guarded(this, load()), "gift market");
}

GiftResaleScreen::~GiftResaleScreen() = default;

void GiftResaleScreen::resizeEvent(QResizeEvent* event) {
  SettingsPage::resizeEvent(event);
  // A page 1000 wide gets margins of (1000 - 720) / 2 = 140 on each side; at 720 or less the
  // result is held at 0 and the rows use the full width.
  const int side = std::max(0, (width() - kResaleMaxColumn) / 2);
  const QMargins margins = body()->contentsMargins();
  body()->setContentsMargins(side, margins.top(), side, margins.bottom());
}

QCoro::Task<void> GiftResaleScreen::load() {
  // Becomes null if the screen is destroyed during the wait, so the check after it must come
  // before any member is used.
  QPointer<QWidget> self(this);
  if (!account_) co_return;
  auto asking = guard(this, [&] {
    return account_->send(td_api::SearchGiftsForResale(
        giftId_, std::make_shared<const td_api::GiftForResaleOrderPrice>(), false, true, {}, "", kLimit));
  });
  const auto answer = co_await asking;
  if (!isStillShown(self)) co_return;
  answer_ = answer ? *answer : nullptr;
  showAnswer();
}

// The three conditions exclude each other, so exactly one of spinner, label and list is visible.
void GiftResaleScreen::showAnswer() {
  const bool listed = answer_ && !answer_->gifts.empty();
  spinner_->setVisible(!answer_);
  empty_->setVisible(answer_ && answer_->gifts.empty());
  list_->setVisible(listed);
  model_->show(answer_ ? answer_->gifts : std::vector<std::shared_ptr<const td_api::GiftForResale>>{});
}

void GiftResaleScreen::tapRow(int row) {
  const td_api::UpgradedGift* gift = model_->giftAt(row);
  if (gift == nullptr) return;
  // The row's shared pointer is passed on, not the raw one, so the gift lives through the dialogs
  // and requests even if the rows are replaced meanwhile.
  spawn(guarded(this, buy(model_->rowAt(row).gift)), "buy a gift");
}

void GiftResaleScreen::longPressRow(int row) {
  const td_api::UpgradedGift* gift = model_->giftAt(row);
  if (gift == nullptr) return;
  spawn(showUpgradedGiftInfo(this, account_, QString::fromStdString(gift->name)), "gift info");
}

QCoro::Task<void> GiftResaleScreen::buy(std::shared_ptr<const td_api::UpgradedGift> gift) {
  QPointer<QWidget> self(this);
  if (!gift || !account_) co_return;
  const Strings strings = stringsOf(this);
  std::int64_t price = resaleStarPrice(*gift);
  ConfirmOptions question;
  question.message = strings.t(u"gift_buy_confirm", {{QStringLiteral("n"), QString::number(price)}});
  auto asking = confirm(this, numbered(*gift), question);
  // A no, a closed screen or a failed check here ends the purchase before anything is sent.
  if (!co_await asking || !isStillShown(self)) co_return;
  const std::string name = gift->name;
  const auto owner = gifts::me(*account_);
  // The seller may raise the price meanwhile: the purchase is asked about again at the new price
  // and sent only with the user's yes to it.
  for (;;) {
    // The price the user last agreed to, and the only one sent in this round. If 500 was accepted
    // and the answer names 600, the loop asks about 600 and the next round offers 600 after a yes.
    const std::int64_t offered = price;
    auto buying = guard(this, [&] {
      return account_->send(
          td_api::SendResoldGift(name, owner, std::make_shared<const td_api::GiftResalePriceStar>(offered)));
    });
    const auto result = co_await buying;
    // The order matters: result must hold a value before it is dereferenced, and that pointer must
    // be set before the lines below read the kind of answer.
    if (!result || !*result || !isStillShown(self)) co_return;
    if (td_api::as<td_api::GiftResaleResultOk>(result->get()) != nullptr) {
      showToast(this, strings.t(u"gift_bought"));
      // Fetches the offers afresh, as the ones shown date from before the purchase.
      co_await load();
      co_return;
    }
    // Any answer other than a raised price leaves raised null and so star null, which ends the
    // purchase below.
    const auto* raised = td_api::as<td_api::GiftResaleResultPriceIncreased>(result->get());
    const auto* star = raised != nullptr ? td_api::as<td_api::GiftResalePriceStar>(raised->price.get()) : nullptr;
    if (star == nullptr) co_return;  // a price in another currency cannot be paid in stars here
    price = star->starCount;
    ConfirmOptions again;
    again.message = strings.t(u"gift_buy_confirm", {{QStringLiteral("n"), QString::number(price)}});
    auto reasking = confirm(this, numbered(*gift), again);
    // Without a second yes the loop ends here and the higher price is not sent.
    if (!co_await reasking || !isStillShown(self)) co_return;
  }
}

}  // namespace norvel
