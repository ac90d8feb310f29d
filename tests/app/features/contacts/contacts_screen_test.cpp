#include "app/features/contacts/contacts_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/network_links.h"
#include "app/features/contacts/address_book.h"
#include "app/features/contacts/new_chat_forms.h"
#include "app/features/contacts/prefix_search.h"
#include "app/features/home/home_destinations.h"
#include "app/features/home/home_drawer.h"
#include "app/features/home/home_list_window.h"
#include "app/features/home/open_chat.h"
#include "app/routes/contacts.h"
#include "app/routes/home.h"
#include "app/state/actions/text_conversion.h"
#include "app/widgets/brand_views.h"
#include "app/widgets/feedback.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/system_handoff.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/widget_search.h"
#include "fixtures/contacts_script.h"
#include "support/log_capture.h"
#include "support/render_png.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <any>
#include <variant>

namespace norvel::testing {
namespace {

namespace si = stand_in;
using si::Json;
using Mode = ContactsScreen::Mode;
using Kind = ContactsEntry::Kind;
using Ids = std::vector<std::int64_t>;

constexpr std::int32_t kNow = 1'700'000'000;  // where the stand-in's manual clock starts, in seconds

// An address book whose answers the test sets: an access answer or a failure, entries or a
// failure; either step may be held until the test lets it go.
class ScriptedAddressBook final : public AddressBook {
 public:
  std::variant<AddressBookAccess, std::string> access = AddressBookAccess::Granted;  // text: it throws that
  std::variant<std::vector<AddressBookEntry>, std::string> entries = std::vector<AddressBookEntry>{};
  bool holdAccess = false;
  bool holdReading = false;
  int accessAsked = 0;
  int read = 0;
  Completion<void> accessGate;
  Completion<void> readingGate;

  bool unavailable = false;  // fails to ask as the desktop's does

  QCoro::Task<AddressBookAccess> requestAccess() override {
    ++accessAsked;
    if (holdAccess) co_await accessGate;
    if (unavailable) throw AddressBookUnavailable();
    if (const auto* failure = std::get_if<std::string>(&access)) throw std::runtime_error(*failure);
    co_return std::get<AddressBookAccess>(access);
  }
  QCoro::Task<std::vector<AddressBookEntry>> readAll() override {
    ++read;
    if (holdReading) co_await readingGate;
    if (const auto* failure = std::get_if<std::string>(&entries)) throw std::runtime_error(*failure);
    co_return std::get<std::vector<AddressBookEntry>>(entries);
  }
};

// The shared texts, as the share sheet would get them.
class RecordingShare final : public ShareService {
 public:
  void shareText(QWidget*, const QString& text) override { texts.push_back(text); }
  void shareFile(QWidget*, const QString& path) override { files.push_back(path); }
  QStringList texts;
  QStringList files;
};

// The word-prefix search on the UI thread, as prefixMatches answers it: each search is answered
// in a posted event, or, while `hold` is set, kept until the test answers it.
class ScriptedPrefixSearch final : public PrefixSearch {
 public:
  struct Held {
    Texts texts;
    std::string query;
    QPointer<QObject> context;
    Done done;
  };
  bool hold = false;
  std::vector<Held> held;

  void start(Texts texts, std::string query, QObject* context, Done done) override {
    if (hold) {
      held.push_back({std::move(texts), std::move(query), context, std::move(done)});
      return;
    }
    QMetaObject::invokeMethod(
        context, [texts, query, done] { done(prefixMatches(*texts, query)); }, Qt::QueuedConnection);
  }
  // Answers the held search of `query`; false when none is held.
  bool answer(const std::string& query) {
    const auto at = std::find_if(held.begin(), held.end(), [&](const Held& h) { return h.query == query; });
    if (at == held.end()) return false;
    Held taken = std::move(*at);
    held.erase(at);
    if (taken.context) taken.done(prefixMatches(*taken.texts, taken.query));
    return true;
  }
};

// The fixture account in a window whose home page stands for the shell, with its contacts
// played as TDLib does (fixtures::ContactsScript), a scripted address book and a recording
// share. Pages are pushed on the root navigator above the home page.
struct ContactsWindow {
  std::shared_ptr<ScriptedAddressBook> book = std::make_shared<ScriptedAddressBook>();
  std::shared_ptr<ScriptedPrefixSearch> prefixes = std::make_shared<ScriptedPrefixSearch>();
  HomeListWindow w;
  SnackBarHost* snacks = nullptr;
  QWidget* home = nullptr;
  RecordingShare share;
  std::size_t sentBefore = 0;

  // `pooledPrefixes`: the program's own word-prefix search, off the UI thread, in place of
  // `prefixes`.
  explicit ContactsWindow(std::function<void()> script = {}, bool pooledPrefixes = false)
      : w({}, std::move(script), overrides(pooledPrefixes)) {
    snacks = new SnackBarHost(w.window.get(), w.td.clock);
    w.scope->setSnackBarHost(snacks);
    w.scope->services().handoff.share = &share;
    home = new QWidget;
    home->setObjectName(QStringLiteral("home_page"));
    w.show(home, {480, 800});
  }
  std::vector<Override> overrides(bool pooledPrefixes) const {
    std::vector<Override> list{addressBookProvider.overrideWithValue(std::shared_ptr<AddressBook>(book))};
    if (!pooledPrefixes)
      list.push_back(prefixSearchProvider.overrideWithValue(std::shared_ptr<PrefixSearch>(prefixes)));
    return list;
  }
  void useFixtureContacts() { fixtures::ContactsScript(w.home.script().users).install(w.td.standIn()); }
  // The account learns these users and getContacts answers their ids in this order.
  void useContacts(const std::vector<Json>& users, Ids extra = {}) {
    Ids ids;
    for (const Json& user : users) {
      test::StandInAccounts::apply(*w.account, si::updateUser(user));
      ids.push_back(user.value("id", std::int64_t{0}));
    }
    ids.insert(ids.end(), extra.begin(), extra.end());
    w.td.standIn().handle("getContacts", [ids](int, const Json&) -> std::optional<Json> {
      return Json{{"@type", "users"}, {"total_count", ids.size()}, {"user_ids", ids}};
    });
    fixtures::ContactsScript::installPrefixSearch(w.td.standIn());
  }
  ContactsScreen* push(Mode mode, std::shared_ptr<std::optional<std::any>> result = nullptr) {
    auto* screen = new ContactsScreen(*w.container, mode, w.navigator->home());
    spawn(pushed(w.navigator, screen, std::move(result)), "contacts page");
    w.settle();
    sentBefore = w.td.standIn().requests().size();
    return screen;
  }
  static QCoro::Task<void> pushed(Navigator* navigator, QWidget* page,
                                  std::shared_ptr<std::optional<std::any>> result) {
    auto shown = navigator->push(page);
    auto answer = co_await shown;
    if (result) *result = answer ? std::optional<std::any>(*answer) : std::nullopt;
  }
  // The requests of these types sent since the page was pushed, "@extra" left out.
  std::vector<Json> sent(const std::set<std::string>& types) const {
    std::vector<Json> list;
    const auto all = w.td.standIn().requests();
    for (std::size_t i = sentBefore; i < all.size(); ++i) {
      Json r = all[i].request;
      if (!types.count(r.value("@type", ""))) continue;
      r.erase("@extra");
      list.push_back(r);
    }
    return list;
  }
  std::size_t count(const std::string& type) const { return sent({type}).size(); }
  void type(ContactsScreen* screen, const QString& text) {
    screen->searchField()->setText(text);
    w.settle();
  }
  // Clicks the row of `userId` as a person would (scrolled into sight first).
  void clickUser(ContactsScreen* screen, std::int64_t userId) {
    const int row = screen->model()->rowOf(userId);
    ASSERT_GE(row, 0) << "no row for " << userId;
    const QModelIndex index = screen->model()->index(row);
    screen->list()->scrollTo(index);
    QTest::mouseClick(screen->list()->viewport(), Qt::LeftButton, {}, screen->list()->visualRect(index).center());
    w.settle();
  }
  QString topName() const { return w.navigator->top() ? w.navigator->top()->objectName() : QString(); }
  QString text(const char* key) const { return stringsOf(w.navigator->home()).t(QString::fromLatin1(key)); }
};

Json person(std::int64_t id, const char* first, const char* last, Json status = {{"@type", "userStatusEmpty"}},
            const char* phone = "") {
  Json user = si::user({.id = id, .firstName = first, .lastName = last, .phoneNumber = phone, .isContact = true});
  user["status"] = std::move(status);
  return user;
}
// `user` with one active username.
Json withUsername(Json user, const char* name) {
  user["usernames"] = {{"@type", "usernames"},
                       {"active_usernames", {name}},
                       {"disabled_usernames", Json::array()},
                       {"editable_username", name},
                       {"collectible_usernames", Json::array()}};
  return user;
}
Json online(std::int32_t expires) { return {{"@type", "userStatusOnline"}, {"expires", expires}}; }
Json offline(std::int32_t wasOnline) { return {{"@type", "userStatusOffline"}, {"was_online", wasOnline}}; }
Json seen(const char* type) { return {{"@type", type}, {"by_my_privacy_settings", false}}; }

std::vector<Kind> kindsOf(const ContactsScreen& screen) {
  std::vector<Kind> kinds;
  for (const ContactsEntry& entry : screen.model()->rows()) kinds.push_back(entry.kind);
  return kinds;
}
Ids idsOf(const std::vector<UserPtr>& users) {
  Ids ids;
  for (const auto& user : users) ids.push_back(user->id);
  return ids;
}

// An empty list, and a query nobody matches, end in "no_contacts" under the search field; the
// shortcut groups stand above it only in the plain and compose modes with an empty query.
TEST(ContactsScreen, EmptyListsShowTheSearchFieldThenNoContacts) {
  const struct {
    Mode mode;
    const char* query;
    std::vector<Kind> kinds;
  } cases[] = {
      {Mode::Plain, "", {Kind::SearchField, Kind::Shortcuts, Kind::Birthdays, Kind::Empty, Kind::Footer}},
      {Mode::Compose, "", {Kind::SearchField, Kind::Shortcuts, Kind::Empty, Kind::Footer}},
      {Mode::NewGroup, "", {Kind::SearchField, Kind::Empty, Kind::Footer}},
      {Mode::PickOne, "", {Kind::SearchField, Kind::Empty, Kind::Footer}},
      {Mode::PickMany, "", {Kind::SearchField, Kind::Empty, Kind::Footer}},
      {Mode::Plain, "zzzq", {Kind::SearchField, Kind::Empty, Kind::Footer}},
      {Mode::Compose, "zzzq", {Kind::SearchField, Kind::Empty, Kind::Footer}},
      {Mode::PickMany, "zzzq", {Kind::SearchField, Kind::Empty, Kind::Footer}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.mode)) + " '" + c.query + "'");
    ContactsWindow f;
    if (*c.query == 0) {
      f.useContacts({});
    } else {
      f.useFixtureContacts();
    }
    ContactsScreen* screen = f.push(c.mode);
    f.type(screen, QString::fromLatin1(c.query));
    EXPECT_EQ(kindsOf(*screen), c.kinds);
    EXPECT_TRUE(screen->searchField()->isVisible());
    EXPECT_TRUE(screen->shownUsers().empty());
  }
}

// Ids TDLib lists whose users the account has not seen are left out, as rows and as birthdays.
TEST(ContactsScreen, UsersThatAreNotCachedAreLeftOut) {
  ContactsWindow f;
  const std::int64_t stranger = 4'400'001;
  f.useContacts({person(4'400'002, "Ann", "Lee"), person(4'400'003, "Bob", "Ray")}, {stranger});
  test::StandInAccounts::apply(*f.w.account,
                               {{"@type", "updateContactCloseBirthdays"},
                                {"close_birthday_users",
                                 {{{"@type", "closeBirthdayUser"},
                                   {"user_id", stranger},
                                   {"birthdate", {{"@type", "birthdate"}, {"day", 5}, {"month", 3}, {"year", 0}}}},
                                  {{"@type", "closeBirthdayUser"},
                                   {"user_id", 4'400'002},
                                   {"birthdate", {{"@type", "birthdate"}, {"day", 5}, {"month", 3}, {"year", 0}}}}}}});
  ContactsScreen* screen = f.push(Mode::Plain);
  EXPECT_EQ(idsOf(screen->shownUsers()), (Ids{4'400'002, 4'400'003}));
  ASSERT_NE(screen->birthdaysGroup(), nullptr);
  EXPECT_EQ(widgetOfType<SettingsRow>(screen->birthdaysGroup(), QStringLiteral("birthday_%1").arg(stranger)), nullptr);
  auto* known = widgetOfType<SettingsRow>(screen->birthdaysGroup(), QStringLiteral("birthday_4400002"));
  ASSERT_NE(known, nullptr);
  EXPECT_EQ(known->title(), QStringLiteral("Ann Lee"));
  EXPECT_EQ(known->subtitle(), QStringLiteral("05.03"));
}

// Online first, then the offline by how recently they were seen (any of them above "recently"),
// then recently, last week, last month, and last the rest (an expired online status among them);
// ties by name. The order button switches to the names alone.
TEST(ContactsScreen, TheLastSeenOrderRanksStatusesThenNames) {
  ContactsWindow f;
  f.useContacts({person(1, "Zed", "", seen("userStatusRecently")), person(2, "Expired", "", online(kNow - 10)),
                 person(3, "Olim", "", online(kNow + 3600)), person(4, "Month", "", seen("userStatusLastMonth")),
                 person(5, "Long", "Ago", offline(1000)), person(6, "Week", "", seen("userStatusLastWeek")),
                 person(7, "Bek", "", online(kNow + 3600)), person(8, "Yesterday", "", offline(kNow - 86400)),
                 person(9, "Abby", "", seen("userStatusRecently")), person(10, "Nobody", "")});
  ContactsScreen* screen = f.push(Mode::Plain);
  EXPECT_EQ(idsOf(screen->shownUsers()), (Ids{7, 3, 8, 5, 9, 1, 6, 4, 2, 10}));
  screen->orderButton()->click();
  f.w.settle();
  EXPECT_TRUE(screen->sortByName());
  EXPECT_EQ(idsOf(screen->shownUsers()), (Ids{9, 7, 2, 5, 4, 10, 3, 6, 8, 1}));
  EXPECT_EQ(screen->orderButton()->toolTip(), f.text("sort_last_seen"));
}

// Answers of older queries are dropped even when they come last; until the current query is
// answered, the ids an earlier answer found still admit their users.
TEST(ContactsScreen, OnlyTheAnswerForTheCurrentQueryCounts) {
  ContactsWindow f;
  f.useContacts({person(21, "Anna", "Karimova"), person(22, "Bobur", "Aliyev"), person(23, "Dilnoza", "Ergasheva")});
  f.w.td.standIn()
      .on("searchContacts")
      .where({{"query", "an"}})
      .answer({{"@type", "users"}, {"total_count", 1}, {"user_ids", {22}}});
  f.w.td.standIn().on("searchContacts").where({{"query", "ann"}}).hold();
  f.w.td.standIn().on("searchContacts").where({{"query", "anna"}}).hold();
  ContactsScreen* screen = f.push(Mode::PickMany);
  f.type(screen, QStringLiteral(" AN "));
  EXPECT_EQ(screen->query(), QStringLiteral("an"));
  EXPECT_EQ(idsOf(screen->shownUsers()), (Ids{21, 22})) << "Anna by her name, Bobur by the server's answer";
  f.type(screen, QStringLiteral("Ann"));
  f.type(screen, QStringLiteral("Anna"));
  EXPECT_EQ(idsOf(screen->shownUsers()), (Ids{21, 22})) << "the answer for \"an\" still admits Bobur";
  const auto held = f.w.td.standIn().requests(0, "searchContacts");
  ASSERT_EQ(held.size(), 3u);
  EXPECT_EQ(held[1].request["limit"], 50);
  f.w.td.standIn().reply(held[2], {{"@type", "users"}, {"total_count", 1}, {"user_ids", {23}}});
  f.w.settle();
  EXPECT_EQ(idsOf(screen->shownUsers()), (Ids{21, 23}));
  f.w.td.standIn().reply(held[1], {{"@type", "users"}, {"total_count", 1}, {"user_ids", {22}}});
  f.w.settle();
  EXPECT_EQ(idsOf(screen->shownUsers()), (Ids{21, 23})) << "the late answer for \"ann\" is dropped";
}

// A failing search is one debug line; the local matches and the last answer stay.
TEST(ContactsScreen, AFailingSearchKeepsTheLocalMatches) {
  ContactsWindow f;
  f.useContacts({person(31, "Anna", "Lee"), person(32, "Bob", "Ray")});
  f.w.td.standIn().on("searchContacts").fail(500, "Request aborted");
  test::LogCapture log;
  ContactsScreen* screen = f.push(Mode::Plain);
  f.type(screen, QStringLiteral("ann"));
  EXPECT_EQ(idsOf(screen->shownUsers()), Ids{31});
  EXPECT_TRUE(log.contains("contact search failed: "));
  EXPECT_FALSE(log.contains("unhandled"));
  EXPECT_TRUE(f.snacks->currentText().isEmpty());
}

// Digits find the contacts whose phone number holds them; word prefixes find names and
// usernames; when TDLib gives no positions the lower-cased name is searched for the query.
TEST(ContactsScreen, QueriesMatchPhonesPrefixesAndNames) {
  const struct {
    const char* query;
    bool prefixSearch;
    Ids shown;
  } cases[] = {
      {"90123", true, {41, 43}}, {"998", true, {41, 42, 43}}, {"ka", true, {41}},        {"nna", true, {}},
      {"nna", false, {41}},      {"anna ka", true, {41}},     {"ann_k", true, {41, 42}}, {"olim", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    ContactsWindow f;
    const Json named =
        withUsername(person(42, "Olga", "Petrova", {{"@type", "userStatusEmpty"}}, "998935550000"), "ann_k");
    f.useContacts({person(41, "Anna", "Karimova", {{"@type", "userStatusEmpty"}}, "998901234567"), named,
                   person(43, "Bobur", "", {{"@type", "userStatusEmpty"}}, "998901239999")});
    if (!c.prefixSearch)
      f.w.td.standIn().handle("searchStringsByPrefix", [](int, const Json&) -> std::optional<Json> {
        return si::error(400, "Method is not available");
      });
    f.w.td.standIn().on("searchContacts").answer({{"@type", "users"}, {"total_count", 0}, {"user_ids", Json::array()}});
    ContactsScreen* screen = f.push(Mode::PickOne);
    f.type(screen, QString::fromLatin1(c.query));
    std::vector<std::int64_t> shown = idsOf(screen->shownUsers());
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, c.shown);
  }
}

// A status update only orders the list anew: no search text is built again, the filter does
// not run and TDLib's word-prefix search is not asked. A renamed user's texts are built again,
// so the user is found under the new name and no longer under the old one.
TEST(ContactsScreen, StatusesReorderWithoutFilteringAgainWhileARenameIsSearchedAnew) {
  ContactsWindow f;
  f.useContacts({person(51, "Anna", "Karimova", offline(kNow - 600)), person(52, "Annabel", "Lee", offline(kNow - 60)),
                 person(53, "Bobur", "Aliyev", offline(kNow - 30))});
  f.w.td.standIn().on("searchContacts").answer({{"@type", "users"}, {"total_count", 0}, {"user_ids", Json::array()}});
  ContactsScreen* screen = f.push(Mode::Plain);
  f.type(screen, QStringLiteral("ann"));
  ASSERT_EQ(idsOf(screen->shownUsers()), (Ids{52, 51})) << "the one seen last first";
  const int texts = screen->filter().textsBuilt();
  const int filters = screen->filter().filtersRun();
  const int searches = screen->prefixSearches();

  test::StandInAccounts::apply(*f.w.account,
                               {{"@type", "updateUserStatus"}, {"user_id", 51}, {"status", online(kNow + 300)}});
  f.w.settle();
  EXPECT_EQ(idsOf(screen->shownUsers()), (Ids{51, 52})) << "Anna came online";
  EXPECT_EQ(screen->filter().textsBuilt(), texts);
  EXPECT_EQ(screen->filter().filtersRun(), filters);
  EXPECT_EQ(screen->prefixSearches(), searches);

  test::StandInAccounts::apply(*f.w.account, si::updateUser(person(52, "Bella", "Lee", offline(kNow - 60))));
  f.w.settle();
  EXPECT_EQ(idsOf(screen->shownUsers()), Ids{51}) << "Bella is no longer found as \"ann\"";
  EXPECT_EQ(screen->filter().textsBuilt(), texts + 1) << "only the renamed user's texts are built again";
  f.type(screen, QStringLiteral("bel"));
  EXPECT_EQ(idsOf(screen->shownUsers()), Ids{52});
  f.type(screen, QString());
  EXPECT_EQ(idsOf(screen->shownUsers()), (Ids{51, 53, 52})) << "online first, then by the time last seen";
}

// A new query is filtered at once by names and phones while its word-prefix search runs; its
// answer replaces the name matches when it comes, unless the query changed meanwhile: then it is
// only kept, and shows when that query is typed again, without asking again.
TEST(ContactsScreen, AWordPrefixAnswerShowsOnlyForTheCurrentQuery) {
  ContactsWindow f;
  const Json named = withUsername(person(62, "Olga", "Petrova"), "ann_k");
  f.useContacts({person(61, "Anna", "Karimova"), named, person(63, "Joanna", "Lee")});
  f.w.td.standIn().on("searchContacts").answer({{"@type", "users"}, {"total_count", 0}, {"user_ids", Json::array()}});
  f.prefixes->hold = true;
  ContactsScreen* screen = f.push(Mode::PickOne);
  const auto shown = [&] {
    Ids ids = idsOf(screen->shownUsers());
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  f.type(screen, QStringLiteral("ann"));
  EXPECT_EQ(shown(), (Ids{61, 63})) << "names holding \"ann\" while the search runs";
  EXPECT_TRUE(screen->filter().awaitingPrefixes());
  ASSERT_TRUE(f.prefixes->answer("ann"));
  f.w.settle();
  EXPECT_EQ(shown(), (Ids{61, 62})) << "the word prefixes: Olga by her username, Joanna no more";
  EXPECT_FALSE(screen->filter().awaitingPrefixes());

  f.type(screen, QStringLiteral("le"));
  EXPECT_EQ(shown(), Ids{63});
  f.type(screen, QStringLiteral("ova"));
  EXPECT_EQ(shown(), (Ids{61, 62}));
  ASSERT_TRUE(f.prefixes->answer("le"));
  f.w.settle();
  EXPECT_EQ(shown(), (Ids{61, 62})) << "the late answer for \"le\" is not shown for \"ova\"";
  ASSERT_TRUE(f.prefixes->answer("ova"));
  f.w.settle();
  EXPECT_EQ(shown(), Ids{}) << "no word starts with \"ova\"";

  const int searches = screen->prefixSearches();
  f.type(screen, QStringLiteral("le"));
  EXPECT_EQ(shown(), Ids{63}) << "the kept answer for \"le\"";
  EXPECT_FALSE(screen->filter().awaitingPrefixes());
  EXPECT_EQ(screen->prefixSearches(), searches);
  EXPECT_TRUE(f.prefixes->held.empty());

  // A rename while a search runs: the answer over the old names is dropped and the new names
  // are searched.
  f.type(screen, QStringLiteral("bel"));
  EXPECT_EQ(shown(), Ids{}) << "nobody is named Bel yet";
  test::StandInAccounts::apply(*f.w.account, si::updateUser(person(63, "Bella", "Lee")));
  f.w.settle();
  EXPECT_EQ(shown(), Ids{63}) << "Bella's name holds \"bel\"";
  ASSERT_EQ(f.prefixes->held.size(), 2u) << "asked again over the new names";
  EXPECT_EQ(f.prefixes->held[1].query, "bel");
  const ScriptedPrefixSearch::Held stale = std::move(f.prefixes->held[0]);
  f.prefixes->held.erase(f.prefixes->held.begin());
  stale.done(std::set<std::int64_t>{0, 1, 2});
  f.w.settle();
  EXPECT_EQ(shown(), Ids{63}) << "the answer over the old names, naming everybody, is not taken";
  EXPECT_TRUE(screen->filter().awaitingPrefixes());
  ASSERT_TRUE(f.prefixes->answer("bel"));
  f.w.settle();
  EXPECT_EQ(shown(), Ids{63});
  EXPECT_FALSE(screen->filter().awaitingPrefixes());
}

// The program's own word-prefix search runs on its pool and answers on the UI thread.
TEST(ContactsScreen, ThePooledWordPrefixSearchAnswersOnTheUiThread) {
  ContactsWindow f({}, true);
  const Json named = withUsername(person(72, "Olga", "Petrova"), "ann_k");
  f.useContacts({person(71, "Anna", "Karimova"), named, person(73, "Joanna", "Lee")});
  f.w.td.standIn().on("searchContacts").answer({{"@type", "users"}, {"total_count", 0}, {"user_ids", Json::array()}});
  ContactsScreen* screen = f.push(Mode::PickOne);
  f.type(screen, QStringLiteral("ann"));
  PooledPrefixSearch::pool().waitForDone();
  f.w.settle();
  Ids ids = idsOf(screen->shownUsers());
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (Ids{71, 72}));
  EXPECT_FALSE(screen->filter().awaitingPrefixes());
}

// The word-prefix answers are kept per query over the texts they were asked for: a query asked
// again is answered from the cache, equal texts in a new vector keep the answers, other texts
// drop them, and past kQueries queries the oldest answer goes first.
TEST(PrefixMatchCache, AnswersAreKeptPerQueryForTheTextsTheyWereAskedOver) {
  std::vector<std::string> asked;
  PrefixMatchCache cache([&asked](const std::vector<std::string>& texts, const std::string& query) {
    asked.push_back(query);
    std::set<std::int64_t> found;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (texts[i].starts_with(query)) found.insert(static_cast<std::int64_t>(i));
    }
    return std::optional<std::set<std::int64_t>>(found);
  });
  const auto texts = [](std::vector<std::string> list) {
    return std::make_shared<const std::vector<std::string>>(std::move(list));
  };
  const auto names = texts({"anna lee", "bob ray", "annabel"});
  EXPECT_EQ(*cache.matches(names, "ann"), (std::set<std::int64_t>{0, 2}));
  EXPECT_EQ(*cache.matches(names, "bo"), (std::set<std::int64_t>{1}));
  EXPECT_EQ(*cache.matches(names, "ann"), (std::set<std::int64_t>{0, 2}));
  EXPECT_EQ(*cache.matches(texts({"anna lee", "bob ray", "annabel"}), "bo"), (std::set<std::int64_t>{1}));
  EXPECT_EQ(asked, (std::vector<std::string>{"ann", "bo"})) << "nothing asked twice";

  const auto renamed = texts({"anna lee", "bob ray", "bella"});
  EXPECT_EQ(*cache.matches(renamed, "ann"), (std::set<std::int64_t>{0}));
  EXPECT_EQ(cache.computed(), 3);

  for (std::size_t i = 0; i < PrefixMatchCache::kQueries; ++i) cache.matches(renamed, "q" + std::to_string(i));
  const int before = cache.computed();
  cache.matches(renamed, "q1");
  EXPECT_EQ(cache.computed(), before) << "a recent query is still kept";
  cache.matches(renamed, "ann");
  EXPECT_EQ(cache.computed(), before + 1) << "the oldest answer went first";

  // Answers asked elsewhere are kept only over the latest texts.
  EXPECT_FALSE(cache.store(names, "zz", std::set<std::int64_t>{1}));
  EXPECT_EQ(cache.find(renamed, "zz"), nullptr);
  EXPECT_TRUE(cache.store(texts({"anna lee", "bob ray", "bella"}), "zz", std::set<std::int64_t>{1}));
  ASSERT_NE(cache.find(renamed, "zz"), nullptr);
  EXPECT_EQ(*cache.find(renamed, "zz"), (std::set<std::int64_t>{1}));
  EXPECT_EQ(cache.computed(), before + 1) << "a stored answer asks nothing";
}

// The forward button: always offered while choosing members, only with someone chosen in the
// picker.
TEST(ContactsScreen, TheForwardButtonFollowsTheChoice) {
  const struct {
    Mode mode;
    std::vector<bool> shown;  // with nobody, after choosing one, after undoing it
  } cases[] = {{Mode::NewGroup, {true, true, true}}, {Mode::PickMany, {false, true, false}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    ContactsWindow f;
    f.useContacts({person(51, "Ann", ""), person(52, "Bob", "")});
    ContactsScreen* screen = f.push(c.mode);
    ASSERT_NE(screen->forwardButton(), nullptr);
    EXPECT_EQ(screen->forwardButton()->isVisible(), c.shown[0]);
    f.clickUser(screen, 51);
    EXPECT_EQ(screen->forwardButton()->isVisible(), c.shown[1]);
    f.clickUser(screen, 51);
    EXPECT_EQ(screen->forwardButton()->isVisible(), c.shown[2]);
    EXPECT_TRUE(screen->selected().empty());
  }
  ContactsWindow f;
  f.useContacts({person(51, "Ann", "")});
  EXPECT_EQ(f.push(Mode::Plain)->forwardButton(), nullptr);
}

// A user chosen, unchosen and chosen again goes to the end; users the query hides stay chosen
// and are part of the result.
TEST(ContactsScreen, ThePickerReturnsTheIdsInTheOrderChosen) {
  ContactsWindow f;
  f.useContacts({person(61, "Ann", ""), person(62, "Bob", ""), person(63, "Cid", "")});
  auto result = std::make_shared<std::optional<std::any>>();
  ContactsScreen* screen = f.push(Mode::PickMany, result);
  f.clickUser(screen, 61);
  f.clickUser(screen, 63);
  f.clickUser(screen, 61);
  f.type(screen, QStringLiteral("ann"));
  f.clickUser(screen, 61);
  f.type(screen, QStringLiteral("bob"));
  EXPECT_EQ(screen->selected(), (Ids{63, 61}));
  screen->forwardButton()->click();
  f.w.settle();
  ASSERT_TRUE(result->has_value());
  const auto* ids = std::any_cast<Ids>(&**result);
  ASSERT_NE(ids, nullptr);
  EXPECT_EQ(*ids, (Ids{63, 61}));
  EXPECT_EQ(f.topName(), QStringLiteral("home_page"));
}

// The new-group mode hands its choice to the group form, which opens above it.
TEST(ContactsScreen, NewGroupModeOpensTheFormWithTheChosenMembers) {
  ContactsWindow f;
  f.useContacts({person(71, "Ann", ""), person(72, "Bob", "")});
  ContactsScreen* screen = f.push(Mode::NewGroup);
  f.clickUser(screen, 72);
  f.clickUser(screen, 71);
  screen->forwardButton()->click();
  f.w.settle();
  auto* form = dynamic_cast<NewGroupScreen*>(f.w.navigator->top());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->userIds(), (Ids{72, 71}));
}

// Hiding the birthdays while the request fails: the error is shown and the group goes anyway.
TEST(ContactsScreen, HidingBirthdaysRemovesTheGroupAlsoWhenTheRequestFails) {
  ContactsWindow f;
  f.useFixtureContacts();
  f.w.td.standIn().on("hideContactCloseBirthdays").fail(400, "NETWORK_UNREACHABLE");
  ContactsScreen* screen = f.push(Mode::Plain);
  ASSERT_GE(screen->model()->rowOfKind(Kind::Birthdays), 0) << "the fixture has birthdays";
  auto* hide = screen->birthdaysGroup()->findChild<QAbstractButton*>(QStringLiteral("hide_birthdays"));
  ASSERT_NE(hide, nullptr);
  EXPECT_EQ(hide->toolTip(), f.text("hide"));
  hide->click();
  f.w.settle();
  EXPECT_EQ(f.count("hideContactCloseBirthdays"), 1u);
  EXPECT_FALSE(f.snacks->currentText().isEmpty());
  EXPECT_EQ(screen->model()->rowOfKind(Kind::Birthdays), -1);
  EXPECT_TRUE(f.w.account->closeBirthdayUsers.empty());
}

// A row of the plain list opens the private chat (force false) and the page goes; a failure is
// shown and the page stays.
TEST(ContactsScreen, APlainRowOpensThePrivateChat) {
  ContactsWindow f;
  f.useContacts({person(81, "Ann", "")});
  f.w.td.standIn()
      .on("createPrivateChat")
      .answer(si::chat({.id = 81, .type = si::chatTypePrivate(81), .title = "Ann"}));
  ContactsScreen* screen = f.push(Mode::Plain);
  f.clickUser(screen, 81);
  const auto sent = f.sent({"createPrivateChat"});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["user_id"], 81);
  EXPECT_EQ(sent[0]["force"], false);
  EXPECT_EQ(f.w.navigator->depth(), 1) << "the contacts page is gone, the chat is open";
  EXPECT_EQ(f.topName(), QStringLiteral("chat_81_null"));

  f.w.navigator->popToHome();
  f.w.td.standIn().on("createPrivateChat").fail(400, "USER_ID_INVALID");
  ContactsScreen* again = f.push(Mode::Compose);
  f.clickUser(again, 81);
  EXPECT_FALSE(f.snacks->currentText().isEmpty());
  EXPECT_EQ(f.w.navigator->top(), again);
}

// The one-user picker closes with the tapped User; the back key gives nothing.
TEST(ContactsScreen, PickOneClosesWithTheUserOrNothing) {
  ContactsWindow f;
  f.useContacts({person(91, "Ann", ""), person(92, "Bob", "")});
  auto result = std::make_shared<std::optional<std::any>>();
  ContactsScreen* screen = f.push(Mode::PickOne, result);
  f.clickUser(screen, 92);
  ASSERT_TRUE(result->has_value());
  const auto* user = std::any_cast<UserPtr>(&**result);
  ASSERT_NE(user, nullptr);
  EXPECT_EQ((*user)->id, 92);

  auto none = std::make_shared<std::optional<std::any>>(std::any(1));
  f.push(Mode::PickOne, none);
  EXPECT_TRUE(f.w.navigator->maybePop());
  f.w.settle();
  EXPECT_FALSE(none->has_value());
  EXPECT_EQ(f.count("createPrivateChat"), 0u);
}

// The large-title bar shows the back arrow on a pushed page and none on a navigator's first
// page (the narrow home's tab), and the arrow closes the page.
TEST(ContactsScreen, TheLargeTitleBarHasABackArrowOnlyWhereThePageCanClose) {
  for (Mode mode : {Mode::Plain, Mode::PickMany}) {
    SCOPED_TRACE(static_cast<int>(mode));
    ContactsWindow f;
    f.useContacts({person(95, "Ann", "")});
    ContactsScreen* pushed = f.push(mode);
    auto* bar = dynamic_cast<BrandTabBar*>(pushed->topBar());
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->backShown());
    auto* back = bar->findChild<QAbstractButton*>(QStringLiteral("back"));
    ASSERT_NE(back, nullptr);
    back->click();
    f.w.settle();
    EXPECT_EQ(f.topName(), QStringLiteral("home_page"));

    auto* tab = new ContactsScreen(*f.w.container, mode, f.home);
    f.w.navigator->setHome(tab);
    f.w.settle();
    EXPECT_FALSE(static_cast<BrandTabBar*>(tab->topBar())->backShown());
  }
}

// A list that failed to load shows only the error, and loads again once the connection is ready.
TEST(ContactsScreen, AFailedLoadIsRetriedWhenTheConnectionIsReady) {
  ContactsWindow f;
  f.w.td.standIn().on("getContacts").fail(500, "NETWORK_ERROR").once();
  ContactsScreen* screen = f.push(Mode::Plain);
  EXPECT_TRUE(screen->errorLabel()->isVisible());
  EXPECT_EQ(screen->errorLabel()->text(),
            errorText(screen, std::make_exception_ptr(TdException(500, "NETWORK_ERROR", "getContacts"))));
  EXPECT_FALSE(screen->list()->isVisible());
  f.useContacts({person(99, "Ann", "")});
  test::StandInAccounts::apply(*f.w.account, si::updateConnectionState("connectionStateConnecting"));
  f.w.settle();
  EXPECT_TRUE(screen->errorLabel()->isVisible()) << "not ready yet";
  test::StandInAccounts::apply(*f.w.account, si::updateConnectionState("connectionStateReady"));
  f.w.settle();
  EXPECT_TRUE(screen->list()->isVisible());
  EXPECT_EQ(idsOf(screen->shownUsers()), Ids{99});
}

// A failed load says so in words with a retry, in the new group's member picker as in the
// plain list: the tap asks again and the list comes; a second failure shows its words again.
TEST(ContactsScreen, AFailedLoadOffersARetryThatLoadsAgain) {
  for (const Mode mode : {Mode::NewGroup, Mode::Plain}) {
    ContactsWindow f;
    f.w.td.standIn().on("getContacts").fail(500, "NETWORK_ERROR").once();
    ContactsScreen* screen = f.push(mode);
    ASSERT_TRUE(screen->errorLabel()->isVisible());
    EXPECT_EQ(screen->errorLabel()->text(),
              errorText(screen, std::make_exception_ptr(TdException(500, "NETWORK_ERROR", "getContacts"))));
    ASSERT_NE(screen->retryButton(), nullptr);
    ASSERT_TRUE(screen->retryButton()->isVisible());
    EXPECT_EQ(screen->retryButton()->text(), f.text("retry"));

    f.w.td.standIn().on("getContacts").fail(400, "Bad Request").once();
    QTest::mouseClick(screen->retryButton(), Qt::LeftButton);
    f.w.settle();
    EXPECT_EQ(f.count("getContacts"), 1u);
    EXPECT_TRUE(screen->retryButton()->isVisible()) << "failed again: the words and the retry stay";

    f.useContacts({person(99, "Ann", "")});
    QTest::mouseClick(screen->retryButton(), Qt::LeftButton);
    f.w.settle();
    EXPECT_EQ(f.count("getContacts"), 2u);
    EXPECT_TRUE(screen->list()->isVisible());
    EXPECT_FALSE(screen->retryButton()->isVisible());
    EXPECT_EQ(idsOf(screen->shownUsers()), Ids{99});
  }
}

// The compose mode's shortcuts replace the page by the members choice or the channel form.
TEST(ContactsScreen, ComposeShortcutsReplaceThePage) {
  for (const char* key : {"new_group", "new_channel"}) {
    SCOPED_TRACE(key);
    ContactsWindow f;
    f.useContacts({person(97, "Ann", "")});
    ContactsScreen* screen = f.push(Mode::Compose);
    SettingsRow* row = screen->shortcutRow(QString::fromLatin1(key));
    ASSERT_NE(row, nullptr);
    row->click();
    f.w.settle();
    EXPECT_EQ(f.w.navigator->depth(), 1) << "replaced, not stacked";
    if (std::string(key) == "new_group") {
      auto* members = dynamic_cast<ContactsScreen*>(f.w.navigator->top());
      ASSERT_NE(members, nullptr);
      EXPECT_EQ(members->mode(), Mode::NewGroup);
    } else {
      EXPECT_NE(dynamic_cast<NewChannelScreen*>(f.w.navigator->top()), nullptr);
    }
  }
}

// Every mode is a destination; the narrow home's tab leaves room for the floating bar.
TEST(ContactsScreen, TheModesAreDestinations) {
  ContactsWindow f;
  f.useContacts({});
  DestinationTable table;
  addNewChatDestinations(table);
  addContactsDestinations(table);
  ProviderContainer& container = *f.w.container;
  QWidget* from = f.home;
  const struct {
    QString name;
    std::function<QWidget*()> make;
    Mode mode;
  } cases[] = {
      {routes::home::ContactsTab::kName,
       [&] { return table.makePage(container, from, routes::home::ContactsTab{}); }, Mode::Plain},
      {routes::home::NewMessage::kName,
       [&] { return table.makePage(container, from, routes::home::NewMessage{}); }, Mode::Compose},
      {routes::contacts::List::kName, [&] { return table.makePage(container, from, routes::contacts::List{}); },
       Mode::Plain},
      {routes::contacts::NewGroup::kName,
       [&] { return table.makePage(container, from, routes::contacts::NewGroup{}); }, Mode::NewGroup},
      {routes::contacts::PickOne::kName,
       [&] { return table.makePage(container, from, routes::contacts::PickOne{}); }, Mode::PickOne},
      {routes::contacts::PickMany::kName,
       [&] { return table.makePage(container, from, routes::contacts::PickMany{}); }, Mode::PickMany}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    std::unique_ptr<QWidget> page(c.make());
    auto* screen = dynamic_cast<ContactsScreen*>(page.get());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->mode(), c.mode);
  }
}

// ---- address-book sync ----

struct SyncCase {
  std::vector<AddressBookEntry> entries;
  Json contacts;
};

Json imported(const char* phone, const char* first, const char* last) {
  return {{"phone_number", phone},
          {"first_name", first},
          {"last_name", last},
          {"note", nullptr},
          {"@type", "importedContact"}};
}

// One contact per number, numbers as stored, names from the structured name, else the display
// name; an empty book clears the import. Each sync ends with "contacts_synced" and a reload.
TEST(ContactsSync, EveryNumberIsImportedAsStored) {
  const SyncCase cases[] = {
      {{}, Json::array()},
      {{{QStringLiteral("Oyim"), {}, {}, {QStringLiteral("+998 90 000 11 22")}}},
       Json::array({imported("+998 90 000 11 22", "Oyim", "")})},
      {{{QStringLiteral("Dr. Lee"), {}, QStringLiteral("Lee"), {QStringLiteral("555-0100")}}},
       Json::array({imported("555-0100", "", "Lee")})},
      {{{QStringLiteral("Ann K"),
         QStringLiteral("Ann"),
         QStringLiteral("Karimova"),
         {QStringLiteral("+998 (90) 123-45-67"), QStringLiteral("71 200 00 00"), QStringLiteral("*100#")}},
        {QStringLiteral("No numbers"), QStringLiteral("No"), {}, {}}},
       Json::array({imported("+998 (90) 123-45-67", "Ann", "Karimova"), imported("71 200 00 00", "Ann", "Karimova"),
                    imported("*100#", "Ann", "Karimova")})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.contacts.dump());
    ContactsWindow f;
    f.useContacts({person(101, "Ann", "")});
    f.book->entries = c.entries;
    f.w.td.standIn()
        .on("changeImportedContacts")
        .answer({{"@type", "importedContacts"}, {"user_ids", Json::array()}, {"importer_count", Json::array()}});
    ContactsScreen* screen = f.push(Mode::Plain);
    screen->shortcutRow(QStringLiteral("sync_contacts"))->click();
    f.w.settle();
    const auto sent = f.sent({"changeImportedContacts"});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["contacts"], c.contacts);
    EXPECT_EQ(f.snacks->currentText(), f.text("contacts_synced"));
    EXPECT_EQ(f.count("getContacts"), 1u) << "the contacts load again";
    EXPECT_FALSE(screen->syncing());
  }
}

// Without access, and when asking or reading fails (the Linux default fails to ask), nothing
// is sent, the row is usable again and the person reads why; nothing is reported as unhandled.
TEST(ContactsSync, NoAccessOrAFailingAddressBookSendsNothing) {
  const struct {
    std::variant<AddressBookAccess, std::string> access;
    std::variant<std::vector<AddressBookEntry>, std::string> entries;
    const char* toast;
  } cases[] = {
      {AddressBookAccess::Denied, std::vector<AddressBookEntry>{}, "contacts_permission"},
      {AddressBookAccess::PermanentlyDenied, std::vector<AddressBookEntry>{}, "contacts_permission"},
      {AddressBookAccess::Restricted, std::vector<AddressBookEntry>{}, "contacts_permission"},
      {AddressBookAccess::NotDetermined, std::vector<AddressBookEntry>{}, "contacts_permission"},
      {std::string("no address book"), std::vector<AddressBookEntry>{}, "err_GENERIC"},
      {AddressBookAccess::Granted, std::string("database locked"), "err_GENERIC"},
      {AddressBookAccess::Limited, std::string("database locked"), "err_GENERIC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.toast);
    ContactsWindow f;
    f.useContacts({});
    f.book->access = c.access;
    f.book->entries = c.entries;
    test::LogCapture log;
    ContactsScreen* screen = f.push(Mode::Plain);
    screen->shortcutRow(QStringLiteral("sync_contacts"))->click();
    f.w.settle();
    EXPECT_EQ(f.snacks->currentText(), f.text(c.toast));
    EXPECT_EQ(f.count("changeImportedContacts"), 0u);
    EXPECT_FALSE(screen->syncing());
    EXPECT_FALSE(log.contains("unhandled")) << (log.lines.empty() ? "" : log.lines.back());
    screen->shortcutRow(QStringLiteral("sync_contacts"))->click();
    f.w.settle();
    EXPECT_EQ(f.book->accessAsked, 2) << "the row works again";
  }
}

// The Linux default itself: its access request fails.
TEST(ContactsSync, TheDesktopAddressBookFailsToAsk) {
  DesktopAddressBook book;
  EXPECT_THROW(test::awaitTask(book.requestAccess()), AddressBookUnavailable);
}

TEST(ContactsSync, AFailingImportShowsTheErrorAndReloadsNothing) {
  ContactsWindow f;
  f.useContacts({});
  f.book->entries = std::vector<AddressBookEntry>{{QStringLiteral("A"), {}, {}, {QStringLiteral("1")}}};
  f.w.td.standIn().on("changeImportedContacts").fail(400, "CONTACTS_TOO_MUCH");
  ContactsScreen* screen = f.push(Mode::Plain);
  screen->shortcutRow(QStringLiteral("sync_contacts"))->click();
  f.w.settle();
  EXPECT_EQ(f.count("changeImportedContacts"), 1u);
  EXPECT_FALSE(f.snacks->currentText().isEmpty());
  EXPECT_NE(f.snacks->currentText(), f.text("contacts_synced"));
  EXPECT_EQ(f.count("getContacts"), 0u);
  EXPECT_FALSE(screen->syncing());
}

// Where the desktop has no address book, the sync says so and offers a vCard file instead: its
// numbers are added with importContacts (never replacing the earlier import), and the toast
// tells how many went in, how many are on Telegram and how many cards were skipped.
TEST(ContactsSync, WithoutAnAddressBookAVCardFileIsOffered) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("contacts.vcf"));
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Karimova;Ann;;;\r\nFN:Ann Karimova\r\nTEL;TYPE=CELL:+998 90 1\r\n"
        " 23 45 67\r\nTEL:71 200 00 00\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Old\r\nTEL:9\r\nEND:VCARD\r\n");
  }
  for (const bool agree : {false, true}) {
    SCOPED_TRACE(agree ? "a file chosen" : "declined");
    ContactsWindow f;
    f.useContacts({person(101, "Ann", "")});
    f.book->unavailable = true;
    int picked = 0;
    f.w.scope->services().handoff.pickFiles = [&]() -> QCoro::Task<std::optional<QStringList>> {
      ++picked;
      co_return QStringList{path};
    };
    f.w.td.standIn()
        .on("importContacts")
        .answer({{"@type", "importedContacts"}, {"user_ids", {101, 0}}, {"importer_count", {0, 0}}});
    ContactsScreen* screen = f.push(Mode::Plain);
    screen->shortcutRow(QStringLiteral("sync_contacts"))->click();
    f.w.settle();
    QWidget* dialog = f.w.navigator->top();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->findChild<QLabel*>(QStringLiteral("title")), nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("title"))->text(), f.text("contacts_no_address_book"));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("body"))->text(), f.text("contacts_vcard_offer"));
    EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("confirm"))->text(), f.text("contacts_vcard_choose"));
    if (agree) {
      dialog->findChild<QPushButton*>(QStringLiteral("confirm"))->click();
    } else {
      Navigator::close(dialog, false);
    }
    f.w.settle();
    EXPECT_EQ(f.count("changeImportedContacts"), 0u);
    if (!agree) {
      EXPECT_EQ(picked, 0);
      EXPECT_EQ(f.count("importContacts"), 0u);
      EXPECT_TRUE(f.snacks->currentText().isEmpty());
      continue;
    }
    const auto sent = f.sent({"importContacts"});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["contacts"], Json::array({imported("+998 90 123 45 67", "Ann", "Karimova"),
                                                imported("71 200 00 00", "Ann", "Karimova")}));
    const Strings& strings = f.w.scope->strings();
    EXPECT_EQ(f.snacks->currentText(),
              strings.t(u"contacts_vcard_imported",
                        {{QStringLiteral("n"), QStringLiteral("2")}, {QStringLiteral("found"), QStringLiteral("1")}}) +
                  u'\n' + strings.t(u"contacts_vcard_skipped", {{QStringLiteral("n"), QStringLiteral("1")}}));
    EXPECT_EQ(f.count("getContacts"), 1u) << "the contacts load again";
    EXPECT_FALSE(screen->syncing());
    screen->shortcutRow(QStringLiteral("sync_contacts"))->click();
    f.w.settle();
    EXPECT_EQ(f.book->accessAsked, 2) << "the row works again";
  }
}

// While a sync runs the row shows its spinner and a second tap starts nothing; a page closed
// while the book is read sends nothing.
TEST(ContactsSync, OneSyncAtATimeAndNoneAfterThePageClosed) {
  ContactsWindow f;
  f.useContacts({});
  f.book->holdReading = true;
  f.w.td.standIn()
      .on("changeImportedContacts")
      .answer({{"@type", "importedContacts"}, {"user_ids", Json::array()}, {"importer_count", Json::array()}});
  ContactsScreen* screen = f.push(Mode::Plain);
  SettingsRow* row = screen->shortcutRow(QStringLiteral("sync_contacts"));
  row->click();
  f.w.settle();
  EXPECT_TRUE(screen->syncing());
  auto* spinner = row->findChild<QWidget*>(QStringLiteral("sync_spinner"));
  ASSERT_NE(spinner, nullptr);
  EXPECT_TRUE(spinner->isVisible());
  row->click();
  f.w.settle();
  EXPECT_EQ(f.book->accessAsked, 1);
  f.book->readingGate.complete();
  f.w.settle();
  EXPECT_EQ(f.count("changeImportedContacts"), 1u);
  EXPECT_FALSE(spinner->isVisible());

  ContactsWindow g;
  g.useContacts({});
  g.book->holdReading = true;
  ContactsScreen* other = g.push(Mode::Plain);
  other->shortcutRow(QStringLiteral("sync_contacts"))->click();
  g.w.settle();
  g.w.navigator->popToHome();
  g.w.settle();
  g.book->readingGate.complete();
  g.w.settle();
  EXPECT_EQ(g.count("changeImportedContacts"), 0u);
}

// ---- add by phone ----

struct AddWindow : ContactsWindow {
  ContactsScreen* screen = nullptr;
  AddWindow() {
    useContacts({person(111, "Ann", "")});
    screen = push(Mode::Plain);
  }
  QWidget* dialog() const { return w.navigator->topIsModal() ? w.navigator->top() : nullptr; }
  void open() {
    screen->shortcutRow(QStringLiteral("add_contact_by_phone"))->click();
    w.settle();
  }
  void fill(const char* first, const char* last, const char* phone) {
    QWidget* card = dialog();
    ASSERT_NE(card, nullptr);
    card->findChild<QLineEdit*>(QStringLiteral("first_name"))->setText(QString::fromUtf8(first));
    card->findChild<QLineEdit*>(QStringLiteral("last_name"))->setText(QString::fromUtf8(last));
    card->findChild<QLineEdit*>(QStringLiteral("phone_number"))->setText(QString::fromUtf8(phone));
  }
  void press(const char* button) {
    dialog()->findChild<QPushButton*>(QString::fromLatin1(button))->click();
    w.settle();
  }
};

// Names are trimmed, the number keeps its digits only; fewer than 7 digits or no first name
// is refused before anything is sent.
TEST(AddByPhone, TheFormIsCheckedThenSentAsDigits) {
  const struct {
    const char* first;
    const char* last;
    const char* phone;
    Json sent;  // null: "contact_invalid" and nothing sent
  } cases[] = {
      {"Ann", "", "12-34-56", nullptr},
      {"   ", "Lee", "1234567", nullptr},
      {"", "", "+998 90 123-45-67", nullptr},
      {" Ann ", "  Lee ", "+998 90 123-45-67", imported("998901234567", "Ann", "Lee")},
      {"Ann", "", "(123) 4567", imported("1234567", "Ann", "")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.phone);
    AddWindow f;
    f.w.td.standIn()
        .on("importContacts")
        .answer({{"@type", "importedContacts"}, {"user_ids", {0}}, {"importer_count", {0}}});
    f.open();
    f.fill(c.first, c.last, c.phone);
    f.press("add");
    const auto sent = f.sent({"importContacts"});
    if (c.sent.is_null()) {
      EXPECT_TRUE(sent.empty());
      EXPECT_EQ(f.snacks->currentText(), f.text("contact_invalid"));
    } else {
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0]["contacts"], Json::array({c.sent}));
    }
  }
}

// A number without an account is said so; one with an account reloads the contacts and opens
// the chat, closing the contacts page.
TEST(AddByPhone, TheAnswerDecidesWhatOpens) {
  {
    AddWindow f;
    f.w.td.standIn()
        .on("importContacts")
        .answer({{"@type", "importedContacts"}, {"user_ids", {0}}, {"importer_count", {0}}});
    f.open();
    f.fill("Ann", "", "+998 90 123-45-67");
    f.press("add");
    EXPECT_EQ(f.snacks->currentText(), f.text("contact_not_on_telegram"));
    EXPECT_EQ(f.count("createPrivateChat"), 0u);
  }
  AddWindow f;
  f.w.td.standIn()
      .on("importContacts")
      .answer({{"@type", "importedContacts"}, {"user_ids", {111}}, {"importer_count", {3}}});
  f.w.td.standIn()
      .on("createPrivateChat")
      .answer(si::chat({.id = 111, .type = si::chatTypePrivate(111), .title = "Ann"}));
  f.open();
  f.fill("Ann", "", "998901234567");
  f.press("add");
  EXPECT_EQ(f.count("getContacts"), 1u);
  const auto opened = f.sent({"createPrivateChat"});
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0]["user_id"], 111);
  EXPECT_EQ(f.w.navigator->depth(), 1);
  EXPECT_EQ(f.topName(), QStringLiteral("chat_111_null"));
}

TEST(AddByPhone, CancelOrDismissDoesNothing) {
  for (bool dismiss : {false, true}) {
    SCOPED_TRACE(dismiss);
    AddWindow f;
    f.open();
    ASSERT_NE(f.dialog(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), f.dialog()->findChild<QLineEdit*>(QStringLiteral("first_name")));
    f.fill("Ann", "", "998901234567");
    if (dismiss) {
      EXPECT_TRUE(f.w.navigator->maybePop());
      f.w.settle();
    } else {
      f.press("cancel");
    }
    EXPECT_EQ(f.dialog(), nullptr);
    EXPECT_EQ(f.count("importContacts"), 0u);
    EXPECT_TRUE(f.snacks->currentText().isEmpty());
  }
}

// ---- invite ----

// The link: the user's public link, else the download link TDLib gives, else the web site's
// download page, whatever the request's failure.
TEST(Invite, TheLinkFallsBackStepByStep) {
  const struct {
    const char* username;
    int download;  // 0: answered, 1: a TDLib error, 2: the account's client gone
    QString link;
  } cases[] = {
      {"ann_k", 0, QStringLiteral("https://") + publicLinkHost() + QStringLiteral("/ann_k")},
      {"", 0, QStringLiteral("https://example.org/get")},
      {"", 1, QStringLiteral("https://") + webSiteHost() + QStringLiteral("/dl")},
      {"", 2, QStringLiteral("https://") + webSiteHost() + QStringLiteral("/dl")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link.toStdString());
    ContactsWindow f;
    f.useContacts({});
    Json me = f.w.home.script().me;
    if (*c.username != 0) {
      me["usernames"] = {{"@type", "usernames"},
                         {"active_usernames", {c.username, "second"}},
                         {"disabled_usernames", Json::array()},
                         {"editable_username", c.username},
                         {"collectible_usernames", Json::array()}};
    } else {
      me["usernames"] = nullptr;
    }
    test::StandInAccounts::apply(*f.w.account, si::updateUser(me));
    if (c.download == 0) {
      f.w.td.standIn()
          .on("getApplicationDownloadLink")
          .answer({{"@type", "httpUrl"}, {"url", "https://example.org/get"}});
    } else if (c.download == 1) {
      f.w.td.standIn().on("getApplicationDownloadLink").fail(400, "LINK_UNAVAILABLE");
    } else {
      // An answer of another class fails the request with the account's own state error.
      f.w.td.standIn().on("getApplicationDownloadLink").answer(si::ok());
    }
    ContactsScreen* screen = f.push(Mode::Plain);
    screen->shortcutRow(QStringLiteral("invite_friends"))->click();
    f.w.settle();
    ASSERT_EQ(f.share.texts.size(), 1);
    EXPECT_EQ(f.share.texts[0], stringsOf(screen).t(u"invite_text", {{QStringLiteral("link"), c.link}}));
    EXPECT_EQ(f.count("getApplicationDownloadLink"), *c.username != 0 ? 0u : 1u);
  }
}

// ---- pictures ----

// The pages for a person to look at ($NORVEL_PNG_DIR, else contacts_pictures in the working
// folder): the narrow home's tab with birthdays, compose, new group with ticks, the picker,
// searching and empty, the add dialog and the sync row's spinner, the toasts; in each language,
// brightness and width. A long name is cut on one line; the "+" sits on the phone field's
// middle line, in its font.
TEST(ContactsPictures, EveryModeInEachLanguageBrightnessAndWidth) {
  const QByteArray given = qgetenv("NORVEL_PNG_DIR");
  const QString dir = given.isEmpty() ? QDir::current().absoluteFilePath(QStringLiteral("contacts_pictures"))
                                      : QString::fromUtf8(given);
  qputenv("NORVEL_PNG_DIR", dir.toUtf8());
  for (const char* language : {"uz", "ru", "en"}) {
    for (const QSize size : {QSize(480, 800), QSize(1280, 800)}) {
      for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        ContactsWindow f;
        f.w.resize(size);
        const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
        f.w.scope->setTheme(theme);
        f.w.scope->setStrings(Strings(QString::fromLatin1(language)));
        applyTheme(theme, f.w.window.get());
        const QString tag = QStringLiteral("%1_%2_%3")
                                .arg(QString::fromLatin1(language),
                                     brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                     size.width() >= 840 ? QStringLiteral("wide") : QStringLiteral("narrow"));
        SCOPED_TRACE(tag.toStdString());
        std::vector<Json> people;
        for (const Json& user : f.w.home.script().users) {
          if (user.value("is_contact", false) && people.size() < 14) people.push_back(user);
        }
        Json longName = people.at(1);
        longName["first_name"] = "Muhammadyusuf Abdurahmonov-Karimberdiyev";
        longName["last_name"] = "Toshkentlik Samarqandiy Farg'oniy";
        people[1] = longName;
        people[0]["status"] = online(kNow + 3600);
        f.useContacts(people);
        f.w.td.standIn()
            .on("searchContacts")
            .answer({{"@type", "users"}, {"total_count", 0}, {"user_ids", Json::array()}});

        // The tab: the navigator's first page, room for the floating bar below.
        auto* tab = new ContactsScreen(*f.w.container, Mode::Plain, f.home, 92);
        f.w.navigator->setHome(tab);
        f.w.settle();
        renderPng(f.w.window.get(), size, QStringLiteral("contacts_tab_%1").arg(tag));
        EXPECT_FALSE(static_cast<BrandTabBar*>(tab->topBar())->backShown());
        f.type(tab, QStringLiteral("a"));
        renderPng(f.w.window.get(), size, QStringLiteral("contacts_searching_%1").arg(tag));
        f.type(tab, QStringLiteral("zzzq"));
        renderPng(f.w.window.get(), size, QStringLiteral("contacts_nothing_found_%1").arg(tag));
        f.type(tab, QString());
        f.book->holdReading = true;
        tab->shortcutRow(QStringLiteral("sync_contacts"))->click();
        f.w.settle();
        renderPng(f.w.window.get(), size, QStringLiteral("contacts_syncing_%1").arg(tag));
        f.book->readingGate.complete();
        f.w.settle();

        spawn(ContactsWindow::pushed(f.w.navigator, new ContactsScreen(*f.w.container, Mode::Plain, tab), nullptr),
              "pushed contacts");
        f.w.settle();
        renderPng(f.w.window.get(), size, QStringLiteral("contacts_pushed_%1").arg(tag));
        f.w.navigator->popToHome();
        f.w.settle();

        auto* compose = f.push(Mode::Compose);
        renderPng(f.w.window.get(), size, QStringLiteral("contacts_compose_%1").arg(tag));
        const ContactsEntry& longRow =
            compose->model()->rowAt(compose->model()->rowOf(longName.value("id", std::int64_t{0})));
        EXPECT_TRUE(longRow.user != nullptr);
        f.w.navigator->popToHome();
        f.w.settle();

        auto* group = f.push(Mode::NewGroup);
        f.clickUser(group, people[2].value("id", std::int64_t{0}));
        f.clickUser(group, people[0].value("id", std::int64_t{0}));
        renderPng(f.w.window.get(), size, QStringLiteral("contacts_new_group_%1").arg(tag));
        f.w.navigator->popToHome();
        f.w.settle();

        auto* many = f.push(Mode::PickMany);
        renderPng(f.w.window.get(), size, QStringLiteral("contacts_pick_many_%1").arg(tag));
        f.clickUser(many, people[3].value("id", std::int64_t{0}));
        renderPng(f.w.window.get(), size, QStringLiteral("contacts_pick_many_chosen_%1").arg(tag));
        f.w.navigator->popToHome();
        f.w.settle();

        f.useContacts({});
        auto* empty = f.push(Mode::Compose);
        renderPng(f.w.window.get(), size, QStringLiteral("contacts_empty_%1").arg(tag));
        (void)empty;
        f.w.navigator->popToHome();
        f.w.settle();

        // The add dialog, then its refusal and the other toasts.
        tab->shortcutRow(QStringLiteral("add_contact_by_phone"))->click();
        f.w.settle();
        QWidget* card = f.w.navigator->top();
        ASSERT_TRUE(f.w.navigator->topIsModal());
        auto* phone = card->findChild<QLineEdit*>(QStringLiteral("phone_number"));
        ASSERT_NE(phone, nullptr);
        phone->setText(QStringLiteral("998 90 123 45 67"));
        f.w.settle();
        renderPng(f.w.window.get(), size, QStringLiteral("contacts_add_dialog_%1").arg(tag));
        auto* plus = phone->findChild<QLabel*>(QStringLiteral("prefix"));
        ASSERT_NE(plus, nullptr);
        EXPECT_EQ(plus->font(), phone->font());
        EXPECT_NEAR(plus->geometry().center().y(), phone->rect().center().y(), 1) << "one middle line, so one baseline";
        EXPECT_GE(phone->textMargins().left(), plus->width());
        card->findChild<QPushButton*>(QStringLiteral("add"))->click();
        f.w.settle();
        renderPng(f.w.window.get(), size, QStringLiteral("contacts_toast_invalid_%1").arg(tag));
        EXPECT_EQ(f.snacks->currentText(), f.text("contact_invalid"));
        f.book->access = AddressBookAccess::Denied;
        tab->shortcutRow(QStringLiteral("sync_contacts"))->click();
        f.w.settle();
        renderPng(f.w.window.get(), size, QStringLiteral("contacts_toast_permission_%1").arg(tag));
        f.w.scope->services().handoff.share = nullptr;  // the desktop's: the clipboard and "copied"
        f.w.td.standIn()
            .on("getApplicationDownloadLink")
            .answer({{"@type", "httpUrl"}, {"url", "https://example.org/get"}});
        tab->shortcutRow(QStringLiteral("invite_friends"))->click();
        f.w.settle();
        renderPng(f.w.window.get(), size, QStringLiteral("contacts_toast_copied_%1").arg(tag));
        EXPECT_EQ(f.snacks->currentText(), f.text("copied"));
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
