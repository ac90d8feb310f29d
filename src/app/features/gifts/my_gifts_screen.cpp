/*
 * Shows the account's received gifts in a grid and carries out what is chosen from a gift's menu.
 * load() reads the first page into loaded_ and nextOffset_, loadMore() appends later ones, and
 * both then call show(), which picks spinner, empty page or grid from loaded_. generation_ lets a
 * reload discard answers to requests begun before it. A tap runs menu() and then runMenu(), whose
 * actions report whether to read the list again. The further actions are in giftMoreActions(),
 * which works from any widget, given an account and a gift.
 */
#include "app/features/gifts/my_gifts_screen.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/contacts/contacts_screen.h"
#include "app/features/gifts/gift_actions.h"
#include "app/features/gifts/gift_collections_screen.h"
#include "app/features/gifts/gift_destinations.h"
#include "app/features/gifts/gift_grid.h"
#include "app/features/gifts/gift_labels.h"
#include "app/features/gifts/gift_rules.h"
#include "app/features/gifts/my_gift_tile_delegate.h"
#include "app/features/gifts/upgraded_gift_info.h"
#include "app/features/links/link_opener.h"
#include "app/features/stickers/sticker_pictures.h"
#include "app/routes/contacts.h"
#include "app/routes/gifts.h"
#include "app/state/session/account_holders.h"
#include "app/state/session/search_requests.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/destinations.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/glyph_pixmap.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/sheet_option_row.h"
#include "app/widgets/td_image.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QBoxLayout>
#include <QDateTime>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QToolButton>
#include <QUrl>

#include <any>
#include <unordered_set>

namespace norvel {

namespace {

// Glyphs of the icon font.
constexpr Icon kShowGlyph = Icon::Eye;
constexpr Icon kHideGlyph = Icon::EyeOff;
constexpr Icon kPinGlyph = Icon::PushPin;
constexpr Icon kUpgradeGlyph = Icon::TrendingUp;
constexpr Icon kTransferGlyph = Icon::Send;
constexpr Icon kResaleGlyph = Icon::PriceTag;
constexpr Icon kSellGlyph = Icon::Money;
constexpr Icon kMoreGlyph = Icon::MoreHoriz;
constexpr Icon kDetailsGlyph = Icon::Info;
constexpr Icon kDropGlyph = Icon::Clear;
constexpr Icon kExportGlyph = Icon::OpenInNew;
constexpr Icon kCraftGlyph = Icon::MagicWand;

// The keys come from giftMenuKeys(), and one without a branch here, such as "more", gets the last
// glyph. For "save" the glyph shows what a tap will do, so a saved gift gets the hiding one.
Icon menuGlyph(const QString& key, const td_api::ReceivedGift& gift) {
  if (key == u"save") return gift.isSaved ? kHideGlyph : kShowGlyph;
  if (key == u"pin") return kPinGlyph;
  if (key == u"upgrade") return kUpgradeGlyph;
  if (key == u"transfer") return kTransferGlyph;
  if (key == u"resale") return kResaleGlyph;
  if (key == u"sell") return kSellGlyph;
  return kMoreGlyph;
}

// Has to know the same keys as menuGlyph(), since a key added to only one of them would show the
// text or the glyph of "more". "save" and "pin" name the state the tap leads to, not the present
// one.
QString menuText(const Strings& strings, const QString& key, const td_api::ReceivedGift& gift) {
  if (key == u"save") return strings.t(gift.isSaved ? u"gift_hide" : u"gift_show");
  if (key == u"pin") return strings.t(gift.isPinned ? u"unpin" : u"pin");
  if (key == u"upgrade") return strings.t(u"gift_upgrade");
  if (key == u"transfer") return strings.t(u"gift_transfer");
  if (key == u"resale") return strings.t(u"gift_resale");
  if (key == u"sell") return strings.t(u"gift_sell", {{QStringLiteral("n"), QString::number(gift.sellStarCount)}});
  return strings.t(u"more");
}

}  // namespace

// Gives a null animation when the request fails, so the watcher in show() handles failure and
// absence alike and leaves the empty page with its text alone.
const AsyncProvider<std::shared_ptr<const td_api::Animation>> giftPromoAnimationProvider(
    "giftPromoAnimationProvider",
    [](Ref ref) -> QCoro::Task<std::shared_ptr<const td_api::Animation>> {
      const std::shared_ptr<TelegramAccount> account = ref.watch(accountProvider);
      try {
        auto reading = GiftActions::promotionalAnimation(*account);
        co_return co_await reading;
      } catch (const TdException&) {
        co_return std::shared_ptr<const td_api::Animation>();  // no picture, and nothing to tell
      }
    },
    {.autoDispose = true});

MyGiftsScreen::MyGiftsScreen(ProviderContainer& container, const QWidget* context)
    : SettingsPage(u"my_gifts", context),
      container_(container),
      strings_(stringsOf(context)),
      account_(readyAccountOf(container)) {
  setObjectName(QString::fromLatin1(routes::gifts::Mine::kName));
  collections_ = new QToolButton;
  collections_->setObjectName(QStringLiteral("gift_collections"));
  collections_->setAutoRaise(true);
  collections_->setFixedSize(40, 40);
  collections_->setIconSize(QSize(24, 24));
  collections_->setIcon(QIcon(glyphPixmap(kCollectionsGlyph, onAppBar(themeOf(context)), 24)));
  collections_->setToolTip(plainToolTip(strings_.t(u"gift_collections")));
  collections_->setAccessibleName(collections_->toolTip());
  connect(collections_, &QToolButton::clicked, this, [this] { spawn(openCollections(), "gift collections"); });
  appBar()->addAction(collections_);

  // The grid scrolls itself: the page's column holds it at its full height.
  delete body()->takeAt(body()->count() - 1);
  spinner_ = new BusySpinner;
  spinner_->setMinimumHeight(240);
  body()->addWidget(spinner_);

  empty_ = new QWidget;
  empty_->setObjectName(QStringLiteral("empty"));
  auto* emptyColumn = new QVBoxLayout(empty_);
  emptyColumn->setContentsMargins(24, 48, 24, 24);
  emptyColumn->setSpacing(16);
  // One part of the free height goes above the text and two parts below it, which puts the text
  // nearer the top. show() relies on this stretch being item 0 when it inserts the picture.
  emptyColumn->addStretch(1);
  emptyText_ = new Label(strings_.t(u"nothing_here"));
  emptyText_->setObjectName(QStringLiteral("nothing_here"));
  emptyText_->setAlignment(Qt::AlignCenter);
  emptyText_->setWordWrap(true);
  setInk(emptyText_, Ink::Hint);
  emptyColumn->addWidget(emptyText_);
  emptyColumn->addStretch(2);
  body()->addWidget(empty_, 1);

  // The grid comes first because the pictures take its viewport and the delegate takes both the
  // grid and the pictures.
  grid_ = newGiftGrid(QStringLiteral("gifts"), this);
  // Without a ready account the model still needs a clock, so the container's is used.
  Clock& clock = account_ ? account_->clock() : *container.read(clockProvider);
  model_ = new ReceivedGiftListModel(clock, this);
  pictures_ = new StickerPictures(container, grid_->viewport(), this);
  delegate_ = new MyGiftTileDelegate(model_, pictures_, account_, grid_);
  grid_->setModel(model_);
  grid_->setItemDelegate(delegate_);
  // Older pages exist only after a first answer and while the network has given an offset to go on
  // from; an empty offset marks the end of the list.
  model_->setOlderPages([this] { return loaded_.has_value() && !nextOffset_.empty(); },
                        [this]() -> QCoro::Task<void> { return loadMore(); });
  // A page that has just arrived may still leave the grid short, so the check is repeated after
  // each one.
  connect(model_, &ListModelBase::olderPageEnded, this, [this] { askForMoreIfShort(); });
  body()->addWidget(grid_, 1);
  // loaded_ is still unset here, so this first call puts up the spinner before the request starts.
  show();
  spawn(load(), "my gifts");
}

MyGiftsScreen::~MyGiftsScreen() = default;

const std::vector<std::shared_ptr<const td_api::ReceivedGift>>& MyGiftsScreen::gifts() const {
  // The function returns a reference, so the empty list has to outlive the call.
  static const std::vector<std::shared_ptr<const td_api::ReceivedGift>> none;
  return loaded_ ? *loaded_ : none;
}

// Brings every part of the page in line with loaded_: unset shows the spinner, an empty list the
// empty page, anything else the grid. Call it after each change of loaded_ or nextOffset_, as the
// model and the paging check are refreshed here too.
void MyGiftsScreen::show() {
  const bool loaded = loaded_.has_value();
  const bool empty = loaded && loaded_->empty();
  spinner_->setVisible(!loaded);
  empty_->setVisible(empty);
  grid_->setVisible(loaded && !empty);
  model_->show(gifts());
  if (empty && promo_ == nullptr) {
    // The picture is asked for only once the list is known to be empty.
    new ViewWatch(empty_, container_, [this](ViewWatch& w) {
      const auto animation = w.watch(giftPromoAnimationProvider);
      // The watch can report more than once, and show() may set up another while promo_ is still
      // null, so this test keeps the page to a single picture.
      if (promo_ != nullptr || !animation.hasValue() || !animation.value()) return;
      const td_api::Animation& a = *animation.value();
      if (!a.thumbnail || !a.thumbnail->file) return;
      TdImage::Options options;
      options.file = a.thumbnail->file;
      options.fit = ImageFit::Contain;
      options.size = QSize(160, 160);
      promo_ = new TdImage(container_, std::move(options));
      promo_->setObjectName(QStringLiteral("promo"));
      promo_->setFixedSize(160, 160);
      auto* column = static_cast<QVBoxLayout*>(empty_->layout());
      // Position 1 lies between the upper stretch and the text.
      column->insertWidget(1, promo_, 0, Qt::AlignHCenter);
    });
  }
  // The cells are sized before the paging check, which measures where the last cell ends.
  fitCells();
  askForMoreIfShort();
}

void MyGiftsScreen::resizeEvent(QResizeEvent* event) {
  SettingsPage::resizeEvent(event);
  fitCells();
}

void MyGiftsScreen::fitCells() {
  // A viewport that has not been laid out may have no width, and the size calculation gets at
  // least 1.
  const int width = std::max(1, grid_->viewport()->width());
  const QSize cell = MyGiftTileDelegate::cellSize(width, themeOf(this));
  // Setting the size only when it differs matters because a new grid size can show or hide the
  // scroll bar, which resizes the viewport and leads back here through eventFilter().
  if (grid_->gridSize() != cell) {
    delegate_->forgetAll();
    grid_->setGridSize(cell);
  }
}

void MyGiftsScreen::askForMoreIfShort() {
  // A list that does not fill the window has no scroll to page with: ask while it is short.
  if (!grid_->isVisible() || !model_->canFetchMore({})) return;
  const int rows = model_->rowCount();
  if (rows == 0) return;
  const QRect last = grid_->visualRect(model_->index(rows - 1));
  // If the last cell ends at 449 in a viewport 600 high, another page is requested. The cycle
  // stops once the cells reach past the bottom edge or no offset is left.
  if (last.isValid() && last.bottom() <= grid_->viewport()->height()) model_->fetchMore({});
}

// Replaces the whole list with the first page. It runs once when the screen is made and again
// after an action that changed something.
QCoro::Task<void> MyGiftsScreen::load() {
  QPointer<MyGiftsScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  if (!account) co_return;
  // Raising the number makes every load() and loadMore() still waiting drop its answer, so an old
  // page is never added to the new list.
  const std::uint64_t generation = ++generation_;
  const std::int64_t me = account->myId().value();
  auto reading = guard(this, [&] { return GiftActions::receivedGifts(*account, me, 0, std::string(), kPage); });
  const auto answer = co_await reading;
  // The screen may have been destroyed during the wait, so self is tested first: generation_ is a
  // member and must not be read after that.
  if (!isStillShown(self) || generation != generation_) co_return;
  if (!answer || !*answer) {
    loaded_.reset();
    nextOffset_.clear();
  } else {
    loaded_ = (*answer)->gifts;
    // With null entries gone, loadMore() can read the id of each loaded gift without a test.
    std::erase(*loaded_, nullptr);
    nextOffset_ = (*answer)->nextOffset;
  }
  show();
}

// Appends the page that follows the loaded ones. A call without an account, a first page or an
// offset does nothing.
QCoro::Task<void> MyGiftsScreen::loadMore() {
  QPointer<MyGiftsScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  if (!account || !loaded_ || nextOffset_.empty()) co_return;
  // The number is only read here, not raised: a reload cancels a page under way, but a page never
  // cancels a reload.
  const std::uint64_t generation = generation_;
  // A copy is sent and later compared with the answer, as nextOffset_ itself may change during the
  // wait.
  const std::string offset = nextOffset_;
  std::shared_ptr<const td_api::ReceivedGifts> page;
  try {
    auto reading = GiftActions::receivedGifts(*account, account->myId().value(), 0, offset, kPage);
    page = co_await reading;
  } catch (const TdException& failure) {
    // Paging is not a user's action: the offset stays, and the next scroll asks again.
    debugLog("gift page failed: " + failure.message());
    co_return;
  }
  if (!isStillShown(self) || generation != generation_ || !loaded_ || !page) co_return;
  std::unordered_set<std::string> known;
  for (const auto& gift : *loaded_) known.insert(gift->receivedGiftId);
  for (const auto& gift : page->gifts) {
    // Pages can overlap when the list shifts between requests. With A and B loaded, a page of B
    // and C adds only C, since insert() reports B as already known.
    if (gift && known.insert(gift->receivedGiftId).second) loaded_->push_back(gift);
  }
  // An offset that does not move would ask for the same page for ever.
  nextOffset_ = page->nextOffset == offset ? std::string() : page->nextOffset;
  show();
}

void MyGiftsScreen::tapRow(int row) {
  if (row < 0 || row >= model_->rowCount()) return;
  // The menu gets a shared pointer to the gift, not the row, so a reload while the sheet is open
  // cannot make it act on another gift.
  spawn(menu(model_->rowAt(row).gift), "gift menu");
}

bool MyGiftsScreen::eventFilter(QObject* watched, QEvent* event) {
  // The scroll bar coming or going changes the width the cells share.
  if (watched == grid_->viewport() && event->type() == QEvent::Resize) fitCells();
  if (watched == grid_->viewport() && event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QModelIndex index = grid_->indexAt(mouse->position().toPoint());
    // Only a left release over a cell counts as a tap, and returning true keeps the view from
    // handling it as well. Everything else goes on to the base class.
    if (index.isValid() && mouse->button() == Qt::LeftButton) {
      tapRow(index.row());
      return true;
    }
  }
  return SettingsPage::eventFilter(watched, event);
}

QCoro::Task<void> MyGiftsScreen::menu(std::shared_ptr<const td_api::ReceivedGift> gift) {
  QPointer<MyGiftsScreen> self(this);
  if (!gift) co_return;
  auto* sheet = new SheetOptions(QStringLiteral("gift_menu"));
  // Each option carries its key as its result, so the text shown can be translated freely while
  // runMenu() compares the key.
  for (const QString& key : giftMenuKeys(*gift)) sheet->add(menuGlyph(key, *gift), menuText(strings_, key, *gift), key);
  auto choosing = showBottomSheet<QString>(this, sheet);
  const std::optional<QString> chosen = co_await choosing;
  // No value means that the sheet was closed without a choice.
  if (!chosen || !isStillShown(self)) co_return;
  auto running = runMenu(gift, *chosen);
  co_await running;
}

// Runs the action for one key and reloads when it reports a change. Both parameters are taken by
// value because the coroutine goes on after its caller's own objects may be gone. A key without a
// branch does nothing.
QCoro::Task<void> MyGiftsScreen::runMenu(std::shared_ptr<const td_api::ReceivedGift> gift, QString key) {
  QPointer<MyGiftsScreen> self(this);
  if (!gift || !account_) co_return;
  bool changed = false;
  if (key == u"more") {
    auto acting = giftMoreActions(this, account_, gift);
    co_await acting;
    changed = true;  // whatever was done there shows after a reload
  } else if (key == u"save") {
    auto acting = toggleSaved(gift);
    changed = co_await acting;
  } else if (key == u"pin") {
    auto acting = togglePinned(gift);
    changed = co_await acting;
  } else if (key == u"upgrade") {
    auto acting = upgrade(gift);
    changed = co_await acting;
  } else if (key == u"transfer") {
    auto acting = transfer(gift);
    changed = co_await acting;
  } else if (key == u"resale") {
    auto acting = resale(gift);
    changed = co_await acting;
  } else if (key == u"sell") {
    auto acting = sell(gift);
    changed = co_await acting;
  }
  // An action can outlast the screen, so self is tested again before the reload.
  if (changed && isStillShown(self)) {
    auto reloading = self->load();
    co_await reloading;
  }
}

// Sends the opposite of the state the menu was opened on. A request without a result gives false,
// and runMenu() then leaves the list as it is.
QCoro::Task<bool> MyGiftsScreen::toggleSaved(std::shared_ptr<const td_api::ReceivedGift> gift) {
  const std::shared_ptr<TelegramAccount> account = account_;
  // The lambda captures by reference; what it names lives in this coroutine's frame, which lasts
  // through the wait below. The local account pointer also keeps the account alive if the screen
  // goes away.
  auto sending = guard(this, [&] { return GiftActions::setSaved(*account, gift->receivedGiftId, !gift->isSaved); });
  const auto result = co_await sending;
  co_return result.has_value();
}

QCoro::Task<bool> MyGiftsScreen::togglePinned(std::shared_ptr<const td_api::ReceivedGift> gift) {
  const std::shared_ptr<TelegramAccount> account = account_;
  // The request carries the complete list of pinned ids, not the one change, so it is worked out
  // from the gifts loaded at this moment.
  std::vector<std::string> pinned = pinnedAfterToggle(gifts(), *gift);
  auto sending = guard(this, [&] { return GiftActions::setPinned(*account, pinned); });
  const auto result = co_await sending;
  co_return result.has_value();
}

// Asks with the price and the number of possible models, then upgrades. Gifts that are not regular
// ones end here with false.
QCoro::Task<bool> MyGiftsScreen::upgrade(std::shared_ptr<const td_api::ReceivedGift> gift) {
  QPointer<MyGiftsScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  const td_api::Gift* regular = regularGiftOf(*gift);
  if (regular == nullptr) co_return false;
  // The price is fixed before the question, so the amount agreed to is the amount sent.
  const std::int64_t price = upgradePrice(*gift);
  const std::int64_t regularId = regular->id;
  auto previewing = guard(this, [&] { return GiftActions::upgradePreview(*account, regularId); });
  const auto preview = co_await previewing;
  if (!isStillShown(self)) co_return false;
  // The count only informs: without a preview it reads 0 and the question is still asked.
  const std::size_t models = preview && *preview ? (*preview)->models.size() : 0;
  auto asking = confirm(this, strings_.t(u"gift_upgrade"),
                        {.message = strings_.t(u"gift_upgrade_hint",
                                               {{QStringLiteral("n"), QString::number(models)},
                                                {QStringLiteral("price"), starPriceText(price, strings_.t(u"free"))}}),
                         .confirmLabel = {}});
  if (!co_await asking || !isStillShown(self)) co_return false;
  auto upgrading = guard(this, [&] { return GiftActions::upgrade(*account, gift->receivedGiftId, price); });
  const auto result = co_await upgrading;
  co_return result.has_value();
}

// Lets the user pick a contact, asks with that name and the price, and then transfers the gift.
// Leaving either step ends it with nothing sent.
QCoro::Task<bool> MyGiftsScreen::transfer(std::shared_ptr<const td_api::ReceivedGift> gift) {
  QPointer<MyGiftsScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  auto picking = open(this, routes::contacts::PickOne{});
  const std::optional<std::shared_ptr<const td_api::User>> picked = co_await picking;
  if (!picked || !isStillShown(self)) co_return false;
  const auto* user = picked ? &*picked : nullptr;
  // The picker's answer has two layers: the optional is empty when nobody was picked, and the
  // pointer inside it may still be null.
  if (user == nullptr || !*user) co_return false;
  const std::int64_t userId = (*user)->id;
  const QString name = QString::fromStdString((*user)->firstName);
  const std::int64_t price = gift->transferStarCount;
  auto asking = confirm(this, strings_.t(u"gift_transfer"),
                        {.message = strings_.t(u"gift_transfer_confirm",
                                               {{QStringLiteral("name"), name},
                                                {QStringLiteral("price"), starPriceText(price, strings_.t(u"free"))}}),
                         .confirmLabel = {}});
  if (!co_await asking || !isStillShown(self)) co_return false;
  auto sending = guard(this, [&] { return GiftActions::transfer(*account, gift->receivedGiftId, userId, price); });
  const auto result = co_await sending;
  co_return result.has_value();
}

// Reads a price from the user and puts the gift on sale, changes its price or takes it off sale.
QCoro::Task<bool> MyGiftsScreen::resale(std::shared_ptr<const td_api::ReceivedGift> gift) {
  QPointer<MyGiftsScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  auto prompting = promptText(this, strings_.t(u"gift_resale_hint"), strings_.t(u"gift_resale"),
                              {.initial = {}, .keyboard = KeyboardKind::Number});
  const std::optional<QString> answer = co_await prompting;
  if (!answer || !isStillShown(self)) co_return false;
  const ResaleEntry entry = readResaleEntry(*answer);
  // An entry such as "12a" stops here with a message and sends nothing, so a typing slip leaves
  // the present price alone.
  if (entry.kind == ResaleEntry::Kind::Invalid) {
    showToast(this, strings_.t(u"gift_resale_invalid"));
    co_return false;
  }
  // No value means off sale: "250" sends 250, while "0" or an empty entry sends none, and only
  // after the question below.
  std::optional<std::int64_t> stars;
  if (entry.kind == ResaleEntry::Kind::OffSale) {
    // Taking a listed gift off the market is asked first: an empty field is easily sent.
    auto asking =
        confirm(this, strings_.t(u"gift_resale"), {.message = strings_.t(u"gift_resale_off"), .confirmLabel = {}});
    if (!co_await asking || !isStillShown(self)) co_return false;
  } else {
    stars = entry.stars;
  }
  auto sending = guard(this, [&] { return GiftActions::setResalePrice(*account, gift->receivedGiftId, stars); });
  const auto result = co_await sending;
  co_return result.has_value();
}

// The question names the stars to be received, and nothing is sent until it is confirmed.
QCoro::Task<bool> MyGiftsScreen::sell(std::shared_ptr<const td_api::ReceivedGift> gift) {
  QPointer<MyGiftsScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  auto asking = confirm(this, strings_.t(u"gift_sell", {{QStringLiteral("n"), QString::number(gift->sellStarCount)}}),
                        {.message = strings_.t(u"gift_sell_hint"), .confirmLabel = {}, .destructive = true});
  if (!co_await asking || !isStillShown(self)) co_return false;
  auto sending = guard(this, [&] { return GiftActions::sell(*account, gift->receivedGiftId); });
  const auto result = co_await sending;
  co_return result.has_value();
}

QCoro::Task<void> MyGiftsScreen::openCollections() {
  QPointer<MyGiftsScreen> self(this);
  if (!account_) co_return;
  // No gift is named here, so the collections open for the account as a whole; giftMoreActions()
  // passes the id of its gift instead.
  auto opening = openGiftCollections(this, container_, account_->myId().value(), std::nullopt);
  co_await opening;
}

// ---- further actions ----

namespace {

// The craft key ends in a gift id and cannot be compared as a whole, so it takes the final return,
// as it does in moreText(). A new key needs its own branch in both.
Icon moreGlyph(const QString& key) {
  if (key == u"details") return kDetailsGlyph;
  if (key == u"collections") return kCollectionsGlyph;
  if (key == u"drop") return kDropGlyph;
  if (key == u"export") return kExportGlyph;
  return kCraftGlyph;
}

QString moreText(const Strings& strings, const QString& key, const td_api::ReceivedGift& gift) {
  if (key == u"details") return strings.t(u"gift_details");
  if (key == u"collections") return strings.t(u"gift_collections");
  if (key == u"drop") {
    return strings.t(u"gift_drop_details", {{QStringLiteral("n"), QString::number(gift.dropOriginalDetailsStarCount)}});
  }
  if (key == u"export") return strings.t(u"gift_export_nft");
  return strings.t(u"gift_craft");
}

}  // namespace

// Reads the gift anew, shows its further actions and runs the chosen one. It returns nothing, so
// runMenu() reloads after it in any case. After each wait that is followed by more work on the
// view, the view is tested again.
QCoro::Task<void> giftMoreActions(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                  std::shared_ptr<const td_api::ReceivedGift> gift) {
  QPointer<QWidget> view(context);
  if (!account || !gift) co_return;
  const Strings strings = stringsOf(context);
  const std::string receivedGiftId = gift->receivedGiftId;
  auto reading = guard(context, [&] { return GiftActions::receivedGift(*account, receivedGiftId); });
  const auto fresh = co_await reading;
  if (!isStillShown(view)) co_return;
  // The fresh copy decides which actions and prices are offered; if it could not be read, the copy
  // passed in serves.
  if (fresh && *fresh) gift = *fresh;
  // This points into the gift, so it has to be taken after the replacement above, which may
  // release the earlier copy.
  const td_api::UpgradedGift* upgraded = upgradedGiftOf(*gift);
  const std::string upgradedName = upgraded != nullptr ? upgraded->name : std::string();
  // The clock counts milliseconds and giftMoreKeys() expects seconds, so 5999 becomes 5.
  const std::int64_t now = account->clock().wallMs() / 1000;

  auto* sheet = new SheetOptions(QStringLiteral("gift_more"));
  QLabel* heading = sheet->addHeading(giftLabel(*gift));
  // The label is shown as it stands, since Qt would otherwise guess from the text whether it is
  // markup. The sender's message below is treated the same way.
  heading->setTextFormat(Qt::PlainText);
  if (gift->text && !gift->text->text.empty()) {
    auto* text = new Label(QString::fromStdString(gift->text->text), sheet);
    text->setObjectName(QStringLiteral("gift_text"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setContentsMargins(20, 0, 20, 12);
    setInk(text, Ink::Hint);
    sheet->layout()->addWidget(text);
  }
  for (const QString& key : giftMoreKeys(*gift, now)) sheet->add(moreGlyph(key), moreText(strings, key, *gift), key);
  auto choosing = showBottomSheet<QString>(context, sheet);
  const std::optional<QString> chosen = co_await choosing;
  if (!chosen || !isStillShown(view)) co_return;

  if (*chosen == u"details") {
    auto showing = showUpgradedGiftInfo(view, account, QString::fromStdString(upgradedName));
    co_await showing;
  } else if (*chosen == u"collections") {
    // Only a widget was passed in, so the container is looked up from the scope around it; outside
    // any scope the action ends.
    ProviderContainer* container = AppScope::of(view) != nullptr ? &AppScope::of(view)->container() : nullptr;
    if (container == nullptr) co_return;
    auto opening = openGiftCollections(view, *container, account->myId().value(), receivedGiftId);
    co_await opening;
  } else if (*chosen == u"drop") {
    // The same number goes into the question and the request, so the user pays what was shown.
    const std::int64_t stars = gift->dropOriginalDetailsStarCount;
    auto asking = confirm(view, strings.t(u"gift_drop_details", {{QStringLiteral("n"), QString::number(stars)}}),
                          {.message = strings.t(u"gift_drop_details_hint"), .confirmLabel = {}, .destructive = true});
    if (!co_await asking || !isStillShown(view)) co_return;
    auto dropping = guard(view, [&] { return GiftActions::dropOriginalDetails(*account, receivedGiftId, stars); });
    co_await dropping;
  } else if (*chosen == u"export") {
    auto prompting = promptText(view, strings.t(u"password"), strings.t(u"gift_export_nft"),
                                {.initial = {}, .keyboard = KeyboardKind::Text, .obscure = true});
    std::optional<QString> password = co_await prompting;
    // An empty password is treated like a closed prompt and no request is made.
    if (!password || password->isEmpty() || !isStillShown(view)) co_return;
    std::string secret = password->toStdString();
    password.reset();
    // The password is moved into the request, which leaves secret without it, so this lambda can
    // serve one call only.
    auto asking = guard(view, [&] { return GiftActions::withdrawalUrl(*account, receivedGiftId, std::move(secret)); });
    const auto url = co_await asking;
    if (!url || !*url || !isStillShown(view)) co_return;
    const QUrl address(QString::fromStdString((*url)->url));
    // Only the network's own secure page is handed to the browser.
    if (address.scheme() != u"https" || address.host().isEmpty()) {
      debugLog("gift export: refused a withdrawal address that is not https");
      co_return;
    }
    auto opening = openOutside(view, address);
    co_await opening;
  } else if (chosen->startsWith(u"craft:")) {
    bool ok = false;
    // "craft:" is 6 characters long, so "craft:57" yields 57. Anything after it that is not a
    // number ends the action.
    const std::int64_t regularId = chosen->mid(6).toLongLong(&ok);
    if (!ok) co_return;
    auto opening = open(view, routes::gifts::Craft{regularId});
    co_await opening;
  }
}

}  // namespace norvel
