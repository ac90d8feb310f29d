#include "app/core/tdlib/td_client.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/end_of_turn_queue.h"
#include "app/core/async/secret_text.h"
#include "app/core/tdlib/td_native.h"
#include "tdlib_ex/extensions/convert_extensions.h"
#include "tdlib_ex/td_api.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>

#include <cxxabi.h>
#include <simdjson.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#ifdef __linux__
#include <pthread.h>
#endif

namespace norvel {

namespace {

constexpr double kReceiveTimeoutSeconds = 10.0;
// A burst is handed over in slices of this length, so input and timers get their turns.
constexpr qint64 kSliceMs = 8;

const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// How long the end of the application waits for the worker to come out of td_receive.
constexpr std::chrono::seconds kStopWait{2};

// The request fields that hold a secret of the user: overwritten once the request is sent.
constexpr const char* kSecretFields[] = {"password", "old_password", "new_password", "bank_card_number"};

void wipeSecretFields(td_api::Json& request) {
  if (!request.is_object()) return;
  for (const char* key : kSecretFields) {
    const auto found = request.find(key);
    if (found != request.end() && found->is_string()) wipeSecret(found->get_ref<std::string&>());
  }
}

// What the receive thread and the UI thread share. Never destroyed: a worker that did not
// come out of td_receive in time still holds it while the process exits.
struct Inbox {
  std::mutex mutex;
  std::condition_variable workerEnded;
  std::deque<std::string> texts;  // guarded by mutex
  QObject* target = nullptr;      // guarded by mutex; null once the application is gone
  bool wakePosted = false;        // guarded by mutex
  bool workerRunning = false;     // guarded by mutex
  bool stopping = false;          // guarded by mutex; the worker ends at its next return from td_receive
};

Inbox& inbox() {
  static Inbox* shared = new Inbox;
  return *shared;
}

// Runs as the application object goes. TDLib's own static objects are destroyed at process
// exit, and a worker still waiting inside td_receive then crashes the exit, so the worker is
// brought out of the library first: TDLib answers a request for client id 0, which it never
// hands out, at once, and that answer ends the worker's wait.
void stopReceiving() {
  Inbox& shared = inbox();
  std::unique_lock lock(shared.mutex);
  shared.target = nullptr;
  if (!shared.workerRunning) return;
  shared.stopping = true;
  lock.unlock();
  try {
    TdNative::load().send(0, R"({"@type":"getOption","name":"version"})");
  } catch (const std::exception& e) {
    debugLog(std::string("tdlib: receive loop not woken: ") + e.what());
  }
  lock.lock();
  if (!shared.workerEnded.wait_for(lock, kStopWait, [&shared] { return !shared.workerRunning; })) {
    debugLog("tdlib: receive loop still inside the library at exit");
  }
}

void logLine(std::string line) { debugLog("tdlib: " + line); }

void receiveLoop() {
  Inbox& shared = inbox();
  // However the worker ends, stopReceiving learns that it is out of the library.
  struct Ended {
    Inbox& shared;
    ~Ended() {
      std::lock_guard lock(shared.mutex);
      shared.workerRunning = false;
      shared.workerEnded.notify_all();
    }
  } ended{shared};
  const TdNative* native = nullptr;
  try {
    native = &TdNative::load();
  } catch (const std::exception& e) {
    logLine(std::string("receive loop stopped: ") + e.what());
    return;
  }
  for (;;) {
    const char* text = native->receive(kReceiveTimeoutSeconds);
    try {
      std::lock_guard lock(shared.mutex);
      if (shared.stopping) return;
      if (!text) continue;
      shared.texts.emplace_back(text);
      if (!shared.wakePosted && shared.target) {
        shared.wakePosted = true;
        QCoreApplication::postEvent(shared.target, new QEvent(kWakeEvent));
      }
    } catch (const std::exception& e) {
      logLine(std::string("receive loop dropped a text: ") + e.what());
    }
  }
}

std::string typeOf(simdjson::dom::element object) {
  std::string_view type;
  if (object["@type"].get(type) == simdjson::SUCCESS) return std::string(type);
  return "?";
}

// The "@type" of a text that does not parse, when it can still be seen; type names only,
// never the content.
std::string visibleType(const std::string& text) {
  const auto key = text.find("\"@type\"");
  if (key == std::string::npos) return {};
  const auto open = text.find('"', text.find(':', key) + 1);
  if (open == std::string::npos) return {};
  const auto close = text.find('"', open + 1);
  if (close == std::string::npos || close - open > 80) return {};
  return text.substr(open + 1, close - open - 1);
}

}  // namespace

// The UI thread's end of the inbox.
class TdReceiver::Pump final : public QObject {
 public:
  explicit Pump(TdReceiver* receiver) : receiver_(receiver) {}

  bool event(QEvent* event) override {
    if (event->type() != kWakeEvent) return QObject::event(event);
    {
      Inbox& shared = inbox();
      std::lock_guard lock(shared.mutex);
      shared.wakePosted = false;
      for (auto& text : shared.texts) backlog_.push_back(std::move(text));
      shared.texts.clear();
    }
    QElapsedTimer slice;
    slice.start();
    while (!backlog_.empty()) {
      std::string text = std::move(backlog_.front());
      backlog_.pop_front();
      catchAll("tdlib dispatch", [&] { receiver_->dispatch(text); });
      EndOfTurnQueue::current().drain();
      if (slice.elapsed() >= kSliceMs) break;
    }
    if (!backlog_.empty()) QCoreApplication::postEvent(this, new QEvent(kWakeEvent));
    return true;
  }

 private:
  TdReceiver* receiver_;
  std::deque<std::string> backlog_;  // UI thread only
};

TdException::TdException(std::int64_t code, std::string message, std::string request)
    : code_(code), message_(std::move(message)), request_(std::move(request)) {
  text_ = "TdException(" + std::to_string(code_) + ", " + message_ + ") for " + request_;
}

bool TdException::isFloodWait() const { return code_ == 429 || message_.starts_with("FLOOD_WAIT"); }

TdReceiver& TdReceiver::instance() {
  static TdReceiver* receiver = new TdReceiver;
  return *receiver;
}

TdReceiver::TdReceiver() : pump_(new Pump(this)) {
  {
    std::lock_guard lock(inbox().mutex);
    inbox().target = pump_;
  }
  // The application object goes before the process does; the worker must stop posting, and
  // be out of the library before TDLib's statics go.
  qAddPostRoutine(&stopReceiving);
}

void TdReceiver::ensureStarted() {
  if (started_) return;
  {
    std::lock_guard lock(inbox().mutex);
    inbox().workerRunning = true;
  }
  std::thread worker(&receiveLoop);
#ifdef __linux__
  pthread_setname_np(worker.native_handle(), "tdlib-receive");
#endif
  worker.detach();
  started_ = true;
}

void TdReceiver::registerClient(TdClient* client) { clients_[client->clientId()] = client; }

void TdReceiver::unregisterClient(TdClient* client) {
  auto found = clients_.find(client->clientId());
  if (found != clients_.end() && found->second == client) clients_.erase(found);
}

void TdReceiver::dispatch(const std::string& text) {
  ++dispatched_;
  // A listener that spins a nested event loop re-enters here while the outer document is
  // still in use, so only the outermost dispatch reuses the shared parser.
  static simdjson::dom::parser sharedParser;
  simdjson::dom::parser nestedParser;
  simdjson::dom::parser& parser = dispatchDepth_ == 0 ? sharedParser : nestedParser;
  ++dispatchDepth_;
  struct Depth {
    int& depth;
    ~Depth() { --depth; }
  } depth{dispatchDepth_};

  simdjson::dom::element root;
  if (auto error = parser.parse(text).get(root)) {
    const std::string type = visibleType(text);
    logLine("malformed json: " + std::string(simdjson::error_message(error)) +
            (type.empty() ? "" : " (@type " + type + ")"));
    return;
  }
  simdjson::dom::object object;
  if (root.get(object)) {
    logLine("malformed json: not an object");
    return;
  }
  std::int64_t clientId = 0;
  if (root["@client_id"].get(clientId)) return;
  auto found = clients_.find(static_cast<std::int32_t>(clientId));
  if (found == clients_.end()) return;
  found->second->handle(root);
}

namespace detail {

std::string demangledClassName(const std::type_info& type) {
  int status = 0;
  char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string text = status == 0 && name ? name : type.name();
  std::free(name);
  const auto colon = text.rfind("::");
  return colon == std::string::npos ? text : text.substr(colon + 2);
}

}  // namespace detail

std::unique_ptr<TdClient> TdClient::create() {
  TdNative& native = TdNative::load();
  TdReceiver& receiver = TdReceiver::instance();
  receiver.ensureStarted();
  std::unique_ptr<TdClient> client(new TdClient(native.createClientId()));
  receiver.registerClient(client.get());
  client->sendRaw(td_api::Json{{"@type", "getOption"}, {"name", "version"}});
  return client;
}

TdClient::TdClient(std::int32_t clientId) : clientId_(clientId) {}

TdClient::~TdClient() {
  alive_.reset();
  close();
}

Future<td_api::TdObjectPtr> TdClient::enqueue(std::string_view type, td_api::Json json) {
  const std::int64_t number = ++lastRequestNumber_;
  Pending& pending = pending_[number];
  pending.type = std::string(type);
  Future<td_api::TdObjectPtr> future = pending.completer.future();
  json["@extra"] = number;
  try {
    sendRaw(json);
  } catch (...) {
    wipeSecretFields(json);
    pending_.erase(number);
    throw;
  }
  wipeSecretFields(json);
  return future;
}

TdClient::Started TdClient::answeredHere(std::string_view type, td_api::TdObjectPtr answer) {
  Completer<td_api::TdObjectPtr> completer;
  Future<td_api::TdObjectPtr> future = completer.future();
  if (auto error = std::dynamic_pointer_cast<const td_api::TdError>(answer)) {
    completer.fail(std::make_exception_ptr(TdException(error->code, error->message, std::string(type))));
  } else {
    completer.complete(std::move(answer));
  }
  return Started{std::move(future), nullptr};
}

void TdClient::sendRaw(const td_api::Json& object) {
  // Bad UTF-8 in a text is replaced rather than failing the request.
  std::string text = object.dump(-1, ' ', false, td_api::Json::error_handler_t::replace);
  // The text may hold a password or a card number; the library has its own copy now.
  struct Wipe {
    std::string& text;
    ~Wipe() { wipeSecret(text); }
  } wipe{text};
  TdNative::load().send(clientId_, text);
}

void TdClient::handle(const simdjson::dom::element& object) {
  std::int64_t number = 0;
  const bool isAnswer = object["@extra"].get(number) == simdjson::SUCCESS;

  td_api::TdObjectPtr decoded;
  try {
    decoded = td_api::ConvertExtensions::toTdObject(object);
  } catch (const std::exception& e) {
    logLine("cannot decode " + typeOf(object) + ": " + e.what());
  }

  if (!isAnswer) {
    const std::weak_ptr<bool> alive = alive_;
    if (decoded && !updates_.isClosed()) updates_.add(decoded);
    if (alive.expired()) return;  // the listener let go of the client
    std::string_view type, state;
    if (object["@type"].get(type) == simdjson::SUCCESS && type == "updateAuthorizationState" &&
        object["authorization_state"]["@type"].get(state) == simdjson::SUCCESS && state == "authorizationStateClosed") {
      close();
    }
    return;
  }

  auto found = pending_.find(number);
  if (found == pending_.end()) return;  // late or unknown answer
  Pending pending = std::move(found->second);
  pending_.erase(found);
  const std::string& requestType = pending.type.empty() ? std::string("?") : pending.type;
  if (auto error = std::dynamic_pointer_cast<const td_api::TdError>(decoded)) {
    pending.completer.fail(std::make_exception_ptr(TdException(error->code, error->message, requestType)));
  } else if (decoded) {
    pending.completer.complete(std::move(decoded));
  } else {
    pending.completer.fail(
        std::make_exception_ptr(TdException(500, "UNDECODABLE_RESPONSE " + typeOf(object), requestType)));
  }
}

void TdClient::close() {
  if (closed_) return;
  closed_ = true;
  TdReceiver::instance().unregisterClient(this);
  auto waiting = std::exchange(pending_, {});
  for (auto& [number, pending] : waiting) {
    pending.completer.fail(std::make_exception_ptr(TdException(500, "CLIENT_CLOSED", "pending")));
  }
  updates_.close();
  for (Completer<void>& waiter : std::exchange(closeWaiters_, {})) waiter.complete();
}

Future<void> TdClient::whenClosed() {
  Completer<void> closed;
  Future<void> future = closed.future();
  if (closed_) {
    closed.complete();
  } else {
    closeWaiters_.push_back(std::move(closed));
  }
  return future;
}

std::optional<td_api::Json> TdClient::executeStatic(const td_api::TdFunction& request) {
  return executeStatic(request.toJson());
}

std::optional<td_api::Json> TdClient::executeStatic(const td_api::Json& request) {
  const TdNative& native = TdNative::load();
  const auto answer = native.execute(request.dump(-1, ' ', false, td_api::Json::error_handler_t::replace));
  if (!answer) return std::nullopt;
  td_api::Json parsed = td_api::Json::parse(*answer, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    logLine("malformed json: the answer to " + request.value("@type", std::string("?")) + " is not an object");
    return std::nullopt;
  }
  return parsed;
}

}  // namespace norvel
