#pragma once

#include "app/core/async/clock.h"
#include "app/core/ids.h"
#include "app/routes/home.h"
#include "app/state/holder_container.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class QListView;
class QStackedLayout;
class QVBoxLayout;

namespace norvel {

class ChatListModel;
class ChatTileDelegate;
class TelegramAccount;
struct ChatRow;


// The chats of one chat-list key ("main", "archive", "folder:<id>", "hidden", "type:...") as a
// list of 66 px painted rows, with the archive row first when `showArchiveRow` and the archive
// has chats (such a view asks for the archive's first page after its first frame when no
// archived chat is known yet). A tap opens the chat (openChat); the open chat's row is marked.
//
// Paging: after the first frame, and whenever the rows end less than 800 px below the window,
// it asks the account for 100 more chats of the list the key pages ("hidden" and the "type:"
// keys page the main list), one request at a time, until the list is fully loaded. It checks
// after each page and each change of the rows or the window, so a list that does not fill the
// window (a type tab whose first pages match nothing) keeps loading without a scroll. A page
// that fails is logged and asked again on the next scroll or when the connection is ready
// again; no error is shown.
//
// A tap on a row opens the chat, a tap on the avatar the chat's profile when the
// avatarOpensProfile setting is on; a press held kLongPress, a right click and the menu key
// open the chat's menu (the routes::home::ChatActions sheet). A held row shows the press
// highlight until it is let go, moved or scrolled.
//
// An empty list shows a spinner while more may come, then the "no_chats" empty state. Views
// live on the UI thread and keep their scroll position while another tab is shown.
class ChatListView final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 66;
  static constexpr int kPageSize = 100;
  static constexpr int kLoadAhead = 800;  // px of rows left below the window
  static constexpr Clock::Duration kLongPress{500};

  ChatListView(ProviderContainer& container, QString listKey, bool showArchiveRow, QWidget* parent = nullptr);
  ~ChatListView() override;

  const QString& listKey() const { return listKey_; }
  bool isLoading() const { return loading_; }
  QListView* list() const { return list_; }
  ChatListModel* model() const { return model_; }
  ChatTileDelegate* delegate() const { return delegate_; }
  // What is shown: the rows, the spinner of an empty list that may still grow, or the empty state.
  enum class Shown { Rows, Spinner, Empty };
  Shown shown() const;

  // Asks for one more page of the list unless one is in flight, the list is fully loaded or
  // there is no ready account.
  void loadMore();
  // Loads more when the rows end less than kLoadAhead below the window and the list may grow.
  void checkFill();
  // The pixels of rows below the window's end, at least 0.
  int remainingBelow() const;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<void> loadPage();
  void loadArchiveHead();
  QCoro::Task<void> loadArchivePage(std::shared_ptr<TelegramAccount> account);
  void updateShown();
  void rebuildEmptyState();
  bool listFullyLoaded() const;
  void onRowClicked(int row);
  void openMenu(int row);
  void openProfile(ChatId chatId);
  void cancelPress();
  bool avatarOpensProfile() const;
  QString accessibleTextOf(const ChatRow& row) const;

  ProviderContainer& container_;
  QString listKey_;
  bool showArchiveRow_;
  ChatListModel* model_ = nullptr;
  ChatTileDelegate* delegate_ = nullptr;
  QListView* list_ = nullptr;
  QStackedLayout* stack_ = nullptr;
  QWidget* body_ = nullptr;
  QWidget* spinner_ = nullptr;
  QWidget* empty_ = nullptr;
  bool loading_ = false;
  // The last page failed: only a scroll or a ready connection asks again, never a check of its
  // own, so a failing TDLib is not asked in a loop.
  bool failed_ = false;
  bool firstFrameDone_ = false;
  int pressRow_ = -1;
  QPoint pressAt_;
  bool longPressed_ = false;
  Clock::TimerHandle pressTimer_;
  std::vector<ProviderContainer::Subscription> watches_;
};

}  // namespace norvel
