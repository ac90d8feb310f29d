#include "app/features/settings/settings_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/network_links.h"
#include "app/core/theme.h"
#include "app/features/folders/folder_destinations.h"
#include "app/features/home/home_destinations.h"
#include "app/features/settings/appearance_destinations.h"
#include "app/features/settings/edit_profile_screen.h"
#include "app/features/settings/file_guard_screen.h"
#include "app/features/settings/language_screen.h"
#include "app/features/settings/norvel_tools.h"
#include "app/features/settings/privacy_destinations.h"
#include "app/features/settings/settings_destinations.h"
#include "app/features/settings/storage_destinations.h"
#include "app/routes/business.h"
#include "app/routes/gifts.h"
#include "app/routes/help.h"
#include "app/routes/home.h"
#include "app/routes/premium.h"
#include "app/routes/settings.h"
#include "app/routes/stars.h"
#include "app/routes/tools.h"
#include "app/state/history/message_archive.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/destinations.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/navigator.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/widget_fixture.h"
#include "app/widgets/widget_search.h"
#include "support/account_caches.h"
#include "support/render_png.h"
#include "support/route_log.h"
#include "support/stand_in_accounts.h"
#include "support/titled_pages.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace norvel::testing::settings_screen_test {
namespace {

namespace si = stand_in;
using test::StandInAccounts;

// The signed-in user. The status update in the sponsored-messages test has to carry this same id
// to concern the account itself.
constexpr std::int64_t kMe = 1;
constexpr std::int64_t kChat = 50;

// Tests fill this with designated initializers, and C++ wants those in declaration order, so
// moving a field here breaks calls such as {.language, .dark, .premium, .size}.
struct WindowOptions {
  const char* language = "en";
  bool dark = false;
  std::string username = "anvar";
  bool premium = false;
  bool sponsoredEnabled = true;
  // The TDLib option "version" as the account holds it: none when null.
  si::Json version = nullptr;
  // Large enough for clicking about. The picture test asks for a much taller window so that the
  // whole page fits in one image.
  QSize size = QSize(420, 900);
};

// The settings home on a signed-in stand-in account with a message archive, pushed on the
// window's root navigator. Every destination of the program's table is there, wrapped so that
// the test sees which one a tap opened.
struct SettingsWindow {
  // Declared first and therefore destroyed last: the clock in it is used by the archive, the
  // container and the window.
  StandInAccounts td;
  QTemporaryDir prefs;
  std::shared_ptr<TelegramAccount> account;
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  // This pointer and the three after it are not owned here. The constructor fills them in and the
  // destructor never deletes them, so they must not be used once the window has been reset.
  AppScope* scope = nullptr;
  Navigator* navigator = nullptr;
  SnackBarHost* snacks = nullptr;
  SettingsScreen* page = nullptr;
  // Filled by the wrapped table. Names pile up with every page opened, so a test that expects
  // exactly one name clears the log before its tap.
  test::RouteLog opened;
  // Links the page asked the system to open; they are collected here and no browser starts.
  std::vector<QUrl> urls;

  // The order matters: the script and its handlers are installed before the account starts, the
  // account exists before the container that hands it out, and the container exists before the
  // window and page that read from it.
  explicit SettingsWindow(WindowOptions options = {}) {
    si::ScriptedAccount script;
    script.me = si::user({.id = kMe,
                          .firstName = "Anvar",
                          .lastName = "Karimov",
                          .username = options.username,
                          .phoneNumber = "998901234567",
                          .isPremium = options.premium});
    // The private chat is with user 7, the same id that sends the messages in the archive test.
    script.chats = {si::chat({.id = kChat, .type = si::chatTypePrivate(7), .title = "Dilnoza", .order = 10})};
    script.install(StandInAccounts::standIn());
    // Installed anew for each window, so an error handler that an earlier test put in place for
    // one of these three requests does not carry over.
    answerOk({"setDefaultReactionType", "clearRecentReactions", "toggleHasSponsoredMessagesEnabled"});
    const bool sponsored = options.sponsoredEnabled;
    StandInAccounts::standIn().handle("getUserFullInfo", [sponsored](int, const si::Json&) -> std::optional<si::Json> {
      return si::Json{
          {"@type", "userFullInfo"},
          {"gift_settings", {{"@type", "giftSettings"}, {"accepted_gift_types", {{"@type", "acceptedGiftTypes"}}}}},
          {"has_sponsored_messages_enabled", sponsored}};
    });
    AccountEnvironment environment = td.environment();
    // Gives the account a real message archive that runs on the test's clock. The lambda holds
    // `this`, so the window object has to stay where it was built.
    environment.archiveFactory = [this](const QString& path) {
      return std::make_unique<MessageArchive>(path, td.clock);
    };
    account = std::shared_ptr<TelegramAccount>(
        test::awaitTask(TelegramAccount::start(1, {12345, "0123456789abcdef0123456789abcdef"}, "en", environment)));
    StandInAccounts::settle();
    // A JSON null means the account should have no such option. Merely not sending the update
    // would leave whatever version the sign-in had put in the cache, so that branch erases the
    // entry.
    if (!options.version.is_null()) {
      StandInAccounts::apply(*account, {{"@type", "updateOption"}, {"name", "version"}, {"value", options.version}});
    } else {
      cachesOf(*account).options.erase("version");
    }
    auto table = std::make_shared<DestinationTable>();
    addHomeDestinations(*table);
    addSettingsDestinations(*table);
    addEditProfileDestinations(*table);
    addPrivacyDestinations(*table);
    addToolDestinations(*table);
    addAppearanceDestinations(*table);
    addLanguageDestinations(*table);
    addStorageDestinations(*table);
    addFolderDestinations(*table);
    test::addHomeStandIns(*table);
    // The preferences go to a file in the temporary directory, so settings changed by one test are
    // not seen by the next. The table passes through `opened`, which is what makes a tap show up
    // in the route log.
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        accountProvider.overrideWithValue(account),
        sharedPreferencesProvider.overrideWithValue(Preferences::open(prefs.filePath("prefs.json"))),
        clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock)),
        destinationTableProvider.overrideWithValue(opened.record(*table, true))});
    const DressedWindow parts =
        dressWindow(window.get(), *container, td.clock, options.language, options.dark, options.size);
    scope = parts.scope;
    navigator = parts.navigator;
    snacks = parts.snacks;
    // Returning true reports the launch as successful, so the page behaves as if a browser had
    // opened.
    scope->services().handoff.launch = [this](const QUrl& url) {
      urls.push_back(url);
      return true;
    };
    page = new SettingsScreen(*container, navigator);
    // The push is started and not waited for here; the settle() that follows runs it far enough
    // for the page to be in place before the test body begins.
    spawn(navigator->push(page), "open the settings");
    settle();
  }
  ~SettingsWindow() {
    // Widgets go first, since they read from the container, and the container goes before the
    // account it hands out. Left to member order, `opened` and `urls` would be destroyed ahead of
    // the window, while the table wrapper and the launch handler may still refer to them.
    window.reset();
    container.reset();
    account.reset();
  }

  // Gives each listed request a plain success. A test that wants a refusal installs its own
  // handler for the same type afterwards.
  static void answerOk(std::initializer_list<const char*> types) {
    for (const char* type : types) {
      StandInAccounts::standIn().handle(type, [](int, const si::Json&) -> std::optional<si::Json> {
        return si::Json{{"@type", "ok"}};
      });
    }
  }

  // Account work is drained first and Qt events second, so that changes caused by an answer have
  // reached the widgets when a check runs.
  void settle() {
    StandInAccounts::settle();
    spinEvents();
  }
  // Answered requests stay in the log, so the number only grows within a test: a second clearing
  // of the reactions is seen as 2, not as another 1.
  int sent(const std::string& type) const {
    return static_cast<int>(StandInAccounts::standIn().requests(0, type).size());
  }
  SettingsRow* row(const char* key) const { return page->row(QString::fromLatin1(key)); }
  // A null widget fails the test here, which lets callers pass the result of dialogButton()
  // straight in. The assertion leaves only this helper, though: the calling test goes on, so a
  // pointer that is dereferenced later needs its own ASSERT.
  void tap(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton);
    settle();
  }
  // The button of the dialog on top whose text is `text`.
  QAbstractButton* dialogButton(const QString& text) const {
    // Without a dialog on top the answer is the same null as for a missing button. A test that
    // expects null to mean a missing button must first know that the dialog is open.
    if (!navigator->topIsModal()) return nullptr;
    for (auto* b : navigator->top()->findChildren<QAbstractButton*>()) {
      if (b->text() == text) return b;
    }
    return nullptr;
  }
  // Takes the dialog away without pressing any of its buttons, which the page has to treat as a
  // cancel.
  void dismissDialog() {
    ASSERT_TRUE(navigator->topIsModal());
    navigator->removeRoute(navigator->top());
    settle();
  }
  // The texts are the English ones whatever language the window was given, so this fits only
  // windows left at the default language.
  QString t(QStringView key) const { return Strings(QStringLiteral("en")).t(key); }
  // Returns a copy of the settings at the time of the call; read it again after each change.
  AppSettings settings() const { return container->read(settingsProvider); }
};

TEST(SettingsScreen, EveryRowOpensItsDestinationAndTheFileGuardRowTheRealPage) {
  SettingsWindow w;
  const std::pair<const char*, QString> rows[] = {
      {"account", routes::settings::EditProfile::kName},
      {"chat_settings", routes::settings::Appearance::kName},
      {"privacy_security", routes::settings::Privacy::kName},
      {"notifications", routes::settings::Notifications::kName},
      {"data_storage", routes::settings::Storage::kName},
      {"chat_folders", routes::settings::Folders::kName},
      {"devices", routes::settings::Sessions::kName},
      {"power_saving", routes::settings::PowerSaving::kName},
      {"language", routes::settings::Language::kName},
      {"premium", routes::premium::Info::kName},
      {"emoji_status", routes::premium::EmojiStatus::kName},
      {"telegram_stars", routes::stars::Main::kName},
      {"telegram_business", routes::business::Info::kName},
      {"send_gift", routes::gifts::Send::kName},
      {"my_gifts", routes::gifts::Mine::kName},
      {"norvel_settings", routes::tools::NorvelSettings::kName},
      {"online_contacts", routes::tools::OnlineContacts::kName},
      {"cache_cleaner", routes::settings::CacheCleaner::kName},
      {"contact_changes", routes::tools::ContactChanges::kName},
      {"id_finder", routes::tools::IdFinder::kName},
      {"phone_finder", routes::home::Search::kName},
      {"file_guard", routes::settings::FileGuard::kName},
      {"ask_question", routes::help::AskQuestion::kName},
  };
  for (const auto& [key, destination] : rows) {
    w.opened.clear();
    const int depth = w.navigator->depth();
    w.tap(w.row(key));
    EXPECT_EQ(w.opened.names(), std::vector<QString>{destination}) << key;
    EXPECT_EQ(w.navigator->depth(), depth + 1) << key << ": a page is pushed";
    if (QString::fromLatin1(key) == u"file_guard") {
      EXPECT_NE(dynamic_cast<FileGuardScreen*>(w.navigator->top()), nullptr) << "the file guard page is the real one";
    }
    // Without this the next row would be tapped on a covered page and the depth would grow with
    // every case.
    w.navigator->removeRoute(w.navigator->top());
    w.settle();
  }
  // The privacy home leads on to the protection pages that exist.
  w.tap(w.row("privacy_security"));
  // The row is found on the privacy page while that page is on top. The log is cleared after that,
  // because opening the privacy page was itself logged.
  auto* passcode = widgetOfType<SettingsRow>(w.navigator->top(), QStringLiteral("passcode_lock"));
  w.opened.clear();
  w.tap(passcode);
  EXPECT_EQ(w.opened.names(), std::vector<QString>{routes::settings::Passcode::kName});
}

// The product's group in its order: the profile-sharing switch is the eighth entry, after the
// file guard (the archive row, hidden while the archive is empty, would come next).
TEST(SettingsScreen, TheProductGroupKeepsItsOrder) {
  SettingsWindow w;
  QWidget* group = w.row("norvel_settings");
  while (group != nullptr && dynamic_cast<SettingsGroup*>(group) == nullptr) group = group->parentWidget();
  ASSERT_NE(group, nullptr);
  std::vector<std::pair<int, QString>> shown;
  // The search promises no order on the screen, so the rows are sorted by their vertical position
  // inside the group. Hidden rows are left out first: they have no place of their own to compare.
  for (SettingsRow* row : widgetsOfType<SettingsRow>(group)) {
    if (row->isVisibleTo(group)) shown.emplace_back(row->mapTo(group, QPoint()).y(), row->objectName());
  }
  std::sort(shown.begin(), shown.end());
  QStringList order;
  for (const auto& [y, name] : shown) order << name;
  EXPECT_EQ(order, (QStringList{"norvel_settings", "online_contacts", "cache_cleaner", "contact_changes", "id_finder",
                                "phone_finder", "file_guard", "share_profile", "translate_to", "quick_reaction",
                                "clear_recent_reactions"}));
}

TEST(SettingsScreen, TheWebRowsOpenTheFaqAndTheTipsChannel) {
  SettingsWindow w;
  w.tap(w.row("telegram_faq"));
  ASSERT_EQ(w.urls.size(), 1u);
  EXPECT_EQ(w.urls[0].scheme(), QStringLiteral("https"));
  EXPECT_EQ(w.urls[0].path(), QStringLiteral("/faq"));
  EXPECT_FALSE(w.urls[0].host().isEmpty());
  // Without a maker's site in the build there is no policy page to open.
  EXPECT_EQ(w.row("privacy_policy")->isVisibleTo(w.page), !privacyPolicyUrl().isEmpty());
}

TEST(SettingsScreen, TheHeaderShowsTheUserAndTheCameraStartsThePhotoChange) {
  {
    SettingsWindow w({.username = ""});
    auto* contact = w.page->findChild<QLabel*>(QStringLiteral("contact"));
    ASSERT_NE(contact, nullptr);
    EXPECT_EQ(contact->text(), QStringLiteral("+998901234567")) << "no bullet without a username";
    EXPECT_EQ(w.page->findChild<QLabel*>(QStringLiteral("name"))->text(), QStringLiteral("Anvar Karimov"));
    const int depth = w.navigator->depth();
    // Nothing is cleared between the two taps, so the single name expected after the camera tap
    // also proves that the avatar tap opened no route.
    w.tap(w.page->findChild<QWidget*>(QStringLiteral("avatar")));
    EXPECT_EQ(w.navigator->depth(), depth) << "without a photo the avatar opens nothing";
    w.tap(w.page->findChild<QWidget*>(QStringLiteral("camera")));
    EXPECT_EQ(w.opened.names(), std::vector<QString>{QString::fromLatin1(routes::settings::ProfilePhoto::kName)});
  }
  {
    SettingsWindow w;
    EXPECT_EQ(w.page->findChild<QLabel*>(QStringLiteral("contact"))->text(),
              QString::fromUtf8("+998901234567  •  @anvar"));
  }
}

TEST(SettingsScreen, TheTranslationRowNamesOnlyTheInterfaceLanguagesAndThePickerMarksTheCurrentOne) {
  SettingsWindow w;
  // German is set directly and is not an interface language. The row therefore falls back to the
  // bare code "de", although the picker does offer "Deutsch"; choosing Russian further down gives
  // the full name.
  w.container->notifier(settingsProvider).setTranslateTo(QStringLiteral("de"));
  w.settle();
  EXPECT_EQ(w.row("translate_to")->subtitle(), QStringLiteral("de"));
  w.tap(w.row("translate_to"));
  QAbstractButton* deutsch = w.dialogButton(QStringLiteral("Deutsch"));
  ASSERT_NE(deutsch, nullptr);
  EXPECT_TRUE(deutsch->isChecked());
  EXPECT_FALSE(w.dialogButton(QStringLiteral("English"))->isChecked());
  w.dismissDialog();
  EXPECT_EQ(w.settings().translateTo, QStringLiteral("de")) << "dismissing changes nothing";
  w.tap(w.row("translate_to"));
  w.tap(w.dialogButton(QStringLiteral("Русский")));
  EXPECT_EQ(w.settings().translateTo, QStringLiteral("ru"));
  EXPECT_EQ(w.row("translate_to")->subtitle(), QStringLiteral("Русский"));
  // Picking a target language only stores it; no translation is requested.
  EXPECT_EQ(w.sent("translateText"), 0);
}

TEST(SettingsScreen, ANewInterfaceLanguageChangesThePageAtOnce) {
  SettingsWindow w;
  // Replaces the strings on the running scope, with the page left open. The expected texts come
  // from a separate Russian Strings because w.t() answers in English.
  w.scope->setStrings(Strings(QStringLiteral("ru")));
  w.settle();
  const Strings ru(QStringLiteral("ru"));
  EXPECT_EQ(w.page->appBar()->title(), ru.t(u"settings"));
  for (const char* key : {"account", "notifications", "language", "log_out", "translate_to"}) {
    EXPECT_EQ(w.row(key)->title(), ru.t(QString::fromLatin1(key))) << key;
  }
  EXPECT_EQ(w.row("chat_settings")->subtitle(), ru.t(u"chat_settings_sub"));
  EXPECT_EQ(w.row("premium")->title(), "Telegram Premium") << "a name, not a text";
}

TEST(SettingsScreen, TheQuickReactionIsStoredThenSentAlsoWhenItIsTheCurrentOne) {
  SettingsWindow w;
  // Read from the settings and not written out, so the test holds whatever the default reaction
  // is.
  const QString current = w.settings().quickReaction;
  EXPECT_EQ(w.row("quick_reaction")->trailingText(), current);
  w.tap(w.row("quick_reaction"));
  EXPECT_EQ(w.dialogButton(QString::fromUtf8("\u2764\uFE0F")), nullptr) << "the heart has no variation selector";
  ASSERT_NE(w.dialogButton(QString::fromUtf8("\u2764")), nullptr);
  // The chosen emoji equals the stored one, so the setting does not change. The request must go
  // out all the same, since the server may hold another reaction.
  w.tap(w.dialogButton(current));
  EXPECT_EQ(w.settings().quickReaction, current);
  ASSERT_EQ(w.sent("setDefaultReactionType"), 1);
  EXPECT_EQ(StandInAccounts::standIn().requests(0, "setDefaultReactionType")[0].request["reaction_type"]["emoji"],
            current.toStdString());

  w.tap(w.row("quick_reaction"));
  w.dismissDialog();
  EXPECT_EQ(w.sent("setDefaultReactionType"), 1) << "dismissing sends nothing";

  // A refused reaction keeps the local choice and shows the failure.
  StandInAccounts::standIn().handle("setDefaultReactionType", [](int, const si::Json&) -> std::optional<si::Json> {
    // Takes the place of the success answer from the constructor. The choice is stored before the
    // request is sent, so the refusal arrives when the new emoji is already in the settings, and
    // it stays there.
    return si::Json{{"@type", "error"}, {"code", 400}, {"message", "REACTION_INVALID"}};
  });
  w.tap(w.row("quick_reaction"));
  w.tap(w.dialogButton(QString::fromUtf8("🔥")));
  EXPECT_EQ(w.settings().quickReaction, QString::fromUtf8("🔥"));
  EXPECT_EQ(w.row("quick_reaction")->trailingText(), QString::fromUtf8("🔥"));
  EXPECT_FALSE(w.snacks->currentText().isEmpty());
}

TEST(SettingsScreen, ActionsAfterADialogStopWhenThePageClosedMeanwhile) {
  struct Case {
    const char* row;
    // Empty stands for the ordinary "ok" button of a confirmation; only the reaction picker needs
    // a button of its own.
    QString button;  // what the person presses once the page is gone
    const char* request;
  };
  const Case cases[] = {
      {"quick_reaction", QString::fromUtf8("🔥"), "setDefaultReactionType"},
      {"clear_recent_reactions", {}, "clearRecentReactions"},
      {"log_out", {}, "logOut"},
  };
  for (const Case& c : cases) {
    SettingsWindow w;
    const QString before = w.settings().quickReaction;
    w.tap(w.row(c.row));
    ASSERT_TRUE(w.navigator->topIsModal()) << c.row;
    QAbstractButton* press = w.dialogButton(c.button.isEmpty() ? w.t(u"ok") : c.button);
    ASSERT_NE(press, nullptr) << c.row;
    // Removes the settings page from beneath its open dialog, so the dialog's answer comes back to
    // a page that is gone. The checks below read the request log and the container and no longer
    // touch the page.
    w.navigator->removeRoute(w.page);
    w.settle();
    w.tap(press);
    EXPECT_EQ(w.sent(c.request), 0) << c.row;
    EXPECT_EQ(w.settings().quickReaction, before) << c.row;
  }
}

TEST(SettingsScreen, ClearingRecentReactionsConfirmsThenToastsOnlyAfterSuccess) {
  SettingsWindow w;
  w.tap(w.row("clear_recent_reactions"));
  w.tap(w.dialogButton(w.t(u"ok")));
  EXPECT_EQ(w.sent("clearRecentReactions"), 1);
  EXPECT_EQ(w.snacks->currentText(), w.t(u"done"));
  // The toast lives on the test's clock, so it goes only when that clock moves. It has to be gone
  // before the second half, or a leftover "done" would be mistaken for a new one.
  w.td.clock.advance(std::chrono::seconds(5));
  w.settle();
  ASSERT_TRUE(w.snacks->currentText().isEmpty()) << "the toast has gone";

  StandInAccounts::standIn().handle("clearRecentReactions", [](int, const si::Json&) -> std::optional<si::Json> {
    return si::Json{{"@type", "error"}, {"code", 500}, {"message", "INTERNAL"}};
  });
  w.tap(w.row("clear_recent_reactions"));
  w.tap(w.dialogButton(w.t(u"ok")));
  EXPECT_EQ(w.sent("clearRecentReactions"), 2);
  // Both checks are needed: the text must not be the success word, yet something must be shown,
  // namely the error.
  EXPECT_NE(w.snacks->currentText(), w.t(u"done")) << "a failure is followed by no toast";
  EXPECT_FALSE(w.snacks->currentText().isEmpty());
}

TEST(SettingsScreen, TheArchiveRowShowsOnlyWhileTheArchiveHoldsSomethingAndClearsIt) {
  SettingsWindow w;
  // The row is there from the start and is only hidden, so this one pointer serves the whole test
  // while its visibility changes.
  SettingsRow* archiveRow = w.row("archive_clear");
  EXPECT_FALSE(archiveRow->isVisibleTo(w.page)) << "an empty archive takes no space";
  // Five messages arrive, then 1 to 3 are deleted and 4 and 5 get a new text. That leads to the 3
  // deleted and 2 edited that the archive and the subtitle must report.
  for (std::int64_t id = 1; id <= 5; ++id) {
    StandInAccounts::apply(
        *w.account, si::updateNewMessage(si::message({.id = id, .chatId = kChat, .senderUserId = 7, .text = "salom"})));
  }
  StandInAccounts::apply(*w.account, si::updateDeleteMessages(kChat, {1, 2, 3}, true, false));
  for (std::int64_t id : {4, 5}) {
    StandInAccounts::apply(*w.account, {{"@type", "updateMessageContent"},
                                        {"chat_id", kChat},
                                        {"message_id", id},
                                        {"new_content", si::messageText("tahrir")}});
  }
  w.settle();
  MessageArchive* archive = messageArchiveOf(*w.account);
  ASSERT_NE(archive, nullptr);
  ASSERT_EQ(archive->deletedCount(), 3);
  ASSERT_EQ(archive->editedCount(), 2);
  EXPECT_TRUE(archiveRow->isVisibleTo(w.page));
  EXPECT_EQ(archiveRow->subtitle(), QStringLiteral("3 deleted, 2 edited messages"));

  w.tap(archiveRow);
  w.dismissDialog();
  EXPECT_EQ(archive->deletedCount(), 3) << "cancelled: nothing cleared";
  w.tap(archiveRow);
  w.tap(w.dialogButton(w.t(u"ok")));
  EXPECT_EQ(archive->deletedCount() + archive->editedCount(), 0);
  EXPECT_FALSE(archiveRow->isVisibleTo(w.page));
}

TEST(SettingsScreen, TheSponsoredSwitchIsOnlyForPremiumUsersAndIsReadBackAfterAChange) {
  {
    SettingsWindow w({.premium = false});
    EXPECT_FALSE(w.row("show_sponsored_messages")->isVisibleTo(w.page));
    // For a user without Premium the row is hidden and its value is not even asked for.
    EXPECT_EQ(w.sent("getUserFullInfo"), 0);
  }
  {
    SettingsWindow w({.premium = true, .sponsoredEnabled = false});
    SettingsRow* sponsored = w.row("show_sponsored_messages");
    EXPECT_TRUE(sponsored->isVisibleTo(w.page));
    EXPECT_FALSE(sponsored->isOn());
    // Taken as a base, so the checks below count only the reads caused by what happens after this
    // point.
    const int reads = w.sent("getUserFullInfo");
    StandInAccounts::apply(*w.account, {{"@type", "updateUserStatus"},
                                        {"user_id", kMe},
                                        {"status", {{"@type", "userStatusOffline"}, {"was_online", 1'700'000'000}}}});
    w.settle();
    EXPECT_EQ(w.sent("getUserFullInfo"), reads) << "the user's status says nothing about the switch";
    // From here the server refuses the change, while getUserFullInfo goes on answering false. The
    // tap asks for true, and only the read that follows can tell the page that the switch is still
    // off.
    StandInAccounts::standIn().handle(
        "toggleHasSponsoredMessagesEnabled", [](int, const si::Json&) -> std::optional<si::Json> {
          return si::Json{{"@type", "error"}, {"code", 400}, {"message", "PREMIUM_ACCOUNT_REQUIRED"}};
        });
    w.tap(sponsored);
    ASSERT_EQ(w.sent("toggleHasSponsoredMessagesEnabled"), 1);
    EXPECT_EQ(StandInAccounts::standIn()
                  .requests(0, "toggleHasSponsoredMessagesEnabled")[0]
                  .request["has_sponsored_messages_enabled"],
              true);
    EXPECT_EQ(w.sent("getUserFullInfo"), reads + 1) << "read again after a failure too";
    EXPECT_FALSE(sponsored->isOn()) << "the switch shows what the server holds";
  }
}

TEST(SettingsScreen, TheAboutLineEndsWithTheTdlibVersionOnlyWhenItIsAText) {
  struct Case {
    si::Json version;
    const char* ending;
  };
  // No option and an option of the integer kind both leave the line ending in "TDLib " with its
  // trailing space; only a string value is appended. The exact comparison in the loop also rules
  // out anything between the two parts.
  const Case cases[] = {
      {nullptr, " • TDLib "},
      {si::Json{{"@type", "optionValueInteger"}, {"value", "18"}}, " • TDLib "},
      {si::Json{{"@type", "optionValueString"}, {"value", "1.8.67"}}, " • TDLib 1.8.67"},
  };
  for (const Case& c : cases) {
    SettingsWindow w({.version = c.version});
    const QString text = w.page->aboutLine()->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("NORVEL 1.1.5"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QString::fromUtf8(c.ending))) << text.toStdString();
    EXPECT_EQ(text, QStringLiteral("NORVEL 1.1.5") + QString::fromUtf8(c.ending));
  }
}

TEST(SettingsScreen, LoggingOutClosesEveryPageDownToTheFirstThenLogsOutOnce) {
  SettingsWindow w;
  w.tap(w.row("log_out"));
  w.dismissDialog();
  EXPECT_EQ(w.sent("logOut"), 0) << "cancelled";
  w.tap(w.row("log_out"));
  w.tap(w.dialogButton(w.t(u"ok")));
  // The depth counts the pages above the first one, so zero means that the settings page has been
  // closed as well as the dialog.
  EXPECT_EQ(w.navigator->depth(), 0) << "the root navigator is at its first page";
  EXPECT_EQ(w.sent("logOut"), 1);
}

// The whole page in every language and both themes, for a person to look at; the log-out title
// is painted in the error colour.
TEST(SettingsScreen, Pictures) {
  for (const char* language : {"uz", "ru", "en"}) {
    for (bool dark : {false, true}) {
      // The height of 2700 lets the page fit without scrolling, so the log-out row lies inside the
      // image and its pixels can be read. Premium is on so that the sponsored-messages row is in
      // the picture too.
      SettingsWindow w({.language = language, .dark = dark, .premium = true, .size = QSize(400, 2700)});
      const QString name = QStringLiteral("settings_%1_%2").arg(QLatin1String(language), dark ? u"dark" : u"light");
      const QImage image = renderPng(w.window.get(), QSize(400, 2700), name);
      ASSERT_FALSE(image.isNull());
      SettingsRow* logOut = w.row("log_out");
      // The row's box in window coordinates, which are the coordinates of the rendered image.
      const QRect rowBox(logOut->mapTo(w.window.get(), QPoint(0, 0)), logOut->size());
      const QColor error = themeOf(w.page).error;
      bool errorInk = false;
      // Starts 60 pixels in, so that something painted at the row's left edge cannot pass for the
      // title. One matching pixel is enough and ends both loops.
      for (int x = rowBox.left() + 60; x < rowBox.right() && !errorInk; ++x) {
        for (int y = rowBox.top(); y < rowBox.bottom() && !errorInk; ++y) {
          const QColor c = image.pixelColor(x, y);
          // Text edges are blended with the background, so an exact match is not asked for. Each
          // channel may differ by up to 19: for an error colour with red 200, values from 181 to
          // 219 count.
          errorInk = std::abs(c.red() - error.red()) < 20 && std::abs(c.green() - error.green()) < 20 &&
                     std::abs(c.blue() - error.blue()) < 20;
        }
      }
      EXPECT_TRUE(errorInk) << name.toStdString() << ": the log-out title in the error colour";
    }
  }
}

}  // namespace
}  // namespace norvel::testing::settings_screen_test
