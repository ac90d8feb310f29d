#pragma once

#include "app/features/stories/story_types.h"
#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"
#include "tdlib_ex/td_object.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QIcon>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QStackedLayout;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QVBoxLayout;

namespace norvel {

class AppBar;
class StoryGrid;
class TelegramAccount;

using StoriesPtr = std::shared_ptr<const td_api::Stories>;
using StoryAlbumPtr = std::shared_ptr<const td_api::StoryAlbum>;

// The pinned list after pinning `storyId` (first, before the others in their order) or, when it
// is among `pinned`, after unpinning it (the others keep their order).
std::vector<std::int64_t> togglePinned(const std::vector<std::int64_t>& pinned, std::int64_t storyId);

// The albums of the reorder sheet: one row per album (its name, a drag handle), moved by the
// list's internal drag and drop. Each move says so through `onMoved` with the new order.
class AlbumOrderModel final : public QAbstractListModel {
 public:
  explicit AlbumOrderModel(std::vector<StoryAlbumPtr> albums, QObject* parent = nullptr);

  std::vector<std::int64_t> ids() const;
  std::function<void(std::vector<std::int64_t>)> onMoved;
  QIcon handle;  // the drag handle before each name

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
  bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count, const QModelIndex& destinationParent,
                int destinationChild) override;

 private:
  std::vector<StoryAlbumPtr> albums_;
};

// Sends the order of a chat's albums, one ReorderStoryAlbums at a time: TDLib does not promise
// to apply separate requests in the order they were sent, so an order wanted while one is on its
// way waits for its answer and then goes out alone, the last wanted one. `whenIdle` runs once
// nothing is on its way (at once when nothing is). UI thread only.
class AlbumOrderSender {
 public:
  AlbumOrderSender(QWidget* context, std::shared_ptr<TelegramAccount> account, std::int64_t chatId);
  ~AlbumOrderSender();
  AlbumOrderSender(const AlbumOrderSender&) = delete;
  AlbumOrderSender& operator=(const AlbumOrderSender&) = delete;

  void want(std::vector<std::int64_t> ids);
  void whenIdle(std::function<void()> then);
  bool busy() const { return inFlight_; }

 private:
  QCoro::Task<void> sendLoop();

  QWidget* context_;
  std::shared_ptr<TelegramAccount> account_;
  std::int64_t chatId_;
  std::vector<std::int64_t> wanted_;
  std::vector<std::int64_t> sent_;
  bool inFlight_ = false;
  std::function<void()> idle_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A story list of one tab: a spinner until its first answer, the error with "retry" when its
// request failed, else the grid.
class StoryTabPage final : public QWidget {
 public:
  StoryTabPage(ProviderContainer& container, QString name, QWidget* parent = nullptr);

  void showSpinner();
  void showError(const QString& text);
  void showStories(std::int64_t chatId, const td_api::Stories& stories);
  StoryGrid* grid() const { return grid_; }
  QLabel* errorLabel() const { return error_; }
  QPushButton* retryButton() const { return retry_; }
  // "spinner", "error" or "grid".
  QString state() const;

 private:
  QStackedLayout* stack_;
  QWidget* spinner_;
  QWidget* errorBox_;
  QLabel* error_;
  QPushButton* retry_;
  StoryGrid* grid_;
};

// The stories a chat keeps beyond their active day: those posted to its page, its archive (for
// a user who manages its stories) and its albums, in tabs. A manager pins and unpins posted
// stories, puts stories on or off the page, adds them to albums, and renames, deletes and
// reorders albums; every change is followed by a full reload. Overlapping loads: only the latest
// fills the screen. Pushed as a page; UI thread only.
class ChatStoriesScreen final : public QWidget {
 public:
  enum class Tab { Posted, Archive, Albums };

  ChatStoriesScreen(ProviderContainer& container, std::int64_t chatId, bool canManage, QWidget* parent = nullptr);

  std::int64_t chatId() const { return chatId_; }
  bool canManage() const { return canManage_; }
  const StoriesPtr& posted() const { return posted_; }
  const StoriesPtr& archived() const { return archived_; }
  const std::vector<StoryAlbumPtr>& albums() const { return albums_; }
  AppBar* appBar() const { return bar_; }
  QTabBar* tabs() const { return tabs_; }
  QToolButton* playButton() const { return play_; }
  QToolButton* reorderButton() const { return reorder_; }
  // The page of a story tab; null for the archive without managing.
  StoryTabPage* page(Tab tab) const;
  QWidget* albumsPage() const { return albumsPage_; }
  // The tabs in their order.
  const std::vector<Tab>& tabOrder() const { return tabOrder_; }
  void showTab(Tab tab);

  // Loads the three lists; the latest load wins.
  void load();
  // What a long press on a story of a tab offers (nothing without managing).
  QCoro::Task<void> storyMenu(StoryPtr story, Tab tab);
  QCoro::Task<void> addToAlbum(StoryPtr story);
  QCoro::Task<void> reorderAlbums();
  QCoro::Task<void> albumMenu(StoryAlbumPtr album);
  QCoro::Task<void> renameAlbum(StoryAlbumPtr album);
  QCoro::Task<void> deleteAlbum(StoryAlbumPtr album);
  void openAlbum(StoryAlbumPtr album);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Fetched;
  QCoro::Task<void> loadLists(std::uint64_t generation);
  QCoro::Task<Fetched> fetch(std::shared_ptr<const td_api::TdFunction> request);
  QCoro::Task<void> setPinned(StoryPtr story);
  void refresh();
  void refreshAlbums();

  ProviderContainer& container_;
  std::int64_t chatId_;
  bool canManage_;
  std::shared_ptr<TelegramAccount> account_;
  StoriesPtr posted_;
  StoriesPtr archived_;
  QString postedError_;
  QString archivedError_;
  std::vector<StoryAlbumPtr> albums_;
  std::uint64_t generation_ = 0;
  std::unique_ptr<AlbumOrderSender> orderSender_;
  std::vector<Tab> tabOrder_;
  AppBar* bar_;
  QToolButton* play_;
  QToolButton* reorder_;
  QTabBar* tabs_;
  QStackedWidget* pages_;
  StoryTabPage* postedPage_ = nullptr;
  StoryTabPage* archivePage_ = nullptr;
  QWidget* albumsPage_ = nullptr;
  QStackedLayout* albumsStack_ = nullptr;
  QLabel* albumsEmpty_ = nullptr;
  QVBoxLayout* albumRows_ = nullptr;
  std::vector<QWidget*> albumRowWidgets_;
};

// The stories of one album of a chat; a manager moves a story to the front of the album or takes
// it out. Pushed as a page; UI thread only.
class AlbumScreen final : public QWidget {
 public:
  AlbumScreen(ProviderContainer& container, std::int64_t chatId, StoryAlbumPtr album, bool canManage,
              QWidget* parent = nullptr);

  const std::vector<StoryPtr>& stories() const { return stories_; }
  bool loading() const { return loading_; }
  StoryGrid* grid() const { return grid_; }
  void load();
  QCoro::Task<void> storyMenu(StoryPtr story);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QCoro::Task<void> loadStories(std::uint64_t generation);
  QCoro::Task<void> moveFirst(StoryPtr story);

  ProviderContainer& container_;
  std::int64_t chatId_;
  StoryAlbumPtr album_;
  bool canManage_;
  std::shared_ptr<TelegramAccount> account_;
  std::vector<StoryPtr> stories_;
  bool loading_ = true;
  std::uint64_t generation_ = 0;
  AppBar* bar_;
  QStackedLayout* stack_;
  QWidget* spinner_;
  StoryGrid* grid_;
};

// Pushes the chat's stories screen over the page `from` sits in.
void openChatStories(QWidget* from, std::int64_t chatId, bool canManage);

}  // namespace norvel
