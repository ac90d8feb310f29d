#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace norvel::stand_in {

using Json = nlohmann::ordered_json;

struct StandInStats {
  std::uint64_t queued = 0;     // texts put in the outbox since the process started, less those a reset dropped
  std::uint64_t delivered = 0;  // texts td_receive has handed out
  std::uint64_t waiting = 0;    // texts still in the outbox
  int lastClientId = 0;
  int receiving = 0;  // threads waiting inside td_receive now
};

struct RecordedRequest {
  int client;    // -1 for td_execute
  Json request;  // as the program sent it, "@extra" included
};

class TdStandIn;

// What a handler returns to answer a request and then push updates after the answer.
Json answerThen(Json answer, std::vector<Json> updates);

// One scripted rule: the answers the stand-in gives to requests of one type. The rule is
// added when the builder is destroyed (at the end of the statement that made it). Answers
// are used in order; the last one keeps answering unless once() was called. Later rules
// win over earlier ones; requests no rule answers get the built-in answer (see TdStandIn).
class RuleBuilder {
 public:
  RuleBuilder(TdStandIn& standIn, std::string type);
  RuleBuilder(RuleBuilder&&) = delete;
  ~RuleBuilder();

  // Only requests of this client (default: any).
  RuleBuilder& forClient(int client);
  // Only requests whose top-level keys have these values.
  RuleBuilder& where(Json fields);
  RuleBuilder& answer(Json object);
  RuleBuilder& fail(int code, std::string message);
  // Records the request and answers nothing; the test answers it with TdStandIn::reply.
  RuleBuilder& hold();
  // Updates pushed right after the last answer given so far (in the same order).
  RuleBuilder& thenPush(Json update);
  // The answers are used once each; then the rule no longer matches.
  RuleBuilder& once();

 private:
  TdStandIn& standIn_;
  Json command_;
};

// The test's side of the TDLib stand-in library (td_stand_in.cpp). The first use loads the
// library and points TDJSON_PATH at it, so that the program under test loads the same file
// (and so the same state) when it opens "the TDLib library". Use from the test's thread.
//
// Built-in answers for requests that nothing else answers:
//  - every client gets its start updates (default: authorizationStateWaitTdlibParameters)
//    before the answer to its first request;
//  - getOption "version" -> optionValueString "1.8.67"; setLogVerbosityLevel -> ok;
//  - setTdlibParameters -> ok, then authorizationStateWaitPhoneNumber;
//  - close / logOut -> ok, then authorizationStateClosing and authorizationStateClosed
//    (logOut with authorizationStateLoggingOut first); the client then ignores requests;
//  - anything else -> error 400 "STAND_IN_UNSCRIPTED <type>"; with NORVEL_STAND_IN_UNANSWERED
//    naming a file, the request's type (never the request) is appended to it, one a line.
// A request for a client id never handed out (0 among them) is answered at once, before any
// rule, with TDLib's error 400 "Invalid TDLib instance specified". A process that exits while
// a thread waits inside td_receive ends with status 86 and says so on stderr (the real
// library crashes there).
// Answers carry the request's "@extra" and "@client_id", after the object's own keys, as
// TDLib writes them; pushed updates carry "@client_id" only.
class TdStandIn {
 public:
  using Handler = std::function<std::optional<Json>(int client, const Json& request)>;
  // A handler that answers with TDLib's JSON already written: the objects one a line (as
  // dump() writes them, so none holds a line break), the answer first, then the updates after
  // it; for answers built once and given many times.
  using TextHandler = std::function<std::optional<std::string>(int client, const Json& request)>;

  static TdStandIn& instance();
  static const char* libraryPath();

  // Forgets rules, handlers, held texts and recorded requests; start updates return to the
  // default. Client ids keep growing.
  void reset();
  // Forgets the requests recorded so far (for a long run that reads none of them).
  void forgetRequests();

  RuleBuilder on(std::string type) { return RuleBuilder(*this, std::move(type)); }
  // Answers requests of `type` by code, on the thread that sent them, before any rule;
  // returning nothing hands the request on to the rules. A handler may push() (those
  // objects come before the answer) or return answerThen(...) for updates after it.
  void handle(std::string type, Handler handler);
  void handleText(std::string type, TextHandler handler);
  // The handler now installed for `type`, if any (for a handler that wraps the one before it),
  // and the types that have one.
  std::optional<TextHandler> handlerOf(const std::string& type) const;
  std::vector<std::string> handledTypes() const;
  // A handler for the requests of every type no handler of its own answers (the world's).
  void handleOthers(TextHandler handler);

  // The asynchronous path: a handler that returns an empty text holds the request; another
  // thread answers it later with deliver() (the updates `before`, the answer with the request's
  // "@extra", the updates `after`, all at once; nothing for a closed client) or hands it to the
  // rules and the built-in answers with answerByRules(). Both may be called from any thread.
  void deliver(int client, const Json& extra, Json answer, std::vector<Json> before = {},
               std::vector<Json> after = {});
  void answerByRules(int client, const Json& request);
  // The same by a rule only; false (and nothing answered) when no rule matches the request.
  bool answerByRule(int client, const Json& request);

  void setStartUpdates(std::vector<Json> updates);
  void push(int client, Json object);
  void pushAll(int client, std::vector<Json> objects);
  // Texts exactly as given (malformed JSON, objects without "@client_id"), `repeat` times.
  void pushRaw(const std::vector<std::string>& texts, int repeat = 1);
  // Answers a held request.
  void reply(int client, const Json& extra, Json object);
  void reply(const RecordedRequest& request, Json object);
  // While paused, td_receive hands out nothing (texts pile up; for bursts).
  void pause();
  void resume();

  std::vector<RecordedRequest> requests(int client = 0, const std::string& type = {}) const;
  std::optional<RecordedRequest> lastRequest(const std::string& type, int client = 0) const;
  StandInStats stats() const;
  // stats().queued, without the command's round trip (for loops that wait on it).
  std::uint64_t queued() const;

  Json command(const Json& command) const;

 private:
  TdStandIn();
  static char* dispatch(void* self, int client, const char* request);

  using ControlFn = const char* (*)(const char*);
  using SetHandlerFn = void (*)(char* (*)(void*, int, const char*), void*);
  using QueuedFn = std::uint64_t (*)();
  ControlFn control_ = nullptr;
  SetHandlerFn setHandler_ = nullptr;
  QueuedFn queued_ = nullptr;
  std::map<std::string, TextHandler, std::less<>> handlers_;
  TextHandler others_;
};

}  // namespace norvel::stand_in
