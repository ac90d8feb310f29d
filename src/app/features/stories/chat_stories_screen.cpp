/*
 * Shows a chat's stories in tabs: those on its page, the archived ones for a manager, and its
 * albums, plus a screen for a single album. A load runs as a coroutine, stores its answers and
 * then refreshes the widgets from the stored state; a generation counter discards the answers of
 * an overtaken load. Menu actions send a request and then load again instead of editing the lists
 * in place. Album reordering goes through a sender that keeps one request in flight. After every
 * wait the code checks that the screen is still shown before it touches a member.
 */
#include "app/features/stories/chat_stories_screen.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/features/stickers/sticker_glyphs.h"
#include "app/features/stories/found_stories_screen.h"
#include "app/features/stories/story_grid.h"
#include "app/features/stories/story_menu.h"
#include "app/features/stories/story_statistics_screen.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/even_tab_bar.h"
#include "app/widgets/feedback.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/widget_search.h"
#include "tdlib_ex/td_api.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace norvel {

namespace {

// The limit given with each request for stories. A load asks once per list, starting from 0, and
// requests no further page.
constexpr std::int64_t kPageSize = 100;
// Row height in the reorder sheet. The model reports it as the size hint and the sheet computes
// its own height from it, so both have to use this one value.
constexpr int kOrderRow = 48;
constexpr Icon kPlayGlyph = Icon::PlayCircle;
constexpr Icon kReorderGlyph = Icon::Sort;
constexpr Icon kAlbumGlyph = Icon::PhotoAlbum;
constexpr Icon kDragGlyph = Icon::DragHandle;
constexpr Icon kPinGlyph = Icon::PushPin;
constexpr Icon kPageGlyph = Icon::BookmarkAdd;
constexpr Icon kOffPageGlyph = Icon::BookmarkRemove;
constexpr Icon kChartGlyph = Icon::BarChart;
constexpr Icon kFrontGlyph = Icon::ToTop;

// Turns a failed account lookup into a log line and a null pointer, so a screen can still be
// built. The price is that account_ may be null, which is why the loads and menus test it before
// sending.
std::shared_ptr<TelegramAccount> accountOrLogAbsence(ProviderContainer& container, const char* what) {
  try {
    return container.read(accountProvider);
  } catch (...) {
    debugLog(std::string(what) + " without an account: " + failureText(std::current_exception()));
    return nullptr;
  }
}

QToolButton* barButton(const QString& name, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setAutoRaise(true);
  button->setIconSize(QSize(24, 24));
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

// Plain text keeps an error message or a translated string from being read as markup, and word
// wrap lets a long one fit a narrow page.
QLabel* hintLabel(const QString& name, QWidget* parent) {
  auto* label = new Label(parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setContentsMargins(24, 24, 24, 24);
  setInk(label, Ink::Hint);
  return label;
}

// The answer carries pinned ids as 64-bit numbers while the grid takes a set of 32-bit story ids,
// hence the narrowing. The set also drops the pin order, so code that needs the order must read
// pinnedStoryIds itself.
std::set<std::int32_t> pinSetOf(const std::vector<std::int64_t>& ids) {
  std::set<std::int32_t> pins;
  for (const std::int64_t id : ids) pins.insert(static_cast<std::int32_t>(id));
  return pins;
}

// Takes over a page that has no parent yet. The navigator nearest to `from` is preferred, then the
// root one of its scope; with neither, the page is deleted here because nobody else would own it.
// Callers must not use the page afterwards.
void pushPage(QWidget* from, QWidget* page, const char* what) {
  Navigator* navigator = Navigator::of(from);
  if (navigator == nullptr) {
    if (AppScope* scope = AppScope::of(from)) navigator = scope->rootNavigator();
  }
  if (navigator == nullptr) {
    delete page;
    return;
  }
  spawn(navigator->push(page), what);
}

}  // namespace

// Builds the complete new pin list, since the request that uses it sets all pins at once. A pinned
// story is taken out and the rest keep their order; an unpinned one goes to the front. With {7,
// 5}, toggling 9 gives {9, 7, 5} and toggling 7 gives {5}.
std::vector<std::int64_t> togglePinned(const std::vector<std::int64_t>& pinned, std::int64_t storyId) {
  std::vector<std::int64_t> result;
  if (std::find(pinned.begin(), pinned.end(), storyId) != pinned.end()) {
    std::copy_if(pinned.begin(), pinned.end(), std::back_inserter(result),
                 [storyId](std::int64_t id) { return id != storyId; });
    return result;
  }
  result.push_back(storyId);
  result.insert(result.end(), pinned.begin(), pinned.end());
  return result;
}

// ---- the reorder sheet's list -----------------------------------------------------------------

AlbumOrderModel::AlbumOrderModel(std::vector<StoryAlbumPtr> albums, QObject* parent)
    : QAbstractListModel(parent), albums_(std::move(albums)) {}

// The ids in the order the rows have now, which is the form the reorder request needs.
std::vector<std::int64_t> AlbumOrderModel::ids() const {
  std::vector<std::int64_t> ids;
  ids.reserve(albums_.size());
  for (const StoryAlbumPtr& album : albums_) ids.push_back(album->id);
  return ids;
}

// The list is flat: a valid parent is a row, and rows have no children.
int AlbumOrderModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(albums_.size());
}

QVariant AlbumOrderModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const StoryAlbumPtr& album = albums_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromStdString(album->name);
    // The drag handle is the same icon for every row; reorderAlbums sets it on the model before
    // the sheet is shown.
    case Qt::DecorationRole:
      return handle;
    case Qt::UserRole:
      return QVariant::fromValue<qint64>(album->id);
    case Qt::SizeHintRole:
      return QSize(0, kOrderRow);
    default:
      return {};
  }
}

// The invalid index stands for the space between rows. It alone accepts drops, so a drag can
// change the order but never replace an album.
Qt::ItemFlags AlbumOrderModel::flags(const QModelIndex& index) const {
  // Rows are dragged, never dropped onto: a drop lands between two rows.
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

// Called by the view for a drop. destinationChild counts rows as they were before the move and
// names the row to insert in front of, so it may equal the row count, meaning the end. Returns
// false, with the list untouched, for a range outside the list or a move that changes nothing.
bool AlbumOrderModel::moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                               const QModelIndex& destinationParent, int destinationChild) {
  const int size = rowCount();
  if (sourceParent.isValid() || destinationParent.isValid() || count <= 0 || sourceRow < 0 ||
      sourceRow + count > size || destinationChild < 0 || destinationChild > size) {
    return false;
  }
  // Onto itself or right after itself: nothing moves.
  if (destinationChild >= sourceRow && destinationChild <= sourceRow + count) return false;
  // Must come before albums_ changes, and endMoveRows after it, so that the view and its
  // persistent indexes follow the rows.
  if (!beginMoveRows({}, sourceRow, sourceRow + count - 1, {}, destinationChild)) return false;
  const auto first = albums_.begin() + sourceRow;
  const auto last = first + count;
  // One rotation moves the block in either direction. In A B C D, moving row 3 to 1 rotates B C D
  // so that D leads: A D B C. Moving row 0 to 3 rotates A B C so that B leads: B C A D.
  if (destinationChild < sourceRow) {
    std::rotate(albums_.begin() + destinationChild, first, last);
  } else {
    std::rotate(first, last, albums_.begin() + destinationChild);
  }
  endMoveRows();
  // Runs after endMoveRows, so ids() already gives the new order.
  if (onMoved) catchAll("album order", [this] { onMoved(ids()); });
  return true;
}

AlbumOrderSender::AlbumOrderSender(QWidget* context, std::shared_ptr<TelegramAccount> account, std::int64_t chatId)
    : context_(context), account_(std::move(account)), chatId_(chatId) {}

// The flag is shared with a running sendLoop, which holds its own reference. The loop can
// therefore still read it after this object is gone, and stops there.
AlbumOrderSender::~AlbumOrderSender() { *alive_ = false; }

// Keeps only the newest order. While a request is in flight the running loop picks the new order
// up after its answer; a second loop is never started, so two orders cannot overtake each other.
// Without an account nothing is sent and the sender stays idle.
void AlbumOrderSender::want(std::vector<std::int64_t> ids) {
  wanted_ = std::move(ids);
  if (inFlight_ || !account_) return;
  inFlight_ = true;
  spawn(sendLoop(), "album order");
}

// Runs `then` at once when nothing is being sent, else after the loop's last answer. There is a
// single slot: a second call made while busy replaces the first callback.
void AlbumOrderSender::whenIdle(std::function<void()> then) {
  if (!inFlight_) {
    if (then) then();
    return;
  }
  idle_ = std::move(then);
}

// Sends until the order last sent is also the one last wanted. If B and then C are wanted while A
// is in flight, A is followed by C and B is skipped. A failed request is not repeated: the loop
// compares orders and does not look at the result.
QCoro::Task<void> AlbumOrderSender::sendLoop() {
  const std::shared_ptr<bool> alive = alive_;
  std::shared_ptr<TelegramAccount> account = account_;
  while (true) {
    sent_ = wanted_;
    const td_api::ReorderStoryAlbums request(chatId_, sent_);
    auto sending = guard(context_, [&] { return account->send(request); });
    co_await sending;
    // No member may be read before this check, as the sender may have been destroyed during the
    // wait.
    if (!*alive) co_return;
    if (wanted_ == sent_) break;
  }
  // Cleared before the callback runs, so an order wanted from inside it starts a new loop. The
  // callback is moved out of its slot first and so runs once.
  inFlight_ = false;
  if (auto then = std::exchange(idle_, nullptr)) then();
}

// ---- a story tab ------------------------------------------------------------------------------

StoryTabPage::StoryTabPage(ProviderContainer& container, QString name, QWidget* parent) : QWidget(parent) {
  setObjectName(name);
  stack_ = new QStackedLayout(this);
  spinner_ = new BusySpinner(this);
  stack_->addWidget(spinner_);
  errorBox_ = new QWidget(this);
  auto* column = new QVBoxLayout(errorBox_);
  column->addStretch(1);
  error_ = hintLabel(name + QStringLiteral("Error"), errorBox_);
  column->addWidget(error_);
  retry_ = new QPushButton(errorBox_);
  retry_->setObjectName(name + QStringLiteral("Retry"));
  retry_->setCursor(Qt::PointingHandCursor);
  column->addWidget(retry_, 0, Qt::AlignHCenter);
  column->addStretch(2);
  stack_->addWidget(errorBox_);
  grid_ = new StoryGrid(container, this);
  grid_->setObjectName(name + QStringLiteral("Grid"));
  stack_->addWidget(grid_);
  followTexts(this, [this] { retry_->setText(stringsOf(this).t(u"retry")); });
}

void StoryTabPage::showSpinner() { stack_->setCurrentWidget(spinner_); }

void StoryTabPage::showError(const QString& text) {
  error_->setText(text);
  stack_->setCurrentWidget(errorBox_);
}

// Replaces the grid's content with this answer and brings the grid to the front, whichever of the
// three views was showing. Null entries are dropped, so the grid receives only real stories.
void StoryTabPage::showStories(std::int64_t chatId, const td_api::Stories& stories) {
  std::vector<StoryPtr> list;
  list.reserve(stories.stories.size());
  for (const auto& story : stories.stories) {
    if (story) list.push_back(story);
  }
  grid_->setPinned(pinSetOf(stories.pinnedStoryIds));
  grid_->setStories(chatId, std::move(list));
  stack_->setCurrentWidget(grid_);
}

QString StoryTabPage::state() const {
  if (stack_->currentWidget() == grid_) return QStringLiteral("grid");
  if (stack_->currentWidget() == errorBox_) return QStringLiteral("error");
  return QStringLiteral("spinner");
}

// ---- the chat's stories -----------------------------------------------------------------------

struct ChatStoriesScreen::Fetched {
  StoriesPtr stories;
  QString error;  // the failure's text when the request failed
};

// Builds the widgets, then calls refresh() to put them in their state before any answer, then
// starts the first load. canManage decides whether the archive tab and the menus exist at all, so
// it is fixed for the screen's lifetime.
ChatStoriesScreen::ChatStoriesScreen(ProviderContainer& container, std::int64_t chatId, bool canManage, QWidget* parent)
    : QWidget(parent), container_(container), chatId_(chatId), canManage_(canManage) {
  setObjectName(QStringLiteral("chatStories"));
  account_ = accountOrLogAbsence(container_, "chat stories");
  orderSender_ = std::make_unique<AlbumOrderSender>(this, account_, chatId_);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  bar_ = new AppBar(QString(), this);
  column->addWidget(bar_);
  play_ = barButton(QStringLiteral("stories_active"), bar_);
  connect(play_, &QToolButton::clicked, this,
          [this] { spawn(openChatActiveStories(this, account_, chatId_), "chat active stories"); });
  bar_->addAction(play_);
  reorder_ = barButton(QStringLiteral("pinned_reorder"), bar_);
  reorder_->setVisible(false);
  connect(reorder_, &QToolButton::clicked, this, [this] { spawn(reorderAlbums(), "album reorder"); });
  bar_->addAction(reorder_);

  // The single source for which tab has which index. The tab bar and pages_ are both filled by
  // walking it, which is why a tab's index can be used directly as a page index.
  tabOrder_ = {Tab::Posted};
  if (canManage_) tabOrder_.push_back(Tab::Archive);
  tabOrder_.push_back(Tab::Albums);
  tabs_ = new EvenTabBar(this);
  tabs_->setObjectName(QStringLiteral("tabs"));
  column->addWidget(tabs_);
  pages_ = new QStackedWidget(this);
  column->addWidget(pages_, 1);
  for (const Tab tab : tabOrder_) {
    tabs_->addTab(QString());
    if (tab == Tab::Albums) {
      albumsPage_ = new QWidget(pages_);
      albumsPage_->setObjectName(QStringLiteral("albumsPage"));
      albumsStack_ = new QStackedLayout(albumsPage_);
      albumsEmpty_ = hintLabel(QStringLiteral("albumsEmpty"), albumsPage_);
      // The order matters: refreshAlbums selects index 0, this label, or index 1, the scrolling
      // rows.
      albumsStack_->addWidget(albumsEmpty_);
      auto* scroll = new QScrollArea(albumsPage_);
      scroll->setFrameShape(QFrame::NoFrame);
      scroll->setWidgetResizable(true);
      scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      auto* rows = new QWidget(scroll);
      rows->setObjectName(QStringLiteral("albumRows"));
      albumRows_ = new QVBoxLayout(rows);
      albumRows_->setContentsMargins(0, 4, 0, 4);
      albumRows_->setSpacing(0);
      // The stretch stays last and holds the rows at the top; refreshAlbums inserts each row in
      // front of it.
      albumRows_->addStretch(1);
      scroll->setWidget(rows);
      scroll->viewport()->setAutoFillBackground(false);
      rows->setAutoFillBackground(false);
      albumsStack_->addWidget(scroll);
      pages_->addWidget(albumsPage_);
      continue;
    }
    const bool posted = tab == Tab::Posted;
    auto* page = new StoryTabPage(container_, posted ? QStringLiteral("posted") : QStringLiteral("archive"), pages_);
    if (canManage_) {
      page->grid()->setOnMenu(
          [this, tab](StoryPtr story) { spawn(storyMenu(std::move(story), tab), "story tab menu"); });
    }
    // Retry loads every list again, not just the one of this tab.
    connect(page->retryButton(), &QPushButton::clicked, this, [this] { load(); });
    (posted ? postedPage_ : archivePage_) = page;
    pages_->addWidget(page);
  }
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) { pages_->setCurrentIndex(index); });

  followTexts(this, [this] {
    const Strings strings = stringsOf(this);
    bar_->setTitle(strings.t(u"stories"));
    play_->setToolTip(plainToolTip(strings.t(u"stories_active")));
    reorder_->setToolTip(plainToolTip(strings.t(u"pinned_reorder")));
    for (std::size_t i = 0; i < tabOrder_.size(); ++i) {
      const Tab tab = tabOrder_[i];
      tabs_->setTabText(static_cast<int>(i), strings.t(tab == Tab::Posted    ? u"stories_posted"
                                                       : tab == Tab::Archive ? u"stories_archive"
                                                                             : u"story_albums"));
    }
    albumsEmpty_->setText(strings.t(u"nothing_here"));
  });
  followTheme(this, [this](const Theme&) {
    const QColor ink = onAppBarOf(this);
    play_->setIcon(stickers_glyphs::icon(kPlayGlyph, ink, 24));
    reorder_->setIcon(stickers_glyphs::icon(kReorderGlyph, ink, 24));
  });
  refresh();
  load();
}

StoryTabPage* ChatStoriesScreen::page(Tab tab) const {
  switch (tab) {
    case Tab::Posted:
      return postedPage_;
    case Tab::Archive:
      return archivePage_;
    case Tab::Albums:
      return nullptr;
  }
  return nullptr;
}

// Does nothing for a tab this screen lacks, such as the archive for someone who cannot manage the
// chat. Indexes depend on that too: the albums tab is at 2 for a manager and at 1 otherwise.
void ChatStoriesScreen::showTab(Tab tab) {
  const auto at = std::find(tabOrder_.begin(), tabOrder_.end(), tab);
  if (at != tabOrder_.end()) tabs_->setCurrentIndex(static_cast<int>(at - tabOrder_.begin()));
}

void ChatStoriesScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), themeOf(this).page);
}

// Each call takes a new generation, which makes any load still running stale. The lists on screen
// stay as they are until the new answers are in, so a reload does not flash a spinner.
void ChatStoriesScreen::load() {
  if (!account_) return;
  spawn(loadLists(++generation_), "chat stories load");
}

// Sends one request for stories and turns a TDLib failure into a text for the tab. Other
// exceptions go on to the caller. The failure is also shown at once, even if a later load has
// started by then.
QCoro::Task<ChatStoriesScreen::Fetched> ChatStoriesScreen::fetch(std::shared_ptr<const td_api::TdFunction> request) {
  const QPointer<QWidget> view(this);
  std::shared_ptr<TelegramAccount> account = account_;
  std::exception_ptr failure;
  try {
    auto asking = account->send<td_api::Stories>(*request);
    // Awaited apart from the result's braces: GCC 12 destroys temporaries there twice.
    StoriesPtr answer = co_await asking;
    co_return Fetched{std::move(answer), {}};
  } catch (...) {
    failure = std::current_exception();
  }
  // Shown as guard shows it, and kept for the tab, which offers to try again.
  if (!asTdFailure(failure)) std::rethrow_exception(failure);
  if (!isStillShown(view)) co_return Fetched{};
  showError(view, failure);
  co_return Fetched{nullptr, errorText(view, failure)};
}

// Asks for the posted stories, the archive (managers only) and the albums one after the other, and
// stores nothing before the last answer. The lists on screen thus come from the same load. A story
// list that failed is stored as null with its text, so its tab changes from the old stories to the
// error.
QCoro::Task<void> ChatStoriesScreen::loadLists(std::uint64_t generation) {
  // The coroutine can outlive the screen. The guarded pointer turns null when the widget is
  // destroyed, and the local copies of the account and chat id stay usable without `this`.
  const QPointer<QWidget> self(this);
  std::shared_ptr<TelegramAccount> account = account_;
  const std::int64_t chatId = chatId_;
  auto postedAsking = fetch(std::make_shared<td_api::GetChatPostedToChatPageStories>(chatId, 0, kPageSize));
  const Fetched posted = co_await postedAsking;
  if (!isStillShown(self)) co_return;
  Fetched archived;
  if (canManage_) {
    auto archivedAsking = fetch(std::make_shared<td_api::GetChatArchivedStories>(chatId, 0, kPageSize));
    archived = co_await archivedAsking;
    if (!isStillShown(self)) co_return;
  }
  std::vector<StoryAlbumPtr> albums;
  try {
    auto albumsAsking = account->send(td_api::GetChatStoryAlbums(chatId));
    const auto answer = co_await albumsAsking;
    if (answer) {
      for (const auto& album : answer->albums) {
        if (album) albums.push_back(album);
      }
    }
  } catch (...) {
    // Without albums the tab is empty; the failure is not the user's concern.
    if (!asTdFailure(std::current_exception())) throw;
  }
  // A later load was asked for meanwhile: its answers, not these, fill the screen.
  if (!isStillShown(self) || generation != generation_) co_return;
  posted_ = posted.stories;
  postedError_ = posted.error;
  archived_ = archived.stories;
  archivedError_ = archived.error;
  albums_ = std::move(albums);
  refresh();
}

// Brings every widget in line with the stored state; it sends nothing and can be called at any
// time. Stories take precedence over an error text, and a tab with neither shows the spinner. The
// reorder button needs at least two albums, as one has nothing to trade places with.
void ChatStoriesScreen::refresh() {
  const auto fill = [this](StoryTabPage* page, const StoriesPtr& stories, const QString& error) {
    if (page == nullptr) return;
    if (stories) {
      page->showStories(chatId_, *stories);
    } else if (!error.isEmpty()) {
      page->showError(error);
    } else {
      page->showSpinner();
    }
  };
  fill(postedPage_, posted_, postedError_);
  fill(archivePage_, archived_, archivedError_);
  reorder_->setVisible(canManage_ && albums_.size() >= 2);
  refreshAlbums();
}

void ChatStoriesScreen::refreshAlbums() {
  albumsStack_->setCurrentIndex(albums_.empty() ? 0 : 1);
  // Rows are kept and renamed in place; only a changed count adds or removes rows.
  while (albumRowWidgets_.size() > albums_.size()) {
    delete albumRowWidgets_.back();
    albumRowWidgets_.pop_back();
  }
  const Strings strings = stringsOf(this);
  for (std::size_t i = 0; i < albums_.size(); ++i) {
    if (i == albumRowWidgets_.size()) {
      auto* line = new QWidget;
      auto* row = new QHBoxLayout(line);
      row->setContentsMargins(0, 0, 8, 0);
      row->setSpacing(0);
      auto* title = new SettingsRow(QString(), {}, SettingsRow::Trailing::None, line);
      title->setObjectName(QStringLiteral("album"));
      title->setLeading(kAlbumGlyph, SettingsRow::Tone::Primary);
      title->setTitleElided(true);
      // The handler keeps the position, not the album, because rows are reused between loads. If
      // albums {5, 8} come back as {8, 5}, row 0 opens 8, which is the name it shows by then. The
      // range check covers a list that has become shorter.
      title->setHandler([this, i] {
        if (i < albums_.size()) openAlbum(albums_[i]);
      });
      row->addWidget(title, 1);
      if (canManage_) {
        auto* more = barButton(QStringLiteral("albumMenu"), line);
        more->setIcon(stickers_glyphs::icon(stickers_glyphs::kMoreVert, themeOf(this).hint, 22));
        connect(more, &QToolButton::clicked, this, [this, i] {
          if (i < albums_.size()) spawn(albumMenu(albums_[i]), "album menu");
        });
        row->addWidget(more);
      }
      albumRows_->insertWidget(static_cast<int>(i), line);
      albumRowWidgets_.push_back(line);
    }
    // Runs for new and kept rows alike, so the id property and the title follow the album now at
    // this position.
    QWidget* line = albumRowWidgets_[i];
    line->setProperty("albumId", QVariant::fromValue<qint64>(albums_[i]->id));
    if (auto* title = widgetOfType<SettingsRow>(line, QStringLiteral("album"))) {
      title->setTitle(QString::fromStdString(albums_[i]->name));
    }
  }
}

// Offers only what the story's own flags allow, carries out the choice, and loads again whether or
// not the request succeeded, so the tabs show what the server holds.
QCoro::Task<void> ChatStoriesScreen::storyMenu(StoryPtr story, Tab) {
  if (!canManage_ || !story || !account_) co_return;
  const QPointer<QWidget> self(this);
  // The pinned stories are those of the posted tab, whichever tab the story was pressed in:
  // TDLib names them only for the posted list.
  std::vector<std::int64_t> pins;
  if (posted_) pins = posted_->pinnedStoryIds;
  std::vector<StorySheetEntry> entries;
  if (story->isPostedToChatPage) {
    const bool pinned = std::find(pins.begin(), pins.end(), story->id) != pins.end();
    entries.push_back({.value = "pin", .key = pinned ? "unpin" : "pin", .icon = kPinGlyph});
  }
  if (story->canToggleIsPostedToChatPage) {
    entries.push_back({.value = "profile",
                       .key = story->isPostedToChatPage ? "story_unpin_profile" : "story_pin_profile",
                       .icon = story->isPostedToChatPage ? kOffPageGlyph : kPageGlyph});
  }
  if (story->canBeAddedToAlbum) entries.push_back({.value = "album", .key = "story_add_album", .icon = kAlbumGlyph});
  if (story->canGetStatistics) entries.push_back({.value = "stats", .key = "statistics", .icon = kChartGlyph});
  auto picking = pickStorySheetEntry(this, QStringLiteral("storyTabMenu"), std::move(entries));
  const std::optional<QString> chosen = co_await picking;
  if (!chosen || !isStillShown(self)) co_return;
  // Opening the statistics changes nothing, so this choice returns before the reload below.
  if (*chosen == u"stats") {
    spawn(openStoryStatistics(this, story), "story statistics");
    co_return;
  }
  if (*chosen == u"pin") {
    auto pinning = setPinned(story);
    co_await pinning;
  } else if (*chosen == u"profile") {
    // Sent to the chat that posted the story, taken from the story itself, with the opposite of
    // its present state.
    const td_api::ToggleStoryIsPostedToChatPage request(story->posterChatId, story->id, !story->isPostedToChatPage);
    std::shared_ptr<TelegramAccount> account = account_;
    auto toggling = guard(this, [&] { return account->send(request); });
    co_await toggling;
  } else if (*chosen == u"album") {
    auto adding = addToAlbum(story);
    co_await adding;
  }
  if (isStillShown(self)) load();
}

// Toggles the story's pin by sending the whole list of pins. It uses the loaded posted list if
// there is one, else asks for it first and gives up if that brings no answer. The reload is left
// to storyMenu.
QCoro::Task<void> ChatStoriesScreen::setPinned(StoryPtr story) {
  const QPointer<QWidget> self(this);
  std::shared_ptr<TelegramAccount> account = account_;
  StoriesPtr posted = posted_;
  if (!posted) {
    // Without the posted list its pins are unknown: setting only this story would unpin the rest.
    const td_api::GetChatPostedToChatPageStories request(chatId_, 0, kPageSize);
    auto asking = guard(this, [&] { return account->send(request); });
    const auto answer = co_await asking;
    if (!answer || !*answer || !isStillShown(self)) co_return;
    posted = *answer;
  }
  const td_api::SetChatPinnedStories request(chatId_, togglePinned(posted->pinnedStoryIds, story->id));
  auto pinning = guard(this, [&] { return account->send(request); });
  co_await pinning;
}

// Lets the user pick an existing album or a new one for the story. The albums come from the last
// load; the reload afterwards is done by storyMenu.
QCoro::Task<void> ChatStoriesScreen::addToAlbum(StoryPtr story) {
  if (!story || !account_) co_return;
  const QPointer<QWidget> self(this);
  std::vector<StorySheetEntry> entries;
  entries.push_back({.value = "new", .key = "story_album_new", .icon = stickers_glyphs::kAdd});
  // An album's entry carries its id as decimal text, read back with toLongLong below. The value
  // "new" can never equal such a number.
  for (const StoryAlbumPtr& album : albums_) {
    entries.push_back(
        {.value = QString::number(album->id), .icon = kAlbumGlyph, .text = QString::fromStdString(album->name)});
  }
  auto picking = pickStorySheetEntry(this, QStringLiteral("albumChoice"), std::move(entries));
  const std::optional<QString> chosen = co_await picking;
  if (!chosen || !isStillShown(self)) co_return;
  std::shared_ptr<TelegramAccount> account = account_;
  const std::vector<std::int64_t> ids{story->id};
  if (*chosen != u"new") {
    const td_api::AddStoryAlbumStories request(chatId_, chosen->toLongLong(), ids);
    auto adding = guard(this, [&] { return account->send(request); });
    co_await adding;
    co_return;
  }
  const Strings strings = stringsOf(this);
  auto prompting = promptText(this, strings.t(u"story_album_name"), strings.t(u"story_album_new"));
  const std::optional<QString> name = co_await prompting;
  // A cancelled prompt and a name of spaces only both end here, without a request.
  if (!name || name->trimmed().isEmpty() || !isStillShown(self)) co_return;
  // The new album is created with the story already in it, so no second request is needed to add
  // it.
  const td_api::CreateStoryAlbum request(chatId_, name->trimmed().toStdString(), ids);
  auto creating = guard(this, [&] { return account->send(request); });
  co_await creating;
}

QCoro::Task<void> ChatStoriesScreen::albumMenu(StoryAlbumPtr album) {
  if (!canManage_ || !album) co_return;
  const QPointer<QWidget> self(this);
  auto picking = pickStorySheetEntry(this, QStringLiteral("albumMenu"),
                                     {{.value = "rename", .key = "rename", .icon = Icon::Edit},
                                      {.value = "delete", .key = "delete", .icon = Icon::Delete, .destructive = true}});
  const std::optional<QString> chosen = co_await picking;
  if (!chosen || !isStillShown(self)) co_return;
  if (*chosen == u"rename") {
    auto renaming = renameAlbum(album);
    // The rename and delete steps load again themselves, and only once their request was sent; a
    // cancelled prompt leaves the lists alone.
    co_await renaming;
  } else {
    auto deleting = deleteAlbum(album);
    co_await deleting;
  }
}

// The prompt starts with the current name. Like a new album's name, the answer is trimmed, and a
// blank one changes nothing.
QCoro::Task<void> ChatStoriesScreen::renameAlbum(StoryAlbumPtr album) {
  if (!album || !account_) co_return;
  const QPointer<QWidget> self(this);
  const Strings strings = stringsOf(this);
  auto prompting = promptText(this, strings.t(u"story_album_name"), strings.t(u"rename"),
                              PromptOptions{.initial = QString::fromStdString(album->name)});
  const std::optional<QString> name = co_await prompting;
  if (!name || name->trimmed().isEmpty() || !isStillShown(self)) co_return;
  std::shared_ptr<TelegramAccount> account = account_;
  const td_api::SetStoryAlbumName request(chatId_, album->id, name->trimmed().toStdString());
  auto renaming = guard(this, [&] { return account->send(request); });
  co_await renaming;
  if (isStillShown(self)) load();
}

// Asks first, with the album's name as the message, so the user sees which album is about to go.
QCoro::Task<void> ChatStoriesScreen::deleteAlbum(StoryAlbumPtr album) {
  if (!album || !account_) co_return;
  const QPointer<QWidget> self(this);
  auto confirming = confirm(this, stringsOf(this).t(u"delete"),
                            ConfirmOptions{.message = QString::fromStdString(album->name), .destructive = true});
  const bool confirmed = co_await confirming;
  if (!confirmed || !isStillShown(self)) co_return;
  std::shared_ptr<TelegramAccount> account = account_;
  const td_api::DeleteStoryAlbum request(chatId_, album->id);
  auto deleting = guard(this, [&] { return account->send(request); });
  co_await deleting;
  if (isStillShown(self)) load();
}

// Shows the albums in a bottom sheet to be dragged into order. Each drop is handed to the order
// sender right away, so closing the sheet neither confirms nor cancels anything.
QCoro::Task<void> ChatStoriesScreen::reorderAlbums() {
  if (!canManage_ || albums_.size() < 2) co_return;
  const QPointer<QWidget> self(this);
  auto* sheet = new QWidget;
  sheet->setObjectName(QStringLiteral("albumOrderSheet"));
  auto* column = new QVBoxLayout(sheet);
  // A long name ends in its ellipsis clear of the sheet's edge.
  column->setContentsMargins(8, 4, 16, 12);
  auto* list = new QListView(sheet);
  list->setObjectName(QStringLiteral("albumOrder"));
  // The model works on its own copy of the albums, so a load that finishes while the sheet is open
  // does not move rows under the user's finger. The list owns the model.
  auto* model = new AlbumOrderModel(albums_, list);
  list->setModel(model);
  list->setFrameShape(QFrame::NoFrame);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setUniformItemSizes(true);
  list->setTextElideMode(Qt::ElideRight);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setDragEnabled(true);
  list->setAcceptDrops(true);
  list->setDropIndicatorShown(true);
  list->setDragDropMode(QAbstractItemView::InternalMove);
  list->setDefaultDropAction(Qt::MoveAction);
  list->setDragDropOverwriteMode(false);
  list->setIconSize(QSize(24, 24));
  list->viewport()->setAutoFillBackground(false);
  // On the sheet's own colour, not the page's that lists get.
  list->setStyleSheet(QStringLiteral("QListView#albumOrder { background: transparent; }"));
  model->handle = stickers_glyphs::icon(kDragGlyph, themeOf(this).hint, 24);
  // As high as its rows, up to 70 % of the window.
  const int windowHeight = window() != nullptr ? window()->height() : 800;
  // Five albums need 5 * 48 + 4 = 244 pixels. In a window 600 high the limit is 420, so nine
  // albums (436) are cut to 420 and the list scrolls.
  list->setFixedHeight(std::min(model->rowCount() * kOrderRow + 4, windowHeight * 7 / 10));
  column->addWidget(list);
  // The sender belongs to the screen, not to the sheet, so an order still in flight when the sheet
  // closes is sent to its end.
  AlbumOrderSender* sender = orderSender_.get();
  model->onMoved = [sender](std::vector<std::int64_t> ids) { sender->want(std::move(ids)); };
  auto showing = showBottomSheet<int>(this, sheet);
  co_await showing;
  if (!isStillShown(self)) co_return;
  // The reload waits for the last order to be answered, or it could show the one before it.
  orderSender_->whenIdle([this, self] {
    if (isStillShown(self)) load();
  });
}

// The new page gets the album as it was loaded here, together with the same right to manage it.
void ChatStoriesScreen::openAlbum(StoryAlbumPtr album) {
  if (!album) return;
  pushPage(this, new AlbumScreen(container_, chatId_, std::move(album), canManage_), "album screen");
}

// ---- one album --------------------------------------------------------------------------------

AlbumScreen::AlbumScreen(ProviderContainer& container, std::int64_t chatId, StoryAlbumPtr album, bool canManage,
                         QWidget* parent)
    : QWidget(parent), container_(container), chatId_(chatId), album_(std::move(album)), canManage_(canManage) {
  setObjectName(QStringLiteral("albumScreen"));
  account_ = accountOrLogAbsence(container_, "story album");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  bar_ = new AppBar(album_ ? QString::fromStdString(album_->name) : QString(), this);
  // Album names are free text; without this a name that looks like markup would be rendered as
  // such.
  bar_->titleLabel()->setTextFormat(Qt::PlainText);
  column->addWidget(bar_);
  auto* body = new QWidget(this);
  stack_ = new QStackedLayout(body);
  spinner_ = new BusySpinner(body);
  stack_->addWidget(spinner_);
  grid_ = new StoryGrid(container_, body);
  grid_->setObjectName(QStringLiteral("albumGrid"));
  stack_->addWidget(grid_);
  column->addWidget(body, 1);
  if (canManage_) grid_->setOnMenu([this](StoryPtr story) { spawn(storyMenu(std::move(story)), "album story menu"); });
  load();
}

void AlbumScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), themeOf(this).page);
}

// Without an account or an album there is nothing to ask for, so the empty grid replaces the
// spinner. Otherwise the new generation makes an earlier load's answer stale.
void AlbumScreen::load() {
  if (!account_ || !album_) {
    loading_ = false;
    stack_->setCurrentWidget(grid_);
    return;
  }
  spawn(loadStories(++generation_), "story album load");
}

// Fills the grid from one request. The generation check comes before stories_ is cleared, so an
// overtaken answer leaves the newer content alone. If the request brought no answer, the list
// stays empty and the grid appears with nothing in it.
QCoro::Task<void> AlbumScreen::loadStories(std::uint64_t generation) {
  const QPointer<QWidget> self(this);
  std::shared_ptr<TelegramAccount> account = account_;
  const td_api::GetStoryAlbumStories request(chatId_, album_->id, 0, kPageSize);
  auto asking = guard(this, [&] { return account->send(request); });
  const auto answer = co_await asking;
  if (!isStillShown(self) || generation != generation_) co_return;
  stories_.clear();
  if (answer && *answer) {
    for (const auto& story : (*answer)->stories) {
      if (story) stories_.push_back(story);
    }
  }
  loading_ = false;
  grid_->setStories(chatId_, stories_);
  stack_->setCurrentWidget(grid_);
}

// Moving a story to the front happens at once, while removing it asks for confirmation first.
// After a removal the album is loaded again even if the request failed.
QCoro::Task<void> AlbumScreen::storyMenu(StoryPtr story) {
  if (!canManage_ || !story || !account_) co_return;
  const QPointer<QWidget> self(this);
  auto picking = pickStorySheetEntry(
      this, QStringLiteral("albumStoryMenu"),
      {{.value = "first", .key = "story_album_first", .icon = kFrontGlyph},
       {.value = "remove", .key = "story_album_remove", .icon = Icon::Delete, .destructive = true}});
  const std::optional<QString> chosen = co_await picking;
  if (!chosen || !isStillShown(self)) co_return;
  if (*chosen == u"first") {
    auto moving = moveFirst(story);
    co_await moving;
    co_return;
  }
  auto confirming = confirm(this, stringsOf(this).t(u"story_album_remove"), ConfirmOptions{.destructive = true});
  const bool confirmed = co_await confirming;
  if (!confirmed || !isStillShown(self)) co_return;
  std::shared_ptr<TelegramAccount> account = account_;
  const td_api::RemoveStoryAlbumStories request(chatId_, album_->id, {story->id});
  auto removing = guard(this, [&] { return account->send(request); });
  co_await removing;
  if (isStillShown(self)) load();
}

// Names only the one story to be placed first; the others are not listed and keep their order
// behind it. Unlike the removal, it loads again only when the request succeeded, since a failed
// move leaves the order as shown.
QCoro::Task<void> AlbumScreen::moveFirst(StoryPtr story) {
  const QPointer<QWidget> self(this);
  std::shared_ptr<TelegramAccount> account = account_;
  const td_api::ReorderStoryAlbumStories request(chatId_, album_->id, {story->id});
  auto moving = guard(this, [&] { return account->send(request); });
  const auto done = co_await moving;
  if (done && isStillShown(self)) load();
}

// The entry point for other screens. The container comes from the scope around `from`; with no
// scope no page is built and the call has no effect.
void openChatStories(QWidget* from, std::int64_t chatId, bool canManage) {
  AppScope* scope = AppScope::of(from);
  if (scope == nullptr) return;
  pushPage(from, new ChatStoriesScreen(scope->container(), chatId, canManage), "chat stories");
}

}  // namespace norvel
