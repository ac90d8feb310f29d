#include "world/world.h"

#include "fixtures/contacts_script.h"
#include "fixtures/folder_fixture.h"
#include "fixtures/home_account.h"
#include "fixtures/privacy_fixture.h"
#include "fixtures/storage_fixture.h"
#include "td_stand_in/td_json_builders.h"
#include "world/world_state.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>
#include <stdexcept>

namespace norvel::world {

namespace si = stand_in;

namespace {

// A well-mixed 64-bit value of its input (splitmix64): the fault dice, the same on every
// machine and standard library.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

std::uint64_t hashOf(const std::string& text) {
  std::uint64_t h = 1469598103934665603ULL;  // FNV-1a
  // Read as unsigned char, so that bytes above 127 hash alike where char is signed and where it is
  // not.
  for (const unsigned char c : text) h = (h ^ c) * 1099511628211ULL;
  return h;
}

// The errors a request that reaches the network may meet, as TDLib reports them.
Fault networkFault(std::uint64_t dice, const std::string& type) {
  Fault f;
  f.fails = true;
  switch (dice % 4) {
    case 0: {
      // Gives 2 to 29 seconds: a remainder of 0 gives 2 and one of 27 gives 29. The same number
      // goes into the message and into retryAfter, so they agree.
      const int seconds = static_cast<int>(2 + (dice >> 8) % 28);
      f.code = 429;
      f.message = "Too Many Requests: retry after " + std::to_string(seconds);
      f.retryAfter = seconds;
      break;
    }
    case 1:
      f.code = 500;
      f.message = "Internal Server Error";
      break;
    case 2:
      f.code = 400;
      f.message = type.rfind("send", 0) == 0 || type == "forwardMessages" ? "PEER_FLOOD" : "Bad Request";
      break;
    default:
      f.code = 500;
      f.message = "Request aborted";
      break;
  }
  return f;
}

}  // namespace

// faultFor() spares these types: they get no rolled error or delay and are not counted as network
// requests. A type missing from the list is treated as one that reaches the network, so a new
// local request has to be added here to stay free of faults.
bool answeredLocally(const std::string& type) {
  static const std::set<std::string, std::less<>> local = {
      "getOption", "setOption", "setTdlibParameters", "getMe", "getUser", "getChat", "getChats", "loadChats",
      "getChatHistory", "getMessage", "getMessages", "getMessageLocally", "openChat", "closeChat", "viewMessages",
      "setChatDraftMessage", "sendChatAction", "getFile", "downloadFile", "cancelDownloadFile", "readFile",
      "getChatNotificationSettingsExceptions", "getScopeNotificationSettings", "setChatNotificationSettings",
      "setScopeNotificationSettings", "toggleChatIsMarkedAsUnread", "getChatFolder", "getAutosaveSettings",
      "close", "logOut", "destroy", "setLogVerbosityLevel", "setLogStream", "getUserFullInfo", "getBasicGroupFullInfo",
      "getSupergroupFullInfo", "getChatPinnedMessage", "getRepliedMessage", "readAllChatMentions", "getMessageLink",
      "getInternalLinkType", "getCountries", "getCountryFlagEmoji", "getPhoneNumberInfoSync", "getLanguagePackString",
      "getThemedEmojiStatuses", "getStorageStatisticsFast", "getNetworkStatistics", "getChatListsToAddChat",
      "getArchiveChatListSettings", "loadActiveStories", "getUserPrivacySettingRules", "getAuthorizationState",
      "getSearchedForTags", "searchSecretMessages", "getMessageProperties", "getMessageAvailableReactions",
      "getTemporaryPasswordState"};
  return local.contains(type);
}

// For these types process() drops the delay of the immediate answer.
bool sendsMessages(const std::string& type) {
  return type == "sendMessage" || type == "sendMessageAlbum" || type == "forwardMessages" || type == "resendMessages";
}

World::State::State(const fixtures::HomeAccount& h, WorldOptions o) : options(o), home(h) {
  // A seed in the environment turns the faults on from the first request, without a call to
  // faults().
  faultSeed = World::seedFromEnvironment();
  seed();
}

World::State::~State() = default;

// Milliseconds since the world began: the virtual clock, or for real time the steady clock, which
// does not jump when the system time is set. The caller holds the mutex.
std::int64_t World::State::nowLocked() const {
  if (options.clock != WorldClock::RealTime) return clock;
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
}

std::int32_t World::State::dateLocked() const {
  if (options.clock == WorldClock::RealTime) {
    return static_cast<std::int32_t>(std::time(nullptr));
  }
  // The virtual clock moves the date on by whole seconds: at 2500 ms it is startDate + 2.
  return options.startDate + static_cast<std::int32_t>(clock / 1000);
}

void World::State::take(int client, Json request) {
  std::lock_guard lock(mutex);
  // Runs on the thread that sent the request. The time is noted now, so that the answer's delay
  // counts from the arrival even when the world's thread gets to it later.
  inbox.push_back({client, std::move(request), nowLocked()});
  lastClient = std::max(lastClient, client);
  busy = true;
  wake.notify_all();
}

// The loop of the world's thread. It empties the inbox first, then sends what is due, then moves
// the clock if it is automatic, and sleeps when none of these applies. The mutex is held
// throughout except during a delivery and while waiting.
void World::State::run() {
  std::unique_lock lock(mutex);
  while (!stopping) {
    if (!inbox.empty()) {
      busy = true;
      Arrival arrival = std::move(inbox.front());
      inbox.pop_front();
      // Runs with the mutex held, so the state does not change under a request while it is
      // answered.
      process(arrival.client, std::move(arrival.request), arrival.at);
      continue;
    }
    if (!plan.empty() && plan.nextDue() <= nowLocked()) {
      busy = true;
      Delivery delivery = plan.take();
      lock.unlock();
      deliver(std::move(delivery));
      lock.lock();
      continue;
    }
    if (!plan.empty() && options.clock == WorldClock::Automatic) {
      // Reached with an empty inbox and nothing due, so this jumps forward to the next delivery,
      // never back. With the clock at 20 and the next delivery due at 500, the clock becomes 500
      // and no real time passes.
      clock = plan.nextDue();
      continue;
    }
    busy = false;
    // Wakes advance(), which checks for itself whether what it waits for has been sent.
    settled.notify_all();
    if (!plan.empty() && options.clock == WorldClock::RealTime) {
      // Due times count from `started`, as nowLocked() does. An earlier notification ends the wait
      // too, so a new request is not kept waiting for the next delivery.
      wake.wait_until(lock, started + std::chrono::milliseconds(plan.nextDue()));
    } else {
      wake.wait(lock);
    }
  }
  busy = false;
  settled.notify_all();
}

// The result depends on the seed, the type and how many requests of that type came before, not on
// how different types interleave. A rerun with the same seed therefore gives the third request of
// a type the same fault, even if other types arrive in another order.
Fault World::State::faultFor(const std::string& type) {
  Fault none;
  // Counted before the early return, so the number is right also for requests that came before
  // faults were switched on.
  const int nth = ++typeCounts[type];
  if (!faultSeed || answeredLocally(type)) return none;
  ++networkRequests;
  const std::uint64_t dice = mix(mix(*faultSeed) ^ hashOf(type) ^ static_cast<std::uint64_t>(nth));
  const auto roll = static_cast<int>(dice % 100);
  // One roll from 0 to 99 decides both kinds. With failPercent 10 and latePercent 20, rolls 0 to 9
  // fail, 10 to 29 are late and 30 to 99 pass.
  if (roll < faultOptions.failPercent) {
    Fault f = networkFault(dice >> 7, type);
    faultRecords.push_back({type, nth, "error " + std::to_string(f.code) + " " + f.message});
    return f;
  }
  if (roll < faultOptions.failPercent + faultOptions.latePercent && faultOptions.maxLateMs > 0) {
    Fault f;
    // The delay starts at 500 ms and the next line caps it: with maxLateMs 2000 the sum runs from
    // 500 to 2499 and is cut to 2000; with maxLateMs 300 each late answer takes 300.
    f.lateMs = 500 + static_cast<std::int64_t>((dice >> 9) % static_cast<std::uint64_t>(faultOptions.maxLateMs));
    f.lateMs = std::min<std::int64_t>(f.lateMs, faultOptions.maxLateMs);
    faultRecords.push_back({type, nth, "late " + std::to_string(f.lateMs)});
    return f;
  }
  return none;
}

// Handles one request with the mutex held: logs it, rolls its fault, gets the outcome and plans
// the deliveries. Nothing is sent from here; run() does that when the time comes.
void World::State::process(int client, Json request, std::int64_t at) {
  // schedule() counts from this time, not from the moment the request is processed.
  arrivedAt = at;
  const std::string type = request.value("@type", "");
  receivedList.push_back(request);
  lastClient = std::max(lastClient, client);
  const Fault fault = faultFor(type);
  Outcome outcome;
  try {
    // The handler sees the whole fault. schedule() later reads just the delay from it, so an error
    // has to be in the outcome by then.
    outcome = answer(client, type, request, fault);
  } catch (const std::exception& e) {
    // A fault of the world itself: said on stderr, and the request goes to the rules (and so
    // shows as unanswered) instead of ending the process.
    std::fprintf(stderr, "world: %s: %s\n", type.c_str(), e.what());
    outcome = Outcome::handOn();
  }
  // Has to come before schedule(), which moves the contents out of the outcome.
  tellUnreadCounts(type, outcome);
  Fault timing = fault;
  if (sendsMessages(type)) timing.lateMs = 0;  // the sending's result is late instead (the handler's steps)
  schedule(client, request, std::move(outcome), timing);
  ++requestCount;
  // The restart happens once in a world's life. If the count is reached on setTdlibParameters or
  // close, the next request of another type sets it off, since the test below is "at least".
  if (faultSeed && faultOptions.restart && !restarted && type != "setTdlibParameters" && type != "close") {
    int after = faultOptions.restartAfter;
    // A negative restartAfter lets the seed choose: 40 plus a remainder of 0 to 80, so between 40
    // and 120 requests.
    if (after < 0) after = 40 + static_cast<int>(mix(*faultSeed ^ 0x5eed) % 81);
    if (requestCount >= after) {
      restarted = true;
      faultRecords.push_back({type, typeCounts[type], "restart"});
      // Said where a person replaying the seed looks: the one fault that changes every screen.
      std::fprintf(stderr, "world: seed %u closes the client after request %d (%s), as after a TDLib restart\n",
                   *faultSeed, requestCount, type.c_str());
      Delivery close;
      close.kind = Delivery::Kind::Close;
      close.client = client;
      // Three answer delays after the arrival, so an answer with the usual single delay goes out
      // before the client closes; one that is later still gets the abort error.
      plan.add(at + options.answerDelayMs * 3, std::move(close));
    }
  }
  wake.notify_all();
}

// Puts an outcome in the plan. A held one plans nothing, one handed on becomes a single ByRules
// delivery, and any other becomes the first delivery and one more for each step.
void World::State::schedule(int client, const Json& request, Outcome outcome, const Fault& fault) {
  const Json extra = request.contains("@extra") ? request["@extra"] : Json();
  // With an arrival at 1000, an answer delay of 20 and a fault of 500 ms, the answer is due at
  // 1520.
  const std::int64_t at = arrivedAt + options.answerDelayMs + fault.lateMs;
  if (outcome.way == Outcome::Way::Held) return;
  if (outcome.way == Outcome::Way::HandOn) {
    Delivery d;
    d.kind = Delivery::Kind::ByRules;
    d.client = client;
    d.request = request;
    plan.add(at, std::move(d));
    return;
  }
  Delivery first;
  first.client = client;
  first.extra = extra;
  first.answer = std::move(outcome.answer);
  first.before = std::move(outcome.before);
  first.after = std::move(outcome.after);
  plan.add(at, std::move(first));
  for (auto& step : outcome.steps) {
    Delivery later;
    later.client = client;
    later.after = std::move(step.updates);
    // A step with an answer carries the request's "@extra", which is how the program matches it to
    // its request; a step without one brings updates alone.
    if (!step.answer.is_null()) {
      later.extra = extra;
      later.answer = std::move(step.answer);
    }
    // Steps count from the first delivery, not from one another: with that at 1020, steps of 100
    // and 300 ms fall at 1120 and 1320.
    plan.add(at + step.afterMs, std::move(later));
  }
}

void World::State::deliver(Delivery d) {
  switch (d.kind) {
    case Delivery::Kind::ByRules:
      standIn->answerByRules(d.client, d.request);
      break;
    case Delivery::Kind::Close: {
      // As TDLib closes: the requests still open are answered with an error, then the client
      // reports its closing and is closed.
      std::vector<Delivery> open;
      {
        std::lock_guard lock(mutex);
        // Taken out of the plan under the lock, so that run() does not send them a second time,
        // and answered after it is released.
        open = plan.takeAnswersOf(d.client);
      }
      for (auto& pending : open) {
        // Planned deliveries that carry updates and no answer are dropped: no request waits for
        // them.
        if (pending.kind == Delivery::Kind::Objects && !pending.answer.is_null()) {
          standIn->deliver(pending.client, pending.extra, si::error(500, "Request aborted"));
        } else if (pending.kind == Delivery::Kind::ByRules) {
          standIn->deliver(pending.client, pending.request.value("@extra", Json()), si::error(500, "Request aborted"));
        }
      }
      standIn->deliver(d.client, Json(), nullptr, {},
                       {si::updateAuthorizationState("authorizationStateClosing"),
                        si::updateAuthorizationState("authorizationStateClosed")});
      std::lock_guard lock(mutex);
      sentList.push_back(si::updateAuthorizationState("authorizationStateClosed"));
      break;
    }
    case Delivery::Kind::Objects: {
      {
        std::lock_guard lock(mutex);
        for (const auto& u : d.before) sentList.push_back(u);
        if (!d.answer.is_null()) {
          Json copy = d.answer;
          if (!d.extra.is_null()) copy["@extra"] = d.extra;
          sentList.push_back(std::move(copy));
        }
        for (const auto& u : d.after) sentList.push_back(u);
      }
      standIn->deliver(d.client, d.extra, std::move(d.answer), std::move(d.before), std::move(d.after));
      break;
    }
  }
}

World::World(const fixtures::HomeAccount& home, WorldOptions options)
    : state_(std::make_shared<State>(home, options)) {}

World::~World() {
  if (state_->thread.joinable()) {
    {
      // The flag is set under the mutex so that the thread cannot miss it between its check and
      // its wait. The lock ends before join(), since the thread needs the mutex to leave its loop.
      std::lock_guard lock(state_->mutex);
      state_->stopping = true;
    }
    state_->wake.notify_all();
    state_->thread.join();
  }
  // The handlers stay installed in the stand-in and keep the state alive; they hand every
  // request on to the rules from now.
}

void World::install(si::TdStandIn& standIn) {
  State& s = *state_;
  // A second install would wrap the world's own handlers and start a second thread.
  if (s.standIn != nullptr) throw std::logic_error("the world is installed already");
  s.standIn = &standIn;
  // The fixtures install their handlers first, so that the loop over handledTypes() below finds
  // them and keeps them in `previous`.
  if (s.options.fixtures) {
    s.home.install(standIn);
    fixtures::ContactsScript(s.home.script().users).install(standIn);
    std::vector<std::int64_t> people;
    for (const auto& user : s.home.script().users) {
      // The first three users other than the account itself; the privacy and storage fixtures are
      // built around them.
      if (people.size() < 3 && si::int64Of(user["id"]) != s.myId) people.push_back(si::int64Of(user["id"]));
    }
    s.privacy = std::make_unique<fixtures::PrivacyFixture>(
        fixtures::PrivacyFixtureOptions{.users = people, .now = s.options.startDate, .me = s.myId});
    s.privacy->install(standIn);
    s.storage = std::make_unique<fixtures::StorageFixture>(
        fixtures::StorageFixtureOptions{.chats = people, .now = s.options.startDate});
    s.storage->install(standIn);
    s.folders = std::make_unique<fixtures::FolderFixture>(s.home);
    s.folders->install(standIn);
  }
  // Every request goes through the world's thread: the world's own types, the types handled
  // before it (whose handlers it asks there) and the rest (handed on to the rules from there).
  std::weak_ptr<State> weak = state_;
  // Makes the handler for one type, or with an empty type the one for all the rest, which reads
  // the type from the request. It holds a weak pointer, so a request that comes after the world is
  // gone finds no state and goes to the rules.
  const auto wrapper = [weak](const std::string& type) {
    return [weak, type](int client, const Json& request) -> std::optional<std::string> {
      const auto state = weak.lock();
      const std::string requestType = type.empty() ? request.value("@type", "") : type;
      if (!state || client < 0) {
        // td_execute answers at once, and a world gone hands everything on.
        if (state) {
          // td_execute needs its answer on the calling thread, so it goes straight to the earlier
          // handler and passes by the inbox, the clock, the faults and the logs.
          const auto found = state->previous.find(requestType);
          if (found != state->previous.end()) return found->second(client, request);
        }
        return std::nullopt;
      }
      {
        std::lock_guard lock(state->mutex);
        // Once stopping is set the thread takes nothing more from the inbox, and a request queued
        // then would stay held for good.
        if (state->stopping) return std::nullopt;
      }
      state->take(client, request);
      return std::string();  // held: the world's thread answers
    };
  };
  std::set<std::string> types(worldRequestTypes().begin(), worldRequestTypes().end());
  for (const std::string& type : standIn.handledTypes()) types.insert(type);
  for (const std::string& type : types) {
    // The earlier handler is copied before the next line replaces it; the other way round the
    // world would find its own wrapper.
    if (auto before = standIn.handlerOf(type)) s.previous.emplace(type, std::move(*before));
    standIn.handleText(type, wrapper(type));
  }
  standIn.handleOthers(wrapper(std::string()));
  // The groups, channels and options of the account as its start updates list them, so that
  // rights are known before any client starts.
  if (auto start = s.askPrevious(0, "setTdlibParameters", Json{{"@type", "setTdlibParameters"}})) {
    // The list holds the answer as well as the updates; objects of other types match none of the
    // tests and are passed over.
    for (const auto& o : *start) {
      const std::string t = o.value("@type", "");
      if (t == "updateSupergroup") s.supergroups[si::int64Of(o["supergroup"]["id"])] = o["supergroup"];
      if (t == "updateBasicGroup") s.basicGroups[si::int64Of(o["basic_group"]["id"])] = o["basic_group"];
      if (t == "updateOption") s.optionValues[o.value("name", "")] = o["value"];
    }
  }
  // Started last, when the handlers and the tables it reads are in place. The thread shares
  // ownership of the state that holds it, so the state is not freed until the destructor has
  // stopped and joined it.
  s.thread = std::thread([state = state_] { state->run(); });
}

void World::faults(std::uint32_t seed, FaultOptions options) {
  std::lock_guard lock(state_->mutex);
  // Counts for requests processed from now on. The counters of earlier requests are kept, so
  // replaying a seed needs the same number of requests of a type before this call.
  state_->faultSeed = seed;
  state_->faultOptions = options;
}

void World::faultsOff() {
  std::lock_guard lock(state_->mutex);
  // Stops the errors, the delays and a restart not yet set off. The log and the counters stay.
  state_->faultSeed.reset();
}

std::optional<std::uint32_t> World::seedFromEnvironment() {
  const char* text = std::getenv("NORVEL_WORLD_SEED");
  if (text == nullptr || *text == '\0') return std::nullopt;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  // The whole text has to be a number: "12" gives 12, while "12x" gives no seed instead of 12.
  if (end == text || *end != '\0') return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

std::optional<std::uint32_t> World::seed() const {
  std::lock_guard lock(state_->mutex);
  return state_->faultSeed;
}

std::vector<FaultRecord> World::faultLog() const {
  std::lock_guard lock(state_->mutex);
  return state_->faultRecords;
}

std::int64_t World::now() const {
  std::lock_guard lock(state_->mutex);
  return state_->nowLocked();
}

// Moves a virtual clock and blocks until the world's thread has handled the inbox and sent all
// that is due by then. A negative time counts as 0. On real time the argument has no effect and
// the call waits for what is due now.
void World::advance(std::int64_t ms) {
  State& s = *state_;
  std::unique_lock lock(s.mutex);
  if (s.options.clock != WorldClock::RealTime) s.clock += std::max<std::int64_t>(0, ms);
  // Marks the world busy until the thread has looked again; otherwise the wait could end on the
  // state from before the clock moved.
  s.busy = true;
  s.wake.notify_all();
  const std::int64_t target = s.nowLocked();
  s.settled.wait(lock, [&s, target] {
    // Without a running thread nothing would ever settle, so a world not yet installed returns at
    // once. Later deliveries do not hold the call up: after a move to 50, one due at 60 stays in
    // the plan.
    return s.stopping || !s.thread.joinable() ||
           (!s.busy && s.inbox.empty() && (s.plan.empty() || s.plan.nextDue() > target));
  });
}

// Alternates between the program's event loop and the world's thread until the condition holds.
// The limit is in real milliseconds whichever clock the world uses, and the condition is tested at
// least once, even with a limit of 0.
bool World::runUntil(const std::function<bool()>& done, int realTimeoutMs) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (true) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (done()) return true;
    if (elapsed.elapsed() > realTimeoutMs) return false;
    WorldClock clock = WorldClock::Automatic;
    {
      // The lock ends with this block, because advance() takes the same mutex.
      std::lock_guard lock(state_->mutex);
      clock = state_->options.clock;
    }
    // A manual clock gains 50 ms on each pass, so an answer due in 120 ms arrives on the third.
    // The other clocks are not pushed; the call then just waits for the thread.
    advance(clock == WorldClock::Manual ? 50 : 0);
    if (clock == WorldClock::RealTime) {
      // The answers come on real time: the thread sleeps in the event loop until the next
      // event (the program's receiving thread posts one for every text it takes), 5 ms at
      // most, so that a condition met without an event is seen too. Looking again at once
      // would keep the UI thread busy for as long as an answer is on its way.
      QTimer bound;
      bound.setSingleShot(true);
      bound.setTimerType(Qt::PreciseTimer);
      // The timer's own event ends the wait below when nothing else comes.
      bound.start(5);
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    } else {
      // The other clocks move only as the loop moves them: events already there are taken,
      // and the loop goes on at once.
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
  }
}

bool World::idle() const {
  std::lock_guard lock(state_->mutex);
  // Stricter than the wait in advance(): a delivery planned for later also means that the world is
  // not idle.
  return !state_->busy && state_->inbox.empty() && state_->plan.empty();
}

void World::forgetLogs() {
  std::lock_guard lock(state_->mutex);
  state_->receivedList.clear();
  state_->sentList.clear();
}

std::vector<Json> World::received(const std::string& type) const {
  std::lock_guard lock(state_->mutex);
  std::vector<Json> list;
  // Requests are logged as they are processed, so one still in the inbox is not listed yet. An
  // empty type selects them all.
  for (const auto& r : state_->receivedList) {
    if (type.empty() || r.value("@type", "") == type) list.push_back(r);
  }
  return list;
}

std::optional<Json> World::lastReceived(const std::string& type) const {
  auto list = received(type);
  if (list.empty()) return std::nullopt;
  return list.back();
}

std::vector<Json> World::sent(const std::string& type) const {
  std::lock_guard lock(state_->mutex);
  std::vector<Json> list;
  for (const auto& o : state_->sentList) {
    if (type.empty() || o.value("@type", "") == type) list.push_back(o);
  }
  return list;
}

std::optional<Json> World::chat(std::int64_t chatId) const {
  std::lock_guard lock(state_->mutex);
  const auto found = state_->chats.find(chatId);
  if (found == state_->chats.end()) return std::nullopt;
  return found->second;
}

std::vector<Json> World::history(std::int64_t chatId) const {
  std::lock_guard lock(state_->mutex);
  std::vector<Json> list;
  const auto found = state_->messages.find(chatId);
  if (found != state_->messages.end()) {
    // The map is ordered by message id, so walking it backwards gives the newest first.
    for (auto it = found->second.rbegin(); it != found->second.rend(); ++it) list.push_back(it->second);
    return list;
  }
  const auto& fixture = state_->home.script().messages;
  // The fixture's messages are used while the world has no entry for the chat. An entry that has
  // become empty still wins, so deleted messages do not come back. The fixture is sorted to give
  // the same newest-first order.
  if (const auto f = fixture.find(chatId); f != fixture.end()) {
    list = f->second;
    std::sort(list.begin(), list.end(),
              [](const Json& a, const Json& b) { return si::int64Of(a["id"]) > si::int64Of(b["id"]); });
  }
  return list;
}

std::optional<Json> World::message(std::int64_t chatId, std::int64_t messageId) const {
  // No lock is taken here, since history() takes the mutex itself and returns a copy.
  for (const Json& m : history(chatId)) {
    if (si::int64Of(m["id"]) == messageId) return m;
  }
  return std::nullopt;
}

// The key is "main", "archive" or "folder:" with the folder's id, such as "folder:7"; an unknown
// key gives an empty list.
std::vector<std::int64_t> World::chatList(const std::string& key) const {
  std::lock_guard lock(state_->mutex);
  struct Ranked {
    bool pinned;
    std::int64_t order;
    std::int64_t id;
  };
  std::vector<Ranked> ranked;
  for (const auto& [id, chat] : state_->chats) {
    for (const auto& p : chat.value("positions", Json::array())) {
      const std::string list = p["list"].value("@type", "");
      const bool matches = (key == "main" && list == "chatListMain") || (key == "archive" && list == "chatListArchive") ||
                           (key.rfind("folder:", 0) == 0 && list == "chatListFolder" &&
                            std::to_string(p["list"].value("chat_folder_id", 0)) == key.substr(7));
      const std::int64_t order = si::int64Of(p["order"]);
      // In TDLib an order of 0 means that the chat is not in that list.
      if (matches && order != 0) ranked.push_back({p.value("is_pinned", false), order, id});
    }
  }
  std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    // Pinned chats come first whatever their order; within each group the higher order leads.
    if (a.pinned != b.pinned) return a.pinned;
    return a.order > b.order;
  });
  std::vector<std::int64_t> ids;
  for (const auto& r : ranked) ids.push_back(r.id);
  return ids;
}

std::optional<Json> World::option(const std::string& name) const {
  std::lock_guard lock(state_->mutex);
  const auto found = state_->optionValues.find(name);
  if (found == state_->optionValues.end()) return std::nullopt;
  return found->second;
}

Json World::me() const {
  std::lock_guard lock(state_->mutex);
  return state_->me;
}

int World::client() const {
  std::lock_guard lock(state_->mutex);
  // The highest client id seen so far, which is the newest one, as ids keep growing.
  return state_->lastClient;
}

void World::forbidWriting(std::int64_t chatId) {
  std::lock_guard lock(state_->mutex);
  state_->forbidden.insert(chatId);
}

Json World::arrive(std::int64_t chatId, std::int64_t senderUserId, const std::string& text, const Json& entities) {
  State& s = *state_;
  std::lock_guard lock(s.mutex);
  Json made;
  Delivery d;
  d.client = s.lastClient;
  d.after = s.arrival(chatId, senderUserId, text, entities, &made);
  // No updates means that no message was made, so the caller gets null and nothing is planned.
  if (d.after.empty()) return nullptr;
  // Due at once, but sent by the world's thread: the message is returned before the program has
  // received it, so a test still has to run the world to see it there.
  s.plan.add(s.nowLocked(), std::move(d));
  s.busy = true;
  s.wake.notify_all();
  return made;
}

Json World::arriveDocument(std::int64_t chatId, std::int64_t senderUserId, const std::string& fileName,
                           std::int64_t size) {
  State& s = *state_;
  std::lock_guard lock(s.mutex);
  Json made;
  Delivery d;
  d.client = s.lastClient;
  // The same path as arrive(), with an empty text and the document as the content.
  d.after = s.arrival(chatId, senderUserId, "", Json::array(), &made, s.arrivingDocument(fileName, size));
  if (d.after.empty()) return nullptr;
  s.plan.add(s.nowLocked(), std::move(d));
  s.busy = true;
  s.wake.notify_all();
  return made;
}

void World::restart() {
  State& s = *state_;
  std::lock_guard lock(s.mutex);
  Delivery close;
  close.kind = Delivery::Kind::Close;
  close.client = s.lastClient;
  // Planned for now, not sent from here, so that the closing runs on the world's thread and aborts
  // the client's answers still in the plan.
  s.plan.add(s.nowLocked(), std::move(close));
  s.busy = true;
  s.wake.notify_all();
}

}  // namespace norvel::world
