/*
 * Shows the profile page of one chat, be it a person, bot, group or channel. The constructor
 * builds the rows and buttons once, nearly all hidden, and registers them under string keys; it
 * ends with a watch on the account, the chat and the chat's details. The watch stores what it
 * reads in members and calls refresh(), which decides from them what is shown and with which text.
 * Click handlers read the same members when clicked, and the coroutines copy what they need before
 * they wait, because the watch may replace those members meanwhile.
 */
#include "app/features/profile/chat_info_screen.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/formatters/date_patterns.h"
#include "app/core/formatters/message_formatters.h"
#include "app/core/network_links.h"
#include "app/core/tdlib/phone_number_info.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/chat/call_options.h"
#include "app/features/chat/report_chat.h"
#include "app/features/media/photo_viewer.h"
#include "app/features/profile/personal_channel.h"
#include "app/features/profile/profile_actions.h"
#include "app/features/profile/profile_list_view.h"
#include "app/features/profile/profile_media.h"
#include "app/features/profile/profile_members.h"
#include "app/features/profile/profile_tiles.h"
#include "app/features/profile/shared_media_section.h"
#include "app/features/profile/user_profile_extras.h"
#include "app/features/services/network_lookups.h"
#include "app/features/webapp/bot_extras.h"
#include "app/routes/profile.h"
#include "app/state/actions/admin_actions.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/actions/privacy_actions.h"
#include "app/state/actions/text_conversion.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/avatar.h"
#include "app/widgets/brand_views.h"
#include "app/widgets/destinations.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvel {

namespace {

// Used both when the avatar is made and when refresh() gives it new data, so the two always agree
// on the size.
constexpr double kAvatarSize = 116;
constexpr double kRingWidth = 2.5;
// Equals 2147483647, the largest signed 32-bit number. toggleMute() passes it as the mute time,
// and 0 to unmute.
constexpr std::int64_t kMuteForever = 0x7FFFFFFF;
// The limit of the one member request made for a supergroup. A group of 5000 therefore gives at
// most 200 entries here, while a basic group's members come whole with its full information.
constexpr std::int64_t kRecentMembers = 200;

bool isBotUser(const td_api::User* user) { return user && isBot(*user); }

// Collects what the page needs beyond the chat itself, by one of three paths: private user,
// supergroup or channel, basic group. Fields a path does not set keep their defaults, so a group
// has no birthdate and a user has no members. An unknown chat gives empty details instead of an
// error. Apart from the member list, a failed request leaves through the exception and ends up as
// the provider's error.
QCoro::Task<ProfileDetails> fetchDetails(std::shared_ptr<TelegramAccount> account, std::int64_t chatId) {
  auto reading = account->getChat(ChatId(chatId));
  const std::shared_ptr<const td_api::Chat> chat = co_await reading;
  ProfileDetails details;
  if (!chat) co_return details;
  if (const auto user = account->privateUser(*chat)) {
    auto asking = ChatActions::userFullInfo(*account, user->id);
    const auto full = co_await asking;
    details.fullInfo = full;
    if (full) {
      details.personalChatId = ChatId(full->personalChatId);
      details.paidMessageStars = full->incomingPaidMessageStarCount;
      details.note = full->note;
      // The user's own bio goes first; a missing or empty one falls back to the bot description. A
      // person without a bio has neither, and the about text stays empty, which hides its row.
      if (full->bio && !full->bio->text.empty()) {
        details.about = QString::fromStdString(full->bio->text);
      } else if (full->botInfo) {
        details.about = QString::fromStdString(full->botInfo->description);
      }
      details.birthdate = full->birthdate;
      details.commonGroupCount = full->groupInCommonCount;
    }
  } else if (const auto supergroup = account->supergroupOf(*chat)) {
    const std::int64_t id = supergroup->id;
    auto asking = AdminActions::supergroupInfo(*account, id);
    const auto full = co_await asking;
    if (full) {
      details.about = QString::fromStdString(full->description);
      if (full->inviteLink) details.inviteLink = QString::fromStdString(full->inviteLink->inviteLink);
      // Members are asked for only where TDLib allows it and the supergroup is not a channel. The
      // request has its own try block because a refusal here must not cost the description and
      // invite link already read; the page then just has no member section.
      if (full->canGetMembers && !supergroup->isChannel) {
        try {
          auto listing = AdminActions::supergroupMembers(*account, id, "", "", 0, kRecentMembers);
          const auto members = co_await listing;
          if (members) details.members = members->members;
        } catch (const TdException& error) {
          debugLog(std::string("members failed: ") + error.what());
        }
      }
    }
  } else if (const auto group = account->basicGroupOf(*chat)) {
    auto asking = AdminActions::basicGroupInfo(*account, group->id);
    const auto full = co_await asking;
    if (full) {
      details.about = QString::fromStdString(full->description);
      if (full->inviteLink) details.inviteLink = QString::fromStdString(full->inviteLink->inviteLink);
      details.members = full->members;
    }
  }
  co_return details;
}

// A large button of the header: its label is one line, made smaller until it fits the width
// the row gives every button alike.
class ActionTile final : public QToolButton {
 public:
  // The ignored horizontal size hint keeps a long label from claiming more width than its
  // neighbours. The row's layout shares the width evenly, and fit() adapts the text to the share.
  explicit ActionTile(QWidget* parent) : QToolButton(parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  }
  void setLabel(const QString& text) {
    // New text does not by itself resize the button, so the fit is done here as well as in
    // resizeEvent().
    setText(text);
    fit();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QToolButton::resizeEvent(event);
    fit();
  }

 private:
  void fit() {
    // Starts again from the theme's font at each call, not from the button's current one, so that
    // a label shrunk in a narrow window grows back when the window widens.
    QFont label = themeOf(this).font(themeOf(this).typography.bodyMedium);
    // The style keeps a margin on each side of the label.
    const int room = width() - 28;
    // A QFont has either a point size or a pixel size, and the unset one reads as -1. The size has
    // to be read and written in the unit the theme used.
    const bool pixels = label.pointSizeF() <= 0;
    double size = pixels ? label.pixelSize() : label.pointSizeF();
    // A button 100 wide leaves 72 for the text, and the size drops by 0.5 until the text fits or 7
    // is reached. Pixel sizes are whole numbers, so 14.5 is set as 14 and every second step
    // changes nothing. The lower bound also ends the loop when the button has no width yet and the
    // room is negative.
    while (size > 7 && QFontMetrics(label).horizontalAdvance(text()) > room) {
      size -= 0.5;
      if (pixels) {
        label.setPixelSize(static_cast<int>(size));
      } else {
        label.setPointSizeF(size);
      }
    }
    setFont(label);
  }
};

// The network's answer for a username that is an ordinary one, not a collectible item.
bool isNotCollectible(const TdException& error) {
  // Looks for the word anywhere in the message and in either case, so every error that mentions it
  // counts as the ordinary answer.
  return QString::fromStdString(error.message()).contains(QLatin1String("COLLECTIBLE"), Qt::CaseInsensitive);
}

// Free messages for the user, then the details again once TDLib allowed them.
QCoro::Task<void> allowFreeAndReload(QWidget* screen, ProviderContainer& container,
                                     std::shared_ptr<TelegramAccount> account, std::int64_t userId, ChatId chatId);

}  // namespace

const Family<ChatId, AsyncProvider<ProfileDetails>> profileDetailsProvider(
    "profileDetailsProvider",
    [](const ChatId& chatId) {
      // This lambda is not a coroutine itself: it passes the account and the id by value to
      // fetchDetails(), whose frame keeps its own copies. With a co_await in here, the captured
      // chatId would be read from the lambda object after a suspension, and that object would have
      // to live that long. Watching the account makes the details follow a change of account.
      return [chatId](Ref ref) -> QCoro::Task<ProfileDetails> {
        const std::shared_ptr<TelegramAccount> account = ref.watch(accountProvider);
        return fetchDetails(account, chatId.value());
      };
    },
    {.autoDispose = true});

// Gives the date in the language's own order, followed by the age when the year is known. The
// caller passes today's date, so the age depends on the caller's clock and not on the system's.
QString birthdayText(const td_api::Birthdate& birthdate, const Strings& strings, QDate today) {
  const int month = static_cast<int>(birthdate.month);
  const int day = static_cast<int>(birthdate.day);
  // Noon of the day, so that no time zone moves the date shown.
  const auto secondsOf = [](QDate date) { return QDateTime(date, QTime(12, 0)).toSecsSinceEpoch(); };
  // A year below 1 means that the user gave none. The year 2000 only fills the gap and is not
  // shown; being a leap year, it keeps 29 February a valid date.
  if (birthdate.year < 1)
    return formatLocalSkeleton(secondsOf(QDate(2000, month, day)), strings.languageCode(), u"MMMd");
  const int year = static_cast<int>(birthdate.year);
  int age = today.year() - year;
  const bool cameThisYear = month < today.month() || (month == today.month() && today.day() >= day);
  // The difference of years is one too high until the birthday has come. Born 15 June 1990, on 14
  // June 2024: 2024 - 1990 = 34, the month is equal but 14 >= 15 is false, so the age is 33. A day
  // later it is 34.
  if (!cameThisYear) --age;
  return formatLocalSkeleton(secondsOf(QDate(year, month, day)), strings.languageCode(), u"yMMMd") +
         QStringLiteral(" (") + strings.t(u"years_old", {{QStringLiteral("n"), QString::number(age)}}) +
         QStringLiteral(")");
}

// The order of the addRow() and addTile() calls is the order on the page and in shownRows(). The
// watch has to come last, since its callback uses the rows, tiles and sections made before it.
ChatInfoScreen::ChatInfoScreen(ProviderContainer& container, const QWidget* context, ChatId chatId)
    : SettingsPage(PageTitle(), context), container_(container), chatId_(chatId) {
  setObjectName(QStringLiteral("norvel.chatInfo"));
  const Strings strings = stringsOf(context);
  const Theme& theme = themeOf(context);

  loading_ = loadingPane();
  body()->addWidget(loading_, 1);

  content_ = new QWidget;
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 24);
  column->setSpacing(8);
  Avatar::Data data;
  data.seed = chatId.value();
  data.size = kAvatarSize;
  avatar_ = new Avatar(container_, data);
  auto* ring = new GoldRing(avatar_, kRingWidth, content_);
  ring->setObjectName(QStringLiteral("avatar"));
  new TapFilter(ring, [this] { openAvatar(); });
  column->addWidget(ring, 0, Qt::AlignHCenter);

  edit_ = new QToolButton(appBar());
  edit_->setObjectName(QStringLiteral("edit"));
  edit_->setAutoRaise(true);
  edit_->setIconSize(QSize(24, 24));
  edit_->setFixedSize(40, 40);
  edit_->setToolTip(plainToolTip(strings.t(u"edit")));
  // Stays hidden until refresh() has a chat and knows whether the account may edit it.
  edit_->setVisible(false);
  connect(edit_, &QToolButton::clicked, this, [this] {
    openRoute(routes::profile::EditChat{chatId_});
  });
  appBar()->addAction(edit_);
  title_ = new Label(content_);
  title_->setObjectName(QStringLiteral("title"));
  title_->setTextFormat(Qt::PlainText);
  title_->setAlignment(Qt::AlignHCenter);
  title_->setWordWrap(true);
  title_->setFont(theme.font(24, 700));
  setInk(title_, Ink::Title);
  // Two lines at most: long titles are cut with an ellipsis in refresh().
  title_->setMaximumHeight(2 * QFontMetrics(title_->font()).lineSpacing() + 2);
  column->addWidget(title_);
  subtitle_ = new Label(content_);
  subtitle_->setObjectName(QStringLiteral("subtitle"));
  subtitle_->setTextFormat(Qt::PlainText);
  subtitle_->setAlignment(Qt::AlignHCenter);
  subtitle_->setFont(theme.font(15));
  setInk(subtitle_, Ink::Hint);
  column->addWidget(subtitle_);

  actionRow_ = new QWidget(content_);
  auto* actionLayout = new QHBoxLayout(actionRow_);
  actionLayout->setContentsMargins(12, 8, 12, 8);
  actionLayout->setSpacing(8);
  column->addWidget(actionRow_);
  // This button only closes the page; it does not open a chat itself.
  addAction(QStringLiteral("message"), [this] { Navigator::close(this, true); });
  addAction(QStringLiteral("mute"), [this] { spawn(toggleMute(), "profile mute"); });
  // The handlers read user_ at the click, not when they are made: it is null until the first
  // refresh with a chat, and for groups and channels.
  addAction(QStringLiteral("call"), [this] {
    if (user_) spawn(showCallOptions(this, user_), "profile call");
  });
  addAction(QStringLiteral("video"), [this] {
    if (user_) spawn(startTelegramCall(this, UserId(user_->id), true), "profile video call");
  });
  addAction(QStringLiteral("leave"), [this] { spawn(leave(), "profile leave"); });

  info_ = new SettingsGroup(QString(), {});
  column->addWidget(info_);
  // A click drops the failed details, so that the provider loads them again. The watch then brings
  // the result back to this row.
  addRow(info_, QStringLiteral("details_error"), [this] { container_.invalidate(profileDetailsProvider(chatId_)); });
  // The copied text is the row's title at the time of the click. refresh() puts the value in the
  // title and its caption in the subtitle, so swapping the two there would make this copy the
  // caption.
  auto copyRow = [this](const QString& key) {
    addRow(info_, key, [this, key] {
      SettingsRow* shown = row(key);
      if (!shown) return;
      QString text = shown->title();
      if (key == QStringLiteral("username") && chat_) {
        if (const auto name = account_->usernameOf(*chat_))
          text = publicLinkOf(QString::fromStdString(*name)).toString();
      }
      QApplication::clipboard()->setText(text);
      showToast(this, stringsOf(this).t(u"copied"));
    });
  };
  copyRow(QStringLiteral("mobile"));
  copyRow(QStringLiteral("about"));
  addRow(info_, QStringLiteral("username"), [this] { spawn(openUsername(), "profile username"); });
  // With no handler given, addRow() sets none, and a click on the birthday does nothing.
  addRow(info_, QStringLiteral("birthday"), nullptr);
  copyRow(QStringLiteral("invite_link"));
  // A hold copies what the row stands for; a link is offered for sharing as well.
  for (const char* key : {"mobile", "about", "username", "invite_link"}) {
    const QString name = QString::fromLatin1(key);
    const bool link = name == QStringLiteral("username") || name == QStringLiteral("invite_link");
    // The rows have to exist by now, as row() is asked for them here. The text itself is read
    // later, when the hold happens.
    installCopyHold(
        row(name),
        [this, name] {
          const SettingsRow* shown = row(name);
          // A hidden row keeps its last title, because refresh() stops before changing the text of
          // a row it hides. Without this test a hold could yield a value that no longer applies.
          if (shown == nullptr || shown->isHidden()) return QString();
          if (name == QStringLiteral("username")) {
            const auto username = chat_ && account_ ? account_->usernameOf(*chat_) : std::nullopt;
            // The row shows the name with an "@", but what a hold gives is the public link.
            return username ? publicLinkOf(QString::fromStdString(*username)).toString() : QString();
          }
          return shown->title();
        },
        link);
  }

  botCard_ = new SettingsGroup(QString(), {});
  botCard_->setObjectName(QStringLiteral("bot_card"));
  botCard_->setVisible(false);
  column->addWidget(botCard_);
  personalCard_ = new SettingsGroup(QString(), {});
  personalCard_->setObjectName(QStringLiteral("personal_channel_group"));
  personalCard_->setVisible(false);
  column->addWidget(personalCard_);

  actions_ = new SettingsGroup(QString(), {});
  column->addWidget(actions_);
  // Reads the user at the click; 0 stands for a chat without one.
  const auto shownUser = [this] { return UserId(user_ ? user_->id : 0); };
  addRow(actions_, QStringLiteral("manage"), [this] { openRoute(routes::profile::Manage{chatId_}); });
  // Made without a user or a note, as neither is known yet; refresh() hands over both. The
  // callback reloads the details, which is where the note comes from.
  note_ = new UserNoteTile(nullptr, UserId(), [this] { container_.invalidate(profileDetailsProvider(chatId_)); });
  addTile(actions_, QStringLiteral("user_note"), note_);
  addRow(actions_, QStringLiteral("allow_free_messages"), [this] {
    if (user_) spawn(allowFreeAndReload(this, container_, account_, user_->id, chatId_), "profile free messages");
  });
  // addTile() hides this tile, and refresh() passes it a user but does not set its visibility. The
  // same goes for the revenue tile, and for the translation tile with its own setter.
  audios_ = new ProfileAudiosTile(container_, context);
  addTile(actions_, QStringLiteral("profile_audio"), audios_);
  addRow(actions_, QStringLiteral("gifts_title"),
         [this, shownUser] { openRoute(routes::profile::OwnerGifts{shownUser()}); });
  revenue_ = new PaidRevenueTile(container_);
  addTile(actions_, QStringLiteral("paid_revenue_from"), revenue_);
  const auto personalPhoto = [this](bool remove) {
    if (user_) spawn(setPersonalContactPhoto(this, account_, UserId(user_->id), remove), "personal photo");
  };
  // A click sets the personal photo and a hold removes it; both go through the same lambda and
  // differ in the flag.
  installHold(addRow(actions_, QStringLiteral("personal_photo_set"), [personalPhoto] { personalPhoto(false); }),
              [personalPhoto] { personalPhoto(true); });
  addRow(actions_, QStringLiteral("photo_suggest"), [this] {
    if (user_) spawn(suggestProfilePhoto(this, account_, UserId(user_->id)), "suggest photo");
  });
  addRow(actions_, QStringLiteral("birthday_suggest"), [this] {
    if (user_) spawn(suggestBirthdate(this, account_, UserId(user_->id)), "profile birthday suggestion");
  });
  addRow(actions_, QStringLiteral("delete_contact"), [this] { spawn(deleteContact(), "profile delete contact"); });
  addRow(actions_, QStringLiteral("add_contact"), [this] { spawn(addContact(), "profile add contact"); });
  addRow(actions_, QStringLiteral("start_secret_chat"), [this] {
    if (user_) spawn(openSecretChatWith(this, account_, user_), "profile secret chat");
  });
  addRow(actions_, QStringLiteral("block"), [this] { spawn(toggleBlock(), "profile block"); });
  addRow(actions_, QStringLiteral("stories"), [this] {
    // Stories may be managed in the account's own saved messages and, where the chat has no user,
    // by an admin. It is worked out at the click, so a change of rights since the page opened
    // counts.
    const bool mayManage = chat_ && (account_->isSavedMessages(*chat_) || (!user_ && account_->isAdmin(*chat_)));
    openRoute(routes::profile::Stories{.chat = chatId_, .mayManage = mayManage});
  });
  addRow(actions_, QStringLiteral("groups_in_common"),
         [this, shownUser] { openRoute(routes::profile::CommonGroups{shownUser()}); });
  addRow(actions_, QStringLiteral("boost"), [this] { openRoute(routes::profile::Boost{chatId_}); });
  addRow(actions_, QStringLiteral("encryption_key"), [this] {
    // The type is tested again at the click, so a missing chat or one that is not secret opens
    // nothing.
    if (const auto* secret = chat_ ? td_api::as<td_api::ChatTypeSecret>(chat_->type.get()) : nullptr) {
      spawn(showSecretChatKey(this, account_, secret->secretChatId), "profile key");
    }
  });
  translatable_ = new TranslatableTile(container_, chatId_, context);
  addTile(actions_, QStringLiteral("chat_translatable"), translatable_);
  addRow(actions_, QStringLiteral("local_name"), [this] {
    if (chat_) spawn(renameChatLocally(this, account_, chat_), "profile local name");
  });
  addRow(actions_, QStringLiteral("report"), [this] { spawn(reportChat(this, account_, chatId_), "profile report"); });
  addRow(actions_, QStringLiteral("leave_group"), [this] { spawn(leave(), "profile leave"); });
  media_ = new SharedMediaSection(container_, context, chatId_, content_);
  column->addWidget(media_);
  similar_ = new SimilarChannels(container_, context, content_);
  column->addWidget(similar_);
  members_ = new MemberSection(container_, context, content_);
  members_->setVisible(false);
  column->addWidget(members_);
  body()->addWidget(content_);

  // Copies the watched values into members and then redraws the page. refresh() has to come last,
  // because it reads account_, chat_ and details_ and not the watch.
  watch_ = new ViewWatch(this, container_, [this](ViewWatch& w) {
    account_ = w.watch(accountProvider);
    chat_ = w.watch(chatProvider(chatId_.value()));
    const AsyncValue<ProfileDetails> details = w.watch(profileDetailsProvider(chatId_));
    // A refetch keeps the details shown so far; an error without any is shown as a row.
    if (details.hasValue()) details_ = details.value();
    const bool failed = details.hasError() && !details_;
    // The error's text is known only here, so title and visibility are set here; refresh() adds
    // the subtitle and icon. The title is emptied when nothing failed, so no old message stays
    // behind.
    SettingsRow* error = row(QStringLiteral("details_error"));
    error->setTitle(failed ? errorText(this, details.error()) : QString());
    showRow(QStringLiteral("details_error"), failed);
    refresh();
  });
}

// Running the watch callback again renews the texts that refresh() sets. The tooltip and the media
// section are not touched by refresh() and need their own calls.
void ChatInfoScreen::rereadTexts(const Strings& strings) {
  edit_->setToolTip(plainToolTip(strings.t(u"edit")));
  media_->rereadTexts();
  watch_->updateNow();
}

// Returns the row so that the caller can attach more to it, as is done for the hold on the
// personal photo.
SettingsRow* ChatInfoScreen::addRow(SettingsGroup* group, const QString& key, std::function<void()> onClick,
                                    SettingsRow::Trailing trailing) {
  auto* shown = new SettingsRow(QString(), QString(), trailing);
  if (onClick) shown->setHandler([onClick = std::move(onClick)] { onClick(); });
  addTile(group, key, shown);
  return shown;
}

// Registers a tile under its key, which is also its object name. Keys must be unique across both
// cards, because row() returns the first match. Tiles start hidden, so nothing without text shows
// before the first refresh.
void ChatInfoScreen::addTile(SettingsGroup* group, const QString& key, SettingsRow* tile) {
  tile->setObjectName(key);
  tile->setVisible(false);
  group->insertChild(group->childCount(), tile);
  rows_.emplace_back(key, tile);
}

QToolButton* ChatInfoScreen::addAction(const QString& key, std::function<void()> onClick) {
  // refresh() casts the buttons of this list to ActionTile without a check, so another kind of
  // button must not be added to it.
  auto* button = new ActionTile(actionRow_);
  button->setObjectName(key);
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  button->setIconSize(QSize(24, 24));
  button->setMinimumHeight(64);
  setLook(button, Look::TextButton);
  connect(button, &QToolButton::clicked, this, [onClick = std::move(onClick)] { catchAll("profile action", onClick); });
  actionRow_->layout()->addWidget(button);
  actionButtons_.emplace_back(key, button);
  return button;
}

// Returns null for a key that was not registered. refresh() uses the result without a test, so a
// key named there must have been added in the constructor.
SettingsRow* ChatInfoScreen::row(const QString& key) const {
  for (const auto& [name, shown] : rows_) {
    if (name == key) return shown;
  }
  return nullptr;
}

QToolButton* ChatInfoScreen::action(const QString& key) const {
  for (const auto& [name, button] : actionButtons_) {
    if (name == key) return button;
  }
  return nullptr;
}

void ChatInfoScreen::showRow(const QString& key, bool shown) {
  if (SettingsRow* r = row(key)) r->setVisible(shown);
}

// The mute button is reported by its current meaning, the others by their fixed key. For a muted
// group the account belongs to, the list is message, unmute_short, leave.
QStringList ChatInfoScreen::shownActions() const {
  QStringList out;
  for (const auto& [name, button] : actionButtons_) {
    // isHidden() reads the button's own flag. isVisible() would also be false while the page
    // itself is not on screen.
    if (!button->isHidden()) out << (name == QStringLiteral("mute") ? button->property("key").toString() : name);
  }
  return out;
}

// Reports the "key" property that refresh() sets, not the key of registration. The two differ for
// a blocked user, listed as "unblock", and for a channel's leave row, listed as "leave_channel".
QStringList ChatInfoScreen::shownRows() const {
  QStringList out;
  for (const auto& [name, shown] : rows_) {
    if (!shown->isHidden()) out << shown->property("key").toString();
  }
  return out;
}

// Rows that lead to another page are shown only if that page's route is registered; otherwise a
// click would have nowhere to go.
bool ChatInfoScreen::registered(const char* name) const { return hasRoute(container_, QString::fromLatin1(name)); }

// The template's body is in this source file, so the calls that instantiate it have to be here
// too.
template <typename Route>
void ChatInfoScreen::openRoute(Route route) {
  spawn(open(this, std::move(route)), "profile destination");
}

// Brings the whole page in line with the stored account, chat and details. It can run any number
// of times: widgets are updated in place, and the bot extras and channel card are made when first
// needed. Without a chat it shows the loading pane and returns, leaving the rest as it was.
void ChatInfoScreen::refresh() {
  const Strings strings = stringsOf(this);
  const Theme& theme = themeOf(this);
  loading_->setVisible(!chat_);
  content_->setVisible(chat_ != nullptr);
  if (!chat_ || !account_) return;
  const td_api::Chat& chat = *chat_;
  TelegramAccount& account = *account_;
  const TelegramAccountLookup lookup(account);
  // Null for a chat without a user, and many conditions below use that to tell groups and channels
  // from people. The flags narrow step by step: a bot is "other" but not "person", so it can be
  // blocked but gets no secret chat row; the account's own user is neither.
  user_ = account.privateUser(chat);
  const td_api::User* user = user_.get();
  const bool saved = account.isSavedMessages(chat);
  const bool bot = isBotUser(user);
  const bool me = user && user->id == account.myId().value();
  const bool other = user && !me;
  const bool person = other && !bot;
  const bool contact = other && user->isContact;
  const bool member = account.isMember(chat);
  const bool admin = account.isAdmin(chat);
  const auto* secret = td_api::as<td_api::ChatTypeSecret>(chat.type.get());
  const auto supergroup = account.supergroupOf(chat);
  const bool channel = supergroup && supergroup->isChannel;
  const bool muted = account.isMuted(chat);
  // Null until the first details arrive. Rows that depend on them treat that as nothing to show.
  const ProfileDetails* details = details_ ? &*details_ : nullptr;

  // The bot card: its extras follow the bot and its full information from here on.
  if (bot && !saved) {
    const auto fullInfo = details ? details->fullInfo : nullptr;
    if (botExtras_ == nullptr) {
      botExtras_ = new BotProfileExtras(container_, user_, chatId_.value(), fullInfo, botCard_);
      botCard_->insertChild(0, botExtras_);
      // The extras report whether they have something to show, and the card follows. refresh()
      // itself only hides the card, for a chat that is not a bot.
      botExtras_->setShownChanged([card = botCard_](bool shown) { card->setVisible(shown); });
    } else {
      botExtras_->setBot(user_, fullInfo);
    }
  } else if (botExtras_ != nullptr) {
    botCard_->setVisible(false);
  }

  // Another user's personal channel, once the details name one.
  const ChatId personalChat = user && details ? details->personalChatId : ChatId();
  // The card is replaced only when the channel differs, so an ordinary refresh keeps the one
  // shown. ChatId() stands for no channel, which covers details not loaded yet.
  if (personalChannel_ && personalChannel_->chatId() != personalChat) {
    personalCard_->removeChild(personalChannel_);
    personalChannel_ = nullptr;
  }
  if (!personalChannel_ && personalChat != ChatId()) {
    personalChannel_ = new PersonalChannelCard(container_, UserId(user->id), personalChat);
    personalCard_->insertChild(0, personalChannel_);
  }
  personalCard_->setVisible(personalChannel_ != nullptr);

  Avatar::Data data;
  data.seed = chatId_.value();
  data.size = kAvatarSize;
  data.name = chatTitle(chat, lookup, strings);
  data.photo = chat.photo ? chat.photo->small : nullptr;
  data.minithumbnail = chat.photo ? chat.photo->minithumbnail : nullptr;
  avatar_->setData(data);
  // The tap filter sits on the avatar's frame, so the cursor is set on the parent. The hand
  // appears only with a photo, as openAvatar() does nothing without one.
  avatar_->parentWidget()->setCursor(chat.photo ? Qt::PointingHandCursor : Qt::ArrowCursor);
  edit_->setIcon(icon(Icon::Edit, onAppBarOf(this), 24));
  edit_->setVisible(!user && admin && registered(routes::profile::EditChat::kName));
  const QString title = chatTitle(chat, lookup, strings);
  const QFontMetrics metrics(title_->font());
  // The floor of 120 gives a usable width while the page has not been laid out.
  const int width = std::max(120, content_->width() - 48);
  // A title that needs more than two lines is cut to about two lines' length. With a page 360 wide
  // the width is 312; at an average character of 12 the cut is at 2 * 312 - 4 * 12 = 576. The four
  // characters make up for the space that wrapping at words loses at the end of the first line.
  // The height limit is the same sum as the label's maximum height.
  title_->setText(metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, title).height() >
                          2 * metrics.lineSpacing() + 2
                      ? metrics.elidedText(title, Qt::ElideRight, 2 * width - metrics.averageCharWidth() * 4)
                      : title);
  subtitle_->setText(chatSubtitle(chat, lookup, strings, account.clock()));

  const bool mayCall = user && !bot && !saved && !me;
  // A person gets message, mute, call and video; a bot only message and mute; a group or channel
  // the account is in gets message, mute and leave. Calls and leave exclude each other, since one
  // needs a user and the other needs none.
  const struct {
    const char* key;
    const char* text;
    Icon glyph;
    bool shown;
    bool error;
  } actions[] = {
      {"message", "message", Icon::ChatBubble, true, false},
      {"mute", muted ? "unmute_short" : "mute_short", muted ? Icon::VolumeUp : Icon::VolumeOff, true, false},
      {"call", "call", Icon::Call, mayCall, false},
      {"video", "video", Icon::Camera, mayCall, false},
      {"leave", "leave", Icon::Close, !mayCall && !user && member && !saved, true},
  };
  for (const auto& a : actions) {
    QToolButton* button = action(QString::fromLatin1(a.key));
    button->setProperty("key", QString::fromLatin1(a.text));
    static_cast<ActionTile*>(button)->setLabel(strings.t(QString::fromLatin1(a.text)));
    button->setIcon(icon(a.glyph, a.error ? theme.error : theme.accent, 24));
    // Only the leave button is marked as an error and its mark does not change, so the ink never
    // has to be set back.
    if (a.error) setInk(button, Ink::Error);
    button->setVisible(a.shown);
  }

  // Sets the reported key even for a hidden row, but leaves the row's text and icon as they were.
  const auto setRow = [&](const QString& key, bool shown, const QString& text, const QString& subtitle,
                          std::optional<Icon> glyph, bool error = false) {
    SettingsRow* r = row(key);
    r->setProperty("key", key);
    r->setVisible(shown);
    if (!shown) return;
    r->setTitle(text);
    r->setSubtitle(subtitle);
    r->setLeading(glyph, error ? SettingsRow::Tone::Error : SettingsRow::Tone::Hint);
  };
  const auto t = [&](const char* key) { return strings.t(QString::fromLatin1(key)); };

  // The information card.
  const QString phone = user ? QString::fromStdString(user->phoneNumber) : QString();
  setRow(QStringLiteral("mobile"), !phone.isEmpty(), phoneNumberText(phone), t("mobile"), Icon::Call);
  const QString about = details ? details->about : QString();
  setRow(QStringLiteral("about"), !about.isEmpty(), about, t(user ? "bio" : "description"), Icon::Info);
  const std::optional<std::string> username = account.usernameOf(chat);
  setRow(QStringLiteral("username"), username.has_value(),
         username ? QStringLiteral("@") + QString::fromStdString(*username) : QString(), t("username"), Icon::At);
  const bool hasBirthday = details && details->birthdate;
  // Today comes from the account's clock, turned into the local date, so the age changes at local
  // midnight.
  setRow(QStringLiteral("birthday"), hasBirthday,
         hasBirthday ? birthdayText(*details->birthdate, strings,
                                    QDateTime::fromMSecsSinceEpoch(account.clock().wallMs()).toLocalTime().date())
                     : QString(),
         t("birthday"), Icon::Cake);
  const bool hasLink = details && details->inviteLink;
  setRow(QStringLiteral("invite_link"), hasLink, hasLink ? *details->inviteLink : QString(), t("invite_link"),
         Icon::Link);
  SettingsRow* error = row(QStringLiteral("details_error"));
  error->setProperty("key", QStringLiteral("details_error"));
  error->setSubtitle(t("retry"));
  error->setLeading(Icon::Error, SettingsRow::Tone::Error);

  // The actions card.
  setRow(QStringLiteral("manage"), !user && admin && registered(routes::profile::Manage::kName), t("manage"), {}, Icon::Gear);
  note_->setProperty("key", QStringLiteral("user_note"));
  note_->setVisible(person);
  // For bots, groups and the own profile the tile is hidden and keeps its former user, which is
  // replaced before it is shown again.
  if (person) {
    note_->setAccount(account_);
    note_->setUser(UserId(user->id));
    note_->setNote(details ? details->note : nullptr, this);
  }
  const std::int64_t paidStars = details ? details->paidMessageStars : 0;
  // Depends on a charge above 0 in the loaded details. After the user is freed of it, the reload
  // gives the new amount and with it the row's state.
  setRow(QStringLiteral("allow_free_messages"), other && paidStars > 0, t("allow_free_messages"),
         strings.t(u"paid_messages_cost", {{QStringLiteral("n"), QString::number(paidStars)}}), Icon::StarFilled);
  audios_->setProperty("key", QStringLiteral("profile_audio"));
  audios_->setUser(UserId(person ? user->id : 0), person);
  setRow(QStringLiteral("gifts_title"), person && registered(routes::profile::OwnerGifts::kName), t("gifts_title"), {},
         Icon::PartyPopper);
  revenue_->setProperty("key", QStringLiteral("paid_revenue_from"));
  revenue_->setUser(UserId(other ? user->id : 0));
  setRow(QStringLiteral("personal_photo_set"), person && contact, t("personal_photo_set"), t("personal_photo_hint"),
         Icon::AddPhoto);
  setRow(QStringLiteral("photo_suggest"), person && contact, t("photo_suggest"), {}, Icon::Camera);
  // Needs loaded details: a birthdate not yet known must not be taken for one the user has not
  // set.
  setRow(QStringLiteral("birthday_suggest"), contact && !bot && details && !details->birthdate, t("birthday_suggest"),
         {}, Icon::Cake);
  setRow(QStringLiteral("delete_contact"), contact, t("delete_contact"), {}, Icon::Delete);
  setRow(QStringLiteral("add_contact"), other && !user->isContact, t("add_contact"), {}, Icon::Person);
  setRow(QStringLiteral("start_secret_chat"), person && !secret, t("start_secret_chat"), {}, Icon::Lock);
  setRow(QStringLiteral("block"), other, t(chat.blockList ? "unblock" : "block"), {}, Icon::Shield, true);
  // Has to follow setRow(), which has just set the property to "block". The lookup key stays
  // "block" in both states.
  row(QStringLiteral("block"))->setProperty("key", QString::fromLatin1(chat.blockList ? "unblock" : "block"));
  setRow(QStringLiteral("stories"), ((user && !bot && !saved) || channel) && registered(routes::profile::Stories::kName),
         t("stories"), {}, Icon::Eye);
  const std::int64_t common = details ? details->commonGroupCount : 0;
  setRow(QStringLiteral("groups_in_common"), user && common > 0 && registered(routes::profile::CommonGroups::kName),
         t("groups_in_common"), QString::number(common), Icon::Group);
  setRow(QStringLiteral("boost"), (channel || supergroup) && registered(routes::profile::Boost::kName), t("boost"), {},
         Icon::StarFilled);
  setRow(QStringLiteral("encryption_key"), secret != nullptr, t("encryption_key"), {}, Icon::Key);
  translatable_->setProperty("key", QStringLiteral("chat_translatable"));
  translatable_->setWanted(!user && !saved);
  const std::optional<QString> local = localChatName(chat);
  // Without a local name the row still shows, with the "off" text as its subtitle, since it is
  // also the way to set one.
  setRow(QStringLiteral("local_name"), !saved, t("local_name"), local.value_or(t("local_name_off")), Icon::Edit);
  setRow(QStringLiteral("report"), chat.canBeReported, t("report"), {}, Icon::Warning, true);
  const char* leaveKey = channel ? "leave_channel" : "leave_group";
  setRow(QStringLiteral("leave_group"), !user && member && !saved, t(leaveKey), {}, Icon::Close, true);
  // Overwrites what setRow() put there, as for the block row, so that a channel is reported by its
  // own key.
  row(QStringLiteral("leave_group"))->setProperty("key", QString::fromLatin1(leaveKey));
  actions_->setVisible(!shownRows().isEmpty());

  similar_->setChat(channel ? chatId_ : ChatId());
  // Details of a private chat have no members, so the section stays hidden there. When the section
  // reports a change, the details are loaded again and come back through the watch.
  const bool hasMembers = details && !details->members.empty();
  members_->setVisible(hasMembers);
  if (hasMembers) {
    members_->setMembers(chat_, details->members, [this] { container_.invalidate(profileDetailsProvider(chatId_)); });
  }
}

// A user's photo opens the photos page if it is registered; in all other cases the chat's current
// photo opens in the viewer.
void ChatInfoScreen::openAvatar() {
  if (!chat_ || !chat_->photo) return;
  if (user_ && registered(routes::profile::Photos::kName)) {
    openRoute(routes::profile::Photos{.user = UserId(user_->id), .chat = chatId_});
    return;
  }
  openPhotoViewer(this, chat_->photo->big, chat_->photo->minithumbnail);
}

namespace {

QCoro::Task<void> allowFreeAndReload(QWidget* screen, ProviderContainer& container,
                                     std::shared_ptr<TelegramAccount> account, std::int64_t userId, ChatId chatId) {
  // The container is held by reference and the page may be closed while the request runs, so the
  // container is used only after the check that the page is still shown.
  QPointer<QWidget> self(screen);
  auto allowing = allowFreeMessages(screen, std::move(account), UserId(userId));
  const bool allowed = co_await allowing;
  if (allowed && isStillShown(self)) container.invalidate(profileDetailsProvider(chatId));
}

}  // namespace

QCoro::Task<void> ChatInfoScreen::toggleMute() {
  if (!chat_) co_return;
  // Local copies keep the account and chat alive during the wait. The lambda given to guard()
  // refers to them, and they stay valid because the coroutine waits for it before it ends.
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::shared_ptr<const td_api::Chat> chat = chat_;
  // A muted chat gets 0, an unmuted one the largest time. The button is not changed here; it
  // follows when the watch brings the changed chat.
  const std::int64_t muteFor = account->isMuted(*chat) ? 0 : kMuteForever;
  auto setting = guard(this, [&] { return ChatActions::setMuted(*account, chat, muteFor); });
  co_await setting;
}

// Asks, leaves, then goes home. The page can be closed during either wait, so it is checked after
// both, and from the first wait on it is reached through the guarded pointer.
QCoro::Task<void> ChatInfoScreen::leave() {
  if (!chat_) co_return;
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::shared_ptr<const td_api::Chat> chat = chat_;
  auto asking = confirmLeaveChat(this, account, chat);
  if (!co_await asking || !isStillShown(self)) co_return;
  auto leaving = guard(self, [&] { return ChatActions::deleteChat(*account, chat); });
  const auto left = co_await leaving;
  // A refused leave keeps the profile open: the error is already shown.
  if (!left || !isStillShown(self)) co_return;
  if (Navigator* navigator = Navigator::of(self)) navigator->popToHome();
}

QCoro::Task<void> ChatInfoScreen::deleteContact() {
  if (!user_ || !chat_) co_return;
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::int64_t userId = user_->id;
  const Strings strings = stringsOf(this);
  // The title is built before the question is asked, while chat_ is known to be set.
  const QString title = chatTitle(*chat_, TelegramAccountLookup(*account), strings);
  auto asking =
      confirm(this, strings.t(u"delete_contact"), {.message = title, .confirmLabel = {}, .destructive = true});
  if (!co_await asking || !isStillShown(self)) co_return;
  auto removing = guard(self, [&] { return account->send(td_api::RemoveContacts({userId})); });
  co_await removing;
}

// Saves the user under the name and number TDLib already has. The last argument, false, keeps the
// account's own phone number from being shared with the new contact.
QCoro::Task<void> ChatInfoScreen::addContact() {
  if (!user_) co_return;
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::shared_ptr<const td_api::User> user = user_;
  auto adding = guard(this, [&] {
    return account->send(td_api::AddContact(
        user->id,
        std::make_shared<const td_api::ImportedContact>(user->phoneNumber, user->firstName, user->lastName, nullptr),
        false));
  });
  co_await adding;
}

QCoro::Task<void> ChatInfoScreen::toggleBlock() {
  if (!user_ || !chat_) co_return;
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::int64_t userId = user_->id;
  // Whatever block list the chat is on counts as blocked, so the call then unblocks; only a chat
  // on none gets blocked. This is the same test that picks the row's text.
  const bool blocking = chat_->blockList == nullptr;
  auto setting = guard(this, [&] {
    return PrivacyActions::setBlocked(*account, std::make_shared<const td_api::MessageSenderUser>(userId), blocking);
  });
  co_await setting;
}

// Asks the network whether the username is a collectible item and shows a dialog if it is. It
// catches errors itself instead of using guard(), because the answer for an ordinary name is an
// error that must pass in silence.
QCoro::Task<void> ChatInfoScreen::openUsername() {
  if (!chat_) co_return;
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::optional<std::string> username = account->usernameOf(*chat_);
  if (!username) co_return;
  std::shared_ptr<const td_api::CollectibleItemInfo> info;
  try {
    auto asking = account->send(
        td_api::GetCollectibleItemInfo(std::make_shared<const td_api::CollectibleItemTypeUsername>(*username)));
    info = co_await asking;
  } catch (const TdException& error) {
    if (isNotCollectible(error)) co_return;
    // std::current_exception() gives the error only inside the handler, and a handler may not
    // contain co_await, so the error is shown by a plain call right here.
    if (isStillShown(self)) showError(self, std::current_exception());
    co_return;
  }
  if (!info || !isStillShown(self)) co_return;
  auto showing = showCollectibleInfoDialog(self, info, QStringLiteral("@") + QString::fromStdString(*username));
  co_await showing;
}

}  // namespace norvel
