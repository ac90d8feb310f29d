/*
 * Manages the bot connected to a business account, on a settings page and in a bar over a chat.
 * The page keeps the bot last read in bot_: loadNow() fetches it and show() draws it, while the
 * switches build a changed copy and pass it to save(), which writes it and loads again. Connecting
 * takes the same path through save(); disconnecting deletes the bot and then loads. The bar holds
 * no account of its own: showChat() takes its state from the watched chat, and openMenu() passes
 * the chosen key to run(), which sends the request.
 */
#include "app/features/business_tools/business_bot_screen.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/business_tools/business_pages.h"
#include "app/features/business_tools/business_recipients.h"
#include "app/features/links/link_router.h"
#include "app/state/actions/business_actions.h"
#include "app/state/actions/link_actions.h"
#include "app/state/session/account_holders.h"
#include "app/widgets/avatar.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/load_state_view.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/sheet_option_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/tile_icon.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvel {

namespace {

constexpr int kAvatar = 40;

// The recipient switches in the order they are shown.
constexpr RecipientRow kBotRecipientRows[] = {
    {u"biz_bot_existing", &td_api::BusinessRecipients::selectExistingChats},
    {u"biz_bot_new", &td_api::BusinessRecipients::selectNewChats},
    {u"biz_bot_contacts", &td_api::BusinessRecipients::selectContacts},
    {u"biz_bot_non_contacts", &td_api::BusinessRecipients::selectNonContacts},
};

}  // namespace

// What a newly connected bot may do: reply, read messages and delete the messages it sent. Other
// rights keep the type's defaults. A fresh object is made per call, and connectBot() sends it with
// the first save.
std::shared_ptr<const td_api::BusinessBotRights> newBotRights() {
  auto rights = std::make_shared<td_api::BusinessBotRights>();
  rights->canReply = true;
  rights->canReadMessages = true;
  rights->canDeleteSentMessages = true;
  return rights;
}

// Returns a changed copy and leaves `rights` alone, since it belongs to the bot_ still on display.
std::shared_ptr<const td_api::BusinessBotRights> withCanReply(const td_api::BusinessBotRights& rights, bool canReply) {
  // Through the JSON form, so rights this program does not name survive as well.
  td_api::Json json = rights.toJson();
  json["can_reply"] = canReply;
  std::shared_ptr<const td_api::BusinessBotRights> changed = td_api::BusinessBotRights::fromJson(json);
  // If the JSON cannot be read back, the result is an unchanged copy, so callers never get null.
  return changed ? changed : std::make_shared<td_api::BusinessBotRights>(rights);
}

// Creates the rows for both states up front, connected and not connected, and hides their groups
// until the first read is done. Until then the loading view and the hint are what the page shows.
BusinessBotScreen::BusinessBotScreen(ProviderContainer& container, const QWidget* context)
    : SettingsPage(u"biz_chatbots", context),
      container_(container),
      strings_(stringsOf(context)),
      account_(readyAccount(container)) {
  setObjectName(QStringLiteral("business_tools.bot"));
  auto* loading = new LoadStateView(context);
  loading->showLoading();
  loading_ = loading;
  appendToPage(body(), loading_);
  appendToPage(body(), new GroupHint(strings_, u"biz_chatbots_hint"));

  connect_ = new SettingsRow(strings_, u"biz_bot_connect", nullptr, SettingsRow::Trailing::None);
  connect_->setObjectName(QStringLiteral("biz_bot_connect"));
  connect_->setLeadingWidget(new TileIcon(business_glyph::robot, tile_colour::blue()));
  connect_->setHandler([this] { spawn(connectBot(), "connect business bot"); });
  connectGroup_ = new SettingsGroup(QString(), {connect_});
  appendToPage(body(), connectGroup_);

  botRow_ = new SettingsRow(QString(), strings_.t(u"biz_bot_connected"), SettingsRow::Trailing::None);
  botRow_->setObjectName(QStringLiteral("bot"));
  botRow_->setTitleElided(true);
  botGroup_ = new SettingsGroup(QString(), {botRow_});
  appendToPage(body(), botGroup_);

  std::vector<QWidget*> chats;
  for (std::size_t i = 0; i < std::size(kBotRecipientRows); ++i) {
    const RecipientRow& shown = kBotRecipientRows[i];
    auto* row = new SettingsRow(strings_, shown.key, nullptr, SettingsRow::Trailing::Switch);
    row->setObjectName(QString::fromUtf16(shown.key));
    // The handler reads bot_ when tapped, not when built, so it works on the latest state. It does
    // nothing while no bot, or no recipients, are known.
    row->setHandler([this, flag = shown.flag] {
      if (!bot_ || !bot_->recipients) return;
      const bool value = !((*bot_->recipients).*flag);
      // The request carries the whole connection, so the bot's id and rights are passed along
      // unchanged beside the one flipped flag.
      spawn(save(std::make_shared<td_api::BusinessConnectedBot>(
                bot_->botUserId, withRecipientFlag(*bot_->recipients, flag, value), bot_->rights)),
            "business bot chats");
    });
    recipientRows_[i] = row;
    chats.push_back(row);
  }
  canReply_ = new SettingsRow(strings_, u"biz_bot_can_reply", nullptr, SettingsRow::Trailing::Switch);
  canReply_->setObjectName(QStringLiteral("biz_bot_can_reply"));
  // Same path as the chat switches, but here the recipients are carried over and one right is
  // flipped. Without known rights there is nothing to copy, so the tap is ignored.
  canReply_->setHandler([this] {
    if (!bot_ || !bot_->rights) return;
    spawn(save(std::make_shared<td_api::BusinessConnectedBot>(bot_->botUserId, bot_->recipients,
                                                              withCanReply(*bot_->rights, !bot_->rights->canReply))),
          "business bot reply");
  });
  chats.push_back(canReply_);
  chatsGroup_ = new SettingsGroup(strings_, u"biz_bot_chats", std::move(chats));
  appendToPage(body(), chatsGroup_);

  confirm_ = new SettingsRow(strings_, u"biz_bot_confirm", u"biz_bot_confirm_hint", SettingsRow::Trailing::None);
  confirm_->setObjectName(QStringLiteral("biz_bot_confirm"));
  confirm_->setHandler([this] { spawn(confirmBot(), "confirm business bot"); });
  disconnect_ = new SettingsRow(strings_, u"biz_bot_disconnect", nullptr, SettingsRow::Trailing::None);
  disconnect_->setObjectName(QStringLiteral("biz_bot_disconnect"));
  disconnect_->setTitleTone(SettingsRow::Tone::Error);
  disconnect_->setHandler([this] { spawn(disconnectBot(), "disconnect business bot"); });
  actionsGroup_ = new SettingsGroup(QString(), {confirm_, disconnect_});
  appendToPage(body(), actionsGroup_);

  // Hidden until the read ends, so the page does not offer to connect a bot before it knows
  // whether there is one.
  connectGroup_->hide();
  botGroup_->hide();
  chatsGroup_->hide();
  actionsGroup_->hide();
  load();
}

// Starts a read without waiting for it; used at the start and after a change has been sent.
void BusinessBotScreen::load() { spawn(loadNow(), "business bot"); }

QCoro::Task<void> BusinessBotScreen::loadNow() {
  if (!account_) co_return;
  QPointer<QWidget> self(this);
  // A local copy of the shared pointer keeps the account alive across the wait, even if the page
  // is destroyed meanwhile.
  const std::shared_ptr<TelegramAccount> account = account_;
  std::shared_ptr<const td_api::BusinessConnectedBot> bot;
  // After a TdException `bot` stays null and show() offers the connect row; codes other than 404
  // are logged as well.
  try {
    auto reading = BusinessActions::connectedBot(*account);
    bot = co_await reading;
  } catch (const TdException& error) {
    // 404 is how the network says no bot is connected.
    if (error.code() != 404) debugLog("connected bot unavailable: " + error.toString());
  }
  // Nothing of the page may be touched before this check, as it may have been closed during the
  // wait.
  if (!isStillShown(self)) co_return;
  bot_ = std::move(bot);
  loaded_ = true;
  show();
}

// Draws bot_ and switches between two layouts: the connect row alone, or the bot with its chats
// and actions. It can be called again at any time after the constructor, for instance to redraw
// after a failed save.
void BusinessBotScreen::show() {
  loading_->hide();
  const bool has = bot_ != nullptr;
  connectGroup_->setVisible(!has);
  botGroup_->setVisible(has);
  chatsGroup_->setVisible(has);
  actionsGroup_->setVisible(has);
  if (!has) return;
  botRow_->setTitle(account_ ? QString::fromStdString(account_->userName(UserId(bot_->botUserId))) : QString());
  auto* avatar = qobject_cast<QWidget*>(botRow_->leadingWidget());
  // The avatar carries its user id in the "user" property. It is rebuilt only for another bot, so
  // a reload after flipping a switch keeps the widget. On the first call there is no avatar to
  // compare and one is made.
  if (avatar == nullptr || avatar->property("user").toLongLong() != bot_->botUserId) {
    auto* fresh = new UserAvatar(container_, bot_->botUserId, kAvatar, false);
    fresh->setProperty("user", QVariant::fromValue<qlonglong>(bot_->botUserId));
    botRow_->setLeadingWidget(fresh);
  }
  for (std::size_t i = 0; i < std::size(kBotRecipientRows); ++i) {
    // Missing recipients show as off instead of being dereferenced.
    recipientRows_[i]->setOn(bot_->recipients && (*bot_->recipients).*kBotRecipientRows[i].flag);
  }
  canReply_->setOn(bot_->rights && bot_->rights->canReply);
}

// `bot` is taken by value and lives in the coroutine's frame, so the lambda's reference to it
// stays valid while the request is awaited. On success the page reads the bot again; on failure
// bot_ is unchanged and show() draws the old state.
QCoro::Task<void> BusinessBotScreen::save(std::shared_ptr<const td_api::BusinessConnectedBot> bot) {
  if (!account_) co_return;
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  auto saving = guard(this, [&] { return BusinessActions::setConnectedBot(*account, bot); });
  const auto saved = co_await saving;
  if (!isStillShown(self)) co_return;
  // A switch moves only with what the network reads back; after a failure it stays.
  if (saved) {
    load();
  } else {
    show();
  }
}

// Asks for a username, finds its chat, checks that it belongs to a bot and saves the connection.
// Each wait is followed by a check that the page is still shown.
QCoro::Task<void> BusinessBotScreen::connectBot() {
  if (!account_) co_return;
  QPointer<QWidget> self(this);
  auto asking = promptText(this, QStringLiteral("@username"), strings_.t(u"biz_bot_connect"));
  const std::optional<QString> answer = co_await asking;
  QString username = answer ? answer->trimmed() : QString();
  // Removes the first "@" wherever it stands: " @shopbot " is trimmed to "@shopbot" and becomes
  // "shopbot". A dismissed prompt and a lone "@" both end as the empty text and stop below.
  if (const int at = username.indexOf(QLatin1Char('@')); at >= 0) username.remove(at, 1);
  if (username.isEmpty() || !isStillShown(self)) co_return;
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::string name = username.toStdString();
  auto finding = guard(this, [&] { return LinkActions::publicChat(*account, name); });
  const auto chat = co_await finding;
  // There are two levels to check: the outer value is empty when guard() caught a failure, the
  // inner one when there is no chat.
  if (!chat || !*chat || !isStillShown(self)) co_return;
  const auto user = account->privateUser(**chat);
  // A username can also belong to a person, a group or a channel; whatever is not a bot's private
  // chat ends in the toast.
  if (!user || !user->type || user->type->getId() != td_api::UserTypeBot::ID) {
    showToast(this, strings_.t(u"biz_bot_not_bot"));
    co_return;
  }
  // The flags stand in the order existing chats, new chats, contacts, non-contacts, exclude
  // selected. The bot therefore starts with existing and new chats on and the rest off, and no
  // chats listed by id.
  auto recipients = std::make_shared<td_api::BusinessRecipients>(
      std::vector<std::int64_t>{}, std::vector<std::int64_t>{}, true, true, false, false, false);
  auto saving = save(std::make_shared<td_api::BusinessConnectedBot>(user->id, recipients, newBotRights()));
  co_await saving;
}

QCoro::Task<void> BusinessBotScreen::confirmBot() {
  if (!account_ || !bot_) co_return;
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  // Copied before the wait, because a reload may replace bot_ while the request runs.
  const std::int64_t id = bot_->botUserId;
  auto confirming = guard(this, [&] { return BusinessActions::confirmConnectedBot(*account, id); });
  const auto done = co_await confirming;
  // `done` is empty after a failure, so the toast appears only on success. The bot itself is not
  // read again here.
  if (done && isStillShown(self)) showToast(this, strings_.t(u"done"));
}

QCoro::Task<void> BusinessBotScreen::disconnectBot() {
  if (!account_ || !bot_) co_return;
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  // Taken before the dialog, so the bot that is deleted is the one named in the question, even if
  // bot_ changes while it is open.
  const std::int64_t id = bot_->botUserId;
  auto asking = confirm(this, QString::fromStdString(account->userName(UserId(id))),
                        {.message = strings_.t(u"biz_bot_disconnect_confirm"),
                         .confirmLabel = strings_.t(u"biz_bot_disconnect"),
                         .destructive = true});
  const bool sure = co_await asking;
  if (!sure || !isStillShown(self)) co_return;
  auto removing = guard(this, [&] { return BusinessActions::deleteConnectedBot(*account, id); });
  co_await removing;
  // Reads again whether or not the deletion worked, so the page shows what the server holds.
  if (isStillShown(self)) load();
}

// ---- the bar over a managed chat ----------------------------------------------------------

BusinessBotBar::BusinessBotBar(ProviderContainer& container, std::int64_t chatId, QWidget* parent)
    : QWidget(parent), container_(container), chatId_(chatId) {
  setObjectName(QStringLiteral("business_bot_bar"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 6, 4, 6);
  row->setSpacing(10);
  // A fixed box around the avatar lets showChat() swap the picture without disturbing the row's
  // layout.
  avatarBox_ = new QWidget(this);
  avatarBox_->setFixedSize(32, 32);
  auto* avatarLayout = new QVBoxLayout(avatarBox_);
  avatarLayout->setContentsMargins(0, 0, 0, 0);
  row->addWidget(avatarBox_);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  name_ = new Label(this);
  name_->setObjectName(QStringLiteral("name"));
  name_->setTextFormat(Qt::PlainText);
  name_->setFont(themeOf(parent).font(14, 600));
  name_->setMinimumWidth(1);
  // The ignored size hint lets a long name shrink with the bar instead of forcing it wider;
  // elideName() then cuts the text to fit.
  name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setInk(name_, Ink::Text);
  status_ = new Label(this);
  status_->setObjectName(QStringLiteral("status"));
  status_->setFont(themeOf(parent).font(12.5));
  status_->setMinimumWidth(1);
  status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setInk(status_, Ink::Hint);
  texts->addWidget(name_);
  texts->addWidget(status_);
  row->addLayout(texts, 1);
  menu_ = new QToolButton(this);
  menu_->setObjectName(QStringLiteral("menu"));
  menu_->setAutoRaise(true);
  menu_->setCursor(Qt::PointingHandCursor);
  menu_->setText(iconText(business_glyph::more));
  menu_->setFont(iconFont(22));
  row->addWidget(menu_);
  QObject::connect(menu_, &QToolButton::clicked, this, [this] { spawn(openMenu(), "business bot bar menu"); });
  // Hidden before the watch is set up, so a callback that runs at once can still show the bar.
  hide();
  new ViewWatch(this, container_, [this](ViewWatch& w) { showChat(w.watch(chatProvider(chatId_))); });
}

// The bar's state comes from here alone. A chat that is null or has no manage bar hides the widget
// and clears bar_, which makes the menu and run() do nothing.
void BusinessBotBar::showChat(const std::shared_ptr<const td_api::Chat>& chat) {
  bar_ = chat ? chat->businessBotManageBar : nullptr;
  setVisible(bar_ != nullptr);
  if (!bar_) return;
  const Strings strings = stringsOf(this);
  // The avatar is replaced only when the bot changes, not on every update of the chat.
  if (shownBot_ != bar_->botUserId) {
    shownBot_ = bar_->botUserId;
    for (QWidget* old : avatarBox_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) old->deleteLater();
    avatarBox_->layout()->addWidget(new UserAvatar(container_, shownBot_, 32, false, avatarBox_));
  }
  std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  const QString name = account ? QString::fromStdString(account->userName(UserId(bar_->botUserId))) : QString();
  // The full name is kept apart because the label may hold a shortened one; the tooltip shows it
  // whole.
  fullName_ = name;
  elideName();
  name_->setToolTip(plainToolTip(name));
  status_->setText(statusText());
  menu_->setToolTip(plainToolTip(strings.t(u"manage")));
}

// A pause outranks the reply right: a paused bot that may reply reads as paused, not as replying.
QString BusinessBotBar::statusText() const {
  if (!bar_) return {};
  const Strings strings = stringsOf(this);
  if (bar_->isBotPaused) return strings.t(u"biz_bot_paused");
  return strings.t(bar_->canBotReply ? u"biz_bot_replying" : u"biz_bot_reading");
}

// These keys must match the options that openMenu() adds and the ones run() understands. "manage"
// is listed only when there is an address to open.
QStringList BusinessBotBar::menuKeys() const {
  if (!bar_) return {};
  QStringList keys{QStringLiteral("pause"), QStringLiteral("remove")};
  if (!bar_->manageUrl.empty()) keys.append(QStringLiteral("manage"));
  return keys;
}

// Cuts from fullName_, not from the label's text, so a wider bar brings hidden letters back. The
// width is at least 1, for a label not laid out yet.
void BusinessBotBar::elideName() {
  name_->setText(name_->fontMetrics().elidedText(fullName_, Qt::ElideRight, std::max(1, name_->width())));
}

// The delayed call has the bar as its context, so it is dropped if the bar is destroyed first.
void BusinessBotBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The label has its width only once the row is laid out.
  QTimer::singleShot(0, this, [this] { elideName(); });
}

void BusinessBotBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const Theme& theme = themeOf(this);
  p.fillRect(rect(), theme.raised);
  // A one-pixel line along the bottom edge, drawn after the background, which would otherwise
  // cover it.
  p.fillRect(QRect(0, height() - 1, width(), 1), theme.outline);
}

QCoro::Task<void> BusinessBotBar::openMenu() {
  if (!bar_) co_return;
  QPointer<QWidget> self(this);
  const Strings strings = stringsOf(this);
  namespace g = business_glyph;
  auto* sheet = new SheetOptions(QStringLiteral("bot_bar_sheet"));
  sheet->add(g::bedtime, strings.t(bar_->isBotPaused ? u"biz_bot_resume" : u"biz_bot_pause"), QStringLiteral("pause"));
  sheet->add(g::remove, strings.t(u"biz_bot_remove_chat"), QStringLiteral("remove"), true);
  if (!bar_->manageUrl.empty()) sheet->add(g::robot, strings.t(u"manage"), QStringLiteral("manage"));
  auto showing = showBottomSheet<QString>(this, sheet);
  const std::optional<QString> chosen = co_await showing;
  // Closing the sheet without a choice gives no value. The bar may also have gone while the sheet
  // was open.
  if (!chosen || !isStillShown(self)) co_return;
  auto running = run(*chosen);
  co_await running;
}

QCoro::Task<void> BusinessBotBar::run(QString key) {
  // Local copies, since showChat() may replace bar_ while a request is awaited. The state is read
  // at this point, after the sheet has closed.
  const std::shared_ptr<const td_api::BusinessBotManageBar> bar = bar_;
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!bar || !account) co_return;
  const std::int64_t chatId = chatId_;
  if (key == QLatin1String("pause")) {
    const bool paused = !bar->isBotPaused;
    auto toggling = guard(this, [&] { return BusinessActions::setBotPausedInChat(*account, chatId, paused); });
    // Nothing is redrawn after the request; the status text changes when showChat() receives the
    // updated chat.
    co_await toggling;
  } else if (key == QLatin1String("remove")) {
    auto removing = guard(this, [&] { return BusinessActions::removeBotFromChat(*account, chatId); });
    co_await removing;
  } else if (key == QLatin1String("manage") && !bar->manageUrl.empty()) {
    auto opening = openLink(this, QString::fromStdString(bar->manageUrl));
    co_await opening;
  }
}

}  // namespace norvel
