#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

class QLineEdit;
class QToolButton;

namespace norvel {

class Avatar;
class BackButton;
class ChatHistory;
class ChatMessageDelegate;
class ChatMessageModel;
class ChatTitleView;
class MessageListView;
class ProviderContainer;
class ServicePill;
class TelegramAccount;
class ViewWatch;
struct MessageRow;

// The screen of one open chat: its bar (avatar, title and status; on the brand gradient when
// the theme's bar text is white), the list of its messages and a one-line field that sends a
// text.
//
// Made by openChat (through the "chat.screen" destination) and owned by the navigator it is
// pushed on or the chat pane it sits in. It owns the chat's ChatHistory from its construction
// (which opens the chat in TDLib) to its destruction (which closes it), loads the first page
// (and jumps to `messageId` when given), records itself as the open chat after its first frame
// and clears that when it goes. The list pages older messages while fewer than 600 px of them
// are above the viewport and newer ones while fewer than 200 px are below it (also when a page
// does not fill the window), and marks a message read when its row is first painted: an album
// at once, outgoing messages never, in ghost mode only locally (ghost mode follows the setting
// while open). The object name is "chat_<id>_<message id or null>". UI thread only.
class ChatScreen final : public QWidget {
 public:
  static constexpr int kOlderExtent = 600;
  static constexpr int kNewerExtent = 200;

  ChatScreen(ProviderContainer& container, std::int64_t chatId, std::optional<std::int64_t> messageId,
             QWidget* parent = nullptr);
  ~ChatScreen() override;

  std::int64_t chatId() const { return chatId_; }
  ChatHistory& history() const { return *history_; }
  ChatMessageModel* model() const { return model_; }
  MessageListView* list() const { return list_; }
  QLineEdit* field() const { return field_; }
  ChatTitleView* titleView() const { return title_; }

  // Asks for older or newer pages when the rows near either end of the viewport run short.
  void checkPaging();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QCoro::Task<void> load(std::optional<std::int64_t> messageId);
  QCoro::Task<void> send();
  void onFirstPaint(const MessageRow& row);
  void updateChat(ViewWatch& w);
  void updateListState();
  void forget();

  ProviderContainer& container_;
  const std::int64_t chatId_;
  std::shared_ptr<TelegramAccount> account_;
  std::unique_ptr<ChatHistory> history_;
  ChatMessageModel* model_ = nullptr;
  ChatMessageDelegate* delegate_ = nullptr;
  MessageListView* list_ = nullptr;
  ServicePill* placeholder_ = nullptr;
  QWidget* bar_ = nullptr;
  BackButton* back_ = nullptr;
  Avatar* avatar_ = nullptr;
  ChatTitleView* title_ = nullptr;
  QWidget* bottom_ = nullptr;
  QLineEdit* field_ = nullptr;
  QToolButton* sendButton_ = nullptr;
  ViewWatch* watch_ = nullptr;
  bool shown_ = false;
  bool recorded_ = false;
};

// Registers ChatScreen as openChat's "chat.screen" destination.
class DestinationTable;
void addChatDestinations(DestinationTable& table);

}  // namespace norvel
