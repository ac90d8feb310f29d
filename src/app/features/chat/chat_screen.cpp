#include "app/features/chat/chat_screen.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/end_of_turn_queue.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/formatters/message_formatters.h"
#include "app/core/formatters/value_formatters.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/chat/ai_styles_screen.h"
#include "app/features/chat/bot_keyboard.h"
#include "app/features/chat/chat_bar.h"
#include "app/features/chat/chat_empty_card.h"
#include "app/features/chat/chat_menu.h"
#include "app/features/chat/chat_message_delegate.h"
#include "app/features/chat/chat_message_model.h"
#include "app/features/chat/chat_pinned_bar.h"
#include "app/features/chat/chat_search_screen.h"
#include "app/features/chat/checklist_location_destinations.h"
#include "app/features/chat/forum_topics_screen.h"
#include "app/features/chat/forward_picker_screen.h"
#include "app/features/chat/message_actions.h"
#include "app/features/chat/message_glyphs.h"
#include "app/features/chat/message_list_view.h"
#include "app/features/chat/paint_hold.h"
#include "app/features/chat/payment_receipt.h"
#include "app/features/chat/poll_voters_sheet.h"
#include "app/features/chat/viewers/media_calendar.h"
#include "app/features/chat/viewers/media_gallery.h"
#include "app/features/composer/composer.h"
#include "app/features/home/home_screen.h"
#include "app/features/home/open_chat.h"
#include "app/features/links/risky_link_dialog.h"
#include "app/features/media/photo_viewer.h"
#include "app/features/messages/media_host.h"
#include "app/features/messages/message_media.h"
#include "app/routes/chat.h"
#include "app/routes/contacts.h"
#include "app/routes/payments.h"
#include "app/routes/profile.h"
#include "app/state/actions/bot_actions.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/history/chat_history.h"
#include "app/state/providers.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/avatar.h"
#include "app/widgets/chat_background.h"
#include "app/widgets/destinations.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/message_action_scope.h"
#include "app/widgets/navigator.h"
#include "app/widgets/playback_bar.h"
#include "app/widgets/system_handoff.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QApplication>
#include <QClipboard>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvel {

namespace {

constexpr int kAvatarSize = 40;
// Distance of the buttons floating over the list from its edges.
constexpr int kFloatingMargin = 12;

// Senders are named in the bubbles of groups only.
bool namesSenders(const td_api::Chat& chat) {
  if (td_api::is<td_api::ChatTypeBasicGroup>(chat.type.get())) return true;
  if (const auto* group = td_api::as<td_api::ChatTypeSupergroup>(chat.type.get())) return !group->isChannel;
  return false;
}

template <typename T>
QCoro::Task<void> dropResult(QCoro::Task<T> task) {
  co_await task;
}

std::int64_t userSenderOf(const td_api::Message& message) {
  const auto* user = td_api::as<td_api::MessageSenderUser>(message.senderId.get());
  return user ? user->userId : 0;
}

void animateScroll(QScrollBar* bar, int to, int ms, QEasingCurve::Type curve) {
  auto* animation = new QPropertyAnimation(bar, "value", bar);
  animation->setDuration(ms);
  animation->setEasingCurve(curve);
  animation->setStartValue(bar->value());
  animation->setEndValue(to);
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// The place of the empty-chat card: the chat background with the card in its middle.
class EmptyArea final : public QWidget {
 public:
  explicit EmptyArea(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("empty_area")); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), chatColors(themeOf(this)).background);
  }
};

QWidget* newSlot(const char* name, QWidget* parent) {
  auto* slot = new QWidget(parent);
  slot->setObjectName(QString::fromLatin1(name));
  auto* layout = new QVBoxLayout(slot);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  slot->hide();
  return slot;
}

}  // namespace

const Provider<ChatSlots> chatSlotsProvider("chatSlotsProvider", [](Ref&) { return ChatSlots{}; });

// The round button over the list's bottom right that brings the newest messages back, with the
// chat's unread count in a badge while it has any.
class ScrollDownButton final : public QToolButton {
 public:
  static constexpr int kSize = 44;

  explicit ScrollDownButton(QWidget* parent) : QToolButton(parent) {
    setObjectName(QStringLiteral("scroll_down"));
    setFixedSize(kSize + 8, kSize + 10);
    setCursor(Qt::PointingHandCursor);
  }
  void setCount(std::int64_t count) {
    if (count == count_) return;
    count_ = count;
    update();
  }
  std::int64_t count() const { return count_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = themeOf(this);
    const QRectF circle(4, 10, kSize - 4, kSize - 4);
    p.setPen(QPen(withOpacity(theme.outline, 0.35), 1));
    p.setBrush(theme.raised);
    p.drawEllipse(circle);
    QPainterPath chevron;
    const QPointF c = circle.center();
    chevron.moveTo(c.x() - 7, c.y() - 3);
    chevron.lineTo(c.x(), c.y() + 4);
    chevron.lineTo(c.x() + 7, c.y() - 3);
    QPen pen(theme.hint, 2.4);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(chevron);
    if (count_ <= 0) return;
    const QString text = formatCount(count_);
    const QFont font = theme.font(11.5, 600);
    const double w = std::max(20.0, QFontMetricsF(font).horizontalAdvance(text) + 10);
    // Inside the button's own box, so the badge is never clipped.
    const QRectF badge(std::min(circle.center().x() - w / 2, width() - w - 1.0), 0, w, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.accent);
    p.drawRoundedRect(badge, 10, 10);
    p.setPen(theme.onAccent);
    p.setFont(font);
    p.drawText(badge, Qt::AlignCenter, text);
  }

 private:
  std::int64_t count_ = 0;
};

namespace {

// A viewer's action on a screen that may be gone by then.
QCoro::Task<void> runFromViewerOn(QPointer<MessageActions> actions, QString key, ChatHistory::MessagePtr message) {
  if (actions == nullptr) co_return;
  auto running = actions->runFromViewer(std::move(key), std::move(message));
  co_await running;
}

}  // namespace

ChatScreen::ChatScreen(ProviderContainer& container, ChatId chatId, std::optional<MessageId> messageId, QWidget* parent)
    : ChatScreen(container, chatId, messageId, Target{}, parent) {}

ChatScreen::ChatScreen(ProviderContainer& container, ChatId chatId, std::optional<MessageId> messageId, Target target,
                       QWidget* parent)
    : ChatScreen(container, parent, Unbound{}) {
  bind(chatId, messageId, std::move(target));
}

ChatScreen::ChatScreen(ProviderContainer& container, QWidget* parent, Unbound) : QWidget(parent), container_(container) {
  setObjectName(QStringLiteral("chat_unbound"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  buildBar(column);
  buildActions();
  // The selection bar comes when a selection first starts (selectionBar()).
  buildTopSlots(column);
  buildList(column);
  connectList();
  buildBottom(column);
  buildComposer(column);
}

void ChatScreen::bind(ChatId chatId, std::optional<MessageId> messageId, Target target) {
  // Read first: without a ready account the screen stays unbound and throws.
  account_ = container_.read(accountProvider);
  chatId_ = chatId;
  target_ = std::move(target);
  setObjectName(QStringLiteral("chat_%1_%2")
                    .arg(chatId_.value())
                    .arg(messageId ? QString::number(messageId->value()) : QStringLiteral("null")));
  slots_ = container_.read(chatSlotsProvider);
  attachSession();
  Avatar::Data avatarData = avatar_->data();
  avatarData.seed = chatId_.value();
  avatar_->setData(avatarData);
  background_->setChatId(chatId_.value());
  bindList();
  bindComposer();
  followSession();
  // The list shows unless the chat is known to be empty; the watch's first pass places the
  // empty views and the bars around it.
  list_->setVisible(!(history().isLoaded() && history().messages().empty()));
  boundInScope_ = AppScope::of(this) != nullptr;
  watch_ = new ViewWatch(this, container_, [this](ViewWatch& w) { updateChat(w); });
  holdPaint();
  spawn(load(messageId), "chat first load");
}

void ChatScreen::prepareFirstPaint() {
  // The date forms of the day pills and the bubbles' times, worked out once per language.
  const Strings strings = stringsOf(this);
  // The bar's and the bottom's texts and icons, and the texts an empty chat shows.
  updateLooks(strings);
  for (const char16_t* key : {u"saved_empty", u"no_messages", u"empty_chat_hint"}) (void)strings.t(key);
  title_->prepareFonts();
  const std::int64_t now = clock().wallMs() / 1000;
  constexpr std::int64_t kDay = 24 * 60 * 60;
  for (const std::int64_t ago : {3 * kDay, 400 * kDay}) (void)formatDayHeader(now - ago, strings, clock());
  (void)formatTime(now, strings.languageCode());
  if (background_->size().isEmpty()) return;
  // One pixel drawn: the whole background is composed at its size and kept for the window.
  QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
  background_->render(&pixel, QPoint(), QRegion(0, 0, 1, 1), {});
}

void ChatScreen::holdPaint() {
  // Only where the screen opens: a navigator it was made in, for its page or its home.
  auto* navigator = qobject_cast<Navigator*>(parentWidget());
  if (navigator != nullptr && PaintHold::begin(navigator, this, clock(), kFirstPageWait)) heldNavigator_ = navigator;
}

bool ChatScreen::holdsPaint() const { return heldNavigator_ != nullptr && PaintHold::keeps(heldNavigator_, this); }

void ChatScreen::checkFirstPage() {
  if (!holdsPaint()) return;
  if (!firstLoadDone_ || !history().isLoaded() || history().loading()) return;
  // The rows reach as far as paging wants them to: else the page it asks for comes first.
  if (model_->rowCount() > 0 && (history().hasOlder() || history().hasNewer())) {
    list_->layoutNow();
    const bool older = history().hasOlder() && list_->extentAbove() < kOlderExtent;
    const bool newer = history().hasNewer() && list_->extentBelow() < kNewerExtent;
    if (older || newer) {
      checkPaging();
      if (history().loading()) return;
    }
  }
  releasePaint();
}

void ChatScreen::releasePaint() {
  if (heldNavigator_ != nullptr) PaintHold::end(heldNavigator_, this);
  heldNavigator_ = nullptr;
}

void ChatScreen::attachSession() {
  const ChatSessionKey key{chatId_, target_.forumTopicId, target_.messageThreadId};
  // Listening keeps the session for as long as this screen is there; its value never changes.
  sessionHold_ = container_.listen(chatSessionProvider(key),
                                   [](const std::shared_ptr<ChatSession>&, const std::shared_ptr<ChatSession>&) {});
  session_ = container_.read(chatSessionProvider(key));
  // A page and the trim of the other end in one change: the rows follow both at once.
  session_->history().setLoadedBound(kMaxLoaded);
  session_->offerRootMessages(target_.rootMessages);
}

void ChatScreen::followSession() {
  const auto retarget = [this] {
    if (composer_) composer_->setTargets(session_->replyTo(), session_->editing());
  };
  connect(session_.get(), &ChatSession::replyChanged, this, retarget);
  connect(session_.get(), &ChatSession::editChanged, this, retarget);
  connect(session_.get(), &ChatSession::selectionChanged, this,
          [this] { catchAll("chat selection", [this] { updateSelection(); }); });
  connect(session_.get(), &ChatSession::pinnedChanged, this, [this] {
    catchAll("pinned message", [this] {
      updatePinned();
      updateBars();
    });
  });
  // A view attached to a session that another view began starts from its targets.
  retarget();
  if (session_->selecting()) updateSelection();
}

void ChatScreen::buildBar(QVBoxLayout* column) {
  auto* bar = new ChatBar(this);
  bar_ = bar;
  QHBoxLayout* barRow = bar->row();
  back_ = new BackButton(bar);
  connect(back_, &QToolButton::clicked, this, [this] { catchAll("chat back", [this] { closeChat(this); }); });
  barRow->addWidget(back_);
  Avatar::Data avatarData;
  avatarData.size = kAvatarSize;
  avatar_ = new Avatar(container_, avatarData, bar);
  barRow->addWidget(avatar_);
  bar->addAvatarGap();
  title_ = new ChatTitleView(bar);
  barRow->addWidget(title_, 1);
  bar->setTitleView(title_);
  bar->setHeading(avatar_, [this] { spawn(open(this, routes::profile::ChatInfo{chatId_}), "chat profile"); });
  callButton_ = new QToolButton(bar);
  callButton_->setObjectName(QStringLiteral("call"));
  callButton_->setAutoRaise(true);
  callButton_->setIconSize(QSize(24, 24));
  callButton_->setFixedSize(40, 40);
  callButton_->hide();
  connect(callButton_, &QToolButton::clicked, this, [this] {
    if (callUser_) spawn(open(this, routes::chat::CallOptions{*callUser_}), "call options");
  });
  barRow->addWidget(callButton_);
  menuButton_ = new QToolButton(bar);
  menuButton_->setObjectName(QStringLiteral("chat_menu"));
  menuButton_->setAutoRaise(true);
  menuButton_->setIconSize(QSize(24, 24));
  menuButton_->setFixedSize(40, 40);
  menuButton_->setVisible(hasRoute<routes::chat::Menu>(container_));
  connect(menuButton_, &QToolButton::clicked, this,
          [this] { spawn(open(menuButton_, routes::chat::Menu{chatId_}), "chat menu"); });
  barRow->addWidget(menuButton_);
  column->addWidget(bar);
}

void ChatScreen::buildActions() {
  actions_ = new MessageActions(*this);
  messageMenu_ = [this](const ChatHistory::MessagePtr& message) {
    spawn(actions_->showMessageMenu(message), "message menu");
  };
  // The media viewer hands its actions on this chat's messages back here.
  new MessageActionScope(this,
                         [actions = QPointer<MessageActions>(actions_)](QString key, ChatHistory::MessagePtr message) {
                           return runFromViewerOn(actions, std::move(key), std::move(message));
                         });
}

QWidget* ChatScreen::selectionBar() {
  if (selectionBar_ == nullptr) buildSelectionBar();
  return selectionBar_;
}

QToolButton* ChatScreen::selectionForwardButton() {
  selectionBar();
  return forwardButton_;
}

QToolButton* ChatScreen::selectionDeleteButton() {
  selectionBar();
  return deleteButton_;
}

void ChatScreen::buildSelectionBar() {
  selectionBar_ = new QWidget(this);
  selectionBar_->setObjectName(QStringLiteral("selection_bar"));
  selectionBar_->setFixedHeight(56);
  auto* selectionRow = new QHBoxLayout(selectionBar_);
  selectionRow->setContentsMargins(8, 0, 12, 0);
  selectionRow->setSpacing(8);
  auto* endSelection = new BackButton(selectionBar_);
  endSelection->setObjectName(QStringLiteral("end_selection"));
  connect(endSelection, &QToolButton::clicked, this,
          [this] { catchAll("end selection", [this] { clearSelection(); }); });
  selectionRow->addWidget(endSelection);
  selectionCount_ = new Label(selectionBar_);
  selectionCount_->setObjectName(QStringLiteral("selection_count"));
  setInk(selectionCount_, Ink::Title);
  selectionRow->addWidget(selectionCount_, 1);
  copyButton_ = new QToolButton(selectionBar_);
  copyButton_->setObjectName(QStringLiteral("copy"));
  setLook(copyButton_, Look::TextButton);
  connect(copyButton_, &QToolButton::clicked, this,
          [this] { catchAll("copy selection", [this] { copySelection(); }); });
  selectionRow->addWidget(copyButton_);
  forwardButton_ = new QToolButton(selectionBar_);
  forwardButton_->setObjectName(QStringLiteral("forward"));
  forwardButton_->setFixedSize(40, 40);
  forwardButton_->setIconSize(QSize(22, 22));
  connect(forwardButton_, &QToolButton::clicked, this,
          [this] { spawn(actions_->forward(selectedMessages()), "forward the selection"); });
  selectionRow->addWidget(forwardButton_);
  deleteButton_ = new QToolButton(selectionBar_);
  deleteButton_->setObjectName(QStringLiteral("delete"));
  deleteButton_->setFixedSize(40, 40);
  deleteButton_->setIconSize(QSize(22, 22));
  connect(deleteButton_, &QToolButton::clicked, this,
          [this] { spawn(actions_->deleteSelection(), "delete the selection"); });
  selectionRow->addWidget(deleteButton_);
  selectionBar_->hide();
  // In place of the bar, right under it.
  auto* column = static_cast<QVBoxLayout*>(layout());
  column->insertWidget(column->indexOf(bar_) + 1, selectionBar_);
  updateSelectionLooks();
}

void ChatScreen::updateSelectionLooks() {
  if (selectionBar_ == nullptr) return;
  const Strings strings = stringsOf(this);
  const Theme& theme = themeOf(this);
  copyButton_->setText(strings.t(u"copy"));
  forwardButton_->setToolTip(plainToolTip(strings.t(u"forward")));
  forwardButton_->setIcon(QIcon(glyphPixmap(MessageGlyph::Forward, theme.text, 22)));
  deleteButton_->setToolTip(plainToolTip(strings.t(u"delete")));
  deleteButton_->setIcon(QIcon(glyphPixmap(MessageGlyph::Delete, theme.error, 22)));
}

void ChatScreen::buildTopSlots(QVBoxLayout* column) {
  if (Playback* playback = container_.read(homePlaybackProvider)) {
    playbackBar_ = new PlaybackBar(*playback, this);
    playbackBar_->setObjectName(QStringLiteral("playbackBar"));
    column->addWidget(playbackBar_);
  }
  videoChatSlot_ = newSlot("video_chat_slot", this);
  column->addWidget(videoChatSlot_);
  actionSlot_ = newSlot("action_bar_slot", this);
  column->addWidget(actionSlot_);
  businessSlot_ = newSlot("business_bot_slot", this);
  column->addWidget(businessSlot_);
  pinnedBar_ = new PinnedBar(this);
  pinnedBar_->hide();
  pinnedBar_->setOnTap([this] {
    if (const ChatHistory::MessagePtr& pinned = session_->pinned())
      spawn(jumpTo(MessageId(pinned->id)), "jump to the pinned message");
  });
  pinnedBar_->setOnClose([this] { session_->hidePinned(); });
  column->addWidget(pinnedBar_);
}

void ChatScreen::buildList(QVBoxLayout* column) {
  auto* area = new QWidget(this);
  listArea_ = area;
  auto* stack = new QStackedLayout(area);
  stack->setStackingMode(QStackedLayout::StackAll);
  // The chat's background behind the rows, composed once per size and look. The list is made
  // inside it: a widget moved to another parent is styled again, with all its parts.
  background_ = new ChatBackground(container_, nullptr, std::nullopt, area);
  list_ = new MessageListView(background_);
  background_->setChild(list_);
  list_->setPaintsBackground(false);
  placeholder_ = new ServicePill(area);
  stack->addWidget(placeholder_);
  // The empty chat's card comes when a chat first shows empty (emptyCard()).
  stack->addWidget(background_);
  listStack_ = stack;
  column->addWidget(area, 1);
  down_ = new ScrollDownButton(area);
  down_->hide();
  keyboardToggle_ = new KeyboardToggle(area);
  keyboardToggle_->hide();
  connect(keyboardToggle_, &QToolButton::clicked, this, [this] {
    catchAll("keyboard toggle", [this] {
      keyboardHidden_ = !keyboardHidden_;
      updateBars();
    });
  });
}

void ChatScreen::bindList() {
  model_ = new ChatMessageModel(history(), account_->clock(), this);
  delegate_ = new ChatMessageDelegate(container_, *account_, *model_, list_);
  delegate_->setOnJumpToMessage(
      [this](std::int64_t id) { spawn(jumpTo(MessageId(id)), "jump to the replied message"); });
  delegate_->setOnFirstPaint([this](const MessageRow& row) { onFirstPaint(row); });
  list_->setItemDelegate(delegate_);
  list_->setExactRows([this](int first, int last) { return delegate_->setExactRows(first, last); });
  list_->setKeepsHeight([this](const QModelIndex& index) { return delegate_->keepsSize(index); });
  list_->setMessageModel(model_);
  // One preview plays at a time: the one in the middle once scrolling rests.
  livePreviews_ = new LivePreviewHost(list_, [this](const QModelIndex& index, const QRect& rect) {
    return delegate_->livePreviewAt(index, rect, list_);
  });
  connect(&delegate_->media(), &MediaHost::repaintNeeded, livePreviews_, &LivePreviewHost::schedule);
  // A video note tapped into sound takes the player now; while its circle grows, the live video
  // follows its row once the list laid it out again.
  connect(&delegate_->media(), &MediaHost::liveWanted, livePreviews_, [this](std::int64_t messageId) {
    const int row = model_->rowOfMessage(messageId);
    if (row >= 0) livePreviews_->chooseIndex(model_->index(row));
  });
  connect(&delegate_->media(), &MediaHost::sizeChanged, livePreviews_,
          [this] { QTimer::singleShot(0, livePreviews_, [this] { livePreviews_->follow(); }); });
  connect(model_, &ChatMessageModel::followed, this, [this](const ChatHistory::Change& change) {
    catchAll("chat list state", [this, &change] {
      // A jump or a first load shows another stretch: what was measured or painted of the
      // rows that went is not kept.
      if (change.source == ChatHistory::Change::Source::NewList) delegate_->keepRowsOnly();
      updateListState();
      updateShowDown();
      trimLoaded(change);
      checkFirstPage();
    });
  });
}

EmptyChatCard* ChatScreen::emptyCard() {
  if (emptyCard_ == nullptr) {
    emptyArea_ = new EmptyArea(listArea_);
    auto* centre = new QVBoxLayout(emptyArea_);
    centre->setContentsMargins(12, 12, 12, 12);
    emptyCard_ = new EmptyChatCard(emptyArea_);
    emptyCard_->setOnWave([this] { spawn(wave(), "wave"); });
    if (slots_.greetingSticker) {
      emptyCard_->setGreeting(slots_.greetingSticker(container_, chatId_, emptyCard_->wave(), emptyCard_));
    }
    const Strings strings = stringsOf(this);
    emptyCard_->setTexts(strings.t(u"no_messages"), strings.t(u"empty_chat_hint"));
    centre->addWidget(emptyCard_, 0, Qt::AlignCenter);
    emptyArea_->hide();
    // Over the background, under the placeholder and the floating buttons.
    listStack_->insertWidget(listStack_->indexOf(background_), emptyArea_);
    emptyArea_->stackUnder(placeholder_);
  }
  return emptyCard_;
}

QWidget* ChatScreen::emptyArea() {
  emptyCard();
  return emptyArea_;
}

void ChatScreen::connectList() {
  // A screen made ahead holds no chat until it is bound: its list can still lay out (a style
  // sheet or size set on the whole window) and is given no input, and none of this applies.
  connect(down_, &QToolButton::clicked, this, [this] {
    if (bound()) spawn(scrollToBottom(), "scroll to the newest");
  });
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { catchAll("message menu", [this, at] { onMenu(at); }); });
  connect(list_, &MessageListView::tapped, this, [this](const QModelIndex& index, QPoint at) {
    catchAll("message tap", [this, index, at] { onTapped(index, at); });
  });
  connect(list_, &MessageListView::doubleTapped, this, [this](const QModelIndex& index, QPoint at) {
    catchAll("message double tap", [this, index, at] {
      // While selecting, the second click of a double click toggles the selection once more.
      if (selecting()) {
        onTapped(index, at);
      } else {
        delegate_->doubleTap(index, list_);
      }
    });
  });
  connect(list_, &MessageListView::held, this,
          [this](QPoint at) { catchAll("message hold", [this, at] { onMenu(at); }); });
  connect(list_, &MessageListView::swipedToReply, this,
          [this](const QModelIndex& index) { catchAll("swipe to reply", [this, index] { onSwipedToReply(index); }); });
  list_->setCanSwipe([this](const QModelIndex& index) {
    if (!bound()) return false;
    const MessageRow& row = model_->rowAt(index.row());
    return row.kind == MessageRow::Kind::Message && row.message && !row.service && canReplyBySwipe(*row.message);
  });
  connect(list_, &MessageListView::moved, this, [this] {
    if (!bound()) return;
    catchAll("chat paging", [this] {
      checkPaging();
      updateShowDown();
      followViews();
    });
  });
}

ReplyKeyboardPanel* ChatScreen::keyboardPanel() {
  if (keyboardPanel_ == nullptr) {
    keyboardPanel_ = new ReplyKeyboardPanel(account_, chatId_.value(), session_->topic(), this);
    keyboardPanel_->hide();
    keyboardPanel_->setOnText([this](const QString& text) { spawn(sendKeyboardText(text), "reply keyboard text"); });
    keyboardPanel_->setOnClose([this] {
      keyboardHidden_ = true;
      updateBars();
    });
    // Under the list, over "bot_start" and the field.
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->insertWidget(column->indexOf(startRow_), keyboardPanel_);
  }
  return keyboardPanel_;
}

void ChatScreen::buildBottom(QVBoxLayout* column) {
  // The bot's reply keyboard comes with the chat's first keyboard (keyboardPanel()).
  startRow_ = new QWidget(this);
  startRow_->setObjectName(QStringLiteral("bot_start_row"));
  auto* startLayout = new QHBoxLayout(startRow_);
  startLayout->setContentsMargins(8, 6, 8, 6);
  startButton_ = new QPushButton(startRow_);
  startButton_->setObjectName(QStringLiteral("bot_start"));
  startButton_->setFixedHeight(48);
  startButton_->setCursor(Qt::PointingHandCursor);
  startLayout->addWidget(startButton_);
  startRow_->hide();
  connect(startButton_, &QPushButton::clicked, this, [this] { spawn(startBot(), "start the bot"); });
  column->addWidget(startRow_);
  pendingBotSlot_ = newSlot("pending_bot_slot", this);
  column->addWidget(pendingBotSlot_);
}

void ChatScreen::buildComposer(QVBoxLayout* column) {
  Composer::Callbacks callbacks;
  callbacks.onCancelReply = [this] { setReplyTo(nullptr); };
  callbacks.onCancelEdit = [this] { setEditing(nullptr); };
  callbacks.onSent = [this] {
    if (list_ != nullptr) list_->scrollToBottom();
  };
  callbacks.replyQuote = [this](std::int64_t messageId) { return session_->replyQuote(MessageId(messageId)); };
  composer_ = new Composer(container_, std::move(callbacks), this);
  bottom_ = composer_;
  column->addWidget(composer_);
}

void ChatScreen::bindComposer() {
  composer_->bind(chatId_.value(), session_->topic());
  // A switch-inline button for this chat writes its "@bot query" into the input.
  delegate_->keyboardPresses().setOnInsertText([this](const QString& text) {
    if (composer_ == nullptr) return;
    composer_->setText(text);
    composer_->input()->setFocus();
  });
}

ChatScreen::~ChatScreen() {
  // The composer saves its draft while the chat is still open.
  delete composer_.data();
  bottom_ = nullptr;
  forget();
  // Posts still in view are reported as the screen closes.
  for (const auto& [id, view] : inView_) reportView(id, view.first, view.second);
  inView_.clear();
  // The model and the delegate stop reading the history before it goes.
  delete list_;
  list_ = nullptr;
  delete model_;
  model_ = nullptr;
  // The session goes at the end of the turn once no other view holds it.
  sessionHold_.cancel();
  session_.reset();
}

QWidget* ChatScreen::barAvatar() const { return avatar_; }

void ChatScreen::updateChat(ViewWatch& w) {
  try {
    history().setGhostMode(w.watch(settingsProvider).ghostMode);
  } catch (...) {
    // No settings in this window: the mode the history was made with stays.
  }
  const std::shared_ptr<const td_api::Chat> chat = w.watch(chatProvider(chatId_.value()));
  chat_ = chat;
  const Strings strings = stringsOf(this);
  QString title;
  QString subtitle;
  bool typing = false;
  Avatar::Data data = avatar_->data();
  if (chat) {
    const TelegramAccountLookup lookup(*account_);
    title = target_.title ? *target_.title : chatTitle(*chat, lookup, strings);
    if (target_.title) {
      // A topic or a thread is named by its title; the line below says whose it is (the
      // chat's typing line is about the whole chat, not this topic).
      subtitle = chatTitle(*chat, lookup, strings);
    } else if (const std::optional<QString> action = chatActionText(*chat, lookup, strings)) {
      subtitle = *action;
      typing = true;
    } else {
      subtitle = chatSubtitle(*chat, lookup, strings, account_->clock());
    }
    data.name = title;
    data.photo = chat->photo ? chat->photo->small : nullptr;
    delegate_->setShowSenderNames(namesSenders(*chat));
  }
  avatar_->setData(data);
  title_->setTexts(title, subtitle, typing);
  updateLooks(strings);
  if (chat) down_->setCount(account_->unreadFor(*chat));
  const bool empty = history().isLoaded() && history().messages().empty();
  placeholder_->setText(
      empty ? strings.t(chat && TelegramAccountLookup(*account_).isSavedMessages(*chat) ? u"saved_empty" : u"no_messages")
            : QString());

  callUser_.reset();
  if (chat && hasRoute<routes::chat::CallOptions>(container_)) callUser_ = callableUser(*account_, *chat);
  callButton_->setVisible(callUser_.has_value());
  const TelegramAccount::UserPtr user = chat ? account_->privateUser(*chat) : nullptr;
  wantsCard_ =
      chat && user && !account_->isSavedMessages(*chat) && account_->canSendMessages(*chat) && !(user && isBot(*user));
  updatePinned();
  updateKeyboard();
  updateEmptyViews();
  updateBars();
}

void ChatScreen::updateLooks(const Strings& strings) {
  const Theme& theme = themeOf(this);
  const QColor barInk = onAppBarOf(this);
  Looks looks{strings.languageCode(), barInk.rgba(), theme.text.rgba(), theme.error.rgba()};
  // The texts and icons of the chat's parts depend on the language and the colours alone: set
  // again only when those change, not at every bind or change of the chat.
  if (looks_ == looks) return;
  looks_ = std::move(looks);
  updateSelectionLooks();
  callButton_->setToolTip(plainToolTip(strings.t(u"call")));
  callButton_->setIcon(QIcon(iconPixmap(Icon::Call, barInk, 24)));
  menuButton_->setToolTip(plainToolTip(strings.t(u"more")));
  menuButton_->setIcon(QIcon(iconPixmap(Icon::MoreVert, barInk, 24)));
  pinnedBar_->setTexts(strings.t(u"pinned_message"), strings.t(u"close"));
  keyboardToggle_->setToolTip(plainToolTip(strings.t(u"bot_keyboard")));
  startButton_->setText(strings.t(u"bot_start"));
  if (emptyCard_ != nullptr) emptyCard_->setTexts(strings.t(u"no_messages"), strings.t(u"empty_chat_hint"));
}

void ChatScreen::updateKeyboard() {
  const ChatHistory::MessagePtr message = account_->replyMarkupMessages.value(chatId_.value());
  std::shared_ptr<const td_api::ReplyMarkupShowKeyboard> keyboard;
  if (message) {
    keyboard = td_api::as<td_api::ReplyMarkupShowKeyboard>(message->replyMarkup);
    if (keyboard && keyboard->rows.empty()) keyboard.reset();
  }
  const std::optional<MessageId> id = message ? std::optional<MessageId>(message->id) : std::nullopt;
  // A new keyboard message always shows its keyboard first, whatever was hidden before.
  if (id != keyboardMessageId_) {
    keyboardMessageId_ = id;
    keyboardHidden_ = false;
  }
  keyboardMessage_ = message;
  keyboard_ = keyboard;
  if (keyboard || keyboardPanel_ != nullptr) keyboardPanel()->setKeyboard(message, keyboard);
}

void ChatScreen::updatePinned() {
  const ChatHistory::MessagePtr& pinned = session_->pinned();
  if (!pinned) return;
  const TelegramAccountLookup lookup(*account_);
  pinnedBar_->setMessage(MessageId(pinned->id), messagePreview(*pinned, lookup, stringsOf(this)));
}

bool ChatScreen::showStart() const {
  if (!chat_ || !history().isLoaded() || !history().messages().empty()) return false;
  const TelegramAccount::UserPtr user = account_->privateUser(*chat_);
  return user && isBot(*user);
}

void ChatScreen::showSlot(QWidget* slot, const ChatSlots::View& view, bool when) {
  if (when && slot->layout()->count() == 0 && view) {
    if (QWidget* content = view(container_, chatId_, slot)) slot->layout()->addWidget(content);
  }
  slot->setVisible(when && slot->layout()->count() > 0);
}

void ChatScreen::updateBars() {
  const bool on = session_->selecting();
  const td_api::Chat* chat = chat_.get();
  if (on || selectionBar_ != nullptr) selectionBar()->setVisible(on);
  bar_->setVisible(!on);
  showSlot(videoChatSlot_, slots_.videoChatBar, chat && chat->videoChat && chat->videoChat->groupCallId != 0);
  showSlot(actionSlot_, slots_.actionBar, chat && chat->actionBar && !on);
  showSlot(businessSlot_, slots_.businessBotBar, chat && chat->businessBotManageBar && !on);
  pinnedBar_->setVisible(session_->pinned() != nullptr);
  const bool keyboard = keyboard_ != nullptr && !on;
  keyboardToggle_->setVisible(keyboard);
  // The toggle floats over the list's bottom left: the newest message stays clear of it.
  list_->setBottomRoom(keyboard ? keyboardToggle_->height() + 2 * kFloatingMargin : 0);
  keyboardToggle_->setKeyboardHidden(keyboardHidden_);
  if (keyboardPanel_ != nullptr) keyboardPanel_->setVisible(keyboard && !keyboardHidden_);
  const bool start = !on && showStart();
  startRow_->setVisible(start);
  startButton_->setEnabled(!starting_);
  showSlot(pendingBotSlot_, slots_.pendingBotBar, !on && !start);
  if (bottom_ != nullptr) bottom_->setVisible(!on && !start);
  placeFloatingButtons();
}

void ChatScreen::updateEmptyViews() {
  const bool empty = history().isLoaded() && !history().loading() && history().messages().empty();
  placeholder_->setVisible(empty && !wantsCard_);
  if (empty && wantsCard_) emptyCard();
  if (emptyArea_ != nullptr) emptyArea_->setVisible(empty && wantsCard_);
}

void ChatScreen::updateListState() {
  const bool empty = history().isLoaded() && history().messages().empty();
  list_->setVisible(!empty);
  if (empty && watch_ != nullptr) watch_->updateNow();
  updateEmptyViews();
  updateBars();
}

QCoro::Task<void> ChatScreen::load(std::optional<MessageId> messageId) {
  QPointer<QWidget> self(this);
  // Kept by the load: the session outlives a screen that goes while its first page is on the way.
  const std::shared_ptr<ChatSession> session = session_;
  auto first = session->open();
  co_await first;
  if (!self) co_return;
  if (messageId) {
    auto jump = jumpTo(*messageId);
    co_await jump;
    if (!self) co_return;
  }
  firstLoadDone_ = true;
  checkFirstPage();
  loadExtrasAfterFirstFrame();
}

void ChatScreen::loadExtrasAfterFirstFrame() {
  if (extrasAsked_ || !firstLoadDone_ || !firstFrameShown_) return;
  extrasAsked_ = true;
  spawn(loadExtras(), "chat pinned message and keyboard");
}

QCoro::Task<void> ChatScreen::loadExtras() {
  QPointer<QWidget> self(this);
  auto pinned = refreshPinned();
  co_await pinned;
  if (!self) co_return;
  auto markup = loadReplyMarkup();
  co_await markup;
}

QCoro::Task<void> ChatScreen::refreshPinned() {
  const std::shared_ptr<ChatSession> session = session_;
  auto refreshing = session->refreshPinned();
  co_await refreshing;
}

QCoro::Task<void> ChatScreen::loadReplyMarkup() {
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  auto loading = ChatActions::loadReplyMarkup(*account, chatId_.value());
  const ChatHistory::MessagePtr message = co_await loading;
  if (!message || !isStillShown(self)) co_return;
  watch_->updateNow();
}

QCoro::Task<void> ChatScreen::sendKeyboardText(QString text) {
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::int64_t chatId = chatId_.value();
  SendTextArgs args;
  // In a group the bot is told which keyboard was answered.
  if (chat_ && keyboardMessageId_ && account->isGroup(*chat_)) {
    args.replyTo = ReplyTarget(keyboardMessageId_->value(), session_->replyQuote(*keyboardMessageId_));
  }
  const MessageTopicPtr topic = session_->topic();
  auto sending = guard(this, [&] { return ChatActions::sendText(*account, chatId, topic, text.toStdString(), args); });
  co_await sending;
  if (!isStillShown(self)) co_return;
  auto bottom = scrollToBottom();
  co_await bottom;
}

QCoro::Task<void> ChatScreen::startBot() {
  if (starting_ || !chat_) co_return;
  const TelegramAccount::UserPtr user = account_->privateUser(*chat_);
  if (!user || !isBot(*user)) co_return;
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::int64_t chatId = chatId_.value();
  const std::int64_t botId = user->id;
  // One press, one start: the button stays off while the request runs and after it succeeded.
  starting_ = true;
  updateBars();
  auto start = guard(this, [&] { return BotActions::startBot(*account, botId, chatId); });
  const auto started = co_await start;
  if (!isStillShown(self)) co_return;
  if (!started) starting_ = false;
  updateBars();
}

QCoro::Task<void> ChatScreen::wave() {
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::int64_t chatId = chatId_.value();
  const MessageTopicPtr topic = session_->topic();
  auto sending = guard(this, [&] { return ChatActions::sendText(*account, chatId, topic, "\U0001F44B"); });
  co_await sending;
}

std::size_t ChatScreen::delegatesCachedSizes() const { return delegate_->cachedSizes(); }

Clock& ChatScreen::clock() const {
  if (AppScope* scope = AppScope::of(this)) return scope->clock();
  return account_->clock();
}

QCoro::Task<void> ChatScreen::jumpTo(MessageId messageId) {
  QPointer<QWidget> self(this);
  const std::shared_ptr<ChatSession> session = session_;
  ChatHistory* history = &session->history();
  auto jump = history->jumpTo(messageId.value());
  const bool found = co_await jump;
  if (!isStillShown(self)) co_return;
  if (!found) {
    showToast(self, stringsOf(self).t(u"message_not_found"));
    co_return;
  }
  highlightId_ = messageId;
  model_->setMarks(selectedIds(), highlightId_);
  list_->layoutNow();
  const int row = model_->rowOfMessage(messageId.value());
  if (row >= 0) {
    const QRect rect = list_->visualRect(model_->index(row));
    QScrollBar* bar = list_->verticalScrollBar();
    const int target =
        std::clamp(bar->value() + rect.center().y() - list_->viewport()->height() / 2, 0, bar->maximum());
    animateScroll(bar, target, 300, QEasingCurve::InOutCubic);
  }
  // The highlight ends two seconds after the scroll.
  highlightTimer_ = clock().singleShot(std::chrono::milliseconds(300) + kHighlight, this, [this] {
    highlightId_.reset();
    model_->setMarks(selectedIds(), highlightId_);
  });
}

QCoro::Task<void> ChatScreen::scrollToBottom() {
  QPointer<QWidget> self(this);
  const std::shared_ptr<ChatSession> session = session_;
  ChatHistory* history = &session->history();
  if (history->hasNewer()) {
    auto latest = history->jumpToLatest();
    co_await latest;
    if (!isStillShown(self)) co_return;
  }
  list_->layoutNow();
  QScrollBar* bar = list_->verticalScrollBar();
  animateScroll(bar, bar->maximum(), 250, QEasingCurve::OutCubic);
}

void ChatScreen::updateShowDown() {
  const bool show = history().isLoaded() && !history().messages().empty() &&
                    (list_->extentBelow() > kShowDownExtent || history().hasNewer());
  if (show == down_->isVisible()) return;
  down_->setVisible(show);
  placeDownButton();
}

void ChatScreen::placeDownButton() {
  down_->move(listArea_->width() - down_->width() - kFloatingMargin,
              listArea_->height() - down_->height() - kFloatingMargin);
  down_->raise();
}

void ChatScreen::placeFloatingButtons() {
  keyboardToggle_->move(kFloatingMargin, listArea_->height() - keyboardToggle_->height() - kFloatingMargin);
  keyboardToggle_->raise();
  placeDownButton();
}

void ChatScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeFloatingButtons();
}

void ChatScreen::toggleSelected(MessageId messageId) { session_->toggleSelected(messageId); }

void ChatScreen::clearSelection() { session_->clearSelection(); }

void ChatScreen::updateSelection() {
  updateBars();
  if (selectionBar_ != nullptr) selectionCount_->setText(QString::number(selectedMessages().size()));
  model_->setMarks(selectedIds(), highlightId_);
}

std::set<MessageId> ChatScreen::selectedIds() const { return session_->selection(); }

void ChatScreen::copySelection() {
  const std::vector<ChatHistory::MessagePtr> messages = selectedMessages();
  for (const auto& message : messages) {
    if (userSenderOf(*message) == kLoginCodeSender) {
      blockLoginCodeShare(this);
      return;
    }
  }
  QStringList texts;
  for (const auto& message : messages) {
    const QString text = messageText(*message);
    if (!text.isEmpty()) texts.append(text);
  }
  // Nothing to copy: whatever the clipboard holds stays, and nothing claims it was copied.
  if (texts.isEmpty()) return;
  copyText(this, texts.join(QStringLiteral("\n\n")));
  clearSelection();
  showToast(this, stringsOf(this).t(u"copied"));
}

namespace {

// A tap on a message's bubble away from its media: the media opens as a tap on it would, unless
// a spoiler covers it (only a tap on the cover lifts it) or the file guard blocks it.
void openMediaOf(QWidget* context, const ChatHistory::MessagePtr& message) {
  if (hasMediaSpoiler(*message)) return;
  openMediaGallery(context, message);
}

}  // namespace

void ChatScreen::onTapped(const QModelIndex& index, QPoint at) {
  if (!index.isValid()) return;
  const MessageRow& row = model_->rowAt(index.row());
  if (row.kind == MessageRow::Kind::Sponsored && row.sponsored) {
    onSponsoredTapped(row, index, at);
    return;
  }
  if (row.kind != MessageRow::Kind::Message || !row.message) return;
  if (!row.service) {
    if (selecting()) {
      toggleSelected(MessageId(row.message->id));
    } else {
      // A tap on no part of the bubble with an action of its own opens the message's media.
      if (!delegate_->tap(index, list_->visualRect(index), at, list_)) openMediaOf(this, row.message);
    }
    return;
  }
  using Hit = ChatMessageDelegate::Hit;
  const Hit hit = delegate_->hitAt(index, list_->visualRect(index), at, list_);
  const td_api::MessageContent* content = row.message->content.get();
  switch (row.tap) {
    case MessageRow::Tap::ContentRequest:
      if (hit == Hit::Decline || hit == Hit::Accept) {
        spawn(answerContentRequest(MessageId(row.message->id), hit == Hit::Accept), "content saving request");
      }
      break;
    case MessageRow::Tap::UpgradedTo:
      if (hit == Hit::ServiceLine) {
        const auto* upgrade = td_api::as<td_api::MessageChatUpgradeTo>(content);
        if (upgrade != nullptr) spawn(openUpgraded(true, upgrade->supergroupId), "upgraded group");
      }
      break;
    case MessageRow::Tap::UpgradedFrom:
      if (hit == Hit::ServiceLine) {
        const auto* upgrade = td_api::as<td_api::MessageChatUpgradeFrom>(content);
        if (upgrade != nullptr) spawn(openUpgraded(false, upgrade->basicGroupId), "former group");
      }
      break;
    case MessageRow::Tap::None:
      // A payment's service line opens its receipt.
      if (hit == Hit::ServiceLine && td_api::is<td_api::MessagePaymentSuccessful>(content)) {
        spawn(showPaymentReceipt(this, account_, row.message), "payment receipt");
      }
      break;
  }
}

QCoro::Task<void> ChatScreen::answerContentRequest(MessageId messageId, bool approve) {
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::int64_t chatId = chatId_.value();
  auto answer = guard(this, [&] {
    return account->send(td_api::ProcessChatHasProtectedContentDisableRequest(chatId, messageId.value(), approve));
  });
  co_await answer;
}

namespace {

// The chat of a group the chat was upgraded to (a supergroup) or from (a basic group).
QCoro::Task<std::shared_ptr<const td_api::Chat>> upgradedChat(std::shared_ptr<TelegramAccount> account, bool supergroup,
                                                              std::int64_t groupId) {
  if (supergroup) {
    auto group = account->send(td_api::GetSupergroup(groupId));
    co_await group;
    auto chat = account->send(td_api::CreateSupergroupChat(groupId, false));
    co_return co_await chat;
  }
  auto group = account->send(td_api::GetBasicGroup(groupId));
  co_await group;
  auto chat = account->send(td_api::CreateBasicGroupChat(groupId, false));
  co_return co_await chat;
}

}  // namespace

QCoro::Task<void> ChatScreen::openUpgraded(bool supergroup, std::int64_t groupId) {
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  auto lookup = guard(this, [&] { return upgradedChat(account, supergroup, groupId); });
  const auto chat = co_await lookup;
  if (!isStillShown(self) || !chat || !*chat) co_return;
  openChat(self, ChatId((*chat)->id));
}

bool ChatScreen::canReplyBySwipe(const td_api::Message& message) const {
  if (selecting() || message.sendingState) return false;
  const TelegramAccount::ChatPtr chat = account_->chats.value(chatId_.value());
  return chat && account_->canSendMessages(*chat);
}

void ChatScreen::onSwipedToReply(const QModelIndex& index) {
  if (!index.isValid()) return;
  const MessageRow& row = model_->rowAt(index.row());
  if (row.kind != MessageRow::Kind::Message || !row.message || !canReplyBySwipe(*row.message)) return;
  // The menu's own "reply", without properties, so no quote left from earlier rides along.
  spawn(actions_->runAction(QStringLiteral("reply"), row.message, nullptr), "swipe to reply");
}

void ChatScreen::onMenu(const QPoint& at) {
  pointer_ = list_->viewport()->mapToGlobal(at);
  const QModelIndex index = list_->indexAt(at);
  if (!index.isValid()) return;
  const MessageRow& row = model_->rowAt(index.row());
  // Service lines are no messages to act on.
  if (row.kind != MessageRow::Kind::Message || !row.message || row.service) return;
  if (selecting()) {
    toggleSelected(MessageId(row.message->id));
  } else if (delegate_->hold(index, list_->visualRect(index), at, list_)) {
    // The media took it (a poll option's own menu).
  } else if (messageMenu_) {
    messageMenu_(row.message);
  }
}

bool ChatScreen::event(QEvent* event) {
  // The end of the turn that paints the first frame (not one of a paint held back).
  if (event->type() == QEvent::Paint && frameAwaited_ && !holdsPaint()) {
    frameAwaited_ = false;
    QTimer::singleShot(0, this, [this] { catchAll("chat first frame", [this] { afterFirstFrame(); }); });
  }
  // Escape ends a selection, an edit or a reply before the window's Escape closes the chat.
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && session_ && session_->escapable()) {
      event->accept();
      return true;
    }
  }
  return QWidget::event(event);
}

void ChatScreen::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && session_ && session_->escape()) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void ChatScreen::followViews() {
  if (history().ghostMode()) {
    inView_.clear();
    return;
  }
  const QRect viewport = list_->viewport()->rect();
  const int height = std::max(1, window()->height());
  std::set<MessageId> visible;
  // The rows from the top one to the one at the bottom edge (or the last, when the rows end
  // above it); a row's rectangle is looked up only for a post coming into view.
  const QModelIndex top = list_->indexAt(QPoint(0, 0));
  const QModelIndex bottom = list_->indexAt(QPoint(0, std::max(0, viewport.height() - 1)));
  const int last = bottom.isValid() ? bottom.row() : model_->rowCount() - 1;
  for (int r = top.isValid() ? top.row() : last + 1; r <= last; ++r) {
    const MessageRow& row = model_->rowAt(r);
    if (row.kind != MessageRow::Kind::Message || !row.message || !row.message->isChannelPost) continue;
    visible.insert(MessageId(row.id));
    if (!inView_.contains(MessageId(row.id))) {
      const QRect rect = list_->visualRect(model_->index(r));
      const int perMille = std::clamp(static_cast<int>(std::lround(rect.height() * 1000.0 / height)), 0, 1000);
      inView_.emplace(MessageId(row.id), std::make_pair(clock().now(), perMille));
    }
  }
  for (auto it = inView_.begin(); it != inView_.end();) {
    if (visible.contains(it->first)) {
      ++it;
      continue;
    }
    reportView(it->first, it->second.first, it->second.second);
    it = inView_.erase(it);
  }
}

void ChatScreen::reportView(MessageId messageId, Clock::TimePoint since, int perMille) {
  if (history().ghostMode()) return;
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock().now() - since).count();
  if (elapsed < kMinViewMs) return;
  const std::int64_t t = std::min<std::int64_t>(elapsed, kMaxViewMs);
  spawnIgnoringFailure(dropResult(
      account_->send(td_api::SendMessageViewMetrics(chatId_.value(), messageId.value(), t, t, perMille, 1000))));
}

void ChatScreen::trimLoaded(const ChatHistory::Change& change) {
  using Source = ChatHistory::Change::Source;
  if (change.source == Source::OlderPage) trimNewer_ = true;
  if (change.source == Source::NewerPage || change.source == Source::Live) trimNewer_ = false;
  // After the listeners of this change ran, unless a page follows at once (checkPaging trims
  // before it asks).
  atEndOfTurn([self = QPointer<ChatScreen>(this)] {
    if (self) catchAll("trim messages", [&] { self->trimFarEnd(); });
  });
}

void ChatScreen::trimFarEnd() {
  // Never under a page on its way: the change that ends it trims.
  if (!trimNewer_ || history().loading() || history().messages().size() <= kMaxLoaded) return;
  const bool newer = *trimNewer_;
  trimNewer_.reset();
  // The delegate lets the sizes and first paints of the rows that go go with them; every row
  // that stays keeps its size (the row at the cut is measured again).
  if (newer) {
    history().trimNewer(kMaxLoaded);
  } else {
    history().trimOlder(kMaxLoaded);
  }
}

void ChatScreen::checkPaging() {
  if (!history().isLoaded() || history().loading() || model_->rowCount() == 0) return;
  trimFarEnd();
  list_->layoutNow();
  if (history().hasOlder() && list_->extentAbove() < kOlderExtent) {
    spawn(history().loadOlder(), "older messages");
    return;
  }
  if (history().hasNewer() && list_->extentBelow() < kNewerExtent) spawn(history().loadNewer(), "newer messages");
}

void ChatScreen::onFirstPaint(const MessageRow& row) {
  if (row.kind == MessageRow::Kind::Sponsored && row.sponsored) {
    watchSponsored(MessageId(row.sponsored->messageId));
    return;
  }
  if (row.kind != MessageRow::Kind::Message || !row.message || row.message->isOutgoing) return;
  // Reported after the paint that showed the row, not inside it: one request a row, in order.
  if (unreportedViews_.empty()) {
    QTimer::singleShot(0, this, [this] { catchAll("read marks", [this] { reportViews(); }); });
  }
  unreportedViews_.push_back(row.messageIds());
}

void ChatScreen::reportViews() {
  const std::vector<std::vector<std::int64_t>> rows = std::move(unreportedViews_);
  unreportedViews_.clear();
  for (const std::vector<std::int64_t>& ids : rows) history().markViewed(ids);
}

void ChatScreen::watchSponsored(MessageId messageId) {
  if (sponsoredChecks_.contains(messageId)) return;
  sponsoredChecks_[messageId] = clock().singleShot(
      kSponsoredCheck, this, [this, messageId] { catchAll("sponsored seen", [&] { checkSponsored(messageId); }); });
}

void ChatScreen::checkSponsored(MessageId messageId) {
  // The handle of the check that runs now is let go of after it.
  Clock::TimerHandle done = std::move(sponsoredChecks_[messageId]);
  sponsoredChecks_.erase(messageId);
  const int row = model_->rowOf(-messageId.value());
  // The row left the list: its next first paint starts over.
  if (row < 0) return;
  const QModelIndex index = model_->index(row);
  const QRect rect = list_->visualRect(index);
  const SponsoredBubble* bubble =
      isVisible() && !rect.isEmpty() ? delegate_->sponsoredOf(index, rect.width(), list_) : nullptr;
  if (bubble != nullptr) {
    // In the window's coordinates: the list's viewport, not the window, is what shows it (the
    // composer and the bars stand over the rest).
    QWidget* viewport = list_->viewport();
    const QRect shown(viewport->mapTo(window(), QPoint(0, 0)), viewport->size());
    const QRectF frame = bubble->frame().translated(QPointF(viewport->mapTo(window(), rect.topLeft())));
    if (QRectF(shown).contains(frame)) {
      history().markSponsoredViewed(messageId.value());
      return;
    }
  }
  watchSponsored(messageId);
}

void ChatScreen::onSponsoredTapped(const MessageRow& row, const QModelIndex& index, QPoint at) {
  using Hit = ChatMessageDelegate::Hit;
  const ChatMessageDelegate::Target target = delegate_->targetAt(index, list_->visualRect(index), at, list_);
  const ChatHistory::SponsoredPtr message = row.sponsored;
  switch (target.hit) {
    case Hit::SponsoredInfo:
      spawn(showSponsoredInfo(this, message), "sponsored information");
      break;
    case Hit::SponsoredReport:
      spawn(reportSponsored(this, chatSponsoredReport(account_, chatId_.value(), message->messageId)),
            "sponsored report");
      break;
    case Hit::SponsoredButton:
      spawn(openSponsored(this, history(), message), "sponsored button");
      break;
    case Hit::Span:
      if (target.span) activateTextSpan(list_, container_, *target.span);
      break;
    default:
      break;
  }
}

Composer* ChatScreen::composer() const { return composer_.data(); }

void ChatScreen::setReplyTo(ChatHistory::MessagePtr message) { session_->setReplyTo(std::move(message)); }

void ChatScreen::setEditing(ChatHistory::MessagePtr message) { session_->setEditing(std::move(message)); }

void ChatScreen::insertText(const QString& text) {
  if (composer_) composer_->setText(text);
}

void ChatScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A screen shows bound to its chat (one made ahead is bound before it is pushed).
  if (shown_ || watch_ == nullptr) return;
  shown_ = true;
  // Bound outside any window, it read no window's strings and theme: it reads them now.
  if (!boundInScope_) watch_->updateNow();
  if (AppScope* scope = AppScope::of(this)) {
    connect(scope, &AppScope::stringsChanged, this, [this] { watch_->updateNow(); });
  }
  awaitFirstFrame();
}

void ChatScreen::awaitFirstFrame() {
  frameAwaited_ = true;
  // A window that never paints (not on any screen) still has the chat open.
  frameFallback_ = clock().singleShot(2 * kFirstPageWait, this, [this] { afterFirstFrame(); });
}

void ChatScreen::afterFirstFrame() {
  frameAwaited_ = false;
  // Let go of after this call, which may be the fallback's own.
  const Clock::TimerHandle fallback = std::move(frameFallback_);
  if (firstFrameShown_ || !isStillShown(this)) return;
  firstFrameShown_ = true;
  // The list marks the row once the chat is on screen.
  recorded_ = true;
  container_.notifier(openChatProvider).set(chatId_.value());
  loadExtrasAfterFirstFrame();
}

void ChatScreen::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Closed (marked before it is hidden), not merely covered by a page above it.
  if (isStillShown(this)) return;
  releasePaint();
  forget();
  for (const auto& [id, view] : inView_) reportView(id, view.first, view.second);
  inView_.clear();
}

void ChatScreen::forget() {
  if (!recorded_) return;
  recorded_ = false;
  container_.notifier(openChatProvider).close(chatId_.value());
}

void blockLoginCodeShare(QWidget* context) { spawn(warnLoginCodeShare(context), "login code warning"); }

QCoro::Task<void> warnLoginCodeShare(QWidget* context) {
  // The warning of a blocked link, with the login-code chat where the link would stand: there
  // is no way on from it.
  const Strings strings = stringsOf(context);
  auto warning = confirmRiskyLink(context, strings.t(u"login_code_chat"),
                                  LinkRisk{LinkRiskLevel::blocked, QStringLiteral("link_risk_login_code")});
  co_await warning;
}

namespace {

// The chat chooser in single choice over the navigator of `from`.
QCoro::Task<std::optional<std::int64_t>> chooseOneChat(ProviderContainer& container, QWidget* from) {
  Navigator* navigator = Navigator::of(from);
  if (navigator == nullptr) co_return std::nullopt;
  auto* picker = new ForwardPickerScreen(container, false, false, std::nullopt);
  auto picking = navigator->push<std::int64_t>(picker);
  co_return co_await picking;
}

}  // namespace

ChatScreenAhead::ChatScreenAhead(ProviderContainer& container, Navigator* navigator)
    : QObject(navigator), container_(container), navigator_(navigator) {
  setObjectName(QStringLiteral("chat_screen_ahead"));
  navigator_->installEventFilter(this);
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] { catchAll("chat screen ahead", [this] { makeWhenIdle(); }); });
  // A new account (or none): what was made for the old one goes.
  accountWatch_ = container_.listen(accountProvider,
                                    [this](const std::shared_ptr<TelegramAccount>&, const std::shared_ptr<TelegramAccount>&) {
                                      catchAll("chat screen ahead", [this] {
                                        drop();
                                        prepare();
                                      });
                                    });
}

ChatScreenAhead& ChatScreenAhead::of(ProviderContainer& container, Navigator* navigator) {
  for (QObject* child : navigator->children()) {
    if (auto* ahead = dynamic_cast<ChatScreenAhead*>(child)) return *ahead;
  }
  return *new ChatScreenAhead(container, navigator);
}

void ChatScreenAhead::prepare() {
  if (!scopeFollowed_) {
    if (AppScope* scope = AppScope::of(navigator_)) {
      scopeFollowed_ = true;
      const auto again = [this] {
        catchAll("chat screen ahead", [this] {
          if (screen_ == nullptr) return;
          drop();
          prepare();
        });
      };
      connect(scope, &AppScope::themeChanged, this, again);
      connect(scope, &AppScope::stringsChanged, this, again);
    }
  }
  if (screen_ != nullptr || timer_.isActive()) return;
  timer_.start(0);
}

bool ChatScreenAhead::eventFilter(QObject* watched, QEvent* event) {
  // A new size may move where the window's chats open (a wide window's go to its pane).
  if (watched == navigator_ && event->type() == QEvent::Resize) {
    if (screen_ != nullptr) screen_->setGeometry(navigator_->rect());
    timer_.start(0);
  }
  return QObject::eventFilter(watched, event);
}

bool ChatScreenAhead::opensChats() const {
  AppScope* scope = AppScope::of(navigator_);
  if (scope == nullptr) return true;
  // A wide window opens every chat in its pane, whichever navigator the tap was in.
  const Navigator* pane = chatPaneOf(scope->container()).navigator();
  return pane == nullptr || pane == navigator_ || navigator_->window()->width() < kWideLayoutWidth;
}

bool ChatScreenAhead::navigatorBusy() const {
  for (QObject* child : navigator_->children()) {
    auto* screen = dynamic_cast<ChatScreen*>(child);
    if (screen != nullptr && screen->bound() && screen->isVisible() &&
        (!screen->firstFrameShown() || !screen->history().isLoaded() || screen->history().loading()))
      return true;
  }
  return false;
}

void ChatScreenAhead::makeWhenIdle() {
  if (!opensChats()) {
    drop();
    return;
  }
  if (screen_ != nullptr) return;
  if (navigatorBusy()) {
    timer_.start(kBusyRecheck);
    return;
  }
  try {
    madeFor_ = container_.read(accountProvider);
  } catch (...) {
    // Made once there is an account again (the account's change prepares anew).
    return;
  }
  auto* screen = ChatScreen::makeUnbound(container_, navigator_);
  screen->setGeometry(navigator_->rect());
  screen->ensurePolished();
  screen->layout()->activate();
  screen->prepareFirstPaint();
  screen_ = screen;
}

ChatScreen* ChatScreenAhead::take() {
  std::shared_ptr<TelegramAccount> account;
  try {
    account = container_.read(accountProvider);
  } catch (...) {
    // Nothing opens without an account: the screen made ahead waits for the next one.
    return nullptr;
  }
  // Made while another account was there (its change not yet told): made again.
  if (account != madeFor_.lock()) drop();
  ChatScreen* screen = screen_;
  screen_ = nullptr;
  prepare();
  return screen;
}

void ChatScreenAhead::drop() {
  delete screen_.data();
  screen_ = nullptr;
}

void addChatDestinations(DestinationTable& table) {
  table.add<routes::chat::Screen>([](const RouteRequest<routes::chat::Screen>& request) -> QWidget* {
    const routes::chat::Screen& route = request.route;
    ChatScreen::Target target;
    target.forumTopicId = route.forumTopicId;
    target.messageThreadId = route.messageThreadId;
    target.title = route.title;
    target.rootMessages = route.rootMessages;
    // Made inside the navigator that shows it: a page built on its own and put into the window
    // afterwards has every widget styled again under the program's style sheet.
    Navigator* navigator = Navigator::of(request.from);
    if (navigator == nullptr) {
      if (AppScope* scope = AppScope::of(request.from)) navigator = scope->rootNavigator();
    }
    if (navigator == nullptr) return new ChatScreen(request.container, route.chat, route.message, std::move(target));
    ChatScreenAhead& ahead = ChatScreenAhead::of(request.container, navigator);
    std::unique_ptr<ChatScreen> screen(ahead.take());
    if (screen == nullptr) {
      return new ChatScreen(request.container, route.chat, route.message, std::move(target), navigator);
    }
    screen->bind(route.chat, route.message, std::move(target));
    return screen.release();
  });
  table.add<routes::chat::ScreenAhead>([](RouteRequest<routes::chat::ScreenAhead> request) -> QCoro::Task<void> {
    if (Navigator* navigator = chatNavigatorFor(request.from)) ChatScreenAhead::of(request.container, navigator).prepare();
    co_return;
  });
  table.add<routes::chat::AiStyles>([](const RouteRequest<routes::chat::AiStyles>& request) -> QWidget* {
    return new AiStylesScreen(request.container);
  });

  // An invoice's pay button: Stars are paid here; the outcome text comes back.
  table.add<routes::payments::PayInvoice>(
      [](RouteRequest<routes::payments::PayInvoice> request) -> QCoro::Task<std::optional<QString>> {
        std::shared_ptr<TelegramAccount> account = request.container.read(accountProvider);
        auto paying = payInvoice(request.from, std::move(account), request.route.chat.value(),
                                 request.route.message.value());
        const QString outcome = co_await paying;
        co_return outcome;
      });

  // One chat, chosen in the chat chooser; and one person, chosen the same way among the chats
  // with people (the contacts screen has no choosing mode).
  table.add<routes::chat::PickChat>(
      [](RouteRequest<routes::chat::PickChat> request) -> QCoro::Task<std::optional<std::int64_t>> {
        return chooseOneChat(request.container, request.from);
      });
  table.add<routes::contacts::PickUser>(
      [](RouteRequest<routes::contacts::PickUser> request) -> QCoro::Task<std::optional<std::int64_t>> {
        const std::optional<std::int64_t> chosen = co_await chooseOneChat(request.container, request.from);
        if (!chosen) co_return std::nullopt;
        std::shared_ptr<TelegramAccount> account = request.container.read(accountProvider);
        const auto chat = account->chats.value(*chosen);
        const TelegramAccount::UserPtr user = chat ? account->privateUser(*chat) : nullptr;
        if (!user) co_return std::nullopt;
        co_return std::int64_t(user->id);
      });
  addPollDestinations(table);
  addChecklistLocationDestinations(table);
  addMediaGalleryDestination(table);
  addMediaCalendarDestination(table);
  addMessageFinderDestinations(table);
  addTopicDestinations(table);
}

}  // namespace norvel
