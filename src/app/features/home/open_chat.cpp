#include "app/features/home/open_chat.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/formatters/message_formatters.h"
#include "app/routes/chat.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/session/account_holders.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/avatar.h"
#include "app/widgets/destinations.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace norvel {

const Provider<std::shared_ptr<ChatPane>> chatPaneProvider("chatPaneProvider",
                                                           [](Ref&) { return std::make_shared<ChatPane>(); });

ChatPane& chatPaneOf(ProviderContainer& container) { return *container.read(chatPaneProvider); }

void ChatPane::attach(Navigator* pane, std::function<QWidget*()> emptyPane) {
  pane_ = pane;
  emptyPane_ = std::move(emptyPane);
}

void ChatPane::detach(Navigator* pane) {
  if (pane_ != pane) return;
  pane_ = nullptr;
  emptyPane_ = nullptr;
}

QWidget* ChatPane::makeEmptyPane() const {
  if (pane_ == nullptr || !emptyPane_) return nullptr;
  return emptyPane_();
}

ChatScreenKind chatScreenKindFor(const TelegramAccount& account, ChatId chatId, std::optional<MessageId> messageId) {
  const auto chat = account.chats.value(chatId.value());
  if (!chat || messageId) return ChatScreenKind::Chat;
  if (account.isForum(*chat) && chat->viewAsTopics) return ChatScreenKind::Topics;
  const auto supergroup = account.supergroupOf(*chat);
  if (supergroup && supergroup->isAdministeredDirectMessagesGroup) return ChatScreenKind::DirectTopics;
  return ChatScreenKind::Chat;
}

namespace {

QWidget* buildScreen(ProviderContainer& container, QWidget* context, ChatScreenKind kind, ChatId chatId,
                     std::optional<MessageId> messageId) {
  QWidget* page = nullptr;
  switch (kind) {
    case ChatScreenKind::Topics:
      page = makePage(container, context, routes::chat::Topics{chatId});
      break;
    case ChatScreenKind::DirectTopics:
      page = makePage(container, context, routes::chat::DirectTopics{chatId});
      break;
    case ChatScreenKind::Chat:
      page = makePage(container, context, routes::chat::Screen{.chat = chatId, .message = messageId});
      break;
  }
  if (page != nullptr) return page;
  return makeDefaultChatPage(container, chatId, messageId);
}

// Starts the push without waiting for the page to close.
QCoro::Task<void> showPage(QPointer<Navigator> navigator, QWidget* page) {
  if (navigator == nullptr) {
    delete page;
    co_return;
  }
  auto shown = navigator->push(page);
  co_await shown;
}

}  // namespace

void openChat(QWidget* context, ChatId chatId, std::optional<MessageId> messageId) {
  AppScope* scope = AppScope::of(context);
  if (scope == nullptr) {
    debugLog("openChat: the view is in no window");
    return;
  }
  ProviderContainer& container = scope->container();
  QWidget* page = nullptr;
  try {
    const std::shared_ptr<TelegramAccount> account = container.read(accountProvider);
    page = buildScreen(container, context, chatScreenKindFor(*account, chatId, messageId), chatId, messageId);
  } catch (...) {
    debugLog("openChat failed: " + failureText(std::current_exception()));
    return;
  }
  Navigator* pane = chatPaneOf(container).navigator();
  const QWidget* window = context->window();
  if (pane != nullptr && window != nullptr && window->width() >= kWideLayoutWidth) {
    // The pane shows exactly this chat: whatever it held before goes, with no way back.
    pane->popToHome();
    pane->setHome(page);
    return;
  }
  Navigator* nearest = Navigator::of(context);
  if (nearest == nullptr) nearest = scope->rootNavigator();
  spawn(showPage(nearest, page), "open chat");
}

void closeChat(QWidget* context) {
  Navigator* navigator = Navigator::of(context);
  if (navigator == nullptr) return;
  if (navigator->canPop()) {
    navigator->maybePop();
    return;
  }
  AppScope* scope = AppScope::of(context);
  if (scope == nullptr) return;
  const ChatPane& pane = chatPaneOf(scope->container());
  if (navigator != pane.navigator()) return;
  if (QWidget* empty = pane.makeEmptyPane()) navigator->setHome(empty);
}

namespace {

// The page a chat is shown on when no chat screen destination is registered or it builds
// nothing: see makeDefaultChatPage.
class DefaultChatPage final : public QWidget {
 public:
  DefaultChatPage(ProviderContainer& container, ChatId chatId, std::optional<MessageId> messageId)
      : container_(container), chatId_(chatId.value()) {
    setObjectName(QStringLiteral("chat_%1_%2")
                      .arg(chatId.value())
                      .arg(messageId ? QString::number(messageId->value()) : QStringLiteral("null")));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar_ = new AppBar(QString(), this);
    bar_->setOnBack([this] { closeChat(this); });
    column->addWidget(bar_);
    auto* head = new QWidget(this);
    auto* headColumn = new QVBoxLayout(head);
    headColumn->setContentsMargins(24, 32, 24, 24);
    headColumn->setSpacing(8);
    avatar_ = new Avatar(container, Avatar::Data{}, head);
    headColumn->addWidget(avatar_, 0, Qt::AlignHCenter);
    title_ = new Label(head);
    title_->setAlignment(Qt::AlignHCenter);
    title_->setWordWrap(true);
    setInk(title_, Ink::Title);
    headColumn->addWidget(title_);
    subtitle_ = new Label(head);
    subtitle_->setAlignment(Qt::AlignHCenter);
    setInk(subtitle_, Ink::Hint);
    headColumn->addWidget(subtitle_);
    column->addWidget(head);
    column->addStretch(1);
    watch_ = new ViewWatch(this, container, [this](ViewWatch& w) { update(w); });
  }

  ~DefaultChatPage() override { forget(); }

 protected:
  void hideEvent(QHideEvent* event) override {
    QWidget::hideEvent(event);
    // Closed (marked before it is hidden), not merely covered by a page above it.
    if (!isStillShown(this)) forget();
  }
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    if (shown_) return;
    shown_ = true;
    // The texts of the window it now sits in, and again whenever they change.
    watch_->updateNow();
    if (AppScope* scope = AppScope::of(this)) {
      QObject::connect(scope, &AppScope::stringsChanged, this, [this] { watch_->updateNow(); });
    }
    // After the first frame: the list marks the row once the chat is on screen.
    QTimer::singleShot(0, this, [this] {
      if (!isStillShown(this)) return;
      recorded_ = true;
      container_.notifier(openChatProvider).set(chatId_);
    });
  }

 private:
  void forget() {
    if (!recorded_) return;
    recorded_ = false;
    container_.notifier(openChatProvider).close(chatId_);
  }

  void update(ViewWatch& w) {
    std::shared_ptr<const td_api::Chat> chat;
    std::shared_ptr<TelegramAccount> account;
    try {
      account = w.watch(accountProvider);
      chat = w.watch(chatProvider(chatId_));
    } catch (...) {
      chat = nullptr;  // no ready account: an empty page
    }
    QString title;
    QString subtitle;
    if (chat && account) {
      const TelegramAccountLookup lookup(*account);
      const Strings strings = stringsOf(this);
      title = chatTitle(*chat, lookup, strings);
      subtitle = chatSubtitle(*chat, lookup, strings, account->clock());
    }
    bar_->setTitle(title);
    title_->setText(title);
    subtitle_->setText(subtitle);
    Avatar::Data data;
    data.seed = chatId_;
    data.name = title;
    data.size = 96;
    if (chat && chat->photo) data.photo = chat->photo->small;
    avatar_->setData(data);
  }

  ProviderContainer& container_;
  std::int64_t chatId_;
  ViewWatch* watch_ = nullptr;
  AppBar* bar_ = nullptr;
  Avatar* avatar_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* subtitle_ = nullptr;
  bool shown_ = false;
  bool recorded_ = false;
};

}  // namespace

QWidget* makeDefaultChatPage(ProviderContainer& container, ChatId chatId, std::optional<MessageId> messageId) {
  return new DefaultChatPage(container, chatId, messageId);
}

}  // namespace norvel
