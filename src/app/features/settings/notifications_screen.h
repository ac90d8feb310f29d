#pragma once

#include "app/l10n/strings.h"
#include "app/state/holder_container.h"
#include "app/widgets/icons.h"
#include "app/widgets/settings_page.h"
#include "app/widgets/settings_row.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace norvel {

class SettingsGroup;
class TelegramAccount;

using ScopeSettingsPtr = std::shared_ptr<const td_api::ScopeNotificationSettings>;

// The network's three notification scopes in the order they are shown and walked: the key is
// also the text key of the scope's title.
struct NotificationScope {
  QString key;  // "notif_private", "notif_groups", "notif_channels"
  std::shared_ptr<const td_api::NotificationSettingsScope> scope;
  Icon icon;
};
const std::vector<NotificationScope>& notificationScopes();
// The scope of `key`; null for a key that names none.
std::shared_ptr<const td_api::NotificationSettingsScope> notificationScopeOf(const QString& key);

// A scope is on exactly when it is not muted at all; switching it off mutes it for good.
inline constexpr std::int64_t kScopeMutedForever = 2147483647;
bool scopeIsOn(const td_api::ScopeNotificationSettings& settings);

// What one change of a scope's settings replaces; every field not given is copied. Changing
// `muteStories` also stops the scope following the default for stories.
struct ScopeChange {
  std::optional<bool> disablePinned;
  std::optional<std::int64_t> muteFor;
  std::optional<bool> muteStories;
  std::optional<bool> showPreview;
};
ScopeSettingsPtr scopeSettingsWith(const td_api::ScopeNotificationSettings& settings, const ScopeChange& change);

// The settings of one scope and the chats that are exceptions to it, by scope key, read from
// the current account; released when no view watches them.
extern const Family<QString, AsyncProvider<ScopeSettingsPtr>> scopeSettingsProvider;
extern const Family<QString, AsyncProvider<std::vector<std::int64_t>>> scopeExceptionsProvider;

// Plays a chat sound as a preview and stops it; one player, so a preview cuts the one before.
struct SoundPreview {
  std::function<void(const QString& name)> play;
  std::function<void()> stop;
};
extern const Provider<SoundPreview> soundPreviewProvider;

// The chat sound names in the order they are offered ("none" is silence).
const std::vector<QString>& chatSoundNames();

// Asks for a chat sound in a dialog titled `title` of radio rows with `current` chosen; each
// choice plays at once and closing the dialog stops it. The chosen name on "ok", nothing on
// "cancel".
QCoro::Task<std::optional<QString>> pickChatSound(QWidget* context, ProviderContainer& container, QString title,
                                                  QString current);

// Sends a scope's new settings and reads the scope back, whether the request succeeded or not.
QCoro::Task<void> setScopeSettings(QWidget* context, ProviderContainer& container, QString key,
                                   ScopeSettingsPtr settings);

// The row of one scope: on or off with the number of exception chats, a switch that turns the
// scope on or off, and a tap elsewhere on the row that opens the scope's page. From the
// keyboard, Space works the switch and Enter opens the page.
class ScopeTile final : public SettingsRow {
 public:
  ScopeTile(ProviderContainer& container, const NotificationScope& scope, const QWidget* context);
  const QString& key() const { return key_; }
  // Whether the switch takes a change now (the scope's settings are known).
  bool switchEnabled() const { return settings_ != nullptr; }
  // What a press at `x` does: true for the switch, false for the row.
  bool isSwitchArea(int x) const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void activate();

  ProviderContainer& container_;
  QString key_;
  Strings strings_;
  ScopeSettingsPtr settings_;
  bool pressedSwitch_ = false;
};

// The notification settings: the app's own switches (notifications, their text, the chat
// sounds), the network's scopes with their exceptions, story, reaction, contact-joined and
// pinned-message notifications, and the reset of all of them. Every change of the network's
// settings is sent and then read back, so a switch shows what the network holds. Pushed on a
// navigator; UI thread only.
class NotificationsScreen final : public SettingsPage {
 public:
  NotificationsScreen(ProviderContainer& container, const QWidget* context);

  // The row or switch of `key` (the text keys of the page's rows).
  SettingsRow* row(const QString& key) const;
  ScopeTile* scopeTile(const QString& key) const;

 private:
  void refresh();
  SettingsRow* addRow(std::vector<QWidget*>& group, const QString& key, SettingsRow::Trailing trailing,
                      std::function<void()> onClick);
  QCoro::Task<void> pickSound(bool send);
  QCoro::Task<void> setReactions(bool on);
  QCoro::Task<void> setContactJoined(bool on);
  QCoro::Task<void> setPinned(bool on);
  QCoro::Task<void> reset();
  void push(QWidget* page);

  ProviderContainer& container_;
  Strings strings_;
  std::shared_ptr<TelegramAccount> account_;
  ScopeSettingsPtr privateScope_;
  std::vector<std::pair<QString, SettingsRow*>> rows_;
  std::vector<ScopeTile*> tiles_;
};

// One scope's page: its on/off and preview switches, and the chats that are exceptions to it
// (a tap opens the chat). UI thread.
class ScopeNotificationsScreen final : public SettingsPage {
 public:
  ScopeNotificationsScreen(ProviderContainer& container, QString key, const QWidget* context);

  SettingsRow* showSwitch() const { return show_; }
  SettingsRow* previewSwitch() const { return preview_; }
  // The exception rows as shown: the title and the on/off text of each.
  std::vector<std::pair<QString, QString>> exceptionRows() const;

 private:
  void refresh();

  ProviderContainer& container_;
  QString key_;
  Strings strings_;
  std::shared_ptr<TelegramAccount> account_;
  ScopeSettingsPtr settings_;
  SettingsRow* show_ = nullptr;
  SettingsRow* preview_ = nullptr;
  SettingsGroup* exceptions_ = nullptr;
  std::vector<QWidget*> exceptionWidgets_;
};

// The chats whose story notifications differ from the default, as TDLib lists them; only chats
// the account knows are listed, each with whether its stories are muted. Read again each time
// the page opens. UI thread.
class StoryNotificationExceptionsScreen final : public SettingsPage {
 public:
  StoryNotificationExceptionsScreen(ProviderContainer& container, const QWidget* context);

  // The chat ids listed now; the centred text shown instead of a list, if any.
  const std::vector<std::int64_t>& listedChats() const { return listed_; }
  QString centredText() const;

 private:
  QCoro::Task<void> load();

  ProviderContainer& container_;
  Strings strings_;
  QWidget* state_ = nullptr;
  std::vector<std::int64_t> listed_;
};

}  // namespace norvel
