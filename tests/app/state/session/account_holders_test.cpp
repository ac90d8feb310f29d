#include "app/state/session/account_holders.h"

#include "app/core/async/completion.h"
#include "app/core/async/state_error.h"
#include "app/state/preferences.h"
#include "app/state/session/draft_carrier.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/chat_list_snapshot.h"
#include "support/stand_in_accounts.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace norvel {
namespace {

namespace si = stand_in;
using si::Json;
using Accounts = test::StandInAccounts;

// The real slots notifier, with each removal logged before it is carried out, so a test sees where
// it falls among the starts and closes. setAll lets a test put slots, active slot and labels in
// place in one step.
class RecordingSlots final : public AccountSlotsNotifier {
 public:
  explicit RecordingSlots(std::vector<std::string>& log) : log_(log) {}
  QCoro::Task<void> removeSlot(int slot) override {
    log_.push_back("remove slot " + std::to_string(slot));
    co_await AccountSlotsNotifier::removeSlot(slot);
  }
  void setAll(AccountSlots slots) { setState(std::move(slots)); }

 private:
  // Belongs to the Fixture, whose destructor drops the container, and this notifier with it,
  // before the log goes.
  std::vector<std::string>& log_;
};

// Shell settings that a test sets directly. The fixture makes shellSettingsProvider watch this
// holder, so a set() reaches whatever depends on the real provider.
class SettingsHolder final : public Notifier<ShellSettings> {
 public:
  void set(ShellSettings s) { setState(std::move(s)); }

 protected:
  ShellSettings build(Ref&) override { return {}; }
};
const NotifierProvider<SettingsHolder> testSettings("testSettings");

// The start of an account that waits until `gate` is answered, then starts as `start` does.
QCoro::Task<std::shared_ptr<TelegramAccount>> heldStart(Future<void> gate,
                                                        QCoro::Task<std::shared_ptr<TelegramAccount>> start) {
  // Both parameters are taken by value because the coroutine outlives the call that made it;
  // references would dangle while it waits here.
  co_await gate;
  co_return co_await start;
}

// The default settings start accounts with "uz", as the logs below show, so "ru" makes a change of
// language visible there.
ShellSettings ruSettings() {
  ShellSettings s;
  s.localeCode = "ru";
  return s;
}
ShellSettings hiding(std::vector<std::int64_t> ids) {
  ShellSettings s;
  s.hiddenChatIds = std::move(ids);
  return s;
}

// The holders of a container whose starter starts real accounts on the stand-in. The log
// names each start (slot and language) and each close TDLib was asked for (slot).
struct Fixture {
  Accounts td;
  std::vector<std::string> log;
  // Holding the accounts here lets a test look at one after the holder has dropped it.
  std::map<int, std::shared_ptr<TelegramAccount>> accounts;  // by slot, the latest start
  // The close handler is given a client id only; this leads back to the slot for the log. A
  // restarted slot has a new client, so several ids may lead to one slot.
  std::map<int, int> slotOfClient;
  // Read when the store is asked to load, not when the fixture is built, so a test can clear it
  // after construction.
  std::optional<TelegramCredentials> stored = TelegramCredentials{12345, "0123456789abcdef0123456789abcdef"};
  // Looked at on each start, so it must be set before the account is first watched.
  bool failStart = false;
  // While set, every start waits for it to be answered.
  std::optional<Completion<void>> holdStart;
  std::unique_ptr<ProviderContainer> container;

  // `more`: overrides of the test's own, after the fixture's.
  explicit Fixture(std::vector<Override> more = {}) {
    Accounts::standIn().handle("close", [this](int client, const Json&) -> std::optional<Json> {
      log.push_back("dispose " + std::to_string(slotOfClient[client]));
      return std::nullopt;  // the stand-in's own answer and closed state follow
    });
    auto store = std::make_shared<CredentialsStore>();
    store->load = [this]() -> QCoro::Task<std::optional<TelegramCredentials>> { co_return stored; };
    store->save = [](TelegramCredentials) -> QCoro::Task<void> { co_return; };
    AccountStarter start = td.starter([this](const std::shared_ptr<TelegramAccount>& account) {
      accounts[static_cast<int>(account->slot())] = account;
      slotOfClient[account->client().clientId()] = static_cast<int>(account->slot());
    });
    AccountStarter starter = [this, start](int slot, TelegramCredentials credentials, QString locale) {
      // Logged before the start can fail or wait, so a failed or held start leaves its line too.
      log.push_back("start " + std::to_string(slot) + " " + locale.toStdString());
      if (failStart) {
        // An empty environment fails the start the way a broken machine would.
        return accountStarter(AccountEnvironment())(slot, std::move(credentials), std::move(locale));
      }
      if (holdStart) return heldStart(holdStart->future(), start(slot, std::move(credentials), std::move(locale)));
      return start(slot, std::move(credentials), std::move(locale));
    };
    std::vector<Override> overrides{
        credentialsStoreProvider.overrideWithValue(store),
        accountStarterProvider.overrideWithValue(starter),
        shellSettingsProvider.overrideWith([](Ref& ref) { return ref.watch(testSettings); }),
        accountSlotsProvider.overrideWithNotifier<RecordingSlots>(
            [this] { return std::make_unique<RecordingSlots>(log); }),
    };
    for (Override& one : more) overrides.push_back(std::move(one));
    container = std::make_unique<ProviderContainer>(std::move(overrides));
  }
  ~Fixture() {
    // The accounts' closing runs on after the container is gone; settle() lets it finish while the
    // log and the maps used by the close handler still exist.
    container.reset();
    Accounts::settle();
  }
  // The cast holds because the fixture overrides accountSlotsProvider with a RecordingSlots; an
  // override of the same provider in `more` would have to keep to that type.
  RecordingSlots& slots() { return static_cast<RecordingSlots&>(container->notifier(accountSlotsProvider)); }
  // Keeps the account holder watched, as AuthGate does.
  ProviderContainer::Subscription watchAccount() {
    return container->listen(telegramProvider, [](const auto&, const auto&) {});
  }
  // Lets a start finish, then gives the account. The read throws when there is none, so tests that
  // expect no account use telegramProvider. The reference is good only while the holder or
  // `accounts` still has the account; a test that needs it past a switch takes the shared pointer
  // instead.
  TelegramAccount& ready() {
    Accounts::settle();
    return *container->read(accountProvider);
  }
};

TEST(AccountHolders, WithoutCredentialsThereIsNoAccountAndNoState) {
  Fixture f;
  f.stored.reset();
  auto keep = f.watchAccount();
  Accounts::settle();
  const auto account = f.container->read(telegramProvider);
  // Having no account is a finished value, a null pointer, and not an error. accountProvider,
  // which has to give an account, is the one that throws.
  ASSERT_TRUE(account.hasValue());
  EXPECT_EQ(account.value(), nullptr);
  EXPECT_EQ(f.container->read(authStateProvider), nullptr);
  EXPECT_THROW(f.container->read(accountProvider), StateError);
  EXPECT_TRUE(f.log.empty());
}

TEST(AccountHolders, SlotSwitchDisposesTheOldAccountBeforeStartingTheNext) {
  Fixture f;
  auto keep = f.watchAccount();
  EXPECT_EQ(f.ready().slot(), 1);
  // Labels, more slots and a new language do not restart the account.
  f.slots().setAll({{1, 2}, 1, {{1, "Ann"}}});
  f.container->notifier(testSettings).set(ruSettings());
  Accounts::settle();
  f.slots().switchTo(2);
  EXPECT_EQ(f.ready().slot(), 2);
  // Slot 1 has a single start in spite of the changes above. Slot 2 starts with "ru": the language
  // is taken at the start, though changing it restarts nothing.
  EXPECT_EQ(f.log, (std::vector<std::string>{"start 1 uz", "dispose 1", "start 2 ru"}));
}

// Ghost mode is the account's from its start, follows every change, and reaches the next
// slot's account too; the account of a switched-away slot is left as it was.
TEST(AccountHolders, EveryStartedAccountFollowsTheGhostModeSetting) {
  QTemporaryDir dir;
  auto preferences = Preferences::open(dir.filePath("prefs.json"));
  // Stored before the container exists, so the setting is already on when the first account
  // starts.
  preferences->setBool(settings_keys::ghostMode, true);
  Fixture f({sharedPreferencesProvider.overrideWithValue(preferences)});
  f.slots().setAll({{1, 2}, 1, {}});
  auto keep = f.watchAccount();
  EXPECT_TRUE(f.ready().ghostMode());
  f.container->notifier(settingsProvider).setGhostMode(false);
  EXPECT_FALSE(f.ready().ghostMode()) << "at once, before anything else can send";
  f.container->notifier(settingsProvider).setGhostMode(true);
  EXPECT_TRUE(f.ready().ghostMode());
  // A pointer of the test's own keeps the old account readable after the switch.
  auto first = f.accounts.at(1);
  f.slots().switchTo(2);
  TelegramAccount& second = f.ready();
  EXPECT_EQ(second.slot(), 2);
  EXPECT_TRUE(second.ghostMode());
  f.container->notifier(settingsProvider).setGhostMode(false);
  EXPECT_FALSE(second.ghostMode());
  // The setting went to false after the switch, so a subscription left on the old account would
  // have turned this false as well.
  EXPECT_TRUE(first->ghostMode()) << "the old account no longer listens";
}

TEST(AccountHolders, TheAuthorizationStateIsTheLiveAccountsAndAClosedOneRemovesItsSlot) {
  Fixture f;
  f.slots().setAll({{1, 2}, 1, {}});
  auto keep = f.watchAccount();
  Accounts::settle();
  auto first = f.accounts.at(1);
  f.slots().switchTo(2);
  Accounts::settle();
  Accounts::apply(*first, si::updateAuthorizationState("authorizationStateClosed"));  // the close after a switch
  Accounts::settle();
  TelegramAccount& second = f.ready();
  ASSERT_NE(f.container->read(authStateProvider), nullptr);
  // Slot 1's late closed state must not show here; the state belongs to slot 2's account, which is
  // waiting for a phone number.
  EXPECT_EQ(f.container->read(authStateProvider)->getConstructor(), "authorizationStateWaitPhoneNumber");
  // A log-out: TDLib logs the session out, then closes.
  Accounts::apply(second, si::updateAuthorizationState("authorizationStateLoggingOut"));
  Accounts::apply(second, si::updateAuthorizationState("authorizationStateClosed"));
  Accounts::settle();
  // There is one removal, of slot 2: the late close of slot 1 caused none. With slot 2 gone, slot
  // 1 is active again and gets a new account.
  EXPECT_EQ(f.log, (std::vector<std::string>{"start 1 uz", "dispose 1", "start 2 uz", "remove slot 2", "dispose 2",
                                             "start 1 uz"}));
}

// TDLib closing a client by itself (no log-out before it) leaves the authorization in the
// slot's database: the same slot's account starts again, and the slot and its data stay.
TEST(AccountHolders, AClientClosedWithoutALogOutStartsTheSameSlotAgain) {
  Fixture f;
  // Slot 2 is active from the beginning, so a wrong fall back to slot 1 would show in the log and
  // in the slot checks.
  f.slots().setAll({{1, 2}, 2, {}});
  auto keep = f.watchAccount();
  Accounts::settle();
  auto first = f.accounts.at(2);
  // No logging-out state comes before these two. That is what tells this close from the log-out in
  // the test above, which removes the slot.
  Accounts::apply(*first, si::updateAuthorizationState("authorizationStateClosing"));
  Accounts::apply(*first, si::updateAuthorizationState("authorizationStateClosed"));
  Accounts::settle();
  TelegramAccount& again = f.ready();
  // `first` still owns the old account, so the new one cannot lie at the same address and the
  // comparison of pointers is sound.
  EXPECT_NE(&again, first.get()) << "no new account";
  EXPECT_EQ(again.slot(), 2);
  EXPECT_EQ(f.container->read(accountSlotsProvider).slots, (std::vector<int>{1, 2}));
  EXPECT_EQ(f.container->read(accountSlotsProvider).active, 2);
  // The old account is still disposed of, which asks for a close although its client has already
  // closed, and only then does the slot start again.
  EXPECT_EQ(f.log, (std::vector<std::string>{"start 2 uz", "dispose 2", "start 2 uz"}));
}

TEST(AccountHolders, AFailedStartIsTheHoldersError) {
  Fixture f;
  f.failStart = true;
  auto keep = f.watchAccount();
  Accounts::settle();
  const auto account = f.container->read(telegramProvider);
  ASSERT_TRUE(account.hasError());
  // The holder passes on the starter's own message, here the one for an empty environment.
  EXPECT_EQ(account.errorText(), "an account needs the process's secure store and clock");
}

// The program closing while an account is still starting: the late account never reaches the
// container that is gone, and it is closed.
TEST(AccountHolders, AnAccountStillStartingWhenItsContainerGoesIsClosed) {
  Fixture f;
  f.holdStart.emplace();
  auto keep = f.watchAccount();
  Accounts::settle();
  ASSERT_EQ(f.log, (std::vector<std::string>{"start 1 uz"}));
  keep.cancel();
  f.container.reset();
  // Answered only after the container is gone, so the start finishes with nobody left to take the
  // account.
  f.holdStart->complete();
  Accounts::settle();
  // `accounts` still owns the late account here, so this close was asked for outright and did not
  // come from the last pointer going away.
  EXPECT_EQ(f.log, (std::vector<std::string>{"start 1 uz", "dispose 1"}));
}

// The drafts of the slot's closed clients, as the program's new clients of the slot are sent them.
struct DraftsSent {
  std::int64_t chatId;
  std::string text;  // empty: the draft cleared
  // 0 when the draft is cleared or replies to nothing.
  std::int64_t replyTo;
  friend bool operator==(const DraftsSent&, const DraftsSent&) = default;
};
// Turns the draft requests one client received into values that compare easily. A restart brings a
// new client id, so the result for a new client leaves out what earlier clients were sent. A plain
// draft "birinchi" for chat 20 reads as {20, "birinchi", 0}.
std::vector<DraftsSent> draftsSentTo(int client) {
  std::vector<DraftsSent> out;
  for (const auto& r : Accounts::standIn().requests(client, "setChatDraftMessage")) {
    const Json& draft = r.request["draft_message"];
    out.push_back({si::int64Of(r.request["chat_id"]),
                   draft.is_null() ? std::string() : draft["content"]["text"].value("text", std::string()),
                   draft.is_null() || draft["reply_to"].is_null() ? 0 : si::int64Of(draft["reply_to"]["message_id"])});
  }
  return out;
}

// TDLib closes the client under drafts it has not taken yet, twice in a row: each draft, typed
// before one of the closes, waits in the carrier (a chat opened meanwhile shows it) and goes to
// the slot's next signed-in account, until TDLib has taken it.
TEST(AccountHolders, DraftsTypedBeforeEachOfTwoRestartsInARowReachTheSlotsNextAccount) {
  Fixture f;
  si::ScriptedAccount script;
  script.me = si::user({.id = 70, .firstName = "Me"});
  script.install(Accounts::standIn());
  // TDLib takes no draft until the test answers.
  Accounts::standIn().on("setChatDraftMessage").hold();
  auto keep = f.watchAccount();
  const std::shared_ptr<DraftCarrier> drafts = f.container->read(draftCarrierProvider);
  // Reads afresh on each call, because a restart replaces the account and a kept pointer would
  // name the closed one.
  const auto current = [&] { return f.container->read(accountProvider); };
  // Has TDLib close the current client without a log-out, so the same slot starts again, and gives
  // the new client's id for draftsSentTo.
  const auto restart = [&] {
    // Held to the end of the lambda, so the new account cannot take the old one's address and look
    // unchanged.
    const std::shared_ptr<TelegramAccount> before = current();
    Accounts::standIn().push(before->client().clientId(),
                             si::updateAuthorizationState("authorizationStateClosing"));
    Accounts::standIn().push(before->client().clientId(), si::updateAuthorizationState("authorizationStateClosed"));
    Accounts::settle();
    Accounts::settle();
    const std::shared_ptr<TelegramAccount> after = current();
    EXPECT_NE(after, before) << "no new account";
    return after->client().clientId();
  };
  f.ready();

  // Its request is held without an answer, so the draft counts as not taken when the client
  // closes.
  drafts->save(current(), 20, nullptr, {"birinchi", std::nullopt});
  const int second = restart();
  EXPECT_EQ(draftsSentTo(second), (std::vector<DraftsSent>{{20, "birinchi", 0}}));
  drafts->save(current(), 21, nullptr, {"ikkinchi", ReplyTarget(5)});
  // The second client was sent this draft but has not answered; being sent is not enough to end
  // the wait.
  ASSERT_TRUE(drafts->pending(1, 20, nullptr));
  EXPECT_EQ(drafts->pending(1, 20, nullptr)->text, "birinchi");

  const int third = restart();
  // The third client gets both, the older first: chat 20's draft has now outlived two clients and
  // chat 21's one.
  EXPECT_EQ(draftsSentTo(third), (std::vector<DraftsSent>{{20, "birinchi", 0}, {21, "ikkinchi", 5}}));
  ASSERT_TRUE(drafts->pending(1, 21, nullptr));
  EXPECT_EQ(drafts->pending(1, 21, nullptr)->text, "ikkinchi");
  // TDLib takes one and refuses the other: neither waits any longer, nor goes out again.
  const auto held = Accounts::standIn().requests(third, "setChatDraftMessage");
  // The first held request is chat 20's and the second chat 21's, the order just checked.
  Accounts::standIn().reply(held[0], Json{{"@type", "ok"}});
  Accounts::standIn().reply(held[1], si::error(400, "Chat not found"));
  Accounts::settle();
  EXPECT_FALSE(drafts->pending(1, 20, nullptr));
  EXPECT_FALSE(drafts->pending(1, 21, nullptr));
  const int fourth = restart();
  EXPECT_TRUE(draftsSentTo(fourth).empty());
}

// A session that ended takes its drafts with it: the slot's next account may be another user's.
TEST(AccountHolders, ALoggedOutSlotsDraftsAreDropped) {
  Fixture f;
  si::ScriptedAccount script;
  script.me = si::user({.id = 70, .firstName = "Me"});
  script.install(Accounts::standIn());
  Accounts::standIn().on("setChatDraftMessage").hold();
  auto keep = f.watchAccount();
  TelegramAccount& first = f.ready();
  const std::shared_ptr<DraftCarrier> drafts = f.container->read(draftCarrierProvider);
  drafts->save(f.container->read(accountProvider), 20, nullptr, {"kimga", std::nullopt});
  const int client = first.client().clientId();
  // The logging-out state comes first, unlike in the restarts above, where the drafts wait for the
  // slot's next account.
  for (const char* state : {"authorizationStateLoggingOut", "authorizationStateClosing", "authorizationStateClosed"}) {
    Accounts::standIn().push(client, si::updateAuthorizationState(state));
  }
  Accounts::settle();
  EXPECT_FALSE(drafts->pending(1, 20, nullptr));
}

// Chats of every kind in the main list (in the order given), one archived and one in folder 3.
void addChats(TelegramAccount& a) {
  // User 7 being a bot puts chat 2, the private chat with that user, under "type:bot" and not
  // under "type:private".
  Accounts::apply(a, si::updateUser(si::user({.id = 7, .firstName = "Bot", .isBot = true})));
  Accounts::apply(a, si::updateUser(si::user({.id = 8, .firstName = "Ann"})));
  Accounts::apply(a, si::updateUser(si::user({.id = 9, .firstName = "Sam"})));
  // The higher order comes first, so the main list reads 5, 4, 3, 2, 1. Chat 6 has order 0, which
  // keeps it out of the main list; its place in the archive is given below.
  const struct {
    std::int64_t id;
    Json type;
    std::int64_t order;
    std::int32_t unread;
  } chats[] = {
      {1, si::chatTypePrivate(8), 10, 0},     {2, si::chatTypePrivate(7), 20, 0},
      {3, si::chatTypeBasicGroup(30), 30, 2}, {4, si::chatTypeSupergroup(40, true), 40, 0},
      {5, si::chatTypePrivate(9), 50, 0},     {6, si::chatTypeBasicGroup(60), 0, 0},
  };
  for (const auto& c : chats) {
    Json chat = si::chat({.id = c.id,
                          .type = c.type,
                          .title = "Chat " + std::to_string(c.id),
                          .order = c.order,
                          .unreadCount = c.unread});
    // Chat 4 has no unread messages, so it is in "type:unread" by this mark alone, while chat 3 is
    // there by its count of 2.
    if (c.id == 4) chat["is_marked_as_unread"] = true;
    Accounts::apply(a, si::updateNewChat(chat));
  }
  Accounts::apply(a, si::updateChatPosition(6, si::chatPosition(si::chatListArchive(), 5)));
  // A folder has positions of its own: chat 3 with 9 comes before chat 1 with 8. Both keep their
  // places in the main list.
  Accounts::apply(a, si::updateChatPosition(3, si::chatPosition(si::chatListFolder(3), 9)));
  Accounts::apply(a, si::updateChatPosition(1, si::chatPosition(si::chatListFolder(3), 8)));
  Accounts::settle();
}

TEST(ChatLists, FilterByKeyTabAndHiddenChatsKeepingOrder) {
  Fixture f;
  auto keep = f.watchAccount();
  TelegramAccount& a = f.ready();
  addChats(a);
  using Ids = std::vector<std::int64_t>;
  struct Case {
    const char* key;
    Ids hidden;
    Ids expected;
  };
  // Hidden chats leave the main and type lists and show under "hidden", whichever list they are
  // from: {6, 5} gives 5 from the main list and 6 from the archive, whatever the order in the
  // setting. An unknown type filters nothing out, whereas a folder key without a number gives an
  // empty list.
  const Case cases[] = {
      {"main", {}, {5, 4, 3, 2, 1}},
      {"main", {5}, {4, 3, 2, 1}},
      {"hidden", {}, {}},
      {"hidden", {6, 5}, {5, 6}},
      {"archive", {}, {6}},
      {"folder:3", {}, {3, 1}},
      {"folder:x", {}, {}},  // names no list
      {"type:private", {}, {5, 1}},
      {"type:private", {1}, {5}},
      {"type:group", {}, {3}},
      {"type:channel", {}, {4}},
      {"type:bot", {}, {2}},
      {"type:unread", {}, {4, 3}},
      {"type:other", {}, {5, 4, 3, 2, 1}},
  };
  for (const Case& c : cases) {
    // One container serves all the cases, so a changed setting must show in the very next read,
    // with no settle() between.
    f.container->notifier(testSettings).set(hiding(c.hidden));
    Ids ids;
    for (const auto& chat : f.container->read(chatListProvider(QString::fromLatin1(c.key)))) ids.push_back(chat->id);
    EXPECT_EQ(ids, c.expected) << c.key;
  }
}

TEST(ChatLists, RecomputeOnceForABurstOfChanges) {
  Fixture f;
  auto keep = f.watchAccount();
  TelegramAccount& a = f.ready();
  int changes = 0;
  auto sub = f.container->listen(chatListProvider("main"), [&](const auto&, const auto&) { ++changes; });
  Accounts::apply(a, si::updateNewChat(si::chat({.id = 1, .type = si::chatTypePrivate(8), .title = "A", .order = 1})));
  Accounts::apply(a, si::updateNewChat(si::chat({.id = 2, .type = si::chatTypePrivate(9), .title = "B", .order = 2})));
  Accounts::settle();
  // Two chats arrived but the watcher was told once: the list is worked out again after the burst,
  // not per update.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(f.container->read(chatListProvider("main")).size(), 2u);
}

TEST(ChatHolders, TheChatTheUserAndMeAreTheAccountsCachedObjects) {
  Fixture f;
  si::ScriptedAccount script;
  script.me = si::user({.id = 70, .firstName = "Me"});
  // Has to be in place before watchAccount() starts the account, which would otherwise sign in
  // without the script.
  script.install(Accounts::standIn());
  auto keep = f.watchAccount();
  TelegramAccount& a = f.ready();
  addChats(a);
  EXPECT_EQ(f.container->read(meProvider), a.me());
  ASSERT_NE(f.container->read(userProvider(8)), nullptr);
  EXPECT_EQ(f.container->read(userProvider(8))->firstName, "Ann");
  // Pointers are compared, so an equal copy of the chat would not pass.
  EXPECT_EQ(f.container->read(chatProvider(3)), a.chats.value(3));
  EXPECT_EQ(f.container->read(chatProvider(99)), nullptr);
  int changes = 0;
  auto sub = f.container->listen(chatProvider(3), [&](const auto&, const auto&) { ++changes; });
  // Takes chat 3 from 2 unread messages to 0, which its watcher must see as a single change.
  Accounts::apply(a, si::updateChatReadInbox(3, 0, 0));
  Accounts::settle();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(f.container->read(chatProvider(3))->unreadCount, 0);
}

TEST(Files, ACompleteFileStartsNoDownloadAnUnknownOneDoesAndRelaysUpdates) {
  Fixture f;
  auto keep = f.watchAccount();
  TelegramAccount& a = f.ready();
  // Left unanswered, so a download that was asked for stays open and no answer interferes with the
  // updates sent by hand.
  Accounts::standIn().on("downloadFile").hold();
  Accounts::apply(
      a, si::updateFile(si::file(
             {.id = 7, .size = 10, .localPath = "/tmp/seven", .downloadedSize = 10, .downloadCompleted = true})));
  const auto downloads = [&] { return Accounts::standIn().requests(a.client().clientId(), "downloadFile").size(); };
  {
    auto sub = f.container->listen(fileProvider(7), [](const auto&, const auto&) {});
    ASSERT_NE(f.container->read(fileProvider(7)).value(), nullptr);
    EXPECT_TRUE(isDownloaded(f.container->read(fileProvider(7)).value().get()));
    // Without this wait the count could be zero merely because a request had not gone out yet.
    Accounts::settle();
    EXPECT_EQ(downloads(), 0u);
  }
  Accounts::settle();
  auto sub = f.container->listen(fileProvider(8), [](const auto&, const auto&) {});
  // A file not heard of yet is a null value, not an error.
  EXPECT_EQ(f.container->read(fileProvider(8)).value(), nullptr);
  Accounts::settle();
  EXPECT_EQ(downloads(), 1u);
  Accounts::apply(a, si::updateFile(si::file({.id = 8, .size = 10, .downloadedSize = 4, .downloadingActive = true})));
  // The update shows at once, without settle(): 4 of 10 bytes, while the download request is still
  // unanswered.
  ASSERT_NE(f.container->read(fileProvider(8)).value(), nullptr);
  EXPECT_EQ(f.container->read(fileProvider(8)).value()->local->downloadedSize, 4);
  sub.cancel();
  Accounts::settle();
  // The provider goes once the event loop has run after its last watcher left.
  EXPECT_FALSE(f.container->exists(fileProvider(8)));
}

}  // namespace
}  // namespace norvel
