#include "app/features/stories/chat_stories_screen.h"
#include "app/features/stories/story_grid.h"
#include "app/routes/profile.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/picture_cache.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/widget_search.h"
#include "fixtures/story_pages.h"
#include "stories_window.h"
#include "support/render_png.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QListView>
#include <QTabBar>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

namespace si = stand_in;
using si::Json;
using Window = StoriesWindow;
using Story = fixtures::StoryFixture;
using Tab = ChatStoriesScreen::Tab;

constexpr std::int64_t kChat = Window::kMe;

// A story of the user's own page: `posted` says whether it is on the page; the other rights as
// TDLib gives them to the poster.
Json ownStory(const Window& w, std::int32_t id, bool posted = true) {
  // The content is taken from story 41 of the fixture, which therefore has to exist there: its
  // pointer is dereferenced at once.
  const Json* sample = w.stories->story(Window::kMe, 41);
  // The third argument falls as the id grows, so each story of a test gets its own value: id 9
  // gives 1'699'999'991.
  Json story = Story::story(kChat, id, 1'700'000'000 - id, (*sample)["content"], true);
  story["is_posted_to_chat_page"] = posted;
  return story;
}

Json storiesOf(std::vector<Json> stories, std::vector<std::int64_t> pinned = {}) {
  // The count is read before the vector is moved into the JSON, as its size can't be relied on
  // afterwards. It equals the number of stories given, so the answer describes a complete list.
  const auto count = static_cast<std::int32_t>(stories.size());
  return Json{
      {"@type", "stories"}, {"total_count", count}, {"stories", std::move(stories)}, {"pinned_story_ids", pinned}};
}

Json albumOf(std::int64_t id, const std::string& name) {
  return Json{{"@type", "storyAlbum"}, {"id", id}, {"name", name}, {"photo_icon", nullptr}, {"video_icon", nullptr}};
}

Json albumsOf(const std::vector<std::pair<std::int64_t, std::string>>& albums) {
  Json list = Json::array();
  for (const auto& [id, name] : albums) {
    list.push_back(albumOf(id, name));
  }
  return Json{{"@type", "storyAlbums"}, {"albums", std::move(list)}};
}

// Each default is a valid answer with nothing in it, so a test names only the lists it cares
// about.
struct Lists {
  Json posted = storiesOf({});
  Json archived = storiesOf({});
  Json albums = albumsOf({});
};

// Sets the answers for the loads and for the changes. A test that needs a failure or a held
// request adds its rule after this call; with once() that rule takes one request and the answers
// from here serve the following ones.
void script(Window& w, const Lists& lists) {
  w.standIn().on("getChatPostedToChatPageStories").answer(lists.posted);
  w.standIn().on("getChatArchivedStories").answer(lists.archived);
  w.standIn().on("getChatStoryAlbums").answer(lists.albums);
  for (const char* ok :
       {"setChatPinnedStories", "toggleStoryIsPostedToChatPage", "deleteStoryAlbum", "reorderStoryAlbums"}) {
    w.standIn().on(ok).answer(si::ok());
  }
  // The album changes answer the album as it is now.
  for (const char* album : {"addStoryAlbumStories", "createStoryAlbum", "setStoryAlbumName", "reorderStoryAlbumStories",
                            "removeStoryAlbumStories"}) {
    // The answer is album 4 whichever album was changed, so tests look at the request's album id
    // and not at this reply.
    w.standIn().on(album).answer(albumOf(4, "Travel"));
  }
}

// Returns after the window has settled, so the first loads have been answered unless a test holds
// or fails them. The chat is the signed-in account's own; canManage decides between the owner's
// and the visitor's view.
ChatStoriesScreen* open(Window& w, bool canManage) {
  auto* screen = new ChatStoriesScreen(*w.container, kChat, canManage);
  spawn(w.navigator->push(screen), "chat stories");
  w.settle();
  return screen;
}

// Flattens the grid's groups in model order, so a comparison covers the order of the stories and
// not only which ones are there.
std::vector<std::int32_t> gridIds(const StoryTabPage* page) {
  std::vector<std::int32_t> ids;
  for (const auto& group : page->grid()->model()->groups()) {
    for (const auto& story : group.stories) ids.push_back(static_cast<std::int32_t>(story->id));
  }
  return ids;
}

// Rows are found by object name: "storyTabMenu:pin" gives "pin" for the sheet "storyTabMenu". The
// colon keeps out a widget named like the sheet itself, such as the "albumMenu" button. Rows of a
// sheet that has closed may still exist as objects, hence the check that they are shown.
std::vector<QString> menuRows(const Window& w, const QString& sheet) {
  std::vector<QString> rows;
  for (QWidget* widget : w.window->findChildren<QWidget*>()) {
    const QString name = widget->objectName();
    if (name.startsWith(sheet + QLatin1Char(':')) && isStillShown(widget)) rows.push_back(name.mid(sheet.size() + 1));
  }
  return rows;
}

// Long-presses the first story of a tab.
void pressFirst(Window& w, ChatStoriesScreen* screen, Tab tab) {
  screen->showTab(tab);
  w.settle();
  // Asks the grid for the menu of group 0, story 0 directly, without a simulated press, so the tab
  // needs at least one story for a menu to come up.
  screen->page(tab)->grid()->menu(0, 0);
  w.settle();
}

// Goes through the profile's route instead of open(), to check that chat and managing right reach
// the screen. The archive is requested only with that right.
TEST(ChatStories, TheProfilesRowOpensTheScreen) {
  for (const bool manage : {false, true}) {
    Window w({.pushStories = false});
    script(w, {});
    spawn(norvel::open(w.navigator->home(), routes::profile::Stories{.chat = ChatId(Window::kAnn), .mayManage = manage}),
          "profile stories");
    w.settle();
    auto* screen = dynamic_cast<ChatStoriesScreen*>(w.navigator->top());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->chatId(), Window::kAnn);
    EXPECT_EQ(screen->canManage(), manage);
    ASSERT_EQ(w.requests("getChatPostedToChatPageStories").size(), 1u);
    EXPECT_EQ(w.requests("getChatPostedToChatPageStories")[0]["chat_id"], Window::kAnn);
    EXPECT_EQ(w.requests("getChatPostedToChatPageStories")[0]["limit"], 100);
    EXPECT_EQ(w.sent("getChatArchivedStories"), manage ? 1 : 0);
  }
}

TEST(ChatStories, AVisitorSeesPostedAndAlbumsOnly) {
  Window w({.pushStories = false});
  // Story 5 is pinned but second in the answer, and the grid is expected to keep the order 9, 5:
  // pins are marked, not sorted to the front on this side.
  script(w, {.posted = storiesOf({ownStory(w, 9), ownStory(w, 5)}, {5}),
             .albums = albumsOf({{1, "Travel"}, {2, "Food"}})});
  ChatStoriesScreen* screen = open(w, false);
  ASSERT_EQ(screen->tabs()->count(), 2);
  EXPECT_EQ(screen->tabs()->tabText(0), stringsOf(screen).t(u"stories_posted"));
  EXPECT_EQ(screen->tabs()->tabText(1), stringsOf(screen).t(u"story_albums"));
  EXPECT_EQ(w.sent("getChatArchivedStories"), 0);
  EXPECT_FALSE(screen->reorderButton()->isVisible()) << "two albums, but no managing";
  EXPECT_EQ(screen->albumsPage()->findChildren<QToolButton*>(QStringLiteral("albumMenu")).size(), 0);
  EXPECT_EQ(gridIds(screen->page(Tab::Posted)), (std::vector<std::int32_t>{9, 5}));
  EXPECT_EQ(screen->page(Tab::Posted)->grid()->pinned(), (std::set<std::int32_t>{5}));
  // The depth is taken before the press, since an opened sheet would add one to the navigator, as
  // the owner's menu test shows.
  const int depth = w.navigator->depth();
  pressFirst(w, screen, Tab::Posted);
  EXPECT_EQ(w.navigator->depth(), depth) << "a long press opens nothing";
  EXPECT_TRUE(menuRows(w, QStringLiteral("storyTabMenu")).empty());
}

TEST(ChatStories, TheReorderButtonNeedsTwoAlbums) {
  for (const int albums : {0, 1, 2}) {
    Window w({.pushStories = false});
    std::vector<std::pair<std::int64_t, std::string>> list;
    // Album ids start at 1, so the rounds have no album, album 1, and albums 1 and 2.
    for (int i = 0; i < albums; ++i) list.emplace_back(i + 1, "Album " + std::to_string(i + 1));
    script(w, {.albums = albumsOf(list)});
    ChatStoriesScreen* screen = open(w, true);
    EXPECT_EQ(screen->tabs()->count(), 3);
    EXPECT_EQ(w.sent("getChatArchivedStories"), 1);
    screen->showTab(Tab::Albums);
    w.settle();
    // One album can't be reordered, so the button appears from two on, while each album has its
    // menu button from the first.
    EXPECT_EQ(screen->reorderButton()->isVisible(), albums >= 2) << albums;
    EXPECT_EQ(screen->albumsPage()->findChildren<QToolButton*>(QStringLiteral("albumMenu")).size(),
              static_cast<qsizetype>(albums));
    EXPECT_EQ(screen->albumsPage()->findChild<QLabel*>(QStringLiteral("albumsEmpty"))->isVisible(), albums == 0);
  }
}

// TDLib takes the whole list of pinned stories at once, so a change has to send the others again.
// Pinning 9 over 5 and 3 sends 9, 5, 3; unpinning 5 from 9, 5, 3 sends 9, 3. Sending only the
// pressed story would unpin the rest.
TEST(ChatStories, PinningBuildsOnThePostedTabsPins) {
  struct Case {
    const char* name;
    Tab tab;
    std::vector<std::int64_t> postedPins;
    std::int32_t story;
    bool postedFailsFirst;
    std::vector<std::int64_t> sent;
  };
  for (const Case& c : std::vector<Case>{
           {"pin in the posted tab", Tab::Posted, {5, 3}, 9, false, {9, 5, 3}},
           {"unpin keeps the others' order", Tab::Posted, {9, 5, 3}, 5, false, {9, 3}},
           {"pin in the archive tab", Tab::Archive, {5, 3}, 9, false, {9, 5, 3}},
           {"pin in the archive before the posted list came", Tab::Archive, {5, 3}, 9, true, {9, 5, 3}}}) {
    Window w({.pushStories = false});
    std::vector<Json> posted;
    for (const std::int64_t id : c.postedPins) posted.push_back(ownStory(w, static_cast<std::int32_t>(id)));
    const Json story = ownStory(w, c.story);
    // The pressed story joins the posted list only when the posted tab is under test and the pins
    // don't already contain it; otherwise it would be listed twice.
    if (c.tab == Tab::Posted && std::find(c.postedPins.begin(), c.postedPins.end(), c.story) == c.postedPins.end()) {
      posted.insert(posted.begin(), story);
    }
    // TDLib names pinned stories only for the posted list.
    script(w, {.posted = storiesOf(posted, c.postedPins), .archived = storiesOf({story}, {})});
    // Only the load at opening fails, so the pins are still unknown when the archive's menu is
    // used. The expected 9, 5, 3 can then come only from asking for the posted list again before
    // pinning.
    if (c.postedFailsFirst) w.standIn().on("getChatPostedToChatPageStories").fail(500, "INTERNAL").once();
    ChatStoriesScreen* screen = open(w, true);
    ASSERT_EQ(screen->posted() == nullptr, c.postedFailsFirst) << c.name;
    screen->showTab(c.tab);
    w.settle();
    // The menu is addressed by group and position, so the story's place is looked up: in the unpin
    // case story 5 sits at position 1, behind 9.
    const auto& stories = screen->page(c.tab)->grid()->model()->groups()[0].stories;
    const auto at = std::find_if(stories.begin(), stories.end(), [&c](const StoryPtr& s) { return s->id == c.story; });
    ASSERT_NE(at, stories.end()) << c.name;
    screen->page(c.tab)->grid()->menu(0, static_cast<int>(at - stories.begin()));
    w.settle();
    ASSERT_TRUE(w.tap(QStringLiteral("storyTabMenu:pin"))) << c.name;
    const auto sent = w.requests("setChatPinnedStories");
    ASSERT_EQ(sent.size(), 1u) << c.name;
    EXPECT_EQ(sent[0]["story_ids"].get<std::vector<std::int64_t>>(), c.sent) << c.name;
    EXPECT_EQ(sent[0]["chat_id"], kChat);
    // One album request belongs to the opening and one to the reload after the change. The count
    // is 2 in the case with the failed posted list too.
    EXPECT_EQ(w.sent("getChatStoryAlbums"), 2) << c.name << ": reloaded";
  }
}

// Each case starts from a story with all rights and takes some away. Pinning depends on the story
// being on the page, while the other three rows follow their own rights.
TEST(ChatStories, TheStoryMenuOffersWhatTheStoryAllows) {
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    std::vector<QString> rows;
  };
  const std::vector<Case> cases = {
      {"everything", [](Json&) {}, {"pin", "profile", "album", "stats"}},
      {"not on the page", [](Json& s) { s["is_posted_to_chat_page"] = false; }, {"profile", "album", "stats"}},
      {"no right at all",
       [](Json& s) {
         s["is_posted_to_chat_page"] = false;
         s["can_toggle_is_posted_to_chat_page"] = false;
         s["can_be_added_to_album"] = false;
         s["can_get_statistics"] = false;
       },
       {}}};
  for (const Case& c : cases) {
    Window w({.pushStories = false});
    Json story = ownStory(w, 7);
    c.change(story);
    script(w, {.posted = storiesOf({story})});
    ChatStoriesScreen* screen = open(w, true);
    const int depth = w.navigator->depth();
    pressFirst(w, screen, Tab::Posted);
    EXPECT_EQ(w.navigator->depth(), depth + 1) << c.name << ": the sheet opens, even empty";
    auto rows = menuRows(w, QStringLiteral("storyTabMenu"));
    // Both sides are sorted because the rows are collected in object-tree order, so this test
    // fixes which rows there are and not how they are arranged.
    std::sort(rows.begin(), rows.end());
    auto expected = c.rows;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rows, expected) << c.name;
  }
}

TEST(ChatStories, ThePageToggleAndTheAlbumChoiceSendTheirRequests) {
  Window w({.pushStories = false});
  script(w, {.posted = storiesOf({ownStory(w, 7)}), .albums = albumsOf({{4, "Travel"}, {6, "Food"}})});
  ChatStoriesScreen* screen = open(w, true);
  pressFirst(w, screen, Tab::Posted);
  ASSERT_TRUE(w.tap(QStringLiteral("storyTabMenu:profile")));
  const auto toggled = w.requests("toggleStoryIsPostedToChatPage");
  ASSERT_EQ(toggled.size(), 1u);
  EXPECT_EQ(toggled[0]["is_posted_to_chat_page"], false);
  EXPECT_EQ(toggled[0]["story_id"], 7);

  // The scripted list still holds story 7 after it was taken off the page, so the same press works
  // for the next two changes.
  pressFirst(w, screen, Tab::Posted);
  ASSERT_TRUE(w.tap(QStringLiteral("storyTabMenu:album")));
  // Here the order matters: the row for a new album comes first, then the albums as TDLib listed
  // them.
  EXPECT_EQ(menuRows(w, QStringLiteral("albumChoice")), (std::vector<QString>{"new", "4", "6"}));
  ASSERT_TRUE(w.tap(QStringLiteral("albumChoice:6")));
  const auto added = w.requests("addStoryAlbumStories");
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0]["story_album_id"], 6);
  EXPECT_EQ(added[0]["story_ids"], Json::array({7}));

  pressFirst(w, screen, Tab::Posted);
  ASSERT_TRUE(w.tap(QStringLiteral("storyTabMenu:album")));
  ASSERT_TRUE(w.tap(QStringLiteral("albumChoice:new")));
  // The spaces around the name are there to be trimmed: "Summer" is what has to be sent.
  ASSERT_TRUE(w.answerPrompt(QStringLiteral("  Summer  ")));
  const auto created = w.requests("createStoryAlbum");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0]["name"], "Summer");
  EXPECT_EQ(created[0]["story_poster_chat_id"], kChat);
  // One load at opening and one after each of the three changes: the toggle, the added story and
  // the new album.
  EXPECT_EQ(w.sent("getChatStoryAlbums"), 4) << "a reload after each change";
}

TEST(ChatStories, TheLatestLoadFillsTheScreen) {
  Window w({.pushStories = false});
  script(w, {.posted = storiesOf({ownStory(w, 2)})});
  // Holds back just the first request, so a second load can overtake it.
  w.standIn().on("getChatPostedToChatPageStories").hold().once();
  ChatStoriesScreen* screen = open(w, false);
  EXPECT_EQ(screen->page(Tab::Posted)->state(), "spinner");
  const auto held = w.standIn().lastRequest("getChatPostedToChatPageStories");
  ASSERT_TRUE(held.has_value());
  screen->load();
  w.settle();
  EXPECT_EQ(gridIds(screen->page(Tab::Posted)), (std::vector<std::int32_t>{2}));
  // The first request is answered last, with story 1. Were answers taken as they come, it would
  // replace story 2 from the newer load.
  w.standIn().reply(*held, storiesOf({ownStory(w, 1)}));
  w.settle();
  EXPECT_EQ(gridIds(screen->page(Tab::Posted)), (std::vector<std::int32_t>{2})) << "the older answer is dropped";
  ASSERT_NE(screen->posted(), nullptr);
  EXPECT_EQ(screen->posted()->stories.size(), 1u);
  EXPECT_EQ(screen->posted()->stories[0]->id, 2);
}

// Orders made while one is unanswered are merged: only the newest is sent, and the albums are
// reloaded after the last answer. A reload in between could bring back an order the user has
// already changed.
TEST(ChatStories, OneAlbumOrderIsOnItsWayAtATime) {
  Window w({.size = {420, 760}, .pushStories = false});
  script(w, {.albums = albumsOf({{1, "A"}, {2, "B"}, {3, "C"}, {4, "D"}})});
  w.standIn().on("reorderStoryAlbums").hold().once();
  ChatStoriesScreen* screen = open(w, true);
  ASSERT_TRUE(screen->reorderButton()->isVisible());
  // Loads are counted from here, so the checks below don't depend on how many the opening took.
  const int loads = w.sent("getChatStoryAlbums");
  ASSERT_TRUE(w.tap(QStringLiteral("pinned_reorder")));
  auto* list = w.shown<QListView>(QStringLiteral("albumOrder"));
  ASSERT_NE(list, nullptr);
  // The list may take at most seven tenths of the window's height, 532 of 760 pixels.
  EXPECT_LE(list->height(), 760 * 7 / 10);
  QAbstractItemModel* model = list->model();
  // The last argument is the row before which the moved one goes, counted before the move, so 4
  // means behind the fourth row.
  ASSERT_TRUE(model->moveRows({}, 0, 1, {}, 4));  // A to the end: B C D A
  w.settle();
  ASSERT_TRUE(model->moveRows({}, 3, 1, {}, 1));  // A after B: B A C D
  ASSERT_TRUE(model->moveRows({}, 3, 1, {}, 0));  // D first: D B A C
  w.settle();
  EXPECT_EQ(w.sent("reorderStoryAlbums"), 1) << "the later orders wait for the first answer";
  const auto held = w.standIn().lastRequest("reorderStoryAlbums");
  ASSERT_TRUE(held.has_value());
  // Closing the sheet is when a reload might be expected, but the first order is still held, so
  // the count has to stay.
  w.dismiss();
  EXPECT_EQ(w.sent("getChatStoryAlbums"), loads) << "no reload while an order is on its way";
  w.standIn().reply(*held, si::ok());
  w.settle();
  const auto sent = w.requests("reorderStoryAlbums");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["story_album_ids"], Json::array({2, 3, 4, 1}));
  // The ids stand for D, B, A, C. The order in between, 2, 1, 3, 4, is never sent.
  EXPECT_EQ(sent[1]["story_album_ids"], Json::array({4, 2, 1, 3})) << "the final order, each album once";
  EXPECT_EQ(w.sent("getChatStoryAlbums"), loads + 1) << "reloaded once the last order was answered";
}

TEST(ChatStories, ARenameToBlanksSendsNothingAndDeleteAsksFirst) {
  Window w({.pushStories = false});
  script(w, {.albums = albumsOf({{4, "Travel"}})});
  ChatStoriesScreen* screen = open(w, true);
  screen->showTab(Tab::Albums);
  w.settle();
  // The opening's loads are left out, so the final count covers only this test's changes: the
  // blank rename adds none, the rename to "Trips" one and the deletion one.
  const int loads = w.sent("getChatStoryAlbums");
  ASSERT_TRUE(w.tap(QStringLiteral("albumMenu")));
  ASSERT_TRUE(w.tap(QStringLiteral("albumMenu:rename")));
  // The prompt starts with the album's current name, so a user edits it instead of typing it anew.
  EXPECT_EQ(w.promptValue(), "Travel");
  ASSERT_TRUE(w.answerPrompt(QStringLiteral("   ")));
  EXPECT_EQ(w.sent("setStoryAlbumName"), 0);
  EXPECT_EQ(w.sent("getChatStoryAlbums"), loads) << "no reload";

  ASSERT_TRUE(w.tap(QStringLiteral("albumMenu")));
  ASSERT_TRUE(w.tap(QStringLiteral("albumMenu:rename")));
  ASSERT_TRUE(w.answerPrompt(QStringLiteral(" Trips ")));
  const auto renamed = w.requests("setStoryAlbumName");
  ASSERT_EQ(renamed.size(), 1u);
  EXPECT_EQ(renamed[0]["name"], "Trips");
  EXPECT_EQ(renamed[0]["story_album_id"], 4);

  ASSERT_TRUE(w.tap(QStringLiteral("albumMenu")));
  ASSERT_TRUE(w.tap(QStringLiteral("albumMenu:delete")));
  EXPECT_EQ(w.sent("deleteStoryAlbum"), 0) << "not before the confirmation";
  ASSERT_TRUE(w.press("confirm"));
  EXPECT_EQ(w.sent("deleteStoryAlbum"), 1);
  EXPECT_EQ(w.sent("getChatStoryAlbums"), loads + 2);
}

TEST(ChatStories, AFailedListShowsItsErrorWithRetry) {
  Window w({.pushStories = false});
  script(w, {.posted = storiesOf({ownStory(w, 3)})});
  // Fails one request only; the retry then falls through to the scripted list with story 3.
  w.standIn().on("getChatPostedToChatPageStories").fail(500, "INTERNAL").once();
  ChatStoriesScreen* screen = open(w, false);
  StoryTabPage* page = screen->page(Tab::Posted);
  EXPECT_EQ(page->state(), "error");
  EXPECT_FALSE(page->errorLabel()->text().isEmpty());
  // The spinner may be absent or hidden, but it must not show next to the error.
  EXPECT_FALSE(widgetOfType<BusySpinner>(page) != nullptr && widgetOfType<BusySpinner>(page)->isVisible());
  ASSERT_TRUE(w.tap(QStringLiteral("postedRetry")));
  EXPECT_EQ(w.sent("getChatPostedToChatPageStories"), 2);
  EXPECT_EQ(page->state(), "grid");
  EXPECT_EQ(gridIds(page), (std::vector<std::int32_t>{3}));
}

TEST(ChatStories, TabsSwitchWithoutRequests) {
  Window w({.pushStories = false});
  std::vector<Json> many;
  for (std::int32_t id = 100; id > 0; --id) many.push_back(ownStory(w, id));
  script(w, {.posted = storiesOf(many), .archived = storiesOf({ownStory(w, 500, false)})});
  ChatStoriesScreen* screen = open(w, true);
  // The request log also has the opening's loads, so its length here marks where the check starts.
  const auto before = w.standIn().requests().size();
  for (const Tab tab : {Tab::Archive, Tab::Albums, Tab::Posted, Tab::Archive}) {
    screen->showTab(tab);
    w.settle();
  }
  std::size_t sentSince = 0;
  const auto all = w.standIn().requests();
  for (std::size_t i = before; i < all.size(); ++i) {
    // Thumbnail downloads are left out: switching tabs may bring new cells into view, and those
    // fetch their pictures.
    if (all[i].request.value("@type", "") != "downloadFile") ++sentSince;
  }
  EXPECT_EQ(sentSince, 0u);
  // With 100 stories posted, a grid that loaded every cell would reach 100.
  EXPECT_LT(screen->page(Tab::Posted)->grid()->downloadsStarted(), 100) << "only the cells in view";
}

TEST(AlbumScreen, MovingFirstReloadsOnlyOnSuccessAndRemovingAsksFirst) {
  for (const bool moveFails : {false, true}) {
    Window w({.pushStories = false});
    script(w, {.albums = albumsOf({{4, "Travel"}})});
    w.standIn().on("getStoryAlbumStories").answer(storiesOf({ownStory(w, 8), ownStory(w, 6)}));
    // script() already answers the reorder with success, so only the failing round needs a rule of
    // its own.
    if (moveFails) {
      w.standIn().on("reorderStoryAlbumStories").fail(400, "STORY_ID_INVALID");
    } else {
    }
    ChatStoriesScreen* screen = open(w, true);
    screen->showTab(Tab::Albums);
    w.settle();
    ASSERT_TRUE(w.tap(QStringLiteral("album")));
    auto* album = dynamic_cast<AlbumScreen*>(w.navigator->top());
    ASSERT_NE(album, nullptr);
    ASSERT_EQ(album->stories().size(), 2u);
    EXPECT_EQ(w.requests("getStoryAlbumStories")[0]["limit"], 100);
    // Position 1 is story 6, the second of the album; story 8 is already first.
    album->grid()->menu(0, 1);
    w.settle();
    ASSERT_TRUE(w.tap(QStringLiteral("albumStoryMenu:first")));
    const auto moved = w.requests("reorderStoryAlbumStories");
    ASSERT_EQ(moved.size(), 1u);
    // Only the moved story is sent, not the album's whole order.
    EXPECT_EQ(moved[0]["story_ids"], Json::array({6}));
    // The first request is the opening of the album. A successful move adds a reload, a failed one
    // leaves the list as it was loaded.
    EXPECT_EQ(w.sent("getStoryAlbumStories"), moveFails ? 1 : 2);

    // The album's scripted answer never changes, so story 8 is at position 0 in both rounds,
    // reloaded or not.
    album->grid()->menu(0, 0);
    w.settle();
    ASSERT_TRUE(w.tap(QStringLiteral("albumStoryMenu:remove")));
    EXPECT_EQ(w.sent("removeStoryAlbumStories"), 0);
    ASSERT_TRUE(w.press("confirm"));
    ASSERT_EQ(w.sent("removeStoryAlbumStories"), 1);
    EXPECT_EQ(w.requests("removeStoryAlbumStories")[0]["story_ids"], Json::array({8}));
  }
}

TEST(AlbumScreen, AVisitorCannotChangeAnAlbumAndAFailedLoadIsEmpty) {
  Window w({.pushStories = false});
  script(w, {.albums = albumsOf({{4, "Travel"}})});
  w.standIn().on("getStoryAlbumStories").fail(400, "ALBUM_INVALID");
  ChatStoriesScreen* screen = open(w, false);
  screen->showTab(Tab::Albums);
  w.settle();
  ASSERT_TRUE(w.tap(QStringLiteral("album")));
  auto* album = dynamic_cast<AlbumScreen*>(w.navigator->top());
  ASSERT_NE(album, nullptr);
  // A failed load still ends the loading state and leaves the same empty label as an album without
  // stories.
  EXPECT_FALSE(album->loading());
  EXPECT_TRUE(album->stories().empty());
  EXPECT_TRUE(album->grid()->emptyLabel()->isVisible()) << "nothing_here";
}

// Long-presses the story `id` of a tab, wherever the grid placed it.
bool pressStory(Window& w, ChatStoriesScreen* screen, Tab tab, std::int32_t id) {
  screen->showTab(tab);
  w.settle();
  const auto& groups = screen->page(tab)->grid()->model()->groups();
  for (std::size_t g = 0; g < groups.size(); ++g) {
    for (std::size_t i = 0; i < groups[g].stories.size(); ++i) {
      if (groups[g].stories[i]->id != id) continue;
      screen->page(tab)->grid()->menu(static_cast<int>(g), static_cast<int>(i));
      w.settle();
      return true;
    }
  }
  return false;
}

// The screen over pages that keep what each change did, answered as TDLib pages them: what the
// user changes is what the next load shows.
TEST(ChatStories, ManagingTheOwnPageAgainstAPageThatKeepsItsState) {
  Window w({.pushStories = false});
  fixtures::StoryPages pages(*w.stories, {.me = Window::kMe, .visited = Window::kAnn, .now = 1'700'000'000});
  pages.install(w.standIn());
  ChatStoriesScreen* screen = open(w, true);
  // Pinned 114 and 109 lead in their pinned order; the other eight follow by falling id.
  EXPECT_EQ(gridIds(screen->page(Tab::Posted)),
            (std::vector<std::int32_t>{114, 109, 116, 115, 113, 112, 111, 110, 108, 107}))
      << "the pinned ones first";
  EXPECT_EQ(screen->page(Tab::Posted)->grid()->pinned(), (std::set<std::int32_t>{114, 109}));
  EXPECT_EQ(gridIds(screen->page(Tab::Archive)).size(), 16u);
  EXPECT_TRUE(screen->page(Tab::Archive)->grid()->pinned().empty()) << "TDLib names no pins for the archive";

  // A story on the page, pinned from the archive: the others stay pinned.
  ASSERT_TRUE(pressStory(w, screen, Tab::Archive, 112));
  ASSERT_TRUE(w.tap(QStringLiteral("storyTabMenu:pin")));
  // The new pin goes to the front and the earlier two keep their order, although the archive tab
  // itself knew of no pins.
  EXPECT_EQ(pages.pinned(Window::kMe), (std::vector<std::int32_t>{112, 114, 109}));
  EXPECT_EQ(gridIds(screen->page(Tab::Posted)).front(), 112) << "reloaded";

  // An archived story off the page offers no pin; putting it on the page does.
  ASSERT_TRUE(pressStory(w, screen, Tab::Archive, 101));
  const std::vector<QString> offered = menuRows(w, QStringLiteral("storyTabMenu"));
  EXPECT_EQ(std::count(offered.begin(), offered.end(), QStringLiteral("pin")), 0);
  EXPECT_EQ(std::count(offered.begin(), offered.end(), QStringLiteral("profile")), 1);
  ASSERT_TRUE(w.tap(QStringLiteral("storyTabMenu:profile")));
  // Story 101 has the lowest id, so it ends up last among the posted ones.
  EXPECT_EQ(pages.posted(Window::kMe).back(), 101);
  EXPECT_EQ(gridIds(screen->page(Tab::Posted)).back(), 101);

  // Taking a pinned story off the page unpins it.
  ASSERT_TRUE(pressStory(w, screen, Tab::Posted, 114));
  ASSERT_TRUE(w.tap(QStringLiteral("storyTabMenu:profile")));
  EXPECT_EQ(pages.pinned(Window::kMe), (std::vector<std::int32_t>{112, 109}));
  EXPECT_EQ(screen->page(Tab::Posted)->grid()->pinned(), (std::set<std::int32_t>{112, 109}));

  // Into the empty album, which then opens with it.
  ASSERT_TRUE(pressStory(w, screen, Tab::Posted, 110));
  ASSERT_TRUE(w.tap(QStringLiteral("storyTabMenu:album")));
  ASSERT_TRUE(w.tap(QStringLiteral("albumChoice:3")));
  EXPECT_EQ(pages.albumStories(Window::kMe, 3), (std::vector<std::int32_t>{110}));
  screen->showTab(Tab::Albums);
  w.settle();
  // Album rows share one object name, so the wanted one is picked by position; the title check
  // makes sure that the third row is the album just filled.
  const auto rows = widgetsOfType<SettingsRow>(screen->albumsPage(), QStringLiteral("album"));
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[2]->title(), "Food");
  rows[2]->click();
  w.settle();
  auto* album = dynamic_cast<AlbumScreen*>(w.navigator->top());
  ASSERT_NE(album, nullptr);
  ASSERT_EQ(album->stories().size(), 1u);
  EXPECT_EQ(album->stories()[0]->id, 110);
}

TEST(ChatStories, AVisitedPageWithoutTheArchive) {
  Window w({.pushStories = false});
  fixtures::StoryPages pages(*w.stories, {.me = Window::kMe, .visited = Window::kAnn, .now = 1'700'000'000});
  pages.install(w.standIn());
  // open() is tied to the user's own chat, so the visited chat's screen is pushed here by hand.
  auto* screen = new ChatStoriesScreen(*w.container, Window::kAnn, false);
  spawn(w.navigator->push(screen), "chat stories");
  w.settle();
  // Story 303 stands ahead of the others, which run by falling id.
  EXPECT_EQ(gridIds(screen->page(Tab::Posted)), (std::vector<std::int32_t>{303, 305, 304, 302, 301}));
  EXPECT_EQ(w.sent("getChatArchivedStories"), 0);
  EXPECT_EQ(screen->tabs()->count(), 2);
  EXPECT_FALSE(screen->reorderButton()->isVisible());
}

// Stories of the page for the pictures: white, dark and video thumbnails, two pinned.
Lists pictureLists(const Window& w) {
  // Own stories supply the rights, and the samples only lend their content. Ids run from 20 down
  // to 15 in sample order, so the pinned 20 and 18 are the first and third pictures.
  std::vector<Json> posted;
  const std::vector<std::pair<std::int64_t, std::int32_t>> samples = {{Window::kAnn, 1},   {Window::kAnn, 3},
                                                                      {Window::kAnn, 2},   {Window::kCleo, 21},
                                                                      {Window::kCleo, 22}, {Window::kMe, 42}};
  std::int32_t id = 20;
  for (const auto& [chat, sample] : samples) {
    Json story = ownStory(w, id--);
    story["content"] = (*w.stories->story(chat, sample))["content"];
    posted.push_back(story);
  }
  std::vector<Json> archived;
  // The archive's stories 40 to 43 are off the page, so they differ from the posted ones in id and
  // state.
  for (std::int32_t i = 0; i < 4; ++i) archived.push_back(ownStory(w, 40 + i, false));
  return {.posted = storiesOf(posted, {20, 18}),
          .archived = storiesOf(archived),
          .albums = albumsOf(
              {{1, "Samarkand and Bukhara: the long autumn trip along the old road"}, {2, "Food"}, {3, "Family"}})};
}

// Renders twelve full rounds, from three languages, two themes and two sizes, and then eighteen
// small windows for the special states. Few things are asserted; the pictures are mainly there to
// be looked at.
TEST(ChatStoriesPictures, Render) {
  for (const char* language : {"en", "ru", "uz"}) {
    for (const bool dark : {false, true}) {
      for (const QSize size : {QSize(380, 720), QSize(1200, 800)}) {
        const auto name = [&](const char* what) { return pictureName("chat_stories", what, language, dark, size); };
        Window w({.language = language, .dark = dark, .size = size, .pushStories = false});
        script(w, pictureLists(w));
        w.standIn().on("getStoryAlbumStories").answer(pictureLists(w).posted);
        ChatStoriesScreen* screen = open(w, true);
        // The thumbnails are read off the thread pool.
        for (int i = 0; i < 3; ++i) {
          w.settle();
          PictureCache::pool().waitForDone();
        }
        w.settle();
        EXPECT_FALSE(renderPng(w.window.get(), size, name("posted")).isNull());
        screen->showTab(Tab::Archive);
        renderPng(w.window.get(), size, name("archive"));
        screen->showTab(Tab::Albums);
        renderPng(w.window.get(), size, name("albums"));
        screen->showTab(Tab::Posted);
        pressFirst(w, screen, Tab::Posted);
        renderPng(w.window.get(), size, name("story_menu"));
        ASSERT_TRUE(w.tap(QStringLiteral("storyTabMenu:album")));
        renderPng(w.window.get(), size, name("add_to_album"));
        // The sheet has to be closed before the reorder button behind it is tapped.
        w.dismiss();
        ASSERT_TRUE(w.tap(QStringLiteral("pinned_reorder")));
        auto* list = w.shown<QListView>(QStringLiteral("albumOrder"));
        ASSERT_NE(list, nullptr);
        // Selects the second album, so the picture shows a selected row among plain ones.
        list->selectionModel()->select(list->model()->index(1, 0), QItemSelectionModel::ClearAndSelect);
        renderPng(w.window.get(), size, name("reorder"));
        w.dismiss();
        screen->showTab(Tab::Albums);
        w.settle();
        ASSERT_TRUE(w.tap(QStringLiteral("album")));
        EXPECT_NE(dynamic_cast<AlbumScreen*>(w.navigator->top()), nullptr);
        renderPng(w.window.get(), size, name("album"));
      }
      // A visitor, empty tabs and a failed list.
      const QSize size(380, 720);
      for (const char* what : {"visitor", "empty", "error"}) {
        Window w({.language = language, .dark = dark, .size = size, .pushStories = false});
        if (std::string(what) == "visitor") {
          script(w, pictureLists(w));
        } else {
          script(w, {});
        }
        // Added after script(), so it overrides the empty posted list. Without once() a further
        // load would fail as well.
        if (std::string(what) == "error") w.standIn().on("getChatPostedToChatPageStories").fail(500, "INTERNAL");
        // The visitor has the full lists but no managing right; the other two states are shown as
        // the owner sees them.
        ChatStoriesScreen* screen = open(w, std::string(what) != "visitor");
        w.settle();
        renderPng(w.window.get(), size, pictureName("chat_stories", what, language, dark, size));
        // An empty list is a loaded one: it stays in the grid state, and only a failure leads to
        // the error state.
        EXPECT_EQ(screen->page(Tab::Posted)->state(), std::string(what) == "error" ? "error" : "grid");
        if (std::string(what) == "empty") {
          screen->showTab(Tab::Albums);
          renderPng(w.window.get(), size, pictureName("chat_stories", "albums_empty", language, dark, size));
        }
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
