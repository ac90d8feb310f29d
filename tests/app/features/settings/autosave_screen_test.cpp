#include "app/features/settings/autosave_screen.h"

#include "app/features/settings/web_browser_settings_screen.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/widget_search.h"
#include "settings/storage_window.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QLineEdit>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

namespace si = stand_in;
using si::Json;

// The size limits are sent in bytes, while the sheet works in whole units of this size.
constexpr std::int64_t kMiB = 1048576;

// Used for both the server's data and the expected requests, so a test can compare a whole
// settings object at once.
Json scopeJson(bool photos, bool videos, std::int64_t limit) {
  return {{"@type", "scopeAutosaveSettings"},
          {"autosave_photos", photos},
          {"autosave_videos", videos},
          {"max_video_file_size", limit}};
}

// The network's autosave settings as the stand-in keeps them: read by get, changed by set (a
// null settings value removes a chat's exception) and by the clearing of every exception.
struct ServerAutosave {
  // The three defaults cover the limit's cases: 50 MiB lies within the sheet's range, 0 below it
  // and 8 GiB above it.
  Json privateChats = scopeJson(true, true, 50 * kMiB);
  Json groups = scopeJson(false, false, 0);
  Json channels = scopeJson(false, true, 8LL * 1024 * kMiB);
  // Kept in order of insertion; one chat has at most one entry as long as changes go through the
  // set handler.
  std::vector<std::pair<std::int64_t, Json>> exceptions;

  // Built anew for each get, so it reflects the sets and clears that came before.
  Json answer() const {
    Json list = Json::array();
    for (const auto& [chatId, settings] : exceptions) {
      list.push_back({{"@type", "autosaveSettingsException"}, {"chat_id", chatId}, {"settings", settings}});
    }
    return {{"@type", "autosaveSettings"},
            {"private_chat_settings", privateChats},
            {"group_settings", groups},
            {"channel_settings", channels},
            {"exceptions", list}};
  }
  // The handlers capture `this`, so this object must not move while they can be called.
  void install(si::TdStandIn& standIn) {
    standIn.handle("getAutosaveSettings", [this](int, const Json&) -> std::optional<Json> { return answer(); });
    standIn.handle("setAutosaveSettings", [this](int, const Json& request) -> std::optional<Json> {
      const std::string scope = request["scope"]["@type"].get<std::string>();
      const Json& settings = request["settings"];
      if (scope == "autosaveSettingsScopePrivateChats") privateChats = settings;
      if (scope == "autosaveSettingsScopeGroupChats") groups = settings;
      if (scope == "autosaveSettingsScopeChannelChats") channels = settings;
      if (scope == "autosaveSettingsScopeChat") {
        const std::int64_t chatId = request["scope"]["chat_id"].get<std::int64_t>();
        // The old entry is erased first in either case. A null then leaves it removed, while real
        // settings are appended, so editing a chat replaces its entry and moves it to the end.
        std::erase_if(exceptions, [&](const auto& e) { return e.first == chatId; });
        if (!settings.is_null()) exceptions.emplace_back(chatId, settings);
      }
      return Json{{"@type", "ok"}};
    });
    standIn.handle("clearAutosaveSettingsExceptions", [this](int, const Json&) -> std::optional<Json> {
      exceptions.clear();
      return Json{{"@type", "ok"}};
    });
  }
};

struct AutosaveWindow : StorageWindow {
  ServerAutosave server;
  // Runs after the base has built the window and after `server` exists, so the handlers are in
  // place before a test opens the page.
  explicit AutosaveWindow(StorageWindowOptions options = {}) : StorageWindow(options) { server.install(standIn()); }
  AutosaveScreen* openAutosave() { return open(new AutosaveScreen(*container, navigator)); }
  // Null both when no sheet is open and when it has no row of that name.
  SettingsRow* sheetRow(const char* name) const {
    QWidget* sheet = topDialog();
    return sheet ? widgetOfType<SettingsRow>(sheet, name) : nullptr;
  }
  // On a failed ASSERT just this helper returns; the test goes on and fails at its later checks.
  void save() {
    ASSERT_NE(topDialog(), nullptr);
    topDialog()->findChild<QPushButton*>("save")->click();
    settle();
  }
  // Empty when nothing has been sent, which callers check before they read the request.
  std::optional<si::RecordedRequest> lastSet() const { return standIn().lastRequest("setAutosaveSettings"); }
};

// The limit belongs to videos: 52428800 bytes are 50 MiB and show beside them, but the same value
// with both kinds off reads just "Off".
TEST(AutosaveSummary, NamesWhatIsSavedOrOff) {
  const Strings en(QStringLiteral("en"));
  EXPECT_EQ(autosaveSummary(td_api::ScopeAutosaveSettings(true, true, 52428800), en), "Photos, Videos ≤ 50.0 MB");
  EXPECT_EQ(autosaveSummary(td_api::ScopeAutosaveSettings(false, true, 1048576), en), "Videos ≤ 1.0 MB");
  EXPECT_EQ(autosaveSummary(td_api::ScopeAutosaveSettings(false, false, 52428800), en), "Off");
}

// Bytes are rounded to the nearest MiB and held between 1 and 4000: a third of a MiB gives 1, one
// and a half give 2, and 8 GiB (8192 MiB) gives 4000.
TEST(AutosaveSummary, TheSheetsLimitIsWholeMebibytesWithinItsRange) {
  const std::pair<std::int64_t, int> cases[] = {
      {0, 1}, {kMiB / 3, 1}, {20 * kMiB, 20}, {kMiB * 3 / 2, 2}, {8LL * 1024 * kMiB, 4000}, {4000 * kMiB, 4000}};
  for (const auto& [bytes, mib] : cases) EXPECT_EQ(autosaveLimitMiB(bytes), mib) << bytes;
}

TEST(AutosaveScreen, ShowsTheScopesAndKeepsTheAccountsCopy) {
  AutosaveWindow w;
  // Has to be set before the page opens, because the page reads the settings then.
  w.server.exceptions = {{StorageWindow::kAnnChat, scopeJson(true, false, 10 * kMiB)},
                         {555, scopeJson(false, false, 0)}};
  AutosaveScreen* page = w.openAutosave();
  ASSERT_FALSE(page->isLoading());
  EXPECT_EQ(page->scopeRow("private_chats")->subtitle(), "Photos, Videos ≤ 50.0 MB");
  EXPECT_EQ(page->scopeRow("groups")->subtitle(), "Off");
  ASSERT_NE(page->exceptionRow(StorageWindow::kAnnChat), nullptr);
  EXPECT_EQ(page->exceptionRow(StorageWindow::kAnnChat)->title(), "Ann");
  EXPECT_EQ(page->exceptionRow(555)->title(), "555") << "a chat the account does not know";
  // The page also stores what it read on the account, where code other than the page can find it.
  ASSERT_NE(w.account->autosaveSettings, nullptr);
  EXPECT_EQ(w.account->autosaveSettings->exceptions.size(), 2u);
}

TEST(AutosaveScreen, NoExceptionsNoGroup) {
  AutosaveWindow w;
  AutosaveScreen* page = w.openAutosave();
  // `isVisibleTo` asks whether the group would show if the page did, so the result doesn't depend
  // on the window being on screen.
  EXPECT_FALSE(page->exceptionsGroup()->isVisibleTo(page));
}

// Goes through two scopes whose stored limits lie outside the sheet's range: groups with 0 bytes
// and channels with 8 GiB. Both are pulled into it when the sheet opens, and the pulled-in value
// is what gets sent.
TEST(AutosaveScreen, TheSheetStartsWithinItsLimitsAndSendsTheLimitWithVideosOff) {
  AutosaveWindow w;
  AutosaveScreen* page = w.openAutosave();
  w.tap(page->scopeRow("groups"));
  ASSERT_NE(w.sheetRow("videos"), nullptr);
  EXPECT_FALSE(w.sheetRow("autosave_video_limit")->isVisibleTo(w.topDialog())) << "only while videos are on";
  w.tap(w.sheetRow("videos"));
  EXPECT_EQ(w.sheetRow("autosave_video_limit")->trailingText(), "1.0 MB") << "0 bytes opens at 1 MiB";
  // Videos go off again, yet the limit must still travel with the request: the stored 0 has become
  // 1 MiB, 1048576 bytes.
  w.tap(w.sheetRow("videos"));
  w.tap(w.sheetRow("photos"));
  w.save();
  auto set = w.lastSet();
  ASSERT_TRUE(set);
  EXPECT_EQ(set->request["scope"]["@type"], "autosaveSettingsScopeGroupChats");
  EXPECT_TRUE(w.sameJson(set->request["settings"], scopeJson(true, false, kMiB)));
  EXPECT_EQ(page->scopeRow("groups")->subtitle(), "Photos") << "read back";

  w.tap(page->scopeRow("channels"));
  // 4000 MiB divided by 1024 is 3.906, shown as 3.91 GB.
  EXPECT_EQ(w.sheetRow("autosave_video_limit")->trailingText(), "3.91 GB") << "8 GiB opens at 4000 MiB";
  // The picker opens over the sheet, so until a choice is made `topDialog` gives the picker and
  // `sheetRow` would search in it.
  w.tap(w.sheetRow("autosave_video_limit"));
  QWidget* picker = w.topDialog();
  ASSERT_NE(picker, nullptr);
  auto* last = picker->findChild<QAbstractButton*>("option5");
  ASSERT_NE(last, nullptr);
  EXPECT_TRUE(last->isChecked()) << "4000 MiB is the last option";
  EXPECT_EQ(last->text(), "3.91 GB");
  // Choosing an option closes the picker, after which `sheetRow` finds the sheet again.
  w.tap(picker->findChild<QAbstractButton*>("option0"));
  EXPECT_EQ(w.sheetRow("autosave_video_limit")->trailingText(), "10.0 MB");
  w.save();
  EXPECT_TRUE(w.sameJson(w.lastSet()->request["settings"], scopeJson(false, true, 10 * kMiB)));
}

// Switches in the sheet change a draft; nothing reaches the network until "save" is pressed.
TEST(AutosaveScreen, ADismissedSheetSendsNothing) {
  AutosaveWindow w;
  AutosaveScreen* page = w.openAutosave();
  w.tap(page->scopeRow("private_chats"));
  w.tap(w.sheetRow("photos"));
  w.dismissDialog();
  EXPECT_EQ(w.sent("setAutosaveSettings"), 0u);
}

// Gallery access is checked when the saved result has something turned on. Groups start with both
// kinds off, so turning photos on needs it and the save stops with a toast.
TEST(AutosaveScreen, SavingAnythingWithoutGalleryAccessSendsNothing) {
  AutosaveWindow w;
  AutosaveScreen* page = w.openAutosave();
  w.allowGallery(false);
  w.tap(page->scopeRow("groups"));
  w.tap(w.sheetRow("photos"));
  w.save();
  EXPECT_EQ(w.sent("setAutosaveSettings"), 0u);
  EXPECT_EQ(w.toast(), w.t(u"gallery_permission"));

  // Turning saving off never asks.
  w.tap(page->scopeRow("private_chats"));
  // Private chats start with both kinds on, so both have to be tapped to end with nothing to save.
  w.tap(w.sheetRow("photos"));
  w.tap(w.sheetRow("videos"));
  w.save();
  // Exactly one request in total, so the refused save above did not go out later either. The 50
  // MiB limit is kept although both kinds are off.
  ASSERT_EQ(w.sent("setAutosaveSettings"), 1u);
  EXPECT_TRUE(w.sameJson(w.lastSet()->request["settings"], scopeJson(false, false, 50 * kMiB)));
}

// Both ways of dropping exceptions are followed by a read, which is why the rows and the account's
// copy change without an update being fed in.
TEST(AutosaveScreen, RemovingAnExceptionSendsNullWithoutAskingAndClearingEmptiesTheList) {
  AutosaveWindow w;
  w.server.exceptions = {{StorageWindow::kAnnChat, scopeJson(true, true, 10 * kMiB)},
                         {StorageWindow::kGroupChat, scopeJson(true, false, kMiB)}};
  AutosaveScreen* page = w.openAutosave();
  // Access is denied on purpose: removing and clearing must work without it.
  w.allowGallery(false);
  auto* remove = page->exceptionRow(StorageWindow::kAnnChat)->findChild<QAbstractButton*>();
  ASSERT_NE(remove, nullptr);
  w.tap(remove);
  const auto set = w.lastSet();
  ASSERT_TRUE(set);
  EXPECT_EQ(set->request["scope"],
            Json({{"chat_id", StorageWindow::kAnnChat}, {"@type", "autosaveSettingsScopeChat"}}));
  // Null is what makes the server drop the exception; settings with both kinds off would keep it,
  // as an exception that saves nothing.
  EXPECT_TRUE(set->request["settings"].is_null());
  EXPECT_EQ(page->exceptionRow(StorageWindow::kAnnChat), nullptr);
  ASSERT_NE(page->exceptionRow(StorageWindow::kGroupChat), nullptr);

  w.tap(page->clearRow());
  EXPECT_EQ(w.sent("clearAutosaveSettingsExceptions"), 1u);
  EXPECT_EQ(w.topDialog(), nullptr) << "no question asked";
  EXPECT_FALSE(page->exceptionsGroup()->isVisibleTo(page));
  EXPECT_TRUE(w.account->autosaveSettings->exceptions.empty());
}

// 3 MiB is below the picker's first option, 10 MiB, but inside the allowed range, so it must be
// neither replaced nor rounded to an option.
TEST(AutosaveScreen, AnExceptionsRowEditsThatChat) {
  AutosaveWindow w;
  w.server.exceptions = {{StorageWindow::kGroupChat, scopeJson(true, false, 3 * kMiB)}};
  AutosaveScreen* page = w.openAutosave();
  w.tap(page->exceptionRow(StorageWindow::kGroupChat));
  ASSERT_NE(w.topDialog(), nullptr);
  EXPECT_EQ(w.topDialog()->findChild<QLabel*>("title")->text(), w.t(u"exceptions"));
  w.tap(w.sheetRow("videos"));
  EXPECT_EQ(w.sheetRow("autosave_video_limit")->trailingText(), "3.0 MB") << "a limit that is no option stays";
  w.save();
  const auto set = w.lastSet();
  ASSERT_TRUE(set);
  EXPECT_EQ(set->request["scope"]["chat_id"], StorageWindow::kGroupChat);
  EXPECT_TRUE(w.sameJson(set->request["settings"], scopeJson(true, true, 3 * kMiB)));
}

// ---- The browser settings ----

Json domain(const char* url, const char* name, const char* title) {
  return {{"@type", "webDomainException"},
          {"url", url},
          {"domain", name},
          {"title", title},
          {"favicon_custom_emoji_id", "0"}};
}

// `externalList` holds the sites that open outside and `inApp` those that open inside, whatever
// `external` says. The close button is off by default here, unlike the page's own default before a
// report.
Json browserUpdate(bool external, std::vector<Json> externalList, std::vector<Json> inApp, bool closeButton = false) {
  return {{"@type", "updateWebBrowserSettings"},
          {"settings",
           {{"@type", "webBrowserSettings"},
            {"open_external_browser", external},
            {"external_exceptions", std::move(externalList)},
            {"in_app_exceptions", std::move(inApp)},
            {"display_close_button", closeButton}}}};
}

// Joins title and subtitle as "Bee|b.ru", so one comparison covers the number of rows, their order
// and both texts.
QStringList titles(const std::vector<SettingsRow*>& rows) {
  QStringList out;
  for (SettingsRow* row : rows) out.append(row->title() + "|" + row->subtitle());
  return out;
}

// No settings have been reported yet, so the page works from its defaults: the switch off, no
// sites, the close button on.
TEST(WebBrowserSettingsScreen, BeforeTheFirstReportOnlyTheAddRowAndTheCloseButtonDefaultsOn) {
  StorageWindow w;
  auto* page = w.open(new WebBrowserSettingsScreen(*w.container, w.navigator));
  // Both choices open the desktop's browser here, and the page says so.
  auto* note = page->findChild<QWidget*>(QStringLiteral("browser_desktop_note"));
  ASSERT_NE(note, nullptr);
  ASSERT_NE(note->findChild<QLabel*>(), nullptr);
  // The label's text is HTML, so it is turned into plain text before it is compared.
  EXPECT_EQ(QTextDocumentFragment::fromHtml(note->findChild<QLabel*>()->text()).toPlainText(),
            w.t(u"browser_desktop_note"));
  EXPECT_FALSE(page->externalSwitch()->isOn());
  EXPECT_TRUE(page->siteRows().empty());
  EXPECT_FALSE(page->clearRow()->isVisibleTo(page));
  // The request carries both settings, so the tap also shows which value the page assumes for the
  // close button.
  w.tap(page->externalSwitch());
  const auto change = w.standIn().lastRequest("changeWebBrowserSettings");
  ASSERT_TRUE(change);
  EXPECT_EQ(change->request["open_external_browser"], true);
  EXPECT_EQ(change->request["display_close_button"], true);
}

// The page lists the exceptions to the current choice. With the switch off it shows the sites that
// open outside (a.uz), with it on those that open in the app (b.ru), so the same two lists give
// different rows.
TEST(WebBrowserSettingsScreen, ListsTheSitesThatGoTheOtherWayAndAddsToThem) {
  StorageWindow w;
  auto* page = w.open(new WebBrowserSettingsScreen(*w.container, w.navigator));
  test::StandInAccounts::apply(*w.account, browserUpdate(false, {domain("https://a.uz/x", "a.uz", "")},
                                                         {domain("https://b.ru", "b.ru", "Bee")}));
  w.settle();
  EXPECT_EQ(titles(page->siteRows()), QStringList{"a.uz|a.uz"}) << "an empty title shows the domain";
  EXPECT_EQ(page->sitesGroup()->findChild<QLabel*>()->text(), w.t(u"browser_always_external"));

  test::StandInAccounts::apply(
      *w.account, browserUpdate(true, {domain("https://a.uz/x", "a.uz", "")}, {domain("https://b.ru", "b.ru", "Bee")}));
  w.settle();
  EXPECT_TRUE(page->externalSwitch()->isOn());
  EXPECT_EQ(titles(page->siteRows()), QStringList{"Bee|b.ru"});
  w.tap(page->externalSwitch());
  // False comes from the last update, where the default before any report would have been true.
  EXPECT_EQ(w.standIn().lastRequest("changeWebBrowserSettings")->request["display_close_button"], false)
      << "the reported close button is kept";

  const std::pair<const char*, const char*> typed[] = {{"  example.com/path ", "https://example.com/path"},
                                                       {"ftp://files.uz", "ftp://files.uz"}};
  for (const auto& [text, url] : typed) {
    w.tap(page->addRow());
    ASSERT_NE(w.topDialog(), nullptr);
    w.topDialog()->findChild<QLineEdit*>()->setText(text);
    w.answerDialog(true);
    const auto added = w.standIn().lastRequest("addWebBrowserSettingsException");
    ASSERT_TRUE(added) << text;
    EXPECT_EQ(added->request["url"], url);
    // No update has answered the tap on the switch, so the reported choice is still external and a
    // new site becomes an in-app exception.
    EXPECT_EQ(added->request["open_external_browser"], false) << "the in-app list is the one shown";
  }
  w.tap(page->addRow());
  w.topDialog()->findChild<QLineEdit*>()->setText("   ");
  w.answerDialog(true);
  // Still the two from the loop above.
  EXPECT_EQ(w.sent("addWebBrowserSettingsException"), 2u) << "a blank address is ignored";
}

// The clear row depends on both lists together, the site rows just on the one shown, so the page
// can offer clearing while it lists nothing.
TEST(WebBrowserSettingsScreen, ClearShowsWhenOnlyTheHiddenListHasSitesAndRemovesGoByUrl) {
  StorageWindow w;
  auto* page = w.open(new WebBrowserSettingsScreen(*w.container, w.navigator));
  test::StandInAccounts::apply(*w.account, browserUpdate(false, {domain("https://a.uz/x", "a.uz", "A")}, {}));
  w.settle();
  EXPECT_TRUE(page->clearRow()->isVisibleTo(page));
  w.tap(page->siteRows().front()->findChild<QAbstractButton*>());
  const auto removed = w.standIn().lastRequest("removeWebBrowserSettingsException");
  ASSERT_TRUE(removed);
  // The full address is sent back as it was reported, not the domain that the row shows.
  EXPECT_EQ(removed->request["url"], "https://a.uz/x");

  // The same exception with the switch turned on: a.uz now belongs to the list that isn't
  // displayed.
  test::StandInAccounts::apply(*w.account, browserUpdate(true, {domain("https://a.uz/x", "a.uz", "A")}, {}));
  w.settle();
  EXPECT_TRUE(page->siteRows().empty());
  EXPECT_TRUE(page->clearRow()->isVisibleTo(page));
  w.tap(page->clearRow());
  EXPECT_EQ(w.sent("removeAllWebBrowserSettingsExceptions"), 1u);
  EXPECT_EQ(w.topDialog(), nullptr);
}

}  // namespace
}  // namespace norvel::testing
