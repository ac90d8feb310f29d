/*
 * Builds the data and storage page as groups of rows and keeps each row in step with its source.
 * Switches write to the settings record, and a watch on that record calls refresh() to show the
 * result. The two totals come from TDLib through load(), which runs once at the start and again
 * after either totals page closes. Work that waits for TDLib, a sheet or a dialog runs as a
 * spawned coroutine, which checks that the page is still shown before using it again.
 */
#include "app/features/settings/storage_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/formatters/value_formatters.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/settings/network_usage_screen.h"
#include "app/features/settings/settings_destinations.h"
#include "app/routes/settings.h"
#include "app/state/actions/bot_actions.h"
#include "app/state/session/gallery_saver.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/destinations.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/label.h"
#include "app/widgets/load_state_view.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/system_handoff.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <any>

namespace norvel {

namespace {

// The kinds of network with an auto-download preset, in the order shown.
struct NetworkKind {
  // Serves as both the row's object name and the text key of its title.
  const char* key;
  // Shared and constant, so the row handlers and the requests can hold the same object.
  std::shared_ptr<const td_api::NetworkType> type;
};
const std::vector<NetworkKind>& networkKinds() {
  // Built on first use and kept for the life of the program, so the references handed out stay
  // valid.
  static const std::vector<NetworkKind> kinds = {
      {"network_mobile", std::make_shared<const td_api::NetworkTypeMobile>()},
      {"network_wifi", std::make_shared<const td_api::NetworkTypeWiFi>()},
      {"network_roaming", std::make_shared<const td_api::NetworkTypeMobileRoaming>()}};
  return kinds;
}

// The chat kinds of the save-to-gallery setting, as it stores them.
const char* const kGalleryKinds[] = {"private", "groups", "channels"};

QString presetLimits(const Strings& strings, const td_api::AutoDownloadSettings& settings) {
  // The names photo, video and file must match the placeholders in the auto_download_limits text.
  return strings.t(u"auto_download_limits", {{QStringLiteral("photo"), formatFileSize(settings.maxPhotoFileSize)},
                                             {QStringLiteral("video"), formatFileSize(settings.maxVideoFileSize)},
                                             {QStringLiteral("file"), formatFileSize(settings.maxOtherFileSize)}});
}

// The preset sheet: the title, then one row per preset; a tap closes it with the row's index.
QWidget* presetSheet(const QWidget* context, const QString& title, const td_api::AutoDownloadSettingsPresets& presets) {
  const Strings strings = stringsOf(context);
  auto* sheet = new QWidget;
  sheet->setObjectName(QStringLiteral("auto_download_sheet"));
  auto* column = new QVBoxLayout(sheet);
  column->setContentsMargins(0, 4, 0, 12);
  column->setSpacing(0);
  column->addWidget(sheetHeading(context, title));
  // The order is a contract with pickAutoDownloadPreset(), which turns the row's index back into a
  // preset: 0 off, 1 low, 2 medium, 3 high. A row without settings, which is the off row or a
  // preset TDLib left null, gets no subtitle.
  const std::pair<const char*, const td_api::AutoDownloadSettings*> rows[] = {
      {"auto_download_off", nullptr},
      {"auto_download_low", presets.low.get()},
      {"auto_download_medium", presets.medium.get()},
      {"auto_download_high", presets.high.get()}};
  int index = 0;
  for (const auto& [key, settings] : rows) {
    auto* row =
        new SettingsRow(strings.t(QString::fromLatin1(key)), settings ? presetLimits(strings, *settings) : QString(),
                        SettingsRow::Trailing::None, sheet);
    row->setObjectName(QLatin1String(key));
    // The index is captured by value because the loop goes on counting. It travels as an int
    // inside std::any, the type the caller names in showBottomSheet<int>.
    row->setHandler([sheet, index] { Navigator::close(sheet, std::any(index)); });
    column->addWidget(row);
    ++index;
  }
  return sheet;
}

}  // namespace

QLabel* sheetHeading(const QWidget* context, const QString& text) {
  auto* heading = new Label(text);
  heading->setObjectName(QStringLiteral("title"));
  // Plain text keeps a title that contains markup characters from being read as rich text.
  heading->setTextFormat(Qt::PlainText);
  heading->setWordWrap(true);
  heading->setContentsMargins(16, 12, 16, 8);
  heading->setFont(themeOf(context).font(16, 700));
  setInk(heading, Ink::Text);
  return heading;
}

std::shared_ptr<const td_api::AutoDownloadSettings> autoDownloadOff(const td_api::AutoDownloadSettings& low) {
  // The leading false is the switch for automatic downloads. The other values are copied from the
  // low preset because TDLib takes a complete settings object, not a single flag.
  return std::make_shared<const td_api::AutoDownloadSettings>(
      false, low.maxPhotoFileSize, low.maxVideoFileSize, low.maxOtherFileSize, low.videoUploadBitrate,
      low.preloadLargeVideos, low.preloadNextAudio, low.preloadStories, low.useLessDataForCalls);
}

StorageScreen::StorageScreen(ProviderContainer& container, const QWidget* context)
    : SettingsPage(u"data_storage", context), container_(container), strings_(stringsOf(context)) {
  setObjectName(QStringLiteral("norvel.data_storage"));
  using T = SettingsRow::Trailing;

  std::vector<QWidget*> totals;
  // The true asks open() to read the totals again afterwards, since the usage pages can change
  // them. The links further down pass false.
  addRow(totals, QStringLiteral("storage_usage"), {}, T::Chevron)->setHandler([this] {
    spawn(open(openerOf(routes::settings::StorageUsage{}), true), "storage usage");
  });
  addRow(totals, QStringLiteral("network_usage"), {}, T::Chevron)->setHandler([this] {
    spawn(open(openerOf(routes::settings::NetworkUsage{}), true), "network usage");
  });
  appendToPage(body(), new SettingsGroup(strings_, u"storage_and_network", std::move(totals)));

  std::vector<QWidget*> downloads;
  addRow(downloads, QStringLiteral("auto_download_photos"), {}, T::Switch)->setHandler([this] {
    // The handler writes the opposite of what the row shows and leaves the row itself to
    // refresh(), so the switch cannot drift from the record.
    container_.notifier(settingsProvider).setAutoDownloadPhotos(!row(QStringLiteral("auto_download_photos"))->isOn());
  });
  for (const NetworkKind& kind : networkKinds()) {
    SettingsRow* shown = addRow(downloads, QLatin1String(kind.key), {}, T::Chevron);
    shown->setSubtitle(strings_, u"auto_download_preset_hint");
    // The type and title are copied into the handler. The title becomes the heading of the preset
    // sheet.
    shown->setHandler([this, type = kind.type, title = shown->title()] {
      spawn(pickAutoDownloadPreset(type, title), "auto-download preset");
    });
  }
  appendToPage(body(), new SettingsGroup(strings_, u"auto_download", std::move(downloads)));

  std::vector<QWidget*> gallery;
  for (const char* kind : kGalleryKinds) {
    const QString key = QLatin1String(kind);
    // The chat kind and its text key differ here: the row is found as "private" but titled by
    // "notif_private". A title is therefore passed, or addRow() would look up "private" as a text.
    SettingsRow* shown = addRow(gallery, key, strings_.t(QString(QStringLiteral("notif_") + key)), T::Switch);
    shown->setTitle(strings_, QString(QStringLiteral("notif_") + key));
    shown->setHandler([this, key] { spawn(setGallery(key, !row(key)->isOn()), "save to gallery"); });
  }
  appendToPage(body(), new SettingsGroup(strings_, u"save_to_gallery", std::move(gallery)));
  appendToPage(body(), new GroupHint(strings_, u"save_to_gallery_hint"));

  std::vector<QWidget*> more;
  SettingsRow* autosave = addRow(more, QStringLiteral("autosave_telegram"), {}, T::Chevron);
  autosave->setSubtitle(strings_, u"autosave_telegram_hint");
  autosave->setHandler([this] { spawn(open(openerOf(routes::settings::Autosave{}), false), "autosave"); });
  addRow(more, QStringLiteral("browser_settings"), {}, T::Chevron)->setHandler([this] {
    spawn(open(openerOf(routes::settings::WebBrowser{}), false), "browser settings");
  });
  addRow(more, QStringLiteral("proxy_settings"), {}, T::None)->setHandler([this] {
    spawn(open(openerOf(routes::settings::Proxy{}), false), "proxy");
  });
  addRow(more, QStringLiteral("delete_drafts"), {}, T::None)->setHandler([this] {
    spawn(deleteDrafts(), "delete drafts");
  });
  appendToPage(body(), new SettingsGroup(QString(), std::move(more)));

  // Puts the pending marks in place before the first read. This call, refresh() and load() use the
  // result of row() directly, so they have to come after all the rows are added.
  showTotals();
  new ViewWatch(this, container_, [this](ViewWatch& w) {
    w.watch(settingsProvider);
    refresh();
  });
  spawn(load(), "storage totals");
}

SettingsRow* StorageScreen::addRow(std::vector<QWidget*>& group, const QString& key, const QString& title,
                                   SettingsRow::Trailing trailing) {
  // An empty title means that the key is also the text key. Otherwise the given title is shown and
  // the key only identifies the row.
  auto* shown =
      title.isEmpty() ? new SettingsRow(strings_, key, nullptr, trailing) : new SettingsRow(title, QString(), trailing);
  shown->setObjectName(key);
  // The row is listed twice: in the group's list, which the caller moves into a SettingsGroup, and
  // in rows_, where row() finds it.
  group.push_back(shown);
  rows_.emplace_back(key, shown);
  return shown;
}

// Searches in the order of adding and returns null for an unknown key. Keys have to be unique,
// since a second row with the same key would never be found.
SettingsRow* StorageScreen::row(const QString& key) const {
  for (const auto& [name, shown] : rows_) {
    if (name == key) return shown;
  }
  return nullptr;
}

void StorageScreen::refresh() {
  // One copy of the record serves the whole pass, so all the switches show the same state.
  const AppSettings settings = container_.read(settingsProvider);
  row(QStringLiteral("auto_download_photos"))->setOn(settings.autoDownloadPhotos);
  for (const char* kind : kGalleryKinds) {
    const QString key = QLatin1String(kind);
    const bool on = settings.saveToGallery.contains(key);
    row(key)->setOn(on);
    row(key)->setSubtitle(strings_, on ? u"state_on" : u"state_off");
  }
}

void StorageScreen::showTotals() {
  const QString pending = QStringLiteral("…");
  // The storage total is the files plus the database: 700 bytes of files and 300 of database are
  // formatted as 1000.
  row(QStringLiteral("storage_usage"))
      ->setTrailingText(storage_ ? formatFileSize(storage_->filesSize + storage_->databaseSize) : pending);
  row(QStringLiteral("network_usage"))->setTrailingText(network_ ? formatFileSize(networkTotal(*network_)) : pending);
}

QCoro::Task<void> StorageScreen::load() {
  // The page can be destroyed while the coroutine waits. The guarded pointer then turns null, and
  // it is tested after the waits before a member is touched.
  QPointer<StorageScreen> self(this);
  // Without a ready account nothing is read, and the rows keep what they show.
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  try {
    auto readingStorage = SettingsActions::storageStats(*account);
    auto storage = co_await readingStorage;
    auto readingNetwork = account->send(td_api::GetNetworkStatistics(false));
    auto network = co_await readingNetwork;
    if (!isStillShown(self)) co_return;
    // Both results stay in locals until the second read has succeeded. If the network read fails,
    // the new storage figure is dropped too, so the page never mixes an old total with a new one.
    storage_ = std::move(storage);
    network_ = std::move(network);
    showTotals();
  } catch (const TdException& failure) {
    // TDLib's own words: the totals are a diagnostic more than a feature.
    if (isStillShown(self)) showToast(self, QString::fromStdString(failure.message()));
  }
}

// The opener is taken by value because the coroutine outlives the handler's temporary. The wait
// ends when the opened page closes.
QCoro::Task<void> StorageScreen::open(RouteOpener page, bool reload) {
  QPointer<StorageScreen> self(this);
  auto opening = page.open(this);
  co_await opening;
  // When no reload is wanted the coroutine ends here without looking at the page, which may be
  // gone by now.
  if (!reload || !isStillShown(self)) co_return;
  auto loading = load();
  co_await loading;
}

// Asks TDLib for the presets, lets the user pick one in a sheet, then sends the pick for the given
// kind of network. Tapping the third row, for example, closes the sheet with 2 and sends the
// medium preset.
QCoro::Task<void> StorageScreen::pickAutoDownloadPreset(std::shared_ptr<const td_api::NetworkType> type,
                                                        QString title) {
  QPointer<StorageScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  auto reading = guard(this, [&] { return account->send(td_api::GetAutoDownloadSettingsPresets()); });
  const auto presets = co_await reading;
  // Two layers are tested: the guarded call may have given no result, and the result may itself be
  // a null object.
  if (!presets || !*presets || !isStillShown(self)) co_return;
  auto choosing = showBottomSheet<int>(this, presetSheet(this, title, **presets));
  const std::optional<int> chosen = co_await choosing;
  if (!chosen || !isStillShown(self)) co_return;
  // The reference stays valid across the next wait because presets lives in the coroutine's frame.
  const td_api::AutoDownloadSettingsPresets& p = **presets;
  std::shared_ptr<const td_api::AutoDownloadSettings> settings;
  switch (*chosen) {
    case 0:
      // The off choice is derived from the low preset, so it is unavailable when TDLib gave no low
      // preset.
      settings = p.low ? autoDownloadOff(*p.low) : nullptr;
      break;
    case 1:
      settings = p.low;
      break;
    case 2:
      settings = p.medium;
      break;
    default:
      settings = p.high;
      break;
  }
  // A row whose preset is null can still be tapped; the choice then ends here and nothing is sent.
  if (!settings) co_return;
  auto setting = guard(this, [&] { return account->send(td_api::SetAutoDownloadSettings(settings, type)); });
  const auto done = co_await setting;
  if (done && isStillShown(self)) showToast(self, strings_.t(u"done"));
}

QCoro::Task<void> StorageScreen::setGallery(QString kind, bool on) {
  // Access is asked for only when turning the switch on. On refusal the record is left alone, so
  // the switch stays off.
  if (on && !ensureGalleryAccess(*gallerySaverOf(this))) {
    showToast(this, strings_.t(u"gallery_denied"));
    co_return;
  }
  container_.notifier(settingsProvider).setSaveToGallery(kind, on);
}

QCoro::Task<void> StorageScreen::deleteDrafts() {
  QPointer<StorageScreen> self(this);
  auto asking = confirm(this, strings_.t(u"delete_drafts"),
                        {.message = strings_.t(u"delete_drafts_confirm"), .confirmLabel = {}, .destructive = true});
  // Dismissing the question counts as a no. The account is looked up after the answer, so the
  // request goes to the one that is ready then.
  if (!co_await asking || !isStillShown(self)) co_return;
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  // The false excludes nothing: drafts in secret chats are cleared as well.
  auto clearing = guard(this, [&] { return account->send(td_api::ClearAllDraftMessages(false)); });
  const auto done = co_await clearing;
  if (done && isStillShown(self)) showToast(self, strings_.t(u"done"));
}

}  // namespace norvel
