#pragma once

#include "app/core/async/observable.h"
#include "tdlib_ex/td_object.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

// The smallest forms of what the state holders read from the parts of the program that are
// built elsewhere: the signed-in account, the account slots, the network credentials and the
// settings record. Those parts implement (or fill) these, and plug into the holders through
// the container's root overrides (see providers.h).
namespace norvel {

// The messaging network's application credentials.
struct TelegramCredentials {
  std::int64_t apiId = 0;
  QString apiHash;
  // The id is from 1 to 2^31 - 1 and the hash is 32 lowercase hexadecimal digits.
  bool isValid() const;
  friend bool operator==(const TelegramCredentials&, const TelegramCredentials&) = default;
};

// What the holders read of one signed-in account (TelegramAccount implements it). Objects are
// the decoded TDLib objects; UI thread only.
class Account {
 public:
  virtual ~Account() = default;

  virtual int slot() const = 0;
  // The current AuthorizationState (null until the first one), and the ConnectionState.
  virtual Observable<td_api::TdObjectPtr>& authState() = 0;
  virtual Observable<td_api::TdObjectPtr>& connectionState() = 0;
  // Change counters, each bumped at most once per turn.
  virtual Counter& usersRevision() = 0;
  virtual Counter& chatListRevision() = 0;
  virtual Counter& foldersRevision() = 0;
  virtual Counter& storiesRevision() = 0;
  virtual Counter& chatRevision(std::int64_t chatId) = 0;

  virtual td_api::TdObjectPtr me() const = 0;
  virtual td_api::TdObjectPtr user(std::int64_t userId) const = 0;
  virtual td_api::TdObjectPtr chat(std::int64_t chatId) const = 0;
  virtual std::int64_t chatId(const td_api::TdObject& chat) const = 0;
  // The cached chats of the list ("main", "archive", "folder:" and an id; anything else is
  // the main list), in display order.
  virtual std::vector<td_api::TdObjectPtr> chatList(const QString& listKey) const = 0;
  virtual int unreadInList(const QString& listKey) const = 0;
  virtual std::vector<td_api::TdObjectPtr> chatFolders() const = 0;
  virtual std::vector<td_api::TdObjectPtr> storyFeed() const = 0;

  // Chat kinds, for the chat-type tabs.
  virtual td_api::TdObjectPtr privateUser(const td_api::TdObject& chat) const = 0;  // private or secret
  virtual bool isBot(const td_api::TdObject& user) const = 0;
  virtual bool isGroup(const td_api::TdObject& chat) const = 0;
  virtual bool isChannel(const td_api::TdObject& chat) const = 0;
  virtual int unreadFor(const td_api::TdObject& chat) const = 0;
  virtual bool isMarkedAsUnread(const td_api::TdObject& chat) const = 0;

  // Files: the cached File, whether it is completely downloaded, downloads and updates.
  virtual td_api::TdObjectPtr file(std::int32_t fileId) const = 0;
  virtual bool isDownloaded(const td_api::TdObject& file) const = 0;
  virtual void startDownload(std::int32_t fileId) = 0;
  virtual Subscription fileUpdates(std::int32_t fileId, std::function<void(const td_api::TdObjectPtr&)> onFile) = 0;

  // Ends the account (saves, closes the client); not awaited by the holders.
  virtual QCoro::Task<void> dispose() = 0;
};

// Starts the account of a slot (TelegramAccount::start).
using AccountStarter = std::function<QCoro::Task<std::shared_ptr<Account>>(
    int slot, TelegramCredentials credentials, QString localeCode)>;

// The account slots: ids in the order they were added, the active one and their labels.
struct AccountSlots {
  std::vector<int> slots{1};
  int active = 1;
  std::map<int, QString> labels;
  friend bool operator==(const AccountSlots&, const AccountSlots&) = default;
};

// The fields of the settings record that the shell reads.
struct ShellSettings {
  enum class ThemeMode { System, Light, Dark };
  ThemeMode themeMode = ThemeMode::System;
  QColor accent = QColor::fromRgba(0xFF0B7A75u);
  QString fontFamily;
  QString localeCode = QStringLiteral("uz");
  double textScale = 1.0;
  bool transitions = true;
  std::vector<std::int64_t> hiddenChatIds;  // insertion order
  friend bool operator==(const ShellSettings&, const ShellSettings&) = default;
};

}  // namespace norvel
