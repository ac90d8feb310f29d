/*
 * Builds the privacy and security home: groups of rows that show current values and open pages or
 * run short dialogs. The constructor creates the rows and files them in rows_ by key; a watch then
 * runs showValues, which writes the holders' values into them. Rows that open a page go through
 * push, which invalidates the holders that page may have changed once it closes. The other actions
 * are coroutines that ask, send a request and then invalidate a holder or report the result. They
 * hold a QPointer where they use the page after a wait, because it may have gone by then. Two rows
 * have no holder: the imported contact count and the frequent-contacts switch.
 */
#include "app/features/settings/privacy_screen.h"

#include "app/core/app_lock.h"
#include "app/core/async/task_helpers.h"
#include "app/features/settings/auto_delete_screen.h"
#include "app/features/settings/privacy_rules_screen.h"
#include "app/features/settings/sessions_screen.h"
#include "app/features/settings/settings_destinations.h"
#include "app/routes/settings.h"
#include "app/state/actions/bot_actions.h"
#include "app/state/actions/privacy_actions.h"
#include "app/state/app_lock_notifier.h"
#include "app/state/link_policy.h"
#include "app/state/session/account_holders.h"
#include "app/widgets/destinations.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/load_state_view.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace norvel {

namespace {

// Glyphs of the icon font for the security rows.
namespace glyph {
constexpr Icon shield = Icon::PlainShield, timer = Icon::Timer, lock = Icon::Lock;
}  // namespace glyph

constexpr int kValueWidth = 170;
constexpr double kValuePoints = 15.5;
const QColor kPremiumStar(0x9B, 0x6C, 0xE0);

// Serves two rows, two-step verification and the login e-mail, whose address pattern comes in the
// same answer.
const AsyncProvider<std::shared_ptr<const td_api::PasswordState>> passwordProvider =
    accountReading("privacyPasswordProvider", &SettingsActions::passwordState);

// The home's own reading of the timer; the timer page keeps another.
const AsyncProvider<std::int64_t> privacyAutoDeleteProvider =
    accountReading("privacyAutoDeleteProvider", &PrivacyActions::defaultAutoDeleteTime);

const AsyncProvider<int> accountTtlProvider = accountReading("accountTtlProvider", &PrivacyActions::accountTtlDays);

const AsyncProvider<std::shared_ptr<const td_api::ArchiveChatListSettings>> archiveSettingsProvider =
    accountReading("archiveSettingsProvider", &PrivacyActions::archiveSettings);

// True when TDLib answers ok; its refusal means no login e-mail is required.
QCoro::Task<bool> loginEmailRequired(std::shared_ptr<TelegramAccount> account) {
  // The request's outcome is the answer: completing means true, and the failure is turned into a
  // value in the catch below.
  try {
    auto asking = PrivacyActions::loginEmailRequired(*account);
    co_await asking;
  } catch (...) {
    // Only a TDLib failure counts as "not required". Other exceptions are rethrown, so the holder
    // ends in an error and not in a false answer.
    if (asTdFailure(std::current_exception())) co_return false;
    throw;
  }
  co_return true;
}

const AsyncProvider<bool> loginEmailRequiredProvider("loginEmailRequiredProvider",
                                                     [](Ref ref) -> QCoro::Task<bool> {
                                                       const std::shared_ptr<TelegramAccount> account =
                                                           ref.watch(accountProvider);
                                                       return loginEmailRequired(account);
                                                     },
                                                     {.autoDispose = true});

const AsyncProvider<int> blockedCountProvider = accountReading("blockedCountProvider", &PrivacyActions::blockedCount);

const AsyncProvider<int> sessionCountProvider("sessionCountProvider",
                                              [](Ref ref) -> QCoro::Task<int> {
                                                const std::shared_ptr<TelegramAccount> account =
                                                    ref.watch(accountProvider);
                                                // There is no count to ask for, so the full session
                                                // list is read and its size taken; a null answer
                                                // counts as 0.
                                                auto reading = PrivacyActions::sessions(*account);
                                                const PrivacyActions::SessionsPtr sessions = co_await reading;
                                                co_return sessions ? static_cast<int>(sessions->sessions.size()) : 0;
                                              },
                                              {.autoDispose = true});

bool disableTopChats(const TelegramAccount& account) {
  // The option may be absent or of another type. Both give false, meaning top chats are not
  // disabled, and so the switch starts on.
  if (const auto* option = account.options.find("disable_top_chats")) {
    if (const auto* flag = td_api::as<td_api::OptionValueBoolean>(option->get())) return flag->value;
  }
  return false;
}

// The privacy-key rows of the privacy group, in order; empty marks the places of the new-chats
// row and the gifts row.
const std::vector<QString>& privacyRowKeys() {
  // Built once and returned by reference. The constructor makes the rows from this list and
  // showValues fills them from it, so one order and one set of keys serves both.
  static const std::vector<QString> keys = {
      QStringLiteral("phone"), QStringLiteral("status"), QStringLiteral("photo"),    QStringLiteral("forwards"),
      QStringLiteral("calls"), QStringLiteral("voice"),  QStringLiteral("messages"), QStringLiteral("birthdate"),
      QStringLiteral("gifts"), QStringLiteral("bio"),    QStringLiteral("audio"),    QStringLiteral("invites")};
  return keys;
}

// "messages" and "gifts" have pages of their own and no rule set to read, so showValues must skip
// them when it watches privacyRulesProvider.
bool isRulesKey(const QString& key) { return key != u"messages" && key != u"gifts"; }

}  // namespace

const AsyncProvider<std::shared_ptr<const td_api::NewChatPrivacySettings>> newChatPrivacyProvider =
    accountReading("newChatPrivacyProvider", &PrivacyActions::newChatPrivacy);

// Offers whole months as days, at 30.5 days a month, with halves rounded away from zero: 1 month
// is 30.5, so 31; 3 months are 91.5, so 92; 12 months are 366.
const std::vector<int>& accountTtlChoices() {
  static const std::vector<int> days = [] {
    std::vector<int> out;
    for (int months : {1, 3, 6, 12, 18, 24}) out.push_back(static_cast<int>(std::lround(months * 30.5)));
    return out;
  }();
  return days;
}

PrivacyScreen::PrivacyScreen(ProviderContainer& container, const QWidget* context)
    : SettingsPage(u"privacy_security", context), container_(container), strings_(stringsOf(context)) {
  setObjectName(QStringLiteral("privacy_security"));
  // Makes a tap handler that holds its own copies of the opener and the refresh list. The list
  // holds addresses, so the providers named in it must outlive the page; the ones passed here are
  // at namespace scope.
  const auto opens = [this](RouteOpener page, std::vector<const ProviderBase*> refresh = {}) {
    return [this, page, refresh] { spawn(push(page, refresh), "privacy page"); };
  };

  std::vector<QWidget*> security;
  addRow(security, QStringLiteral("link_safety"), glyph::shield)
      ->setHandler(opens(openerOf(routes::settings::LinkSafety{})));
  addRow(security, QStringLiteral("two_step"), privacy_glyph::verifiedUser)
      ->setHandler(opens(openerOf(routes::settings::TwoStep{}), {&passwordProvider}));
  addRow(security, QStringLiteral("auto_delete_messages"), glyph::timer)
      ->setHandler(opens(openerOf(routes::settings::AutoDelete{}), {&privacyAutoDeleteProvider}));
  addRow(security, QStringLiteral("passcode_lock"), glyph::lock)->setHandler(opens(openerOf(routes::settings::Passcode{})));
  SettingsRow* email = addRow(security, QStringLiteral("login_email"), privacy_glyph::mail);
  // The subtitle carries only the "login e-mail required" warning, hence the error tone.
  email->setSubtitleTone(SettingsRow::Tone::Error);
  email->setHandler([this] {
    // The pattern is read from password_ at the tap, so the flow starts from the latest answer;
    // without one the tap does nothing.
    if (password_) spawn(changeLoginEmail(QString::fromStdString(password_->loginEmailAddressPattern)), "login email");
  });
  addRow(security, QStringLiteral("blocked_users"), privacy_glyph::raisedHand)
      ->setHandler(opens(openerOf(routes::settings::BlockedUsers{}), {&blockedCountProvider}));
  addRow(security, QStringLiteral("devices"), privacy_glyph::devices)
      ->setHandler(opens(openerOf(routes::settings::Sessions{}), {&sessionCountProvider}));
  addGroup(u"security", u"devices_hint", std::move(security));

  std::vector<QWidget*> privacy;
  // Rows are filed under "privacy_" + key, for example "privacy_phone", and showValues composes
  // the same name to find them.
  for (const QString& key : privacyRowKeys()) {
    SettingsRow* row = addRow(privacy, QStringLiteral("privacy_") + key);
    row->setTitleElided(true);
    if (key == u"voice" || key == u"messages") row->setTitleMark(Icon::StarFilled, kPremiumStar, 20);
    if (key == u"messages") {
      row->setHandler(opens(openerOf(routes::settings::NewChatPrivacy{})));
    } else if (key == u"gifts") {
      row->setHandler(opens(openerOf(routes::settings::GiftPrivacy{})));
    } else {
      // Refreshes the holder of this key alone when the editor closes. The key is captured by
      // value because the handler outlives the loop.
      row->setHandler([this, key] {
        spawn(push(openerOf(routes::settings::PrivacyRules{key}), {&privacyRulesProvider(key)}), "privacy rules");
      });
    }
  }
  addGroup(u"privacy", u"privacy_hint_invites", std::move(privacy));

  std::vector<QWidget*> newChats;
  SettingsRow* archive = addRow(newChats, QStringLiteral("archive_unknown"), std::nullopt, true);
  // Asks for the opposite of the state shown. The row is disabled while the settings are unknown,
  // and toggleArchive checks for that as well.
  archive->setHandler([this, archive] { spawn(toggleArchive(!archive->isOn()), "archive unknown"); });
  addGroup(u"new_chats", u"archive_unknown_hint", std::move(newChats));

  std::vector<QWidget*> deletion;
  addRow(deletion, QStringLiteral("account_ttl_if_away"))->setHandler([this] {
    spawn(chooseAccountTtl(), "account ttl");
  });
  SettingsRow* deleteNow = addRow(deletion, QStringLiteral("delete_account_now"));
  deleteNow->setTitleTone(SettingsRow::Tone::Error);
  deleteNow->setHandler([this] { spawn(deleteAccountNow(), "delete account"); });
  addGroup(u"delete_my_account", u"account_ttl_hint", std::move(deletion));

  std::vector<QWidget*> bots;
  addRow(bots, QStringLiteral("clear_payment_info"))->setHandler([this] {
    spawn(clearPaymentInfo(), "clear payment info");
  });
  addRow(bots, QStringLiteral("connected_websites"))->setHandler(opens(openerOf(routes::settings::ConnectedWebsites{})));
  addGroup(u"bots_websites", u"connected_websites_hint", std::move(bots));

  std::vector<QWidget*> contacts;
  addRow(contacts, QStringLiteral("close_friends"))->setHandler(opens(openerOf(routes::settings::CloseFriends{})));
  SettingsRow* synced = addRow(contacts, QStringLiteral("delete_synced_contacts"));
  // Replaces the primary tone that addRow gives to rows without a switch. The text stays empty
  // until loadImportedCount has an answer.
  synced->setTrailingTextStyle(SettingsRow::Tone::Hint, kValueWidth);
  synced->setTrailingText(QString(), kValuePoints);
  synced->setHandler([this] { spawn(deleteSyncedContacts(), "delete synced contacts"); });
  SettingsRow* frequent = addRow(contacts, QStringLiteral("suggest_frequent"), std::nullopt, true);
  frequent->setHandler([this, frequent] { spawn(toggleSuggestFrequent(!frequent->isOn()), "suggest frequent"); });
  addGroup(u"contacts", u"suggest_frequent_hint", std::move(contacts));

  // Read once and not watched: the option says "disable" and the switch "suggest", so the value is
  // inverted. Later changes come from toggleSuggestFrequent.
  if (const auto account = readyAccount(container_)) suggestFrequent_ = !disableTopChats(*account);
  frequent->setOn(suggestFrequent_);

  // Must come after all rows are made, as showValues uses the result of row() without a null
  // check; a key it writes to needs its row here.
  new ViewWatch(this, container_, [this](ViewWatch& w) { showValues(w); });
  // Runs once for the page, outside the watch, so changes in other values do not count the
  // contacts again.
  spawn(loadImportedCount(), "imported contact count");
}

// Gives null for a key that has no row.
SettingsRow* PrivacyScreen::row(const QString& key) const {
  const auto found = rows_.find(key);
  return found == rows_.end() ? nullptr : found->second;
}

// Puts the row in two places: in `rows`, which the caller hands to addGroup, and in rows_, through
// which showValues and the actions find it later. Keys must be unique on the page, or the later
// row takes the earlier one's place in rows_.
SettingsRow* PrivacyScreen::addRow(std::vector<QWidget*>& rows, const QString& key, std::optional<Icon> glyph,
                                   bool isSwitch) {
  auto* row =
      new SettingsRow(strings_, key, nullptr, isSwitch ? SettingsRow::Trailing::Switch : SettingsRow::Trailing::None);
  row->setObjectName(key);
  if (glyph.has_value()) row->setLeading(glyph);
  // Only rows without a switch show a value at their end; the width keeps long ones, such as an
  // e-mail pattern, within bounds.
  if (!isSwitch) row->setTrailingTextStyle(SettingsRow::Tone::Primary, kValueWidth);
  rows_[key] = row;
  rows.push_back(row);
  return row;
}

void PrivacyScreen::addGroup(QStringView titleKey, QStringView hintKey, std::vector<QWidget*> rows) {
  // Recomputed for each group, so groups stand in the order of the calls. With only the stretch in
  // the layout, count is 1 and the group goes to 0, its hint to 1; the next group then starts at
  // 2.
  const int at = body()->count() - 1;  // before the page's closing stretch
  body()->insertWidget(at, new SettingsGroup(strings_, titleKey, std::move(rows)));
  body()->insertWidget(at + 1, new GroupHint(strings_, hintKey));
}

// Runs again when a watched holder changes and rewrites all the values, so every branch has to set
// its row, also back to "…" when a value is missing.
void PrivacyScreen::showValues(ViewWatch& w) {
  const QString unknown = QStringLiteral("…");
  const auto value = [&](const QString& key, const QString& text) { row(key)->setTrailingText(text, kValuePoints); };
  const auto onOff = [&](bool on) { return strings_.t(on ? u"state_on" : u"state_off"); };

  // Every holder is watched in this one pass, so their requests all leave at once.
  const auto password = w.watch(passwordProvider);
  const auto autoDelete = w.watch(privacyAutoDeleteProvider);
  const auto ttl = w.watch(accountTtlProvider);
  const auto archive = w.watch(archiveSettingsProvider);
  const auto blocked = w.watch(blockedCountProvider);
  const auto sessions = w.watch(sessionCountProvider);
  const auto newChats = w.watch(newChatPrivacyProvider);
  // These two give plain values and not readings that may be pending, so their rows have no "…"
  // state.
  const LinkPolicy links = w.watch(linkPolicyProvider);
  const AppLockState lock = w.watch(appLockProvider);

  value(QStringLiteral("link_safety"), onOff(links.enabled));
  value(QStringLiteral("passcode_lock"), onOff(lock.enabled));
  // Kept as a member because the login e-mail handler needs the pattern later. It returns to null
  // when the holder has no value, which disables that row below.
  password_ = password.hasValue() ? password.value() : nullptr;
  value(QStringLiteral("two_step"), password_ ? onOff(password_->hasPassword) : unknown);
  SettingsRow* email = row(QStringLiteral("login_email"));
  email->setEnabled(password_ != nullptr);
  QString emailRequired;
  if (password_) {
    const QString pattern = QString::fromStdString(password_->loginEmailAddressPattern);
    value(QStringLiteral("login_email"), pattern.isEmpty() ? strings_.t(u"state_off") : pattern);
    if (pattern.isEmpty()) {
      // Watched only when the password state is known and no address is set, so the request is not
      // made for accounts that have a login e-mail. While it is pending or after an error there is
      // no warning.
      const auto required = w.watch(loginEmailRequiredProvider);
      if (required.hasValue() && required.value()) emailRequired = strings_.t(u"login_email_required");
    }
  } else {
    value(QStringLiteral("login_email"), unknown);
  }
  // Set on every pass, also when empty, so the warning goes away once an address exists.
  email->setSubtitle(emailRequired);
  // Three cases: no reading yet gives "…", 0 means the timer is off, and other values are worded
  // by autoDeleteLabel.
  value(QStringLiteral("auto_delete_messages"), !autoDelete.hasValue() ? unknown
                                                : autoDelete.value() == 0
                                                    ? strings_.t(u"state_off")
                                                    : autoDeleteLabel(autoDelete.value(), strings_));
  value(QStringLiteral("blocked_users"), blocked.hasValue() ? QString::number(blocked.value()) : unknown);
  value(QStringLiteral("devices"), sessions.hasValue() ? QString::number(sessions.value()) : unknown);

  for (const QString& key : privacyRowKeys()) {
    // Their values are written separately below; watching rules for them would ask for keys that
    // have none.
    if (!isRulesKey(key)) continue;
    const auto rules = w.watch(privacyRulesProvider(key));
    value(QStringLiteral("privacy_") + key, rules.hasValue() ? rules.value().label(strings_) : unknown);
  }
  // The answer may be present but null, which counts as unknown; the pointer is tested before its
  // flag is read.
  value(QStringLiteral("privacy_messages"), !newChats.hasValue() || !newChats.value() ? unknown
                                            : newChats.value()->allowNewChatsFromUnknownUsers
                                                ? strings_.t(u"privacy_level_everybody")
                                                : strings_.t(u"privacy_level_contacts_premium"));
  value(QStringLiteral("privacy_gifts"), strings_.t(u"privacy_level_everybody"));

  // toggleArchive copies the other two flags from this object, so it must follow the latest
  // reading.
  archive_ = archive.hasValue() ? archive.value() : nullptr;
  SettingsRow* archiveRow = row(QStringLiteral("archive_unknown"));
  archiveRow->setEnabled(archive_ != nullptr);
  archiveRow->setOn(archive_ && archive_->archiveAndMuteNewChatsFromUnknownUsers);

  // Also handed to the picker in chooseAccountTtl as the current choice; empty while nothing has
  // been read.
  accountTtl_ = ttl.hasValue() ? std::optional<int>(ttl.value()) : std::nullopt;
  value(QStringLiteral("account_ttl_if_away"), accountTtl_ ? ttlLabel(*accountTtl_, strings_) : unknown);
}

// Waits for the opened page to close and then has the named holders read again, whether or not
// anything was changed there. Both arguments are taken by value, as the wait outlasts the tap
// handler's call.
QCoro::Task<void> PrivacyScreen::push(RouteOpener page, std::vector<const ProviderBase*> refresh) {
  QPointer<QWidget> self(this);
  ProviderContainer& container = container_;
  auto opening = page.open(this);
  co_await opening;
  // With this page gone nobody here needs the new values, so the holders are left alone.
  if (!isStillShown(self)) co_return;
  for (const ProviderBase* holder : refresh) container.invalidate(*holder);
}

QCoro::Task<void> PrivacyScreen::toggleArchive(bool on) {
  if (!archive_) co_return;
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  ProviderContainer& container = container_;
  // The request takes the complete settings, so the two flags this page does not show are carried
  // over from the last reading; leaving them out would change them along with the switch.
  auto settings = std::make_shared<td_api::ArchiveChatListSettings>(on, archive_->keepUnmutedChatsArchived,
                                                                    archive_->keepChatsFromFoldersArchived);
  auto sending = guard(this, [&] { return PrivacyActions::setArchiveSettings(*account, settings); });
  co_await sending;
  // Runs after a refusal too, so the switch is set from what the server holds and not from the
  // tap.
  container.invalidate(archiveSettingsProvider);
}

QCoro::Task<void> PrivacyScreen::chooseAccountTtl() {
  QPointer<QWidget> self(this);
  std::vector<std::pair<int, QString>> options;
  // The labels come from the same ttlLabel as the row's value, so a chosen period reads the same
  // in both places.
  for (int days : accountTtlChoices()) options.emplace_back(days, ttlLabel(days, strings_));
  auto picking = pickOption<int>(this, strings_.t(u"account_ttl_if_away"), std::move(options), accountTtl_);
  const std::optional<int> days = co_await picking;
  // Closing the picker without a choice gives no value and sends nothing.
  if (!days || !isStillShown(self)) co_return;
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  ProviderContainer& container = container_;
  auto sending = guard(this, [&] { return PrivacyActions::setAccountTtl(*account, *days); });
  co_await sending;
  container.invalidate(accountTtlProvider);
}

// Goes through a warning, a fresh password state, the password if there is one, and a last
// confirmation; stopping at any of them, or leaving the page, ends it before the request is sent.
QCoro::Task<void> PrivacyScreen::deleteAccountNow() {
  QPointer<QWidget> self(this);
  // Copied into the frame so that the later dialogs' texts do not depend on the page's member.
  const Strings strings = strings_;
  auto warning = confirm(
      this, strings.t(u"delete_account_now"),
      {.message = strings.t(u"delete_account_warning"), .confirmLabel = strings.t(u"continue"), .destructive = true});
  if (!co_await warning || !isStillShown(self)) co_return;
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  // Read anew instead of using password_, which may be null or out of date; a stale "no password"
  // would skip the prompt.
  auto reading = guard(this, [&] { return SettingsActions::passwordState(*account); });
  const auto state = co_await reading;
  // Three checks in order: the guarded request gave a result, the result is not null, and the page
  // is still there.
  if (!state || !*state || !isStillShown(self)) co_return;
  QString password;
  if ((*state)->hasPassword) {
    auto asking = promptText(this, strings.t(u"password"), strings.t(u"delete_account_now"),
                             {.initial = {}, .keyboard = KeyboardKind::Text, .obscure = true});
    std::optional<QString> typed = co_await asking;
    // A cancelled prompt and an empty entry both stop here. What was typed is overwritten first,
    // since the page may have gone after the user typed it.
    if (!typed || typed->isEmpty() || !isStillShown(self)) {
      if (typed) typed->fill(QChar(0));
      co_return;
    }
    password = std::move(*typed);
  }
  auto last = confirm(this, strings.t(u"delete_account_final"),
                      {.message = {}, .confirmLabel = strings.t(u"delete"), .destructive = true});
  const bool sure = co_await last;
  // Stopping at the last question overwrites the password as well, so this way out has to keep its
  // fill.
  if (!sure || !isStillShown(self)) {
    password.fill(QChar(0));
    co_return;
  }
  std::string secret = password.toStdString();
  // Filled before it is cleared: clear alone would let go of the buffer with the characters still
  // in it.
  password.fill(QChar(0));
  password.clear();
  auto deleting = guard(this, [&] { return PrivacyActions::deleteAccount(*account, std::move(secret)); });
  std::fill(secret.begin(), secret.end(), '\0');  // moved from; wiped in case the move copied
  co_await deleting;
}

QCoro::Task<void> PrivacyScreen::clearPaymentInfo() {
  QPointer<QWidget> self(this);
  auto asking =
      confirm(this, strings_.t(u"clear_payment_info"),
              {.message = strings_.t(u"clear_payment_info_confirm"), .confirmLabel = {}, .destructive = true});
  // The answer is awaited first and the page checked after it; container_ may be touched only once
  // that check has passed.
  if (!co_await asking || !isStillShown(self)) co_return;
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  auto clearing = guard(this, [&] { return PrivacyActions::clearPaymentInfo(*account); });
  const auto done = co_await clearing;
  // The toast needs both a successful request and a page to show it on. Texts are taken through
  // `self`, which is known to be alive at this point.
  if (done && isStillShown(self)) showToast(self.data(), stringsOf(self.data()).t(u"done"));
}

QCoro::Task<void> PrivacyScreen::loadImportedCount() {
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  // Stays empty when TDLib refuses, and is then written to the row as such: the row shows no
  // number instead of a misleading 0.
  QString shown;
  try {
    auto counting = PrivacyActions::importedContactCount(*account);
    shown = QString::number(co_await counting);
  } catch (...) {
    if (!asTdFailure(std::current_exception())) throw;  // a refusal shows nothing
  }
  // Checked before row() is used, since rows_ belongs to the page and goes with it.
  if (!isStillShown(self)) co_return;
  row(QStringLiteral("delete_synced_contacts"))->setTrailingText(shown, kValuePoints);
}

// Asks, sends and reports in the same steps as clearPaymentInfo; declining or leaving the page
// sends nothing.
QCoro::Task<void> PrivacyScreen::deleteSyncedContacts() {
  QPointer<QWidget> self(this);
  auto asking =
      confirm(this, strings_.t(u"delete_synced_contacts"),
              {.message = strings_.t(u"delete_synced_contacts_confirm"), .confirmLabel = {}, .destructive = true});
  if (!co_await asking || !isStillShown(self)) co_return;
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  auto clearing = guard(this, [&] { return PrivacyActions::clearImportedContacts(*account); });
  const auto done = co_await clearing;
  if (done && isStillShown(self)) showToast(self.data(), stringsOf(self.data()).t(u"done"));
}

QCoro::Task<void> PrivacyScreen::toggleSuggestFrequent(bool on) {
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  // The option has the opposite sense of the switch: turning suggestions on sends
  // disable_top_chats = false.
  auto sending = guard(this, [&] { return PrivacyActions::setBoolOption(*account, "disable_top_chats", !on); });
  const auto done = co_await sending;
  // After a failure the switch and suggestFrequent_ keep their old state. There is no holder to
  // read back from, so the new state is set by hand and only after success.
  if (!done || !isStillShown(self)) co_return;
  suggestFrequent_ = on;
  row(QStringLiteral("suggest_frequent"))->setOn(on);
}

// Runs in steps: confirm the change if an address exists, ask for the new address, send it, then
// ask for the mailed code and check it. An empty pattern means there is no address yet and skips
// the first step.
QCoro::Task<void> PrivacyScreen::changeLoginEmail(QString pattern) {
  QPointer<QWidget> self(this);
  ProviderContainer& container = container_;
  const Strings strings = strings_;
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  // Whatever step the flow ends at, the row reads the address again.
  const auto finish = [&] {
    if (isStillShown(self)) container.invalidate(passwordProvider);
  };
  if (!pattern.isEmpty()) {
    auto asking = confirm(
        this, pattern, {.message = strings.t(u"login_email_hint"), .confirmLabel = strings.t(u"login_email_change")});
    // Leaves without `finish`, as nothing has been sent and the address cannot have changed here.
    if (!co_await asking || !isStillShown(self)) co_return;
  }
  auto typing = promptText(this, strings.t(u"email_address"), strings.t(u"login_email"),
                           {.initial = {}, .keyboard = KeyboardKind::Email});
  const std::optional<QString> address = co_await typing;
  // Only the presence of "@" is tested, to catch an obvious slip; whether the address is accepted
  // is left to the request.
  if (!address || !address->contains(QLatin1Char('@')) || !isStillShown(self)) co_return;
  auto setting = guard(this, [&] { return PrivacyActions::setLoginEmail(*account, address->toStdString()); });
  const auto sent = co_await setting;
  if (!sent || !*sent || !isStillShown(self)) co_return finish();
  // The answer's pattern, not the typed address, is what the code prompt shows as the destination.
  QString sentTo = QString::fromStdString((*sent)->emailAddressPattern);
  // Shared by the first prompt and the one after a resend, so both ask in the same way.
  const auto askCode = [&](const QString& to) {
    return promptText(this, strings.t(u"email_code_hint", {{QStringLiteral("email"), to}}), strings.t(u"email_code"),
                      {.initial = {}, .keyboard = KeyboardKind::Number});
  };
  auto first = askCode(sentTo);
  std::optional<QString> code = co_await first;
  if (!isStillShown(self)) co_return;
  // Leaving the code empty or closing the prompt leads to an offer to send it again, as the mail
  // may not have arrived.
  if (!code || code->isEmpty()) {
    auto resend = confirm(this, strings.t(u"resend_code"), {.message = sentTo, .confirmLabel = {}});
    if (!co_await resend || !isStillShown(self)) co_return finish();
    auto resending = guard(this, [&] { return PrivacyActions::resendLoginEmailCode(*account); });
    const auto again = co_await resending;
    if (!again || !*again || !isStillShown(self)) co_return finish();
    // The resend answer brings its own pattern, so the second prompt names the address from the
    // latest sending.
    sentTo = QString::fromStdString((*again)->emailAddressPattern);
    auto second = askCode(sentTo);
    code = co_await second;
    if (!isStillShown(self)) co_return;
    // A resend is offered once; a second empty answer ends the flow.
    if (!code || code->isEmpty()) co_return finish();
  }
  std::string typed = code->toStdString();
  code->fill(QChar(0));
  auto checking = guard(this, [&] { return PrivacyActions::checkLoginEmailCode(*account, std::move(typed)); });
  std::fill(typed.begin(), typed.end(), '\0');
  const auto checked = co_await checking;
  // The toast appears only when the code was accepted, while `finish` below runs either way and
  // has the row read the address again if the page is still shown.
  if (checked && isStillShown(self)) showToast(self.data(), strings.t(u"done"));
  finish();
}

}  // namespace norvel
