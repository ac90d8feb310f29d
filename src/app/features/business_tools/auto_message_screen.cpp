/*
 * Edits one automatic message, the greeting or the away message, as a local draft. The constructor
 * reads the given settings into initial_ and copies them to editing_; the row handlers change
 * editing_ and call refresh(), which draws the rows from it. save() finds the message's shortcut,
 * hands it to send() and closes the page on success. The message text is no part of the draft: it
 * lives in the account's quick-reply shortcuts, and openMessage() works on it there, whether or
 * not the page is saved.
 */
#include "app/features/business_tools/auto_message_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/features/business_tools/business_recipients.h"
#include "app/features/business_tools/quick_replies_screen.h"
#include "app/state/actions/business_actions.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/feedback.h"
#include "app/widgets/load_state_view.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvel {

namespace {

// The index links a choice to its row in inactivityRows_, which has four slots, so a fifth value
// here needs a larger array in the header. A stored value outside this list, such as 10, leaves
// the radio rows off and is still sent back unchanged unless a row is tapped.
constexpr std::int64_t kInactivityChoices[] = {7, 14, 21, 28};

// Used where the settings name no recipients: new chats and non-contacts are on, existing chats
// and contacts are off, and no single chats are listed.
std::shared_ptr<const td_api::BusinessRecipients> defaultRecipients() {
  return std::make_shared<td_api::BusinessRecipients>(std::vector<std::int64_t>{}, std::vector<std::int64_t>{}, false,
                                                      true, false, true, false);
}

// Compares contents, not pointers: tapping a row twice leaves another object with the same flags,
// which must not count as an edit. The id lists are compared in order, so the same ids in another
// order are different. A null equals only another null.
bool sameRecipients(const td_api::BusinessRecipients* a, const td_api::BusinessRecipients* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return a->chatIds == b->chatIds && a->excludedChatIds == b->excludedChatIds &&
         a->selectExistingChats == b->selectExistingChats && a->selectNewChats == b->selectNewChats &&
         a->selectContacts == b->selectContacts && a->selectNonContacts == b->selectNonContacts &&
         a->excludeSelected == b->excludeSelected;
}

// The recipient rows in the order they are shown.
constexpr RecipientRow kMessageRecipientRows[] = {
    {u"biz_new_chats", &td_api::BusinessRecipients::selectNewChats},
    {u"biz_existing_chats", &td_api::BusinessRecipients::selectExistingChats},
    {u"biz_contacts", &td_api::BusinessRecipients::selectContacts},
    {u"biz_non_contacts", &td_api::BusinessRecipients::selectNonContacts},
};

}  // namespace

// isEdited() rests on this, so a field added to Editing must be compared here or its change goes
// unnoticed. Fields that the current kind does not use keep their defaults in both initial_ and
// editing_ and so never differ.
bool AutoMessageScreen::Editing::operator==(const Editing& other) const {
  return enabled == other.enabled && sameRecipients(recipients.get(), other.recipients.get()) &&
         inactivityDays == other.inactivityDays && outsideHours == other.outsideHours &&
         offlineOnly == other.offlineOnly;
}

// shortcut() searches by this name and openMessage() creates under it. Both must use the same
// text, or a newly made message would not be found.
const char* AutoMessageScreen::shortcutName(AutoMessageKind kind) {
  return kind == AutoMessageKind::Away ? "away" : "hello";
}

// Builds the rows for one kind; the schedule rows of the other kind stay null, which refresh()
// checks. `away` is moved into givenAway_, so the body must read the member and not the parameter.
// It is kept because send() may need its schedule again, while `greeting` is needed only here.
AutoMessageScreen::AutoMessageScreen(ProviderContainer& container, const QWidget* context, AutoMessageKind kind,
                                     std::shared_ptr<const td_api::BusinessGreetingMessageSettings> greeting,
                                     std::shared_ptr<const td_api::BusinessAwayMessageSettings> away)
    : EditingPage(kind == AutoMessageKind::Away ? u"biz_away" : u"biz_greeting", context),
      container_(container),
      strings_(stringsOf(context)),
      kind_(kind),
      account_(readyAccount(container)),
      givenAway_(kind == AutoMessageKind::Away ? std::move(away) : nullptr) {
  const bool isAway = kind_ == AutoMessageKind::Away;
  setObjectName(isAway ? QStringLiteral("business_tools.away") : QStringLiteral("business_tools.greeting"));
  if (isAway) {
    // Missing settings mean the message is switched off; send() uses the same convention when
    // writing.
    initial_.enabled = givenAway_ != nullptr;
    // The fallback keeps editing_.recipients non-null, which refresh() and the row handlers rely
    // on when they dereference it unchecked.
    initial_.recipients = givenAway_ && givenAway_->recipients ? givenAway_->recipients : defaultRecipients();
    // A custom schedule reads as false here, just like a missing one or one that always applies;
    // send() tells them apart through givenAway_.
    initial_.outsideHours =
        givenAway_ && givenAway_->schedule &&
        givenAway_->schedule->getId() == td_api::BusinessAwayMessageScheduleOutsideOfOpeningHours::ID;
    initial_.offlineOnly = givenAway_ && givenAway_->offlineOnly;
  } else {
    initial_.enabled = greeting != nullptr;
    initial_.recipients = greeting && greeting->recipients ? greeting->recipients : defaultRecipients();
    initial_.inactivityDays = greeting ? greeting->inactivityDays : 7;
  }
  editing_ = initial_;

  auto* save = new QPushButton(strings_.t(u"save"), appBar());
  save->setObjectName(QStringLiteral("save"));
  save->setCursor(Qt::PointingHandCursor);
  setLook(save, Look::TextButton);
  // The local button pointer hides the method of the same name, hence the explicit this->save().
  connect(save, &QPushButton::clicked, this, [this] { spawn(this->save(), "save auto message"); });
  appBar()->addAction(save);
  save_ = save;

  enabled_ = new SettingsRow(strings_, isAway ? u"biz_away_send" : u"biz_greeting_send", nullptr,
                             SettingsRow::Trailing::Switch);
  enabled_->setObjectName(QStringLiteral("enabled"));
  enabled_->setHandler([this] {
    editing_.enabled = !editing_.enabled;
    refresh();
  });
  appendToPage(body(), new SettingsGroup(QString(), {enabled_}));
  appendToPage(body(), new GroupHint(strings_.t(isAway ? u"biz_away_sub" : u"biz_greeting_sub")));

  message_ = new SettingsRow(QString(), QString(), SettingsRow::Trailing::Chevron);
  message_->setObjectName(QStringLiteral("message"));
  message_->setHandler([this] { spawn(openMessage(), "auto message text"); });
  messageGroup_ = new SettingsGroup(QString(), {message_});
  appendToPage(body(), messageGroup_);

  std::vector<QWidget*> recipients;
  for (std::size_t i = 0; i < std::size(kMessageRecipientRows); ++i) {
    const RecipientRow& shown = kMessageRecipientRows[i];
    auto* row = new SettingsRow(strings_, shown.key, nullptr, SettingsRow::Trailing::Check);
    row->setObjectName(QString::fromUtf16(shown.key));
    row->setHandler([this, flag = shown.flag] {
      // The recipients object is const and at first shared with initial_, so the handler swaps in
      // a changed copy. With the defaults, a tap on contacts makes it true in editing_ while
      // initial_ keeps false, and the page counts as edited.
      editing_.recipients = withRecipientFlag(*editing_.recipients, flag, !((*editing_.recipients).*flag));
      refresh();
    });
    recipientRows_[i] = row;
    recipients.push_back(row);
  }
  recipientsGroup_ = new SettingsGroup(strings_, u"biz_recipients", std::move(recipients));
  appendToPage(body(), recipientsGroup_);

  if (isAway) {
    outsideHours_ = new SettingsRow(strings_, u"biz_outside_hours", nullptr, SettingsRow::Trailing::Switch);
    outsideHours_->setObjectName(QStringLiteral("biz_outside_hours"));
    outsideHours_->setHandler([this] {
      editing_.outsideHours = !editing_.outsideHours;
      refresh();
    });
    offlineOnly_ = new SettingsRow(strings_, u"biz_offline_only", nullptr, SettingsRow::Trailing::Switch);
    offlineOnly_->setObjectName(QStringLiteral("biz_offline_only"));
    offlineOnly_->setHandler([this] {
      editing_.offlineOnly = !editing_.offlineOnly;
      refresh();
    });
    scheduleGroup_ = new SettingsGroup(strings_, u"biz_schedule", {outsideHours_, offlineOnly_});
  } else {
    std::vector<QWidget*> choices;
    for (std::size_t i = 0; i < std::size(kInactivityChoices); ++i) {
      const std::int64_t days = kInactivityChoices[i];
      auto* row = new SettingsRow(strings_.t(u"keep_days", {{QStringLiteral("n"), QString::number(days)}}), QString(),
                                  SettingsRow::Trailing::Radio);
      row->setObjectName(QStringLiteral("days_%1").arg(days));
      row->setHandler([this, days] {
        editing_.inactivityDays = days;
        refresh();
      });
      inactivityRows_[i] = row;
      choices.push_back(row);
    }
    scheduleGroup_ = new SettingsGroup(strings_, u"biz_inactivity", std::move(choices));
  }
  appendToPage(body(), scheduleGroup_);

  if (account_) {
    // Adding, changing or removing a shortcut does not touch the draft, so redrawing the message
    // row is enough.
    revision_ = account_->quickRepliesRevision.listen(this, [this](const std::int64_t&) { refreshMessage(); });
  }
  refresh();
}

// While a save is running the page counts as unedited. After a failed save saving_ is false again
// and the differences count once more.
bool AutoMessageScreen::isEdited() const { return !saving_ && !(editing_ == initial_); }

// The shortcuts are keyed by id, so the name is found by a scan that skips null entries. The
// result is null without an account or a match; callers look it up afresh each time instead of
// keeping it, because the shortcuts can change while the page is open.
std::shared_ptr<const td_api::QuickReplyShortcut> AutoMessageScreen::shortcut() const {
  if (!account_) return nullptr;
  const std::string name = shortcutName(kind_);
  for (const auto& [id, shortcut] : account_->quickReplyShortcuts) {
    if (shortcut && shortcut->name == name) return shortcut;
  }
  return nullptr;
}

// Draws the rows from editing_ and never writes to it. Switching the message off just hides the
// groups, so the choices are back when it is switched on again.
void AutoMessageScreen::refresh() {
  enabled_->setOn(editing_.enabled);
  messageGroup_->setVisible(editing_.enabled);
  recipientsGroup_->setVisible(editing_.enabled);
  scheduleGroup_->setVisible(editing_.enabled);
  for (std::size_t i = 0; i < std::size(kMessageRecipientRows); ++i) {
    recipientRows_[i]->setOn((*editing_.recipients).*kMessageRecipientRows[i].flag);
  }
  if (outsideHours_) outsideHours_->setOn(editing_.outsideHours);
  if (offlineOnly_) offlineOnly_->setOn(editing_.offlineOnly);
  for (std::size_t i = 0; i < inactivityRows_.size(); ++i) {
    if (inactivityRows_[i]) inactivityRows_[i]->setOn(editing_.inactivityDays == kInactivityChoices[i]);
  }
  refreshMessage();
}

void AutoMessageScreen::refreshMessage() {
  const auto found = shortcut();
  message_->setTitle(strings_.t(found ? u"biz_message_edit" : u"biz_message_create"));
  message_->setSubtitle(found ? quickReplyPreview(found->firstMessage.get(), strings_) : QString());
  message_->setLeading(found ? business_glyph::edit : business_glyph::add, SettingsRow::Tone::Primary);
}

QCoro::Task<void> AutoMessageScreen::openMessage() {
  if (!account_) co_return;
  const auto found = shortcut();
  if (!found) {
    // Once the shortcut exists under this name, the revision listener turns the row from "create"
    // to "edit".
    auto adding = addQuickReplyText(this, account_, QString::fromLatin1(shortcutName(kind_)));
    co_await adding;
    co_return;
  }
  auto pushing = pushBusinessPage(this, new QuickReplyMessagesScreen(container_, this, found->id));
  co_await pushing;
}

// `shortcut` may be null when the message is off, as it is read only in the enabled branches.
// Switching off sends null settings. The result is true whenever the call did not throw, which
// lets save() tell success from the empty result of guard().
QCoro::Task<bool> AutoMessageScreen::send(std::shared_ptr<const td_api::QuickReplyShortcut> shortcut) {
  if (kind_ == AutoMessageKind::Away) {
    std::shared_ptr<const td_api::BusinessAwayMessageSettings> settings;
    if (editing_.enabled) {
      std::shared_ptr<const td_api::BusinessAwayMessageSchedule> schedule;
      // Example: a custom schedule starts with the switch off. Left alone, or turned on and off
      // again, it equals initial_ and the custom schedule is kept; left on, it is replaced by the
      // outside-hours one.
      const bool custom = givenAway_ && givenAway_->schedule &&
                          givenAway_->schedule->getId() == td_api::BusinessAwayMessageScheduleCustom::ID;
      // A custom period cannot be set here; it stays unless the outside-hours switch was moved.
      if (custom && editing_.outsideHours == initial_.outsideHours) {
        schedule = givenAway_->schedule;
      } else if (editing_.outsideHours) {
        schedule = td_api::BusinessAwayMessageScheduleOutsideOfOpeningHours::instance();
      } else {
        schedule = td_api::BusinessAwayMessageScheduleAlways::instance();
      }
      settings = std::make_shared<td_api::BusinessAwayMessageSettings>(shortcut->id, editing_.recipients, schedule,
                                                                       editing_.offlineOnly);
    }
    auto setting = BusinessActions::setAway(*account_, settings);
    co_await setting;
  } else {
    std::shared_ptr<const td_api::BusinessGreetingMessageSettings> settings;
    if (editing_.enabled) {
      settings = std::make_shared<td_api::BusinessGreetingMessageSettings>(shortcut->id, editing_.recipients,
                                                                           editing_.inactivityDays);
    }
    auto setting = BusinessActions::setGreeting(*account_, settings);
    co_await setting;
  }
  co_return true;
}

QCoro::Task<void> AutoMessageScreen::save() {
  if (saving_ || !account_) co_return;
  // The page can be closed while the request runs; this pointer is checked before members are used
  // again.
  QPointer<QWidget> self(this);
  // Looked up now: a message made from this page a moment ago counts.
  const auto found = shortcut();
  // Only an enabled message needs its text; switching off works without a shortcut.
  if (editing_.enabled && !found) {
    showToast(this, strings_.t(u"biz_message_needed"));
    co_return;
  }
  // Set before the first suspension, so a second click during the request returns at the top.
  saving_ = true;
  save_->setEnabled(false);
  auto sending = guard(this, [this, found] { return send(found); });
  const std::optional<bool> sent = co_await sending;
  if (!isStillShown(self)) co_return;
  saving_ = false;
  save_->setEnabled(true);
  // After a failure the page stays open with editing_ untouched, so the user can try again.
  if (sent && *sent) Navigator::close(this);
}

}  // namespace norvel
