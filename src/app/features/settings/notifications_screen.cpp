/*
 * Builds the notification settings page, the page of a single scope, the list of chats with story
 * exceptions, and the chat sound dialog. Scope settings and exception lists are read through
 * holders keyed by the scope key, which the tiles and pages watch to redraw themselves. A scope
 * change copies the last read settings with some fields replaced, sends the whole object, then
 * invalidates the holder so that it is read again. Device switches go through the settings
 * notifier instead, and reaction and contact switches through the account. Coroutines that touch
 * their page after a wait first check that it is still shown.
 */
#include "app/features/settings/notifications_screen.h"

#include "app/core/async/completion.h"
#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/chat_sounds.h"
#include "app/core/formatters/message_formatters.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/home/open_chat.h"
#include "app/features/settings/notification_sounds_screen.h"
#include "app/state/actions/privacy_actions.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/avatar.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/label.h"
#include "app/widgets/load_state_view.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace norvel {

namespace {

// Room at a row's end that belongs to its switch.
constexpr int kSwitchArea = 72;

// The account and key are taken by value so that the coroutine frame owns them while the request
// is under way. A failed request is not caught here and leaves through the task, so the holder
// ends in its error state.
QCoro::Task<ScopeSettingsPtr> readScope(std::shared_ptr<TelegramAccount> account, QString key) {
  auto asking = account->send(td_api::GetScopeNotificationSettings(notificationScopeOf(key)));
  co_return co_await asking;
}

// A null reply counts as no exceptions, so code with a loaded value can use the list without a
// null check. A request that throws still passes its error on.
QCoro::Task<std::vector<std::int64_t>> readExceptions(std::shared_ptr<TelegramAccount> account, QString key) {
  auto asking = account->send(td_api::GetChatNotificationSettingsExceptions(notificationScopeOf(key), false));
  const auto chats = co_await asking;
  co_return chats ? chats->chatIds : std::vector<std::int64_t>{};
}

// The value of an asynchronous holder once it has loaded, read without watching it: the
// holder is kept alive by a listener until then.
template <typename T>
QCoro::Task<AsyncValue<T>> settled(ProviderContainer& container, const AsyncProvider<T>& provider) {
  // The listener holds a copy of `done` and completes it on the first state that is not loading.
  // An error ends the wait as well, so the caller has to test hasValue() before using the result.
  Completion<AsyncValue<T>> done;
  auto keeping = container.listen(provider, [done](const AsyncValue<T>&, const AsyncValue<T>& next) mutable {
    if (!next.isLoading()) done.complete(next);
  });
  // A holder that has already loaded may not change again, so its present value is returned at
  // once; waiting on `done` alone could then last forever.
  const AsyncValue<T> now = container.read(provider);
  if (!now.isLoading()) co_return now;
  co_return co_await done;
}

QString stateText(const Strings& strings, bool on) { return strings.t(on ? u"state_on" : u"state_off"); }

}  // namespace

// The one list of scopes, built on the first call. Its order is the order of the tiles and the
// order in which setPinned() writes. A key serves as text key, as object name and as the argument
// of the scope holders, so changing one affects all three.
const std::vector<NotificationScope>& notificationScopes() {
  static const std::vector<NotificationScope> scopes = {
      {QStringLiteral("notif_private"), std::make_shared<const td_api::NotificationSettingsScopePrivateChats>(),
       Icon::Person},
      {QStringLiteral("notif_groups"), std::make_shared<const td_api::NotificationSettingsScopeGroupChats>(),
       Icon::Group},
      {QStringLiteral("notif_channels"), std::make_shared<const td_api::NotificationSettingsScopeChannelChats>(),
       Icon::Campaign}};
  return scopes;
}

// Maps a scope key to the object that requests carry. An unknown key gives null, so callers pass
// keys taken from notificationScopes().
std::shared_ptr<const td_api::NotificationSettingsScope> notificationScopeOf(const QString& key) {
  for (const NotificationScope& scope : notificationScopes()) {
    if (scope.key == key) return scope.scope;
  }
  return nullptr;
}

// Any remaining mute time counts as off: with muteFor at 3600 the scope is off just as it is when
// muted for good.
bool scopeIsOn(const td_api::ScopeNotificationSettings& settings) { return settings.muteFor == 0; }

// Sending scope settings replaces them as a whole, so each field the change leaves unset is copied
// from `s`. With only muteFor = 0 in the change, the scope is unmuted while its sound, preview and
// story fields stay. The constructor takes its arguments by position, so their order matters.
ScopeSettingsPtr scopeSettingsWith(const td_api::ScopeNotificationSettings& s, const ScopeChange& change) {
  return std::make_shared<const td_api::ScopeNotificationSettings>(
      change.muteFor.value_or(s.muteFor), s.soundId, change.showPreview.value_or(s.showPreview),
      change.muteStories ? false : s.useDefaultMuteStories, change.muteStories.value_or(s.muteStories), s.storySoundId,
      s.showStoryPoster, change.disablePinned.value_or(s.disablePinnedMessageNotifications),
      s.disableMentionNotifications);
}

// Watching the account makes the settings load again when the account changes. The inner lambda is
// no coroutine itself: it hands the account and key to readScope(), whose frame then owns them.
// With autoDispose the value is dropped once nobody listens, which is why settled() holds a
// listener.
const Family<QString, AsyncProvider<ScopeSettingsPtr>> scopeSettingsProvider(
    "scopeSettingsProvider",
    [](const QString& key) {
      return [key](Ref ref) -> QCoro::Task<ScopeSettingsPtr> { return readScope(ref.watch(accountProvider), key); };
    },
    {.autoDispose = true});

// Kept apart from the scope settings so that either can load, fail or be invalidated alone. A
// settings change leaves this list as it is, while reset() invalidates both.
const Family<QString, AsyncProvider<std::vector<std::int64_t>>> scopeExceptionsProvider(
    "scopeExceptionsProvider",
    [](const QString& key) {
      return [key](Ref ref) -> QCoro::Task<std::vector<std::int64_t>> {
        return readExceptions(ref.watch(accountProvider), key);
      };
    },
    {.autoDispose = true});

// Playing is a task that runs on by itself, so a tap in the dialog does not wait for the sound to
// end; stopping is a plain call. pickChatSound() tests both functions before use, so an empty one
// is allowed.
const Provider<SoundPreview> soundPreviewProvider("soundPreviewProvider", [](Ref&) {
  SoundPreview preview;
  preview.play = [](const QString& name) { spawn(ChatSounds::instance().play(name), "sound preview"); };
  preview.stop = [] { ChatSounds::instance().stop(); };
  return preview;
});

// These names are what the settings store, the object names of the dialog rows and, after the
// prefix "sound_", the text keys: "pop" is shown with the text of "sound_pop". A new name
// therefore needs a text of its own.
const std::vector<QString>& chatSoundNames() {
  static const std::vector<QString> names = {
      QStringLiteral("swoosh"), QStringLiteral("pop"),   QStringLiteral("bubble"), QStringLiteral("ding"),
      QStringLiteral("chime"),  QStringLiteral("click"), QStringLiteral("none")};
  return names;
}

// Shows a radio list in a dialog and gives the confirmed name, or no value when the dialog closes
// without one. It stores nothing itself; the caller does that. After the wait it uses only its own
// copy of `preview`, so neither the context nor the container is touched again.
QCoro::Task<std::optional<QString>> pickChatSound(QWidget* context, ProviderContainer& container, QString title,
                                                  QString current) {
  const Strings strings = stringsOf(context);
  const SoundPreview preview = container.read(soundPreviewProvider);
  // A preview still sounding from before is cut off.
  if (preview.stop) preview.stop();
  auto* list = new QWidget;
  list->setObjectName(QStringLiteral("sounds"));
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Shared by the row handlers and the ok button. It starts as the current sound, so confirming
  // without a tap returns that sound, even if it is not in the list and no row is marked.
  auto chosen = std::make_shared<QString>(current);
  std::vector<SettingsRow*> rows;
  for (const QString& name : chatSoundNames()) {
    auto* row = new SettingsRow(strings.t(QString(QStringLiteral("sound_") + name)), QString(),
                                SettingsRow::Trailing::Radio, list);
    row->setObjectName(name);
    row->setOn(name == current);
    rows.push_back(row);
    column->addWidget(row);
  }
  // Handlers are set in a second loop because each one copies `rows`; set in the first loop, they
  // would hold only the rows made so far and leave later ones marked.
  for (SettingsRow* row : rows) {
    row->setHandler([row, rows, chosen, preview] {
      *chosen = row->objectName();
      for (SettingsRow* other : rows) other->setOn(other == row);
      if (preview.play) preview.play(*chosen);
    });
  }
  auto* card = new DialogCard(context, title, QString(), list);
  card->setObjectName(QStringLiteral("sound_dialog"));
  card->addButton(strings.t(u"cancel"), [card] { Navigator::close(card); })->setObjectName(QStringLiteral("cancel"));
  // The result travels as a std::any holding a QString, matching the type that showDialog is asked
  // for below.
  card->addButton(strings.t(u"ok"), [card, chosen] { Navigator::close(card, std::any(*chosen)); })
      ->setObjectName(QStringLiteral("confirm"));
  auto showing = showDialog<QString>(context, card);
  std::optional<QString> result = co_await showing;
  // Runs after cancelling as well as confirming, so a preview does not sound on after the dialog
  // is gone.
  if (preview.stop) preview.stop();
  co_return result;
}

// The common path of the scope switches. `settings` must be a complete object, normally from
// scopeSettingsWith(), since it replaces what the network holds. Without a ready account or
// settings nothing is sent, but the holder is still read again. `view` is a QPointer, so it turns
// null if the widget is destroyed during the wait.
QCoro::Task<void> setScopeSettings(QWidget* context, ProviderContainer& container, QString key,
                                   ScopeSettingsPtr settings) {
  QPointer<QWidget> view(context);
  const std::shared_ptr<TelegramAccount> account = readyAccount(container);
  if (account && settings) {
    auto setting = guard(
        view, [&] { return account->send(td_api::SetScopeNotificationSettings(notificationScopeOf(key), settings)); });
    co_await setting;
  }
  // Read back whatever came of it: the switches show what the network holds.
  container.invalidate(scopeSettingsProvider(key));
}

// ---- The scope tile ----

ScopeTile::ScopeTile(ProviderContainer& container, const NotificationScope& scope, const QWidget* context)
    : SettingsRow(stringsOf(context), scope.key, nullptr, Trailing::Switch),
      container_(container),
      key_(scope.key),
      strings_(stringsOf(context)) {
  setObjectName(scope.key);
  setLeading(scope.icon);
  setHandler([this] { activate(); });
  // While the settings load, or after they failed, settings_ is null and the tile shows off;
  // activate() then refuses to toggle, because there is no complete object to build a change from.
  auto* watch = new ViewWatch(this, container_, [this](ViewWatch& w) {
    const Strings& strings = strings_;
    const AsyncValue<ScopeSettingsPtr> settings = w.watch(scopeSettingsProvider(key_));
    const AsyncValue<std::vector<std::int64_t>> exceptions = w.watch(scopeExceptionsProvider(key_));
    settings_ = settings.hasValue() ? settings.value() : nullptr;
    const bool on = settings_ && scopeIsOn(*settings_);
    setOn(on);
    QString subtitle = stateText(strings, on);
    // The count is added only when known and above zero: three exceptions give the state text, a
    // comma and the "notif_exceptions_n" text with n = 3.
    if (exceptions.hasValue() && !exceptions.value().empty()) {
      subtitle += QStringLiteral(", ") +
                  strings.t(u"notif_exceptions_n", {{QStringLiteral("n"), QString::number(exceptions.value().size())}});
    }
    setSubtitle(subtitle);
  });
  // The subtitle is put together from several texts rather than set by key, so a new language
  // needs the watcher to run again and compose it anew.
  followLanguage(this, strings_, [watch] { watch->updateNow(); });
}

// In a row 360 wide the switch area starts at x = 288, and that pixel belongs to it.
bool ScopeTile::isSwitchArea(int x) const { return x >= width() - kSwitchArea; }

// activate() is not told where the click fell, so the press position is noted first, before the
// base class handles the event.
void ScopeTile::mousePressEvent(QMouseEvent* event) {
  pressedSwitch_ = isSwitchArea(static_cast<int>(event->position().x()));
  SettingsRow::mousePressEvent(event);
}

// Gives the keyboard both actions of the tile. Space marks the switch and goes on to the base
// class; Enter clears the mark and clicks, which opens the scope's page. Auto-repeat leaves the
// mark alone and does not click here, so holding Enter does not open page after page through this
// branch.
void ScopeTile::keyPressEvent(QKeyEvent* event) {
  const bool open = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (!event->isAutoRepeat() && (open || event->key() == Qt::Key_Space)) pressedSwitch_ = !open;
  if (open && !event->isAutoRepeat()) {
    click();
    return;
  }
  SettingsRow::keyPressEvent(event);
}

// One handler with two outcomes, chosen by the mark the last press or key left. The mark is
// cleared at once, so a later activation without a press of its own opens the page instead of
// toggling.
void ScopeTile::activate() {
  const bool toggling = pressedSwitch_;
  pressedSwitch_ = false;
  if (toggling) {
    if (!settings_) return;  // not known yet: nothing to change
    const std::int64_t muteFor = scopeIsOn(*settings_) ? kScopeMutedForever : 0;
    spawn(setScopeSettings(this, container_, key_, scopeSettingsWith(*settings_, {.muteFor = muteFor})),
          "scope switch");
    return;
  }
  // The navigator is looked up before the page is created, so that without one there is no page
  // left without an owner.
  Navigator* navigator = Navigator::of(this);
  if (navigator == nullptr) return;
  // The lambda captures nothing and takes its values as parameters, which are copied into the
  // coroutine frame. Captures would live in the lambda object, and that is gone at the end of this
  // statement while the push may still be waiting.
  spawn(
      [](Navigator* n, QWidget* page) -> QCoro::Task<void> {
        auto pushing = n->push<bool>(page);
        co_await pushing;
      }(navigator, new ScopeNotificationsScreen(container_, key_, this)),
      "scope page");
}

// ---- The notifications page ----

NotificationsScreen::NotificationsScreen(ProviderContainer& container, const QWidget* context)
    : SettingsPage(u"notifications", context), container_(container), strings_(stringsOf(context)) {
  setObjectName(QStringLiteral("norvel.notifications"));
  const Strings strings = stringsOf(context);
  SettingsNotifier& notifier = container_.notifier(settingsProvider);
  // Makes a click handler that passes the opposite of what the row shows. The row is looked up at
  // the click, because it does not exist yet when its handler is made.
  const auto toggle = [this](const QString& key, std::function<void(bool)> set) {
    return [this, key, set = std::move(set)] { set(!row(key)->isOn()); };
  };

  std::vector<QWidget*> device;
  addRow(device, QStringLiteral("notif_show"), SettingsRow::Trailing::Switch,
         toggle(QStringLiteral("notif_show"), [&notifier](bool on) { notifier.setNotifications(on); }));
  addRow(device, QStringLiteral("notif_preview"), SettingsRow::Trailing::Switch,
         toggle(QStringLiteral("notif_preview"), [&notifier](bool on) { notifier.setMessagePreview(on); }));
  appendToPage(body(), new SettingsGroup(strings, u"notif_device", std::move(device)));

  std::vector<QWidget*> sounds;
  addRow(sounds, QStringLiteral("chat_sounds"), SettingsRow::Trailing::Switch,
         toggle(QStringLiteral("chat_sounds"), [&notifier](bool on) { notifier.setChatSounds(on); }));
  row(QStringLiteral("chat_sounds"))->setSubtitle(strings, u"chat_sounds_hint");
  addRow(sounds, QStringLiteral("sound_send"), SettingsRow::Trailing::Chevron,
         [this] { spawn(pickSound(true), "send sound"); });
  addRow(sounds, QStringLiteral("sound_receive"), SettingsRow::Trailing::Chevron,
         [this] { spawn(pickSound(false), "receive sound"); });
  appendToPage(body(), new SettingsGroup(strings, u"chat_sounds", std::move(sounds)));

  std::vector<QWidget*> network;
  // The tiles are also kept in tiles_, for scopeTile() to search; they are not in rows_, so row()
  // does not find them.
  for (const NotificationScope& scope : notificationScopes()) {
    auto* tile = new ScopeTile(container_, scope, context);
    tiles_.push_back(tile);
    network.push_back(tile);
  }
  addRow(network, QStringLiteral("story_notification_exceptions"), SettingsRow::Trailing::Chevron,
         [this] { push(new StoryNotificationExceptionsScreen(container_, this)); });
  addRow(network, QStringLiteral("notification_sounds"), SettingsRow::Trailing::Chevron,
         [this] { push(new NotificationSoundsScreen(container_, this)); });
  // The row speaks for the private chats scope alone, and the field has the opposite sense: a
  // click while it is off gives on = true and sends muteStories = false.
  addRow(network, QStringLiteral("notif_stories"), SettingsRow::Trailing::Switch, [this] {
    if (!privateScope_) return;
    const bool on = !row(QStringLiteral("notif_stories"))->isOn();
    spawn(setScopeSettings(this, container_, QStringLiteral("notif_private"),
                           scopeSettingsWith(*privateScope_, {.muteStories = !on})),
          "story notifications");
  });
  addRow(network, QStringLiteral("notif_reactions"), SettingsRow::Trailing::Switch,
         [this] { spawn(setReactions(!row(QStringLiteral("notif_reactions"))->isOn()), "reaction notifications"); });
  appendToPage(body(), new SettingsGroup(strings, u"notif_telegram", std::move(network)));

  std::vector<QWidget*> events;
  addRow(events, QStringLiteral("notif_contact_joined"), SettingsRow::Trailing::Switch,
         [this] { spawn(setContactJoined(!row(QStringLiteral("notif_contact_joined"))->isOn()), "contact joined"); });
  addRow(events, QStringLiteral("notif_pinned"), SettingsRow::Trailing::Switch,
         [this] { spawn(setPinned(!row(QStringLiteral("notif_pinned"))->isOn()), "pinned notifications"); });
  appendToPage(body(), new SettingsGroup(strings, u"notif_events", std::move(events)));

  std::vector<QWidget*> resetting;
  addRow(resetting, QStringLiteral("notif_reset"), SettingsRow::Trailing::None,
         [this] { spawn(reset(), "reset notifications"); });
  row(QStringLiteral("notif_reset"))->setSubtitle(strings, u"notif_reset_confirm");
  row(QStringLiteral("notif_reset"))->setTitleTone(SettingsRow::Tone::Error);
  appendToPage(body(), new SettingsGroup(strings, u"reset_title", std::move(resetting)));

  // Set up after all rows are added, because refresh() uses the result of row() without a null
  // check.
  new ViewWatch(this, container_, [this](ViewWatch& w) {
    w.watch(settingsProvider);
    // Reading the account can throw; the page then goes on without one, and the device settings
    // above still work.
    try {
      account_ = w.watch(accountProvider);
    } catch (const std::exception&) {
      account_ = nullptr;
    }
    const AsyncValue<ScopeSettingsPtr> scope = w.watch(scopeSettingsProvider(QStringLiteral("notif_private")));
    privateScope_ = scope.hasValue() ? scope.value() : nullptr;
    refresh();
  });
}

// Creates a row and files it under its key, which is at once the title text, the object name and
// the name row() looks for. The group receives the same pointer, so the caller must hand `group`
// to a SettingsGroup.
SettingsRow* NotificationsScreen::addRow(std::vector<QWidget*>& group, const QString& key,
                                         SettingsRow::Trailing trailing, std::function<void()> onClick) {
  auto* shown = new SettingsRow(strings_, key, nullptr, trailing);
  shown->setObjectName(key);
  shown->setHandler(std::move(onClick));
  group.push_back(shown);
  rows_.emplace_back(key, shown);
  return shown;
}

// An unknown key gives null. Most callers use the result directly, so a key passed here must have
// gone through addRow() first.
SettingsRow* NotificationsScreen::row(const QString& key) const {
  for (const auto& [name, shown] : rows_) {
    if (name == key) return shown;
  }
  return nullptr;
}

ScopeTile* NotificationsScreen::scopeTile(const QString& key) const {
  for (ScopeTile* tile : tiles_) {
    if (tile->key() == key) return tile;
  }
  return nullptr;
}

// Sets the rows from the settings, account_ and privateScope_ without asking the network, so it
// can be called again at any time after construction. Rows whose source is unknown are disabled,
// which keeps a click from changing something not yet read.
void NotificationsScreen::refresh() {
  const Strings& strings = strings_;
  const AppSettings settings = container_.read(settingsProvider);
  row(QStringLiteral("notif_show"))->setOn(settings.notificationsEnabled);
  row(QStringLiteral("notif_preview"))->setOn(settings.messagePreview);
  row(QStringLiteral("notif_preview"))->setEnabled(settings.notificationsEnabled);
  row(QStringLiteral("chat_sounds"))->setOn(settings.chatSounds);
  // The subtitle key is built from the stored name, so a stored "ding" shows the text of
  // "sound_ding".
  for (const auto& [key, sound] : {std::pair{QStringLiteral("sound_send"), settings.sendSound},
                                   std::pair{QStringLiteral("sound_receive"), settings.receiveSound}}) {
    row(key)->setSubtitle(strings, QString(QStringLiteral("sound_") + sound));
    row(key)->setEnabled(settings.chatSounds);
  }

  SettingsRow* stories = row(QStringLiteral("notif_stories"));
  stories->setOn(privateScope_ && !privateScope_->muteStories);
  stories->setEnabled(privateScope_ != nullptr);
  SettingsRow* pinned = row(QStringLiteral("notif_pinned"));
  pinned->setOn(privateScope_ && !privateScope_->disablePinnedMessageNotifications);
  pinned->setEnabled(privateScope_ != nullptr);

  const auto reactions = account_ ? account_->reactionNotificationSettings : nullptr;
  SettingsRow* reactionRow = row(QStringLiteral("notif_reactions"));
  // Only the message source decides what the switch shows; the sources for stories and poll votes
  // are not looked at.
  reactionRow->setOn(reactions && reactions->messageReactionSource &&
                     !td_api::is<td_api::ReactionNotificationSourceNone>(reactions->messageReactionSource.get()));
  reactionRow->setEnabled(reactions != nullptr);

  // The option says "disable", so its value is inverted: true shows the switch off. Without an
  // account, or with an option that is not a boolean, the switch shows on.
  bool contactJoined = true;
  if (account_) {
    const auto option = account_->options.value("disable_contact_registered_notifications");
    if (const auto* flag = td_api::as<td_api::OptionValueBoolean>(option.get())) contactJoined = !flag->value;
  }
  row(QStringLiteral("notif_contact_joined"))->setOn(contactJoined);
}

// Takes over `page`: it goes to the navigator or, when there is none, is deleted here, because the
// callers have already created it.
void NotificationsScreen::push(QWidget* page) {
  Navigator* navigator = Navigator::of(this);
  if (navigator == nullptr) {
    delete page;
    return;
  }
  spawn(
      [](Navigator* n, QWidget* p) -> QCoro::Task<void> {
        auto pushing = n->push<bool>(p);
        co_await pushing;
      }(navigator, page),
      "notifications page");
}

QCoro::Task<void> NotificationsScreen::pickSound(bool send) {
  QPointer<NotificationsScreen> self(this);
  ProviderContainer& container = container_;
  const AppSettings settings = container.read(settingsProvider);
  // Titled as the row it opens from.
  auto picking = pickChatSound(this, container, stringsOf(this).t(send ? u"sound_send" : u"sound_receive"),
                               send ? settings.sendSound : settings.receiveSound);
  const std::optional<QString> chosen = co_await picking;
  // The dialog may outlast the page, so a sound confirmed after the page has gone is dropped.
  // Storing one changes the watched settings, which runs refresh() and renews the subtitle.
  if (!chosen || !isStillShown(self)) co_return;
  SettingsNotifier& notifier = container.notifier(settingsProvider);
  if (send) {
    notifier.setSendSound(*chosen);
  } else {
    notifier.setReceiveSound(*chosen);
  }
}

// Writes the same choice to the message and story sources, contacts for on and nobody for off, and
// carries the poll source, sound and preview over. `current` refers into the account's object and
// is read only before the wait, since an update may replace that object meanwhile.
QCoro::Task<void> NotificationsScreen::setReactions(bool on) {
  QPointer<NotificationsScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  if (!account || !account->reactionNotificationSettings) co_return;
  const auto& current = *account->reactionNotificationSettings;
  const auto source = [on]() -> std::shared_ptr<const td_api::ReactionNotificationSource> {
    if (on) return std::make_shared<const td_api::ReactionNotificationSourceContacts>();
    return std::make_shared<const td_api::ReactionNotificationSourceNone>();
  };
  auto settings = std::make_shared<const td_api::ReactionNotificationSettings>(
      source(), source(), current.pollVoteSource, current.soundId, current.showPreview);
  auto setting = guard(this, [&] { return account->send(td_api::SetReactionNotificationSettings(settings)); });
  co_await setting;
  // The rows are set again from what the account now holds, not from `on`, so the switch follows
  // the account.
  if (isStillShown(self)) self->refresh();
}

QCoro::Task<void> NotificationsScreen::setContactJoined(bool on) {
  QPointer<NotificationsScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  if (!account) co_return;
  // The sense is inverted for the "disable" option: on = true sends false.
  auto setting = guard(
      this, [&] { return PrivacyActions::setBoolOption(*account, "disable_contact_registered_notifications", !on); });
  co_await setting;
  if (isStillShown(self)) self->refresh();
}

// The page has one switch for pinned messages, yet each scope stores its own flag, so the scopes
// are written one after another. Each is read first, because the write carries all of that scope's
// settings; reusing the private chats' object would overwrite the mute time and sound of groups
// and channels.
QCoro::Task<void> NotificationsScreen::setPinned(bool on) {
  QPointer<NotificationsScreen> self(this);
  ProviderContainer& container = container_;
  for (const NotificationScope& scope : notificationScopes()) {
    auto reading = settled(container, scopeSettingsProvider(scope.key));
    const AsyncValue<ScopeSettingsPtr> settings = co_await reading;
    // Checked on each turn: closing the page stops the run before the next write, while scopes
    // already written keep the change.
    if (!isStillShown(self)) co_return;
    // A scope that cannot be read ends the change: the ones after it stay as they are.
    if (!settings.hasValue() || !settings.value()) co_return;
    auto setting =
        setScopeSettings(self, container, scope.key, scopeSettingsWith(*settings.value(), {.disablePinned = !on}));
    co_await setting;
  }
}

QCoro::Task<void> NotificationsScreen::reset() {
  QPointer<NotificationsScreen> self(this);
  ProviderContainer& container = container_;
  const Strings strings = stringsOf(this);
  auto asking = confirm(this, strings.t(u"notif_reset"),
                        {.message = strings.t(u"notif_reset_confirm"), .confirmLabel = {}, .destructive = true});
  if (!co_await asking || !isStillShown(self)) co_return;
  const std::shared_ptr<TelegramAccount> account = account_;
  if (account) {
    auto resetting = guard(self, [&] { return account->send(td_api::ResetAllNotificationSettings()); });
    co_await resetting;
  }
  // From here on only the container is used and no member, so both holders of each scope are read
  // again even if the page closed during the request.
  for (const NotificationScope& scope : notificationScopes()) {
    container.invalidate(scopeSettingsProvider(scope.key));
    container.invalidate(scopeExceptionsProvider(scope.key));
  }
}

// ---- One scope's page ----

ScopeNotificationsScreen::ScopeNotificationsScreen(ProviderContainer& container, QString key, const QWidget* context)
    : SettingsPage(PageTitle::key(key), context),
      container_(container),
      key_(std::move(key)),
      strings_(stringsOf(context)) {
  // The parameter `key` was moved into key_ after the base class had used it for the title, so
  // from here on only key_ holds the scope.
  setObjectName(QStringLiteral("norvel.scope.") + key_);
  const Strings strings = stringsOf(context);
  show_ = new SettingsRow(strings, u"notif_show", nullptr, SettingsRow::Trailing::Switch);
  show_->setObjectName(QStringLiteral("notif_show"));
  show_->setHandler([this] {
    if (!settings_) return;
    const std::int64_t muteFor = scopeIsOn(*settings_) ? kScopeMutedForever : 0;
    spawn(setScopeSettings(this, container_, key_, scopeSettingsWith(*settings_, {.muteFor = muteFor})),
          "scope switch");
  });
  preview_ = new SettingsRow(strings, u"notif_scope_preview", nullptr, SettingsRow::Trailing::Switch);
  preview_->setObjectName(QStringLiteral("notif_scope_preview"));
  // Flips the value in settings_ rather than what the row shows. The two differ while nothing is
  // loaded, when the row shows on as a placeholder.
  preview_->setHandler([this] {
    if (!settings_) return;
    spawn(setScopeSettings(this, container_, key_,
                           scopeSettingsWith(*settings_, {.showPreview = !settings_->showPreview})),
          "scope preview");
  });
  appendToPage(body(), new SettingsGroup(QString(), {show_, preview_}));
  // Starts empty and stays in place; refresh() only exchanges its children.
  exceptions_ = new SettingsGroup(strings, u"notif_exceptions", {});
  appendToPage(body(), exceptions_);

  new ViewWatch(this, container_, [this](ViewWatch& w) {
    try {
      account_ = w.watch(accountProvider);
    } catch (const std::exception&) {
      account_ = nullptr;
    }
    const AsyncValue<ScopeSettingsPtr> settings = w.watch(scopeSettingsProvider(key_));
    settings_ = settings.hasValue() ? settings.value() : nullptr;
    const bool on = settings_ && scopeIsOn(*settings_);
    show_->setOn(on);
    show_->setEnabled(settings_ != nullptr);
    // The preview switch shows on until the settings are known, but it can be used only while the
    // scope itself is on.
    preview_->setOn(settings_ ? settings_->showPreview : true);
    preview_->setEnabled(on);
    // The value is not needed here, since refresh() reads it from the container. The watch makes
    // this callback run when the list changes and keeps the holder from being disposed.
    w.watch(scopeExceptionsProvider(key_));
    refresh();
  });
}

// Rebuilds the exceptions group from nothing, ending in exactly one of four forms: a busy bar, an
// error row, a line saying there are none, or one row per chat. The old widgets are removed at
// once but deleted later, so one that is still handling an event can finish.
void ScopeNotificationsScreen::refresh() {
  const Strings& strings = strings_;
  for (QWidget* widget : exceptionWidgets_) {
    exceptions_->removeChild(widget);
    widget->deleteLater();
  }
  exceptionWidgets_.clear();
  const AsyncValue<std::vector<std::int64_t>> exceptions = container_.read(scopeExceptionsProvider(key_));
  // Appends at the end and remembers the widget, which is how the next refresh() knows what to
  // remove.
  const auto add = [this](QWidget* widget) {
    exceptions_->insertChild(exceptions_->childCount(), widget);
    exceptionWidgets_.push_back(widget);
  };
  if (exceptions.isLoading()) {
    auto* spinner = new QProgressBar;
    spinner->setObjectName(QStringLiteral("loading"));
    // A range from 0 to 0 makes Qt show a busy bar without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumHeight(4);
    add(spinner);
    return;
  }
  if (exceptions.hasError()) {
    auto* error = new SettingsRow(errorText(this, exceptions.error()), QString(), SettingsRow::Trailing::None);
    error->setObjectName(QStringLiteral("exceptions_error"));
    error->setLeading(Icon::Error, SettingsRow::Tone::Error);
    add(error);
    return;
  }
  // value() is reached only after the loading and error cases have returned.
  if (exceptions.value().empty()) {
    auto* none = cardText(strings.t(u"notif_no_exceptions"), exceptions_);
    none->setObjectName(QStringLiteral("notif_no_exceptions"));
    add(none);
    return;
  }
  for (const std::int64_t chatId : exceptions.value()) {
    // A chat the account does not know is still listed, with its id as the title and the "on"
    // state, because `muted` needs a known chat.
    const auto chat = account_ ? account_->chats.value(chatId) : nullptr;
    const bool muted = chat && account_->isMuted(*chat);
    auto* row = new SettingsRow(chat ? QString::fromStdString(chat->title) : QString::number(chatId),
                                stateText(strings, !muted), SettingsRow::Trailing::None);
    row->setObjectName(QStringLiteral("exception_%1").arg(chatId));
    row->setLeadingWidget(new ChatAvatar(container_, chatId, 40, false));
    row->setHandler([row, chatId] { openChat(row, ChatId(chatId)); });
    add(row);
  }
}

// Gives title and subtitle of the chat rows as shown. The prefix keeps other widgets out: the
// error row is a SettingsRow too, but its name "exceptions_error" has an "s" where the underscore
// is expected.
std::vector<std::pair<QString, QString>> ScopeNotificationsScreen::exceptionRows() const {
  std::vector<std::pair<QString, QString>> rows;
  for (QWidget* widget : exceptionWidgets_) {
    if (const auto* row = dynamic_cast<SettingsRow*>(widget); row && row->objectName().startsWith("exception_")) {
      rows.emplace_back(row->title(), row->subtitle());
    }
  }
  return rows;
}

// ---- Story exceptions ----

StoryNotificationExceptionsScreen::StoryNotificationExceptionsScreen(ProviderContainer& container,
                                                                     const QWidget* context)
    : SettingsPage(u"story_notification_exceptions", context), container_(container), strings_(stringsOf(context)) {
  setObjectName(QStringLiteral("norvel.storyExceptions"));
  auto* spinner = new QProgressBar;
  spinner->setObjectName(QStringLiteral("loading"));
  spinner->setRange(0, 0);
  spinner->setTextVisible(false);
  spinner->setFixedWidth(120);
  state_ = spinner;
  // Equal stretches above and below keep the spinner in the middle; load() relies on this
  // arrangement when it puts a text in the spinner's place.
  body()->addStretch(1);
  body()->addWidget(spinner, 0, Qt::AlignHCenter);
  body()->addStretch(1);
  // Started last, because load() replaces state_ in the layout and needs both set up.
  spawn(load(), "story exceptions");
}

// Empty while the spinner or the list is shown, as neither is a QLabel.
QString StoryNotificationExceptionsScreen::centredText() const {
  const auto* label = qobject_cast<const QLabel*>(state_);
  return label ? label->text() : QString();
}

// Runs once, from the constructor, and swaps the spinner for a text or a list. The account is held
// by the frame, so the chats can still be looked up after the wait.
QCoro::Task<void> StoryNotificationExceptionsScreen::load() {
  QPointer<StoryNotificationExceptionsScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  std::shared_ptr<const td_api::Chats> chats;
  std::exception_ptr failure;
  try {
    auto asking = account->send(td_api::GetStoryNotificationSettingsExceptions());
    chats = co_await asking;
  } catch (...) {
    // The error is kept instead of being shown here, so that the check below comes before any
    // widget is touched, after a failure just as after a success.
    failure = std::current_exception();
  }
  if (!isStillShown(self)) co_return;
  const Strings& strings = strings_;
  const auto centred = [this](const QString& text) {
    auto* label = new Label(text);
    label->setObjectName(QStringLiteral("centred"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // Plain text keeps an error message with angle brackets from being read as markup.
    label->setTextFormat(Qt::PlainText);
    setInk(label, Ink::Hint);
    return label;
  };
  QWidget* next = nullptr;
  if (failure) {
    next = centred(errorText(this, failure));
  } else if (!chats || chats->chatIds.empty()) {
    next = centred(strings.t(u"nothing_here"));
  } else {
    std::vector<QWidget*> rows;
    const TelegramAccountLookup lookup(*account);
    for (const std::int64_t chatId : chats->chatIds) {
      const auto chat = account->chats.value(chatId);
      // Chats the account does not know are left out, so listed_ holds just the ids that have a
      // row, in the same order.
      if (!chat) continue;
      const bool muted = chat->notificationSettings && chat->notificationSettings->muteStories;
      auto* row =
          new SettingsRow(chatTitle(*chat, lookup, strings), stateText(strings, !muted), SettingsRow::Trailing::None);
      row->setObjectName(QStringLiteral("chat_%1").arg(chatId));
      row->setLeadingWidget(new ChatAvatar(container_, chatId, 40, false));
      // These rows have no click handler, and the plain arrow shows that.
      row->setCursor(Qt::ArrowCursor);
      rows.push_back(row);
      listed_.push_back(chatId);
    }
    next = new SettingsGroup(QString(), std::move(rows));
  }
  // The position has to be taken before the removal, after which indexOf() would give -1. With a
  // stretch on either side of the spinner it is 1.
  const int at = body()->indexOf(state_);
  body()->removeWidget(state_);
  state_->deleteLater();
  state_ = next;
  // A text takes the spinner's place between the two stretches and so stays centred. For a list
  // both stretches are removed first, and a single one is added below it.
  if (qobject_cast<QLabel*>(next) != nullptr) {
    body()->insertWidget(at, next);
  } else {
    // A list starts at the top.
    while (QLayoutItem* item = body()->takeAt(0)) delete item;
    body()->addWidget(next);
    body()->addStretch(1);
  }
}

}  // namespace norvel
