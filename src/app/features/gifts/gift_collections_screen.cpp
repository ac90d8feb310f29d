/*
 * Shows the named collections of one owner's gifts and the gifts inside one of them, and sends the
 * changes made there through GiftActions. Both pages run the same way: the constructor builds the
 * widgets, calls show() for the waiting state and spawns load(), whose answer fills the page's
 * vector, and show() hands that to the list model the delegate paints from. RowPressWatch turns
 * mouse events into row numbers, which start the tap or menu coroutines. An accepted change is
 * followed by a fresh load() instead of an edit of the local vector. The pages' coroutines can
 * outlive their page, so they check it after a wait before touching its members.
 */
#include "app/features/gifts/gift_collections_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/features/gifts/gift_actions.h"
#include "app/features/gifts/gift_labels.h"
#include "app/features/stickers/sticker_pictures.h"
#include "app/state/session/account_holders.h"
#include "app/state/session/search_requests.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/sheet_option_row.h"
#include "app/widgets/sticker_fab.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace norvel {

namespace {

constexpr Icon kAddGlyph = Icon::Add;
constexpr Icon kEditGlyph = Icon::Compose;
constexpr Icon kTopGlyph = Icon::ToTop;
constexpr Icon kDeleteGlyph = Icon::Delete;
constexpr Icon kRemoveGlyph = Icon::RemoveCircle;
// kSide is the space between a row's edges and its content, kGap the space between the icon and
// the text. Both enter the text width in paintRow, so a change to either also moves the point
// where long names are cut.
constexpr int kSide = 16;
constexpr int kGap = 14;

// Builds a list without a parent, which it gets when the page adds it to its layout. Selection is
// off because taps come from RowPressWatch, not from the view's selection.
QListView* plainList(const QString& name) {
  auto* list = new QListView;
  list->setObjectName(name);
  list->setFrameShape(QFrame::NoFrame);
  // The view measures one row and uses that size for the others, so a delegate set on this list
  // has to give its rows one common height.
  list->setUniformItemSizes(true);
  list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list->setSelectionMode(QAbstractItemView::NoSelection);
  list->setMouseTracking(true);
  list->viewport()->setAutoFillBackground(false);
  return list;
}

// Pushes `page` on `context`'s navigator and waits until it is closed.
QCoro::Task<void> pushAndWait(const QWidget* context, QWidget* page) {
  Navigator* navigator = Navigator::of(context);
  // The page belongs to this function from the call on. Without a navigator nobody would take it
  // over, so it is deleted here and the caller continues as if it had been closed at once.
  if (navigator == nullptr) {
    delete page;
    co_return;
  }
  auto pushing = navigator->push<bool>(page);
  co_await pushing;
}

}  // namespace

// The page is built before it is known whether `context` has a navigator; pushAndWait takes charge
// of it in both cases. The page keeps `container` by reference, so the container has to outlive
// it.
QCoro::Task<void> openGiftCollections(QWidget* context, ProviderContainer& container, std::int64_t ownerId,
                                      std::optional<std::string> giftToAdd) {
  auto waiting = pushAndWait(context, new GiftCollectionsScreen(container, context, ownerId, std::move(giftToAdd)));
  co_await waiting;
}

// ---- presses ----

RowPressWatch::RowPressWatch(QListView* view, std::function<void(int)> tap, std::function<void(int)> longPress)
    : QObject(view), view_(view), tap_(std::move(tap)), longPress_(std::move(longPress)) {
  // A single shot gives at most one long press for each press, however long the button stays down.
  hold_.setSingleShot(true);
  hold_.setInterval(kLongPress);
  connect(&hold_, &QTimer::timeout, this, [this] {
    // held_ is set even when there is no long-press handler, so that the release after a long hold
    // is not taken for a tap.
    held_ = true;
    // pressed_ is -1 when the press has ended or was replaced by a right click; a timer that still
    // runs then does nothing.
    if (pressed_ >= 0 && longPress_) longPress_(pressed_);
  });
  view->viewport()->installEventFilter(this);
}

// Follows one press from button down to release. Pressing row 3 and releasing on it after 200 ms
// calls tap_(3); releasing on row 4 calls nothing; holding for 500 ms calls longPress_(3) from the
// timer, and the release is then ignored. The second press of a double click has another event
// type and passes by, so its release finds pressed_ at -1 and a double click makes one tap.
bool RowPressWatch::eventFilter(QObject* watched, QEvent* event) {
  // The event's type first, and nothing asked of the view before it: the view's destructor
  // deletes its viewport while this filter is still installed, when the view is a list no more.
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease) return false;
  if (watched != view_->viewport()) return false;
  if (type == QEvent::MouseButtonPress) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QModelIndex index = view_->indexAt(mouse->position().toPoint());
    pressed_ = index.isValid() ? index.row() : -1;
    held_ = false;
    // A right click acts on the press, without the timer. Clearing pressed_ afterwards keeps its
    // release from counting as a tap, and returning true keeps the event from the view.
    if (mouse->button() == Qt::RightButton) {
      if (pressed_ >= 0 && longPress_) longPress_(pressed_);
      pressed_ = -1;
      return true;
    }
    // The press itself is passed on to the view (false is returned below); only right clicks and
    // releases that became taps are consumed.
    if (pressed_ >= 0) hold_.start();
  } else {
    hold_.stop();
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QModelIndex index = view_->indexAt(mouse->position().toPoint());
    // The row is copied and pressed_ cleared before tap_ runs, so the watch is already ready for
    // the next press whatever the handler does.
    const int row = pressed_;
    pressed_ = -1;
    if (!held_ && row >= 0 && index.isValid() && index.row() == row && mouse->button() == Qt::LeftButton && tap_) {
      tap_(row);
      return true;
    }
  }
  return false;
}

// ---- the collections' list ----

bool GiftCollectionRow::operator==(const GiftCollectionRow& other) const {
  if (id != other.id) return false;
  // The same pointer, or null on both sides, settles it without a look at the contents. Otherwise
  // the contents are compared, since two loads can bring separate objects for a collection that
  // has not changed.
  if (collection == other.collection) return true;
  return collection && other.collection && *collection == *other.collection;
}

void GiftCollectionListModel::show(const std::vector<std::shared_ptr<const td_api::GiftCollection>>& collections) {
  std::vector<GiftCollectionRow> rows;
  for (const auto& collection : collections) {
    // Null entries get no row, so row numbers count only the collections that are there.
    if (collection) rows.push_back({collection->id, collection});
  }
  apply(std::move(rows));
}

// Only the name is offered as a role; the delegate reads the whole collection through rowAt()
// instead.
QVariant GiftCollectionListModel::rowData(const GiftCollectionRow& row, int role) const {
  if (role == Qt::DisplayRole && row.collection) return QString::fromStdString(row.collection->name);
  return {};
}

GiftCollectionDelegate::GiftCollectionDelegate(const GiftCollectionListModel* model, StickerPictures* pictures,
                                               Strings strings, QObject* parent)
    : PaintedDelegate(parent), model_(model), pictures_(pictures), strings_(std::move(strings)) {}

// Paints the icon at the left, centred in height, and the two text lines as one block beside it.
// In a row 400 px wide starting at 0 the icon spans 16 to 56, the text starts at 70, and its width
// is 399 - 16 - 70 = 313, because QRect::right() is the last pixel inside.
void GiftCollectionDelegate::paintRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index,
                                      const Theme& theme) const {
  if (index.row() < 0 || index.row() >= model_->rowCount()) return;
  const auto& collection = model_->rowAt(index.row()).collection;
  if (!collection) return;
  paintRowBackground(p, option, theme);
  const QRect r = option.rect;
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  const QRectF icon(r.left() + kSide, r.top() + (r.height() - kIcon) / 2.0, kIcon, kIcon);
  if (collection->icon && pictures_ != nullptr) {
    pictures_->paint(*p, *collection->icon, icon, theme);
  } else {
    // The glyph is inset by 6 px on each side, which leaves 28 of the 40 px.
    paintGlyph(*p, kCollectionsGlyph, icon.adjusted(6, 6, -6, -6), theme.accent);
  }
  const int left = static_cast<int>(icon.right()) + kGap;
  // The lower limit of 20 keeps the text rectangles from getting a zero or negative width in a
  // very narrow list.
  const int width = std::max(20, r.right() - kSide - left);
  const QFont nameFont = theme.font(theme.typography.bodyLarge);
  const QFont countFont = theme.font(theme.typography.bodyMedium);
  const QFontMetrics nameMetrics(nameFont);
  const QFontMetrics countMetrics(countFont);
  // The block is the name line, 2 px and the count line; measureRow adds up the same three parts,
  // so a change here belongs there too.
  const int top = r.top() + (r.height() - nameMetrics.height() - 2 - countMetrics.height()) / 2;
  p->setFont(nameFont);
  p->setPen(theme.text);
  p->drawText(QRect(left, top, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
              nameMetrics.elidedText(QString::fromStdString(collection->name), Qt::ElideRight, width));
  p->setFont(countFont);
  p->setPen(theme.hint);
  p->drawText(QRect(left, top + nameMetrics.height() + 2, width, countMetrics.height()),
              Qt::AlignLeft | Qt::AlignVCenter,
              countMetrics.elidedText(strings_.count(u"gifts", collection->giftCount), Qt::ElideRight, width));
  p->restore();
}

QSize GiftCollectionDelegate::measureRow(const QStyleOptionViewItem&, const QModelIndex&, int width,
                                         const Theme& theme) const {
  const int text = QFontMetrics(theme.font(theme.typography.bodyLarge)).height() + 2 +
                   QFontMetrics(theme.font(theme.typography.bodyMedium)).height();
  // The larger of icon and text decides. With lines of 20 and 17 px the text needs 39 + 16 = 55,
  // so the icon's 60 wins; with 28 and 24 px it needs 54 + 16 = 70. The index is not used, which
  // keeps the rows equally high as the list expects.
  return {width, std::max(kIcon + 20, text + 16)};
}

GiftCollectionsScreen::GiftCollectionsScreen(ProviderContainer& container, const QWidget* context, std::int64_t ownerId,
                                             std::optional<std::string> giftToAdd)
    : SettingsPage(u"gift_collections", context),
      container_(container),
      strings_(stringsOf(context)),
      account_(readyAccountOf(container)),
      ownerId_(ownerId),
      giftToAdd_(std::move(giftToAdd)) {
  setObjectName(QStringLiteral("gifts.collections"));
  // takeAt hands the last item of the base page's layout to the caller, who has to delete it. The
  // list and the empty text are added below with a stretch of 1, so they take the free height
  // instead.
  delete body()->takeAt(body()->count() - 1);
  spinner_ = new BusySpinner;
  spinner_->setMinimumHeight(240);
  body()->addWidget(spinner_);
  auto* empty = new Label(strings_.t(u"nothing_here"));
  empty->setObjectName(QStringLiteral("nothing_here"));
  empty->setAlignment(Qt::AlignCenter);
  empty->setWordWrap(true);
  empty->setContentsMargins(24, 64, 24, 24);
  setInk(empty, Ink::Hint);
  empty_ = empty;
  body()->addWidget(empty_, 1);
  list_ = plainList(QStringLiteral("collections"));
  // Without a ready account the models still need a clock, so the container's is used. The
  // coroutines that talk to the network return at once in that case.
  Clock& clock = account_ ? account_->clock() : *container.read(clockProvider);
  model_ = new GiftCollectionListModel(clock, this);
  pictures_ = new StickerPictures(container, list_->viewport(), this);
  list_->setModel(model_);
  // A view does not own its delegate, so the list is given as the parent to delete it.
  list_->setItemDelegate(new GiftCollectionDelegate(model_, pictures_, strings_, list_));
  // The watch is the list's child and needs no field. The handlers look the row up at the moment
  // of the press and pass the shared pointer by value, so a reload during the coroutine cannot
  // take the collection away from it.
  new RowPressWatch(
      list_, [this](int row) { spawn(tap(model_->rowAt(row).collection), "gift collection"); },
      [this](int row) { spawn(menu(model_->rowAt(row).collection), "gift collection menu"); });
  body()->addWidget(list_, 1);
  add_ = new StickerFab(kAddGlyph, this);
  add_->setObjectName(QStringLiteral("gift_collection_new"));
  add_->setToolTip(plainToolTip(strings_.t(u"gift_collection_new")));
  add_->setAccessibleName(add_->toolTip());
  connect(add_, &QAbstractButton::clicked, this, [this] { spawn(create(), "new gift collection"); });
  // show() touches the spinner, the empty text, the list and the model, so it comes after all of
  // them are made; load() ends in show() and needs them too.
  show();
  spawn(load(), "gift collections");
}

GiftCollectionsScreen::~GiftCollectionsScreen() = default;

// Brings the widgets in line with loaded_ and collections_: the spinner before the first answer,
// then either the empty text or the list. It hides QWidget::show(), so calling it inside this
// class refreshes the content and does not make the page visible.
void GiftCollectionsScreen::show() {
  spinner_->setVisible(!loaded_);
  empty_->setVisible(loaded_ && collections_.empty());
  list_->setVisible(loaded_ && !collections_.empty());
  model_->show(collections_);
}

QCoro::Task<void> GiftCollectionsScreen::load() {
  QPointer<GiftCollectionsScreen> self(this);
  // The local copy keeps the account alive while the request runs, even if the page is deleted
  // meanwhile. The lambda refers only to locals of this coroutine, which live in its frame until
  // it ends.
  const std::shared_ptr<TelegramAccount> account = account_;
  if (!account) co_return;
  const std::uint64_t generation = ++generation_;
  const std::int64_t owner = ownerId_;
  auto reading = guard(this, [&] { return GiftActions::collections(*account, owner); });
  const auto answer = co_await reading;
  // With two loads under way, numbered 1 and 2, the answer to 1 is dropped because generation_ is
  // 2 by then. The page is checked first, since generation_ is a member and must not be read once
  // the page is gone.
  if (!isStillShown(self) || generation != generation_) co_return;
  collections_.clear();
  if (answer && *answer) {
    for (const auto& collection : (*answer)->collections) {
      // Leaving out nulls here is what lets runMenu use the entries of collections_ without
      // checking them.
      if (collection) collections_.push_back(collection);
    }
  }
  loaded_ = true;
  show();
}

QCoro::Task<void> GiftCollectionsScreen::create() {
  QPointer<GiftCollectionsScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  if (!account) co_return;
  auto prompting = promptText(this, strings_.t(u"title"), strings_.t(u"gift_collection_new"));
  const std::optional<QString> answer = co_await prompting;
  // A name of spaces only counts as a cancelled prompt; "  Toys " becomes "Toys" below.
  if (!answer || answer->trimmed().isEmpty() || !isStillShown(self)) co_return;
  std::vector<std::string> gifts;
  if (giftToAdd_) gifts.push_back(*giftToAdd_);
  const std::string name = answer->trimmed().toStdString();
  const std::int64_t owner = ownerId_;
  auto creating = guard(this, [&] { return GiftActions::createCollection(*account, owner, name, gifts); });
  const auto created = co_await creating;
  if (!created || !isStillShown(self)) co_return;
  auto reloading = load();
  co_await reloading;
}

// Opens the collection when the page is used for browsing, or adds the gift when it was opened as
// a picker. The list is read again after both, as the number of gifts in a collection may have
// changed. The picker stays open after adding.
QCoro::Task<void> GiftCollectionsScreen::tap(std::shared_ptr<const td_api::GiftCollection> collection) {
  QPointer<GiftCollectionsScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  if (!account || !collection) co_return;
  if (!giftToAdd_) {
    auto waiting = pushAndWait(this, new CollectionGiftsScreen(container_, this, ownerId_, collection));
    co_await waiting;
  } else {
    const std::int64_t owner = ownerId_;
    const std::int64_t id = collection->id;
    std::vector<std::string> gifts{*giftToAdd_};
    auto adding = guard(this, [&] { return GiftActions::addToCollection(*account, owner, id, gifts); });
    const auto added = co_await adding;
    if (added && isStillShown(self)) showToast(this, strings_.t(u"done"));
  }
  if (!isStillShown(self)) co_return;
  auto reloading = load();
  co_await reloading;
}

QCoro::Task<void> GiftCollectionsScreen::menu(std::shared_ptr<const td_api::GiftCollection> collection) {
  QPointer<GiftCollectionsScreen> self(this);
  if (!collection) co_return;
  auto* sheet = new SheetOptions(QStringLiteral("gift_collection_menu"));
  // The last argument is the key the sheet returns, and runMenu compares against the same words; a
  // key changed in only one place would make the entry do nothing.
  sheet->add(kEditGlyph, strings_.t(u"rename"), QStringLiteral("rename"));
  sheet->add(kTopGlyph, strings_.t(u"move_to_top"), QStringLiteral("top"));
  sheet->add(kDeleteGlyph, strings_.t(u"delete"), QStringLiteral("delete"), true);
  auto choosing = showBottomSheet<QString>(this, sheet);
  const std::optional<QString> chosen = co_await choosing;
  if (!chosen || !isStillShown(self)) co_return;
  auto running = runMenu(collection, *chosen);
  co_await running;
}

QCoro::Task<void> GiftCollectionsScreen::runMenu(std::shared_ptr<const td_api::GiftCollection> collection,
                                                 QString key) {
  QPointer<GiftCollectionsScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  if (!account || !collection) co_return;
  const std::int64_t owner = ownerId_;
  const std::int64_t id = collection->id;
  // Each change replaces this with whether its request gave an answer, which decides about the
  // reload at the end.
  bool reload = true;
  if (key == u"rename") {
    auto prompting = promptText(this, strings_.t(u"title"), strings_.t(u"rename"),
                                {.initial = QString::fromStdString(collection->name)});
    const std::optional<QString> answer = co_await prompting;
    if (!answer || answer->trimmed().isEmpty() || !isStillShown(self)) co_return;
    const std::string name = answer->trimmed().toStdString();
    auto renaming = guard(this, [&] { return GiftActions::renameCollection(*account, owner, id, name); });
    reload = (co_await renaming).has_value();
  } else if (key == u"top") {
    // The request takes the complete order, so the chosen id goes first and the others follow as
    // they stand: 9 chosen from 5, 7, 9 gives 9, 5, 7. Skipping the chosen id in the loop keeps it
    // from being listed twice.
    std::vector<std::int64_t> order{id};
    for (const auto& other : collections_) {
      if (other->id != id) order.push_back(other->id);
    }
    auto reordering = guard(this, [&] { return GiftActions::reorderCollections(*account, owner, order); });
    reload = (co_await reordering).has_value();
  } else if (key == u"delete") {
    auto asking =
        confirm(this, strings_.t(u"delete"),
                {.message = QString::fromStdString(collection->name), .confirmLabel = {}, .destructive = true});
    const bool yes = co_await asking;
    if (!isStillShown(self)) co_return;
    if (yes) {
      auto deleting = guard(this, [&] { return GiftActions::deleteCollection(*account, owner, id); });
      reload = (co_await deleting).has_value();
    }
  } else {
    co_return;
  }
  // A refused change leaves the list as it is shown: the network kept it so.
  if (!reload || !isStillShown(self)) co_return;
  auto reloading = load();
  co_await reloading;
}

// ---- one collection's gifts ----

CollectionGiftsScreen::CollectionGiftsScreen(ProviderContainer& container, const QWidget* context, std::int64_t ownerId,
                                             std::shared_ptr<const td_api::GiftCollection> collection)
    : SettingsPage(PageTitle::fixed(collection ? QString::fromStdString(collection->name) : QString()), context),
      container_(container),
      strings_(stringsOf(context)),
      account_(readyAccountOf(container)),
      ownerId_(ownerId),
      collection_(std::move(collection)) {
  // The title was taken from the parameter in the base class initialiser, which runs before the
  // pointer is moved into collection_; the parameter is null from then on.
  setObjectName(QStringLiteral("gifts.collection"));
  delete body()->takeAt(body()->count() - 1);
  spinner_ = new BusySpinner;
  spinner_->setMinimumHeight(240);
  body()->addWidget(spinner_);
  list_ = plainList(QStringLiteral("collection_gifts"));
  Clock& clock = account_ ? account_->clock() : *container.read(clockProvider);
  model_ = new ReceivedGiftListModel(clock, this);
  pictures_ = new StickerPictures(container, list_->viewport(), this);
  delegate_ = new GiftTileDelegate(model_, pictures_, strings_, clock, list_);
  list_->setModel(model_);
  list_->setItemDelegate(delegate_);
  // A tap opens the menu here and there is no long-press handler, so a press held for 500 ms ends
  // without any action.
  new RowPressWatch(
      list_, [this](int row) { spawn(menu(model_->rowAt(row).gift), "collection gift menu"); }, nullptr);
  body()->addWidget(list_, 1);
  show();
  spawn(load(), "collection gifts");
}

CollectionGiftsScreen::~CollectionGiftsScreen() = default;

// Before the first answer only the spinner is visible, afterwards the list, even when it has no
// rows.
void CollectionGiftsScreen::show() {
  spinner_->setVisible(!loaded_);
  list_->setVisible(loaded_);
  model_->show(gifts_);
}

QCoro::Task<void> CollectionGiftsScreen::load() {
  QPointer<CollectionGiftsScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  if (!account || !collection_) co_return;
  const std::uint64_t generation = ++generation_;
  const std::int64_t owner = ownerId_;
  const std::int64_t id = collection_->id;
  auto reading = guard(this, [&] { return GiftActions::receivedGifts(*account, owner, id, std::string(), kPage); });
  const auto answer = co_await reading;
  if (!isStillShown(self) || generation != generation_) co_return;
  gifts_.clear();
  if (answer && *answer) {
    for (const auto& gift : (*answer)->gifts) {
      // The limit is applied to the answer as well as passed with the request, so gifts_ never
      // exceeds kPage. Nulls are left out because runMenu uses the entries unchecked.
      if (gift && gifts_.size() < static_cast<std::size_t>(kPage)) gifts_.push_back(gift);
    }
  }
  loaded_ = true;
  show();
}

QCoro::Task<void> CollectionGiftsScreen::menu(std::shared_ptr<const td_api::ReceivedGift> gift) {
  QPointer<CollectionGiftsScreen> self(this);
  if (!gift) co_return;
  auto* sheet = new SheetOptions(QStringLiteral("collection_gift_menu"));
  sheet->add(kTopGlyph, strings_.t(u"move_to_top"), QStringLiteral("top"));
  sheet->add(kRemoveGlyph, strings_.t(u"gift_collection_remove"), QStringLiteral("remove"));
  auto choosing = showBottomSheet<QString>(this, sheet);
  const std::optional<QString> chosen = co_await choosing;
  if (!chosen || !isStillShown(self)) co_return;
  auto running = runMenu(gift, *chosen);
  co_await running;
}

QCoro::Task<void> CollectionGiftsScreen::runMenu(std::shared_ptr<const td_api::ReceivedGift> gift, QString key) {
  QPointer<CollectionGiftsScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  if (!account || !gift || !collection_) co_return;
  const std::int64_t owner = ownerId_;
  const std::int64_t id = collection_->id;
  // The list starts with the chosen gift and serves both actions: removal sends it as it is, while
  // moving to the top appends the other loaded gifts. Choosing c from a, b, c sends c, a, b.
  std::vector<std::string> ids{gift->receivedGiftId};
  std::optional<std::shared_ptr<const td_api::GiftCollection>> answer;
  if (key == u"top") {
    for (const auto& other : gifts_) {
      if (other->receivedGiftId != gift->receivedGiftId) ids.push_back(other->receivedGiftId);
    }
    auto reordering = guard(this, [&] { return GiftActions::reorderCollection(*account, owner, id, ids); });
    answer = co_await reordering;
  } else {
    // Every key other than "top" ends here, unlike in the collections' menu, where unknown keys do
    // nothing. A further menu entry needs its own branch before this one.
    auto removing = guard(this, [&] { return GiftActions::removeFromCollection(*account, owner, id, ids); });
    answer = co_await removing;
  }
  // Only whether there is an answer matters; the collection inside it is not used, because load()
  // reads the gifts again.
  if (!answer || !isStillShown(self)) co_return;
  auto reloading = load();
  co_await reloading;
}

}  // namespace norvel
