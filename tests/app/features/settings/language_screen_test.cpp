#include "app/features/settings/language_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/features/links/link_services.h"
#include "app/features/settings/language_pack_strings_screen.h"
#include "app/features/settings/language_packs_screen.h"
#include "app/state/preferences.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/feedback.h"
#include "app/widgets/navigator.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/sheet_row.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/widget_fixture.h"
#include "app/widgets/widget_search.h"
#include "support/render_png.h"
#include "support/stand_in_accounts.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace norvel::testing::language_screen_test {
namespace {

namespace si = stand_in;
using si::Json;
using test::StandInAccounts;

// The id of the signed-in user in the scripted account.
constexpr std::int64_t kMe = 1;

// Describes a pack by the fields a case cares about and leaves the others at their defaults. The
// cases use designated initializers, which must follow the declaration order, so moving a field
// here breaks them.
struct PackSpec {
  std::string id;
  std::string name;
  std::string nativeName;
  bool official = false;
  bool rtl = false;
  bool beta = false;
  bool installed = false;
  int total = 0;
  int translated = 0;
  std::string base;
};

Json packJson(const PackSpec& p) {
  return {{"@type", "languagePackInfo"},
          {"id", p.id},
          {"base_language_pack_id", p.base},
          {"name", p.name},
          {"native_name", p.nativeName},
          {"plural_code", "en"},
          {"is_official", p.official},
          {"is_rtl", p.rtl},
          {"is_beta", p.beta},
          {"is_installed", p.installed},
          {"total_string_count", p.total},
          {"translated_string_count", p.translated},
          {"local_string_count", 0},
          {"translation_url", ""}};
}

LanguagePackPtr pack(const PackSpec& p) { return td_api::LanguagePackInfo::fromJson(packJson(p)); }

Json ordinary(const std::string& key, const std::string& value) {
  return {{"@type", "languagePackString"},
          {"key", key},
          {"value", {{"@type", "languagePackStringValueOrdinary"}, {"value", value}}}};
}

Json optionText(const std::string& value) { return {{"@type", "optionValueString"}, {"value", value}}; }

// The order and the number of entries matter: the list test compares the row count with this
// vector, and the search test expects the ids in this order for a blank query. The entries mix
// official, beta, right-to-left, not installed and custom packs, and only "ru" is meant to match
// the scripted option. The vector is static, so the returned reference stays valid.
const std::vector<PackSpec>& fixturePacks() {
  static const std::vector<PackSpec> packs = {
      {.id = "en",
       .name = "English",
       .nativeName = "English",
       .official = true,
       .installed = true,
       .total = 4000,
       .translated = 4000},
      {.id = "ru",
       .name = "Russian",
       .nativeName = "Русский",
       .official = true,
       .installed = true,
       .total = 4000,
       .translated = 4000},
      {.id = "uz-beta",
       .name = "Uzbek",
       .nativeName = "O'zbek",
       .beta = true,
       .installed = true,
       .total = 40,
       .translated = 37},
      {.id = "ar",
       .name = "Arabic",
       .nativeName = "العربية",
       .official = true,
       .rtl = true,
       .total = 4000,
       .translated = 4000},
      {.id = "X1700000000000", .name = "Mine", .nativeName = "Mine", .installed = true, .base = ""}};
  return packs;
}

// The phone number has no plus sign, and the list test expects it to reach getPhoneNumberInfo
// exactly as written here.
struct WindowOptions {
  const char* language = "en";
  bool dark = false;
  QSize size = {420, 900};
  bool premium = false;
  std::string phone = "998901234567";
};

// The language pages on a signed-in stand-in account in a window as the root view builds one.
// The stand-in holds the fixture's packs (the Russian one in use) and suggests Russian for the
// user's Uzbek number.
struct LanguageWindow {
  // The temporary directory is declared before the container and so outlives it, which matters
  // because the container's preferences use a file in it. The three raw pointers at the end are
  // filled from dressWindow's result and are never deleted here.
  StandInAccounts td;
  QTemporaryDir prefs;
  std::shared_ptr<TelegramAccount> account;
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  AppScope* scope = nullptr;
  Navigator* navigator = nullptr;
  SnackBarHost* snacks = nullptr;

  // Sets things up in dependency order: the plain replies, the signed-in account, the replies for
  // the pages, the container that holds the account, and the window built on that container. No
  // page is open yet when it returns, so a test can still change replies.
  explicit LanguageWindow(WindowOptions options = {}) {
    si::ScriptedAccount script;
    script.me = si::user(
        {.id = kMe, .firstName = "Me", .phoneNumber = options.phone, .online = true, .isPremium = options.premium});
    si::TdStandIn& standIn = StandInAccounts::standIn();
    // Scripted before startSignedIn because signing in already sends setOption, among others to
    // name the language pack database. The other requests get a plain ok so that a test need only
    // script the ones it wants to fail or watch.
    for (const char* ok : {"setOption", "synchronizeLanguagePack", "editCustomLanguagePackInfo", "deleteLanguagePack",
                           "setCustomLanguagePack", "setCustomLanguagePackString", "addCustomServerLanguagePack"}) {
      standIn.on(ok).answer({{"@type", "ok"}});
    }
    account = td.startSignedIn(script);
    Json packs = Json::array();
    for (const PackSpec& p : fixturePacks()) packs.push_back(packJson(p));
    // Holds the complete fixture list, so each reload after a rename or delete brings back the
    // same five packs. Tests therefore count the reloads and do not look for changed rows.
    standIn.on("getLocalizationTargetInfo").answer({{"@type", "localizationTargetInfo"}, {"language_packs", packs}});
    // Limited by name to language_pack_id, so a read of another option does not get "ru" from this
    // reply.
    standIn.on("getOption").where({{"name", "language_pack_id"}}).answer(optionText("ru"));
    standIn.on("getPhoneNumberInfo")
        .answer({{"@type", "phoneNumberInfo"},
                 {"country",
                  {{"@type", "countryInfo"},
                   {"country_code", "UZ"},
                   {"name", "Uzbekistan"},
                   {"english_name", "Uzbekistan"},
                   {"is_hidden", false},
                   {"calling_codes", {"998"}}}},
                 {"country_calling_code", "998"},
                 {"formatted_phone_number", "90 123 45 67"},
                 {"is_anonymous", false}});
    // The suggestion is built in steps: the phone number gives the country, the country gives the
    // language code "ru", and that code picks the row that carries the chip.
    standIn.on("getPreferredCountryLanguage").answer({{"@type", "text"}, {"text", "ru"}});
    standIn.on("getCountryFlagEmoji").answer({{"@type", "text"}, {"text", "🇺🇿"}});
    // The name differs on purpose from the "Uzbekistan" in the phone reply. The chip test expects
    // "Oʻzbekiston", which shows that the label comes from this request and not from
    // getPhoneNumberInfo.
    standIn.on("getCountry")
        .answer({{"@type", "countryInfo"},
                 {"country_code", "UZ"},
                 {"name", "Oʻzbekiston"},
                 {"english_name", "Uzbekistan"},
                 {"is_hidden", false},
                 {"calling_codes", {"998"}}});
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        accountProvider.overrideWithValue(account), clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock)),
        sharedPreferencesProvider.overrideWithValue(Preferences::open(prefs.filePath("prefs.json")))});
    const DressedWindow dressed =
        dressWindow(window.get(), *container, td.clock, options.language, options.dark, options.size);
    scope = dressed.scope;
    navigator = dressed.navigator;
    snacks = dressed.snacks;
    settle();
  }
  // The window goes first because its pages were given the container by reference, then the
  // container that holds the account, and last the account itself. Another order would leave
  // widgets pointing at a destroyed container.
  ~LanguageWindow() {
    window.reset();
    container.reset();
    account.reset();
  }

  // Shows the page and returns it while it is still open: the push is awaited inside a spawned
  // task, not here. It settles before returning, so the replies to the page's first requests are
  // normally in when the caller looks at it.
  template <typename Page>
  Page* open(Page* page) {
    // The navigator and page are passed as arguments, not captured. A coroutine keeps copies of
    // its parameters in its frame, whereas captures live in the lambda object, which is gone once
    // this statement ends and the task is still suspended.
    spawn(
        [](Navigator* n, QWidget* p) -> QCoro::Task<void> {
          auto pushing = n->push<bool>(p);
          co_await pushing;
        }(navigator, page),
        "open the page");
    settle();
    return page;
  }
  // One round delivers replies and runs the events they cause, but a reply may lead to another
  // request, as when setOption is followed by synchronizeLanguagePack. Four rounds cover the
  // chains used here; a longer chain would need more.
  void settle() {
    for (int i = 0; i < 4; ++i) {
      StandInAccounts::settle();
      spinEvents();
    }
  }
  // Gives null when the top entry is an ordinary page. Menu sheets count as modal too, which is
  // why the sheet helpers start from here.
  QWidget* topDialog() const { return navigator->topIsModal() ? navigator->top() : nullptr; }
  // Answers the open prompt with `text` (nothing: cancels it).
  void answerPrompt(std::optional<QString> text) {
    QWidget* dialog = topDialog();
    // ASSERT macros need a function that returns void, and a failure leaves only this helper. The
    // calling test goes on, so its later checks may fail as well.
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<QLineEdit*>("field");
    ASSERT_NE(field, nullptr);
    // An empty or blank string is still an answer and presses ok; only nullopt presses cancel. The
    // rename test relies on this to submit a name made of spaces.
    if (text) field->setText(*text);
    QPushButton* button = buttonNamed(dialog, text ? u"ok" : u"cancel");
    ASSERT_NE(button, nullptr);
    button->click();
    settle();
  }
  // A dialog's button by the text key of its label.
  static QPushButton* buttonNamed(QWidget* dialog, QStringView key) {
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
      // The label is compared with the English text, since t() always translates to English. This
      // fits windows in the default language; in a window with other texts the lookup would give
      // null.
      if (button->text() == t(key)) return button;
    }
    return nullptr;
  }
  void chooseSheetRow(const char* name) {
    QWidget* sheet = topDialog();
    ASSERT_NE(sheet, nullptr);
    // Rows are looked up by a text key such as "rename" and not by their visible label, so the
    // lookup does not depend on the window's language.
    auto* row = widgetOfType<SheetRow>(sheet, QString::fromLatin1(name));
    ASSERT_NE(row, nullptr) << name;
    row->click();
    settle();
  }
  // Lists the object names of the rows in the open sheet, which are the same keys languagePackMenu
  // returns. The list is empty when no modal is on top.
  QStringList sheetRows() const {
    QStringList names;
    if (QWidget* sheet = topDialog()) {
      for (SheetRow* row : widgetsOfType<SheetRow>(sheet)) names << row->objectName();
    }
    return names;
  }
  AppSettings settings() const { return container->read(settingsProvider); }
  // Counts the requests of this type sent by client 0, including those made while signing in.
  // Tests that watch setOption or list loads therefore take a count first and compare against it.
  // The read back of a single string uses client -1 and is not counted here.
  std::size_t sent(const std::string& type) const { return StandInAccounts::standIn().requests(0, type).size(); }
  static QString t(QStringView key) { return Strings(QStringLiteral("en")).t(key); }
};

// The rectangle is in viewport coordinates, so the click has to go to the viewport and not to the
// list itself. The row must be laid out and in view for its centre to be hit.
void tapRow(QListView* list, int row) {
  const QRect box = list->visualRect(list->model()->index(row, 0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
}

// Gives the position among the rows shown at the moment, so it changes with the search text. Most
// callers use the result directly as an index, which requires the pack to be listed; -1 means it
// is not.
int rowOfPack(const TelegramLanguagesScreen* screen, const std::string& id) {
  const auto& rows = screen->shownRows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].pack && rows[i].pack->id == id) return static_cast<int>(i);
  }
  return -1;
}

// The share is translated over total in percent: 37 of 40 is 92.5 and shows as 93%, and 1 of 8 is
// 12.5 and shows as 13%. A total of 0 shows no share, which also keeps the division from being
// reached with zero. The beta mark comes after the share.
TEST(LanguagePackSubtitle, ShowsTheShareOnlyOfPacksThatAreNotOfficialAndHaveStrings) {
  const Strings en(QStringLiteral("en"));
  const struct {
    PackSpec pack;
    const char* expected;
  } cases[] = {
      {{.name = "Uzbek", .total = 40, .translated = 37}, "Uzbek · 93%"},
      {{.name = "Uzbek", .official = true, .total = 40, .translated = 37}, "Uzbek"},
      {{.name = "Uzbek", .total = 0, .translated = 0}, "Uzbek"},
      {{.name = "Uzbek", .beta = true, .total = 10, .translated = 10}, "Uzbek · 100% · beta"},
      // Halves round away from zero.
      {{.name = "Uzbek", .total = 8, .translated = 1}, "Uzbek · 13%"},
  };
  for (const auto& c : cases) EXPECT_EQ(languagePackSubtitle(*pack(c.pack), en), QString::fromUtf8(c.expected));
}

// The cases vary one condition at a time. Delete needs a pack that is installed, not official and
// not the current one. The X17 packs get rename in place of the emoji keywords and the link, and
// they keep rename whether or not they are installed or in use.
TEST(LanguagePackMenu, OffersWhatThePackAllows) {
  const struct {
    PackSpec pack;
    QString current;
    QStringList expected;
  } cases[] = {
      // In use: never deleted.
      {{.id = "uz-beta", .installed = true}, "uz-beta", {"lang_pack_strings", "emoji_suggest_keywords", "copy_link"}},
      {{.id = "uz-beta", .installed = true},
       "ru",
       {"lang_pack_strings", "emoji_suggest_keywords", "copy_link", "delete"}},
      {{.id = "ru", .official = true, .installed = true},
       "en",
       {"lang_pack_strings", "emoji_suggest_keywords", "copy_link"}},
      {{.id = "X17", .installed = true}, "ru", {"lang_pack_strings", "rename", "delete"}},
      {{.id = "X17", .installed = false}, "ru", {"lang_pack_strings", "rename"}},
      {{.id = "X17", .installed = true}, "X17", {"lang_pack_strings", "rename"}},
  };
  // The pack id is printed on failure, but several cases share an id, so the expected list is what
  // tells them apart.
  for (const auto& c : cases) EXPECT_EQ(languagePackMenu(*pack(c.pack), c.current), c.expected) << c.pack.id;
}

TEST(PackStringText, ShowsOrdinaryPluralAndDeletedValues) {
  const td_api::LanguagePackStringValueOrdinary plain("Hello");
  // The six arguments are TDLib's plural forms from zero to other. Only "one" and "other" are
  // filled, and the expected text joins those two with a slash and leaves no gaps for the empty
  // forms.
  const td_api::LanguagePackStringValuePluralized plural("", "%d chat", "", "", "", "%d chats");
  const td_api::LanguagePackStringValueDeleted deleted;
  EXPECT_EQ(languagePackText(&plain), "Hello");
  EXPECT_EQ(languagePackText(&plural), "%d chat / %d chats");
  EXPECT_EQ(languagePackText(&deleted), "");
  // Null is a valid argument and gives the same empty text as a deleted value, so callers need not
  // check for it first.
  EXPECT_EQ(languagePackText(nullptr), "");
}

TEST(TelegramLanguagesScreen, ListsThePacksWithTheOneInUseAndTheSuggestion) {
  LanguageWindow w;
  auto* screen = w.open(new TelegramLanguagesScreen(*w.container, w.navigator));
  ASSERT_TRUE(screen->loaded());
  ASSERT_EQ(screen->shownRows().size(), fixturePacks().size());
  EXPECT_EQ(screen->current(), "ru") << "read with getOption into the option table";
  // Collects every marked row instead of testing only the Russian one, so a second row wrongly
  // marked as current would fail too.
  std::vector<std::string> current;
  for (const LanguagePackRow& row : screen->shownRows()) {
    if (row.current) current.push_back(row.pack->id);
  }
  EXPECT_EQ(current, std::vector<std::string>{"ru"});
  const LanguagePackRow& russian = screen->shownRows()[static_cast<std::size_t>(rowOfPack(screen, "ru"))];
  EXPECT_EQ(russian.chip, QString::fromUtf8("🇺🇿 Oʻzbekiston suggested"));
  for (const LanguagePackRow& row : screen->shownRows()) {
    if (row.pack->id != "ru") {
      EXPECT_TRUE(row.chip.isEmpty()) << row.pack->id;
    }
  }
  const auto asked = StandInAccounts::standIn().lastRequest("getPhoneNumberInfo");
  ASSERT_TRUE(asked);
  // The whole number goes out as the prefix, without a plus sign or cutting.
  EXPECT_EQ(asked->request["phone_number_prefix"], "998901234567");
  // With only_local false TDLib also returns packs known only to the server, so packs that are not
  // installed can be listed.
  EXPECT_EQ(StandInAccounts::standIn().lastRequest("getLocalizationTargetInfo")->request["only_local"], false);
}

// Covers both ways the suggestion can end early: no country for the number, and a country whose
// language code is empty. Neither may leave a code or a chip behind.
TEST(TelegramLanguagesScreen, APhoneWithoutACountryOrLanguageGivesNoChip) {
  for (const bool noCountry : {true, false}) {
    LanguageWindow w;
    if (noCountry) {
      // Replaces the fixture's reply. It must come before the page is opened, since opening is
      // what asks for the suggestion.
      StandInAccounts::standIn()
          .on("getPhoneNumberInfo")
          .answer({{"@type", "phoneNumberInfo"},
                   {"country", nullptr},
                   {"country_calling_code", ""},
                   {"formatted_phone_number", ""},
                   {"is_anonymous", false}});
    } else {
      StandInAccounts::standIn().on("getPreferredCountryLanguage").answer({{"@type", "text"}, {"text", ""}});
    }
    auto* screen = w.open(new TelegramLanguagesScreen(*w.container, w.navigator));
    EXPECT_FALSE(screen->suggestedCode().has_value()) << noCountry;
    for (const LanguagePackRow& row : screen->shownRows()) EXPECT_TRUE(row.chip.isEmpty()) << noCountry;
    // Without a country there is no code to ask a language for, so the chain has to stop before
    // this request is sent.
    if (noCountry) {
      EXPECT_EQ(w.sent("getPreferredCountryLanguage"), 0u);
    }
  }
}

// Both requests of the page fail here. The page must still count as loaded, otherwise it would
// wait forever instead of showing an empty list and the error.
TEST(TelegramLanguagesScreen, AFailedListShowsTheErrorAndAnEmptyList) {
  LanguageWindow w;
  StandInAccounts::standIn().on("getLocalizationTargetInfo").fail(500, "INTERNAL");
  StandInAccounts::standIn().on("getOption").where({{"name", "language_pack_id"}}).fail(400, "NOPE");
  auto* screen = w.open(new TelegramLanguagesScreen(*w.container, w.navigator));
  EXPECT_TRUE(screen->loaded());
  EXPECT_TRUE(screen->shownRows().empty());
  EXPECT_FALSE(w.snacks->currentText().isEmpty());
}

// "RUS" is found in the English name and "русс" in the native one, so both names are searched, and
// case folding must work for Cyrillic too. A query of only spaces is treated as blank and lists
// all the packs.
TEST(TelegramLanguagesScreen, SearchIgnoresCase) {
  LanguageWindow w;
  auto* screen = w.open(new TelegramLanguagesScreen(*w.container, w.navigator));
  const struct {
    const char* query;
    std::vector<std::string> ids;
  } cases[] = {{"RUS", {"ru"}},
               {"русс", {"ru"}},
               {"  ", {"en", "ru", "uz-beta", "ar", "X1700000000000"}},
               {"o'z", {"uz-beta"}},
               {"zz", {}}};
  for (const auto& c : cases) {
    screen->searchField()->setText(QString::fromUtf8(c.query));
    std::vector<std::string> ids;
    // Read right after setText with no settling, so the filter has to run synchronously on the
    // rows already loaded.
    for (const LanguagePackRow& row : screen->shownRows()) ids.push_back(row.pack->id);
    EXPECT_EQ(ids, c.ids) << c.query;
  }
}

TEST(TelegramLanguagesScreen, ATapSetsTheOptionThenSynchronizesAndAFailedOptionStops) {
  LanguageWindow w;
  si::TdStandIn& standIn = StandInAccounts::standIn();
  // Takes over only language_pack_id; for other options it returns nullopt and leaves the request
  // unhandled.
  standIn.handle("setOption", [&](int, const Json& request) -> std::optional<Json> {
    if (request["name"] != "language_pack_id") return std::nullopt;
    // TDLib reports a changed option with updateOption, and the plain ok from the fixture would
    // not do that. Applying the update puts the new id into the account's option table, the state
    // that the check mark is expected to follow.
    StandInAccounts::apply(*w.account,
                           Json{{"@type", "updateOption"}, {"name", request["name"]}, {"value", request["value"]}});
    return Json{{"@type", "ok"}};
  });
  auto* screen = w.open(new TelegramLanguagesScreen(*w.container, w.navigator));
  // Signing in has already sent setOption, so the tap is measured as one more than this count and
  // not as the first.
  const std::size_t options = w.sent("setOption");
  tapRow(screen->list(), rowOfPack(screen, "uz-beta"));
  w.settle();
  const auto set = standIn.lastRequest("setOption");
  ASSERT_EQ(w.sent("setOption"), options + 1);
  EXPECT_EQ(set->request["name"], "language_pack_id");
  EXPECT_EQ(set->request["value"]["value"], "uz-beta");
  ASSERT_EQ(w.sent("synchronizeLanguagePack"), 1u);
  EXPECT_EQ(standIn.lastRequest("synchronizeLanguagePack")->request["language_pack_id"], "uz-beta");
  EXPECT_TRUE(screen->shownRows()[static_cast<std::size_t>(rowOfPack(screen, "uz-beta"))].current)
      << "the check follows";

  // From here on setting an option fails. The second tap must end at that error: the synchronize
  // count stays at the 1 from the first tap, and the error is shown in the snack bar.
  standIn.handle("setOption", [](int, const Json&) -> std::optional<Json> {
    return Json{{"@type", "error"}, {"code", 400}, {"message", "LANG_PACK_INVALID"}};
  });
  tapRow(screen->list(), rowOfPack(screen, "en"));
  w.settle();
  EXPECT_EQ(w.sent("synchronizeLanguagePack"), 1u) << "no synchronize after a failed option";
  EXPECT_FALSE(w.snacks->currentText().isEmpty());
}

TEST(TelegramLanguagesScreen, RenameSendsTheTrimmedNameAndAnEmptyOneNothing) {
  LanguageWindow w;
  auto* screen = w.open(new TelegramLanguagesScreen(*w.container, w.navigator));
  // Kept outside the rows because it is used for two menus, and the row references come from the
  // list, which a reload fills again.
  const LanguagePackPtr custom =
      screen->shownRows()[static_cast<std::size_t>(rowOfPack(screen, "X1700000000000"))].pack;
  spawn(screen->menu(custom), "menu");
  w.settle();
  EXPECT_EQ(w.sheetRows(), (QStringList{"lang_pack_strings", "rename", "delete"}));
  w.chooseSheetRow("rename");
  // Taken after the page's own load, so the later checks see only reloads caused by the rename.
  const std::size_t loads = w.sent("getLocalizationTargetInfo");
  // Spaces trim to an empty name, which ends the rename without a request and without a reload.
  w.answerPrompt(QStringLiteral("  "));
  EXPECT_EQ(w.sent("editCustomLanguagePackInfo"), 0u);
  EXPECT_EQ(w.sent("getLocalizationTargetInfo"), loads) << "no reload";

  spawn(screen->menu(custom), "menu");
  w.settle();
  w.chooseSheetRow("rename");
  w.answerPrompt(QStringLiteral("  Mine  "));
  ASSERT_EQ(w.sent("editCustomLanguagePackInfo"), 1u);
  // The edit sends a complete info object, not just the new name. Id and installed flag must be
  // carried over from the pack, or the rename would change more than the name; both name fields
  // receive the trimmed text.
  const Json info = StandInAccounts::standIn().lastRequest("editCustomLanguagePackInfo")->request["info"];
  EXPECT_EQ(info["name"], "Mine");
  EXPECT_EQ(info["native_name"], "Mine");
  EXPECT_EQ(info["id"], "X1700000000000");
  EXPECT_EQ(info["is_installed"], true) << "the other fields stay";
  EXPECT_EQ(w.sent("getLocalizationTargetInfo"), loads + 1);
}

// Both actions are expected to reload the list exactly once, so the count goes from loads to loads
// + 1 after the delete and to loads + 2 after the create.
TEST(TelegramLanguagesScreen, DeleteAndCreateSendTheirRequestsAndReload) {
  LanguageWindow w;
  auto* screen = w.open(new TelegramLanguagesScreen(*w.container, w.navigator));
  const std::size_t loads = w.sent("getLocalizationTargetInfo");
  spawn(screen->menu(screen->shownRows()[static_cast<std::size_t>(rowOfPack(screen, "uz-beta"))].pack), "menu");
  w.settle();
  w.chooseSheetRow("delete");
  EXPECT_EQ(StandInAccounts::standIn().lastRequest("deleteLanguagePack")->request["language_pack_id"], "uz-beta");
  EXPECT_EQ(w.sent("getLocalizationTargetInfo"), loads + 1);

  static_cast<QAbstractButton*>(screen->addButton())->click();
  w.settle();
  w.answerPrompt(QStringLiteral(" Oila tili "));
  ASSERT_EQ(w.sent("setCustomLanguagePack"), 1u);
  const Json request = StandInAccounts::standIn().lastRequest("setCustomLanguagePack")->request;
  // A new pack's id is an X followed by the time. The bound of 1.6 trillion tells milliseconds
  // from seconds: a present-day time in seconds is about a thousand times smaller and would fail.
  const std::string id = request["info"]["id"];
  EXPECT_EQ(id.front(), 'X');
  EXPECT_GT(std::stoll(id.substr(1)), 1'600'000'000'000LL) << "milliseconds since the epoch";
  EXPECT_EQ(request["info"]["name"], "Oila tili");
  EXPECT_EQ(request["info"]["native_name"], "Oila tili");
  EXPECT_EQ(request["info"]["plural_code"], "en");
  EXPECT_EQ(request["info"]["is_installed"], true);
  // A new pack starts without strings; they are added later one by one on the strings screen.
  EXPECT_TRUE(request["strings"].empty());
  EXPECT_EQ(w.sent("getLocalizationTargetInfo"), loads + 2);
}

TEST(TelegramLanguagesScreen, EmojiKeywordsOpenTheBaseLanguagesPageAndTheLinkIsCopied) {
  LanguageWindow w;
  si::TdStandIn& standIn = StandInAccounts::standIn();
  standIn.on("getEmojiSuggestionsUrl").answer({{"@type", "httpUrl"}, {"url", "https://example.org/emoji?lang=uz"}});
  standIn.on("getInternalLink").answer({{"@type", "httpUrl"}, {"url", "https://t.me/setlanguage/uz-beta"}});
  std::vector<QUrl> launched;
  // Replaces the step that hands a link to the system, so no browser opens and the URL can be
  // checked. Returning true reports that the link was opened.
  w.scope->services().handoff.launch = [&launched](const QUrl& url) {
    launched.push_back(url);
    return true;
  };
  auto* screen = w.open(new TelegramLanguagesScreen(*w.container, w.navigator));
  // Built by hand because the fixture's uz-beta has no base pack. With base "uz" the request must
  // ask for "uz" and not for the pack's own id.
  const LanguagePackPtr beta = pack({.id = "uz-beta", .name = "Uzbek", .installed = true, .base = "uz"});
  spawn(screen->menu(beta), "menu");
  w.settle();
  w.chooseSheetRow("emoji_suggest_keywords");
  EXPECT_EQ(standIn.lastRequest("getEmojiSuggestionsUrl")->request["language_code"], "uz") << "the base pack's code";
  EXPECT_EQ(launched, std::vector<QUrl>{QUrl("https://example.org/emoji?lang=uz")});

  spawn(screen->menu(beta), "menu");
  w.settle();
  w.chooseSheetRow("copy_link");
  const Json asked = standIn.lastRequest("getInternalLink")->request;
  EXPECT_EQ(asked["type"]["@type"], "internalLinkTypeLanguagePack");
  EXPECT_EQ(asked["type"]["language_pack_id"], "uz-beta");
  // Asks TDLib for the https form of the link, the one that can be pasted outside the app, instead
  // of the tg: form.
  EXPECT_EQ(asked["is_http"], true);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://t.me/setlanguage/uz-beta");
  EXPECT_EQ(w.snacks->currentText(), w.t(u"link_copied"));
}

// A pack that is not official must be added to the installed ones before the option names it,
// while an official pack goes straight to the option. Both runs share the prompt and the final
// message.
TEST(InstallLanguagePack, AddsAPackThatIsNotOfficialBeforeUsingItAndAnOfficialOneNot) {
  for (const bool official : {true, false}) {
    LanguageWindow w;
    si::TdStandIn& standIn = StandInAccounts::standIn();
    standIn.on("getLanguagePackInfo")
        .answer(packJson({.id = "uz-beta",
                          .name = "Uzbek",
                          .nativeName = "O'zbek",
                          .official = official,
                          .total = 40,
                          .translated = 37}));
    // One list for three request types, because separate counts could not show the order between
    // them. Each handler captures its type by value, as the loop variable changes, and the list by
    // reference.
    std::vector<std::string> order;
    for (const char* type : {"addCustomServerLanguagePack", "setOption", "synchronizeLanguagePack"}) {
      standIn.handle(type, [&order, type](int, const Json& request) -> std::optional<Json> {
        // Other options may be set as well, so setOption is recorded only when it names the pack
        // in use. The other two types are recorded whenever they arrive.
        if (std::string(type) != "setOption" || request["name"] == "language_pack_id") order.push_back(type);
        return Json{{"@type", "ok"}};
      });
    }
    spawn(installLanguagePack(w.navigator, w.account, QStringLiteral("uz-beta")), "install");
    w.settle();
    QWidget* dialog = w.topDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>("title")->text(), "O'zbek");
    // The hint is a template; the translated count 37 goes into {done} and the total 40 into
    // {total}.
    EXPECT_EQ(dialog->findChild<QLabel*>("body")->text(),
              w.t(u"lang_pack_install_hint").replace("{done}", "37").replace("{total}", "40"));
    EXPECT_EQ(dialog->findChild<QPushButton*>("confirm")->text(), w.t(u"lang_pack_install"));
    EXPECT_TRUE(order.empty()) << "nothing before the answer";
    dialog->findChild<QPushButton*>("confirm")->click();
    w.settle();
    const std::vector<std::string> expected =
        official ? std::vector<std::string>{"setOption", "synchronizeLanguagePack"}
                 : std::vector<std::string>{"addCustomServerLanguagePack", "setOption", "synchronizeLanguagePack"};
    EXPECT_EQ(order, expected) << official;
    EXPECT_EQ(w.snacks->currentText(), w.t(u"done"));
  }
}

// Two ways to end without installing. An id TDLib does not know shows an error and no prompt; a
// known one shows the prompt, and cancelling it must send neither the option nor the add request.
TEST(InstallLanguagePack, CancelledOrUnknownChangesNothing) {
  LanguageWindow w;
  si::TdStandIn& standIn = StandInAccounts::standIn();
  standIn.on("getLanguagePackInfo").where({{"language_pack_id", "gone"}}).fail(400, "LANGUAGE_PACK_INVALID");
  standIn.on("getLanguagePackInfo")
      .where({{"language_pack_id", "uz-beta"}})
      .answer(packJson({.id = "uz-beta", .name = "Uzbek"}));
  // Counted before both attempts and compared after both, so a request sent by either of them
  // would be noticed.
  const std::size_t options = w.sent("setOption");
  spawn(installLanguagePack(w.navigator, w.account, QStringLiteral("gone")), "install");
  w.settle();
  EXPECT_EQ(w.topDialog(), nullptr);
  EXPECT_FALSE(w.snacks->currentText().isEmpty()) << "the error is shown";
  spawn(installLanguagePack(w.navigator, w.account, QStringLiteral("uz-beta")), "install");
  w.settle();
  ASSERT_NE(w.topDialog(), nullptr);
  EXPECT_EQ(w.topDialog()->findChild<QLabel*>("title")->text(), "Uzbek") << "the name when there is no native one";
  LanguageWindow::buttonNamed(w.topDialog(), u"cancel")->click();
  w.settle();
  EXPECT_EQ(w.sent("setOption"), options);
  EXPECT_EQ(w.sent("addCustomServerLanguagePack"), 0u);
}

// Calls the hook that addLanguageLinkServices puts into the services, as following a link would.
// It checks that the id from the link reaches TDLib and that the user is asked first; the steps
// after the answer are covered by the install tests.
TEST(LanguageLinks, TheRouterHookInstallsThePack) {
  LinkServices services = defaultLinkServices();
  addLanguageLinkServices(services);
  LanguageWindow w;
  StandInAccounts::standIn().on("getLanguagePackInfo").answer(packJson({.id = "uz-beta", .name = "Uzbek"}));
  spawn(services.installLanguagePack(w.navigator, w.account, QStringLiteral("uz-beta")), "link");
  w.settle();
  EXPECT_EQ(StandInAccounts::standIn().lastRequest("getLanguagePackInfo")->request["language_pack_id"], "uz-beta");
  EXPECT_NE(w.topDialog(), nullptr) << "asks before installing";
}

// The strings screen of the custom pack on the stand-in, with `strings` in the pack.
LanguagePackStringsScreen* openStrings(LanguageWindow& w, const Json& strings, const PackSpec& fields) {
  // Scripted before the screen is opened, because opening it sends the request for the strings.
  StandInAccounts::standIn()
      .on("getLanguagePackStrings")
      .answer({{"@type", "languagePackStrings"}, {"strings", strings}});
  return w.open(new LanguagePackStringsScreen(*w.container, pack(fields), w.navigator));
}

// The custom pack that the editing tests open. Its id is the same as the fixture's custom pack.
const PackSpec kCustom{.id = "X1700000000000", .name = "Mine", .nativeName = "Mine", .installed = true};

TEST(LanguagePackStringsScreen, SearchesKeysAndTextsAndShowsAtMostFiveHundred) {
  LanguageWindow w;
  Json strings = Json::array();
  for (int i = 0; i < 600; ++i) strings.push_back(ordinary("key_" + std::to_string(i), "Text " + std::to_string(i)));
  // Added as the 601st string, beyond the 500 that are shown without a query. Finding it by search
  // proves that the limit cuts the matches and not the strings that are searched.
  strings.push_back(ordinary("Chat_Title", "Suhbat"));
  auto* screen = openStrings(w, strings, {.id = "ru", .name = "Russian", .nativeName = "Русский", .official = true});
  const auto asked = StandInAccounts::standIn().lastRequest("getLanguagePackStrings");
  EXPECT_EQ(asked->request["language_pack_id"], "ru");
  // An empty key list asks TDLib for all the strings of the pack.
  EXPECT_TRUE(asked->request["keys"].empty());
  EXPECT_EQ(widgetOfType<AppBar>(screen)->title(), QString::fromUtf8("Русский"));
  EXPECT_EQ(screen->shownKeys().size(), 500u);
  EXPECT_EQ(screen->shownKeys().front(), "key_0");
  const struct {
    const char* query;
    std::vector<QString> keys;
  } cases[] = {{"chat_title", {"Chat_Title"}}, {"SUHBAT", {"Chat_Title"}}, {" text 59", {"key_59"}}};
  for (const auto& c : cases) {
    screen->searchField()->setText(QString::fromUtf8(c.query));
    std::vector<QString> keys = screen->shownKeys();
    // " text 59" also matches 590 to 599, so only as many leading keys as the case lists are
    // compared. A result that is too short is not resized and therefore still fails.
    if (keys.size() > c.keys.size()) keys.resize(c.keys.size());
    EXPECT_EQ(keys, c.keys) << c.query;
  }
  screen->searchField()->setText(QStringLiteral("text 5"));
  // The query matches anywhere in the text, so it finds 1 + 10 + 100 = 111 strings, well below the
  // limit of 500.
  EXPECT_EQ(screen->shownKeys().size(), 111u) << "5, 50-59, 500-599";
  screen->searchField()->setText(QStringLiteral("nowhere"));
  EXPECT_TRUE(screen->showsNothingFound());
  // A pack that is not custom is not edited.
  EXPECT_EQ(screen->addButton(), nullptr);
  // The query above matched nothing, so it is cleared first; otherwise there would be no row 0 to
  // tap and the check for no dialog would prove nothing.
  screen->searchField()->clear();
  tapRow(screen->list(), 0);
  w.settle();
  EXPECT_EQ(w.topDialog(), nullptr);
}

TEST(LanguagePackStringsScreen, AnEditIsReadBackFromTheAccountsPackDatabase) {
  LanguageWindow w;
  si::TdStandIn& standIn = StandInAccounts::standIn();
  const QString database = QDir(w.account->directory()).filePath(QStringLiteral("langpack.db"));
  // TDLib answers only for the file the account named to it; any other path has no pack.
  standIn.on("getLanguagePackString")
      .forClient(-1)
      .answer({{"@type", "error"}, {"code", 404}, {"message", "Not found"}});
  // Only a read with this path, pack and target gets a value; one wrong field falls back to the
  // 404 above. The stored text differs from what is typed below, so a row that shows it must have
  // been read back. The key is not matched, so the new string gets the same value.
  standIn.on("getLanguagePackString")
      .forClient(-1)
      .where({{"language_pack_database_path", database.toStdString()},
              {"language_pack_id", kCustom.id},
              {"localization_target", "android"}})
      .answer({{"@type", "languagePackStringValueOrdinary"}, {"value", "Salom (stored)"}});
  auto* screen = openStrings(w, Json::array({ordinary("hello", "Hi"), ordinary("bye", "Bye")}), kCustom);

  // The file is the one the account gave TDLib at sign-in.
  std::optional<std::string> named;
  // Options of different kinds share this request type, so the database path is picked out by the
  // option's name.
  for (const auto& request : standIn.requests(0, "setOption")) {
    if (request.request["name"] == "language_pack_database_path") named = request.request["value"]["value"];
  }
  ASSERT_TRUE(named);
  // Both paths are normalized, so a difference in separators or a doubled slash does not count.
  EXPECT_EQ(QDir::cleanPath(QString::fromStdString(*named)), QDir::cleanPath(database));

  tapRow(screen->list(), 1);
  w.settle();
  ASSERT_NE(w.topDialog(), nullptr);
  EXPECT_EQ(w.topDialog()->findChild<QLineEdit*>("field")->text(), "Bye") << "the current text to start from";
  w.answerPrompt(QStringLiteral("Xayr"));
  const auto saved = standIn.lastRequest("setCustomLanguagePackString");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->request["language_pack_id"], kCustom.id);
  EXPECT_EQ(saved->request["new_string"]["key"], "bye");
  EXPECT_EQ(saved->request["new_string"]["value"]["value"], "Xayr");
  // The read back goes out under client id -1, not the account's 0, so it has to be looked up
  // there.
  const auto read = standIn.lastRequest("getLanguagePackString", -1);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->request["key"], "bye");
  // An edited string keeps its position, here the second, while a new key is put at the front as
  // checked further down.
  EXPECT_EQ(screen->shownKeys(), (std::vector<QString>{"hello", "bye"})) << "replaced in place";
  EXPECT_EQ(screen->model()->rowAt(1).string->value->getConstructor(),
            std::string_view("languagePackStringValueOrdinary"));
  EXPECT_EQ(languagePackText(screen->model()->rowAt(1).string->value.get()), "Salom (stored)");
  EXPECT_EQ(w.sent("getLanguagePackStrings"), 1u) << "no reload";

  // A new key goes first.
  static_cast<QAbstractButton*>(screen->addButton())->click();
  w.settle();
  // Adding takes two prompts in a row: first the key, which is trimmed, then the text, in a dialog
  // that has the key as its title. The second prompt must already be open when this answer has
  // settled.
  w.answerPrompt(QStringLiteral("  greeting  "));
  ASSERT_NE(w.topDialog(), nullptr);
  EXPECT_EQ(w.topDialog()->findChild<QLabel*>("title")->text(), "greeting");
  w.answerPrompt(QStringLiteral("Assalomu alaykum"));
  EXPECT_EQ(screen->shownKeys(), (std::vector<QString>{"greeting", "hello", "bye"}));
  EXPECT_EQ(languagePackText(screen->model()->rowAt(0).string->value.get()), "Salom (stored)");
}

// Two failures with different results. If the save works but the read back finds nothing, the row
// takes the typed text; if the save itself fails, the row keeps its earlier text and the error is
// shown.
TEST(LanguagePackStringsScreen, AFailedSaveOrNoReadBackKeepsWhatIsKnown) {
  LanguageWindow w;
  si::TdStandIn& standIn = StandInAccounts::standIn();
  standIn.on("getLanguagePackString")
      .forClient(-1)
      .answer({{"@type", "error"}, {"code", 404}, {"message", "Not found"}});
  auto* screen = openStrings(w, Json::array({ordinary("hello", "Hi")}), kCustom);
  tapRow(screen->list(), 0);
  w.settle();
  w.answerPrompt(QStringLiteral("Salom"));
  EXPECT_EQ(languagePackText(screen->model()->rowAt(0).string->value.get()), "Salom") << "the entered text";

  // Changed only after the first edit, so the row already holds "Salom" and an unwanted "Hey"
  // would stand out.
  standIn.on("setCustomLanguagePackString").fail(400, "LANGUAGE_PACK_INVALID");
  tapRow(screen->list(), 0);
  w.settle();
  w.answerPrompt(QStringLiteral("Hey"));
  EXPECT_EQ(languagePackText(screen->model()->rowAt(0).string->value.get()), "Salom") << "unchanged";
  EXPECT_FALSE(w.snacks->currentText().isEmpty());
}

TEST(LanguageScreen, TheRadiosSetTheLocaleAndThePageFollowsTheTexts) {
  LanguageWindow w;
  // Stores the locale explicitly, so the first check of the radios does not depend on the default
  // of an empty preferences file.
  w.container->notifier(settingsProvider).setLocale(QStringLiteral("en"));
  auto* page = w.open(new LanguageScreen(*w.container, w.navigator));
  EXPECT_TRUE(page->row("en")->isOn());
  EXPECT_EQ(page->row("uz")->title(), "O'zbek");
  EXPECT_EQ(page->row("uz")->subtitle(), "Uzbek");
  page->row("ru")->click();
  w.settle();
  // A click changes the stored locale and the radios, but not yet the texts. Those come through
  // the scope, which this test updates by hand below.
  EXPECT_EQ(w.settings().localeCode, "ru");
  EXPECT_TRUE(page->row("ru")->isOn());
  EXPECT_FALSE(page->row("en")->isOn());
  // The root view hands the window the new texts; the page changes every text at once.
  w.scope->setStrings(Strings(QStringLiteral("ru")));
  w.settle();
  const Strings ru(QStringLiteral("ru"));
  EXPECT_EQ(page->appBar()->title(), ru.t(u"language"));
  for (const char* key : {"show_translate_button", "translate_entire_chats", "translate_to", "telegram_languages"}) {
    EXPECT_EQ(page->row(QString::fromLatin1(key))->title(), ru.t(QString::fromLatin1(key))) << key;
  }
  EXPECT_EQ(page->row("telegram_languages")->subtitle(), ru.t(u"telegram_languages_short"));
}

// The lock is shown only to accounts without premium, but the click has the same result for both:
// the switch stays off and the snack bar says that premium is required.
TEST(LanguageScreen, EntireChatsOnlySaysPremiumAndStaysOff) {
  for (const bool premium : {false, true}) {
    LanguageWindow w({.premium = premium});
    auto* page = w.open(new LanguageScreen(*w.container, w.navigator));
    EXPECT_EQ(page->entireChatsLocked(), !premium);
    page->row("translate_entire_chats")->click();
    w.settle();
    EXPECT_FALSE(page->row("translate_entire_chats")->isOn()) << premium;
    EXPECT_EQ(w.snacks->currentText(), w.t(u"premium_required")) << premium;
  }
}

TEST(LanguageScreen, TranslationTargetAndButtonFollowTheSettings) {
  LanguageWindow w;
  auto* page = w.open(new LanguageScreen(*w.container, w.navigator));
  // The preferences are fresh, so a single click turning the switch off also shows that the
  // translate button is on by default.
  page->row("show_translate_button")->click();
  w.settle();
  EXPECT_FALSE(w.settings().showTranslateButton);
  EXPECT_FALSE(page->row("show_translate_button")->isOn());
  page->row("translate_to")->click();
  w.settle();
  ASSERT_NE(w.topDialog(), nullptr);
  // The Arabic entry, eighth of the table.
  auto* arabic = w.topDialog()->findChild<QAbstractButton*>("option7");
  ASSERT_NE(arabic, nullptr);
  arabic->click();
  w.settle();
  // The setting stores the language code, while the row shows the language's native name.
  EXPECT_EQ(w.settings().translateTo, "ar");
  EXPECT_EQ(page->row("translate_to")->trailingText(), QString::fromUtf8("العربية"));
  // Dismissed: nothing changes.
  page->row("translate_to")->click();
  w.settle();
  // Closes the dialog without a choice, which must not be taken for an empty selection that clears
  // the stored "ar".
  w.navigator->maybePop();
  w.settle();
  EXPECT_EQ(w.settings().translateTo, "ar");
}

// The pages for a person to look at, in every language, theme and width.
TEST(LanguagePictures, EveryLanguageThemeAndWidth) {
  // Three languages, two themes and two sizes make 12 windows with three pictures each. A new
  // window per combination keeps the pages and settings of one from showing up in the next.
  for (const char* language : {"uz", "ru", "en"}) {
    for (const bool dark : {false, true}) {
      for (const QSize size : {QSize(380, 900), QSize(1280, 800)}) {
        LanguageWindow w({.language = language, .dark = dark, .size = size});
        // The window's language option sets only its texts. The stored locale is set as well, so
        // that the selected radio agrees with the language in the picture.
        w.container->notifier(settingsProvider).setLocale(QString::fromLatin1(language));
        w.open(new LanguageScreen(*w.container, w.navigator));
        renderPng(w.window.get(), size, pictureName("language", "page", language, dark, size));
        auto* packs = w.open(new TelegramLanguagesScreen(*w.container, w.navigator));
        // Stops the test if the list is not in yet, since the picture would then show an
        // unfinished page.
        ASSERT_TRUE(packs->loaded());
        renderPng(w.window.get(), size, pictureName("language", "packs", language, dark, size));
        Json strings = Json::array();
        // Every third string is long, 10 of the 30, so the picture shows wrapped and cut rows next
        // to one-line rows.
        for (int i = 0; i < 30; ++i) {
          strings.push_back(ordinary("lng_key_" + std::to_string(i),
                                     i % 3 == 0 ? "A long translated text that takes more than one line in a narrow "
                                                  "window and goes on and on until it has to be cut with an "
                                                  "ellipsis after the third line of the row, still going"
                                                : "Short text " + std::to_string(i)));
        }
        // The three pages are pushed on top of each other in one window, and each is rendered
        // while it is the top one, so a picture must be taken before the next page is opened.
        openStrings(w, strings, kCustom);
        renderPng(w.window.get(), size, pictureName("language", "strings", language, dark, size));
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing::language_screen_test
