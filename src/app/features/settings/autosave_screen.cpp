#include "app/features/settings/autosave_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/formatters/message_formatters.h"
#include "app/core/formatters/value_formatters.h"
#include "app/features/settings/storage_screen.h"
#include "app/state/actions/privacy_actions.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/session/gallery_saver.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/avatar.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/load_state_view.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/system_handoff.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <any>
#include <cmath>

namespace norvel {

namespace {

constexpr std::int64_t kMiB = 1048576;
constexpr int kVideoLimits[] = {10, 50, 100, 500, 1000, 4000};

struct AutosaveScope {
  const char* key;
  std::shared_ptr<const td_api::AutosaveSettingsScope> scope;
  std::shared_ptr<const td_api::ScopeAutosaveSettings> td_api::AutosaveSettings::*settings;
};
const std::vector<AutosaveScope>& autosaveScopes() {
  static const std::vector<AutosaveScope> scopes = {
      {"private_chats", std::make_shared<const td_api::AutosaveSettingsScopePrivateChats>(),
       &td_api::AutosaveSettings::privateChatSettings},
      {"groups", std::make_shared<const td_api::AutosaveSettingsScopeGroupChats>(),
       &td_api::AutosaveSettings::groupSettings},
      {"channels", std::make_shared<const td_api::AutosaveSettingsScopeChannelChats>(),
       &td_api::AutosaveSettings::channelSettings}};
  return scopes;
}

// What the editing sheet changes; the sheet and the limit picker share it.
struct SheetValues {
  bool photos = false;
  bool videos = false;
  int limit = 1;
};

// The sheet of one rule: the title, the two switches, the video limit while videos are saved,
// and "save", which closes it with true.
QWidget* ruleSheet(const QWidget* context, const QString& title, std::shared_ptr<SheetValues> values) {
  const Strings strings = stringsOf(context);
  auto* sheet = new QWidget;
  sheet->setObjectName(QStringLiteral("autosave_sheet"));
  auto* column = new QVBoxLayout(sheet);
  column->setContentsMargins(0, 4, 0, 12);
  column->setSpacing(0);
  column->addWidget(sheetHeading(context, title));
  auto* photos = new SettingsRow(strings, u"photos", nullptr, SettingsRow::Trailing::Switch, sheet);
  photos->setObjectName(QStringLiteral("photos"));
  auto* videos = new SettingsRow(strings, u"videos", nullptr, SettingsRow::Trailing::Switch, sheet);
  videos->setObjectName(QStringLiteral("videos"));
  auto* limit = new SettingsRow(strings, u"autosave_video_limit", nullptr, SettingsRow::Trailing::None, sheet);
  limit->setObjectName(QStringLiteral("autosave_video_limit"));
  const auto show = [values, photos, videos, limit] {
    photos->setOn(values->photos);
    videos->setOn(values->videos);
    limit->setVisible(values->videos);
    limit->setTrailingText(formatFileSize(values->limit * kMiB));
  };
  show();
  photos->setHandler([values, show] {
    values->photos = !values->photos;
    show();
  });
  videos->setHandler([values, show] {
    values->videos = !values->videos;
    show();
  });
  limit->setHandler([limit, values, show] {
    spawn(
        [](QPointer<SettingsRow> row, std::shared_ptr<SheetValues> shared,
           std::function<void()> redraw) -> QCoro::Task<void> {
          const Strings strings = stringsOf(row);
          std::vector<std::pair<int, QString>> options;
          for (const int mib : kVideoLimits) options.emplace_back(mib, formatFileSize(mib * kMiB));
          auto picking = pickOption<int>(row, strings.t(u"autosave_video_limit"), std::move(options), shared->limit);
          const std::optional<int> chosen = co_await picking;
          if (!chosen || row.isNull()) co_return;
          shared->limit = *chosen;
          redraw();
        }(QPointer<SettingsRow>(limit), values, show),
        "autosave limit");
  });
  column->addWidget(photos);
  column->addWidget(videos);
  column->addWidget(limit);
  auto* save = new QPushButton(strings.t(u"save"), sheet);
  save->setObjectName(QStringLiteral("save"));
  save->setMinimumHeight(44);
  QObject::connect(save, &QPushButton::clicked, sheet, [sheet] { Navigator::close(sheet, std::any(true)); });
  auto* bottom = new QHBoxLayout;
  bottom->setContentsMargins(20, 12, 20, 0);
  bottom->addWidget(save);
  column->addLayout(bottom);
  return sheet;
}

}  // namespace

QString autosaveSummary(const td_api::ScopeAutosaveSettings& settings, const Strings& strings) {
  QStringList parts;
  if (settings.autosavePhotos) parts.append(strings.t(u"photos"));
  if (settings.autosaveVideos) {
    parts.append(strings.t(u"videos") + QStringLiteral(" ≤ ") + formatFileSize(settings.maxVideoFileSize));
  }
  return parts.isEmpty() ? strings.t(u"off") : parts.join(QStringLiteral(", "));
}

int autosaveLimitMiB(std::int64_t maxVideoFileSize) {
  const auto mib = static_cast<std::int64_t>(std::llround(static_cast<double>(maxVideoFileSize) / kMiB));
  return static_cast<int>(std::clamp<std::int64_t>(mib, 1, 4000));
}

AutosaveScreen::AutosaveScreen(ProviderContainer& container, const QWidget* context)
    : SettingsPage(u"autosave", context),
      container_(container),
      strings_(stringsOf(context)),
      account_(readyAccount(container)) {
  setObjectName(QStringLiteral("norvel.autosave"));
  state_ = new LoadStateView(context);
  state_->showLoading();
  appendToPage(body(), state_);
  content_ = new QWidget;
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  std::vector<QWidget*> scopes;
  for (const AutosaveScope& scope : autosaveScopes()) {
    const QString key = QLatin1String(scope.key);
    auto* row = new SettingsRow(strings_, key, nullptr, SettingsRow::Trailing::Chevron);
    row->setObjectName(key);
    row->setHandler([this, &scope, title = row->title()] {
      if (!settings_) return;
      spawn(edit(scope.scope, (*settings_).*scope.settings, title), "autosave scope");
    });
    scopeRows_.emplace_back(key, row);
    scopes.push_back(row);
  }
  column->addWidget(new SettingsGroup(QString(), std::move(scopes)));
  column->addWidget(new GroupHint(strings_, u"autosave_hint"));
  clear_ = new SettingsRow(strings_, u"exceptions_clear", nullptr, SettingsRow::Trailing::None);
  clear_->setObjectName(QStringLiteral("exceptions_clear"));
  clear_->setTitleTone(SettingsRow::Tone::Error);
  clear_->setHandler([this] { spawn(clearExceptions(), "autosave exceptions"); });
  exceptions_ = new SettingsGroup(strings_, u"exceptions", {clear_});
  exceptions_->setObjectName(QStringLiteral("exceptions"));
  column->addWidget(exceptions_);
  content_->hide();
  appendToPage(body(), content_);
  spawn(load(), "autosave settings");
}

bool AutosaveScreen::isLoading() const { return !content_->isVisibleTo(this); }

SettingsRow* AutosaveScreen::scopeRow(const QString& key) const {
  for (const auto& [name, row] : scopeRows_) {
    if (name == key) return row;
  }
  return nullptr;
}

SettingsRow* AutosaveScreen::exceptionRow(std::int64_t chatId) const {
  for (const auto& [id, row] : exceptionRows_) {
    if (id == chatId) return row;
  }
  return nullptr;
}

QCoro::Task<void> AutosaveScreen::load() {
  QPointer<AutosaveScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  if (!account) co_return;
  // The session's auto-save reads the account's copy; it follows what this page changed.
  auto reading = guard(this, [&] { return PrivacyActions::autosaveSettings(*account); });
  const auto settings = co_await reading;
  if (!settings || !*settings || !isStillShown(self)) co_return;
  settings_ = *settings;
  show();
}

void AutosaveScreen::show() {
  for (const AutosaveScope& scope : autosaveScopes()) {
    const auto& settings = (*settings_).*scope.settings;
    scopeRow(QLatin1String(scope.key))
        ->setSubtitle(settings ? autosaveSummary(*settings, strings_) : strings_.t(u"off"));
  }
  for (const auto& [id, row] : exceptionRows_) exceptions_->removeChild(row);
  exceptionRows_.clear();
  const TelegramAccountLookup lookup(*account_);
  int at = exceptions_->childCount() - 1;  // above the clear row
  for (const auto& exception : settings_->exceptions) {
    if (!exception) continue;
    const std::int64_t chatId = exception->chatId;
    const auto chat = account_->chats.value(chatId);
    auto* row =
        new SettingsRow(chat ? chatTitle(*chat, lookup, strings_) : QString::number(chatId),
                        exception->settings ? autosaveSummary(*exception->settings, strings_) : strings_.t(u"off"),
                        SettingsRow::Trailing::None);
    row->setObjectName(QStringLiteral("exception_%1").arg(chatId));
    row->setTitleElided(true);
    row->setLeadingWidget(new ChatAvatar(container_, chatId, 40, false));
    const auto scope = std::make_shared<const td_api::AutosaveSettingsScopeChat>(chatId);
    row->addRemoveButton(strings_.t(u"delete"), [this, scope] { spawn(set(scope, nullptr), "remove exception"); });
    row->setHandler([this, scope, settings = exception->settings] {
      spawn(edit(scope, settings, strings_.t(u"exceptions")), "autosave exception");
    });
    exceptions_->insertChild(at++, row);
    exceptionRows_.emplace_back(chatId, row);
  }
  exceptions_->setVisible(!exceptionRows_.empty());
  state_->showNothing();
  content_->show();
}

QCoro::Task<void> AutosaveScreen::edit(std::shared_ptr<const td_api::AutosaveSettingsScope> scope,
                                       std::shared_ptr<const td_api::ScopeAutosaveSettings> settings, QString title) {
  QPointer<AutosaveScreen> self(this);
  auto values = std::make_shared<SheetValues>();
  if (settings) {
    values->photos = settings->autosavePhotos;
    values->videos = settings->autosaveVideos;
    values->limit = autosaveLimitMiB(settings->maxVideoFileSize);
  }
  auto showing = showBottomSheet<bool>(this, ruleSheet(this, title, values));
  const std::optional<bool> saved = co_await showing;
  if (!saved || !*saved || !isStillShown(self)) co_return;
  // The limit goes along with videos off too, so turning them on again finds it.
  auto setting = set(std::move(scope), std::make_shared<const td_api::ScopeAutosaveSettings>(
                                           values->photos, values->videos, values->limit * kMiB));
  co_await setting;
}

QCoro::Task<void> AutosaveScreen::set(std::shared_ptr<const td_api::AutosaveSettingsScope> scope,
                                      std::shared_ptr<const td_api::ScopeAutosaveSettings> settings) {
  QPointer<AutosaveScreen> self(this);
  if (settings && (settings->autosavePhotos || settings->autosaveVideos) &&
      !ensureGalleryAccess(*gallerySaverOf(this))) {
    showToast(this, strings_.t(u"gallery_permission"));
    co_return;
  }
  const std::shared_ptr<TelegramAccount> account = account_;
  if (!account || !isStillShown(self)) co_return;
  auto setting = guard(this, [&] { return account->send(td_api::SetAutosaveSettings(scope, settings)); });
  co_await setting;
  if (!isStillShown(self)) co_return;
  auto reloading = load();
  co_await reloading;
}

QCoro::Task<void> AutosaveScreen::clearExceptions() {
  QPointer<AutosaveScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  if (!account) co_return;
  auto clearing = guard(this, [&] { return account->send(td_api::ClearAutosaveSettingsExceptions()); });
  co_await clearing;
  if (!isStillShown(self)) co_return;
  auto reloading = load();
  co_await reloading;
}

}  // namespace norvel
