// A TDLib JSON library for tests: exports TDLib's four functions, so the program loads it
// through TDJSON_PATH exactly like the real library, and answers from a script the test
// writes through one extra function, td_stand_in_control (see td_stand_in.h for the C++
// side). Nothing here touches a network or a disk.
//
// Threads: td_send, td_execute and td_stand_in_control may be called from any thread (the
// program calls them on its UI thread), td_receive from one receiving thread at a time.
// Everything shared is guarded by `mutex`.

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#define STAND_IN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using Json = nlohmann::ordered_json;

// Called synchronously from td_send/td_execute with the client id (-1 for td_execute) and
// the request text; returns null to fall through to the rules, or a malloc'ed text of JSON
// objects one a line: the answer, then the updates pushed after it (an empty text: no answer,
// the request is held).
using Handler = char* (*)(void* context, int clientId, const char* request);

struct Response {
  std::optional<Json> answer;  // absent: the request is held until the test replies
  std::vector<Json> updatesAfter;
};

// A handler's answer as the texts it gave: JSON objects, not parsed again unless they need to be.
struct TextResponse {
  std::optional<std::string> answer;  // absent: the request is held until the test replies
  std::vector<std::string> updatesAfter;
};

struct Rule {
  int client = 0;  // 0: any client; -1: td_execute
  std::string type;
  Json match = Json::object();
  std::deque<Response> responses;
  bool repeatLast = true;
};

struct ClientState {
  bool started = false;
  bool closed = false;
};

// A request as the program sent it: its text, kept as it came (the test parses what it asks
// for), and its type.
struct Recorded {
  int client;
  std::string type;
  std::string text;
};

Json defaultStartUpdates();

struct State {
  State() {
    for (auto& u : defaultStartUpdates()) startUpdates.push_back(u);
  }

  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<std::string> outbox;      // guarded by mutex
  std::uint64_t queued = 0;            // guarded by mutex
  std::uint64_t delivered = 0;         // guarded by mutex
  int lastClientId = 0;                // guarded by mutex; ids are never reused
  std::map<int, ClientState> clients;  // guarded by mutex
  std::vector<Rule> rules;             // guarded by mutex; later rules win
  std::vector<Recorded> requests;      // guarded by mutex
  std::vector<Json> startUpdates;      // guarded by mutex
  Handler handler = nullptr;           // guarded by mutex
  void* handlerContext = nullptr;      // guarded by mutex
  bool paused = false;                 // guarded by mutex; td_receive hands out nothing
  int receiving = 0;                   // guarded by mutex; threads inside td_receive
};

State& state() {
  // Never destroyed: the receiving thread may still wait in td_receive at process exit.
  static State* instance = new State;
  return *instance;
}

// TDLib destroys its own objects at process exit; a thread still waiting inside td_receive
// then crashes the exit. The stand-in's objects outlive the process, so it says so instead
// and ends the process with a status of its own.
constexpr int kExitWhileReceiving = 86;

struct ExitCheck {
  ~ExitCheck() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.receiving == 0) return;
    std::fputs("td stand-in: the process exits while a thread waits inside td_receive\n", stderr);
    std::fflush(stderr);
    std::_Exit(kExitWhileReceiving);
  }
};
// Constructed when the library is loaded, so destroyed with the library's statics at exit.
ExitCheck exitCheck;

Json defaultStartUpdates() {
  return Json::array({Json{{"@type", "updateAuthorizationState"},
                           {"authorization_state", {{"@type", "authorizationStateWaitTdlibParameters"}}}}});
}

// Clients stay known: the program may still hold them.
// Texts still in the outbox are dropped and no longer count as queued: they will never be
// delivered.
void resetLocked(State& s) {
  s.queued -= s.outbox.size();
  s.outbox.clear();
  s.paused = false;
  s.rules.clear();
  s.requests.clear();
  s.startUpdates.clear();
  for (auto& u : defaultStartUpdates()) s.startUpdates.push_back(u);
  s.handler = nullptr;
  s.handlerContext = nullptr;
}

void enqueueLocked(State& s, std::string text) {
  s.outbox.push_back(std::move(text));
  ++s.queued;
  s.arrived.notify_one();
}

// TDLib writes "@extra" and "@client_id" after the object's own keys.
void enqueueObjectLocked(State& s, int client, Json object, const Json* extra) {
  if (extra) object["@extra"] = *extra;
  object["@client_id"] = client;
  enqueueLocked(s, object.dump());
}

// The same for an object's text as dump() wrote it: the keys go in before its closing brace,
// so the text is not parsed and written again. A text that is not a plain object, or that
// names either key already (which then keeps its place), takes the way above.
bool namesExtraOrClientId(const std::string& text) {
  // Every "@" of a JSON text is inside a string; a few start keys ("@type" in every object).
  for (const char* at = text.data();
       (at = static_cast<const char*>(std::memchr(at, '@', text.data() + text.size() - at))); ++at) {
    if (at == text.data() || at[-1] != '"') continue;
    const std::string_view rest(at + 1, static_cast<std::size_t>(text.data() + text.size() - at - 1));
    if (rest.starts_with("extra\"") || rest.starts_with("client_id\"")) return true;
  }
  return false;
}

void enqueueTextLocked(State& s, int client, std::string text, const Json* extra) {
  const bool plain = text.size() >= 2 && text.front() == '{' && text.back() == '}' && !namesExtraOrClientId(text);
  if (!plain) {
    Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded()) parsed = nullptr;
    enqueueObjectLocked(s, client, std::move(parsed), extra);
    return;
  }
  text.pop_back();
  std::string tail;
  if (extra) tail += "\"@extra\":" + extra->dump() + ",";
  tail += "\"@client_id\":" + std::to_string(client) + "}";
  if (text.size() > 1) text += ',';
  text += tail;
  enqueueLocked(s, std::move(text));
}

std::string typeOf(const Json& request) {
  const auto found = request.find("@type");
  return found != request.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool matches(const Json& request, const Json& match) {
  for (auto it = match.begin(); it != match.end(); ++it) {
    auto found = request.find(it.key());
    if (found == request.end() || *found != it.value()) return false;
  }
  return true;
}

Json authState(const char* name) {
  return Json{{"@type", "updateAuthorizationState"}, {"authorization_state", {{"@type", name}}}};
}

// With NORVEL_STAND_IN_UNANSWERED naming a file, the type of every request the library answers
// with STAND_IN_UNSCRIPTED is appended to it, one a line: the type only, never the request.
void noteUnanswered(const std::string& type) {
  const char* path = std::getenv("NORVEL_STAND_IN_UNANSWERED");
  if (path == nullptr || *path == '\0') return;
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string line = type + "\n";
  // One write of a short line with O_APPEND: lines of processes writing at once never mix.
  [[maybe_unused]] const auto written = ::write(fd, line.data(), line.size());
  ::close(fd);
}

// The countries of the fixtures' and the tests' numbers as TDLib 1.8.67 knows them without a
// network (its built-in list: English names whatever the language asked for): the calling code,
// the digits after it that pick the country among those sharing the code (empty: any), and the
// national number's pattern ("X" a digit).
struct CountryNumbers {
  const char* code;
  const char* name;
  const char* flag;
  std::string_view callingCode;
  std::vector<std::string_view> prefixes;
  std::string_view pattern;
};

const std::vector<CountryNumbers>& knownCountries() {
  static const std::vector<CountryNumbers> countries = {
      {"UZ", "Uzbekistan", "\U0001F1FA\U0001F1FF", "998", {""}, "XX XXX XX XX"},
      {"RU", "Russian Federation", "\U0001F1F7\U0001F1FA", "7", {""}, "XXX XXX XXXX"},
      {"KZ", "Kazakhstan", "\U0001F1F0\U0001F1FF", "7", {"6", "7"}, "XXX XXX XX XX"},
      {"US", "USA", "\U0001F1FA\U0001F1F8", "1", {""}, "XXX XXX XXXX"},
      {"GB", "United Kingdom", "\U0001F1EC\U0001F1E7", "44", {""}, "XXXX XXXXXX"},
  };
  return countries;
}

// getPhoneNumberInfoSync as TDLib answers it: of the prefix's digits, the country whose calling
// code and prefix match the most digits, its calling code and the national digits in its
// pattern, "-" for those still to come and the digits past the pattern at the end; digits that
// only begin a calling code are that code, with no country; others no code, the digits as typed.
Json phoneNumberInfo(const std::string& prefix) {
  std::string digits;
  for (const char c : prefix) {
    if (c >= '0' && c <= '9') digits += c;
  }
  const CountryNumbers* best = nullptr;
  std::size_t bestLength = 0;
  bool beginsACode = false;
  for (const CountryNumbers& country : knownCountries()) {
    if (digits.size() < country.callingCode.size()) {
      if (!digits.empty() && country.callingCode.starts_with(digits)) beginsACode = true;
      continue;
    }
    if (!std::string_view(digits).starts_with(country.callingCode)) continue;
    const std::string_view national = std::string_view(digits).substr(country.callingCode.size());
    for (const std::string_view start : country.prefixes) {
      const std::size_t length = country.callingCode.size() + start.size();
      if (national.starts_with(start) && (best == nullptr || length > bestLength)) {
        best = &country;
        bestLength = length;
      }
    }
  }
  Json info{{"@type", "phoneNumberInfo"}};
  if (best == nullptr) {
    info["country_calling_code"] = beginsACode ? digits : std::string();
    info["formatted_phone_number"] = beginsACode ? std::string() : digits;
    info["is_anonymous"] = false;
    return info;
  }
  const std::string national = digits.substr(best->callingCode.size());
  std::string formatted;
  std::size_t next = 0;
  for (const char p : best->pattern) {
    if (p != 'X') {
      formatted += p;
    } else {
      formatted += next < national.size() ? national[next++] : '-';
    }
  }
  formatted += national.substr(next);
  info["country"] = Json{{"@type", "countryInfo"},
                         {"country_code", best->code},
                         {"name", best->name},
                         {"english_name", best->name},
                         {"flag_emoji", best->flag},
                         {"is_hidden", false},
                         {"calling_codes", Json::array({std::string(best->callingCode)})}};
  info["country_calling_code"] = std::string(best->callingCode);
  info["formatted_phone_number"] = formatted;
  info["is_anonymous"] = false;
  return info;
}

// What the library answers when no rule and no handler does.
Response builtInResponse(const Json& request, int client) {
  const std::string type = request.value("@type", "");
  Response r;
  if (type == "getOption" && request.value("name", "") == "version") {
    r.answer = Json{{"@type", "optionValueString"}, {"value", "1.8.67"}};
  } else if (type == "getPhoneNumberInfoSync") {
    const auto prefix = request.find("phone_number_prefix");
    if (prefix == request.end() || prefix->is_string()) {
      r.answer = phoneNumberInfo(prefix == request.end() ? std::string() : prefix->get<std::string>());
    } else {
      r.answer = Json{{"@type", "error"}, {"code", 400}, {"message", "Failed to parse JSON object as TDLib request: Expected String, but receive Number"}};
    }
  } else if (type == "setLogVerbosityLevel" || type == "setLogStream") {
    r.answer = Json{{"@type", "ok"}};
  } else if (type == "setTdlibParameters") {
    r.answer = Json{{"@type", "ok"}};
    r.updatesAfter.push_back(authState("authorizationStateWaitPhoneNumber"));
  } else if (type == "close" || type == "logOut" || type == "destroy") {
    r.answer = Json{{"@type", "ok"}};
    if (type == "logOut") r.updatesAfter.push_back(authState("authorizationStateLoggingOut"));
    r.updatesAfter.push_back(authState("authorizationStateClosing"));
    r.updatesAfter.push_back(authState("authorizationStateClosed"));
  } else {
    noteUnanswered(type.empty() ? "(no type)" : type);
    r.answer = Json{{"@type", "error"},
                    {"code", 400},
                    {"message", "STAND_IN_UNSCRIPTED " + type + (client == -1 ? " (execute)" : "")}};
  }
  return r;
}

std::optional<Response> takeScriptedLocked(State& s, int client, const Json& request) {
  const std::string type = request.value("@type", "");
  for (auto it = s.rules.rbegin(); it != s.rules.rend(); ++it) {
    Rule& rule = *it;
    if (rule.type != type) continue;
    if (rule.client != 0 && rule.client != client) continue;
    if (client == -1 && rule.client != -1) continue;
    if (!matches(request, rule.match)) continue;
    if (rule.responses.empty()) continue;
    if (rule.responses.size() == 1 && rule.repeatLast) return rule.responses.front();
    Response r = std::move(rule.responses.front());
    rule.responses.pop_front();
    return r;
  }
  return std::nullopt;
}

// A handler answers with its objects one a line: the answer, then updates.
std::optional<TextResponse> askHandler(State& s, std::unique_lock<std::mutex>& lock, int client, const char* text) {
  Handler handler = s.handler;
  void* context = s.handlerContext;
  if (!handler) return std::nullopt;
  lock.unlock();  // the handler may call back into the control function
  char* answer = handler(context, client, text);
  lock.lock();
  if (!answer) return std::nullopt;
  TextResponse r;
  for (const char* line = answer; *line != '\0';) {
    const char* end = std::strchr(line, '\n');
    std::string object = end ? std::string(line, end) : std::string(line);
    if (!r.answer) {
      r.answer = std::move(object);
    } else {
      r.updatesAfter.push_back(std::move(object));
    }
    if (!end) break;
    line = end + 1;
  }
  std::free(answer);
  return r;
}

thread_local std::string receiveBuffer;
thread_local std::string executeBuffer;
thread_local std::string controlBuffer;

// The requests of a client (0: every client) and of a type (empty: every type), as the
// "requests" command answers them, written straight from their texts.
std::string requestsText(const State& s, int client, const std::string& type) {
  std::string text = "{\"ok\":true,\"requests\":[";
  bool first = true;
  for (const auto& r : s.requests) {
    if (client != 0 && r.client != client) continue;
    if (!type.empty() && r.type != type) continue;
    if (!first) text += ',';
    first = false;
    text += "{\"client\":" + std::to_string(r.client) + ",\"request\":";
    text += r.text;
    text += '}';
  }
  text += "]}";
  return text;
}

void answerLocked(State& s, int client, const Json& request, Response response);

Json control(State& s, const Json& command) {
  const std::string name = command.value("command", "");
  std::unique_lock lock(s.mutex);
  if (name == "reset") {
    resetLocked(s);
    return {{"ok", true}};
  }
  if (name == "forget_requests") {
    s.requests.clear();
    return {{"ok", true}};
  }
  if (name == "script") {
    Rule rule;
    rule.client = command.value("client", 0);
    rule.type = command.value("type", "");
    if (command.contains("match")) rule.match = command["match"];
    rule.repeatLast = command.value("repeat_last", true);
    for (const auto& r : command.value("responses", Json::array())) {
      Response response;
      if (!r.value("hold", false)) response.answer = r.value("answer", Json{{"@type", "ok"}});
      for (const auto& u : r.value("updates", Json::array())) response.updatesAfter.push_back(u);
      rule.responses.push_back(std::move(response));
    }
    s.rules.push_back(std::move(rule));
    return {{"ok", true}};
  }
  if (name == "push") {
    const int client = command.value("client", 0);
    for (const auto& object : command.value("objects", Json::array())) {
      enqueueObjectLocked(s, client, object, nullptr);
    }
    return {{"ok", true}};
  }
  if (name == "push_raw") {
    const int repeat = command.value("repeat", 1);
    const Json texts = command.value("texts", Json::array());
    for (int i = 0; i < repeat; ++i) {
      for (const auto& text : texts) enqueueLocked(s, text.get<std::string>());
    }
    return {{"ok", true}};
  }
  if (name == "pause" || name == "resume") {
    s.paused = name == "pause";
    s.arrived.notify_all();
    return {{"ok", true}};
  }
  if (name == "reply") {
    const Json extra = command["extra"];
    enqueueObjectLocked(s, command.value("client", 0), command["object"], &extra);
    return {{"ok", true}};
  }
  if (name == "deliver") {
    // An answer given later, from another thread (an asynchronous handler): the updates
    // "before" it, the answer (with "extra", when the request had one), then those "after" it,
    // all at once. A closed client gets nothing.
    const int client = command.value("client", 0);
    const auto found = s.clients.find(client);
    if (found == s.clients.end() || found->second.closed) return {{"ok", true}, {"delivered", false}};
    Json request = Json::object();
    if (command.contains("extra")) request["@extra"] = command["extra"];
    Response before;
    for (const auto& u : command.value("before", Json::array())) before.updatesAfter.push_back(u);
    answerLocked(s, client, request, std::move(before));
    Response response;
    if (command.contains("answer") && !command["answer"].is_null()) response.answer = command["answer"];
    for (const auto& u : command.value("after", Json::array())) response.updatesAfter.push_back(u);
    answerLocked(s, client, request, std::move(response));
    return {{"ok", true}, {"delivered", true}};
  }
  if (name == "rules") {
    // The same, by a rule only: "answered" false (and nothing sent) when no rule matches.
    const int client = command.value("client", 0);
    const auto found = s.clients.find(client);
    if (found == s.clients.end() || found->second.closed) return {{"ok", true}, {"answered", true}};
    const Json request = command.value("request", Json::object());
    std::optional<Response> scripted = takeScriptedLocked(s, client, request);
    if (!scripted) return {{"ok", true}, {"answered", false}};
    answerLocked(s, client, request, std::move(*scripted));
    return {{"ok", true}, {"answered", true}};
  }
  if (name == "by_rules") {
    // A request an asynchronous handler hands on: answered by the rules, else built in.
    const int client = command.value("client", 0);
    const auto found = s.clients.find(client);
    if (found == s.clients.end() || found->second.closed) return {{"ok", true}};
    const Json request = command.value("request", Json::object());
    std::optional<Response> scripted = takeScriptedLocked(s, client, request);
    answerLocked(s, client, request, scripted ? std::move(*scripted) : builtInResponse(request, client));
    return {{"ok", true}};
  }
  if (name == "start_updates") {
    s.startUpdates.clear();
    for (const auto& u : command.value("updates", Json::array())) s.startUpdates.push_back(u);
    return {{"ok", true}};
  }
  if (name == "stats") {
    return {{"ok", true},
            {"queued", s.queued},
            {"delivered", s.delivered},
            {"waiting", s.outbox.size()},
            {"receiving", s.receiving},
            {"last_client", s.lastClientId}};
  }
  return {{"ok", false}, {"error", "unknown command " + name}};
}

bool closesClient(const Json& update) {
  const Json* st = update.contains("authorization_state") ? &update["authorization_state"] : nullptr;
  return st && st->value("@type", "") == "authorizationStateClosed";
}

void answerLocked(State& s, int client, const Json& request, Response response) {
  const Json* extra = request.contains("@extra") ? &request["@extra"] : nullptr;
  if (response.answer) enqueueObjectLocked(s, client, std::move(*response.answer), extra);
  for (auto& u : response.updatesAfter) {
    const bool closes = closesClient(u);
    enqueueObjectLocked(s, client, std::move(u), nullptr);
    if (closes) s.clients[client].closed = true;
  }
}

void answerLocked(State& s, int client, const Json& request, TextResponse response) {
  const Json* extra = request.contains("@extra") ? &request["@extra"] : nullptr;
  if (response.answer) enqueueTextLocked(s, client, std::move(*response.answer), extra);
  for (auto& u : response.updatesAfter) {
    // Only an update that names the state can close the client; the others are not parsed.
    const bool closes =
        u.find("authorizationStateClosed") != std::string::npos && closesClient(Json::parse(u, nullptr, false));
    enqueueTextLocked(s, client, std::move(u), nullptr);
    if (closes) s.clients[client].closed = true;
  }
}

}  // namespace

STAND_IN_EXPORT int td_create_client_id() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  const int id = ++s.lastClientId;
  s.clients[id];
  return id;
}

STAND_IN_EXPORT void td_send(int client_id, const char* request) {
  State& s = state();
  const std::string text = request ? request : "";
  Json parsed = Json::parse(text, nullptr, false);
  std::unique_lock lock(s.mutex);
  if (client_id <= 0 || client_id > s.lastClientId) {
    // As TDLib answers an id it never handed out: at once, "@client_id" left out for 0.
    Json error{{"@type", "error"}, {"code", 400}, {"message", "Invalid TDLib instance specified"}};
    if (parsed.is_object() && parsed.contains("@extra")) error["@extra"] = parsed["@extra"];
    if (client_id != 0) error["@client_id"] = client_id;
    enqueueLocked(s, error.dump());
    return;
  }
  auto found = s.clients.find(client_id);
  if (found == s.clients.end() || found->second.closed || !parsed.is_object()) return;
  s.requests.push_back({client_id, typeOf(parsed), text});
  if (!found->second.started) {
    found->second.started = true;
    for (const auto& u : s.startUpdates) enqueueObjectLocked(s, client_id, u, nullptr);
  }
  if (auto answer = askHandler(s, lock, client_id, text.c_str())) {
    answerLocked(s, client_id, parsed, std::move(*answer));
    return;
  }
  std::optional<Response> scripted = takeScriptedLocked(s, client_id, parsed);
  answerLocked(s, client_id, parsed, scripted ? std::move(*scripted) : builtInResponse(parsed, client_id));
}

STAND_IN_EXPORT const char* td_receive(double timeout) {
  State& s = state();
  std::unique_lock lock(s.mutex);
  ++s.receiving;
  struct Leaving {
    int& receiving;
    ~Leaving() { --receiving; }
  } leaving{s.receiving};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
  while (s.outbox.empty() || s.paused) {
    if (s.arrived.wait_until(lock, deadline) == std::cv_status::timeout && (s.outbox.empty() || s.paused)) {
      return nullptr;
    }
  }
  receiveBuffer = std::move(s.outbox.front());
  s.outbox.pop_front();
  ++s.delivered;
  return receiveBuffer.c_str();
}

STAND_IN_EXPORT const char* td_execute(const char* request) {
  State& s = state();
  const std::string text = request ? request : "";
  Json parsed = Json::parse(text, nullptr, false);
  if (!parsed.is_object()) return nullptr;
  std::unique_lock lock(s.mutex);
  s.requests.push_back({-1, typeOf(parsed), text});
  Json answer;
  if (auto handled = askHandler(s, lock, -1, text.c_str())) {
    if (!handled->answer) return nullptr;
    answer = Json::parse(*handled->answer, nullptr, false);
    if (answer.is_discarded()) answer = nullptr;
  } else {
    const Response response = takeScriptedLocked(s, -1, parsed).value_or(builtInResponse(parsed, -1));
    if (!response.answer) return nullptr;
    answer = *response.answer;
  }
  if (parsed.contains("@extra")) answer["@extra"] = parsed["@extra"];
  executeBuffer = answer.dump();
  return executeBuffer.c_str();
}

// One command as a JSON object ({"command": "reset"}, ...); returns the result as JSON text,
// valid until the next call on the same thread.
STAND_IN_EXPORT const char* td_stand_in_control(const char* command) {
  Json parsed = Json::parse(command ? command : "", nullptr, false);
  if (parsed.is_object() && parsed.value("command", "") == "requests") {
    State& s = state();
    std::lock_guard lock(s.mutex);
    controlBuffer = requestsText(s, parsed.value("client", 0), parsed.value("type", ""));
    return controlBuffer.c_str();
  }
  Json result = parsed.is_object() ? control(state(), parsed) : Json{{"ok", false}, {"error", "bad command"}};
  controlBuffer = result.dump();
  return controlBuffer.c_str();
}

// The count of texts queued so far, for a test that waits for the program to take them all in
// (the "stats" command's "queued", without a command's JSON).
STAND_IN_EXPORT std::uint64_t td_stand_in_queued() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  return s.queued;
}

STAND_IN_EXPORT void td_stand_in_set_handler(Handler handler, void* context) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.handler = handler;
  s.handlerContext = context;
}
