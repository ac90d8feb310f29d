#include "app/features/chat/chat_screen.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/formatters/message_formatters.h"
#include "app/features/chat/chat_bar.h"
#include "app/features/chat/chat_message_delegate.h"
#include "app/features/chat/chat_message_model.h"
#include "app/features/chat/message_list_view.h"
#include "app/features/home/open_chat.h"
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
#include "app/widgets/destinations.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/navigator.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvel {

namespace {

constexpr int kAvatarSize = 40;

bool ghostModeOf(ProviderContainer& container) {
  try {
    return container.read(settingsProvider).ghostMode;
  } catch (...) {
    return false;  // no settings in this window: the network marks messages read
  }
}

// Senders are named in the bubbles of groups only.
bool namesSenders(const td_api::Chat& chat) {
  if (dynamic_cast<const td_api::ChatTypeBasicGroup*>(chat.type.get()) != nullptr) return true;
  if (const auto* group = dynamic_cast<const td_api::ChatTypeSupergroup*>(chat.type.get())) return !group->isChannel;
  return false;
}

}  // namespace

ChatScreen::ChatScreen(ProviderContainer& container, std::int64_t chatId, std::optional<std::int64_t> messageId,
                       QWidget* parent)
    : QWidget(parent), container_(container), chatId_(chatId) {
  setObjectName(QStringLiteral("chat_%1_%2")
                    .arg(chatId)
                    .arg(messageId ? QString::number(*messageId) : QStringLiteral("null")));
  account_ = container_.read(accountProvider);
  history_ = std::make_unique<ChatHistory>(*account_, chatId_, ghostModeOf(container_));

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* bar = new ChatBar(this);
  bar_ = bar;
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(8, 0, 12, 0);
  barRow->setSpacing(4);
  back_ = new BackButton(bar);
  connect(back_, &QToolButton::clicked, this, [this] { catchAll("chat back", [this] { closeChat(this); }); });
  barRow->addWidget(back_);
  Avatar::Data avatarData;
  avatarData.seed = chatId_;
  avatarData.size = kAvatarSize;
  avatar_ = new Avatar(container_, avatarData, bar);
  barRow->addWidget(avatar_);
  barRow->addSpacing(6);
  title_ = new ChatTitleView(bar);
  barRow->addWidget(title_, 1);
  bar->setTitleView(title_);
  column->addWidget(bar);

  auto* area = new QWidget(this);
  auto* stack = new QStackedLayout(area);
  stack->setStackingMode(QStackedLayout::StackAll);
  model_ = new ChatMessageModel(*history_, account_->clock(), this);
  list_ = new MessageListView(area);
  delegate_ = new ChatMessageDelegate(*account_, *model_, list_);
  delegate_->setOnFirstPaint([this](const MessageRow& row) { onFirstPaint(row); });
  list_->setItemDelegate(delegate_);
  list_->setMessageModel(model_);
  placeholder_ = new ServicePill(area);
  stack->addWidget(placeholder_);
  stack->addWidget(list_);
  column->addWidget(area, 1);
  connect(list_, &MessageListView::moved, this, [this] { catchAll("chat paging", [this] { checkPaging(); }); });
  connect(model_, &ChatMessageModel::followed, this, [this] {
    catchAll("chat list state", [this] { updateListState(); });
  });

  bottom_ = new QWidget(this);
  bottom_->setObjectName(QStringLiteral("chat_field_row"));
  auto* fieldRow = new QHBoxLayout(bottom_);
  fieldRow->setContentsMargins(8, 6, 8, 6);
  fieldRow->setSpacing(6);
  field_ = new QLineEdit(bottom_);
  field_->setObjectName(QStringLiteral("message_field"));
  setLook(field_, Look::CardField);
  field_->setMinimumHeight(40);
  fieldRow->addWidget(field_, 1);
  sendButton_ = new QToolButton(bottom_);
  sendButton_->setObjectName(QStringLiteral("send"));
  sendButton_->setAutoRaise(true);
  sendButton_->setIconSize(QSize(24, 24));
  sendButton_->setFixedSize(40, 40);
  fieldRow->addWidget(sendButton_);
  column->addWidget(bottom_);
  connect(field_, &QLineEdit::returnPressed, this, [this] { spawn(send(), "send text"); });
  connect(sendButton_, &QToolButton::clicked, this, [this] { spawn(send(), "send text"); });

  watch_ = new ViewWatch(this, container_, [this](ViewWatch& w) { updateChat(w); });
  updateListState();
  spawn(load(messageId), "chat first load");
}

ChatScreen::~ChatScreen() {
  forget();
  // The model and the delegate stop reading the history before it goes.
  delete list_;
  list_ = nullptr;
  delete model_;
  model_ = nullptr;
  history_->dispose();
}

void ChatScreen::updateChat(ViewWatch& w) {
  try {
    history_->setGhostMode(w.watch(settingsProvider).ghostMode);
  } catch (...) {
    // No settings in this window: the mode the history was made with stays.
  }
  const std::shared_ptr<const td_api::Chat> chat = w.watch(chatProvider(chatId_));
  const Strings strings = stringsOf(this);
  QString title;
  QString subtitle;
  bool typing = false;
  Avatar::Data data = avatar_->data();
  if (chat) {
    const TelegramAccountLookup lookup(*account_);
    title = chatTitle(*chat, lookup, strings);
    if (const std::optional<QString> action = chatActionText(*chat, lookup, strings)) {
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
  field_->setPlaceholderText(strings.t(u"message_hint"));
  sendButton_->setToolTip(strings.t(u"send"));
  sendButton_->setIcon(QIcon(iconPixmap(Icon::Send, themeOf(this).accent, 24)));
  placeholder_->setText(history_->isLoaded() && history_->messages().empty()
                            ? strings.t(chat && TelegramAccountLookup(*account_).isSavedMessages(*chat) ? u"saved_empty"
                                                                                                        : u"no_messages")
                            : QString());
}

void ChatScreen::updateListState() {
  const bool empty = history_->isLoaded() && history_->messages().empty();
  list_->setVisible(!empty);
  placeholder_->setVisible(empty);
  if (empty && watch_ != nullptr) watch_->updateNow();
}

QCoro::Task<void> ChatScreen::load(std::optional<std::int64_t> messageId) {
  QPointer<QWidget> self(this);
  ChatHistory* history = history_.get();
  auto first = history->loadInitial();
  co_await first;
  if (!self) co_return;
  if (messageId) {
    auto jump = history->jumpTo(*messageId);
    const bool found = co_await jump;
    if (!isStillShown(self)) co_return;
    if (!found) showToast(self, stringsOf(self).t(u"message_not_found"));
  }
}

void ChatScreen::checkPaging() {
  if (!history_->isLoaded() || history_->loading() || model_->rowCount() == 0) return;
  list_->layoutNow();
  if (history_->hasOlder() && list_->extentAbove() < kOlderExtent) {
    spawn(history_->loadOlder(), "older messages");
    return;
  }
  if (history_->hasNewer() && list_->extentBelow() < kNewerExtent) spawn(history_->loadNewer(), "newer messages");
}

void ChatScreen::onFirstPaint(const MessageRow& row) {
  if (row.kind == MessageRow::Kind::Sponsored && row.sponsored) {
    history_->markSponsoredViewed(row.sponsored->messageId);
    return;
  }
  if (row.kind != MessageRow::Kind::Message || !row.message || row.message->isOutgoing) return;
  history_->markViewed(row.messageIds());
}

QCoro::Task<void> ChatScreen::send() {
  const QString text = field_->text().trimmed();
  if (text.isEmpty()) co_return;
  QPointer<QWidget> self(this);
  QPointer<QLineEdit> field(field_);
  field_->clear();
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::int64_t chatId = chatId_;
  auto sending = guard(this, [&] { return ChatActions::sendText(*account, chatId, text.toStdString()); });
  const auto sent = co_await sending;
  if (!isStillShown(self) || field == nullptr) co_return;
  // A text that could not be sent is not lost: it comes back unless a new one was begun.
  if (!sent && field->text().isEmpty()) field->setText(text);
  if (sent) list_->scrollToBottom();
}

void ChatScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shown_) return;
  shown_ = true;
  watch_->updateNow();
  if (AppScope* scope = AppScope::of(this)) {
    connect(scope, &AppScope::stringsChanged, this, [this] { watch_->updateNow(); });
  }
  // After the first frame: the list marks the row once the chat is on screen.
  QTimer::singleShot(0, this, [this] {
    if (!isStillShown(this)) return;
    recorded_ = true;
    container_.notifier(openChatProvider).set(chatId_);
  });
}

void ChatScreen::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Closed (marked before it is hidden), not merely covered by a page above it.
  if (!isStillShown(this)) forget();
}

void ChatScreen::forget() {
  if (!recorded_) return;
  recorded_ = false;
  container_.notifier(openChatProvider).close(chatId_);
}

void addChatDestinations(DestinationTable& table) {
  Destination destination;
  destination.build = [](const DestinationRequest& request) -> QWidget* {
    const std::int64_t chatId = request.params.value(QStringLiteral("chat_id")).toLongLong();
    std::optional<std::int64_t> messageId;
    if (request.params.contains(QStringLiteral("message_id"))) {
      messageId = request.params.value(QStringLiteral("message_id")).toLongLong();
    }
    return new ChatScreen(request.container, chatId, messageId);
  };
  table.add(QString::fromLatin1(kChatScreenDestination), std::move(destination));
}

}  // namespace norvel
