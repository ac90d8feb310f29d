#pragma once

#include "app/core/formatters/message_formatters.h"
#include "app/core/ids.h"
#include "app/features/home/open_chat.h"
#include "app/routes/chat.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/providers.h"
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

#include <QHideEvent>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

namespace norvel::test {

// The page a test's window shows for a chat when the test leaves the chat area out: the app bar
// with its back arrow (closeChat), the avatar, the title and the status line of the chat in the
// window's language. It records itself as the open chat after its first frame and clears that
// when it goes, as the chat screen does. Its object name is "chat_<id>_<message id or null>",
// the chat screen's. UI thread.
class ChatStandInPage final : public QWidget {
 public:
  ChatStandInPage(ProviderContainer& container, ChatId chatId, std::optional<MessageId> messageId)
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

  ~ChatStandInPage() override { forget(); }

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
    watch_->updateNow();
    if (AppScope* scope = AppScope::of(this)) {
      QObject::connect(scope, &AppScope::stringsChanged, this, [this] { watch_->updateNow(); });
    }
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

// Registers ChatStandInPage for the chat, a forum's topics and a channel's direct topics where
// `table` holds none of them yet: what a test's window shows for a chat it opens without the
// chat area. Call it after the table's other registrations.
inline void addChatStandIns(DestinationTable& table) {
  if (!table.contains(QString::fromLatin1(routes::chat::Screen::kName))) {
    table.add<routes::chat::Screen>([](const RouteRequest<routes::chat::Screen>& request) -> QWidget* {
      return new ChatStandInPage(request.container, request.route.chat, request.route.message);
    });
  }
  if (!table.contains(QString::fromLatin1(routes::chat::Topics::kName))) {
    table.add<routes::chat::Topics>([](const RouteRequest<routes::chat::Topics>& request) -> QWidget* {
      return new ChatStandInPage(request.container, request.route.chat, std::nullopt);
    });
  }
  if (!table.contains(QString::fromLatin1(routes::chat::DirectTopics::kName))) {
    table.add<routes::chat::DirectTopics>([](const RouteRequest<routes::chat::DirectTopics>& request) -> QWidget* {
      return new ChatStandInPage(request.container, request.route.chat, std::nullopt);
    });
  }
}

// A table of the chat stand-ins alone, the default of a test's window.
inline std::shared_ptr<const DestinationTable> chatStandInTable() {
  auto table = std::make_shared<DestinationTable>();
  addChatStandIns(*table);
  return table;
}

}  // namespace norvel::test
