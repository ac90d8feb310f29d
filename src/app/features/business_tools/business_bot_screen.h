#pragma once

#include "app/l10n/strings.h"
#include "app/state/holder_container.h"
#include "app/widgets/settings_page.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>

class QLabel;
class QToolButton;

namespace norvel {

class SettingsGroup;
class SettingsRow;
class TelegramAccount;

// The rights a freshly connected bot gets: reading, replying and deleting its own messages.
std::shared_ptr<const td_api::BusinessBotRights> newBotRights();
// `rights` with only can_reply set to `canReply`, every other right (shown here or not) kept.
std::shared_ptr<const td_api::BusinessBotRights> withCanReply(const td_api::BusinessBotRights& rights, bool canReply);

// The bot connected to a business account: connected by its username, the chats it serves and
// whether it may reply (each switch saves at once and moves only once the network's answer is
// read back), its confirmation and its disconnection (asked first). The bot is read when the
// page opens and after every change; a network without one (404) shows the connect row.
// UI thread only.
class BusinessBotScreen final : public SettingsPage {
 public:
  BusinessBotScreen(ProviderContainer& container, const QWidget* context);

  bool isLoaded() const { return loaded_; }
  std::shared_ptr<const td_api::BusinessConnectedBot> bot() const { return bot_; }
  SettingsRow* connectRow() const { return connect_; }
  // Existing chats, new chats, contacts, non-contacts.
  const std::array<SettingsRow*, 4>& recipientRows() const { return recipientRows_; }
  SettingsRow* canReplyRow() const { return canReply_; }
  SettingsRow* confirmRow() const { return confirm_; }
  SettingsRow* disconnectRow() const { return disconnect_; }

 private:
  void load();
  QCoro::Task<void> loadNow();
  void show();
  QCoro::Task<void> connectBot();
  QCoro::Task<void> save(std::shared_ptr<const td_api::BusinessConnectedBot> bot);
  QCoro::Task<void> confirmBot();
  QCoro::Task<void> disconnectBot();

  ProviderContainer& container_;
  Strings strings_;
  std::shared_ptr<TelegramAccount> account_;
  std::shared_ptr<const td_api::BusinessConnectedBot> bot_;
  bool loaded_ = false;
  QWidget* loading_ = nullptr;
  SettingsGroup* connectGroup_ = nullptr;
  SettingsRow* connect_ = nullptr;
  SettingsGroup* botGroup_ = nullptr;
  SettingsRow* botRow_ = nullptr;
  SettingsGroup* chatsGroup_ = nullptr;
  std::array<SettingsRow*, 4> recipientRows_{};
  SettingsRow* canReply_ = nullptr;
  SettingsGroup* actionsGroup_ = nullptr;
  SettingsRow* confirm_ = nullptr;
  SettingsRow* disconnect_ = nullptr;
};

// The strip over a chat that the connected bot manages: the bot, whether it is paused, replies
// or only reads, and a menu to pause or resume it here, remove it from this chat or open its
// management page. Empty (no size) while the chat has no manage bar; follows the chat.
class BusinessBotBar final : public QWidget {
 public:
  BusinessBotBar(ProviderContainer& container, std::int64_t chatId, QWidget* parent = nullptr);

  QString statusText() const;
  // The menu's entries as keys, in order: "pause", "remove" and, with a manage address, "manage".
  QStringList menuKeys() const;
  QToolButton* menuButton() const { return menu_; }
  // Runs one menu entry.
  QCoro::Task<void> run(QString key);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void showChat(const std::shared_ptr<const td_api::Chat>& chat);
  // The bot's name cut to the label's present width.
  void elideName();
  QCoro::Task<void> openMenu();

  ProviderContainer& container_;
  std::int64_t chatId_;
  std::shared_ptr<const td_api::BusinessBotManageBar> bar_;
  std::int64_t shownBot_ = 0;
  QWidget* avatarBox_ = nullptr;
  QLabel* name_ = nullptr;
  QString fullName_;
  QLabel* status_ = nullptr;
  QToolButton* menu_ = nullptr;
};

}  // namespace norvel
