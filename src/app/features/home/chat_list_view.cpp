#include "app/features/home/chat_list_view.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/home/album_thumbnails.h"
#include "app/features/home/archive_screen.h"
#include "app/features/home/chat_list_model.h"
#include "app/features/home/chat_tile_delegate.h"
#include "app/features/home/home_destinations.h"
#include "app/features/home/open_chat.h"
#include "app/features/home/tile_content.h"
#include "app/routes/home.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/chat_list_keys.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/destinations.h"
#include "app/widgets/icons.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "tdlib_ex/td_api.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <vector>

namespace norvel {

namespace {


// The rows, with the 8 px of room below the last one. Its rows are all one height: rows that
// only moved leave every row's place as it was, so the pass that places each of the model's
// rows runs only when rows came or went, the model reset or reordered in one layoutChanged,
// the delegate's sizes changed or the viewport took another size.
class RowList final : public QListView {
 public:
  explicit RowList(QWidget* parent) : QListView(parent) { setViewportMargins(0, 0, 0, 8); }

  void setModel(QAbstractItemModel* model) override {
    for (const QMetaObject::Connection& watch : watches_) QObject::disconnect(watch);
    watches_.clear();
    stale_ = true;
    QListView::setModel(model);
    if (model == nullptr) return;
    auto stale = [this] { stale_ = true; };
    watches_ = {QObject::connect(model, &QAbstractItemModel::rowsInserted, this, stale),
                QObject::connect(model, &QAbstractItemModel::rowsRemoved, this, stale),
                QObject::connect(model, &QAbstractItemModel::modelReset, this, stale),
                QObject::connect(model, &QAbstractItemModel::layoutChanged, this, stale)};
  }
  void setItemDelegate(QAbstractItemDelegate* delegate) {
    QObject::disconnect(sizes_);
    stale_ = true;
    QListView::setItemDelegate(delegate);
    if (delegate != nullptr)
      sizes_ = QObject::connect(delegate, &QAbstractItemDelegate::sizeHintChanged, this, [this] { stale_ = true; });
  }

  void doItemsLayout() override {
    const int rows = model() != nullptr ? model()->rowCount(rootIndex()) : 0;
    if (!stale_ && rows == laidRows_ && viewport()->size() == laidSize_) {
      QAbstractItemView::doItemsLayout();
      return;
    }
    stale_ = false;
    laidRows_ = rows;
    laidSize_ = viewport()->size();
    QListView::doItemsLayout();
  }

 protected:
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) stale_ = true;
    QListView::changeEvent(event);
  }

 private:
  bool stale_ = true;
  int laidRows_ = -1;
  QSize laidSize_;
  std::vector<QMetaObject::Connection> watches_;
  QMetaObject::Connection sizes_;
};

// Only the one flag the rows read, so other settings changes repaint nothing.
const Provider<bool> avatarOpensProfileFlag("avatarOpensProfileFlag",
                                            [](Ref& ref) { return ref.watch(settingsProvider).avatarOpensProfile; });

// The views shown above the main list, in order, each made by the area that registers it: the
// stories bar, the unconfirmed-session banner, the suggested-action banner and the
// terms-of-service watcher; nothing for one nobody registered.
template <typename... Routes>
void addBanners(ProviderContainer& container, QWidget* parent, QVBoxLayout* column) {
  const auto add = [&](QWidget* view) {
    if (view == nullptr) return;
    view->setParent(parent);
    column->addWidget(view);
  };
  (add(makePage(container, parent, Routes{})), ...);
}

}  // namespace

ChatListView::ChatListView(ProviderContainer& container, QString listKey, bool showArchiveRow, QWidget* parent)
    : QWidget(parent), container_(container), listKey_(std::move(listKey)), showArchiveRow_(showArchiveRow) {
  setObjectName(QStringLiteral("chat_list:") + listKey_);
  Clock* clock = container_.read(clockProvider);
  model_ = new ChatListModel(container_, *clock, listKey_, showArchiveRow_, this);
  delegate_ = new ChatTileDelegate(container_, model_, this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (listKey_ == u"main") {
    addBanners<routes::home::StoriesBar, routes::home::UnconfirmedSessionBanner, routes::home::SuggestedActionBanner,
               routes::home::TermsOfServiceWatcher>(container_, this, column);
  }
  auto* body = new QWidget(this);
  stack_ = new QStackedLayout(body);
  auto* rows = new RowList(body);
  list_ = rows;
  list_->setObjectName(QStringLiteral("chat_rows"));
  list_->setModel(model_);
  rows->setItemDelegate(delegate_);
  delegate_->setView(list_);
  list_->setUniformItemSizes(true);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setMouseTracking(true);
  list_->viewport()->setAutoFillBackground(false);
  list_->setAutoFillBackground(false);
  list_->verticalScrollBar()->setSingleStep(kRowHeight / 2);
  spinner_ = new BusySpinner(body);
  body_ = body;
  stack_->addWidget(list_);
  stack_->addWidget(spinner_);
  column->addWidget(body, 1);

  // Taps, long presses and the menu: the viewport's mouse events, the list's context menu
  // (a right click or the menu key) and its keys.
  list_->viewport()->installEventFilter(this);
  list_->installEventFilter(this);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QModelIndex index = list_->indexAt(at);
    if (!index.isValid()) index = list_->currentIndex();
    if (index.isValid()) openMenu(index.row());
  });
  model_->setAccessibleText([this](const ChatRow& row) { return accessibleTextOf(row); });
  QObject::connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    failed_ = false;  // a scroll asks again after a failed page
    cancelPress();
    delegate_->albums().scrolled();
    checkFill();
  });
  QObject::connect(list_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { checkFill(); });
  QObject::connect(model_, &ListModelBase::rebuilt, this, [this] {
    // A chat action or a user's name changes no row value; the visible rows repaint.
    list_->viewport()->update();
    updateShown();
    checkFill();
  });
  // A failed page of a list that shows nothing is asked again once the connection is back.
  watches_.push_back(container_.listen(
      connectionStateProvider, [this](const auto&, const std::shared_ptr<const td_api::ConnectionState>& state) {
        if (state && state->getConstructor() == td_api::ConnectionStateReady::kTypeName) {
          failed_ = false;
          checkFill();
        }
      }));
  // Names, presence and story rings are read at paint time: a change only repaints.
  auto repaint = [this](const auto&, const auto&) { list_->viewport()->update(); };
  watches_.push_back(container_.listen(usersRevisionProvider, repaint));
  watches_.push_back(container_.listen(storyFeedProvider, repaint));
  watches_.push_back(container_.listen(avatarOpensProfileFlag, repaint));
  updateShown();
}

ChatListView::~ChatListView() {
  list_->viewport()->removeEventFilter(this);
  list_->removeEventFilter(this);
}

ChatListView::Shown ChatListView::shown() const {
  if (stack_->currentWidget() == spinner_) return Shown::Spinner;
  if (stack_->currentWidget() == empty_) return Shown::Empty;
  return Shown::Rows;
}

void ChatListView::rebuildEmptyState() {
  // Made with the texts of the window it shows in, and anew when the language changes.
  if (empty_ != nullptr) {
    stack_->removeWidget(empty_);
    empty_->deleteLater();
  }
  const Strings strings = stringsOf(this);
  empty_ = new EmptyState(Icon::Forum, strings.t(u"no_chats"), strings.t(u"no_chats_hint"), nullptr, body_);
  stack_->addWidget(empty_);
}

void ChatListView::updateShown() {
  QWidget* want = list_;
  if (model_->isEmpty()) {
    if (listFullyLoaded()) {
      if (empty_ == nullptr) rebuildEmptyState();
      want = empty_;
    } else {
      want = spinner_;
    }
  }
  if (stack_->currentWidget() != want) stack_->setCurrentWidget(want);
}

bool ChatListView::listFullyLoaded() const {
  try {
    const std::shared_ptr<TelegramAccount> account = container_.read(accountProvider);
    return account->isListFullyLoaded(*chatListFromKey(listKey_.toStdString()));
  } catch (...) {
    return false;
  }
}

int ChatListView::remainingBelow() const {
  // From the rows themselves, all of one height: the view lays out later than the model
  // changes, and its scroll range would still tell of the rows before the page.
  const long long content = static_cast<long long>(model_->rowCount()) * kRowHeight;
  const long long shownTo = list_->verticalScrollBar()->value() + list_->viewport()->height();
  return static_cast<int>(std::clamp<long long>(content - shownTo, 0, std::numeric_limits<int>::max()));
}

void ChatListView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (firstFrameDone_) return;
  firstFrameDone_ = true;
  if (AppScope* scope = AppScope::of(this)) {
    QObject::connect(scope, &AppScope::stringsChanged, list_, [this] { list_->viewport()->update(); });
    QObject::connect(scope, &AppScope::stringsChanged, this, [this] {
      if (empty_ == nullptr) return;
      const bool showing = stack_->currentWidget() == empty_;
      rebuildEmptyState();
      if (showing) stack_->setCurrentWidget(empty_);
    });
  }
  updateShown();
  prepareChatOpen(this);
  // After the first frame: the rows that are there paint before the first request goes out.
  QTimer::singleShot(0, this, [this] {
    loadMore();
    if (showArchiveRow_) loadArchiveHead();
  });
}

void ChatListView::loadArchiveHead() {
  // TDLib tells the archived chats' places only once the archive list is asked for, so
  // without a page of it the archive row would stay away on a fresh start. One page is
  // enough for the row; the archive page itself pages the rest.
  try {
    const std::shared_ptr<TelegramAccount> account = container_.read(accountProvider);
    if (account->isListFullyLoaded(*td_api::ChatListArchive::instance())) return;
    if (!container_.read(chatListProvider(QStringLiteral("archive"))).empty()) return;
    spawn(guarded(this, loadArchivePage(account)), "load archived chats");
  } catch (...) {
    // No ready account: the row stays away.
  }
}

QCoro::Task<void> ChatListView::loadArchivePage(std::shared_ptr<TelegramAccount> account) {
  try {
    auto page = account->loadChats(td_api::ChatListArchive::instance(), kPageSize);
    co_await page;
  } catch (const TdException& error) {
    debugLog("loadChats failed: " + error.toString());
  }
}

void ChatListView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (firstFrameDone_) checkFill();
}

void ChatListView::checkFill() {
  if (!firstFrameDone_ || loading_ || failed_) return;
  // Rows hidden behind another tab still page: the list keeps its state while away.
  if (remainingBelow() >= kLoadAhead && !model_->isEmpty()) return;
  if (model_->rebuildPending()) return;  // the next rebuild checks again with the rows in place
  loadMore();
}

void ChatListView::loadMore() {
  if (loading_ || listFullyLoaded()) return;
  spawn(guarded(this, loadPage()), "load chats");
}

QCoro::Task<void> ChatListView::loadPage() {
  std::shared_ptr<TelegramAccount> account;
  try {
    account = container_.read(accountProvider);
  } catch (...) {
    co_return;  // no ready account: nothing to page
  }
  loading_ = true;
  bool failed = false;
  // The page may come after the view is gone (the tabs changed meanwhile).
  QPointer<ChatListView> self(this);
  try {
    auto page = account->loadChats(chatListFromKey(listKey_.toStdString()), kPageSize);
    co_await page;
  } catch (const TdException& error) {
    debugLog("loadChats failed: " + error.toString());
    failed = true;
  } catch (...) {
    if (self) loading_ = false;
    throw;
  }
  if (!self) co_return;
  loading_ = false;
  failed_ = failed;
  // The chats of the page reach the rows with the next rebuild, which checks again; a page
  // that changed no row (a type tab whose page matched nothing) checks here.
  model_->requestRebuild();
}

bool ChatListView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && list_->currentIndex().isValid()) {
      onRowClicked(list_->currentIndex().row());
      return true;
    }
    return false;
  }
  if (watched != list_->viewport()) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      cancelPress();
      if (mouse->button() != Qt::LeftButton) return false;
      const QModelIndex index = list_->indexAt(mouse->position().toPoint());
      if (!index.isValid()) return false;
      pressRow_ = index.row();
      pressAt_ = mouse->position().toPoint();
      longPressed_ = false;
      delegate_->setPressed(model_->rowAt(pressRow_).id);
      Clock* clock = container_.read(clockProvider);
      pressTimer_ = clock->singleShot(kLongPress, this, [this] {
        pressTimer_.reset();
        if (pressRow_ < 0) return;
        longPressed_ = true;
        const int row = pressRow_;
        delegate_->setPressed(ChatId());
        openMenu(row);
      });
      return false;
    }
    case QEvent::MouseMove: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (pressRow_ >= 0 &&
          (mouse->position().toPoint() - pressAt_).manhattanLength() > QApplication::startDragDistance()) {
        cancelPress();
      }
      return false;
    }
    case QEvent::MouseButtonRelease: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) return false;
      const int row = pressRow_;
      const bool wasLong = longPressed_;
      cancelPress();
      longPressed_ = false;
      if (wasLong || row < 0) return false;  // a long press opened the menu; letting go does nothing more
      const QModelIndex index = list_->indexAt(mouse->position().toPoint());
      if (!index.isValid() || index.row() != row) return false;
      const QRectF avatar = ChatTileDelegate::avatarRect(list_->visualRect(index));
      const ChatRow& chatRow = model_->rowAt(row);
      if (chatRow.chat && avatar.contains(mouse->position()) && avatarOpensProfile()) {
        openProfile(chatRow.id);
      } else {
        onRowClicked(row);
      }
      return false;
    }
    case QEvent::Leave:
      cancelPress();
      return false;
    default:
      return false;
  }
}

bool ChatListView::avatarOpensProfile() const {
  try {
    return container_.read(avatarOpensProfileFlag);
  } catch (...) {
    return false;  // no settings record: the avatar is part of the row
  }
}

void ChatListView::cancelPress() {
  pressTimer_.reset();
  pressRow_ = -1;
  delegate_->setPressed(ChatId());
}

void ChatListView::openMenu(int row) {
  if (row < 0 || row >= model_->rowCount()) return;
  const ChatRow& chatRow = model_->rowAt(row);
  if (!chatRow.chat) return;  // the archive row has no menu
  spawn(open(this, routes::home::ChatActions{chatRow.id, listKey_}), "chat actions");
}

void ChatListView::openProfile(ChatId chatId) { spawn(open(this, routes::home::ChatInfo{chatId}), "chat profile"); }

QString ChatListView::accessibleTextOf(const ChatRow& row) const {
  if (!row.chat) return stringsOf(this).t(u"archive");
  try {
    const std::shared_ptr<TelegramAccount> account = container_.read(accountProvider);
    const auto list = chatListFromKey(listKey_.toStdString());
    TileContext context;
    context.list = list.get();
    return tileContent(*row.chat, *account, stringsOf(this), account->clock(), context).accessibleText;
  } catch (...) {
    return QString::fromStdString(row.chat->title);
  }
}

void ChatListView::onRowClicked(int row) {
  if (row < 0 || row >= model_->rowCount()) return;
  const ChatRow& chatRow = model_->rowAt(row);
  if (chatRow.id == ChatListModel::kArchiveRowId) {
    Navigator* navigator = Navigator::of(this);
    if (navigator == nullptr) return;
    spawn(
        [](QPointer<Navigator> nav, QWidget* page) -> QCoro::Task<void> {
          if (nav == nullptr) {
            delete page;
            co_return;
          }
          auto shown = nav->push(page);
          co_await shown;
        }(navigator, new ArchiveScreen(container_)),
        "open archive");
    return;
  }
  openChat(this, chatRow.id);
}

}  // namespace norvel

#include "moc_chat_list_view.cpp"
