/*
 * Builds settings pages made of switches that edit a JSON object of booleans, plus the helpers
 * that label and pick a duration. A ToggleEditor keeps the object in values_, and each switch
 * writes to it under its own key. Saving decodes the object into a TDLib object, hands it to the
 * callback given at construction, and closes the page with that object if the callback answers
 * true. Two factories feed the editor with administrator rights or chat permissions.
 * PermissionsScreen derives from it and adds a slow-mode row, which is sent as soon as a delay is
 * picked and does not wait for the save button.
 */
#include "app/features/admin/rights_editors.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/features/chat/message_glyphs.h"
#include "app/state/actions/admin_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/session/search_requests.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/sheet_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/extensions/convert_extensions.h"
#include "tdlib_ex/td_api.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvel {

using td_api::Json;

// The order here is the order of the rows. Each first string must equal the JSON field name,
// because the editor reads and writes values_ by it. A channel gets 8 switches, a group 10.
std::vector<ToggleSwitch> rightsSwitches(bool channel) {
  std::vector<ToggleSwitch> switches = {{"can_change_info", QStringLiteral("right_change_info")}};
  if (channel) {
    switches.push_back({"can_post_messages", QStringLiteral("right_post")});
    switches.push_back({"can_edit_messages", QStringLiteral("right_edit")});
  }
  switches.push_back({"can_delete_messages", QStringLiteral("right_delete")});
  switches.push_back({"can_invite_users", QStringLiteral("right_invite")});
  if (!channel) {
    switches.push_back({"can_restrict_members", QStringLiteral("right_restrict")});
    switches.push_back({"can_pin_messages", QStringLiteral("right_pin")});
    switches.push_back({"can_manage_topics", QStringLiteral("right_topics")});
  }
  switches.push_back({"can_manage_video_chats", QStringLiteral("right_video_chats")});
  switches.push_back({"can_post_stories", QStringLiteral("right_stories")});
  switches.push_back({"can_promote_members", QStringLiteral("right_promote")});
  if (!channel) switches.push_back({"is_anonymous", QStringLiteral("right_anonymous")});
  return switches;
}

// Holds more fields than rightsSwitches offers: can_manage_chat or can_edit_stories have no row
// and reach the save callback with the value given here. The "@type" entry has to stay, since
// decoding the edited object relies on it.
Json defaultRightsJson(bool channel) {
  return Json{{"@type", "chatAdministratorRights"},
              {"can_manage_chat", true},
              {"can_change_info", true},
              {"can_post_messages", channel},
              {"can_edit_messages", channel},
              {"can_delete_messages", true},
              {"can_invite_users", true},
              {"can_restrict_members", !channel},
              {"can_pin_messages", !channel},
              {"can_manage_topics", false},
              {"can_promote_members", false},
              {"can_manage_video_chats", true},
              {"can_post_stories", channel},
              {"can_edit_stories", channel},
              {"can_delete_stories", channel},
              {"can_manage_direct_messages", false},
              {"can_manage_tags", false},
              {"can_send_welcome_messages", false},
              {"is_anonymous", false}};
}

// Built once on the first call and handed out by reference; the editors take their own copy
// through a by-value parameter.
const std::vector<ToggleSwitch>& permissionSwitches() {
  static const std::vector<ToggleSwitch> switches = {
      {"can_send_basic_messages", QStringLiteral("perm_messages")},
      {"can_send_photos", QStringLiteral("perm_photos")},
      {"can_send_videos", QStringLiteral("perm_videos")},
      {"can_send_audios", QStringLiteral("perm_music")},
      {"can_send_documents", QStringLiteral("perm_files")},
      {"can_send_voice_notes", QStringLiteral("perm_voice")},
      {"can_send_video_notes", QStringLiteral("perm_video_messages")},
      {"can_send_other_messages", QStringLiteral("perm_stickers")},
      {"can_send_polls", QStringLiteral("perm_polls")},
      {"can_add_link_previews", QStringLiteral("perm_links")},
      {"can_react_to_messages", QStringLiteral("perm_reactions")},
      {"can_invite_users", QStringLiteral("perm_invite")},
      {"can_pin_messages", QStringLiteral("perm_pin")},
      {"can_change_info", QStringLiteral("perm_change_info")},
      {"can_create_topics", QStringLiteral("perm_topics")},
  };
  return switches;
}

// Picks the largest unit that fits and drops the remainder by integer division: 90 gives "1m",
// 3600 gives "1h", and 172800 goes to the days text with n = 2. Zero and negative values read as
// off.
QString durationLabel(const Strings& strings, std::int64_t seconds) {
  if (seconds <= 0) return strings.t(u"off");
  // The unit letters read the same in every language.
  if (seconds < 60) return QString::number(seconds) + QLatin1Char('s');
  if (seconds < 3600) return QString::number(seconds / 60) + QLatin1Char('m');
  if (seconds < 86400) return QString::number(seconds / 3600) + QLatin1Char('h');
  return strings.t(u"keep_days", {{QStringLiteral("n"), QString::number(seconds / 86400)}});
}

// Shows one row per choice, each carrying its seconds as the answer. The result is empty when
// nothing was chosen, which is different from a chosen 0.
QCoro::Task<std::optional<std::int64_t>> pickSeconds(const QWidget* context, std::vector<std::int64_t> choices,
                                                     std::int64_t current) {
  const Strings strings = stringsOf(context);
  auto* sheet = new SheetColumn(QStringLiteral("seconds_sheet"));
  for (std::int64_t seconds : choices) {
    SheetRow* row = sheet->addRow(MessageGlyph::CheckCircle, durationLabel(strings, seconds), seconds);
    row->setObjectName(QStringLiteral("seconds_%1").arg(seconds));
    row->setGlyphInk(SheetRow::Ink::Primary);
    // A current value that is not among the choices, such as 45 with 30 and 60 offered, leaves all
    // rows unmarked.
    row->setGlyphShown(seconds == current);
  }
  auto picking = showBottomSheet<std::int64_t>(context, sheet);
  co_return co_await picking;
}

ToggleEditor::ToggleEditor(const QWidget* context, QString title, Json initial, std::vector<ToggleSwitch> switches,
                           Save save, QWidget* extraRow)
    : SettingsPage(PageTitle::fixed(title), context),
      values_(std::move(initial)),
      switches_(std::move(switches)),
      save_(std::move(save)) {
  setObjectName(QStringLiteral("toggleEditor"));
  const Strings strings = stringsOf(context);
  saveButton_ = new QPushButton(strings.t(u"save"), appBar());
  saveButton_->setObjectName(QStringLiteral("save"));
  saveButton_->setCursor(Qt::PointingHandCursor);
  setLook(saveButton_, Look::TextButton);
  // The `this->` is needed: a bare `save` would name the constructor's parameter, which has
  // already been moved into save_.
  connect(saveButton_, &QPushButton::clicked, this, [this] { spawn(this->save(), "save the switches"); });
  appBar()->addAction(saveButton_);

  std::vector<QWidget*> children;
  for (const ToggleSwitch& entry : switches_) {
    auto* row = new SettingsRow(strings, entry.textKey, nullptr, SettingsRow::Trailing::Switch);
    row->setObjectName(QString::fromStdString(entry.key));
    const auto it = values_.find(entry.key);
    // A field that is missing or not a boolean shows as off, and values_ is left as it was until
    // the user taps the row.
    row->setOn(it != values_.end() && it->is_boolean() && it->get<bool>());
    // The new state is the opposite of what the row shows, written to values_ and the row together
    // so that the two agree. Nothing is sent until save().
    row->setHandler([this, row, key = entry.key] {
      const bool on = !row->isOn();
      values_[key] = on;
      row->setOn(on);
    });
    rows_.emplace(entry.key, row);
    children.push_back(row);
  }
  auto* group = new SettingsGroup(QString(), std::move(children));
  group_ = group;
  body()->insertWidget(0, group);
  if (extraRow != nullptr) setExtraRow(extraRow);
}

// Null for a key that has no switch on this page.
SettingsRow* ToggleEditor::switchRow(const std::string& key) const {
  const auto it = rows_.find(key);
  return it == rows_.end() ? nullptr : it->second;
}

QStringList ToggleEditor::switchKeys() const {
  QStringList keys;
  for (const ToggleSwitch& entry : switches_) keys.append(QString::fromStdString(entry.key));
  return keys;
}

// The number of switches is the index just past the last one, so with the 15 permission switches
// the row goes in at 15. group_ must already exist, which is why the constructor calls this last.
void ToggleEditor::setExtraRow(QWidget* row) {
  static_cast<SettingsGroup*>(group_)->insertChild(static_cast<int>(switches_.size()), row);
}

// Decodes the edited values, then waits for the callback. The page may be closed during that wait,
// so a QPointer is tested before members are touched again.
QCoro::Task<void> ToggleEditor::save() {
  if (saving_) co_return;
  QPointer<QWidget> self(this);
  td_api::TdObjectPtr object;
  try {
    object = td_api::ConvertExtensions::toTdObject(values_);
  } catch (...) {
    // The copy carries its initial "@type" and only booleans were changed: this is a fault of
    // the caller's initial object, not of the user's edits.
    debugLog("toggle editor: the edited object does not decode");
  }
  // Reached with null both when decoding threw and when it returned nothing. saving_ is not set
  // yet, so the button stays usable.
  if (!object) {
    showToast(this, stringsOf(this).t(u"err_GENERIC"));
    co_return;
  }
  // Set before the first suspension, so a second call during the wait returns at the top.
  saving_ = true;
  saveButton_->setEnabled(false);
  bool taken = false;
  try {
    auto saving = save_(this, object);
    taken = co_await saving;
  } catch (...) {
    // An error leaves `taken` false, so the page stays open with the user's edits and can be saved
    // again.
    if (isStillShown(self)) showError(self, std::current_exception());
  }
  if (!isStillShown(self)) co_return;
  saving_ = false;
  saveButton_->setEnabled(true);
  // The std::any holds a TdObjectPtr, so whoever pushed the page must ask for exactly that type,
  // as openPermissions does.
  if (taken) Navigator::close(this, std::any(object));
}

// `channel` chooses the switches in either case, but the starting values only when `rights` is
// null. Existing rights keep their fields that have no switch here.
ToggleEditor* makeRightsEditor(const QWidget* context, QString title, bool channel,
                               std::shared_ptr<const td_api::ChatAdministratorRights> rights, ToggleEditor::Save save) {
  Json initial = rights ? rights->toJson() : defaultRightsJson(channel);
  auto* editor =
      new ToggleEditor(context, std::move(title), std::move(initial), rightsSwitches(channel), std::move(save));
  editor->setObjectName(QStringLiteral("rightsEditor"));
  return editor;
}

// Null permissions start from a default-constructed ChatPermissions, which also supplies the
// "@type" that decoding needs.
ToggleEditor* makePermissionsEditor(const QWidget* context, QString title,
                                    const std::shared_ptr<const td_api::ChatPermissions>& permissions,
                                    ToggleEditor::Save save) {
  Json initial = permissions ? permissions->toJson() : td_api::ChatPermissions().toJson();
  auto* editor = new ToggleEditor(context, std::move(title), std::move(initial), permissionSwitches(), std::move(save));
  editor->setObjectName(QStringLiteral("permissionsEditor"));
  return editor;
}

namespace {

// Null both when the chat is not known and when it carries no permissions; the caller then falls
// back to default ones.
std::shared_ptr<const td_api::ChatPermissions> permissionsOf(ProviderContainer& container, std::int64_t chatId) {
  const auto chat = container.read(chatProvider(chatId));
  return chat ? chat->permissions : nullptr;
}

// The answer tells ToggleEditor::save() whether to close the page. A missing account or an object
// of another type gives false.
QCoro::Task<bool> saveDefaultPermissions(QWidget* page, std::shared_ptr<TelegramAccount> account, std::int64_t chatId,
                                         td_api::TdObjectPtr object) {
  auto permissions = td_api::as<td_api::ChatPermissions>(object);
  if (!permissions || !account) co_return false;
  // The lambda refers to locals of this coroutine, so the task has to be awaited here and not
  // handed on to outlive them.
  auto setting = guard(page, [&] { return AdminActions::setDefaultPermissions(*account, chatId, permissions); });
  co_return (co_await setting).has_value();
}

}  // namespace

// The base is constructed before container_ and chatId_, so its arguments must use the
// constructor's parameters. The save callback holds the account read at this moment, while the
// slow-mode steps look the account up again when they run.
PermissionsScreen::PermissionsScreen(ProviderContainer& container, const QWidget* context, std::int64_t chatId)
    : ToggleEditor(context, stringsOf(context).t(u"permissions"),
                   (permissionsOf(container, chatId) ? permissionsOf(container, chatId)->toJson()
                                                     : td_api::ChatPermissions().toJson()),
                   permissionSwitches(),
                   [account = container.read(accountProvider), chatId](QWidget* page, td_api::TdObjectPtr object) {
                     return saveDefaultPermissions(page, account, chatId, std::move(object));
                   }),
      container_(container),
      chatId_(chatId) {
  setObjectName(QStringLiteral("permissionsScreen"));
  const Strings strings = stringsOf(context);
  slowMode_ = new SettingsRow(strings, u"slow_mode", nullptr, SettingsRow::Trailing::Chevron);
  slowMode_->setObjectName(QStringLiteral("slow_mode"));
  // Hidden until showDelay() has a value to display; for a chat that is not a supergroup no delay
  // is read and the row stays hidden.
  slowMode_->setVisible(false);
  slowMode_->setHandler([this] { spawn(chooseSlowMode(), "slow mode"); });
  setExtraRow(slowMode_);
  const std::shared_ptr<TelegramAccount> account = container.read(accountProvider);
  const auto chat = container.read(chatProvider(chatId));
  if (account && chat) {
    if (const auto supergroup = account->supergroupOf(*chat)) spawn(loadDelay(supergroup->id), "slow mode delay");
  }
}

// Reads the current delay in the background while the page is already usable. A missing account,
// empty info or an error leaves the row hidden.
QCoro::Task<void> PermissionsScreen::loadDelay(std::int64_t supergroupId) {
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = readyAccountOf(container_);
  if (!account) co_return;
  std::int64_t delay = 0;
  try {
    auto reading = AdminActions::supergroupInfo(*account, supergroupId);
    const auto info = co_await reading;
    if (!info) co_return;
    delay = info->slowModeDelay;
  } catch (...) {
    // Without the delay the page offers no slow-mode row; the permissions still work.
    debugLog("permissions: the slow-mode delay could not be read");
    co_return;
  }
  if (isStillShown(self)) showDelay(delay);
}

// Stores the delay and reveals the row in one step, so a visible row has a delay_ for
// chooseSlowMode() to mark in its sheet.
void PermissionsScreen::showDelay(std::int64_t delay) {
  delay_ = delay;
  slowMode_->setSubtitle(durationLabel(stringsOf(this), delay));
  slowMode_->setVisible(true);
}

QCoro::Task<void> PermissionsScreen::chooseSlowMode() {
  // Tests whether a delay is known, not whether it is zero: a known 0 means slow mode is off and
  // still opens the sheet.
  if (!delay_) co_return;
  QPointer<QWidget> self(this);
  auto picking = pickSeconds(this, {0, 10, 30, 60, 300, 900, 3600}, *delay_);
  const std::optional<std::int64_t> chosen = co_await picking;
  // A choice of 0 passes this test and turns slow mode off; a sheet left without a choice changes
  // nothing.
  if (!chosen || !isStillShown(self)) co_return;
  // Looked up after the sheet closes, because the account may have changed while it was open.
  const std::shared_ptr<TelegramAccount> account = readyAccountOf(container_);
  if (!account) co_return;
  const std::int64_t seconds = *chosen;
  auto setting = guard(this, [&] { return AdminActions::setSlowMode(*account, chatId_, seconds); });
  const auto set = co_await setting;
  // The row changes only after the request succeeded, so a failed one leaves the former delay on
  // display.
  if (set && isStillShown(self)) showDelay(seconds);
}

// Does nothing without a ready account, a known chat or a navigator. Otherwise it finishes when
// the page closes and ignores the returned object, since the page has already sent the permissions
// itself.
QCoro::Task<void> openPermissions(QWidget* context, ProviderContainer& container, std::int64_t chatId) {
  const std::shared_ptr<TelegramAccount> account = readyAccountOf(container);
  if (!account || !account->chats.value(chatId)) co_return;
  Navigator* navigator = Navigator::of(context);
  if (navigator == nullptr) co_return;
  auto pushing = navigator->push<td_api::TdObjectPtr>(new PermissionsScreen(container, context, chatId));
  co_await pushing;
}

}  // namespace norvel
