#pragma once

// The story screens on a signed-in stand-in account: four people with active stories and the
// user's own, served by the story fixture, in a window as the root view builds one, with the
// window's video players made by the test.

#include "app/core/async/task_helpers.h"
#include "app/core/theme.h"
#include "app/features/stories/stories_bar.h"
#include "app/features/stories/stories_destinations.h"
#include "app/features/stories/stories_expanded.h"
#include "app/features/stories/story_viewer.h"
#include "app/routes/stories.h"
#include "app/state/preferences.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/destinations.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/navigator.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/widget_fixture.h"
#include "fixtures/story_fixture.h"
#include "support/fake_video_player.h"
#include "support/render_png.h"
#include "support/stand_in_accounts.h"
#include "td_stand_in/td_json_builders.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace norvel::testing {

// Tests fill this with designated initializers, which C++ accepts only in declaration order, so
// moving a field breaks callers that name several of them.
struct StoriesWindowOptions {
  const char* language = "en";
  bool dark = false;
  QSize size = {420, 760};
  StoryViewerActions actions;
  bool posting = false;  // a story posting flow is registered
  // When false, the account gets no active-stories updates. Stories can still be taken straight
  // from `stories`, which is enough for a menu opened without the viewer.
  bool pushStories = true;
  QSize pictures = {540, 960};
  // The test's own routes (overrideRoute, withoutRoute) over the stories area's table.
  std::vector<Override> routes;
};

// The route and player factories capture `this`, so the object must stay where it was built. The
// declared destructor suppresses implicit moves and the unique_ptr members rule out copies.
struct StoriesWindow {
  // Each id serves both as a user id and as the id of the private chat with that user.
  static constexpr std::int64_t kMe = 1;
  static constexpr std::int64_t kAnn = 10;
  static constexpr std::int64_t kBob = 11;
  static constexpr std::int64_t kCleo = 12;
  static constexpr std::int64_t kDan = 13;

  // Declared first and so destroyed last: the container holds a raw pointer to `td.clock`.
  test::StandInAccounts td;
  QTemporaryDir home;
  std::unique_ptr<fixtures::StoryFixture> stories;
  std::shared_ptr<TelegramAccount> account;
  std::unique_ptr<ProviderContainer> container;
  // Ghost mode reaches the account as the program's account holder does it.
  ProviderContainer::Subscription ghostFollow;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  // Both pointers are borrowed from what dressWindow returns and are not deleted here.
  AppScope* scope = nullptr;
  Navigator* navigator = nullptr;
  // In order of creation. The players belong to whoever called the factory, so an entry turns null
  // when its player is destroyed but keeps its place.
  std::vector<QPointer<FakeVideoPlayer>> players;
  int postings = 0;

  explicit StoriesWindow(StoriesWindowOptions options = {}) {
    namespace si = stand_in;
    si::ScriptedAccount script;
    script.me = si::user({.id = kMe, .firstName = "Me", .online = true});
    script.users = {si::user({.id = kAnn, .firstName = "Ann", .isContact = true}),
                    si::user({.id = kBob, .firstName = "Bob", .isContact = true}),
                    si::user({.id = kCleo, .firstName = "Cleo", .isContact = true}),
                    si::user({.id = kDan, .firstName = "Dan", .isContact = true})};
    // Ann's chat title differs from her first name, so text taken from the chat can be told from
    // text taken from the user.
    script.chats = {si::chat({.id = kMe, .type = si::chatTypePrivate(kMe), .title = "Me", .order = 20}),
                    si::chat({.id = kAnn, .type = si::chatTypePrivate(kAnn), .title = "Ann Karimova", .order = 10}),
                    si::chat({.id = kBob, .type = si::chatTypePrivate(kBob), .title = "Bob", .order = 9}),
                    si::chat({.id = kCleo, .type = si::chatTypePrivate(kCleo), .title = "Cleo", .order = 8}),
                    si::chat({.id = kDan, .type = si::chatTypePrivate(kDan), .title = "Dan", .order = 7})};
    // The fixture takes seconds while the clock gives milliseconds, hence the division. Using the
    // test clock keeps story times in step with what the widgets see.
    stories = std::make_unique<fixtures::StoryFixture>(
        fixtures::StoryFixtureOptions{.me = kMe,
                                      .chats = {kAnn, kBob, kCleo, kDan},
                                      .now = static_cast<std::int32_t>(td.clock.wallMs() / 1000),
                                      .pictureWidth = options.pictures.width(),
                                      .pictureHeight = options.pictures.height()});
    // Installed before signing in, so a request made during the sign-in already finds its answer.
    stories->install(td.standIn());
    td.standIn().on("sendMessage").answer(si::message({.id = 500, .chatId = kAnn, .content = si::messageText("hi")}));
    account = td.startSignedIn(script);
    // Chats go in before the story updates, so the account knows a chat by the time its stories
    // arrive.
    for (const si::Json& chat : script.chats) test::StandInAccounts::apply(*account, si::updateNewChat(chat));
    if (options.pushStories) {
      for (const si::Json& update : stories->activeStories()) test::StandInAccounts::apply(*account, update);
    }
    auto table = std::make_shared<DestinationTable>();
    addStoryDestinations(*table);
    // The clock given here is the one dressWindow gets, so `advance` moves time for providers and
    // widgets alike.
    std::vector<Override> overrides{
        accountProvider.overrideWithValue(account),
        sharedPreferencesProvider.overrideWithValue(Preferences::open(home.filePath("prefs.json"))),
        clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock)),
        storyViewerActionsProvider.overrideWithValue(options.actions),
        destinationTableProvider.overrideWithValue(std::shared_ptr<const DestinationTable>(table))};
    if (options.posting) {
      // Stands in for the posting flow: opening the route only raises `postings` and ends at once.
      overrides.push_back(
          overrideRoute<routes::stories::Post>([this](RouteRequest<routes::stories::Post>) -> QCoro::Task<void> {
            ++postings;
            co_return;
          }));
    }
    for (Override& route : options.routes) overrides.push_back(std::move(route));
    container = std::make_unique<ProviderContainer>(std::move(overrides));
    ghostFollow = followGhostMode(*container, account);
    const DressedWindow dressed =
        dressWindow(window.get(), *container, td.clock, options.language, options.dark, options.size);
    scope = dressed.scope;
    navigator = dressed.navigator;
    // Set before a viewer can open. The weak pointer is stored before ownership passes to the
    // caller.
    scope->services().makeVideoPlayer = [this](const QString& path) -> std::unique_ptr<LocalVideoPlayer> {
      auto player = std::make_unique<FakeVideoPlayer>(path);
      players.emplace_back(player.get());
      return player;
    };
    settle();
  }
  // Widgets read from the container and the container holds the account, so each goes before what
  // it depends on. Leaving this to member order would destroy the window only after some of its
  // helpers.
  ~StoriesWindow() {
    window.reset();
    container.reset();
    account.reset();
  }

  static stand_in::TdStandIn& standIn() { return test::StandInAccounts::standIn(); }

  // An answer can make a widget send another request, which needs a further round of delivery and
  // events. Four rounds cover short chains; a longer one needs another call.
  void settle() {
    for (int i = 0; i < 4; ++i) {
      test::StandInAccounts::settle();
      spinEvents();
    }
  }
  void advance(int ms) {
    td.clock.advance(std::chrono::milliseconds(ms));
    settle();
  }
  std::vector<ActiveStoriesPtr> feed() { return container->read(storyFeedProvider); }
  // Opens the viewer over the feed at `index`, as a tile does, and lets it load.
  StoryViewer* open(int index, std::vector<ActiveStoriesPtr> entries = {}) {
    // `index` counts within `entries` when given, otherwise within the feed.
    if (entries.empty()) entries = feed();
    openStoryViewer(navigator->home(), std::move(entries), index);
    settle();
    // Null when the top route is not a story viewer, so tests check the result before using it.
    return dynamic_cast<StoryViewer*>(navigator->top());
  }
  // Counts from the start of the log, not since the last call.
  int sent(const std::string& type) const { return static_cast<int>(standIn().requests(0, type).size()); }
  std::vector<stand_in::Json> requests(const std::string& type) const {
    std::vector<stand_in::Json> all;
    for (const auto& r : standIn().requests(0, type)) all.push_back(r.request);
    return all;
  }
  // A destroyed player reads as null and a released one still exists, yet neither counts: of three
  // made, one destroyed and one released, the result is 1.
  int livePlayers() const {
    int live = 0;
    for (const auto& player : players) live += player && !player->isReleased() ? 1 : 0;
    return live;
  }
  // Null when no player was made, and also when the newest one is already destroyed.
  FakeVideoPlayer* lastPlayer() const { return players.empty() ? nullptr : players.back().data(); }
  // Changes the setting only; the `ghostFollow` subscription carries it on to the account.
  void setGhostMode(bool on) {
    container->notifier(settingsProvider).setGhostMode(on);
    settle();
  }
  // The open routes and what the tests press in them.
  template <typename T = QWidget>
  T* shown(const QString& name) const {
    // Several widgets can share a name, some hidden or on their way out; the first that passes all
    // the checks wins.
    for (QWidget* widget : window->findChildren<QWidget*>(name)) {
      T* typed = dynamic_cast<T*>(widget);
      if (typed != nullptr && widget->isVisible() && isStillShown(widget)) return typed;
    }
    return nullptr;
  }
  // Keeps the last match in child order, unlike `shown`, so with two open cards the one added
  // later is returned.
  DialogCard* dialog() const {
    DialogCard* found = nullptr;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
      if (auto* card = dynamic_cast<DialogCard*>(widget); card && isStillShown(card) && card->isVisible()) found = card;
    }
    return found;
  }
  static QString titleOf(const QWidget* card) {
    const auto* title = card ? card->findChild<QLabel*>(QStringLiteral("title")) : nullptr;
    return title ? title->text() : QString();
  }
  // True means the button was found and clicked. Qt ignores click() on a disabled button, so check
  // the effect as well.
  bool tap(const QString& name) {
    auto* button = shown<QAbstractButton>(name);
    if (button == nullptr) return false;
    button->click();
    settle();
    return true;
  }
  bool press(const char* name) {
    DialogCard* card = dialog();
    auto* button = card ? card->findChild<QPushButton*>(QString::fromLatin1(name)) : nullptr;
    if (button == nullptr) return false;
    button->click();
    settle();
    return true;
  }
  // Types into the open prompt and presses its "ok".
  bool answerPrompt(const QString& text) {
    DialogCard* card = dialog();
    if (card == nullptr) return false;
    // A prompt has a single-line or a multi-line input under the same object name, so both types
    // are tried.
    if (auto* line = card->findChild<QLineEdit*>(QStringLiteral("field"))) line->setText(text);
    if (auto* lines = card->findChild<QPlainTextEdit*>(QStringLiteral("field"))) lines->setPlainText(text);
    for (QPushButton* button : card->findChildren<QPushButton*>()) {
      // The button is found by its label in the card's own language, so this works whatever
      // `language` the window has.
      if (button->text() == stringsOf(card).t(u"ok")) {
        button->click();
        settle();
        return true;
      }
    }
    return false;
  }
  // An empty field and no open dialog both give an empty string; `dialog()` tells them apart.
  QString promptValue() const {
    DialogCard* card = dialog();
    if (card == nullptr) return {};
    if (auto* line = card->findChild<QLineEdit*>(QStringLiteral("field"))) return line->text();
    if (auto* lines = card->findChild<QPlainTextEdit*>(QStringLiteral("field"))) return lines->toPlainText();
    return {};
  }
  void dismiss() {
    navigator->maybePop();
    settle();
  }
  // The feed index of a chat.
  int indexOf(std::int64_t chatId) {
    // Gives -1 when the chat is not in the feed, and the index holds only until the feed changes.
    const auto entries = feed();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i]->chatId == chatId) return static_cast<int>(i);
    }
    return -1;
  }
};

}  // namespace norvel::testing
