/*
 * Shows a chat's invite links as one flat list, and turns taps on it into TDLib requests that
 * change the links. load() and loadCounts() fill the lists, rebuild() turns them into rows and a
 * matching entries_ vector, and a tap's row id indexes that vector to start linkActions() or
 * deleteAllRevoked(), or to open an administrator's own page. Sheets and dialogs give their
 * answers to act() and create(), which send the request and then call load() again instead of
 * patching rows. The work runs in coroutines that can outlive the screen, so a guarded pointer is
 * checked after a wait before the screen is used again.
 */
#include "app/features/admin/invite_links_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/formatters/value_formatters.h"
#include "app/features/admin/admin_rows.h"
#include "app/features/chat/message_glyphs.h"
#include "app/state/actions/admin_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/session/search_requests.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/object_queries.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/sheet_row.h"
#include "app/widgets/system_handoff.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvel {

using namespace td_api;

namespace {

// linkRow() in rebuild() picks among these three: revoked links get kLinkOff, the primary link
// kLink and other active ones kAddLink, which the create button also draws.
constexpr Icon kLink = Icon::Link, kLinkOff = Icon::LinkOff, kAddLink = Icon::AddLink;
constexpr std::int64_t kDay = 86400;
// In seconds: 30 * 86400 = 2,592,000. Subscription links made here all renew on this period.
constexpr std::int64_t kSubscriptionPeriod = 30 * kDay;

// The box the dialog's fields go in, found again by its name once the card holds it.
QWidget* fieldsBox() {
  // The box has no parent yet; it is handed to the DialogCard constructor, which runs before
  // NewLinkDialog has members to keep a pointer in.
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("link_fields"));
  return box;
}

}  // namespace

// The keys are also the row names and the answers of the sheet, so a new key needs a title and
// glyph in linkActions() and a branch in act(). An active, non-primary link with 3 members gives
// copy, share, members, edit, revoke; a revoked one nobody joined gives copy, share, delete; the
// primary link on the own page, still without members, gives copy, share, replace.
QStringList inviteLinkActionKeys(const ChatInviteLink& link, bool ownPage) {
  QStringList keys = {QStringLiteral("copy"), QStringLiteral("share")};
  if (link.memberCount > 0) keys.append(QStringLiteral("members"));
  if (!link.isRevoked && !link.isPrimary) keys.append(QStringLiteral("edit"));
  if (link.isPrimary && ownPage) keys.append(QStringLiteral("replace"));
  if (!link.isRevoked && !link.isPrimary) keys.append(QStringLiteral("revoke"));
  if (link.isRevoked) keys.append(QStringLiteral("delete"));
  return keys;
}

// The number of people who joined is there even at 0; the other parts appear only when they are
// set. A link with 3 joined, a limit of 10 and no price, requests or end date gives two parts with
// one dot between them.
QString inviteLinkSubtitle(const ChatInviteLink& link, const Strings& strings, const Clock& clock) {
  QStringList parts;
  if (link.subscriptionPricing) {
    parts.append(strings.t(u"subscription_price_value",
                           {{QStringLiteral("n"), QString::number(link.subscriptionPricing->starCount)}}));
  }
  parts.append(strings.count(u"joined", link.memberCount));
  if (link.memberLimit > 0)
    parts.append(strings.t(u"link_limit", {{QStringLiteral("n"), QString::number(link.memberLimit)}}));
  if (link.pendingJoinRequestCount > 0) {
    parts.append(strings.t(u"link_pending", {{QStringLiteral("n"), QString::number(link.pendingJoinRequestCount)}}));
  }
  if (link.expirationDate > 0) {
    parts.append(strings.t(u"link_expires", {{QStringLiteral("date"),
                                              formatChatTime(link.expirationDate, strings.languageCode(), clock)}}));
  }
  return parts.join(QStringLiteral(" · "));
}

// The base class is initialised before link_, so the title's test of link still sees the pointer;
// std::move empties it only afterwards.
NewLinkDialog::NewLinkDialog(const QWidget* context, InviteLinkPtr link, const Clock& clock)
    : DialogCard(context, stringsOf(context).t(link ? u"edit" : u"create_link"), {}, fieldsBox()),
      link_(std::move(link)),
      clock_(clock) {
  setObjectName(QStringLiteral("new_link_dialog"));
  const Strings strings = stringsOf(context);
  // findChild() looks among descendants, so this relies on the base constructor having taken the
  // box in, and on the name being the one set in fieldsBox().
  auto* box = findChild<QWidget*>(QStringLiteral("link_fields"));
  const Theme& theme = themeOf(context);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  const auto label = [&](const QString& text, QWidget* parent) {
    auto* caption = new Label(text, parent);
    caption->setFont(theme.font(theme.typography.bodySmall));
    setInk(caption, Ink::Accent);
    return caption;
  };
  column->addWidget(label(strings.t(u"link_name"), box));

  name_ = new QLineEdit(box);
  name_->setObjectName(QStringLiteral("link_name"));
  name_->setMaxLength(32);
  name_->setMinimumHeight(theme.controlHeight);
  name_->setFont(theme.font(theme.typography.bodyLarge));
  setLook(name_, Look::DialogField);
  if (link_) name_->setText(QString::fromStdString(link_->name));
  column->addWidget(name_);

  requests_ = new SettingsRow(strings, u"link_requests", nullptr, SettingsRow::Trailing::Switch, box);
  requests_->setObjectName(QStringLiteral("link_requests"));
  requests_->setOn(link_ && link_->createsJoinRequest);
  // The handler flips the switch itself. Hiding the limit box does not clear its text, so
  // switching requests off again brings back what was typed, and answer() has to cope with a
  // hidden limit. limitBox_ is made further down, which is fine because the handler reads the
  // member only when it is called.
  requests_->setHandler([this] {
    requests_->setOn(!requests_->isOn());
    limitBox_->setVisible(!requests_->isOn());
  });
  column->addWidget(requests_);

  limitBox_ = new QWidget(box);
  auto* limitColumn = new QVBoxLayout(limitBox_);
  limitColumn->setContentsMargins(0, 0, 0, 0);
  limitColumn->setSpacing(4);
  limitColumn->addWidget(label(strings.t(u"link_member_limit"), limitBox_));
  limit_ = new QLineEdit(limitBox_);
  limit_->setObjectName(QStringLiteral("link_member_limit"));
  limit_->setInputMethodHints(Qt::ImhDigitsOnly);
  limit_->setMinimumHeight(theme.controlHeight);
  limit_->setFont(theme.font(theme.typography.bodyLarge));
  setLook(limit_, Look::DialogField);
  // A link without a limit opens with an empty field rather than "0"; answer() reads empty as 0,
  // so saving it untouched leaves it unlimited.
  if (link_ && link_->memberLimit >= 1) limit_->setText(QString::number(link_->memberLimit));
  limitColumn->addWidget(limit_);
  limitError_ = new Label(
      strings.t(u"number_out_of_range", {{QStringLiteral("max"), QString::number(kMaxLinkMembers)}}), limitBox_);
  limitError_->setObjectName(QStringLiteral("limit_error"));
  limitError_->setWordWrap(true);
  setInk(limitError_, Ink::Error);
  limitError_->setVisible(false);
  limitColumn->addWidget(limitError_);
  limitBox_->setVisible(!requests_->isOn());
  // Connected after the prefilled text is set and limitError_ exists: opening the dialog does not
  // trigger a check, and the check can count on its label.
  connect(limit_, &QLineEdit::textChanged, this, [this] { showLimitCheck(); });
  column->addWidget(limitBox_);

  column->addWidget(label(strings.t(u"link_expiry"), box));
  expiry_ = new QComboBox(box);
  expiry_->setMinimumHeight(theme.controlHeight);
  expiry_->setObjectName(QStringLiteral("link_expiry"));
  // The item data tells answer() what to do: -1 keeps the link's own end, 0 means no end, and a
  // positive number is days from now. A combo box selects the first item it receives, so a link
  // with an end starts on that end and any other on "never".
  if (link_ && link_->expirationDate > 0) {
    expiry_->addItem(formatChatTime(link_->expirationDate, strings.languageCode(), clock_), -1);
  }
  expiry_->addItem(strings.t(u"never"), 0);
  for (int days : {1, 7, 30}) {
    expiry_->addItem(strings.t(u"keep_days", {{QStringLiteral("n"), QString::number(days)}}), days);
  }
  column->addWidget(expiry_);

  addButton(strings.t(u"cancel"), [this] { Navigator::close(this); })->setObjectName(QStringLiteral("cancel"));
  // With no answer the dialog stays open and puts the cursor in the limit field. Otherwise the
  // answer travels as a std::any holding a NewLinkAnswer, the type showNewLinkDialog() asks
  // showDialog for; the two must stay the same.
  confirm_ = addButton(strings.t(link_ ? u"save" : u"create"), [this] {
    const std::optional<NewLinkAnswer> answered = answer();
    if (!answered) {
      showLimitCheck();
      limit_->setFocus();
      return;
    }
    Navigator::close(this, std::any(*answered));
  });
  confirm_->setObjectName(QStringLiteral("confirm"));
}

// Warns about more than answer() refuses. "abc" shows the message and blocks confirming, while
// 150000 shows it too but is accepted and lowered to 99999. An empty field means no limit and
// shows nothing.
void NewLinkDialog::showLimitCheck() {
  const QString text = limit_->text().trimmed();
  bool number = false;
  const qlonglong value = text.toLongLong(&number);
  limitError_->setVisible(!text.isEmpty() && (!number || value < 0 || value > kMaxLinkMembers));
}

std::optional<NewLinkAnswer> NewLinkDialog::answer() const {
  // Reads the fields afresh at each call and changes no widget, so it can be asked at any time.
  NewLinkAnswer answer;
  answer.name = name_->text().trimmed();
  answer.createsJoinRequest = requests_->isOn();
  const QString text = limit_->text().trimmed();
  if (!text.isEmpty()) {
    bool number = false;
    const qlonglong value = text.toLongLong(&number);
    // A limit the field hides does not hold the dialog back: requests send no limit.
    if (!number && !answer.createsJoinRequest) return std::nullopt;
    // Clamping turns 150000 into 99999 and -5 into 0. Text too long for 64 bits fails to parse and
    // counts as no number, not as a large one. The 0 for unparsed text is reached only with
    // requests switched on.
    answer.memberLimit = number ? std::clamp<std::int64_t>(value, 0, kMaxLinkMembers) : 0;
  }
  const int days = expiry_->currentData().toInt();
  // Negative data exists only when the constructor added the link's own end, so the time goes back
  // unchanged to the second.
  if (days < 0) {
    answer.expirationDate = link_ ? link_->expirationDate : 0;
  } else if (days > 0) {
    // The clock gives milliseconds and the link wants seconds. The days count from the moment of
    // confirming, not of opening: at 1,700,000,000,000 ms, 7 days give 1,700,000,000 + 604,800 =
    // 1,700,604,800.
    answer.expirationDate = clock_.wallMs() / 1000 + days * kDay;
  }
  return answer;
}

QCoro::Task<std::optional<NewLinkAnswer>> showNewLinkDialog(const QWidget* context, InviteLinkPtr link,
                                                            const Clock& clock) {
  auto showing = showDialog<NewLinkAnswer>(context, new NewLinkDialog(context, std::move(link), clock));
  co_return co_await showing;
}

InviteLinksScreen::InviteLinksScreen(ProviderContainer& container, const QWidget* context, std::int64_t chatId,
                                     std::optional<std::int64_t> creator)
    : container_(container), account_(container.read(accountProvider)), chatId_(chatId), creator_(creator) {
  setObjectName(QStringLiteral("inviteLinks"));
  const Strings strings = stringsOf(context);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // An administrator's page is titled with that person's name, the own page with the general
  // title. Without an account the name cannot be looked up, so the general title serves there too.
  const QString title =
      creator_ && account_ ? QString::fromStdString(account_->userName(UserId(*creator_))) : strings.t(u"invite_links");
  column->addWidget(new AppBar(title, this));
  auto* body = new QWidget(this);
  stack_ = new QStackedLayout(body);
  progress_ = new BusySpinner(body);
  // The first widget added to a stacked layout is the current one, so the spinner shows until
  // rebuild() switches to the list.
  stack_->addWidget(progress_);
  list_ = new AdminRowList(account_, body);
  list_->setObjectName(QStringLiteral("link_rows"));
  stack_->addWidget(list_);
  column->addWidget(body, 1);
  list_->setOnTap([this](const AdminRow& row, int button) {
    // Row ids are positions in entries_, given by rebuild(). A negative id becomes a huge unsigned
    // number in the cast and is turned away by the same bounds check.
    const std::size_t at = static_cast<std::size_t>(row.id);
    if (at >= entries_.size()) return;
    // A copy, because rebuild() clears entries_ and a reference would dangle if the list were read
    // again meanwhile.
    const Entry entry = entries_[at];
    // The header of the revoked links has neither link nor administrator, so a tap on it with
    // another button value matches no branch and does nothing. The header above the administrators
    // is inert in the same way.
    if (entry.deleteAll && button == -2) {
      spawn(deleteAllRevoked(), "delete the revoked links");
    } else if (entry.link) {
      spawn(linkActions(entry.link), "link actions");
    } else if (entry.adminId != 0) {
      // The administrator's page reads the account as it is made: a tap while it starts again
      // does nothing.
      if (!readyAccountOf(container_)) return;
      if (Navigator* navigator = Navigator::of(this)) {
        spawn(navigator->push(new InviteLinksScreen(container_, this, chatId_, entry.adminId)),
              "an administrator's links");
      }
    }
  });

  // Links are created only from the own page, and only there are the other administrators counted;
  // on an administrator's page create_ stays null.
  if (!creator_) {
    create_ = new QToolButton(this);
    create_->setObjectName(QStringLiteral("create_link"));
    create_->setText(strings.t(u"create_link"));
    create_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    create_->setCursor(Qt::PointingHandCursor);
    create_->setMinimumHeight(52);
    setLook(create_, Look::OutlinedButton);
    followTheme(create_, [this](const Theme& theme) {
      // 48 pixels at a device ratio of 2 make a picture of 24 by 24 logical units, which is why
      // the glyph is drawn in a 24-unit square and stays sharp on dense screens.
      QPixmap picture(48, 48);
      picture.setDevicePixelRatio(2);
      picture.fill(Qt::transparent);
      QPainter p(&picture);
      paintGlyph(p, kAddLink, QRectF(0, 0, 24, 24), theme.scheme.primary);
      // The painter must let go of the pixmap before the icon takes a copy of it.
      p.end();
      create_->setIcon(QIcon(picture));
      create_->setIconSize(QSize(24, 24));
      create_->adjustSize();
    });
    connect(create_, &QToolButton::clicked, this, [this] { spawn(create(), "create a link"); });
    spawn(loadCounts(), "link counts");
  }
  spawn(load(), "invite links");
}

void InviteLinksScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), themeOf(this).scheme.surface);
}

// The button lies outside the column layout and is placed by hand, 16 from the right and bottom
// edges. In a 400 by 600 screen a button of 160 by 52 goes to (224, 532). raise() keeps it above
// the list, which fills the same area.
void InviteLinksScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (create_ == nullptr) return;
  create_->adjustSize();
  create_->move(width() - create_->width() - 16, height() - create_->height() - 16);
  create_->raise();
}

// The 0 stands for having no account; load() and deleteAllRevoked() return before asking in that
// case.
std::int64_t InviteLinksScreen::creatorId() const {
  return creator_ ? *creator_ : (account_ ? account_->myId().value() : 0);
}

QCoro::Task<void> InviteLinksScreen::load() {
  if (!account_) co_return;
  // The screen can be destroyed while a request is out, and the coroutine then resumes with a
  // dangling this. Hence the check of self after each wait and before any member is touched.
  QPointer<QWidget> self(this);
  std::vector<InviteLinkPtr> active;
  std::vector<InviteLinkPtr> revoked;
  try {
    auto activeReading = AdminActions::inviteLinks(*account_, chatId_, creatorId(), false);
    auto revokedReading = AdminActions::inviteLinks(*account_, chatId_, creatorId(), true);
    // The answers stay in locals until both have arrived. If either read fails, active_ and
    // revoked_ keep their earlier contents together, never one new and one old.
    active = co_await activeReading;
    revoked = co_await revokedReading;
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    if (!isStillShown(self)) co_return;
    const auto td = asTdFailure(failure);
    // Only failures TDLib reported are shown to the user; anything else is thrown on to whoever
    // awaits or spawned this.
    if (!td) std::rethrow_exception(failure);
    showToast(this, td->message);
    co_return;
  }
  if (!isStillShown(self)) co_return;
  active_ = std::move(active);
  revoked_ = std::move(revoked);
  // Tells loadCounts() that there are lists to draw. Whichever of the two reads ends last draws
  // the administrators: counts that come first wait in counts_ for this rebuild.
  loaded_ = true;
  rebuild();
}

QCoro::Task<void> InviteLinksScreen::loadCounts() {
  if (!account_) co_return;
  QPointer<QWidget> self(this);
  std::shared_ptr<const ChatInviteLinkCounts> counts;
  try {
    auto reading = account_->send(GetChatInviteLinkCounts(chatId_));
    counts = co_await reading;
  } catch (...) {
    // The other administrators' links are a convenience: the page works without them.
    co_return;
  }
  if (!counts || !isStillShown(self)) co_return;
  counts_.clear();
  // The account's own links are already listed one by one at the top, so its own count is left
  // out.
  const std::int64_t me = account_->myId().value();
  for (const auto& entry : counts->inviteLinkCounts) {
    if (entry && entry->userId != me) counts_.push_back(entry);
  }
  if (loaded_) rebuild();
}

// Needs an account, which both callers have checked. entries_ and rows must grow in step, as each
// id is the size of entries_ just before the push. With two active links and one other
// administrator, the links get 0 and 1, the header 2, the person 3, the revoked header 4 and the
// revoked links 5 onwards.
void InviteLinksScreen::rebuild() {
  const Strings strings = stringsOf(this);
  std::vector<AdminRow> rows;
  entries_.clear();
  const auto linkRow = [&](const InviteLinkPtr& link) {
    AdminRow row;
    row.id = static_cast<std::int64_t>(entries_.size());
    row.glyph = link->isRevoked ? kLinkOff : link->isPrimary ? kLink : kAddLink;
    row.glyphError = link->isRevoked;
    row.subtitleLines = 2;
    // A link without a name is titled with its address.
    row.title = QString::fromStdString(link->name.empty() ? link->inviteLink : link->name);
    row.subtitle = inviteLinkSubtitle(*link, strings, account_->clock());
    entries_.push_back({link, 0, false});
    rows.push_back(std::move(row));
  };
  for (const auto& link : active_) {
    if (link) linkRow(link);
  }
  if (!creator_ && !counts_.empty()) {
    AdminRow header;
    header.id = static_cast<std::int64_t>(entries_.size());
    header.header = true;
    header.title = strings.t(u"admin_links");
    // An empty entry holds the header's place; without it the ids of all later rows would point
    // one entry too far.
    entries_.push_back({});
    rows.push_back(std::move(header));
    for (const auto& count : counts_) {
      AdminRow row;
      row.id = static_cast<std::int64_t>(entries_.size());
      row.avatar = userAvatarData(account_->users.value(count->userId).get(), 40, true, this);
      row.title = QString::fromStdString(account_->userName(UserId(count->userId)));
      row.subtitle =
          strings.t(u"admin_links_count", {{QStringLiteral("n"), QString::number(count->inviteLinkCount)},
                                           {QStringLiteral("r"), QString::number(count->revokedInviteLinkCount)}});
      entries_.push_back({nullptr, count->userId, false});
      rows.push_back(std::move(row));
    }
  }
  if (!revoked_.empty()) {
    AdminRow header;
    header.id = static_cast<std::int64_t>(entries_.size());
    header.header = true;
    header.title = strings.t(u"revoked_links");
    header.action = strings.t(u"delete_all");
    entries_.push_back({nullptr, 0, true});
    rows.push_back(std::move(header));
    for (const auto& link : revoked_) {
      if (link) linkRow(link);
    }
  }
  list_->rows()->reset(std::move(rows));
  stack_->setCurrentWidget(list_);
}

QCoro::Task<void> InviteLinksScreen::linkActions(InviteLinkPtr link) {
  if (!link) co_return;
  QPointer<QWidget> self(this);
  const Strings strings = stringsOf(this);
  auto* sheet = new SheetColumn(QStringLiteral("link_actions"));
  // ownPage is true when no creator was given, so "replace" is not offered on an administrator's
  // page. The title and glyph chains below end in "delete" for a key they do not list.
  for (const QString& key : inviteLinkActionKeys(*link, !creator_)) {
    const char16_t* title = key == u"copy"      ? u"copy_link"
                            : key == u"share"   ? u"share"
                            : key == u"members" ? u"link_members"
                            : key == u"edit"    ? u"edit"
                            : key == u"replace" ? u"link_replace"
                            : key == u"revoke"  ? u"revoke_link"
                                                : u"delete";
    const MessageGlyph glyph = key == u"copy"      ? MessageGlyph::Copy
                               : key == u"share"   ? MessageGlyph::Share
                               : key == u"members" ? MessageGlyph::PersonSearch
                               : key == u"edit"    ? MessageGlyph::Edit
                               : key == u"replace" ? MessageGlyph::Refresh
                               : key == u"revoke"  ? MessageGlyph::Block
                                                   : MessageGlyph::Delete;
    SheetRow* row = sheet->addRow(glyph, strings.t(title), key);
    row->setObjectName(key);
    if (key == u"revoke") row->setInk(SheetRow::Ink::Error);
  }
  auto picking = showBottomSheet<QString>(this, sheet);
  const std::optional<QString> answer = co_await picking;
  if (!answer || !isStillShown(self)) co_return;
  auto acting = act(std::move(link), *answer);
  co_await acting;
}

// Each branch that runs to its end reaches the reload at the bottom, copying and sharing included.
// Cancelling a prompt, or a key not known here, returns before it.
QCoro::Task<void> InviteLinksScreen::act(InviteLinkPtr link, QString answer) {
  if (!account_ || !link) co_return;
  QPointer<QWidget> self(this);
  const Strings strings = stringsOf(this);
  const std::string text = link->inviteLink;
  if (answer == u"copy") {
    QApplication::clipboard()->setText(QString::fromStdString(text));
    showToast(this, strings.t(u"link_copied"));
  } else if (answer == u"share") {
    shareText(this, QString::fromStdString(text));
  } else if (answer == u"members") {
    auto showing = showInviteLinkMembers(this, account_, chatId_, link);
    co_await showing;
  } else if (answer == u"revoke") {
    // The lambdas given to guard capture by reference. That holds because text and the other
    // locals live in this coroutine's frame, which lasts until the awaited task is done.
    auto revoking = guard(this, [&] { return AdminActions::revokeInviteLink(*account_, chatId_, text); });
    co_await revoking;
  } else if (answer == u"delete") {
    auto deleting = guard(this, [&] { return AdminActions::deleteRevokedInviteLink(*account_, chatId_, text); });
    co_await deleting;
  } else if (answer == u"replace") {
    ConfirmOptions options;
    options.message = strings.t(u"link_replace_hint");
    options.destructive = true;
    auto asking = confirm(this, strings.t(u"link_replace"), options);
    if (!co_await asking || !isStillShown(self)) co_return;
    auto replacing = guard(this, [&] { return account_->send(ReplacePrimaryChatInviteLink(chatId_)); });
    // A link with a price can only have its name changed here, through its own request. This
    // branch has to stand before the general "edit", which would otherwise take it.
    co_await replacing;
  } else if (answer == u"edit" && link->subscriptionPricing) {
    PromptOptions options;
    options.initial = QString::fromStdString(link->name);
    auto asking = promptText(this, strings.t(u"link_name"), strings.t(u"edit"), options);
    const std::optional<QString> name = co_await asking;
    if (!name || !isStillShown(self)) co_return;
    const std::string trimmed = name->trimmed().toStdString();
    auto editing = guard(this, [&] { return account_->send(EditChatSubscriptionInviteLink(chatId_, text, trimmed)); });
    co_await editing;
  } else if (answer == u"edit") {
    // The row may be older than the link, so the dialog is filled from a fresh read. If that gives
    // nothing, or a null link, the row's own copy is used.
    auto fetching = guard(this, [&] { return account_->send(GetChatInviteLink(chatId_, text)); });
    const auto fetched = co_await fetching;
    if (!isStillShown(self)) co_return;
    InviteLinkPtr current = fetched && *fetched ? *fetched : link;
    auto asking = showNewLinkDialog(this, current, account_->clock());
    const std::optional<NewLinkAnswer> edited = co_await asking;
    if (!edited || !isStillShown(self)) co_return;
    const NewLinkAnswer a = *edited;
    // A limit typed before requests were switched on is still in the answer, so it is dropped
    // here: 50 with requests on is sent as 0.
    auto editing = guard(this, [&] {
      return account_->send(EditChatInviteLink(chatId_, text, a.name.toStdString(), a.expirationDate,
                                               a.createsJoinRequest ? 0 : a.memberLimit, a.createsJoinRequest));
    });
    co_await editing;
  } else {
    co_return;
  }
  if (!isStillShown(self)) co_return;
  auto reloading = load();
  co_await reloading;
}

QCoro::Task<void> InviteLinksScreen::create() {
  if (!account_) co_return;
  QPointer<QWidget> self(this);
  const Strings strings = stringsOf(this);
  const auto chat = account_->chats.value(chatId_);
  // Only channels offer the choice between a free and a paid link. For a group, or a chat not
  // found among the account's chats, the dialog opens at once, as it does after "free".
  if (chat && isChannel(*chat)) {
    auto* sheet = new SheetColumn(QStringLiteral("link_kind"));
    sheet->addRow(MessageGlyph::Link, strings.t(u"create_link"), QStringLiteral("free"))
        ->setObjectName(QStringLiteral("free"));
    SheetRow* paid = sheet->addRow(MessageGlyph::StarPaid, strings.t(u"subscription_link"), QStringLiteral("paid"));
    paid->setObjectName(QStringLiteral("paid"));
    paid->setSubtitle(strings.t(u"subscription_link_hint"));
    auto picking = showBottomSheet<QString>(this, sheet);
    const std::optional<QString> kind = co_await picking;
    if (!kind || !isStillShown(self)) co_return;
    if (*kind == u"paid") {
      auto creating = createSubscriptionLink();
      co_await creating;
      co_return;
    }
  }
  auto asking = showNewLinkDialog(this, nullptr, account_->clock());
  const std::optional<NewLinkAnswer> answered = co_await asking;
  if (!answered || !isStillShown(self)) co_return;
  const NewLinkAnswer a = *answered;
  auto creating = guard(this, [&] {
    return AdminActions::createInviteLink(*account_, chatId_, a.expirationDate, a.createsJoinRequest, a.memberLimit,
                                          a.name.toStdString());
  });
  co_await creating;
  if (!isStillShown(self)) co_return;
  auto reloading = load();
  co_await reloading;
}

QCoro::Task<void> InviteLinksScreen::createSubscriptionLink() {
  QPointer<QWidget> self(this);
  const Strings strings = stringsOf(this);
  auto naming = promptText(this, strings.t(u"link_name"), strings.t(u"subscription_link"));
  const std::optional<QString> name = co_await naming;
  if (!name || !isStillShown(self)) co_return;
  std::int64_t stars = 0;
  QString entered;
  // Asked again until the price is a whole number above 0 or the prompt is cancelled; the name
  // given stays.
  for (;;) {
    PromptOptions options;
    options.keyboard = KeyboardKind::Number;
    options.initial = entered;
    auto pricing = promptText(this, strings.t(u"subscription_price"), strings.t(u"subscription_link"), options);
    const std::optional<QString> price = co_await pricing;
    if (!price || !isStillShown(self)) co_return;
    bool number = false;
    // toLongLong yields 0 and a false flag for text such as "12.5" or a number beyond 64 bits, so
    // those are asked again like "0", with the entered text put back for correcting. "250" ends
    // the loop.
    stars = price->toLongLong(&number);
    if (number && stars > 0) break;
    entered = *price;
    showToast(this, strings.t(u"subscription_price_invalid"));
  }
  // This method can be called without going through create(), so it checks the account itself.
  if (!account_) co_return;
  const auto pricingValue = std::make_shared<const StarSubscriptionPricing>(kSubscriptionPeriod, stars);
  const std::string trimmed = name->trimmed().toStdString();
  auto creating =
      guard(this, [&] { return account_->send(CreateChatSubscriptionInviteLink(chatId_, trimmed, pricingValue)); });
  co_await creating;
  if (!isStillShown(self)) co_return;
  auto reloading = load();
  co_await reloading;
}

QCoro::Task<void> InviteLinksScreen::deleteAllRevoked() {
  if (!account_) co_return;
  QPointer<QWidget> self(this);
  const Strings strings = stringsOf(this);
  ConfirmOptions options;
  options.destructive = true;
  auto asking = confirm(this, strings.t(u"delete_all_revoked"), options);
  if (!co_await asking || !isStillShown(self)) co_return;
  // Deletes only the revoked links of the person whose page this is: the given creator, or the
  // account itself on the own page.
  const std::int64_t creator = creatorId();
  auto deleting = guard(this, [&] { return account_->send(DeleteAllRevokedChatInviteLinks(chatId_, creator)); });
  co_await deleting;
  if (!isStillShown(self)) co_return;
  auto reloading = load();
  co_await reloading;
}

QCoro::Task<void> showInviteLinkMembers(QWidget* context, std::shared_ptr<TelegramAccount> account, std::int64_t chatId,
                                        InviteLinkPtr link) {
  if (!account || !link) co_return;
  // The sheet belongs to a widget that may be gone when the members arrive, so from here on the
  // guarded pointer is used in place of context.
  QPointer<QWidget> view(context);
  const std::string text = link->inviteLink;
  auto reading = guard(context, [&] { return account->send(GetChatInviteLinkMembers(chatId, text, false, 100)); });
  const auto members = co_await reading;
  // Two layers are tested: guard may bring no result, and the result may be a null pointer. In
  // both cases no sheet opens.
  if (!members || !*members || !isStillShown(view)) co_return;
  const Strings strings = stringsOf(view);
  auto* sheet = new ScrollSheet(QStringLiteral("link_members_sheet"), 0.7);
  if ((*members)->members.empty()) {
    auto* empty = new Label(strings.t(u"nothing_here"), sheet);
    empty->setAlignment(Qt::AlignCenter);
    empty->setContentsMargins(24, 24, 24, 24);
    setInk(empty, Ink::Hint);
    sheet->addWidget(empty);
  } else {
    auto* list = new AdminRowList(account, sheet);
    list->setObjectName(QStringLiteral("link_member_rows"));
    std::vector<AdminRow> rows;
    AdminRow header;
    header.header = true;
    // The header takes TDLib's total, not the number of rows, so it can name more people than the
    // one page of up to 100 lists.
    header.title = strings.count(u"joined", (*members)->totalCount);
    rows.push_back(header);
    for (const auto& member : (*members)->members) {
      if (!member) continue;
      AdminRow row;
      // Here the id is the user's, not a position as on the links screen.
      row.id = member->userId;
      row.avatar = userAvatarData(account->users.value(member->userId).get(), 40, true, view);
      row.title = QString::fromStdString(account->userName(UserId(member->userId)));
      row.subtitle = formatChatTime(member->joinedChatDate, strings.languageCode(), account->clock());
      rows.push_back(std::move(row));
    }
    // 44 for the header and 64 for each member: three members give 44 + 192 = 236. The header is
    // always in rows, so size() - 1 cannot wrap below zero, and the sum must come before rows is
    // moved away.
    const int height = 44 + 64 * static_cast<int>(rows.size() - 1);
    list->rows()->reset(std::move(rows));
    list->setFixedHeight(height);
    // The list is given the height of all its rows, so it needs no bar of its own and the sheet
    // around it does the scrolling.
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sheet->addWidget(list);
  }
  auto showing = showBottomSheet<bool>(view, sheet);
  co_await showing;
}

}  // namespace norvel
