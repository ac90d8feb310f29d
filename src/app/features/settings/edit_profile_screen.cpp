/*
 * Builds the profile form and sends its changes, each group of fields by its own path. Names,
 * username and bio wait for the save button and go through saveSteps, while birthday and phone
 * number are sent as soon as their dialogs are answered. The user object fills the form at once;
 * the full information arrives later through loadInfo and supplies the bio, birthday, personal
 * channel and main tab. ViewWatches redraw the rows that depend on the user or on `fullInfo_`. The
 * awaiting methods hold a QPointer to the page and check it before touching widgets again, as the
 * page may close meanwhile.
 */
#include "app/features/settings/edit_profile_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/tdlib/phone_number_info.h"
#include "app/features/profile/profile_tabs.h"
#include "app/features/profile/public_link_checks.h"
#include "app/features/settings/profile_photo.h"
#include "app/features/settings/settings_destinations.h"
#include "app/routes/profile.h"
#include "app/routes/settings.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/destinations.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/text_follow.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/view_watch.h"
#include "app/widgets/widget_search.h"
#include "tdlib_ex/td_api.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace norvel {

namespace {

constexpr int kPickerYearsBack = 110;
constexpr int kUnknownYearBack = 20;
constexpr int kPhoneMinLength = 7;
constexpr int kCodeAttempts = 3;
constexpr char16_t kUsernamePrefix[] = u"@";

// The scope's clock comes first, so the date follows the same time source as the rest of the
// interface; the system date serves only a widget outside any scope. Both give the local calendar
// day.
QDate todayOf(const QWidget* context) {
  if (const AppScope* scope = AppScope::of(context)) {
    return QDateTime::fromMSecsSinceEpoch(scope->clock().wallMs()).date();
  }
  return QDate::currentDate();
}

// A line edit that draws a fixed text in the hint colour before what is typed; the text is
// never part of the field's value.
class PrefixedLineEdit final : public QLineEdit {
 public:
  PrefixedLineEdit(QString prefix, QWidget* parent) : QLineEdit(parent), prefix_(std::move(prefix)) {}

 protected:
  void paintEvent(QPaintEvent* event) override {
    // The margin makes room for the prefix and is set only when it differs, since setting it asks
    // for another repaint. A prefix 14 pixels wide gives a margin of 16: it is drawn from 2 to 16
    // and the typed text starts at 18. Measuring here also follows a later change of font.
    const int width = fontMetrics().horizontalAdvance(prefix_) + 2;
    if (textMargins().left() != width) setTextMargins(width, 0, 0, 0);
    QLineEdit::paintEvent(event);
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    QPainter p(this);
    p.setFont(font());
    p.setPen(themeOf(this).hint);
    // QLineEdit keeps two pixels between its contents edge and the text.
    p.drawText(contents.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, prefix_);
  }

 private:
  QString prefix_;
};

QLabel* smallLabel(const QString& text, Ink ink, QWidget* parent) {
  auto* label = new Label(text, parent);
  const Theme& theme = themeOf(parent);
  label->setFont(theme.font(theme.typography.bodySmall));
  setInk(label, ink);
  return label;
}

// One field of the form: its caption above, the line edit, and under it an optional hint and
// an optional counter at the end.
QLineEdit* addField(QVBoxLayout* column, QWidget* parent, QLineEdit* edit, const QString& objectName,
                    const QString& caption, const QString& hint = {}, QLabel** counter = nullptr) {
  // The object name doubles as the text key of the caption, and with "_hint" added as that of the
  // hint, so renaming a field also changes which texts it follows. The edit is returned for the
  // caller to keep, and `counter`, when given, receives the new label.
  const Theme& theme = themeOf(parent);
  auto* box = new QVBoxLayout;
  box->setSpacing(4);
  QLabel* captionLine = smallLabel(caption, Ink::Accent, parent);
  // The caption is the text of the field's name as a key, its hint that of the name and "_hint".
  followText(captionLine, objectName);
  box->addWidget(captionLine);
  edit->setObjectName(objectName);
  edit->setAccessibleName(caption);
  edit->setMinimumHeight(theme.controlHeight);
  edit->setFont(theme.font(theme.typography.bodyLarge));
  setLook(edit, Look::CardField);
  box->addWidget(edit);
  // A field with a counter but no hint still gets a hint label; empty as it is, it takes the
  // stretch and pushes the counter to the end.
  if (!hint.isEmpty() || counter != nullptr) {
    auto* under = new QHBoxLayout;
    under->setSpacing(12);
    auto* hintLine = smallLabel(hint, Ink::Hint, parent);
    hintLine->setObjectName(objectName + QStringLiteral("_hint"));
    if (!hint.isEmpty()) followText(hintLine, hintLine->objectName());
    hintLine->setWordWrap(true);
    under->addWidget(hintLine, 1, Qt::AlignTop);
    if (counter != nullptr) {
      *counter = smallLabel(QString(), Ink::Hint, parent);
      (*counter)->setObjectName(objectName + QStringLiteral("_counter"));
      (*counter)->setAlignment(Qt::AlignRight | Qt::AlignTop);
      under->addWidget(*counter, 0, Qt::AlignTop);
    }
    box->addLayout(under);
  }
  column->addLayout(box);
  return edit;
}

// The steps of one save, each awaited; what succeeded is written to `saved` at once, so that
// a later attempt does not send it again. False when the username cannot be used (said in a
// toast while `view` is shown).
QCoro::Task<bool> saveSteps(QPointer<QWidget> view, std::shared_ptr<TelegramAccount> account, Strings strings,
                            std::shared_ptr<EditProfileScreen::Saved> saved, std::int64_t userId, QString first,
                            QString last, QString username, std::optional<QString> bio) {
  // Compared with what was last accepted, not with the user object, so a second press after a
  // failed username step skips the name. First and last name travel in one request, so a change in
  // either sends both.
  if (first != saved->first || last != saved->last) {
    auto naming = account->send(td_api::SetName(first.toStdString(), last.toStdString()));
    co_await naming;
    saved->first = first;
    saved->last = last;
  }
  if (username != saved->username) {
    // An empty username means removing it, so there is nothing to check. Otherwise the check comes
    // before the request, and a problem ends the save with the name already stored. The chat id is
    // built from the user id because a private chat shares its user's id.
    if (!username.isEmpty()) {
      auto checking = usernameProblem(*account, ChatId(userId), username, strings);
      const std::optional<QString> problem = co_await checking;
      if (problem) {
        if (isStillShown(view)) showToast(view, *problem);
        co_return false;
      }
    }
    auto setting = account->send(td_api::SetUsername(username.toStdString()));
    co_await setting;
    saved->username = username;
  }
  // An absent value means the bio is unknown and must be left alone; a present but empty one
  // clears it. Unlike the other steps it is not compared with `saved`, so it is sent on each
  // attempt that gets this far.
  if (bio) {
    auto describing = account->send(td_api::SetBio(bio->toStdString()));
    co_await describing;
  }
  co_return true;
}

}  // namespace

EditProfileScreen::EditProfileScreen(ProviderContainer& container, const QWidget* context)
    : SettingsPage(u"edit_profile", context),
      container_(container),
      strings_(stringsOf(context)),
      saved_(std::make_shared<Saved>()) {
  // The order below matters. The header and groups are inserted at fixed positions 0 to 3, so they
  // must be built in turn, and the watches come after them because their callbacks write to those
  // rows. loadInfo is last, as it uses `infoWatch_`.
  setObjectName(QStringLiteral("edit_profile"));
  account_ = container_.read(accountProvider);
  // Read once and kept: the form's starting values come from this copy. Later updates of the user
  // reach showUser, which leaves the text fields alone, so typing is not overwritten.
  me_ = container_.read(meProvider);
  if (me_) {
    saved_->first = QString::fromStdString(me_->firstName);
    saved_->last = QString::fromStdString(me_->lastName);
    if (me_->usernames) saved_->username = QString::fromStdString(me_->usernames->editableUsername);
  }

  save_ = new QToolButton(appBar());
  save_->setObjectName(QStringLiteral("save"));
  save_->setAutoRaise(true);
  save_->setIconSize(QSize(24, 24));
  save_->setCursor(Qt::PointingHandCursor);
  save_->setToolTip(plainToolTip(strings_.t(u"save")));
  save_->setAccessibleName(strings_.t(u"save"));
  followToolTip(save_, u"save");
  connect(save_, &QToolButton::clicked, this, [this] { spawn(save(), "save profile"); });
  appBar()->addAction(save_);
  // The icon is painted in the app bar's colour, so it has to be made anew whenever the theme
  // changes.
  followTheme(this, [this](const Theme&) { save_->setIcon(icon(Icon::Check, onAppBarOf(this), 24)); });

  header_ = new QWidget(this);
  auto* headerLayout = new QVBoxLayout(header_);
  headerLayout->setContentsMargins(16, 16, 16, 8);
  avatar_ = new OwnAvatar(container_, header_);
  const auto changePhoto = [this] { spawn(changeProfilePhoto(this, container_), "profile photo"); };
  connect(avatar_, &QAbstractButton::clicked, this, changePhoto);
  connect(avatar_->camera(), &QAbstractButton::clicked, this, changePhoto);
  avatar_->setCursor(Qt::PointingHandCursor);
  headerLayout->addWidget(avatar_, 0, Qt::AlignHCenter);
  body()->insertWidget(0, header_);

  buildFields(strings_);
  buildRows(strings_);

  new ViewWatch(this, container_, [this](ViewWatch& w) { showUser(w.watch(meProvider)); });
  infoWatch_ = new ViewWatch(this, container_, [this](ViewWatch& w) { showInfo(w); });
  showBirthday();
  spawn(loadInfo(), "profile full information");
}

void EditProfileScreen::buildFields(const Strings& strings) {
  auto* fields = new QWidget;
  fields->setObjectName(QStringLiteral("fields"));
  auto* column = new QVBoxLayout(fields);
  column->setContentsMargins(16, 12, 16, 14);
  column->setSpacing(12);
  first_ = addField(column, fields, new QLineEdit(fields), QStringLiteral("first_name"), strings.t(u"first_name"));
  last_ = addField(column, fields, new QLineEdit(fields), QStringLiteral("last_name"), strings.t(u"last_name"));
  bio_ = addField(column, fields, new QLineEdit(fields), QStringLiteral("bio"), strings.t(u"bio"),
                  strings.t(u"bio_hint"), &bioCounter_);
  bio_->setMaxLength(kBioLimit);
  username_ = addField(column, fields, new PrefixedLineEdit(QString::fromUtf16(kUsernamePrefix), fields),
                       QStringLiteral("username"), strings.t(u"username"), strings.t(u"username_hint"));
  if (me_) {
    first_->setText(QString::fromStdString(me_->firstName));
    last_->setText(QString::fromStdString(me_->lastName));
    username_->setText(saved_->username);
    // Setting a text leaves the cursor at its end, which would scroll a long value out of view; at
    // 0 its beginning shows.
    for (QLineEdit* field : {first_, last_, username_}) field->setCursorPosition(0);
  }
  const auto count = [this] { bioCounter_->setText(QStringLiteral("%1/%2").arg(bio_->text().size()).arg(kBioLimit)); };
  connect(bio_, &QLineEdit::textChanged, this, count);
  // textEdited fires only for the user's own edits, whereas the setText in loadInfo raises just
  // textChanged. The flag therefore tells a typed bio from a loaded one.
  connect(bio_, &QLineEdit::textEdited, this, [this] { bioTyped_ = true; });
  // Nothing has changed yet, so the counter needs this first call to show 0 and the limit.
  count();
  body()->insertWidget(1, new SettingsGroup(QString(), {fields}));
}

void EditProfileScreen::buildRows(const Strings& strings) {
  // A row titled with the text of its key (`titled`), or untitled until its value is shown.
  const auto addRow = [&](std::vector<QWidget*>& rows, const char16_t* key, Icon glyph, bool titled,
                          SettingsRow::Trailing trailing = SettingsRow::Trailing::None) {
    auto* row =
        titled ? new SettingsRow(strings, key, nullptr, trailing) : new SettingsRow(QString(), QString(), trailing);
    row->setObjectName(QString::fromUtf16(key));
    row->setLeading(glyph);
    rows.push_back(row);
    return row;
  };
  std::vector<QWidget*> links;
  // Handlers build their route when tapped, not here, so the rows below pass on whatever
  // `fullInfo_` holds by then, even though it is still null while they are built.
  addRow(links, u"profile_link", Icon::Link, true)->setHandler([this] { open(openerOf(routes::profile::ShareMyLink{})); });
  personalChannel_ = addRow(links, u"personal_channel", Icon::Campaign, true);
  // Tells the picker whether a channel is set now. The second argument asks for a reload
  // afterwards, because the choice is made on the other page and only a new read brings it here.
  personalChannel_->setHandler([this] {
    const bool has = fullInfo_ && fullInfo_->personalChatId != 0;
    open(openerOf(routes::profile::PickPersonalChannel{has}), true);
  });
  mainTab_ = addRow(links, u"main_profile_tab", Icon::GridOutline, true);
  mainTab_->setHandler([this] {
    const td_api::ProfileTab* tab = fullInfo_ ? fullInfo_->mainProfileTab.get() : nullptr;
    // Passes the type id of the current tab, or 0 when the information is not loaded or names no
    // tab.
    open(openerOf(routes::profile::PickMainTab{tab ? tab->getId() : 0}), true);
  });
  addRow(links, u"profile_colors", Icon::Palette, true, SettingsRow::Trailing::Chevron)->setHandler([this] {
    open(openerOf(routes::settings::ProfileColours{}));
  });
  usernames_ = addRow(links, u"usernames", Icon::At, true, SettingsRow::Trailing::Chevron);
  usernames_->setHandler([this] {
    if (me_) open(openerOf(routes::profile::Usernames{}));
  });
  // Hidden until showUser finds more than one username.
  usernames_->hide();
  body()->insertWidget(2, new SettingsGroup(QString(), std::move(links)));

  std::vector<QWidget*> personal;
  phone_ = addRow(personal, u"phone", Icon::Call, false);
  phone_->setSubtitle(strings, u"phone_change_hint");
  phone_->setHandler([this] { spawn(changePhoneNumber(), "change phone number"); });
  phone_->hide();
  birthday_ = addRow(personal, u"birthday", Icon::Cake, true);
  birthday_->setHandler([this] { spawn(pickBirthday(), "birthday picker"); });
  // A null birthdate is the request to remove it, so removing and setting share one path.
  birthdayRemove_ =
      birthday_->addRemoveButton(strings.t(u"delete"), [this] { spawn(setBirthdate(nullptr), "remove birthday"); });
  birthdayRemove_->setObjectName(QStringLiteral("birthday_remove"));
  body()->insertWidget(3, new SettingsGroup(QString(), std::move(personal)));
}

// Finds a row by its object name, which buildRows sets to the row's text key. Null when no row has
// that key.
SettingsRow* EditProfileScreen::row(const QString& key) const {
  const QList<SettingsRow*> rows = widgetsOfType<SettingsRow>(this, key);
  return rows.isEmpty() ? nullptr : rows.front();
}

// Day and month are padded to two digits and the year appears only when known: 5 March 1990 gives
// "05.03.1990", and the same day with year 0 gives "05.03".
QString EditProfileScreen::birthdayDigits(const td_api::Birthdate& birthdate) {
  QString text =
      QStringLiteral("%1.%2").arg(birthdate.day, 2, 10, QLatin1Char('0')).arg(birthdate.month, 2, 10, QLatin1Char('0'));
  if (birthdate.year > 0) text += QStringLiteral(".") + QString::number(birthdate.year);
  return text;
}

// With today in 2025 the range runs from 1 January 1915 to today, and without a birthdate the
// picker opens on 1 January 2005. A birthdate without a year borrows that 2005.
DatePickOptions EditProfileScreen::birthdayPicker(const td_api::Birthdate* birthdate, QDate today) {
  DatePickOptions options;
  options.first = QDate(today.year() - kPickerYearsBack, 1, 1);
  options.last = today;
  const int fallbackYear = today.year() - kUnknownYearBack;
  if (birthdate == nullptr) {
    options.initial = QDate(fallbackYear, 1, 1);
    return options;
  }
  const int year = birthdate->year >= 1 ? static_cast<int>(birthdate->year) : fallbackYear;
  // The month is clamped before it is used to count the days, as QDate would be invalid for month
  // 0 or 13. With 29 February and the borrowed year 2005 the month has 28 days, so the result is
  // 28 February 2005.
  const int month = std::clamp(static_cast<int>(birthdate->month), 1, 12);
  // 29 February of a year that has none opens on the 28th.
  const int day = std::clamp(static_cast<int>(birthdate->day), 1, QDate(year, month, 1).daysInMonth());
  options.initial = QDate(year, month, day);
  return options;
}

// Keeps ASCII digits and plus signs and drops the rest: "+1 (555) 010-99" becomes "+155501099". A
// plus sign is kept wherever it stands and counts towards the minimum length.
QString EditProfileScreen::phoneDigits(const QString& typed) {
  QString digits;
  for (const QChar c : typed) {
    if ((c >= u'0' && c <= u'9') || c == u'+') digits.append(c);
  }
  return digits;
}

void EditProfileScreen::showUser(const std::shared_ptr<const td_api::User>& me) {
  header_->setVisible(me != nullptr);
  phone_->setVisible(me != nullptr);
  if (me == nullptr) {
    usernames_->hide();
    return;
  }
  avatar_->showUser(me->id);
  phone_->setTitle(phoneNumberText(QString::fromStdString(me->phoneNumber)));
  const td_api::Usernames* names = me->usernames.get();
  // Disabled names count for showing the row but not for its number: one active and one disabled
  // name make two, so the row appears with "1".
  const bool several = names != nullptr && names->activeUsernames.size() + names->disabledUsernames.size() > 1;
  usernames_->setVisible(several);
  usernames_->setTrailingText(several ? QString::number(names->activeUsernames.size()) : QString());
}

// Runs inside `infoWatch_`, but `fullInfo_` is a plain member the watch cannot follow. Whoever
// replaces it must call updateNow, as loadInfo and reloadInfo do.
void EditProfileScreen::showInfo(ViewWatch& w) {
  const std::int64_t channel = fullInfo_ ? fullInfo_->personalChatId : 0;
  QString channelText = strings_.t(u"none");
  if (channel != 0) {
    // Followed: a channel the account does not know yet gets its title when it arrives.
    const std::shared_ptr<const td_api::Chat> chat = w.watch(chatProvider(channel));
    channelText = chat ? QString::fromStdString(chat->title) : QStringLiteral("…");
  }
  personalChannel_->setSubtitle(channelText);
  const std::optional<QString> tab = profileTabLabel(fullInfo_ ? fullInfo_->mainProfileTab.get() : nullptr);
  // No label for the tab, whether none is set or nothing is loaded, reads as "auto".
  mainTab_->setSubtitle(strings_.t(tab ? QStringView(*tab) : QStringView(u"auto")));
}

void EditProfileScreen::rereadTexts(const Strings& strings) {
  // Replaced first, because the two redraws below take their words from `strings_`.
  strings_ = strings;
  birthdayRemove_->setToolTip(plainToolTip(strings_.t(u"delete")));
  infoWatch_->updateNow();
  showBirthday();
}

void EditProfileScreen::showBirthday() {
  birthday_->setSubtitle(birthdate_ ? birthdayDigits(*birthdate_) : strings_.t(u"birthday_add"));
  birthdayRemove_->setVisible(birthdate_ != nullptr);
  birthday_->update();
}

void EditProfileScreen::setSaving(bool saving) {
  saving_ = saving;
  save_->setEnabled(!saving);
}

void EditProfileScreen::open(RouteOpener page, bool reloadAfter) {
  spawn(openThenReload(std::move(page), reloadAfter), "edit profile row");
}

// Waits until the opened page's task is over, then reads the information again if asked and if
// this page is still shown.
QCoro::Task<void> EditProfileScreen::openThenReload(RouteOpener page, bool reloadAfter) {
  QPointer<QWidget> self(this);
  auto opening = page.open(this);
  co_await opening;
  if (!reloadAfter || !isStillShown(self)) co_return;
  auto reloading = reloadInfo();
  co_await reloading;
}

QCoro::Task<void> EditProfileScreen::loadInfo() {
  if (!me_ || !account_) co_return;
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  std::shared_ptr<const td_api::UserFullInfo> info;
  // Failure is quiet here, unlike in reloadInfo: the read starts by itself on opening and the
  // remaining fields can be used without it.
  try {
    auto asking = ChatActions::userFullInfo(*account, me_->id);
    info = co_await asking;
  } catch (const std::exception&) {
    // The page works without it: the bio stays unknown and is not sent.
    co_return;
  }
  if (!info || !isStillShown(self)) co_return;
  // The user may have typed while the answer was on its way; that text stays, and the loaded bio
  // is not put over it.
  if (!bioTyped_) {
    bio_->setText(info->bio ? QString::fromStdString(info->bio->text) : QString());
    // A long bio shows its beginning, as the other fields do.
    bio_->setCursorPosition(0);
  }
  bioKnown_ = true;
  birthdate_ = info->birthdate;
  fullInfo_ = info;
  infoWatch_->updateNow();
  showBirthday();
}

// Refreshes only what showInfo draws, the channel and the main tab. The bio field and the birthday
// are left as they are, so coming back from a picker does not discard a bio being edited.
QCoro::Task<void> EditProfileScreen::reloadInfo() {
  if (!me_) co_return;
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::int64_t id = me_->id;
  auto asking = guard(this, [&] { return ChatActions::userFullInfo(*account, id); });
  const auto info = co_await asking;
  if (!info || !*info || !isStillShown(self)) co_return;
  fullInfo_ = *info;
  infoWatch_->updateNow();
}

QCoro::Task<void> EditProfileScreen::save() {
  const QString first = first_->text().trimmed();
  // Without a first name nothing is sent and the page stays open. `saving_` stops a second save
  // from running beside the first, also when the call does not come from the disabled button.
  if (!me_ || first.isEmpty() || saving_) co_return;
  QPointer<QWidget> self(this);
  setSaving(true);
  // If loading failed and nothing was typed, the empty field says nothing about the real bio, and
  // sending it would erase that bio. A bio typed without a successful load is still sent.
  const std::optional<QString> bio = bioKnown_ || bioTyped_ ? std::optional(bio_->text().trimmed()) : std::nullopt;
  const QString last = last_->text().trimmed();
  const QString username = username_->text().trimmed();
  auto saving =
      guard(this, [&] { return saveSteps(self, account_, strings_, saved_, me_->id, first, last, username, bio); });
  const std::optional<bool> saved = co_await saving;
  if (!isStillShown(self)) co_return;
  setSaving(false);
  // Closes only on a true result. Both an empty optional, from a failed request, and false, from
  // an unusable username, leave the form open with its texts and the button enabled again.
  if (saved && *saved) Navigator::close(this);
}

QCoro::Task<void> EditProfileScreen::pickBirthday() {
  QPointer<QWidget> self(this);
  DatePickOptions options = birthdayPicker(birthdate_.get(), todayOf(this));
  options.title = strings_.t(u"birthday");
  auto picking = pickDate(this, options);
  const std::optional<QDate> date = co_await picking;
  if (!date || !isStillShown(self)) co_return;
  // The picker always yields a full date, so a birthday saved before without a year gets one here.
  auto setting = setBirthdate(std::make_shared<const td_api::Birthdate>(date->day(), date->month(), date->year()));
  co_await setting;
}

QCoro::Task<void> EditProfileScreen::setBirthdate(std::shared_ptr<const td_api::Birthdate> birthdate) {
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  auto setting = guard(this, [&] { return account->send(td_api::SetBirthdate(birthdate)); });
  const auto done = co_await setting;
  if (!done || !isStillShown(self)) co_return;
  // Taken over only after the request succeeded, so after a failure the row goes on showing the
  // earlier date.
  birthdate_ = birthdate;
  showBirthday();
}

QCoro::Task<void> EditProfileScreen::changePhoneNumber() {
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  // Copied, like the account above, so that the later prompts need nothing from the page itself.
  const Strings strings = strings_;
  auto asking = promptText(this, strings.t(u"phone_new"), strings.t(u"phone_change"),
                           {.initial = {}, .keyboard = KeyboardKind::Phone});
  const std::optional<QString> typed = co_await asking;
  // A cancelled prompt becomes an empty text and fails the length test, so cancelling and too
  // short a number end the same way, with nothing sent.
  const QString phone = phoneDigits(typed.value_or(QString()));
  if (phone.size() < kPhoneMinLength || !isStillShown(self)) co_return;
  auto sending = guard(self, [&] {
    return account->send(td_api::SendPhoneNumberCode(phone.toStdString(), nullptr,
                                                     std::make_shared<const td_api::PhoneNumberCodeTypeChange>()));
  });
  const auto sent = co_await sending;
  if (!sent || !*sent) co_return;
  // Whether another way of sending the code exists is taken from this first answer and holds for
  // the whole loop.
  const bool otherWay = (*sent)->nextType != nullptr;
  // Each prompt uses up one of the three attempts, an empty answer included. A refused code leads
  // to the next prompt, while cancelling ends the whole change at once.
  for (int attempt = 0; attempt < kCodeAttempts; ++attempt) {
    if (!isStillShown(self)) co_return;
    auto prompting = promptText(self, strings.t(u"code_sent_sms", {{QStringLiteral("phone"), phone}}),
                                strings.t(u"phone_change"), {.initial = {}, .keyboard = KeyboardKind::Number});
    const std::optional<QString> code = co_await prompting;
    if (!code || !isStillShown(self)) co_return;
    // Confirming an empty field asks for the code by the other way, when there is one, and then
    // prompts again.
    if (code->isEmpty()) {
      if (otherWay) {
        auto resending = guard(self, [&] { return account->send(td_api::ResendPhoneNumberCode(nullptr)); });
        co_await resending;
      }
      continue;
    }
    auto checking = guard(self, [&] { return account->send(td_api::CheckPhoneNumberCode(code->toStdString())); });
    const auto checked = co_await checking;
    if (checked) {
      if (isStillShown(self)) showToast(self, strings.t(u"phone_changed"));
      co_return;
    }
  }
}

void addEditProfileDestinations(DestinationTable& table) {
  table.add<routes::settings::EditProfile>(screenPage<EditProfileScreen>());
  // This destination has no page of its own: the route runs the photo change on the widget that
  // asked for it and is finished when the change is. `request` is held by value in the coroutine,
  // so it lasts through the await.
  table.add<routes::settings::ProfilePhoto>([](RouteRequest<routes::settings::ProfilePhoto> request) -> QCoro::Task<void> {
    auto changing = changeProfilePhoto(request.from, request.container);
    co_await changing;
  });
}

}  // namespace norvel
