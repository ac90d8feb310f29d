#include "app/entry/compose_services.h"
#include "app/features/contacts/contacts_screen.h"
#include "app/features/home/home_shell.h"
#include "app/features/home/open_chat.h"
#include "app/features/profile/chat_info_screen.h"
#include "app/features/profile/my_profile_tab.h"
#include "app/l10n/text_records.h"
#include "app/routes/settings.h"
#include "app/shell/velq_app.h"
#include "app/state/account_slots.h"
#include "app/state/preferences.h"
#include "app/state/providers.h"
#include "app/state/settings_notifier.h"
#include "app/state/shell_inputs.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/destinations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "fixtures/home_account.h"
#include "support/placeholder_screens.h"
#include "support/render_png.h"
#include "support/stand_in_accounts.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace norvel {
namespace {

using testing::spinEvents;
using Accounts = test::StandInAccounts;

// Every English text of the texts table that reads otherwise in Russian, with its key: what a
// page still in English after a switch to Russian would show.
std::map<QString, QString> englishOnlyTexts() {
  // Keyed by the English wording, because the lookup starts from what is on screen. emplace keeps
  // the first key when two records share a wording, so the key reported may belong to another
  // record with the same English.
  std::map<QString, QString> texts;
  const QDir folder(QStringLiteral(":/norvel/l10n/texts"));
  for (const QString& name : folder.entryList({QStringLiteral("*.txt")}, QDir::Files)) {
    QFile file(folder.filePath(name));
    if (!file.open(QIODevice::ReadOnly)) continue;
    for (const TextRecord& record : parseTextFile(file.readAll()).records) {
      const QString& en = record.texts[static_cast<int>(TextLanguage::En)];
      const QString& ru = record.texts[static_cast<int>(TextLanguage::Ru)];
      // A word spelled alike in both languages would be reported as left behind even on a page
      // that did switch, so equal pairs stay out, as do records that lack either language.
      if (!en.isEmpty() && !ru.isEmpty() && en != ru) texts.emplace(en, record.key);
    }
  }
  return texts;
}

// Every text `page` shows to the user: titles, labels, rows, buttons, hints and tooltips.
QStringList shownTexts(QWidget* page) {
  QStringList out;
  const auto add = [&](const QString& text) {
    if (!text.isEmpty()) out << text;
  };
  add(page->toolTip());
  for (QWidget* child : page->findChildren<QWidget*>()) {
    // isVisibleTo asks whether the child would show if the page did, so a page covered by later
    // ones still gives its texts. isVisible would be false for every child of a hidden page and
    // the check would pass on nothing.
    if (!child->isVisibleTo(page)) continue;
    add(child->toolTip());
    if (auto* label = qobject_cast<QLabel*>(child)) add(label->text());
    if (auto* edit = qobject_cast<QLineEdit*>(child)) add(edit->placeholderText());
    // Rows are tried before buttons: a row gives its title and subtitle, and the else keeps its
    // button text from being read as well.
    if (auto* row = dynamic_cast<SettingsRow*>(child)) {
      add(row->title());
      add(row->subtitle());
    } else if (auto* button = qobject_cast<QAbstractButton*>(child)) {
      add(button->text());
    }
  }
  return out;
}

// The root view as main builds it, signed in on the fixture account, in English.
struct Program {
  Accounts td;
  fixtures::HomeAccount fixture;
  ManualClock clock;
  QTemporaryDir folder;
  std::shared_ptr<Preferences> preferences = Preferences::open(folder.filePath("preferences.json"));
  std::unique_ptr<VelqApp> app;

  Program() {
    // The account's answers and the locale must both be in place before the program is
    // constructed, since it reads them while starting.
    fixture.install(Accounts::standIn());
    preferences->setString(settings_keys::locale, QStringLiteral("en"));
    // Answers a fixed pair from memory and drops what is saved, so the start never stops to ask
    // for credentials and leaves nothing behind.
    auto credentials = std::make_shared<CredentialsStore>();
    credentials->load = []() -> QCoro::Task<std::optional<TelegramCredentials>> {
      co_return TelegramCredentials{1, "0123456789abcdef0123456789abcdef"};
    };
    credentials->save = [](TelegramCredentials) -> QCoro::Task<void> { co_return; };
    VelqApp::Options options = test::placeholderOptions();
    options.overrides = composeServices(nullptr).overrides();
    options.overrides.push_back(credentialsStoreProvider.overrideWithValue(credentials));
    options.overrides.push_back(sharedPreferencesProvider.overrideWithValue(preferences));
    options.overrides.push_back(clockProvider.overrideWithValue(&clock));
    options.overrides.push_back(shellSettingsProvider.overrideWith(shellSettingsFrom));
    options.overrides.push_back(accountStarterProvider.overrideWithValue(td.starter()));
    options.screens.session = [](ProviderContainer& container, int) -> QWidget* { return new HomeShell(container); };
    options.chatPane.navigator = [](ProviderContainer& container) { return chatPaneOf(container).navigator(); };
    options.chatPane.closeChat = [](QWidget* inPane) { closeChat(inPane); };
    app = std::make_unique<VelqApp>(std::move(options), clock);
    app->resize(480, 800);
    app->show();
    settle();
  }
  ~Program() {
    app.reset();
    Accounts::settle();
  }
  void settle() {
    // The program's clock moves only when told to. Each round delivers answers, moves the clock
    // 400 ms and handles events, so four rounds cover 1.6 s of delays, including those that begin
    // only after an earlier answer.
    for (int i = 0; i < 4; ++i) {
      Accounts::settle();
      clock.advance(std::chrono::milliseconds(400));
      spinEvents();
    }
  }
  ProviderContainer& container() const { return app->scope()->container(); }
  QWidget* push(QWidget* page) {
    // Spawned, so the caller goes on while the page stays open. The navigator and the page are
    // passed as parameters because a coroutine keeps its parameters in its own frame; captures
    // would be gone with the temporary lambda.
    spawn(
        [](Navigator* n, QWidget* p) -> QCoro::Task<void> {
          auto pushing = n->push<bool>(p);
          co_await pushing;
        }(app->rootNavigator(), page),
        "push a page");
    settle();
    return page;
  }
};

// With every page of the account open, one above the other, a switch of the language in the
// settings leaves no page showing a text of the language before.
TEST(LanguageWalk, ASwitchLeavesNoPageInTheLanguageBefore) {
  Program program;
  ASSERT_NE(program.app->findChild<HomeShell*>(), nullptr);
  QWidget* from = program.app->rootNavigator();
  // A QPointer becomes null when its page is deleted, so a switch that destroyed a page fails the
  // null check below and does not read freed memory.
  std::vector<std::pair<QString, QPointer<QWidget>>> pages;
  pages.emplace_back("contacts",
                     program.push(new ContactsScreen(program.container(), ContactsScreen::Mode::Plain, from)));
  pages.emplace_back("own profile", program.push(new MyProfileTab(program.container(), from)));
  pages.emplace_back("chat info",
                     program.push(new ChatInfoScreen(program.container(), from, ChatId(program.fixture.myId()))));
  const std::shared_ptr<const DestinationTable> table = program.container().read(destinationTableProvider);
  // Every settings page that is a page (not a flow or a sheet).
  const auto page = [&]<typename Route>(Route route) {
    const QString name = QString::fromLatin1(Route::kName);
    const auto* entry = table->find(name);
    // A route is passed over when the table does not know it, has no builder for it or shows it as
    // a sheet, so the list below may name routes that open no page.
    if (entry == nullptr || !entry->build || entry->modal) return;
    if (QWidget* made = table->makePage(program.container(), from, std::move(route)))
      pages.emplace_back(name, program.push(made));
  };
  // Each route is a type of its own, so a fold over the pack takes the place of a loop. The comma
  // operator opens them from left to right, each one settled before the next.
  [&]<typename... Routes>(Routes... routes) { (page(routes), ...); }(
      routes::settings::Main{}, routes::settings::Passcode{}, routes::settings::FileGuard{},
      routes::settings::LinkSafety{}, routes::settings::AutoDelete{}, routes::settings::EditProfile{},
      routes::settings::ProfilePhoto{}, routes::settings::Appearance{}, routes::settings::Privacy{},
      routes::settings::Notifications{}, routes::settings::Storage{}, routes::settings::Folders{},
      routes::settings::Sessions{}, routes::settings::PowerSaving{}, routes::settings::Language{},
      routes::settings::CacheCleaner{}, routes::settings::NetworkUsage{}, routes::settings::Autosave{},
      routes::settings::WebBrowser{}, routes::settings::Proxy{}, routes::settings::StorageUsage{},
      routes::settings::Downloads{}, routes::settings::Wallpaper{}, routes::settings::ProfileColours{},
      routes::settings::BlockedUsers{}, routes::settings::CloseFriends{}, routes::settings::NewChatPrivacy{},
      routes::settings::GiftPrivacy{}, routes::settings::ConnectedWebsites{}, routes::settings::TwoStep{},
      routes::settings::PrivacyRules{QStringLiteral("phone")});
  // Three pages were pushed by hand, so at least eight settings pages must have opened too; a
  // table that lost its entries fails here.
  ASSERT_GT(pages.size(), 10u);
  const std::map<QString, QString> english = englishOnlyTexts();
  // Before the switch the walk sees English, so it would see a page left behind.
  QStringList before;
  for (const auto& [name, page] : pages) before << shownTexts(page);
  ASSERT_TRUE(std::any_of(before.begin(), before.end(), [&](const QString& t) { return english.contains(t); }));

  program.container().notifier(settingsProvider).setLocale(QStringLiteral("ru"));
  program.settle();
  // Makes sure the program itself has switched, so that a failure below is about a single page.
  ASSERT_EQ(program.app->scope()->strings().languageCode(), "ru");
  for (const auto& [name, page] : pages) {
    ASSERT_FALSE(page.isNull()) << name.toStdString();
    QStringList left;
    // The whole text has to match, so a name or number of the account is not taken for English
    // left behind unless it equals a text of the table.
    for (const QString& text : shownTexts(page)) {
      if (const auto found = english.find(text); found != english.end()) left << found->second;
    }
    EXPECT_TRUE(left.isEmpty()) << name.toStdString() << " still shows the English of "
                                << left.join(", ").toStdString();
  }
}

}  // namespace
}  // namespace norvel
