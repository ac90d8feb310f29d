/*
 * Shows which sound each notification scope uses and lists the account's saved sounds, with ways
 * to choose, upload and delete them. load() reads both sets of data from TDLib into members, and
 * rebuild() recreates the rows from those members alone. Choosing, uploading and deleting send
 * their request and then run load() again, so the rows show what TDLib reports, not what was asked
 * for. The coroutines hold a QPointer to the screen and check it after waiting, because the page
 * can close meanwhile.
 */
#include "app/features/settings/notification_sounds_screen.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/chat/message_glyphs.h"
#include "app/features/settings/notifications_screen.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/load_state_view.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/sheet_row.h"
#include "app/widgets/sticker_fab.h"
#include "app/widgets/system_handoff.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace norvel {

namespace {

constexpr Icon kUploadGlyph = Icon::Upload;

}  // namespace

NotificationSoundsScreen::NotificationSoundsScreen(ProviderContainer& container, const QWidget* context)
    : SettingsPage(u"notification_sounds", context), container_(container) {
  setObjectName(QStringLiteral("norvel.notificationSounds"));
  auto* spinner = new QProgressBar;
  spinner->setObjectName(QStringLiteral("loading"));
  // An equal minimum and maximum of 0 makes QProgressBar a busy indicator without a percentage.
  spinner->setRange(0, 0);
  spinner->setTextVisible(false);
  spinner->setFixedWidth(120);
  loading_ = new QWidget;
  auto* centre = new QVBoxLayout(loading_);
  centre->addStretch(1);
  centre->addWidget(spinner, 0, Qt::AlignHCenter);
  centre->addStretch(1);
  body()->insertWidget(0, loading_, 1);
  content_ = new QWidget;
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  content_->setVisible(false);
  body()->insertWidget(1, content_);

  // The button is a child of the page itself and in no layout, so it floats over the rows;
  // resizeEvent() puts it back on top.
  auto* fab = new StickerFab(kUploadGlyph, this);
  fab->setObjectName(QStringLiteral("sound_upload"));
  fab->setLabel(stringsOf(context).t(u"sound_upload"));
  connect(fab, &QAbstractButton::clicked, this, [this] { spawn(uploadSound(), "upload sound"); });
  fab_ = fab;
  // Started last: load() ends in rebuild(), which needs loading_ and content_ to exist.
  spawn(load(), "notification sounds");
}

void NotificationSoundsScreen::resizeEvent(QResizeEvent* event) {
  SettingsPage::resizeEvent(event);
  if (fab_) fab_->raise();
}

// Turns a sound id into a title: 0 is silence, then the saved list is searched, then the sounds
// fetched singly. With id 7 in neither, the default title is returned now and fetchOne(7) starts;
// its rebuild() calls here again and finds 7 in fetched_.
QString NotificationSoundsScreen::soundName(std::int64_t soundId) {
  const Strings strings = stringsOf(this);
  if (soundId == 0) return strings.t(u"sound_silent");
  Sound found;
  if (saved_) {
    for (const Sound& sound : *saved_) {
      if (sound && sound->id == soundId) {
        found = sound;
        break;
      }
    }
  }
  if (!found) {
    if (const auto it = fetched_.find(soundId); it != fetched_.end()) found = it->second;
  }
  // Waits for saved_, since before the list is there a missing id proves nothing. A negative id
  // that was not found gets the default title without a request.
  if (!found && soundId > 0 && saved_) spawn(fetchOne(soundId), "notification sound");
  return found ? QString::fromStdString(found->title) : strings.t(u"sound_default");
}

// Null for an unknown key and before the first rebuild(). The pointer is good only until the next
// rebuild(), which replaces the rows.
SettingsRow* NotificationSoundsScreen::scopeRow(const QString& key) const {
  for (const auto& [name, row] : scopeRows_) {
    if (name == key) return row;
  }
  return nullptr;
}

std::vector<SettingsRow*> NotificationSoundsScreen::savedRows() const { return savedRows_; }

// Without an account nothing changes, so a first load keeps the busy indicator. During a later
// load the old rows stay visible, because saved_ keeps its value until the new one is complete.
QCoro::Task<void> NotificationSoundsScreen::load() {
  QPointer<NotificationSoundsScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  auto listing = guard(self, [&] { return account->send(td_api::GetSavedNotificationSounds()); });
  const auto listed = co_await listing;
  for (const NotificationScope& scope : notificationScopes()) {
    // Closed meanwhile: the screen is left as it is.
    if (!isStillShown(self)) co_return;
    auto reading = guard(self, [&] { return account->send(td_api::GetScopeNotificationSettings(scope.scope)); });
    const auto settings = co_await reading;
    // A scope that could not be read keeps its earlier settings. If it has none, its row gets an
    // empty subtitle and pick() does nothing for it.
    if (self && settings && *settings) self->scopes_[scope.key] = *settings;
  }
  if (!isStillShown(self)) co_return;
  // A failed listing counts as an empty list, which still gives saved_ a value and so ends the
  // loading state.
  self->saved_ = listed && *listed ? (*listed)->notificationSounds : std::vector<Sound>{};
  self->rebuild();
}

QCoro::Task<void> NotificationSoundsScreen::fetchOne(std::int64_t soundId) {
  // Several scopes may use the same sound, and one rebuild() then asks for it once per scope. The
  // flag, set before the first wait, lets the first call through and ends the others.
  if (fetched_.count(soundId) != 0 || fetching_[soundId]) co_return;
  fetching_[soundId] = true;
  QPointer<NotificationSoundsScreen> self(this);
  // Cleared on every outcome, so that a fetch that failed runs again at the next rebuild.
  const auto done = qScopeGuard([self, soundId] {
    if (self) self->fetching_[soundId] = false;
  });
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  Sound sound;
  try {
    auto asking = account->send(td_api::GetSavedNotificationSound(soundId));
    sound = co_await asking;
  } catch (const std::exception& error) {
    // An error of TDLib's or the client's own (closed, an answer of another class): the title
    // stays the default one until the next try.
    debugLog("notification sound " + std::to_string(soundId) + ": " + error.what());
  }
  if (!sound || !isStillShown(self)) co_return;
  // Stored before the rebuild, so that soundName() finds the title instead of asking again.
  self->fetched_[soundId] = sound;
  self->rebuild();
}

void NotificationSoundsScreen::rebuild() {
  const Strings strings = stringsOf(this);
  loading_->setVisible(!saved_);
  content_->setVisible(saved_.has_value());
  if (!saved_) return;
  auto* column = static_cast<QVBoxLayout*>(content_->layout());
  // takeAt() hands over the layout item but not its widget, so each is disposed of separately; the
  // spacing at the end has no widget. deleteLater() keeps an old row alive until control is back
  // in the event loop, in case its own handler led here.
  while (QLayoutItem* item = column->takeAt(0)) {
    if (QWidget* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  // Both hold plain pointers to the rows just given up for deletion.
  scopeRows_.clear();
  savedRows_.clear();

  std::vector<QWidget*> scopeRows;
  for (const NotificationScope& scope : notificationScopes()) {
    const auto settings = scopes_.find(scope.key);
    const QString subtitle = settings != scopes_.end() ? soundName(settings->second->soundId) : QString();
    auto* row = new SettingsRow(strings.t(scope.key), subtitle, SettingsRow::Trailing::Chevron);
    row->setObjectName(scope.key);
    row->setLeading(scope.icon);
    // The key is captured by value because the handler outlives the loop; pick() looks up the
    // settings when the row is tapped.
    row->setHandler([this, key = scope.key] { spawn(pick(key), "scope sound"); });
    scopeRows_.emplace_back(scope.key, row);
    scopeRows.push_back(row);
  }
  column->addWidget(new SettingsGroup(QString(), std::move(scopeRows)));
  column->addWidget(new SectionHeader(strings.t(u"sound_saved")));
  std::vector<QWidget*> savedRows;
  if (saved_->empty()) {
    auto* empty = cardText(strings.t(u"sound_saved_empty"), this);
    empty->setObjectName(QStringLiteral("sound_saved_empty"));
    savedRows.push_back(empty);
  }
  for (const Sound& sound : *saved_) {
    if (!sound) continue;
    auto* row = new SettingsRow(QString::fromStdString(sound->title),
                                QString::number(sound->duration) + QStringLiteral(" s"), SettingsRow::Trailing::None);
    row->setObjectName(QStringLiteral("sound_%1").arg(sound->id));
    row->setLeading(Icon::MusicNote);
    // The row itself has no handler, only its remove button does.
    row->setCursor(Qt::ArrowCursor);
    row->addRemoveButton(strings.t(u"delete"), [this, id = sound->id] { spawn(remove(id), "remove sound"); });
    savedRows_.push_back(row);
    savedRows.push_back(row);
  }
  column->addWidget(new SettingsGroup(QString(), std::move(savedRows)));
  // Room for the floating button under the last row.
  column->addSpacing(StickerFab::kHeight + 2 * StickerFab::kMargin);
}

QCoro::Task<void> NotificationSoundsScreen::pick(QString key) {
  const auto found = scopes_.find(key);
  if (found == scopes_.end() || !saved_) co_return;
  QPointer<NotificationSoundsScreen> self(this);
  // Holds on to the settings object while the sheet is open, even if a load() replaces the map's
  // entry meanwhile.
  const auto settings = found->second;
  const Strings strings = stringsOf(this);
  auto* sheet = new SheetColumn(QStringLiteral("scope_sounds"));
  // The silent row carries no mark, even when silence is the scope's sound.
  sheet->addRow<std::int64_t>(std::nullopt, strings.t(u"sound_silent"), 0)->setObjectName(QStringLiteral("silent"));
  for (const Sound& sound : *saved_) {
    if (!sound) continue;
    SheetRow* row = sheet->addRow<std::int64_t>(
        sound->id == settings->soundId ? std::optional<MessageGlyph>(MessageGlyph::Check) : std::nullopt,
        QString::fromStdString(sound->title), sound->id);
    row->setObjectName(QStringLiteral("sound_%1").arg(sound->id));
    row->setGlyphInk(SheetRow::Ink::Primary);
  }
  auto picking = showBottomSheet<std::int64_t>(this, sheet);
  const std::optional<std::int64_t> chosen = co_await picking;
  // Tests whether a choice was made, not its value: the silent row yields 0, which is a valid
  // choice and passes.
  if (!chosen || !isStillShown(self)) co_return;
  const auto& s = *settings;
  // The request carries the scope's complete settings, so every field except the sound is copied
  // from those read earlier. The arguments are positional and must keep this order.
  auto changed = std::make_shared<const td_api::ScopeNotificationSettings>(
      s.muteFor, *chosen, s.showPreview, s.useDefaultMuteStories, s.muteStories, s.storySoundId, s.showStoryPoster,
      s.disablePinnedMessageNotifications, s.disableMentionNotifications);
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (account) {
    auto setting = guard(
        self, [&] { return account->send(td_api::SetScopeNotificationSettings(notificationScopeOf(key), changed)); });
    co_await setting;
  }
  if (!isStillShown(self)) co_return;
  // Makes other users of this scope's provider read it afresh. This and the reload also run after
  // a refused change, and the row then shows the sound still in force.
  container_.invalidate(scopeSettingsProvider(key));
  auto loading = self->load();
  co_await loading;
}

QCoro::Task<void> NotificationSoundsScreen::uploadSound() {
  QPointer<NotificationSoundsScreen> self(this);
  auto picking = pickAudioFile(this);
  const std::optional<QString> path = co_await picking;
  // A cancelled file choice ends here, with nothing sent and no reload.
  if (!path || path->isEmpty() || !isStillShown(self)) co_return;
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  auto adding = guard(self, [&] {
    return account->send(
        td_api::AddSavedNotificationSound(std::make_shared<const td_api::InputFileLocal>(path->toStdString())));
  });
  co_await adding;
  if (!isStillShown(self)) co_return;
  auto loading = self->load();
  co_await loading;
}

QCoro::Task<void> NotificationSoundsScreen::remove(std::int64_t soundId) {
  QPointer<NotificationSoundsScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  auto removing = guard(self, [&] { return account->send(td_api::RemoveSavedNotificationSound(soundId)); });
  co_await removing;
  if (!isStillShown(self)) co_return;
  // A scope may still name the deleted sound. Its title then no longer comes from saved_, and
  // soundName() falls back to fetched_ or a single fetch.
  auto loading = self->load();
  co_await loading;
}

}  // namespace norvel
