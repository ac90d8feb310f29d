#pragma once

#include "app/features/chat/found_message_rows.h"
#include "app/state/holder_container.h"
#include "app/widgets/painted_delegate.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QListView;
class QStackedLayout;
class QToolButton;

namespace norvel {

class AppBar;
class BusySpinner;
class Clock;
class PullToRefresh;
class StickerFab;
class Strings;
class TelegramAccount;

// What one row of the calls history shows, read from its call message and the account's chat
// cache. `userId` is the other party of a private chat (0 for any other chat, or a chat not in
// the cache): only then is there a call-back button.
struct CallEntry {
  bool missed = false;  // incoming and missed or declined: title and arrow in the error colour
  bool outgoing = false;
  bool video = false;
  QString title;  // the chat's title; empty for a chat not in the cache
  QString line;   // the time, and " · " with the duration when the call lasted
  std::int64_t userId = 0;
  friend bool operator==(const CallEntry&, const CallEntry&) = default;
};
// Nothing for a message that is not a call.
std::optional<CallEntry> callEntryOf(const td_api::Message& message, const TelegramAccount& account,
                                     const Strings& strings, const Clock& clock);

// One call message of the list. `id` mixes the chat and message ids (message ids repeat across
// chats).
struct CallRow {
  std::int64_t id = 0;
  std::shared_ptr<const td_api::Message> message;
  bool operator==(const CallRow&) const = default;
};
using CallsModel = PlainRowsModel<CallRow>;

class CallsScreen;

// A call: the chat's avatar (kAvatar, no online dot), the title on one line, under it the
// direction arrow (green, the error colour when missed) and the time line; at the end the
// call-back button (a handset or a camera in the primary colour, tooltip "call_voice" or
// "call_video") when the other party is known.
class CallRowDelegate final : public PaintedDelegate {
 public:
  static constexpr int kAvatar = 44;
  static constexpr int kButtonWidth = 56;
  CallRowDelegate(const CallsScreen& screen, QAbstractItemView* view);
  static QRect buttonRect(const QRect& row);
  // What the row of `row` reads now; nothing when it is no call or the account is gone.
  std::optional<CallEntry> entryOf(const CallRow& row, const QWidget* context) const;

  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

 protected:
  void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override;
  QSize measureRow(const QStyleOptionViewItem& option, const QModelIndex& index, int width,
                   const Theme& theme) const override;

 private:
  const CallsScreen& screen_;
  RowAvatarPainter* avatars_;
};

// One half of the selector between all calls and missed calls: a checkable pill segment
// painted from the theme.
class CallsSegment final : public QAbstractButton {
 public:
  enum class Side { Left, Right };
  CallsSegment(Side side, QWidget* parent);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Side side_;
};

// The user's one-to-one calls as TDLib keeps them (call messages), newest first: titled
// "calls", with the join-by-link button (tooltip "conference_join") and the clear button
// (tooltip "calls_clear") in the bar, the selector "calls_all" / "calls_missed", and the
// floating "conference_new" button that starts a conference call. One page of the newest 100
// calls of the chosen kind (SearchCallMessages), reloaded by a pull past the top of the list.
//
// Loads never mix: only the answer of the newest load fills the list, an older one is dropped.
// The spinner shows while nothing is loaded (at the start and after a switch of the selector);
// a refresh keeps the rows until its answer, and a refresh that fails keeps them (guard shows
// the error). A load that fails with no rows shown shows "nothing_here". Opened from the home
// drawer; UI thread only.
class CallsScreen final : public QWidget {
 public:
  static constexpr int kLimit = 100;

  explicit CallsScreen(ProviderContainer& container, QWidget* parent = nullptr);
  ~CallsScreen() override;

  ProviderContainer& container() const { return container_; }
  TelegramAccount* account() const { return account_.get(); }
  const std::shared_ptr<TelegramAccount>& sharedAccount() const { return account_; }
  bool onlyMissed() const { return onlyMissed_; }
  // Nothing while loading.
  const std::optional<std::vector<std::shared_ptr<const td_api::Message>>>& messages() const { return messages_; }
  QListView* list() const { return list_; }
  CallsModel* model() const { return model_; }
  CallRowDelegate* delegate() const { return delegate_; }
  PullToRefresh* pull() const { return pull_; }
  // "loading", "empty" or "list": what the body shows.
  QString bodyState() const;

  // Chooses a segment as its tap does: a change drops the list and loads the other kind.
  void setOnlyMissed(bool onlyMissed);
  // One SearchCallMessages of the current kind; the newest load's answer fills the list.
  QCoro::Task<void> load();
  // Asks first (destructive); then DeleteAllCallMessages (revoke false) and a reload, also
  // after a failed clear.
  QCoro::Task<void> clear();
  // What the row's call-back button does: the same kind of call to the other party.
  void callBack(const CallRow& row);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void show(std::optional<std::vector<std::shared_ptr<const td_api::Message>>> messages);
  void placeBottomRoom();

  ProviderContainer& container_;
  std::shared_ptr<TelegramAccount> account_;
  bool onlyMissed_ = false;
  std::optional<std::vector<std::shared_ptr<const td_api::Message>>> messages_;
  // Grows with every load: an answer is taken only when no later load started.
  std::uint64_t loads_ = 0;
  AppBar* bar_ = nullptr;
  QToolButton* joinButton_ = nullptr;
  QToolButton* clearButton_ = nullptr;
  CallsSegment* all_ = nullptr;
  CallsSegment* missed_ = nullptr;
  QStackedLayout* body_ = nullptr;
  BusySpinner* spinner_ = nullptr;
  QLabel* empty_ = nullptr;
  QListView* list_ = nullptr;
  CallsModel* model_ = nullptr;
  CallRowDelegate* delegate_ = nullptr;
  PullToRefresh* pull_ = nullptr;
  StickerFab* fab_ = nullptr;
};

}  // namespace norvel
