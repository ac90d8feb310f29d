#pragma once

#include "app/core/async/single_listener_stream.h"
#include "app/core/async/state_error.h"
#include "app/core/async/task_helpers.h"
#include "app/core/tdlib/td_send_gate.h"
#include "tdlib_ex/td_object.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace simdjson::dom {
class element;
}

namespace norvel {

class TdClient;

// The failure of one TDLib request: TDLib's error (code and message), or the client's own
// failure with code 500 ("CLIENT_CLOSED", "UNDECODABLE_RESPONSE <type>"). `request` is the
// TDLib type name of the failed request ("?" when unknown, "pending" for requests cut off
// by a closing client).
class TdException : public std::exception {
 public:
  TdException(std::int64_t code, std::string message, std::string request);

  std::int64_t code() const { return code_; }
  const std::string& message() const { return message_; }
  const std::string& request() const { return request_; }

  // "TdException(<code>, <message>) for <request>"
  const std::string& toString() const { return text_; }
  const char* what() const noexcept override { return text_.c_str(); }
  // Code 429, or a message that begins with "FLOOD_WAIT".
  bool isFloodWait() const;

 private:
  std::int64_t code_;
  std::string message_;
  std::string request_;
  std::string text_;
};

// The one receiver of the process: a background thread named "tdlib-receive" that blocks in
// td_receive (10 s at a time, for ever) and hands every text to the UI thread, where it is
// parsed (simdjson), stripped of "@client_id" and routed to the registered client of that
// id. Objects without an id, or for a client that is not registered (one that closed), are
// dropped; a text that is not a JSON object is logged and dropped. Texts are dispatched one
// at a time, in the order received, each its own turn: the end-of-turn queue is drained
// after each one.
//
// Created on first use on the UI thread and used only there (the worker shares nothing but
// a locked inbox). The worker ends when the application object goes: TDLib destroys its own
// objects at process exit, so it is woken out of td_receive and waited for (2 s at most)
// before the process gets there.
class TdReceiver {
 public:
  static TdReceiver& instance();

  // Starts the worker the first time; later calls return at once.
  void ensureStarted();
  void registerClient(TdClient* client);
  void unregisterClient(TdClient* client);

  // Texts dispatched on the UI thread so far (tests and benchmarks wait on it).
  std::uint64_t dispatchedTexts() const { return dispatched_; }

  // Handles one text as it came from td_receive. Public for the dispatch path's tests.
  void dispatch(const std::string& text);

  TdReceiver(const TdReceiver&) = delete;
  TdReceiver& operator=(const TdReceiver&) = delete;

 private:
  class Pump;
  TdReceiver();
  ~TdReceiver() = default;

  std::map<std::int32_t, TdClient*> clients_;
  Pump* pump_ = nullptr;
  bool started_ = false;
  int dispatchDepth_ = 0;
  std::uint64_t dispatched_ = 0;
};

namespace detail {

// "User" for td_api::User.
std::string demangledClassName(const std::type_info& type);

template <typename R>
std::string expectedClassName() {
  if constexpr (requires { R::staticClassInfo().className; }) {
    return std::string(R::staticClassInfo().className);
  } else {
    return demangledClassName(typeid(R));
  }
}

}  // namespace detail

// One TDLib client (one per account). Numbers its requests from 1, keeps the waiting ones,
// completes each with its answer or fails it with a TdException, and passes every object
// without a request number to its update stream. Every request is answered exactly once:
// its answer, TDLib's error, or the client's own failure when it closes (or is destroyed).
//
// Lives on the UI thread, owned by its account. Closes for good when TDLib reports
// authorizationStateClosed for it: waiting requests fail with CLIENT_CLOSED, the update
// stream ends, later sends fail at once with StateError. Destroying an open client does the
// same without waiting for TDLib.
class TdClient {
 public:
  // Loads the library (TdLoadError when it cannot), starts the receiver, creates and
  // registers the client and sends its first request, getOption "version" (without a
  // number: its answer arrives on the update stream).
  static std::unique_ptr<TdClient> create();

  ~TdClient();
  TdClient(const TdClient&) = delete;
  TdClient& operator=(const TdClient&) = delete;

  std::int32_t clientId() const { return clientId_; }
  bool isClosed() const { return closed_; }
  // Completes once the client has closed (at once when it has): TDLib reported
  // authorizationStateClosed, or the client was destroyed. The future may outlive the client.
  Future<void> whenClosed();
  std::int64_t lastRequestNumber() const { return lastRequestNumber_; }
  std::size_t pendingCount() const { return pending_.size(); }
  // Every later numbered request passes `gate` first (null: none). Not owned; the owner
  // removes it (or destroys the client) before the gate goes.
  void setGate(TdSendGate* gate) { gate_ = gate; }

  // Sends `request` and yields its answer as R (any TdObject by default; an abstract class
  // accepts each of its kinds). An answer of another class fails with StateError
  // "TDLib returned <type> for <request>, expected <R>"; TDLib's error with TdException.
  template <typename R = td_api::TdObject>
  QCoro::Task<std::shared_ptr<const R>> send(const td_api::TdFunction& request) {
    return expect<R>(start(request.getConstructor(), [&] { return request.toJson(); }),
                     std::string(request.getConstructor()));
  }

  // The same with the answer class the request class names.
  template <typename Request>
  requires std::is_base_of_v<td_api::TdFunction, Request> && requires { typename Request::ReturnType; }
  QCoro::Task<std::shared_ptr<const typename Request::ReturnType>> send(const Request& request) {
    return send<typename Request::ReturnType>(static_cast<const td_api::TdFunction&>(request));
  }

  // For a request that has no class yet: its JSON map with "@type".
  template <typename R = td_api::TdObject>
  QCoro::Task<std::shared_ptr<const R>> sendJson(td_api::Json request) {
    std::string type = request.value("@type", std::string("?"));
    return expect<R>(start(type, [&] { return std::move(request); }), type);
  }

  // The client's objects that are not answers, in order; one listener (the account).
  // Objects that arrive before it subscribes are held for it.
  SingleListenerStream<td_api::TdObjectPtr>& updates() { return updates_; }

  // A request TDLib answers synchronously (td_execute), on the calling thread: the answer
  // as a JSON map, or nothing. Throws TdLoadError when the library cannot be loaded.
  static std::optional<td_api::Json> executeStatic(const td_api::TdFunction& request);
  static std::optional<td_api::Json> executeStatic(const td_api::Json& request);

 private:
  friend class TdReceiver;

  struct Started {
    std::optional<Future<td_api::TdObjectPtr>> answer;
    std::exception_ptr failure;
  };
  struct Pending {
    Completer<td_api::TdObjectPtr> completer;
    std::string type;
  };

  explicit TdClient(std::int32_t clientId);

  template <typename Encode>
  Started start(std::string_view type, Encode&& encode) {
    if (closed_) {
      return {std::nullopt,
              std::make_exception_ptr(ClientClosed("TDLib client " + std::to_string(clientId_) + " is closed"))};
    }
    try {
      td_api::Json json = encode();
      if (gate_) {
        if (td_api::TdObjectPtr answer = gate_->intercept(type, json)) return answeredHere(type, std::move(answer));
      }
      return Started{enqueue(type, std::move(json)), nullptr};
    } catch (...) {
      return {std::nullopt, std::current_exception()};
    }
  }
  Future<td_api::TdObjectPtr> enqueue(std::string_view type, td_api::Json json);
  // The gate's answer in place of TDLib's, already complete.
  static Started answeredHere(std::string_view type, td_api::TdObjectPtr answer);

  template <typename R>
  static QCoro::Task<std::shared_ptr<const R>> expect(Started started, std::string requestType) {
    if (started.failure) std::rethrow_exception(started.failure);
    td_api::TdObjectPtr answer = co_await *started.answer;
    auto typed = std::dynamic_pointer_cast<const R>(answer);
    if (!typed) {
      throw StateError("TDLib returned " + std::string(answer->getConstructor()) + " for " + requestType +
                       ", expected " + detail::expectedClassName<R>());
    }
    co_return typed;
  }

  void sendRaw(const td_api::Json& object);
  // One object of this client, "@client_id" already taken off.
  void handle(const simdjson::dom::element& object);
  void close();

  std::int32_t clientId_;
  SingleListenerStream<td_api::TdObjectPtr> updates_;
  std::map<std::int64_t, Pending> pending_;  // by request number, so in sending order
  std::int64_t lastRequestNumber_ = 0;
  bool closed_ = false;
  std::vector<Completer<void>> closeWaiters_;
  TdSendGate* gate_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace norvel
