/*
 * Builds the settings home: a header with the signed-in user, four groups of rows and a line of
 * versions. The constructor lays out every widget once and hides the parts that depend on state;
 * the ViewWatch callbacks then fill them from the providers. A row either opens a route or spawns
 * a coroutine that asks the user, writes to a notifier or sends to the account, and what the row
 * shows follows from the watched state. texts_ keeps the text keys of the translated rows, so that
 * retext can rewrite them in place.
 */
#include "app/features/settings/settings_screen.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/network_links.h"
#include "app/features/business/profile_sharing.h"
#include "app/features/home/home_drawer.h"
#include "app/features/links/link_opener.h"
#include "app/features/links/link_router.h"
#include "app/features/media/photo_viewer.h"
#include "app/features/settings/profile_photo.h"
#include "app/features/settings/settings_destinations.h"
#include "app/routes/business.h"
#include "app/routes/gifts.h"
#include "app/routes/help.h"
#include "app/routes/home.h"
#include "app/routes/hub.h"
#include "app/routes/premium.h"
#include "app/routes/settings.h"
#include "app/routes/stars.h"
#include "app/routes/tools.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/history/message_archive.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/avatar.h"
#include "app/widgets/destinations.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/tile_icon.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"
#include "app/widgets/widget_search.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvel {

namespace {

// The icons (icons.h) this file draws, by their role here.
namespace glyph {
constexpr Icon accountCircle = Icon::AccountCircle, chat = Icon::ChatOutline, key = Icon::Key,
               volumeUp = Icon::VolumeUp, pieChart = Icon::PieChart, folder = Icon::Folder, laptop = Icon::Laptop,
               batterySaver = Icon::BatteryCharging, language = Icon::Language, star = Icon::StarFilled,
               emoji = Icon::EmojiFace, stars = Icon::StarPaid, storefront = Icon::Storefront, giftCard = Icon::Gift,
               redeem = Icon::Redeem, settings = Icon::Gear, tethering = Icon::Tethering,
               cleaning = Icon::CleaningServices, manageAccounts = Icon::ManageAccounts, badge = Icon::Badge,
               phoneInTalk = Icon::PhoneInTalk, verifiedUser = Icon::Shield, deleteSweep = Icon::DeleteSweep,
               translate = Icon::Translate, favourite = Icon::HeartFilled, history = Icon::History,
               campaign = Icon::Campaign, chatBubble = Icon::ChatBubbleFilled, help = Icon::Help,
               lightbulb = Icon::LightBulb, policy = Icon::Policy, logOut = Icon::Logout;
}  // namespace glyph

// One tint per row; the same in both themes, the white glyph reads on each.
namespace tint {
// QColor::fromRgb ignores the alpha byte of its number, so six hex digits give an opaque colour:
// 0x1FA3B8 is red 31, green 163, blue 184.
const QColor blue = tile_colour::blue(), green = tile_colour::green(), orange = tile_colour::orange(),
             violet = tile_colour::violet(), pink = tile_colour::pink(), teal = QColor::fromRgb(0x1FA3B8),
             slate = QColor::fromRgb(0x5A6B7F), amber = QColor::fromRgb(0xE8A317), indigo = QColor::fromRgb(0x5C6BC0),
             red = QColor::fromRgb(0xE5484D), cyan = QColor::fromRgb(0x0AA2C7), brown = QColor::fromRgb(0x9C6B4E);
}  // namespace tint

// How long the left button must stay down on the about line, in milliseconds.
constexpr int kLongPressMs = 600;

// Whether the signed-in user is known and premium: a value of its own, so that the user's other
// changes (their status goes online and back) read nothing again.
const Provider<bool> mePremiumProvider("mePremiumProvider",
                                       [](Ref& ref) {
                                         // A user that is not known yet counts as not premium, so
                                         // readers of this value need no third case.
                                         const std::shared_ptr<const td_api::User> me = ref.watch(meProvider);
                                         return me != nullptr && me->isPremium;
                                       },
                                       {.autoDispose = true});

// Whether the signed-in user may switch sponsored messages off, read from their full
// information; nothing while the user is not premium (or not yet known), loading or failed.
const AsyncProvider<std::optional<bool>> sponsoredEnabledProvider(
    "sponsoredEnabledProvider",
    [](Ref ref) -> QCoro::Task<std::optional<bool>> {
      // Both watches stand before the first wait, so the answer depends on the account and on the
      // premium state, and a change of either asks again.
      const std::shared_ptr<TelegramAccount> account = ref.watch(accountProvider);
      // Tested before the request is made: a user without premium costs no call to the network.
      if (!ref.watch(mePremiumProvider)) co_return std::nullopt;
      auto asking = ChatActions::userFullInfo(*account, account->myId().value());
      const std::shared_ptr<const td_api::UserFullInfo> info = co_await asking;
      // A request that brought no information ends as "nothing", which hides the row, rather than
      // as "off".
      if (!info) co_return std::nullopt;
      co_return info->hasSponsoredMessagesEnabled;
    },
    {.autoDispose = true});

// The line under the groups; a long press opens the moderation panel.
class AboutLine final : public Label {
 public:
  // A single-shot timer measures the press: pressing starts it, releasing stops it, and the action
  // runs at 600 ms while the button is still down. A release after 400 ms therefore does nothing.
  // The action runs inside a slot, which an exception must not leave, hence catchAll.
  explicit AboutLine(std::function<void()> onLongPress) : onLongPress_(std::move(onLongPress)) {
    press_.setSingleShot(true);
    press_.setInterval(kLongPressMs);
    QObject::connect(&press_, &QTimer::timeout, this, [this] { catchAll("about long press", onLongPress_); });
  }

 protected:
  // The base handler is not called, so the press stays accepted and does not pass on to the widget
  // behind.
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) press_.start();
  }
  // The release of any button cancels the wait, also of one that did not start it; stopping an
  // idle timer has no effect.
  void mouseReleaseEvent(QMouseEvent*) override { press_.stop(); }

 private:
  std::function<void()> onLongPress_;
  QTimer press_;
};

}  // namespace

// The signed-in user at the top: an 8 px gap until the user is known.
class SettingsScreen::ProfileHeader final : public QWidget {
 public:
  // The avatar opens the photo and its camera button opens the page that changes it. The last
  // step, showUser(nullptr), puts the header in its collapsed state, which holds until a user is
  // handed in.
  ProfileHeader(ProviderContainer& container, SettingsScreen* screen) : container_(container), screen_(screen) {
    setObjectName(QStringLiteral("profile_header"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 12);
    column->setSpacing(6);
    avatarBox_ = new OwnAvatar(container_, this);
    QObject::connect(avatarBox_, &QAbstractButton::clicked, this, [this] { openPhoto(); });
    QObject::connect(avatarBox_->camera(), &QAbstractButton::clicked, this,
                     [this] { screen_->open(openerOf(routes::settings::ProfilePhoto{})); });
    column->addWidget(avatarBox_, 0, Qt::AlignHCenter);
    name_ = new Label(this);
    name_->setObjectName(QStringLiteral("name"));
    name_->setAlignment(Qt::AlignCenter);
    name_->setWordWrap(true);
    // The header has no parent yet at this point, so the theme is looked up through the screen.
    name_->setFont(themeOf(screen).font(22, 700));
    setInk(name_, Ink::Text);
    column->addWidget(name_);
    contact_ = new Label(this);
    contact_->setObjectName(QStringLiteral("contact"));
    contact_->setAlignment(Qt::AlignCenter);
    contact_->setWordWrap(true);
    contact_->setFont(themeOf(screen).font(14));
    setInk(contact_, Ink::Hint);
    column->addWidget(contact_);
    showUser(nullptr);
  }

  QLabel* contactLine() const { return contact_; }

  // Switches between the collapsed and the full header; it can be called again with a new user or
  // with null. me_ is set first because openPhoto reads it on a later click.
  void showUser(const std::shared_ptr<const td_api::User>& me) {
    me_ = me;
    const bool known = me != nullptr;
    for (QWidget* part :
         {static_cast<QWidget*>(avatarBox_), static_cast<QWidget*>(name_), static_cast<QWidget*>(contact_)}) {
      part->setVisible(known);
    }
    // Hidden widgets take no room in a box layout but its margins do: 16 above and 12 below make
    // 28 px, more than the 8 px gap, so they go to zero as well.
    layout()->setContentsMargins(16, known ? 16 : 0, 16, known ? 12 : 0);
    if (known) {
      // setFixedHeight sets the minimum and the maximum together, so both have to be released
      // here; otherwise the header would stay 8 px high after the user arrives.
      setMinimumHeight(0);
      setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
      setFixedHeight(8);
    }
    // Everything below reads through `me`, so the collapsed case ends here. The labels keep their
    // former text, which is out of sight.
    if (!known) return;
    avatarBox_->showUser(me->id);
    // The hand appears only when there is a photo, in step with openPhoto, which ignores a click
    // without one.
    avatarBox_->setCursor(me->profilePhoto ? Qt::PointingHandCursor : Qt::ArrowCursor);
    name_->setText(ownNameOf(*me));
    contact_->setText(contactLineOf(*me));
  }

 private:
  void openPhoto() {
    // Each link can be absent: the user before loading, the photo of a user who has none, and the
    // big size of a photo. The click then does nothing.
    if (!me_ || !me_->profilePhoto || !me_->profilePhoto->big) return;
    catchAll("settings profile photo",
             [&] { openPhotoViewer(this, me_->profilePhoto->big, me_->profilePhoto->minithumbnail); });
  }

  ProviderContainer& container_;
  SettingsScreen* screen_;
  // The user last given to showUser, held for a click that comes later; null while the header is
  // collapsed.
  std::shared_ptr<const td_api::User> me_;
  OwnAvatar* avatarBox_ = nullptr;
  QLabel* name_ = nullptr;
  QLabel* contact_ = nullptr;
};

// Languages are named in their own tongue, so the result does not depend on the interface
// language. Codes other than these three come back unchanged: "xx" gives "xx".
QString SettingsScreen::languageName(const QString& code) {
  if (code == u"uz") return QStringLiteral("O'zbekcha");
  if (code == u"ru") return QStringLiteral("Русский");
  if (code == u"en") return QStringLiteral("English");
  return code;
}

// Pairs of the code that is stored in the settings and the name the user picks from. The list is
// built on the first call and lives until the program ends, so the reference may be kept.
const std::vector<std::pair<QString, QString>>& SettingsScreen::translationLanguages() {
  static const std::vector<std::pair<QString, QString>> languages = {
      {QStringLiteral("uz"), QStringLiteral("O'zbekcha")}, {QStringLiteral("ru"), QStringLiteral("Русский")},
      {QStringLiteral("en"), QStringLiteral("English")},   {QStringLiteral("tr"), QStringLiteral("Türkçe")},
      {QStringLiteral("kk"), QStringLiteral("Қазақша")},   {QStringLiteral("ky"), QStringLiteral("Кыргызча")},
      {QStringLiteral("tg"), QStringLiteral("Тоҷикӣ")},    {QStringLiteral("ar"), QStringLiteral("العربية")},
      {QStringLiteral("de"), QStringLiteral("Deutsch")},   {QStringLiteral("fr"), QStringLiteral("Français")},
      {QStringLiteral("es"), QStringLiteral("Español")},   {QStringLiteral("zh"), QStringLiteral("中文")},
      {QStringLiteral("ko"), QStringLiteral("한국어")},    {QStringLiteral("ja"), QStringLiteral("日本語")}};
  return languages;
}

// Each string serves as button text, as the saved setting and as the reaction sent to the network,
// so its exact code points matter. The twelve entries fill three rows of four in
// pickQuickReaction.
const QStringList& SettingsScreen::quickReactions() {
  static const QStringList emoji = {
      QStringLiteral("\U0001F44D"), QStringLiteral("\u2764"),     QStringLiteral("\U0001F525"),
      QStringLiteral("\U0001F601"), QStringLiteral("\U0001F64F"), QStringLiteral("\U0001F44F"),
      QStringLiteral("\U0001F389"), QStringLiteral("\U0001F929"), QStringLiteral("\U0001F622"),
      QStringLiteral("\U0001F44C"), QStringLiteral("\U0001F4AF"), QStringLiteral("\U0001F91D")};
  return emoji;
}

// The TDLib version comes from an option of the account. With no account, no such option or one
// that is not a string, `version` stays empty and the line ends after "TDLib ".
QString SettingsScreen::aboutText(const TelegramAccount* account) {
  QString version;
  if (const auto* option = account ? account->options.find("version") : nullptr) {
    if (const auto* text = td_api::as<td_api::OptionValueString>(option->get())) {
      version = QString::fromStdString(text->value);
    }
  }
  return QStringLiteral("NORVEL ") + QLatin1String(kVersion) + QStringLiteral(" • TDLib ") + version;
}

// Shows the emoji in a grid and completes with the one clicked. The result is optional, and
// callers treat an empty one as "leave the setting alone".
QCoro::Task<std::optional<QString>> SettingsScreen::pickQuickReaction(const QWidget* context) {
  auto* grid = new QWidget;
  auto* layout = new QGridLayout(grid);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  const QStringList& emoji = quickReactions();
  constexpr int kColumns = 4;
  // The card is made before the buttons because each button's handler captures it in order to
  // close it.
  auto* card = new DialogCard(context, stringsOf(context).t(u"quick_reaction"), {}, grid);
  for (int i = 0; i < emoji.size(); ++i) {
    auto* button = new QToolButton(grid);
    button->setText(emoji[i]);
    button->setObjectName(emoji[i]);
    button->setAutoRaise(true);
    button->setFont(themeOf(context).font(28));
    button->setContentsMargins(10, 10, 10, 10);
    button->setMinimumSize(64, 64);
    // The card is also the connection's context object, so the handler cannot run once the card is
    // destroyed. The emoji is copied into the handler; its type has to match the QString that
    // showDialog waits for.
    QObject::connect(button, &QToolButton::clicked, card, [card, value = emoji[i]] { Navigator::close(card, value); });
    // The index runs along the rows: emoji 6 goes to row 6 / 4 = 1 and column 6 % 4 = 2, the third
    // place of the second row.
    layout->addWidget(button, i / kColumns, i % kColumns, Qt::AlignCenter);
  }
  auto shown = showDialog<QString>(context, card);
  co_return co_await shown;
}

// `current` is taken by value because the coroutine's frame then holds its own copy across the
// wait; a reference could outlive the string it names.
QCoro::Task<std::optional<QString>> SettingsScreen::pickLanguage(const QWidget* context, QString current) {
  auto picking = pickOption<QString>(context, QString(), translationLanguages(), current);
  co_return co_await picking;
}

// Parts are added in the order they appear, with `at` as the next index in body(), so they come
// before anything the base page has already put there.
SettingsScreen::SettingsScreen(ProviderContainer& container, const QWidget* context)
    : SettingsPage(u"settings", context), container_(container), strings_(stringsOf(context)) {
  setObjectName(QStringLiteral("norvel.settings"));
  close_ = panelCloseButton(this);
  close_->setParent(appBar());
  close_->setObjectName(QStringLiteral("panel_close"));
  // The button is taken out of the layout before it is inserted, so that it stands there once, at
  // the very start of the bar. The cast below needs the bar's layout to be a box layout, since
  // static_cast does not check it.
  appBar()->layout()->removeWidget(close_);
  static_cast<QBoxLayout*>(appBar()->layout())->insertWidget(0, close_);

  header_ = new ProfileHeader(container_, this);
  int at = 0;
  body()->insertWidget(at++, header_);

  // A group is given its rows as a finished list, so each section collects them in a vector first
  // and moves it into the SettingsGroup at the end.
  std::vector<QWidget*> main;
  // Makes a tap handler out of a route: the opener is built now and copied into the handler, and
  // the page opens on the tap.
  const auto page = [this](RouteOpener opener) { return [this, opener] { open(opener); }; };
  addRow(main, u"account", glyph::accountCircle, tint::blue, u"account_sub")
      ->setHandler(page(openerOf(routes::settings::EditProfile{})));
  addRow(main, u"chat_settings", glyph::chat, tint::cyan, u"chat_settings_sub")
      ->setHandler(page(openerOf(routes::settings::Appearance{})));
  addRow(main, u"privacy_security", glyph::key, tint::slate, u"privacy_sub")
      ->setHandler(page(openerOf(routes::settings::Privacy{})));
  addRow(main, u"notifications", glyph::volumeUp, tint::red, u"notifications_sub")
      ->setHandler(page(openerOf(routes::settings::Notifications{})));
  addRow(main, u"data_storage", glyph::pieChart, tint::green, u"data_storage_sub")
      ->setHandler(page(openerOf(routes::settings::Storage{})));
  addRow(main, u"chat_folders", glyph::folder, tint::teal, u"chat_folders_sub")
      ->setHandler(page(openerOf(routes::settings::Folders{})));
  addRow(main, u"devices", glyph::laptop, tint::orange, u"devices_sub")->setHandler(page(openerOf(routes::settings::Sessions{})));
  addRow(main, u"power_saving", glyph::batterySaver, tint::amber, u"power_saving_sub")
      ->setHandler(page(openerOf(routes::settings::PowerSaving{})));
  // Given no subtitle key: the second line is the current language, which showSettings writes. The
  // pointer is kept for that.
  language_ = addRow(main, u"language", glyph::language, tint::violet);
  language_->setHandler(page(openerOf(routes::settings::Language{})));
  body()->insertWidget(at++, new SettingsGroup(QString(), std::move(main)));

  std::vector<QWidget*> network;
  // The title is a fixed name and not a text key, so the row is built by hand and stays out of
  // texts_; a language change leaves it as it is.
  auto* premium = new SettingsRow(QStringLiteral("Telegram Premium"), QString(), SettingsRow::Trailing::None);
  premium->setObjectName(QStringLiteral("premium"));
  premium->setLeadingWidget(new TileIcon(glyph::star, tint::violet));
  premium->setHandler(page(openerOf(routes::premium::Info{})));
  network.push_back(premium);
  addRow(network, u"emoji_status", glyph::emoji, tint::amber)->setHandler(page(openerOf(routes::premium::EmojiStatus{})));
  addRow(network, u"telegram_stars", glyph::stars, tint::orange)->setHandler(page(openerOf(routes::stars::Main{})));
  addRow(network, u"telegram_business", glyph::storefront, tint::teal)->setHandler(page(openerOf(routes::business::Info{})));
  addRow(network, u"send_gift", glyph::giftCard, tint::pink)->setHandler(page(openerOf(routes::gifts::Send{})));
  addRow(network, u"my_gifts", glyph::redeem, tint::red)->setHandler(page(openerOf(routes::gifts::Mine{})));
  body()->insertWidget(at++, new SettingsGroup(QString(), std::move(network)));

  std::vector<QWidget*> tools;
  addRow(tools, u"norvel_settings", glyph::settings, tint::blue)->setHandler(page(openerOf(routes::tools::NorvelSettings{})));
  addRow(tools, u"online_contacts", glyph::tethering, tint::green)->setHandler(page(openerOf(routes::tools::OnlineContacts{})));
  addRow(tools, u"cache_cleaner", glyph::cleaning, tint::cyan)->setHandler(page(openerOf(routes::settings::CacheCleaner{})));
  addRow(tools, u"contact_changes", glyph::manageAccounts, tint::indigo)
      ->setHandler(page(openerOf(routes::tools::ContactChanges{})));
  addRow(tools, u"id_finder", glyph::badge, tint::brown)->setHandler(page(openerOf(routes::tools::IdFinder{})));
  // The `norvel::` is needed: inside the class, plain `open` finds the member that takes a
  // RouteOpener and hides the free function that takes a route.
  addRow(tools, u"phone_finder", glyph::phoneInTalk, tint::teal)->setHandler([this] {
    spawn(norvel::open(this, routes::home::Search{}), "settings row");
  });
  fileGuard_ = addRow(tools, u"file_guard", glyph::verifiedUser, tint::green);
  fileGuard_->setHandler(page(openerOf(routes::settings::FileGuard{})));
  // Whether the maker's server may keep a copy of the profile; off while undecided.
  shareProfile_ = new SettingsRow(strings_, u"share_profile", u"share_profile_hint", SettingsRow::Trailing::Switch);
  // Named after its text key, as addRow does for its rows, so that row() finds it in the same way.
  shareProfile_->setObjectName(QStringLiteral("share_profile"));
  shareProfile_->setLeadingWidget(new TileIcon(glyph::badge, tint::indigo));
  // Asks for the opposite of what the switch shows. The handler does not call setOn; the watch on
  // profileSharingProvider does that from the resulting value.
  shareProfile_->setHandler([this] {
    ProfileSharingNotifier& sharing = container_.notifier(profileSharingProvider);
    spawn(sharing.set(!shareProfile_->isOn()), "settings profile sharing");
  });
  // Rows that are not made by addRow have to be entered here by hand, or retext would leave them
  // in the old language.
  texts_.emplace_back(shareProfile_, u"share_profile", u"share_profile_hint");
  tools.push_back(shareProfile_);
  archive_ = addRow(tools, u"archive_clear", glyph::deleteSweep, tint::red);
  archive_->setHandler([this] { spawn(clearArchive(), "settings archive"); });
  // Hidden until showArchive has counted at least one kept message.
  archive_->hide();
  translate_ = addRow(tools, u"translate_to", glyph::translate, tint::blue);
  translate_->setHandler([this] { spawn(chooseTranslation(), "settings translation"); });
  quickReaction_ = addRow(tools, u"quick_reaction", glyph::favourite, tint::pink);
  quickReaction_->setHandler([this] { spawn(chooseQuickReaction(), "settings quick reaction"); });
  addRow(tools, u"clear_recent_reactions", glyph::history, tint::slate)->setHandler([this] {
    spawn(clearRecentReactions(), "settings recent reactions");
  });
  sponsored_ = new SettingsRow(strings_, u"show_sponsored_messages", nullptr, SettingsRow::Trailing::Switch);
  sponsored_->setObjectName(QStringLiteral("show_sponsored_messages"));
  sponsored_->setLeadingWidget(new TileIcon(glyph::campaign, tint::orange));
  sponsored_->setHandler([this] { spawn(setSponsored(!sponsored_->isOn()), "settings sponsored"); });
  // Hidden until the watch on sponsoredEnabledProvider has a definite yes or no, so a user without
  // premium does not see the row.
  sponsored_->hide();
  texts_.emplace_back(sponsored_, u"show_sponsored_messages", nullptr);
  tools.push_back(sponsored_);
  tools_ = new SettingsGroup(strings_, u"velq_features", std::move(tools));
  body()->insertWidget(at++, tools_);

  std::vector<QWidget*> help;
  addRow(help, u"ask_question", glyph::chatBubble, tint::blue)->setHandler(page(openerOf(routes::help::AskQuestion{})));
  addRow(help, u"telegram_faq", glyph::help, tint::green)->setHandler([this] { openOutsideFrom(this, faqPageUrl()); });
  addRow(help, u"telegram_features", glyph::lightbulb, tint::amber)->setHandler([this] {
    openUsernameFrom(this, QStringLiteral("TelegramTips"));
  });
  privacyPolicy_ = addRow(help, u"privacy_policy", glyph::policy, tint::slate);
  privacyPolicy_->setHandler([this] { openOutsideFrom(this, privacyPolicyUrl()); });
  // A build that names no maker's site has no policy page to open.
  privacyPolicy_->setVisible(!privacyPolicyUrl().isEmpty());
  // The dark theme's error colour is a light tint: under the white glyph it is deepened.
  const Theme& theme = themeOf(context);
  // darker(170) divides the colour's HSV brightness by 1.7, so 255 becomes 150. The light theme's
  // error colour is used as it is.
  SettingsRow* logOutRow =
      addRow(help, u"log_out", glyph::logOut, theme.isDark() ? theme.error.darker(170) : theme.error);
  logOutRow->setTitleTone(SettingsRow::Tone::Error);
  logOutRow->setHandler([this] { spawn(logOut(), "settings log out"); });
  help_ = new SettingsGroup(strings_, u"help", std::move(help));
  body()->insertWidget(at++, help_);

  about_ = new AboutLine([this] { open(openerOf(routes::hub::AdminPanel{})); });
  about_->setObjectName(QStringLiteral("about"));
  about_->setAlignment(Qt::AlignCenter);
  about_->setWordWrap(true);
  about_->setFont(themeOf(context).font(12.5));
  about_->setContentsMargins(16, 12, 16, 12);
  setInk(about_, Ink::Hint);
  body()->insertWidget(at++, about_);

  // A new interface language changes the page at once, like every other view.
  followTexts(this, [this] { retext(); });
  // The watches come after all the widgets because their callbacks write to the header, the rows
  // and the switches built above. Each source has a watch of its own, so a change of the user does
  // not also recount the archive or redraw the settings.
  new ViewWatch(this, container_, [this](ViewWatch& w) { header_->showUser(w.watch(meProvider)); });
  // The call to watch is there to register the dependency and its result is dropped: showSettings
  // reads the settings itself, because retext calls it too.
  new ViewWatch(this, container_, [this](ViewWatch& w) {
    w.watch(settingsProvider);
    showSettings();
  });
  new ViewWatch(this, container_, [this](ViewWatch& w) { showAccount(w.watch(accountProvider)); });
  new ViewWatch(this, container_,
                [this](ViewWatch& w) { shareProfile_->setOn(w.watch(profileSharingProvider).value_or(false)); });
  new ViewWatch(this, container_, [this](ViewWatch& w) {
    const AsyncValue<std::optional<bool>> sponsored = w.watch(sponsoredEnabledProvider);
    // While read again after a change the switch keeps showing what it showed.
    if (sponsored.isLoading()) return;
    // Two layers are checked: hasValue() is false after a failure, and the inner optional is empty
    // for a user without premium. Both hide the row.
    const bool known = sponsored.hasValue() && sponsored.value().has_value();
    sponsored_->setVisible(known);
    if (known) sponsored_->setOn(*sponsored.value());
  });
}

// Makes a translated row, appends it to `rows` and records its keys in texts_ for retext. The keys
// are kept as pointers, so they must be string literals or live as long as the page. A null
// subtitle means the row has none, or one that is written elsewhere.
SettingsRow* SettingsScreen::addRow(std::vector<QWidget*>& rows, const char16_t* key, Icon glyph, const QColor& colour,
                                    const char16_t* subtitle) {
  auto* row = new SettingsRow(strings_, key, subtitle, SettingsRow::Trailing::None);
  row->setObjectName(QString::fromUtf16(key));
  row->setLeadingWidget(new TileIcon(glyph, colour));
  rows.push_back(row);
  texts_.emplace_back(row, key, subtitle);
  return row;
}

// Finds a row by its object name, which is its text key for the translated rows. Gives null when
// there is none, so callers must check, and the first one when several match.
SettingsRow* SettingsScreen::row(const QString& key) const {
  const QList<SettingsRow*> rows = widgetsOfType<SettingsRow>(this, key);
  return rows.isEmpty() ? nullptr : rows.front();
}

// Runs at every show, since the same page can stand in a panel or be pushed. isHidden tells
// whether the button itself was hidden; isVisible would also be false while a parent is not shown
// yet.
void SettingsScreen::showEvent(QShowEvent* event) {
  SettingsPage::showEvent(event);
  // The close button has decided by now (it watches the page's show): a panel's first page has
  // no way back, a pushed page keeps its back arrow.
  appBar()->setBackVisible(close_->isHidden());
}

// Handlers are plain functions and cannot wait, so the task is spawned; the text is the label it
// runs under.
void SettingsScreen::open(const RouteOpener& page) { spawn(page.open(this), "settings row"); }

// Writes the settings into the rows that show them. It uses read and not watch, so it can be
// called from outside a ViewWatch. The file guard's "off" borrows the text of the auto-delete
// setting.
void SettingsScreen::showSettings() {
  const AppSettings settings = container_.read(settingsProvider);
  language_->setSubtitle(languageName(settings.localeCode));
  fileGuard_->setSubtitle(strings_.t(settings.fileGuard.enabled ? u"file_guard_enabled" : u"auto_delete_off"));
  translate_->setSubtitle(languageName(settings.translateTo));
  quickReaction_->setTrailingText(settings.quickReaction, 24);
}

// Does nothing when the language is the same, since the signal can come without a change. strings_
// is replaced before anything else because the calls below take their texts from it.
void SettingsScreen::retext() {
  const Strings strings = stringsOf(this);
  if (strings.languageCode() == strings_.languageCode()) return;
  strings_ = strings;
  setTitle(u"settings");
  // A null subtitle key marks a row with no translated second line or with a computed one. The
  // computed ones are rewritten by showSettings and showArchive at the end.
  for (const auto& [row, title, subtitle] : texts_) {
    row->setTitle(strings_, title);
    if (subtitle != nullptr) row->setSubtitle(strings_, subtitle);
  }
  tools_->setTitle(strings_, u"velq_features");
  help_->setTitle(strings_, u"help");
  showSettings();
  showArchive();
}

// The same account again is ignored, so its archive is not subscribed to twice.
void SettingsScreen::showAccount(const std::shared_ptr<TelegramAccount>& account) {
  if (account == account_) return;
  account_ = account;
  // The former account's subscription is dropped first. When the new account is null or has no
  // archive, none takes its place, and the old archive can no longer refresh this page.
  archiveWatch_ = Subscription();
  if (MessageArchive* archive = account_ ? messageArchiveOf(*account_) : nullptr) {
    // The revision number itself is not used: a change of it only tells that the counts have to be
    // read again.
    archiveWatch_ = archive->revision.listen(this, [this](const std::int64_t&) { showArchive(); });
  }
  showArchive();
  about_->setText(aboutText(account_.get()));
}

// Called when the account, the archive's revision or the language changes. No account and no
// archive both count as zero, which hides the row. With 2 deleted and 1 edited the sum is 3, so it
// shows, with n = 2 and count = 1.
void SettingsScreen::showArchive() {
  const MessageArchive* archive = account_ ? messageArchiveOf(*account_) : nullptr;
  const int deleted = archive ? archive->deletedCount() : 0;
  const int edited = archive ? archive->editedCount() : 0;
  archive_->setVisible(deleted + edited > 0);
  archive_->setSubtitle(strings_.t(u"archive_count", {{QStringLiteral("n"), QString::number(deleted)},
                                                      {QStringLiteral("count"), QString::number(edited)}}));
}

// The page can close while the dialog is open. `self` and `container` are therefore taken before
// the wait, and `this` is not used again until isStillShown(self) has passed.
QCoro::Task<void> SettingsScreen::chooseQuickReaction() {
  QPointer<QWidget> self(this);
  ProviderContainer& container = container_;
  auto picking = pickQuickReaction(this);
  const std::optional<QString> emoji = co_await picking;
  if (!emoji || !isStillShown(self)) co_return;
  // The local choice stands even when the network refuses it.
  container.notifier(settingsProvider).setQuickReaction(*emoji);
  const std::shared_ptr<TelegramAccount> account = container.read(accountProvider);
  // The lambda refers to `account` and `emoji`, which live in the coroutine's frame and so last
  // until the wait below is over.
  auto sending = guard(this, [&] {
    return account->send(
        td_api::SetDefaultReactionType(std::make_shared<td_api::ReactionTypeEmoji>(emoji->toStdString())));
  });
  co_await sending;
}

QCoro::Task<void> SettingsScreen::chooseTranslation() {
  QPointer<QWidget> self(this);
  ProviderContainer& container = container_;
  // The stored code goes along as the current choice of the list.
  auto picking = pickLanguage(this, container.read(settingsProvider).translateTo);
  const std::optional<QString> code = co_await picking;
  if (!code || !isStillShown(self)) co_return;
  // The row is not written here: the notifier changes the settings, and the watch on
  // settingsProvider brings the new name through showSettings.
  container.notifier(settingsProvider).setTranslateTo(*code);
}

// There are two waits, for the answer and for the network, and the page can close during either,
// so it is checked after both.
QCoro::Task<void> SettingsScreen::clearRecentReactions() {
  QPointer<QWidget> self(this);
  ProviderContainer& container = container_;
  auto asking = confirm(this, strings_.t(u"clear_recent_reactions"));
  const bool confirmed = co_await asking;
  if (!confirmed || !isStillShown(self)) co_return;
  const std::shared_ptr<TelegramAccount> account = container.read(accountProvider);
  auto clearing = guard(this, [&] { return account->send(td_api::ClearRecentReactions()); });
  const auto cleared = co_await clearing;
  // A failed request leaves `cleared` empty, so "done" is not shown for it. The strings are looked
  // up again through `self`, because the language may have changed during the wait.
  if (cleared && isStillShown(self)) showToast(self, stringsOf(self).t(u"done"));
}

QCoro::Task<void> SettingsScreen::clearArchive() {
  // Taken before the question, so that the answer applies to the account it was asked about even
  // when another one becomes current meanwhile. After the wait only this local is used, not the
  // page.
  const std::shared_ptr<TelegramAccount> account = account_;
  auto asking = confirm(this, strings_.t(u"archive_clear"),
                        ConfirmOptions{.message = strings_.t(u"archive_clear_confirm"), .destructive = true});
  const bool confirmed = co_await asking;
  // The archive is the account's: it is emptied also when the page closed meanwhile.
  if (!confirmed || !account) co_return;
  // The archive is looked up after the wait and not carried across it, as it may have gone in the
  // meantime.
  if (MessageArchive* archive = messageArchiveOf(*account)) archive->clear();
}

// Sends the wanted value but does not move the switch. The provider is then invalidated and asks
// the network again, and the watch in the constructor sets the switch from that answer.
QCoro::Task<void> SettingsScreen::setSponsored(bool on) {
  QPointer<QWidget> self(this);
  ProviderContainer& container = container_;
  const std::shared_ptr<TelegramAccount> account = container.read(accountProvider);
  auto sending = guard(this, [&] { return account->send(td_api::ToggleHasSponsoredMessagesEnabled(on)); });
  co_await sending;
  // Read back after a failure too: the switch shows what the server holds.
  if (self) container.invalidate(sponsoredEnabledProvider);
}

// Asks, returns to the home page and then logs out, in that order. Closing the pages can destroy
// this one, so the account and the navigator are fetched before popToHome and only locals are used
// after it.
QCoro::Task<void> SettingsScreen::logOut() {
  QPointer<QWidget> self(this);
  ProviderContainer& container = container_;
  auto asking = confirm(this, strings_.t(u"log_out"),
                        ConfirmOptions{.message = strings_.t(u"log_out_confirm"), .destructive = true});
  const bool confirmed = co_await asking;
  if (!confirmed || !isStillShown(self)) co_return;
  const std::shared_ptr<TelegramAccount> account = container.read(accountProvider);
  Navigator* root = rootNavigatorOf(this);
  if (root == nullptr) co_return;
  root->popToHome();
  // This page is closing: a failure shows on the page that stays.
  QPointer<QWidget> home(root->home() ? root->home() : root);
  // `home` is the page that stays, or the navigator itself when it has no home page. The frame
  // holds the account by shared pointer, so it lives through the log-out even after this page is
  // gone.
  auto leaving = guard(home, [&] { return account->logOut(); });
  co_await leaving;
}

}  // namespace norvel
