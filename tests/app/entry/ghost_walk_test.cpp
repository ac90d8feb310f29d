// The whole program, started by its own entry on the fixture account in ghost mode, walked
// through the screen actions that read, view, open, type or go online; none of the ghost
// gate's requests may reach the TDLib stand-in.

#include "app/core/async/task_helpers.h"
#include "app/core/secure_store.h"
#include "app/entry/app_entry.h"
#include "app/features/chat/topic_menu.h"
#include "app/features/folders/folder_actions.h"
#include "app/features/home/chat_actions_menu.h"
#include "app/features/home/home_shell.h"
#include "app/features/home/open_chat.h"
#include "app/features/stories/story_viewer.h"
#include "app/l10n/strings.h"
#include "app/shell/auth_gate.h"
#include "app/shell/velq_app.h"
#include "app/state/network_credentials.h"
#include "app/state/preferences.h"
#include "app/state/providers.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/chat_list_keys.h"
#include "app/state/telegram/chat_list_snapshot.h"
#include "app/state/telegram/ghost_send_gate.h"
#include "app/widgets/navigator.h"
#include "app/widgets/snack_bar_host.h"
#include "fixtures/folder_fixture.h"
#include "fixtures/forum_topics.h"
#include "fixtures/home_account.h"
#include "fixtures/story_fixture.h"
#include "support/stand_in_accounts.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace norvel {
namespace {

using stand_in::Json;
using Accounts = test::StandInAccounts;

const QString kGhostModeRefusalText = QString::fromLatin1(kGhostModeRefusal.data(), kGhostModeRefusal.size());

void settle(int rounds = 6) {
  for (int i = 0; i < rounds; ++i) {
    Accounts::settle();
    QTest::qWait(20);
  }
}

VelqApp* rootView() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (auto* root = dynamic_cast<VelqApp*>(window)) return root;
  }
  return nullptr;
}

// A widget named `name` on the topmost modal page (a sheet), clicked; with `andSettle`, the
// answers and events it causes are let in.
bool tapSheetRow(Navigator* navigator, const QString& name, bool andSettle = true) {
  const bool shown =
      QTest::qWaitFor([&] { return navigator->topIsModal() && navigator->top()->findChild<QWidget*>(name); }, 5000);
  if (!shown) return false;
  QWidget* row = navigator->top()->findChild<QWidget*>(name);
  QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
  if (andSettle) settle();
  return true;
}

// The requests of the gate's table that reached the stand-in from `client`, by type.
std::vector<std::string> toldRequests(int client) {
  std::vector<std::string> told;
  for (const stand_in::RecordedRequest& sent : Accounts::standIn().requests(client)) {
    const std::string type = sent.request.value("@type", std::string());
    if (ghostRuleFor(type, sent.request) != nullptr) told.push_back(type);
  }
  return told;
}

// Every notice that came on screen in the program's windows, in order.
struct NoticeLog {
  QStringList shown;

  // The number of notice hosts watched.
  qsizetype watch(QWidget* root) {
    const QList<SnackBarHost*> hosts = root->findChildren<SnackBarHost*>();
    for (SnackBarHost* host : hosts) {
      QObject::connect(host, &SnackBarHost::noticeShown, host, [this](const QString& text) { shown << text; });
    }
    return hosts.size();
  }
};

// Points the program's XDG folders (data, configuration, cache, runtime) into `profile`, each
// owner-only, so that a start there uses a profile of its own.
void useFoldersIn(const QTemporaryDir& profile) {
  for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
    const QString folder = profile.filePath(QString::fromLatin1(name));
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv(name, folder.toUtf8());
  }
}

// The program's profile in a folder of the test, with ghost mode on from the first start.
struct Program {
  QTemporaryDir profile;
  fixtures::HomeAccount home;
  std::unique_ptr<fixtures::FolderFixture> folders;
  std::unique_ptr<fixtures::StoryFixture> stories;
  std::unique_ptr<fixtures::ForumTopics> forum;
  VelqApp* root = nullptr;
  // A topic of the forum with unread mentions, reactions and poll votes.
  static constexpr fixtures::TopicSpec kBusyTopic{
      .id = 7, .name = "Hisobotlar", .unread = 4, .mentions = 2, .reactions = 1, .pollVotes = 3};

  Program() {
    Accounts::standIn().reset();
    useFoldersIn(profile);
    home.install(Accounts::standIn());
    folders = std::make_unique<fixtures::FolderFixture>(home);
    folders->install(Accounts::standIn());
    std::vector<std::int64_t> posters;
    for (const std::int64_t id : home.listOrder("main")) {
      const Json* chat = home.chat(id);
      if (chat == nullptr || (*chat)["type"].value("@type", "") != "chatTypePrivate") continue;
      if (id == home.myId() || id == fixtures::HomeAccount::serviceChatId || id == home.deletedAccountChatId())
        continue;
      if (posters.size() < 4) posters.push_back(id);
    }
    stories = std::make_unique<fixtures::StoryFixture>(fixtures::StoryFixtureOptions{
        .me = home.myId(), .chats = posters, .now = static_cast<std::int32_t>(QDateTime::currentSecsSinceEpoch())});
    stories->install(Accounts::standIn());
    forum = std::make_unique<fixtures::ForumTopics>(home.forumChatId());
    forum->add({.id = 1, .name = "General", .general = true});
    forum->add(kBusyTopic);
    forum->install(Accounts::standIn());
    // A mark is the user's own and passes the gate; TDLib answers it and reports the change.
    Accounts::standIn().handle("toggleChatIsMarkedAsUnread", [](int, const Json& request) -> std::optional<Json> {
      return stand_in::answerThen(Json{{"@type", "ok"}},
                                  {Json{{"@type", "updateChatIsMarkedAsUnread"},
                                        {"chat_id", request.value("chat_id", std::int64_t{0})},
                                        {"is_marked_as_unread", request.value("is_marked_as_unread", false)}}});
    });

    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(data);
    auto preferences = Preferences::open(QDir(data).filePath("preferences.json"));
    preferences->setString(settings_keys::locale, QStringLiteral("en"));
    preferences->setBool(settings_keys::ghostMode, true);
    preferences->setBool(QStringLiteral("velq.profileSharing"), false);
    preferences->sync();

    auto store = std::make_shared<MemorySecureStore>();
    auto saving = AppConfig::saveCredentials(*store, {12345, "0123456789abcdef0123456789abcdef"});
    (void)saving;
    AppStartHooks hooks{.secureStore = store};
    EXPECT_EQ(runNorvelApp(hooks), 0);
    root = rootView();
    if (root != nullptr) root->resize(480, 800);
  }
  ~Program() {
    delete root;
    settle();
  }

  HomeShell* shell() const { return root ? root->findChild<HomeShell*>() : nullptr; }
  std::shared_ptr<TelegramAccount> account() const { return root->container().read(accountProvider); }
  Navigator* navigator() const { return root->rootNavigator(); }
  // Closes the pages above the home.
  void backHome() {
    navigator()->popToHome();
    settle();
  }
};

TEST(GhostModeWalk, NoScreenActionTellsAnyoneWhatTheUserReadsOrDoes) {
  Program p;
  ASSERT_NE(p.root, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return p.shell() != nullptr && p.shell()->isVisible(); }, 15000));
  settle();
  const std::shared_ptr<TelegramAccount> account = p.account();
  ASSERT_TRUE(account->ghostMode()) << "the setting reached the account before the first screen";
  const int client = account->client().clientId();
  NoticeLog notices;
  ASSERT_GT(notices.watch(p.root), 0);

  // The window comes to the front and goes and comes again: the presence follows, offline.
  for (const Qt::ApplicationState state :
       {Qt::ApplicationInactive, Qt::ApplicationActive, Qt::ApplicationHidden, Qt::ApplicationActive}) {
    Q_EMIT qGuiApp->applicationStateChanged(state);
    settle(2);
  }

  // Every chat of the first screenful and the special ones: opened, scrolled through, typed in.
  std::vector<std::int64_t> chats(p.home.listOrder("main").begin(), p.home.listOrder("main").begin() + 12);
  chats.push_back(p.home.forumChatId());
  chats.push_back(p.home.directMessagesGroupChatId());
  for (const std::int64_t id : p.home.secretChatIds()) chats.push_back(id);
  int opened = 0;
  int typed = 0;
  const std::size_t histories = Accounts::standIn().requests(client, "getChatHistory").size();
  for (const std::int64_t chatId : chats) {
    SCOPED_TRACE(chatId);
    openChat(p.shell(), ChatId(chatId));
    settle();
    QWidget* page = p.navigator()->top();
    if (page == nullptr || page == p.shell()) continue;
    ++opened;
    for (QAbstractScrollArea* area : page->findChildren<QAbstractScrollArea*>()) {
      if (!area->isVisible() || qobject_cast<QTextEdit*>(area)) continue;
      QScrollBar* bar = area->verticalScrollBar();
      for (const int at : {bar->minimum(), bar->maximum(), bar->minimum()}) {
        bar->setValue(at);
        settle(2);
      }
    }
    if (auto* input = page->findChild<QTextEdit*>(); input != nullptr && input->isVisible() && input->isEnabled()) {
      input->setFocus();
      QTest::keyClicks(input, QStringLiteral("salom"));
      settle(2);
      ++typed;
    }
    p.backHome();
  }
  EXPECT_GE(opened, 10);
  EXPECT_GT(Accounts::standIn().requests(client, "getChatHistory").size(), histories) << "histories were shown";
  EXPECT_GE(typed, 5);

  // "Read" on the menu of every unread chat of the main list, then "mark all as read" on each tab.
  const auto mainList = chatListFromKey("main");
  int readByMenu = 0;
  for (const std::int64_t chatId : p.home.listOrder("main")) {
    const auto chat = account->chats.value(chatId);
    if (!chat || (chat->unreadCount == 0 && !chat->isMarkedAsUnread) || readByMenu >= 6) continue;
    spawn(showChatActions(p.shell(), chat, mainList), "chat menu");
    ASSERT_TRUE(tapSheetRow(p.navigator(), QStringLiteral("chat_action_read"))) << chatId;
    EXPECT_EQ(account->unreadFor(*account->chats.value(chatId)), 0) << "read here: " << chatId;
    ++readByMenu;
  }
  EXPECT_GT(readByMenu, 0);
  int listsRead = 0;
  for (const std::string& key : p.home.listKeys()) {
    SCOPED_TRACE(key);
    const auto entries = folderMenuEntries(QString::fromStdString(key));
    if (std::find(entries.begin(), entries.end(), QStringLiteral("mark_all_read")) == entries.end()) continue;
    ++listsRead;
    spawn(showFolderMenu(p.shell(), account, QString::fromStdString(key), QString::fromStdString(key)), "folder menu");
    ASSERT_TRUE(tapSheetRow(p.navigator(), QStringLiteral("mark_all_read")));
    for (const auto& chat : account->chatList(*chatListFromKey(key))) {
      EXPECT_EQ(account->unreadFor(*chat), 0) << chat->id;
    }
  }
  EXPECT_GT(listsRead, 1) << "the main list and the folders";

  // The forum topic's menu: its mentions and reactions, then its poll votes, read.
  const QString refusal = Strings(QStringLiteral("en")).error(kGhostModeRefusalText);
  for (const char* action : {"read", "poll_votes"}) {
    SCOPED_TRACE(action);
    const auto topic = td_api::ForumTopic::fromJson(p.forum->topic(Program::kBusyTopic));
    ASSERT_NE(topic, nullptr);
    spawn(
        [](QPointer<QWidget> screen, std::shared_ptr<TelegramAccount> a, std::int64_t chatId,
           std::shared_ptr<const td_api::ForumTopic> tile) -> QCoro::Task<void> {
          auto showing = showTopicMenu(screen.data(), std::move(a), chatId, std::move(tile));
          co_await showing;
        }(p.shell(), account, p.home.forumChatId(), topic),
        "topic menu");
    const qsizetype before = notices.shown.size();
    ASSERT_TRUE(tapSheetRow(p.navigator(), QString::fromLatin1(action), false));
    // Nothing can be done here: the user is told why, and is told nothing else.
    EXPECT_TRUE(QTest::qWaitFor([&] { return notices.shown.size() > before; }, 5000));
    settle();
    EXPECT_EQ(notices.shown.mid(before), QStringList{refusal});
  }
  p.backHome();

  // The stories of the feed, one after another.
  const auto feed = p.root->container().read(storyFeedProvider);
  ASSERT_FALSE(feed.empty());
  const std::size_t storiesAsked = Accounts::standIn().requests(client, "getStory").size();
  openStoryViewer(p.shell(), feed, 0);
  settle();
  for (int step = 0; step < 8; ++step) {
    if (auto* viewer = dynamic_cast<StoryViewer*>(p.navigator()->top())) viewer->next();
    settle(2);
  }
  EXPECT_GT(Accounts::standIn().requests(client, "getStory").size(), storiesAsked) << "stories were shown";
  p.backHome();

  EXPECT_EQ(toldRequests(client), std::vector<std::string>{});
  // The walk's only notices are the two refusals: every other action went through.
  EXPECT_EQ(notices.shown, (QStringList{refusal, refusal}));
}

// A secure store in memory that notes each use, and whether the program's window had painted
// by then.
class WatchedStore final : public SecureStore {
 public:
  QCoro::Task<std::optional<QString>> read(QString key) override {
    note(QStringLiteral("read ") + key);
    return inner.read(std::move(key));
  }
  QCoro::Task<void> write(QString key, QString value) override {
    note(QStringLiteral("write ") + key);
    return inner.write(std::move(key), std::move(value));
  }
  QCoro::Task<void> remove(QString key) override {
    note(QStringLiteral("remove ") + key);
    return inner.remove(std::move(key));
  }
  void note(const QString& use) { (painted ? afterPaint : beforePaint).append(use); }

  MemorySecureStore inner;
  bool painted = false;
  QStringList beforePaint;
  QStringList afterPaint;
};

// Sets `store->painted` at the first paint of `root`.
class PaintSeen final : public QObject {
 public:
  PaintSeen(QWidget* root, std::shared_ptr<WatchedStore> store) : QObject(root), store_(std::move(store)) {
    root->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) store_->painted = true;
    return false;
  }

 private:
  std::shared_ptr<WatchedStore> store_;
};

const TelegramCredentials kStartCredentials{12345, "0123456789abcdef0123456789abcdef"};

// The program started by its entry on a profile of its own, on `store`.
struct Started {
  QTemporaryDir profile;
  VelqApp* root = nullptr;

  Started() {
    Accounts::standIn().reset();
    useFoldersIn(profile);
  }
  ~Started() {
    delete root;
    settle();
  }
  // The program's settings file, opened before the start (the program then shares it).
  std::shared_ptr<Preferences> settings() const {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(data);
    return Preferences::open(QDir(data).filePath("preferences.json"));
  }
  void start(const std::shared_ptr<WatchedStore>& store) {
    AppStartHooks hooks{.secureStore = store};
    ASSERT_EQ(runNorvelApp(hooks), 0);
    root = rootView();
    ASSERT_NE(root, nullptr);
    new PaintSeen(root, store);
  }
  AuthChoice::Screen screen() const { return root->authGate()->choice().screen; }
  AsyncValue<std::optional<TelegramCredentials>> credentials() const {
    return root->container().read(credentialsProvider);
  }
};

TEST(StartOnANewProfile, TheCredentialsScreenIsTheFirstFrameAndTheStoreIsAskedOnlyAfterIt) {
  if (AppConfig::builtInCredentials()) GTEST_SKIP() << "this build carries its own pair";
  Started program;
  auto store = std::make_shared<WatchedStore>();
  program.start(store);
  // Chosen before any event is handled: nothing was waited for.
  EXPECT_EQ(program.screen(), AuthChoice::Screen::Credentials);
  ASSERT_TRUE(QTest::qWaitFor([&] { return store->afterPaint.contains(QStringLiteral("read velq.tg.api_id")); }, 10000));
  settle();
  EXPECT_TRUE(store->beforePaint.isEmpty()) << store->beforePaint.join(u", ").toStdString();
  EXPECT_EQ(program.screen(), AuthChoice::Screen::Credentials);
  // The next start finds the profile marked as holding none.
  EXPECT_FALSE(AppConfig::mayHoldStored(*program.settings()));
}

TEST(StartOnANewProfile, APairStoredThereAllTheSameTakesThePlaceOfTheCredentialsScreen) {
  if (AppConfig::builtInCredentials()) GTEST_SKIP() << "this build carries its own pair";
  Started program;
  auto store = std::make_shared<WatchedStore>();
  // Stored by a program that keeps no mark in the settings.
  (void)AppConfig::saveCredentials(store->inner, kStartCredentials);
  program.start(store);
  EXPECT_EQ(program.screen(), AuthChoice::Screen::Credentials);
  ASSERT_TRUE(QTest::qWaitFor([&] { return program.screen() != AuthChoice::Screen::Credentials; }, 10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return program.credentials().hasValue(); }, 10000));
  EXPECT_EQ(program.credentials().value(), kStartCredentials);
  EXPECT_TRUE(AppConfig::mayHoldStored(*program.settings()));
  EXPECT_TRUE(store->beforePaint.isEmpty()) << store->beforePaint.join(u", ").toStdString();
}

TEST(StartOnANewProfile, AProfileFromBeforeTheMarkReadsItsStoreBehindTheSplash) {
  if (AppConfig::builtInCredentials()) GTEST_SKIP() << "this build carries its own pair";
  struct Case {
    const char* name;
    std::function<void(Preferences&)> settings;
  };
  const std::vector<Case> cases = {
      {"settings without the mark", [](Preferences& p) { p.setString(settings_keys::locale, QStringLiteral("en")); }},
      {"a mark of another kind", [](Preferences& p) { p.setString(QStringLiteral("credentials.mayBeStored"), "no"); }},
  };
  for (const Case& c : cases) {
    Started program;
    {
      auto settings = program.settings();
      c.settings(*settings);
      ASSERT_TRUE(settings->sync()) << c.name;
    }
    auto store = std::make_shared<WatchedStore>();
    (void)AppConfig::saveCredentials(store->inner, kStartCredentials);
    program.start(store);
    EXPECT_EQ(program.screen(), AuthChoice::Screen::Splash) << c.name;
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.credentials().hasValue(); }, 10000)) << c.name;
    EXPECT_EQ(program.credentials().value(), kStartCredentials) << c.name;
    EXPECT_NE(program.screen(), AuthChoice::Screen::Credentials) << c.name;
    EXPECT_TRUE(store->beforePaint.isEmpty()) << c.name << ": " << store->beforePaint.join(u", ").toStdString();
  }
}

}  // namespace
}  // namespace norvel
