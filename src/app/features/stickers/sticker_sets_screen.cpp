/*
 * Shows the account's sticker sets in three tabs: installed sets that can be reordered, trending
 * sets with a search field, and archived ones. reload() asks TDLib for the three lists and
 * showLists() stores them; refreshLists() turns the stored lists into model rows, so it is the
 * step to call after a change to them. Taps arrive through onTap(), which opens a menu, adds the
 * set or opens its sheet, and those changes end in another reload(). Round counters make a late
 * answer give way to a newer request.
 */
#include "app/features/stickers/sticker_sets_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/features/stickers/sticker_destinations.h"
#include "app/features/stickers/sticker_glyphs.h"
#include "app/features/stickers/sticker_pictures.h"
#include "app/features/stickers/sticker_screen_parts.h"
#include "app/features/stickers/sticker_set_list_model.h"
#include "app/features/stickers/sticker_set_sheet.h"
#include "app/features/stickers/sticker_set_tile_delegate.h"
#include "app/routes/stickers.h"
#include "app/state/actions/compose_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/destinations.h"
#include "app/widgets/even_tab_bar.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace norvel {

namespace {

// Gives rows of 44 + 16 = 60 px, unless large text needs more.
constexpr int kStickerSetsImage = 44;
// menuFor() sets 48 - 16 = 32 px as the minimum height of an item, which in a style sheet does not
// count the item's padding.
constexpr int kStickerSetsMenuRow = 48;

// A list of sets: a tap on a row or on its trailing control; with `movable` its rows are
// dragged to a new place (the model reports the move).
class SetListView final : public QListView {
 public:
  // Called on release, not on press, and may be left empty. `onTrailing` is also false for a row
  // that has no trailing control.
  std::function<void(int row, bool onTrailing)> onTap;

  // A list that does not scroll by itself stands in a column that does: as tall as its rows,
  // the wheel left to the column around it.
  bool fitsItsRows = false;

  SetListView(bool movable, QWidget* parent) : QListView(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    // The view then takes one row's size for all of them, which fits the delegate: its height does
    // not depend on the row.
    setUniformItemSizes(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    if (movable) {
      // The view's own drop moves only the selected row: a press selects it, a tap clears it.
      setSelectionMode(QAbstractItemView::SingleSelection);
      setDragEnabled(true);
      setAcceptDrops(true);
      setDropIndicatorShown(true);
      setDragDropMode(QAbstractItemView::InternalMove);
      setDefaultDropAction(Qt::MoveAction);
      // A drop then goes between rows and does not replace the row under the pointer.
      setDragDropOverwriteMode(false);
    } else {
      setSelectionMode(QAbstractItemView::NoSelection);
    }
  }

 protected:
  // A list as tall as its rows has nothing to scroll. The search starts at the parent, because the
  // list is a scroll area itself and would otherwise find itself; the nearest one above gets the
  // event on its scroll bar.
  void wheelEvent(QWheelEvent* event) override {
    if (fitsItsRows) {
      // The column around the list scrolls.
      for (QWidget* up = parentWidget(); up != nullptr; up = up->parentWidget()) {
        if (auto* column = qobject_cast<QAbstractScrollArea*>(up)) {
          QCoreApplication::sendEvent(column->verticalScrollBar(), event);
          return;
        }
      }
      // With no scroll area above, an ignored event goes on to the parent widget.
      event->ignore();
      return;
    }
    QListView::wheelEvent(event);
  }
  void mousePressEvent(QMouseEvent* event) override {
    pressed_ = indexAt(event->position().toPoint()).row();
    QListView::mousePressEvent(event);
  }
  // A tap is a left-button release on the row where the press began. A press beside the rows
  // stores -1, which equals no valid row, so sliding onto a row from outside is not a tap.
  void mouseReleaseEvent(QMouseEvent* event) override {
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    QListView::mouseReleaseEvent(event);
    // Without this the row selected by the press would stay selected after a tap.
    clearSelection();
    const bool tapped = event->button() == Qt::LeftButton && index.isValid() && index.row() == pressed_;
    pressed_ = -1;
    if (!tapped || !onTap) return;
    // The cast is unchecked: this view must be given a StickerSetListModel and no proxy around
    // one.
    const auto* model = static_cast<const StickerSetListModel*>(this->model());
    const SetTrailing trailing = model->rowAt(index.row()).trailing;
    // visualRect() and the mouse position are both in viewport coordinates, so the box can be
    // compared with the point directly, also in a scrolled list.
    const bool onTrailing = StickerSetTileDelegate::trailingBox(visualRect(index), trailing, this).contains(at);
    catchAll("sticker set row", [&] { onTap(index.row(), onTrailing); });
  }

 private:
  // The row under the last press; -1 when there is none.
  int pressed_ = -1;
};

// Null entries are left out, so a row number need not be the position in `sets`. reorder()
// therefore works on the model's rows and not on the stored list.
std::vector<StickerSetRow> rowsOf(const std::vector<StickerSetsScreen::SetPtr>& sets,
                                  const std::function<SetTrailing(const td_api::StickerSetInfo&)>& trailing) {
  std::vector<StickerSetRow> rows;
  rows.reserve(sets.size());
  for (const auto& set : sets) {
    if (set) rows.push_back({set->id, set, trailing(*set)});
  }
  return rows;
}

}  // namespace

// The tab index ties everything together: tabs_, pages_, lists_, models_ and empty_ share one
// order, so the tabs and pages must be added in the order of Tab. The load is started at the very
// end, since it may run as far as its first wait inside the constructor and the callbacks need
// finished widgets.
StickerSetsScreen::StickerSetsScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
  setObjectName(QStringLiteral("sticker_sets_screen"));
  account_ = container_.read(accountProvider);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  bar_ = new AppBar(QString(), this);
  column->addWidget(bar_);
  ownPacks_ = newBarButton(QStringLiteral("own_packs"), bar_);
  // The user's own packs have a screen only once an area registers one.
  ownPacks_->setVisible(hasRoute<routes::stickers::OwnPacks>(container_));
  connect(ownPacks_, &QToolButton::clicked, this, [this] {
    // The lambda takes the pointer as a parameter and captures nothing: parameters are copied into
    // the coroutine's frame, while captures would die with the temporary lambda at the end of this
    // statement.
    spawn(
        [](QPointer<QWidget> self) -> QCoro::Task<void> {
          auto opening = open(self, routes::stickers::OwnPacks{});
          co_await opening;
        }(this),
        "own sticker packs");
  });
  bar_->addAction(ownPacks_);

  tabs_ = new EvenTabBar(this);
  tabs_->setObjectName(QStringLiteral("tabs"));
  // Added without text; followTexts() below names them, and names them again after a change of
  // language.
  for (int i = 0; i < 3; ++i) tabs_->addTab(QString());
  column->addWidget(tabs_);

  body_ = new QStackedWidget(this);
  spinner_ = addSpinnerPage(body_);
  pages_ = new QStackedWidget(body_);
  body_->addWidget(pages_);
  column->addWidget(body_, 1);

  Clock& clock = *container_.read(clockProvider);
  for (int i = 0; i < 3; ++i) {
    const Tab tab = static_cast<Tab>(i);
    // The list has no parent yet. The layout of the trending column or setParent() gives it one
    // further down, and the model, pictures and delegate are its children.
    auto* list = new SetListView(tab == Mine, nullptr);
    list->setObjectName(tab == Mine       ? QStringLiteral("mine")
                        : tab == Trending ? QStringLiteral("trending")
                                          : QStringLiteral("archived"));
    auto* model = new StickerSetListModel(clock, list);
    list->setModel(model);
    auto* pictures = new StickerPictures(container_, list->viewport(), list);
    list->setItemDelegate(new StickerSetTileDelegate(model, pictures, kStickerSetsImage, list));
    list->onTap = [this, tab](int row, bool onTrailing) { onTap(tab, row, onTrailing); };
    lists_[i] = list;
    models_[i] = model;
    if (tab == Trending) {
      // One scrolling column whose first row is the search field, the sets below it.
      auto* page = new QScrollArea(pages_);
      page->setObjectName(QStringLiteral("trending_column"));
      page->setFrameShape(QFrame::NoFrame);
      // The content follows the width of the page, so the column only ever scrolls up and down.
      page->setWidgetResizable(true);
      page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      page->viewport()->setAutoFillBackground(false);
      auto* content = new QWidget;
      content->setAutoFillBackground(false);
      auto* rows = new QVBoxLayout(content);
      rows->setContentsMargins(0, 0, 0, 0);
      rows->setSpacing(0);
      searchField_ = new QLineEdit(content);
      searchField_->setObjectName(QStringLiteral("search"));
      searchField_->setClearButtonEnabled(true);
      setLook(searchField_, Look::CardField);
      auto* fieldRow = new QVBoxLayout;
      fieldRow->setContentsMargins(16, 12, 16, 8);
      fieldRow->addWidget(searchField_);
      rows->addLayout(fieldRow);
      list->fitsItsRows = true;
      list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      rows->addWidget(list);
      rows->addStretch(1);
      page->setWidget(content);
      // The list is as tall as its rows: the column scrolls them, and the list paints (and
      // fetches the pictures of) only the rows the column shows.
      const auto fit = [this] { fitTrendingList(); };
      // These signals cover the changes of the number of rows and of the layout. A move of rows
      // alone leaves the height as it is and needs no new fit.
      connect(model, &QAbstractItemModel::rowsInserted, list, fit);
      connect(model, &QAbstractItemModel::rowsRemoved, list, fit);
      connect(model, &QAbstractItemModel::modelReset, list, fit);
      connect(model, &QAbstractItemModel::layoutChanged, list, fit);
      // The search starts with the Return key, not with each typed letter.
      connect(searchField_, &QLineEdit::returnPressed, this,
              [this] { spawn(search(searchField_->text()), "sticker set search"); });
      pages_->addWidget(page);
    } else {
      // A stack of the "nothing here" text and the list; refreshLists() picks one by the number of
      // rows. The trending tab has no such stack, so its entry in empty_ stays null.
      auto* stack = new QStackedWidget(pages_);
      empty_[i] = newEmptyText(QStringLiteral("nothing_here"), stack);
      stack->addWidget(empty_[i]);
      list->setParent(stack);
      stack->addWidget(list);
      emptyStacks_[i] = stack;
      pages_->addWidget(stack);
    }
  }
  // Dragging needs both halves: the view made with `movable` starts the drag, and the model has to
  // allow it.
  models_[Mine]->setMovable(true);
  models_[Mine]->onMove = [this](int from, int to) {
    reorder(from, to);
    return true;
  };
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) { pages_->setCurrentIndex(index); });
  body_->setCurrentWidget(spinner_);

  followTexts(this, [this] {
    const Strings strings = stringsOf(this);
    bar_->setTitle(strings.t(u"stickers"));
    ownPacks_->setToolTip(plainToolTip(strings.t(u"sticker_packs_mine")));
    tabs_->setTabText(Mine, strings.t(u"sticker_sets_mine"));
    tabs_->setTabText(Trending, strings.t(u"sticker_sets_trending"));
    tabs_->setTabText(Archived, strings.t(u"sticker_sets_archived"));
    searchField_->setPlaceholderText(strings.t(u"sticker_sets_search"));
    // New texts do not change the height of a row, so a repaint is enough here; the theme handler
    // below lays the rows out again because fonts decide their height.
    for (int i = 0; i < 3; ++i) {
      if (empty_[i] != nullptr) empty_[i]->setText(strings.t(u"nothing_here"));
      static_cast<StickerSetTileDelegate*>(lists_[i]->itemDelegate())->forgetAll();
      lists_[i]->viewport()->update();
    }
  });
  followTheme(this, [this](const Theme& theme) {
    ownPacks_->setIcon(stickers_glyphs::icon(stickers_glyphs::kBrush, onAppBarOf(this), 24));
    searchField_->setFont(theme.font(theme.typography.bodyLarge));
    searchField_->setMinimumHeight(theme.controlHeight);
    // The icon carries the theme's colour and has to be made anew. Its old action is found by name
    // and deleted, otherwise each theme change would add one more icon, and the field's other
    // actions stay untouched. The loop runs over a copy of the list because it removes from the
    // original.
    const QList<QAction*> old = searchField_->actions();
    for (QAction* action : old) {
      if (action->objectName() == u"search_icon") {
        searchField_->removeAction(action);
        delete action;
      }
    }
    QAction* mark = searchField_->addAction(icon(Icon::Search, theme.hint, 20), QLineEdit::LeadingPosition);
    mark->setObjectName(QStringLiteral("search_icon"));
    for (int i = 0; i < 3; ++i) {
      if (empty_[i] != nullptr) empty_[i]->setFont(theme.font(theme.typography.bodyLarge));
      static_cast<StickerSetTileDelegate*>(lists_[i]->itemDelegate())->forgetAll();
      lists_[i]->doItemsLayout();
    }
    // A theme change need not touch the model's rows, so the new row height has to be applied to
    // the list by hand.
    fitTrendingList();
    update();
  });
  spawn(reload(), "sticker sets");
}

StickerSetsScreen::~StickerSetsScreen() = default;

// Five rows of 60 px make a list of 300 px. The empty list is a case of its own, because
// sizeHintForRow(0) answers -1 when there is no row.
void StickerSetsScreen::fitTrendingList() {
  QListView* list = lists_[Trending];
  const int rows = models_[Trending]->rowCount();
  // Rows of one height (the text scale decides it with the picture).
  list->setFixedHeight(rows == 0 ? 0 : rows * list->sizeHintForRow(0));
}

QListView* StickerSetsScreen::list(Tab tab) const { return lists_[tab]; }
StickerSetListModel* StickerSetsScreen::model(Tab tab) const { return models_[tab]; }
// Null for Trending, which has no empty text.
QLabel* StickerSetsScreen::emptyLabel(Tab tab) const { return empty_[tab]; }

// The lists and the trending column do not fill their own background, so the page colour painted
// here shows through them.
void StickerSetsScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), themeOf(this).page);
}

// Asks for the three lists one after the other and shows them together. The account is held by the
// coroutine, so a request can finish after the screen is gone. If a second call raises loadRound_
// from 1 to 2 while the first still waits, the first finds 1 != 2 at its end and drops its lists.
QCoro::Task<void> StickerSetsScreen::reload() {
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::uint64_t round = ++loadRound_;
  auto askingInstalled = guard(this, [&] { return ComposeActions::installedStickerSets(*account); });
  const auto installed = co_await askingInstalled;
  if (!isStillShown(self)) co_return;
  auto askingArchived = guard(this, [&] { return ComposeActions::archivedStickerSets(*account); });
  const auto archived = co_await askingArchived;
  if (!isStillShown(self)) co_return;
  auto askingTrending = guard(this, [&] { return ComposeActions::trendingStickerSets(*account); });
  const auto trending = co_await askingTrending;
  // A later load is under way: its lists are the newer ones.
  if (!isStillShown(self) || round != loadRound_) co_return;
  // A list whose request failed is shown as empty, and the others still appear.
  showLists(installed.value_or(SetInfos{}), archived.value_or(SetInfos{}), trending.value_or(SetInfos{}));
}

// Stores the three lists before the refresh, which reads them all, and only then swaps the spinner
// for the pages. A search result is kept apart in search_ and survives a reload.
void StickerSetsScreen::showLists(SetInfos installed, SetInfos archived, SetInfos trending) {
  installed_ = std::move(installed);
  archived_ = std::move(archived);
  trending_ = std::move(trending);
  loaded_ = true;
  refreshLists();
  body_->setCurrentWidget(pages_);
}

void StickerSetsScreen::refreshLists() {
  models_[Mine]->setRows(rowsOf(installed_.value_or(SetInfos{}), [](const auto&) { return SetTrailing::Menu; }));
  // A search result, even an empty one, goes before the trending list. The expression yields a
  // temporary copy, which the const reference keeps alive until the end of the function.
  const SetInfos& shown = search_ ? *search_ : trending_ ? *trending_ : SetInfos{};
  models_[Trending]->setRows(rowsOf(
      shown, [](const td_api::StickerSetInfo& set) { return inUse(set) ? SetTrailing::Check : SetTrailing::Add; }));
  models_[Archived]->setRows(rowsOf(archived_.value_or(SetInfos{}), [](const auto&) { return SetTrailing::Add; }));
  // Counted on the model after setRows(), because null and repeated sets have been dropped there.
  // Trending is left out, having no empty text to switch to.
  for (const Tab tab : {Mine, Archived}) {
    const bool none = models_[tab]->rowCount() == 0;
    emptyStacks_[tab]->setCurrentWidget(none ? static_cast<QWidget*>(empty_[tab]) : lists_[tab]);
  }
}

// The two flags give the new state: the menu sends false and true to archive, false and false to
// remove, and the "add" button sends true for installed. A null set is ignored. `set` is held by
// value, so it outlives the rows that a reload replaces.
QCoro::Task<void> StickerSetsScreen::setState(SetPtr set, bool installed, bool archived) {
  if (!set) co_return;
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::int64_t id = set->id;
  auto changing = guard(this, [&] { return ComposeActions::setStickerSetState(*account, id, installed, archived); });
  co_await changing;
  // Failed or not: the lists show what TDLib says now.
  if (!isStillShown(self)) co_return;
  auto reloading = reload();
  co_await reloading;
}

// Submitting blank text ends the search and brings the trending list back without a request.
QCoro::Task<void> StickerSetsScreen::search(QString text) {
  QPointer<QWidget> self(this);
  // Raised before the check for blank text, so that clearing also outdates a running search: if
  // the search of round 5 is still waiting when the field is cleared, the round is 6 and the late
  // answer is dropped.
  const std::uint64_t round = ++searchRound_;
  const QString query = text.trimmed();
  if (query.isEmpty()) {
    search_.reset();
    refreshLists();
    co_return;
  }
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::string words = query.toStdString();
  auto searching = guard(this, [&] { return ComposeActions::searchStickerSets(*account, words); });
  const auto found = co_await searching;
  // Only the latest submitted search shows.
  if (!isStillShown(self) || round != searchRound_) co_return;
  // After a failed request `found` holds nothing, so the trending list shows again.
  search_ = found;
  refreshLists();
}

// `to` counts the places after the row was taken out. For A B C D with from = 0 and to = 2,
// erasing leaves B C D and inserting at 2 gives B C A D. The last valid target is therefore size -
// 1, not size. Positions outside the list and a move onto the same place change nothing and send
// nothing.
void StickerSetsScreen::reorder(int from, int to) {
  // The rows as shown: a reload during the drag has replaced them already, so no set that the
  // list holds now is left out of the order sent.
  std::vector<StickerSetRow> rows = models_[Mine]->rows();
  if (from < 0 || from >= static_cast<int>(rows.size()) || to < 0 || to >= static_cast<int>(rows.size()) ||
      from == to) {
    return;
  }
  // Copied before the erase, which would destroy the row.
  StickerSetRow moved = rows[static_cast<std::size_t>(from)];
  rows.erase(rows.begin() + from);
  rows.insert(rows.begin() + to, std::move(moved));
  SetInfos order;
  std::vector<std::int64_t> ids;
  order.reserve(rows.size());
  ids.reserve(rows.size());
  for (const StickerSetRow& row : rows) {
    order.push_back(row.set);
    ids.push_back(row.id);
  }
  // The stored list has to follow the new order too: refreshLists() rebuilds the rows from it, for
  // example after a search, and would otherwise put the set back in its old place.
  installed_ = std::move(order);
  models_[Mine]->setRows(std::move(rows));
  // This function returns before the request is done, so the lambda below owns the account and the
  // ids. The coroutines above can capture by reference because their frames wait along.
  const std::shared_ptr<TelegramAccount> account = account_;
  // Not reloaded afterwards: a failure shows and the moved order stays until the next load.
  spawn(guard(this, [account, ids = std::move(ids)] { return ComposeActions::reorderStickerSets(*account, ids); }),
        "sticker set order");
}

// Passes the screen's own account, so that the sheet works on the same one as the lists. The wait
// lasts until the sheet closes; the lists are then loaded again whether or not the set was changed
// there.
QCoro::Task<void> StickerSetsScreen::openSet(std::int64_t setId) {
  QPointer<QWidget> self(this);
  auto showing = showStickerSetSheet(this, account_, setId);
  co_await showing;
  if (!isStillShown(self)) co_return;
  auto reloading = reload();
  co_await reloading;
}

// The menu is a child of the screen and lives as long as it, unless the caller arranges an earlier
// end as onTap() does. The actions hold the set by value, so it stays valid even if a reload
// replaces the rows while the menu is open.
QMenu* StickerSetsScreen::menuFor(SetPtr set) {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("sticker_set_menu"));
  // Sizes only: the colours stay those of the application's style.
  menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: %1px; }").arg(kStickerSetsMenuRow - 16));
  const Strings strings = stringsOf(this);
  QAction* archive = menu->addAction(strings.t(u"archive"));
  archive->setObjectName(QStringLiteral("archive"));
  connect(archive, &QAction::triggered, this,
          [this, set] { spawn(setState(set, false, true), "archive sticker set"); });
  QAction* remove = menu->addAction(strings.t(u"sticker_set_remove"));
  remove->setObjectName(QStringLiteral("remove"));
  connect(remove, &QAction::triggered, this, [this, set] { spawn(setState(set, false, false), "remove sticker set"); });
  return menu;
}

// A tap on the trailing control acts only for Menu and Add. A tap on a check mark or elsewhere in
// the row falls through to the sheet, and a row without a set does nothing.
void StickerSetsScreen::onTap(Tab tab, int row, bool onTrailing) {
  const SetPtr set = models_[tab]->setAt(row);
  if (!set) return;
  const SetTrailing trailing = models_[tab]->rowAt(row).trailing;
  if (onTrailing && trailing == SetTrailing::Menu) {
    QMenu* popup = menuFor(set);
    // Each tap makes a new menu, so it must delete itself on closing or they would pile up under
    // the screen. popup() returns at once, which rules out deleting it here.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    // The same box that was painted and tapped, so the menu opens at the lower left corner of its
    // button. It is in viewport coordinates, hence the mapping through the viewport and not the
    // list.
    const QRect box =
        StickerSetTileDelegate::trailingBox(lists_[tab]->visualRect(models_[tab]->index(row)), trailing, lists_[tab]);
    popup->popup(lists_[tab]->viewport()->mapToGlobal(box.bottomLeft()));
    return;
  }
  if (onTrailing && trailing == SetTrailing::Add) {
    spawn(setState(set, true), "add sticker set");
    return;
  }
  spawn(openSet(set->id), "sticker set sheet");
}

}  // namespace norvel
