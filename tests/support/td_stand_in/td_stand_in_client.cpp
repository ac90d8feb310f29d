#include "td_stand_in/td_stand_in.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace norvel::stand_in {

// The array form is what linesOf() recognises as "answer, then updates". With no updates the
// result is still an array, of one object, and gives the same text as the bare answer.
Json answerThen(Json answer, std::vector<Json> updates) {
  Json list = Json::array();
  // Json has no reserve of its own, so the underlying array is reached; one place more than the
  // updates, for the answer.
  list.get_ref<Json::array_t&>().reserve(updates.size() + 1);
  list.push_back(std::move(answer));
  for (auto& u : updates) list.push_back(std::move(u));
  return list;
}

namespace {

// A handler's answer as the library takes it: the answer object, or for an array (answerThen)
// each of its objects, one a line.
std::string linesOf(const Json& answer) {
  if (!answer.is_array()) return answer.dump();
  std::string text;
  for (std::size_t i = 0; i < answer.size(); ++i) {
    if (i > 0) text += '\n';
    // dump() without an indent writes one line and escapes line breaks inside strings, so '\n' can
    // separate the objects: an answer with two updates gives three lines.
    text += answer[i].dump();
  }
  return text;
}

}  // namespace

RuleBuilder::RuleBuilder(TdStandIn& standIn, std::string type)
    : standIn_(standIn), command_({{"command", "script"}, {"type", std::move(type)}, {"responses", Json::array()}}) {}

RuleBuilder::~RuleBuilder() {
  // A rule that was given no answer and no hold is not sent at all.
  if (!command_["responses"].empty()) standIn_.command(command_);
}

RuleBuilder& RuleBuilder::forClient(int client) {
  command_["client"] = client;
  return *this;
}

RuleBuilder& RuleBuilder::where(Json fields) {
  command_["match"] = std::move(fields);
  return *this;
}

RuleBuilder& RuleBuilder::answer(Json object) {
  // Each response is an object of its own, so that thenPush() can add an "updates" key to the last
  // one.
  command_["responses"].push_back({{"answer", std::move(object)}});
  return *this;
}

RuleBuilder& RuleBuilder::fail(int code, std::string message) {
  return answer({{"@type", "error"}, {"code", code}, {"message", std::move(message)}});
}

RuleBuilder& RuleBuilder::hold() {
  command_["responses"].push_back({{"hold", true}});
  return *this;
}

RuleBuilder& RuleBuilder::thenPush(Json update) {
  auto& responses = command_["responses"];
  if (responses.empty()) throw std::logic_error("thenPush needs an answer before it");
  // The first push turns the missing "updates" into an array. A hold() counts as a response here
  // too.
  responses.back()["updates"].push_back(std::move(update));
  return *this;
}

RuleBuilder& RuleBuilder::once() {
  command_["repeat_last"] = false;
  return *this;
}

TdStandIn& TdStandIn::instance() {
  // Allocated once and not deleted: the library is given this pointer with dispatch(), so it has
  // to stay valid until the process ends.
  static TdStandIn* standIn = new TdStandIn;
  return *standIn;
}

const char* TdStandIn::libraryPath() { return NORVEL_TD_STAND_IN_PATH; }

TdStandIn::TdStandIn() {
  ::setenv("TDJSON_PATH", libraryPath(), 1);
  // The handle is not closed, since the function pointers taken from it are used for the rest of
  // the process.
  void* library = ::dlopen(libraryPath(), RTLD_NOW | RTLD_LOCAL);
  if (!library) throw std::runtime_error(std::string("cannot load the TDLib stand-in: ") + ::dlerror());
  control_ = reinterpret_cast<ControlFn>(::dlsym(library, "td_stand_in_control"));
  setHandler_ = reinterpret_cast<SetHandlerFn>(::dlsym(library, "td_stand_in_set_handler"));
  queued_ = reinterpret_cast<QueuedFn>(::dlsym(library, "td_stand_in_queued"));
  if (!control_ || !setHandler_ || !queued_) throw std::runtime_error("the TDLib stand-in lacks its control functions");
}

// Every command takes this path. A reply without "ok" counts as a failure, so a test stops at the
// call that went wrong instead of at a later wait.
Json TdStandIn::command(const Json& command) const {
  const std::string text = command.dump();
  Json result = Json::parse(control_(text.c_str()));
  if (!result.value("ok", false)) throw std::runtime_error("stand-in: " + result.value("error", std::string()));
  return result;
}

void TdStandIn::reset() {
  // dispatch() stays installed in the library; with the map and others_ empty it returns null for
  // whatever it is asked.
  handlers_.clear();
  others_ = nullptr;
  command({{"command", "reset"}});
}

void TdStandIn::forgetRequests() { command({{"command", "forget_requests"}}); }

// Static, because the library takes a plain function pointer; `self` brings the object back. Null
// means that no handler answered, while an empty text is an answer of its own: it holds the
// request.
char* TdStandIn::dispatch(void* self, int client, const char* request) {
  auto* standIn = static_cast<TdStandIn*>(self);
  // Parsing without exceptions gives a discarded value for malformed text, which is no object, so
  // no exception leaves through the C call.
  const Json parsed = Json::parse(request, nullptr, false);
  if (!parsed.is_object()) return nullptr;
  auto found = standIn->handlers_.find(parsed.value("@type", ""));
  if (found == standIn->handlers_.end() && !standIn->others_) return nullptr;
  // A type's own handler has the last word here: when it returns nothing, others_ is not asked.
  std::optional<std::string> text =
      found != standIn->handlers_.end() ? found->second(client, parsed) : standIn->others_(client, parsed);
  if (!text) return nullptr;
  // The text outlives this call, so it is copied out of the std::string, with one byte more for
  // the terminator.
  char* copy = static_cast<char*>(std::malloc(text->size() + 1));
  std::memcpy(copy, text->c_str(), text->size() + 1);
  return copy;
}

void TdStandIn::handle(std::string type, Handler handler) {
  handleText(std::move(type),
             [handler = std::move(handler)](int client, const Json& request) -> std::optional<std::string> {
               std::optional<Json> answer = handler(client, request);
               if (!answer) return std::nullopt;
               return linesOf(*answer);
             });
}

void TdStandIn::handleText(std::string type, TextHandler handler) {
  handlers_[std::move(type)] = std::move(handler);
  // Setting the same function and pointer again changes nothing, so no flag is kept for the first
  // handler.
  setHandler_(&TdStandIn::dispatch, this);
}

std::optional<TdStandIn::TextHandler> TdStandIn::handlerOf(const std::string& type) const {
  const auto found = handlers_.find(type);
  if (found == handlers_.end()) return std::nullopt;
  // A copy, so the caller can install a wrapper under the same type and still call the old
  // handler.
  return found->second;
}

std::vector<std::string> TdStandIn::handledTypes() const {
  std::vector<std::string> types;
  for (const auto& [type, handler] : handlers_) types.push_back(type);
  return types;
}

void TdStandIn::handleOthers(TextHandler handler) {
  others_ = std::move(handler);
  setHandler_(&TdStandIn::dispatch, this);
}

void TdStandIn::deliver(int client, const Json& extra, Json answer, std::vector<Json> before,
                        std::vector<Json> after) {
  Json command{{"command", "deliver"}, {"client", client}};
  // Without an "@extra" in the request the key is left out of the command, not sent as null.
  if (!extra.is_null()) command["extra"] = extra;
  command["answer"] = std::move(answer);
  command["before"] = Json(std::move(before));
  command["after"] = Json(std::move(after));
  this->command(command);
}

void TdStandIn::answerByRules(int client, const Json& request) {
  command({{"command", "by_rules"}, {"client", client}, {"request", request}});
}

bool TdStandIn::answerByRule(int client, const Json& request) {
  return command({{"command", "rules"}, {"client", client}, {"request", request}}).value("answered", false);
}

void TdStandIn::setStartUpdates(std::vector<Json> updates) {
  command({{"command", "start_updates"}, {"updates", Json(std::move(updates))}});
}

void TdStandIn::push(int client, Json object) {
  command({{"command", "push"}, {"client", client}, {"objects", Json::array({std::move(object)})}});
}

void TdStandIn::pushAll(int client, std::vector<Json> objects) {
  command({{"command", "push"}, {"client", client}, {"objects", Json(std::move(objects))}});
}

void TdStandIn::pushRaw(const std::vector<std::string>& texts, int repeat) {
  command({{"command", "push_raw"}, {"texts", Json(texts)}, {"repeat", repeat}});
}

void TdStandIn::reply(int client, const Json& extra, Json object) {
  command({{"command", "reply"}, {"client", client}, {"extra", extra}, {"object", std::move(object)}});
}

void TdStandIn::reply(const RecordedRequest& request, Json object) {
  // A request sent without "@extra" is answered with a null one.
  reply(request.client, request.request.value("@extra", Json()), std::move(object));
}

void TdStandIn::pause() { command({{"command", "pause"}}); }
void TdStandIn::resume() { command({{"command", "resume"}}); }

std::vector<RecordedRequest> TdStandIn::requests(int client, const std::string& type) const {
  Json result = command({{"command", "requests"}, {"client", client}, {"type", type}});
  std::vector<RecordedRequest> list;
  list.reserve(result["requests"].size());
  for (auto& r : result["requests"]) list.push_back({r["client"].get<int>(), std::move(r["request"])});
  return list;
}

std::optional<RecordedRequest> TdStandIn::lastRequest(const std::string& type, int client) const {
  auto list = requests(client, type);
  if (list.empty()) return std::nullopt;
  return list.back();
}

std::uint64_t TdStandIn::queued() const { return queued_(); }

StandInStats TdStandIn::stats() const {
  const Json r = command({{"command", "stats"}});
  // The values fill StandInStats by position, so this order has to follow the order of its fields.
  return {r["queued"].get<std::uint64_t>(), r["delivered"].get<std::uint64_t>(), r["waiting"].get<std::uint64_t>(),
          r["last_client"].get<int>(), r["receiving"].get<int>()};
}

}  // namespace norvel::stand_in
