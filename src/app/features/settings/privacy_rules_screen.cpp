/*
 * Edits one privacy setting, chosen by its key: who is let in, a nested or companion setting for
 * some keys, and the users and chats excepted. A watch on privacyRulesProvider feeds showRules,
 * which updates the level rows and has the exception rows rebuilt when the rules differ from
 * shown_. Taps go the other way: each edit starts from a copy of shown_, changes it and hands it
 * to save, which sends the complete rules and invalidates the provider, so the answer comes back
 * through the same watch. Nothing is edited until a first value has filled shown_. The read-time
 * switch has its own provider and request.
 */
#include "app/features/settings/privacy_rules_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/features/contacts/contacts_screen.h"
#include "app/features/settings/settings_destinations.h"
#include "app/routes/contacts.h"
#include "app/routes/settings.h"
#include "app/state/actions/privacy_actions.h"
#include "app/state/session/account_holders.h"
#include "app/widgets/avatar.h"
#include "app/widgets/destinations.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/load_state_view.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <any>

namespace norvel {

namespace {

constexpr int kAvatarSide = 36;

// Takes the account and key by value, so the coroutine frame owns both while the request is under
// way.
QCoro::Task<PrivacyRules> fetchRules(std::shared_ptr<TelegramAccount> account, QString key) {
  auto reading = PrivacyActions::rules(*account, privacySetting(key));
  const PrivacyActions::RulesPtr rules = co_await reading;
  // A null answer becomes default-constructed rules, so the page gets a value here and not an
  // error.
  co_return rules ? PrivacyRules::parse(*rules) : PrivacyRules{};
}

const AsyncProvider<std::shared_ptr<const td_api::ReadDatePrivacySettings>> readDateProvider =
    accountReading("readDateProvider", &PrivacyActions::readDate);

// Whether the signed-in user is known and premium; a value of its own so that other changes of
// the user read nothing again.
const Provider<bool> premiumProvider("privacyPremiumProvider",
                                     [](Ref& ref) {
                                       // Watched, so a change of account or of premium status
                                       // reaches the page, which redraws its locks.
                                       const std::shared_ptr<const td_api::User> me = ref.watch(meProvider);
                                       return me != nullptr && me->isPremium;
                                     },
                                     {.autoDispose = true});

// Works on its own copy and drops one occurrence: {5, 7, 5} without 5 gives {7, 5}. An id that is
// absent leaves the list as it was.
std::vector<std::int64_t> withoutFirst(std::vector<std::int64_t> ids, std::int64_t id) {
  const auto found = std::find(ids.begin(), ids.end(), id);
  if (found != ids.end()) ids.erase(found);
  return ids;
}

}  // namespace

const Family<QString, AsyncProvider<PrivacyRules>> privacyRulesProvider(
    "privacyRulesProvider",
    [](const QString& key) {
      // This lambda is no coroutine itself: it passes copies of the account and key to fetchRules
      // and returns that task, so nothing captured here is needed once the request has started.
      return [key](Ref ref) -> QCoro::Task<PrivacyRules> {
        const std::shared_ptr<TelegramAccount> account = ref.watch(accountProvider);
        return fetchRules(account, key);
      };
    },
    {.autoDispose = true});

QLabel* PrivacyRulesScreen::errorLabel() const { return state_->errorLabel(); }

// The base class builds the title from privacyKey before key_ takes the string by move; bases are
// initialized first, so the text is still there when the title needs it.
PrivacyRulesScreen::PrivacyRulesScreen(ProviderContainer& container, const QWidget* context, QString privacyKey)
    : SettingsPage(PageTitle::key(QStringLiteral("privacy_") + privacyKey), context),
      container_(container),
      strings_(stringsOf(context)),
      key_(std::move(privacyKey)) {
  setObjectName(QStringLiteral("norvel.privacyRules"));
  state_ = new LoadStateView(context);
  body()->insertWidget(0, state_);
  content_ = new QWidget;
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  std::vector<QWidget*> rows;
  // showRules pairs levels_[i] with the i-th offered level, so every offered level must get
  // exactly one row, in this order.
  for (PrivacyLevel level : privacyLevelsOffered(key_)) {
    const QString name = privacyLevelName(level);
    auto* row = new SettingsRow(strings_.t(QString(QStringLiteral("privacy_level_") + name)), QString(),
                                SettingsRow::Trailing::Radio);
    row->setObjectName(name);
    row->setHandler([this, level] { chooseLevel(level); });
    levels_.push_back(row);
    rows.push_back(row);
  }
  column->addWidget(new SettingsGroup(strings_.t(QString(QStringLiteral("privacy_q_") + key_)), std::move(rows)));
  column->addWidget(new GroupHint(strings_.t(QString(QStringLiteral("privacy_hint_") + key_))));

  // "phone" nests "find_phone" and "calls" nests "p2p". For other keys the string stays empty,
  // nested_ stays null and the watch below skips the nested reading.
  const QString nestedKey = key_ == u"phone"   ? QStringLiteral("find_phone")
                            : key_ == u"calls" ? QStringLiteral("p2p")
                                               : QString();
  if (!nestedKey.isEmpty()) {
    nested_ = new SettingsRow(strings_.t(QString(QStringLiteral("privacy_") + nestedKey)), QString(),
                              SettingsRow::Trailing::None);
    nested_->setObjectName(nestedKey);
    nested_->setTrailingTextStyle(SettingsRow::Tone::Primary, 170);
    nested_->setTrailingText(QStringLiteral("…"));
    nested_->setHandler([this, nestedKey] {
      spawn(open(this, routes::settings::PrivacyRules{nestedKey}), "nested privacy setting");
    });
    nestedGroup_ = new SettingsGroup(strings_.t(QString(QStringLiteral("privacy_q_") + nestedKey)), {nested_});
    column->addWidget(nestedGroup_);
  }
  if (key_ == u"status") {
    readDate_ = new SettingsRow(strings_, u"privacy_hide_read_time", nullptr, SettingsRow::Trailing::Switch);
    readDate_->setObjectName(QStringLiteral("privacy_hide_read_time"));
    // Stays disabled until the current setting has been read, as there would be no known state to
    // turn round.
    readDate_->setEnabled(false);
    readDate_->setHandler([this] { spawn(setHideReadTime(!readDate_->isOn()), "read time privacy"); });
    readDateGroup_ = new SettingsGroup(QString(), {readDate_});
    column->addWidget(readDateGroup_);
    readDateHint_ = new GroupHint(strings_, u"privacy_hide_read_time_hint");
    column->addWidget(readDateHint_);
  }
  // Starts without children; rebuildExceptions adds and removes them as the rules change.
  exceptions_ = new SettingsGroup(strings_, u"privacy_exceptions", {});
  column->addWidget(exceptions_);
  column->addWidget(new GroupHint(strings_, u"privacy_exceptions_hint"));
  // Hidden until showRules has values to put in, so no level row appears unselected while loading.
  content_->hide();
  body()->insertWidget(1, content_);

  new ViewWatch(this, container_, [this, nestedKey](ViewWatch& w) {
    // Must come before showRules below, which asks locked() and so depends on premium_ being
    // current.
    premium_ = w.watch(premiumProvider);
    const AsyncValue<PrivacyRules> rules = w.watch(privacyRulesProvider(key_));
    if (rules.hasError()) {
      state_->showError(errorText(strings_, rules.error()));
      content_->hide();
      // Forgetting the rules blocks edits based on them, lets the next load show its progress
      // again, and makes the next value rebuild the exceptions.
      shown_.reset();
    } else if (rules.isLoading() && !shown_) {
      state_->showLoading();
    } else if (rules.hasValue()) {
      showRules(rules.value());
    } else if (shown_) {
      showRules(*shown_);  // read again: the value shown so far stays until the answer
    }
    if (nested_) {
      const AsyncValue<PrivacyRules> nested = w.watch(privacyRulesProvider(nestedKey));
      // The label follows the nested key's own provider, so it is renewed when that key's rules
      // are saved and invalidated.
      nested_->setTrailingText(nested.hasValue() ? nested.value().label(strings_) : QStringLiteral("…"));
    }
    // The read-time switch is there, and its holder read, only below a level other than everybody.
    if (readDate_ && shown_ && shown_->level != PrivacyLevel::Everybody) {
      // Relies on showRules having run earlier in this pass: it sets shown_, whose level decides
      // whether this holder is watched.
      const auto readDate = w.watch(readDateProvider);
      showReadDate_.reset();
      // An answer can be present and still hold a null pointer; both cases leave showReadDate_
      // empty and the switch disabled.
      if (readDate.hasValue() && readDate.value()) showReadDate_ = readDate.value()->showReadDate;
      readDate_->setEnabled(showReadDate_.has_value());
      // The switch says "hide" while the setting says "show", so showReadDate == false turns it
      // on.
      readDate_->setOn(showReadDate_.has_value() && !*showReadDate_);
    }
  });
}

// premium_ is false until the user is known, so a premium-only key counts as locked in the
// meantime.
bool PrivacyRulesScreen::locked() const { return privacyPremiumOnly(key_) && !premium_; }

void PrivacyRulesScreen::showRules(const PrivacyRules& rules) {
  state_->showNothing();
  content_->show();
  const std::vector<PrivacyLevel> offered = privacyLevelsOffered(key_);
  for (std::size_t i = 0; i < levels_.size(); ++i) {
    const PrivacyLevel level = offered[i];
    levels_[i]->setOn(rules.level == level);
    // For "invites", Contacts with allowPremium set is still the Contacts level, but its row reads
    // "privacy_level_contacts_premium"; the title is set on each pass so that it returns to the
    // plain text when the flag goes.
    const bool premiumContacts = key_ == u"invites" && level == PrivacyLevel::Contacts && rules.allowPremium;
    levels_[i]->setTitle(strings_.t(premiumContacts ? QStringLiteral("privacy_level_contacts_premium")
                                                    : QStringLiteral("privacy_level_") + privacyLevelName(level)));
    // Everybody stays without a lock, so a user who has no premium can still go back to it.
    if (locked() && level != PrivacyLevel::Everybody) {
      levels_[i]->setLeading(Icon::Lock, SettingsRow::Tone::Primary);
    } else {
      levels_[i]->setLeading(std::nullopt);
    }
  }
  const bool open = rules.level != PrivacyLevel::Everybody;
  // The nested group of "calls" is shown at every level, that of "phone" only below Everybody.
  if (nestedGroup_) nestedGroup_->setVisible(key_ == u"calls" || open);
  if (readDateGroup_) {
    readDateGroup_->setVisible(open);
    readDateHint_->setVisible(open);
  }
  // Compares before shown_ is overwritten. Equal rules keep their rows, so a pass caused by
  // premium or the nested setting does not recreate the avatars.
  if (!shown_ || !(*shown_ == rules)) rebuildExceptions(rules);
  shown_ = rules;
}

void PrivacyRulesScreen::rebuildExceptions(const PrivacyRules& rules) {
  // Only the rows remembered in exceptionRows_ are taken out, so each row added below must go
  // through `add` or it would remain after the next rebuild.
  for (QWidget* row : exceptionRows_) exceptions_->removeChild(row);
  exceptionRows_.clear();
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  const auto add = [this](QWidget* row) {
    exceptions_->insertChild(exceptions_->childCount(), row);
    exceptionRows_.push_back(row);
  };
  const auto header = [&](QStringView title, bool allow) {
    auto* row = new SettingsRow(strings_, title, nullptr, SettingsRow::Trailing::None);
    row->setObjectName(allow ? QStringLiteral("allowHeader") : QStringLiteral("restrictHeader"));
    row->setTrailingText(strings_.t(u"privacy_add_users"));
    row->setTrailingTextStyle(SettingsRow::Tone::Primary);
    row->setHandler([this, allow] { spawn(addUsers(allow), "privacy exception users"); });
    add(row);
  };
  // Each remove drops the first occurrence of the id from the list the row stands in.
  using List = std::vector<std::int64_t> PrivacyRules::*;
  const auto exception = [&](std::int64_t id, bool isUser, List list) {
    QString name;
    // Without a ready account the name stays empty and the id stands in for it below.
    if (account && isUser) name = QString::fromStdString(account->userName(UserId(id)));
    if (account && !isUser) {
      // The lookup yields a pointer to the stored chat pointer; either may be null, so both are
      // tested before the title is read.
      if (const auto* chat = account->chats.find(id); chat != nullptr && *chat)
        name = QString::fromStdString((*chat)->title);
    }
    // A blank or unknown name would leave a row nobody can tell apart, so id 42 is shown as "42".
    if (name.trimmed().isEmpty()) name = QString::number(id);
    auto* row = new SettingsRow(name, QString(), SettingsRow::Trailing::None);
    row->setObjectName(QStringLiteral("exception:") + QString::number(id));
    row->setTitleElided(true);
    row->setContentsMargins(12, 0, 0, 0);
    row->setLeadingWidget(isUser ? static_cast<QWidget*>(new UserAvatar(container_, id, kAvatarSide, true))
                                 : static_cast<QWidget*>(new ChatAvatar(container_, id, kAvatarSide, true)));
    // Starts from shown_ as it is at the press, not from the rules this row was built with, so
    // changes that arrived since are kept. `list` is a member pointer, which lets one handler
    // serve all four lists.
    row->addRemoveButton(strings_.t(u"delete"), [this, id, list] {
      if (!shown_) return;
      PrivacyRules next = *shown_;
      next.*list = withoutFirst(next.*list, id);
      spawn(save(std::move(next)), "remove privacy exception");
    });
    add(row);
  };
  // Everybody shows only the "never allow" part and Nobody only the "always allow" part; other
  // levels show both. The hidden lists remain in the rules.
  if (rules.level != PrivacyLevel::Everybody) {
    header(u"privacy_always_allow", true);
    for (std::int64_t id : rules.allowUsers) exception(id, true, &PrivacyRules::allowUsers);
    for (std::int64_t id : rules.allowChats) exception(id, false, &PrivacyRules::allowChats);
  }
  if (rules.level != PrivacyLevel::Nobody) {
    header(u"privacy_never_allow", false);
    for (std::int64_t id : rules.restrictUsers) exception(id, true, &PrivacyRules::restrictUsers);
    for (std::int64_t id : rules.restrictChats) exception(id, false, &PrivacyRules::restrictChats);
  }
}

void PrivacyRulesScreen::chooseLevel(PrivacyLevel level) {
  // Tapping the current level sends nothing, nor does a tap before the rules are known.
  if (!shown_ || shown_->level == level) return;
  if (locked() && level != PrivacyLevel::Everybody) {
    showToast(this, strings_.t(u"premium_required"));
    return;
  }
  spawn(save(shown_->copyWith({.level = level})), "privacy level");
}

// Takes the rules by value: the request's lambda refers to this frame's copy, which lasts across
// the wait even if shown_ changes meanwhile.
QCoro::Task<void> PrivacyRulesScreen::save(PrivacyRules rules) {
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  // The container reference and key are taken out first because the page may be destroyed during
  // the wait, and both are needed after it.
  ProviderContainer& container = container_;
  const QString key = key_;
  auto saving = guard(this, [&] { return PrivacyActions::setRules(*account, privacySetting(key), rules.build()); });
  co_await saving;
  // Read back whatever happened: a refused change disappears from the page.
  container.invalidate(privacyRulesProvider(key));
  (void)self;
}

QCoro::Task<void> PrivacyRulesScreen::addUsers(bool allow) {
  QPointer<QWidget> self(this);
  auto picking = open(this, routes::contacts::PickMany{});
  const std::optional<std::vector<std::int64_t>> picked = co_await picking;
  // The rules may have been reset by a failed reading while the picker was open, so shown_ is
  // tested again along with the page.
  if (!picked || !isStillShown(self) || !shown_) co_return;
  const auto* ids = picked ? &*picked : nullptr;
  if (ids == nullptr || ids->empty()) co_return;
  // Both lists are copied after the picker closes, so the picks are merged into the latest rules.
  std::vector<std::int64_t> into = allow ? shown_->allowUsers : shown_->restrictUsers;
  std::vector<std::int64_t> from = allow ? shown_->restrictUsers : shown_->allowUsers;
  // Keeps a picked user out of the opposite list and free of duplicates: allowing 2 with allowed
  // {1} and restricted {2, 3} gives {1, 2} and {3}.
  for (std::int64_t id : *ids) {
    if (std::find(into.begin(), into.end(), id) == into.end()) into.push_back(id);
    from.erase(std::remove(from.begin(), from.end(), id), from.end());
  }
  // `into` and `from` swap fields with `allow`; both go out in one save, so the user moves between
  // the lists in a single request.
  PrivacyRules next = allow ? shown_->copyWith({.allowUsers = into, .restrictUsers = from})
                            : shown_->copyWith({.allowUsers = from, .restrictUsers = into});
  auto saving = save(std::move(next));
  co_await saving;
}

QCoro::Task<void> PrivacyRulesScreen::setHideReadTime(bool hide) {
  // Does nothing until the current setting has been read.
  if (!showReadDate_) co_return;
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  ProviderContainer& container = container_;
  // Inverted on the way out: hiding the read time sends false for showing it. The holder is
  // invalidated after the wait, so the switch shows what was stored.
  auto sending = guard(this, [&] { return PrivacyActions::setReadDate(*account, !hide); });
  co_await sending;
  container.invalidate(readDateProvider);
}

}  // namespace norvel
