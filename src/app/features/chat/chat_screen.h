#pragma once

#include "app/core/async/clock.h"
#include "app/core/ids.h"
#include "app/features/chat/chat_screen_host.h"
#include "app/features/chat/chat_session.h"
#include "app/features/chat/chat_slots.h"
#include "app/state/history/chat_history.h"
#include "app/state/holder_container.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QLabel;
class QVBoxLayout;
class QPushButton;
class QStackedLayout;
class QToolButton;

namespace norvel {

class Avatar;
class BackButton;
class Composer;
class ChatMessageDelegate;
class LivePreviewHost;
class ChatMessageModel;
class ChatTitleView;
class EmptyChatCard;
class KeyboardToggle;
class MessageActions;
class MessageListView;
class ChatBackground;
class PinnedBar;
class ReplyKeyboardPanel;
class ProviderContainer;
class ScrollDownButton;
class Strings;
class ServicePill;
class TelegramAccount;
class ViewWatch;
struct MessageRow;

// The screen of one open chat: its bar (avatar, title and status; on the brand gradient when
// the theme's bar text is white), the list of its messages and the composer (the
// message input with its draft, reply and edit bars).
//
// Made by openChat (through the "chat.screen" destination) and owned by the navigator it is
// pushed on or the chat pane it sits in. It is a view of the chat's ChatSession
// (chatSessionProvider), which holds the history, the reply and edit targets, the selection and
// the pinned message: it attaches to the session from its construction (the first view's
// session opens the chat in TDLib) to its destruction (the last view's going closes it), has the
// first page loaded (and jumps to `messageId` when given), records itself as the open chat after its first frame
// and clears that when it goes. Opened in a navigator, it holds the navigator's paint back
// until that first page (with the pages paging asks for at once) is in, or kFirstPageWait
// passed, so the chat's first frame shows it whole; what the first frame does not show (read
// marks among them) waits for it. The list pages older messages while fewer than 600 px of them
// are above the viewport and newer ones while fewer than 200 px are below it (also when a page
// does not fill the window), and marks a message read when its row is first painted: an album
// at once, outgoing messages never, in ghost mode only locally (ghost mode follows the setting
// while open). Channel posts report how long they were in view (from 300 ms, at most 300,000
// ms) when they leave it or the screen closes, except in ghost mode. At most kMaxLoaded
// messages stay loaded: a page at one end drops as many from the other. The sponsored message
// under the newest one counts as seen (once) when its bubble lies wholly inside the list's
// viewport, checked every kSponsoredCheck from its first paint; its buttons open the sponsor
// through the link road, the information dialog and the report flow.
//
// Around the list, from the top: the bar (with a call button and a chat menu button where the
// program gives them, chatSlotsProvider), the bar of what plays now, the video chat, action
// and business bot bars (chatSlotsProvider), the pinned message (GetChatPinnedMessage after the
// first page and the first frame, and again whenever a message of the chat is pinned or
// unpinned, or the one shown is edited or deleted; a click jumps to it, its close button hides
// it until it is loaded again); under the list the bot's reply keyboard, shown again for every new keyboard message
// and hidden after a press on a one-time keyboard (the round button over the list's bottom
// left shows and hides it), then in an empty bot chat the "bot_start" button, else the pending
// bot bar and the field. An empty private chat with a person shows a card whose waving hand
// sends "👋".
//
// A selection (started through the message menu hook) replaces the bar with the selection bar
// and hides the action and business bot bars, the keyboard and its button, the pending bot bar
// and the field; a click toggles a message while selecting, and the back arrow clears it.
// Escape (while the focus is in the screen) ends the selection, else the edit, else the reply
// (ChatSession::escape), and leaves the chat to the window's Escape only when none is there.
// Copying a selection puts the texts of its messages on the clipboard, one empty
// line between them; a selection without text leaves the clipboard as it was, and one with a
// message of the login-code service chat is refused with a warning. A press-and-hold or a
// right click on a message opens the message menu hook (toggles it while selecting); a swipe
// to the left on a message makes it the reply target and ends an edit; a tap on a service line does what the
// line is about (answers a request to allow saving the chat's content, opens the chat a group
// was upgraded to or from). A screen of a forum topic or a message thread (Target) records it
// in the account's open topics or threads while it is open and removes the entry when it goes,
// unless a later screen of the chat replaced it. The object name is
// "chat_<id>_<message id or null>". UI thread only.
class ChatScreen final : public QWidget, public ChatScreenHost {
 public:
  static constexpr int kOlderExtent = 600;
  static constexpr int kNewerExtent = 200;
  static constexpr int kShowDownExtent = 600;
  static constexpr std::size_t kMaxLoaded = 1000;
  static constexpr std::chrono::milliseconds kHighlight{2000};
  static constexpr std::int64_t kMinViewMs = 300;
  static constexpr std::int64_t kMaxViewMs = 300'000;
  static constexpr std::chrono::milliseconds kSponsoredCheck{500};
  // The sender of login codes: what it sends is never copied, forwarded or shared.
  static constexpr std::int64_t kLoginCodeSender = 777000;
  // How long a screen opened in a navigator keeps the navigator's paint back while its first
  // page gathers; past it the chat shows with what it has.
  static constexpr std::chrono::milliseconds kFirstPageWait{80};

  // A screen of one forum topic or one message thread (the comments of a channel post) of the
  // chat instead of the whole chat: its history, a title of its own instead of the chat's, and
  // the account's sends for the chat go there while the screen is open.
  struct Target {
    std::optional<std::int64_t> forumTopicId;
    std::optional<std::int64_t> messageThreadId;
    std::optional<QString> title;
    // The thread's root messages, above its oldest message.
    std::vector<ChatHistory::MessagePtr> rootMessages;
  };

  ChatScreen(ProviderContainer& container, ChatId chatId, std::optional<MessageId> messageId,
             QWidget* parent = nullptr);
  ChatScreen(ProviderContainer& container, ChatId chatId, std::optional<MessageId> messageId, Target target,
             QWidget* parent = nullptr);
  ~ChatScreen() override;
  const Target& target() const { return target_; }

  // A screen made ahead of the tap, with every part that does not depend on the chat made and
  // no chat yet (no session, model, or chat for its composer): `bind` gives it its chat, once, before it is
  // shown, after which it is as the constructors above make it. See ChatScreenAhead.
  // It is hidden until shown (not with its parent): a screen without a chat never shows.
  static ChatScreen* makeUnbound(ProviderContainer& container, QWidget* parent) {
    auto* screen = new ChatScreen(container, parent, Unbound{});
    screen->hide();
    return screen;
  }
  bool bound() const { return session_ != nullptr; }
  // Past the turn of its first painted frame.
  bool firstFrameShown() const { return firstFrameShown_; }
  // Whether the navigator it was opened in still holds its paint back for the first page.
  bool holdsPaint() const;
  // Makes now what the first paint after the bind would make (the background composed at the
  // screen's size, kept for every chat view of the window; the date forms of day pills and
  // times): for a screen made ahead, while the loop is idle.
  void prepareFirstPaint();
  // Throws NotReady without a ready account, the screen left unbound.
  void bind(ChatId chatId, std::optional<MessageId> messageId, Target target = {});

  ChatId chatId() const { return chatId_; }
  ProviderContainer& container() const override { return container_; }
  const std::shared_ptr<TelegramAccount>& accountPtr() const override { return account_; }
  // ChatScreenHost.
  QWidget* hostWidget() override { return this; }
  ChatId hostChatId() const override { return chatId_; }
  ChatSession& hostSession() const override { return *session_; }
  QCoro::Task<void> jumpToMessage(MessageId messageId) override { return jumpTo(messageId); }
  // Deleting, forwarding and the other actions on the chat's messages.
  MessageActions* actions() const { return actions_; }
  // The chat's logic, shared with the other views of the chat.
  ChatSession& session() const { return *session_; }
  ChatHistory& history() const { return session_->history(); }
  ChatMessageModel* model() const { return model_; }
  MessageListView* list() const { return list_; }
  // Which video preview of the list plays.
  LivePreviewHost* livePreviews() const { return livePreviews_; }
  // The message input; null only while the screen is being destroyed.
  Composer* composer() const;
  ChatTitleView* titleView() const { return title_; }
  QWidget* barAvatar() const;

  // Asks for older or newer pages when the rows near either end of the viewport run short.
  void checkPaging();

  // Selection.
  void toggleSelected(MessageId messageId);
  void clearSelection();
  bool selecting() const { return session_->selecting(); }
  // The loaded messages that are selected, ascending by id.
  std::vector<ChatHistory::MessagePtr> selectedMessages() const { return session_->selectedMessages(); }
  void copySelection();
  // The selection bar and its buttons, made when a selection first starts (or asked for here).
  QWidget* selectionBar();
  QToolButton* selectionForwardButton();
  QToolButton* selectionDeleteButton();
  QWidget* chatBar() const { return bar_; }
  QWidget* fieldRow() const { return bottom_; }
  // What a right click or a press-and-hold on a message opens.
  using MessageMenu = std::function<void(const ChatHistory::MessagePtr& message)>;
  void setMessageMenu(MessageMenu menu) { messageMenu_ = std::move(menu); }
  // Where the last press or right click on the list was, in global coordinates: the menu
  // opens there.
  QPoint pointer() const override { return pointer_; }
  // The message a reply will answer: set by a swipe to the left on it (which ends an edit).
  const ChatHistory::MessagePtr& replyTo() const { return session_->replyTo(); }
  void setReplyTo(ChatHistory::MessagePtr message);
  // The message being edited in the composer; none ends edit mode.
  const ChatHistory::MessagePtr& editing() const { return session_->editing(); }
  void setEditing(ChatHistory::MessagePtr message);
  // Puts `text` into the composer as its whole text; nothing while there is none.
  void insertText(const QString& text);
  // Whether a swipe on the message replies to it: not while selecting, not while it is being
  // sent, and only where the account can send messages.
  bool canReplyBySwipe(const td_api::Message& message) const;

  // Brings the message into the middle of the list and highlights it for kHighlight; the toast
  // "message_not_found" when it cannot be loaded.
  QCoro::Task<void> jumpTo(MessageId messageId);
  // The latest messages, scrolled to the newest.
  QCoro::Task<void> scrollToBottom();
  const std::optional<MessageId>& highlightId() const { return highlightId_; }
  ScrollDownButton* scrollDownButton() const { return down_; }

  // The bars and what stands under the list.
  PinnedBar* pinnedBar() const { return pinnedBar_; }
  const ChatHistory::MessagePtr& pinned() const { return session_->pinned(); }
  // Loads the chat's pinned message into the pinned bar (none: no bar).
  QCoro::Task<void> refreshPinned();
  // Made with the chat's first reply keyboard (or asked for here).
  ReplyKeyboardPanel* keyboardPanel();
  KeyboardToggle* keyboardToggle() const { return keyboardToggle_; }
  bool keyboardHidden() const { return keyboardHidden_; }
  QPushButton* startButton() const { return startButton_; }
  // The empty chat's card and the area around it, made the first time they are needed.
  EmptyChatCard* emptyCard();
  QWidget* emptyArea();
  ServicePill* emptyPill() const { return placeholder_; }
  // Null when the program has no player.
  QWidget* playbackBar() const { return playbackBar_; }
  QToolButton* callButton() const { return callButton_; }
  QToolButton* menuButton() const { return menuButton_; }
  QWidget* videoChatSlot() const { return videoChatSlot_; }
  QWidget* actionBarSlot() const { return actionSlot_; }
  QWidget* businessBotSlot() const { return businessSlot_; }
  QWidget* pendingBotSlot() const { return pendingBotSlot_; }
  // Row sizes the list keeps measured.
  std::size_t delegatesCachedSizes() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Unbound {};
  ChatScreen(ProviderContainer& container, QWidget* parent, Unbound);

  // The constructor's steps, each building one part of the screen; bind's steps, for its chat.
  void attachSession();
  void buildBar(QVBoxLayout* column);
  void buildSelectionBar();
  void updateSelectionLooks();
  void buildActions();
  void buildTopSlots(QVBoxLayout* column);
  void buildList(QVBoxLayout* column);
  void connectList();
  void bindList();
  void buildBottom(QVBoxLayout* column);
  void buildComposer(QVBoxLayout* column);
  void bindComposer();
  void followSession();

  QCoro::Task<void> load(std::optional<MessageId> messageId);
  // The first page gathered before the first paint: in a navigator, its paint is held (see
  // PaintHold) from the bind until the first load (and its jump) ended and the rows fill the
  // list's reach, older or newer pages asked for here, or until kFirstPageWait passed.
  void holdPaint();
  void checkFirstPage();
  void releasePaint();
  // What waits for the first painted frame (see afterFirstFrame); the first paint after the
  // hold, at the latest kFirstPageWait after the screen showed.
  void awaitFirstFrame();
  void afterFirstFrame();
  // The pinned message and the reply keyboard, asked for once the first page is in and the
  // first frame painted: the first frame holds neither, and their requests and answers stay
  // out of it.
  void loadExtrasAfterFirstFrame();
  QCoro::Task<void> loadExtras();
  QCoro::Task<void> loadReplyMarkup();
  QCoro::Task<void> sendKeyboardText(QString text);
  QCoro::Task<void> startBot();
  QCoro::Task<void> wave();
  void updatePinned();
  void updateKeyboard();
  // The texts and icons that depend on the window's language and colours only.
  void updateLooks(const Strings& strings);
  // Shows and hides the bars, the keyboard, "bot_start" and the field for the chat and the
  // selection as they are now.
  void updateBars();
  void updateEmptyViews();
  void showSlot(QWidget* slot, const ChatSlots::View& view, bool when);
  // A private chat with a bot whose history is loaded and empty.
  bool showStart() const;
  void onFirstPaint(const MessageRow& row);
  // Marks read the rows first painted since the last call.
  void reportViews();
  // The sponsored message counts as seen once its bubble lies wholly inside the list's
  // viewport: checked every kSponsoredCheck from its first paint until then, or until its row
  // leaves the list (a later first paint checks again).
  void watchSponsored(MessageId messageId);
  void checkSponsored(MessageId messageId);
  void onSponsoredTapped(const MessageRow& row, const QModelIndex& index, QPoint at);
  void updateChat(ViewWatch& w);
  void updateListState();
  void forget();
  void updateSelection();
  // The session's selection as the model marks it.
  std::set<MessageId> selectedIds() const;
  void updateShowDown();
  void placeDownButton();
  void placeFloatingButtons();
  // Starts the view time of the channel posts now in view, reports those that left it.
  void followViews();
  void reportView(MessageId messageId, Clock::TimePoint since, int perMille);
  void trimLoaded(const ChatHistory::Change& change);
  void trimFarEnd();
  void onTapped(const QModelIndex& index, QPoint at);
  void onMenu(const QPoint& at);
  void onSwipedToReply(const QModelIndex& index);
  // Service lines: the answer to a request to allow saving content, the upgraded group's chat.
  QCoro::Task<void> answerContentRequest(MessageId messageId, bool approve);
  QCoro::Task<void> openUpgraded(bool supergroup, std::int64_t groupId);
  Clock& clock() const;

  ProviderContainer& container_;
  ChatId chatId_;
  Target target_;
  std::shared_ptr<TelegramAccount> account_;
  std::shared_ptr<ChatSession> session_;
  // Keeps the session alive while the screen shows it.
  ProviderContainer::Subscription sessionHold_;
  ChatSlots slots_;
  std::shared_ptr<const td_api::Chat> chat_;
  ChatMessageModel* model_ = nullptr;
  ChatMessageDelegate* delegate_ = nullptr;
  LivePreviewHost* livePreviews_ = nullptr;
  MessageListView* list_ = nullptr;
  ChatBackground* background_ = nullptr;
  ServicePill* placeholder_ = nullptr;
  QWidget* bar_ = nullptr;
  BackButton* back_ = nullptr;
  Avatar* avatar_ = nullptr;
  ChatTitleView* title_ = nullptr;
  QWidget* bottom_ = nullptr;
  QPointer<Composer> composer_;
  ViewWatch* watch_ = nullptr;
  QWidget* listArea_ = nullptr;
  ScrollDownButton* down_ = nullptr;
  QWidget* selectionBar_ = nullptr;
  QLabel* selectionCount_ = nullptr;
  QToolButton* copyButton_ = nullptr;
  QToolButton* forwardButton_ = nullptr;
  QToolButton* deleteButton_ = nullptr;
  MessageActions* actions_ = nullptr;
  QWidget* playbackBar_ = nullptr;
  QToolButton* callButton_ = nullptr;
  QToolButton* menuButton_ = nullptr;
  QWidget* videoChatSlot_ = nullptr;
  QWidget* actionSlot_ = nullptr;
  QWidget* businessSlot_ = nullptr;
  PinnedBar* pinnedBar_ = nullptr;
  QWidget* emptyArea_ = nullptr;
  EmptyChatCard* emptyCard_ = nullptr;
  QStackedLayout* listStack_ = nullptr;
  KeyboardToggle* keyboardToggle_ = nullptr;
  ReplyKeyboardPanel* keyboardPanel_ = nullptr;
  QWidget* startRow_ = nullptr;
  QPushButton* startButton_ = nullptr;
  QWidget* pendingBotSlot_ = nullptr;
  MessageMenu messageMenu_;
  QPoint pointer_;
  // The message whose reply keyboard is shown, and that keyboard (none: no keyboard).
  ChatHistory::MessagePtr keyboardMessage_;
  std::shared_ptr<const td_api::ReplyMarkupShowKeyboard> keyboard_;
  std::optional<MessageId> keyboardMessageId_;
  bool keyboardHidden_ = false;
  std::optional<UserId> callUser_;
  // An empty private chat with a person: the card instead of the pill.
  bool wantsCard_ = false;
  // "bot_start" was pressed: it stays disabled unless the request fails.
  bool starting_ = false;
  std::optional<MessageId> highlightId_;
  Clock::TimerHandle highlightTimer_;
  // The sponsored messages being checked for being seen, with their next check.
  std::map<MessageId, Clock::TimerHandle> sponsoredChecks_;
  // Channel posts in view: since when, and their height per mille of the window.
  std::map<MessageId, std::pair<Clock::TimePoint, int>> inView_;
  // The end to trim once no page is on its way: the newer one after an older page.
  std::optional<bool> trimNewer_;
  bool shown_ = false;
  bool recorded_ = false;
  bool firstFrameShown_ = false;
  // The first load (and the jump it makes) ended.
  bool firstLoadDone_ = false;
  bool extrasAsked_ = false;
  // Bound inside a window (its strings and theme read at the bind).
  bool boundInScope_ = false;
  // What updateLooks last applied: the language and the colours.
  struct Looks {
    QString language;
    QRgb barInk = 0;
    QRgb text = 0;
    QRgb error = 0;
    bool operator==(const Looks&) const = default;
  };
  std::optional<Looks> looks_;
  // The messages of the rows first painted, by row, to be marked read after the paint.
  std::vector<std::vector<std::int64_t>> unreportedViews_;
  // The navigator whose paint this screen holds (see holdPaint).
  QPointer<QWidget> heldNavigator_;
  // Shown, its first painted frame still to come.
  bool frameAwaited_ = false;
  Clock::TimerHandle frameFallback_;
};

class Navigator;

// The chat screen made ahead in one navigator that chats open in, so that the tap on a chat
// binds a screen already made and styled instead of making one: `prepare` has an unbound
// ChatScreen made inside the navigator (hidden, styled, laid out at the navigator's size) the
// first turn of the event loop with no chat screen of the navigator still on the way to its
// first page and frame, and with a ready account; `take` hands it over (null when none is ready) and
// prepares the next. The one made goes, and another is prepared, when the account is replaced
// (starting again, signing out or in), or the window's theme or language changes. None is
// made (and the one made goes) while the window opens its chats in another navigator (the
// root navigator of a wide window, whose chats open in the pane); the one made follows the
// navigator's size. A child of the navigator, one per navigator (`of`); the screen made ahead
// is one too. UI thread only.
class ChatScreenAhead final : public QObject {
 public:
  static constexpr std::chrono::milliseconds kBusyRecheck{50};

  static ChatScreenAhead& of(ProviderContainer& container, Navigator* navigator);

  void prepare();
  ChatScreen* take();
  // The screen made ahead, not yet taken (tests).
  ChatScreen* prepared() const { return screen_; }

 private:
  ChatScreenAhead(ProviderContainer& container, Navigator* navigator);
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Whether chats opened in the window show in this navigator now.
  bool opensChats() const;
  void drop();
  void makeWhenIdle();
  bool navigatorBusy() const;

  ProviderContainer& container_;
  Navigator* navigator_;
  QPointer<ChatScreen> screen_;
  // The account that was there when screen_ was made.
  std::weak_ptr<TelegramAccount> madeFor_;
  // The next look: at the end of the turn, then every kBusyRecheck while a chat screen of the
  // navigator has its first page or frame on the way.
  QTimer timer_;
  ProviderContainer::Subscription accountWatch_;
  bool scopeFollowed_ = false;
};

// The warning that a login code is never to be shared, instead of copying, forwarding or
// sharing a message of the login-code sender.
void blockLoginCodeShare(QWidget* context);
// The same warning, completing when it is closed.
QCoro::Task<void> warnLoginCodeShare(QWidget* context);

// Registers ChatScreen as openChat's "chat.screen" destination.
class DestinationTable;
void addChatDestinations(DestinationTable& table);

}  // namespace norvel
