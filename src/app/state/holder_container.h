#pragma once

#include "app/core/async/completion.h"
#include "app/core/ids.h"

#include <QCoro/QCoroTask>

#include <concepts>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// The reactive state container: named, lazily created state holders that derive one value each
// and are recomputed when what they watch changes.
//
// A holder is a definition (`Provider<T>`, `AsyncProvider<T>`, `NotifierProvider<N>`,
// `AsyncNotifierProvider<N>`, `StreamProvider<T>`, and `Family<K, P>` for parameterised ones),
// usually a `const` object at namespace scope that holds only its name and its computation.
// Values live in a `ProviderContainer`, created once at start-up and passed down (the root view
// owns it); there is no global container. A computation gets a `Ref`, through which it
// - `watch`es other holders (it is recomputed when one of them changes),
// - `read`s them once without depending on them,
// - `watchFuture`s an asynchronous holder (awaits its value; recomputed when that holder starts
//   over or is given a new value, not when it merely finishes loading),
// - registers `onDispose` callbacks (run in registration order when the computation is
//   superseded or the holder is released) and `invalidateSelf`s.
//
// Invalidation marks a holder dirty and runs its dispose callbacks at once; a dirty holder is
// recomputed once, on its next read or at the end of the turn when something observes it
// (a listener or a watching holder), however often it was invalidated in between. Dependents
// are recomputed only when the new value differs (`==` where the type has it).
// Holders created with `autoDispose` are released at the end of a turn in which nothing
// observes them any longer; the others live as long as the container.
//
// Tests give the container overrides (`overrideWith`, `overrideWithValue`) that replace a
// holder's computation for that container only.
//
// Everything runs on the UI thread. Failures of computations are kept as the holder's error and
// rethrown to readers; failures of listeners are logged, never thrown into the event loop.
namespace norvel {

class ProviderContainer;
class ElementBase;
class Ref;

namespace holder_detail {

template <typename T>
bool sameValue(const T& a, const T& b) {
  if constexpr (std::equality_comparable<T>) {
    return a == b;
  } else {
    return false;
  }
}

template <typename K>
std::string keyText(const K& key) {
  if constexpr (std::is_convertible_v<K, std::string>) {
    return std::string(key);
  } else if constexpr (requires(const K& k) { k.toStdString(); }) {
    return key.toStdString();
  } else if constexpr (isTypedId<K>) {
    return std::to_string(key.value());
  } else {
    std::ostringstream out;
    out << key;
    return out.str();
  }
}

// Hands the failure to reportUnhandled.
void reportListenerFailure(std::exception_ptr error) noexcept;
std::string describe(std::exception_ptr error);

}  // namespace holder_detail

// The value of an asynchronous holder: loading, a value, or an error.
template <typename T>
class AsyncValue {
 public:
  enum class State { Loading, Data, Error };

  static AsyncValue loading() { return AsyncValue(); }
  static AsyncValue data(T value) {
    AsyncValue v;
    v.state_ = State::Data;
    v.value_.emplace(std::move(value));
    return v;
  }
  static AsyncValue failure(std::exception_ptr error) {
    AsyncValue v;
    v.state_ = State::Error;
    v.error_ = std::move(error);
    return v;
  }

  State state() const { return state_; }
  bool isLoading() const { return state_ == State::Loading; }
  bool hasValue() const { return state_ == State::Data; }
  bool hasError() const { return state_ == State::Error; }
  // Only with hasValue().
  const T& value() const { return *value_; }
  std::exception_ptr error() const { return error_; }
  // The error's text form (what() of a standard exception), empty without an error.
  std::string errorText() const { return error_ ? holder_detail::describe(error_) : std::string(); }

  friend bool operator==(const AsyncValue& a, const AsyncValue& b) {
    if (a.state_ != b.state_) return false;
    if (a.state_ == State::Data) return holder_detail::sameValue(*a.value_, *b.value_);
    return a.error_ == b.error_;
  }

 private:
  State state_ = State::Loading;
  std::optional<T> value_;
  std::exception_ptr error_;
};

// Thrown by `Ref::watchFuture` in a computation that was superseded while it waited.
class ComputationSuperseded : public std::runtime_error {
 public:
  ComputationSuperseded() : std::runtime_error("computation superseded") {}
};

class ProviderBase;

namespace holder_detail {

// What owns the members of a family: told when nothing holds a member any more.
class MemberOwner {
 public:
  virtual void letGo(const ProviderBase& member) const = 0;

 protected:
  ~MemberOwner() = default;
};

}  // namespace holder_detail

// A holder definition. Its address is its identity.
//
// Holds: a container holds each holder it has an element of, and an override holds the holder it
// replaces for as long as the override (or the container made with it) lives. A family's member
// goes when its last hold goes (see Family); other holders only count.
class ProviderBase {
 public:
  struct Options {
    bool autoDispose = false;
  };
  ProviderBase(std::string name, Options options) : name_(std::move(name)), options_(options) {}
  ProviderBase(const ProviderBase&) = delete;
  ProviderBase& operator=(const ProviderBase&) = delete;
  virtual ~ProviderBase() = default;

  const std::string& name() const { return name_; }
  bool autoDispose() const { return options_.autoDispose; }

  virtual std::unique_ptr<ElementBase> createElement() const = 0;

  // A hold on this holder that lasts as long as the returned token (and its copies).
  std::shared_ptr<const void> hold() const {
    addHold();
    return std::shared_ptr<const void>(this, [](const ProviderBase* held) { held->dropHold(); });
  }

 private:
  friend class ProviderContainer;
  template <typename, typename>
  friend class Family;

  void addHold() const { ++holds_; }
  // May destroy this holder (a family's member whose last hold this was).
  void dropHold() const {
    if (--holds_ == 0 && owner_ != nullptr) owner_->letGo(*this);
  }

  std::string name_;
  Options options_;
  mutable std::size_t holds_ = 0;
  // Set on a family's members: the family, and the member's key in it.
  const holder_detail::MemberOwner* owner_ = nullptr;
  const void* ownerKey_ = nullptr;
};

enum class EdgeKind { Value, Future };

// The live state of one holder in one container. Internal to the container and the typed
// holders below.
class ElementBase {
 public:
  explicit ElementBase(const ProviderBase& provider) : provider_(provider) {}
  ElementBase(const ElementBase&) = delete;
  ElementBase& operator=(const ElementBase&) = delete;
  virtual ~ElementBase() = default;

  const ProviderBase& provider() const { return provider_; }
  bool isDirty() const { return dirty_; }
  bool isObserved() const { return !listeners_.empty() || !dependents_.empty(); }

 protected:
  friend class ProviderContainer;
  friend class Ref;

  // Runs the computation (the element is dirty and not computing). Sets the value through
  // `publish`. Never throws.
  virtual void compute(Ref ref) = 0;
  // Runs after `publish`: the change listeners of the typed element.
  virtual void notifyListeners() = 0;

  // Called by typed elements when their observable value changed. `futureChanged` is true
  // when the value was replaced from outside or by a new computation (dependents that await
  // the future are then recomputed too).
  void publish(bool valueChanged, bool futureChanged);
  void ensureFresh();
  Ref newRef();

  ProviderContainer* container_ = nullptr;
  const ProviderBase& provider_;
  bool dirty_ = true;
  bool computing_ = false;
  bool disposed_ = false;
  std::uint64_t generation_ = 0;
  std::uint64_t checkedAt_ = 0;  // the container's invalidation count when last checked
  std::vector<std::function<void()>> disposeCallbacks_;
  std::map<ElementBase*, EdgeKind> dependencies_;
  std::map<ElementBase*, EdgeKind> dependents_;
  std::map<std::uint64_t, std::function<void()>> listeners_;
};

// A computation's handle on the container. Cheap to copy; an asynchronous computation keeps
// its copy across awaits. Once the computation is superseded, `mounted()` is false and
// watching records no dependency.
class Ref {
 public:
  Ref() = default;

  bool mounted() const;
  ProviderContainer& container() const { return *container_; }

  template <typename P>
  auto watch(const P& provider) const -> typename P::Value;
  template <typename P>
  auto read(const P& provider) const -> typename P::Value;
  template <typename P>
  auto notifier(const P& provider) const -> typename P::NotifierType&;
  // Awaits the value of an asynchronous holder (throws its error) and recomputes the caller
  // when that holder starts over or is given a new value.
  template <typename P>
  auto watchFuture(const P& provider) const -> QCoro::Task<typename P::Result>;

  void onDispose(std::function<void()> callback) const;
  void invalidateSelf() const;

 private:
  friend class ElementBase;
  friend class ProviderContainer;
  Ref(ProviderContainer* container, ElementBase* element, std::uint64_t generation,
      std::shared_ptr<bool> containerAlive)
      : container_(container), element_(element), generation_(generation), containerAlive_(std::move(containerAlive)) {}
  void depend(ElementBase& on, EdgeKind kind) const;

  ProviderContainer* container_ = nullptr;
  ElementBase* element_ = nullptr;
  std::uint64_t generation_ = 0;
  std::shared_ptr<bool> containerAlive_;
};

// An override: a replacement computation for one holder in one container. It holds the holder
// (a family's member stays the same object while an override of it exists).
struct Override {
  const ProviderBase* provider = nullptr;
  std::function<std::unique_ptr<ElementBase>()> create;
  std::shared_ptr<const void> held;
};

// Owns the elements of every holder that was read. Create one per process (the root view) or
// per test.
class ProviderContainer {
 public:
  using Scheduler = std::function<void(std::function<void()>)>;

  // `scheduler` runs a function at the end of the current turn of the event loop; by default
  // the thread's end-of-turn queue.
  explicit ProviderContainer(std::vector<Override> overrides = {}, Scheduler scheduler = {});
  ProviderContainer(const ProviderContainer&) = delete;
  ProviderContainer& operator=(const ProviderContainer&) = delete;
  // Releases every holder, newest first.
  ~ProviderContainer();

  template <typename P>
  auto read(const P& provider) -> typename P::Value {
    auto& element = elementFor(provider);
    element.ensureFresh();
    scheduleRelease(element);
    return element.get();
  }

  template <typename P>
  auto notifier(const P& provider) -> typename P::NotifierType& {
    auto& element = elementFor(provider);
    element.ensureFresh();
    return element.notifierObject();
  }

  // Calls `listener(previous, next)` after every change of the holder's value (never with the
  // current value). The holder stays alive until the returned subscription is cancelled.
  class Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept { *this = std::move(other); }
    Subscription& operator=(Subscription&& other) noexcept;
    ~Subscription() { cancel(); }
    void cancel();
    explicit operator bool() const { return container_ != nullptr; }

   private:
    friend class ProviderContainer;
    ProviderContainer* container_ = nullptr;
    ElementBase* element_ = nullptr;
    std::uint64_t id_ = 0;
    std::shared_ptr<bool> containerAlive_;
  };

  template <typename P, typename F>
  [[nodiscard]] Subscription listen(const P& provider, F&& listener) {
    using V = typename P::Value;
    auto& element = elementFor(provider);
    element.ensureFresh();
    auto previous = std::make_shared<std::optional<V>>();
    try {
      previous->emplace(element.get());
    } catch (...) {
    }
    auto* typed = &element;
    std::function<void(const V&, const V&)> callback(std::forward<F>(listener));
    return addListener(element, [typed, previous, callback] {
      std::optional<V> next;
      try {
        next.emplace(typed->get());
      } catch (...) {
        return;  // the holder failed; there is no value to report
      }
      auto before = std::exchange(*previous, next);
      if (before && holder_detail::sameValue(*before, *next)) return;
      callback(before ? *before : *next, *next);
    });
  }

  // Marks the holder dirty (its dispose callbacks run now) when it exists.
  void invalidate(const ProviderBase& provider);
  // True when the holder has an element in this container.
  bool exists(const ProviderBase& provider) const { return elements_.count(&provider) != 0; }
  // Runs pending recomputations and releases now instead of at the end of the turn.
  void flush();

 private:
  friend class ElementBase;
  friend class Ref;

  template <typename P>
  auto elementFor(const P& provider) -> typename P::ElementType& {
    return static_cast<typename P::ElementType&>(elementBase(provider));
  }
  ElementBase& elementBase(const ProviderBase& provider);
  Subscription addListener(ElementBase& element, std::function<void()> callback);
  void removeListener(ElementBase* element, std::uint64_t id);
  void invalidateElement(ElementBase& element);
  void disposeComputation(ElementBase& element);
  void markChanged(ElementBase& element, bool valueChanged, bool futureChanged);
  void scheduleFlush();
  void scheduleRelease(ElementBase& element);
  void release(ElementBase& element);
  bool alive(ElementBase* element) const { return live_.count(element) != 0; }

  std::map<const ProviderBase*, std::function<std::unique_ptr<ElementBase>()>> overrides_;
  std::vector<std::shared_ptr<const void>> overridden_;  // a hold on each overridden holder
  Scheduler scheduler_;
  std::map<const ProviderBase*, std::unique_ptr<ElementBase>> elements_;
  std::vector<ElementBase*> creationOrder_;
  std::set<ElementBase*> live_;
  std::vector<ElementBase*> pending_;
  std::set<ElementBase*> releaseCandidates_;
  bool flushScheduled_ = false;
  bool flushing_ = false;
  std::uint64_t nextListenerId_ = 1;
  std::uint64_t invalidations_ = 1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// ---- plain value --------------------------------------------------------------------------

template <typename T>
class ValueElement final : public ElementBase {
 public:
  using Compute = std::function<T(Ref&)>;
  ValueElement(const ProviderBase& provider, Compute compute) : ElementBase(provider), compute_(std::move(compute)) {}

  T get() const {
    if (error_) std::rethrow_exception(error_);
    return *value_;
  }

 protected:
  void compute(Ref ref) override {
    std::optional<T> next;
    std::exception_ptr error;
    try {
      next.emplace(compute_(ref));
    } catch (...) {
      error = std::current_exception();
    }
    const bool hadValue = value_.has_value();
    const bool hadError = error_ != nullptr;
    const bool changed = error ? true : !(hadValue && holder_detail::sameValue(*value_, *next));
    value_ = std::move(next);
    error_ = error;
    // A first value changes nothing anyone read; a failure, or a value after one, does.
    publish(changed && (hadValue || hadError || error), changed);
  }
  void notifyListeners() override {}

 private:
  Compute compute_;
  std::optional<T> value_;
  std::exception_ptr error_;
};

// A holder of a value computed synchronously from other holders.
template <typename T>
class Provider final : public ProviderBase {
 public:
  using Value = T;
  using ElementType = ValueElement<T>;
  using Compute = std::function<T(Ref&)>;

  Provider(std::string name, Compute compute, Options options = {})
      : ProviderBase(std::move(name), options), compute_(std::move(compute)) {}

  std::unique_ptr<ElementBase> createElement() const override { return std::make_unique<ElementType>(*this, compute_); }
  Override overrideWith(Compute compute) const {
    return {this, [this, compute] { return std::make_unique<ElementType>(*this, compute); }, hold()};
  }
  Override overrideWithValue(T value) const {
    return overrideWith([value](Ref&) { return value; });
  }

 private:
  Compute compute_;
};

// ---- asynchronous value -------------------------------------------------------------------

template <typename T>
class AsyncElement : public ElementBase {
 public:
  using Compute = std::function<QCoro::Task<T>(Ref)>;
  AsyncElement(const ProviderBase& provider, Compute compute) : ElementBase(provider), compute_(std::move(compute)) {}

  AsyncValue<T> get() const { return value_; }
  // Completes with the value of the current computation (or of the next, when a value is set
  // from outside before it finishes).
  Completion<AsyncValue<T>> future() const { return future_; }

  // Replaces the value from outside (a notifier's `setValue`). The running computation, if
  // any, no longer counts.
  void setFromOutside(AsyncValue<T> value) {
    ++token_;
    const bool changed = !(value_ == value);
    value_ = std::move(value);
    resolveFuture();
    publish(changed, true);
  }

 protected:
  void compute(Ref ref) override {
    const std::uint64_t token = ++token_;
    const bool wasLoading = value_.isLoading();
    value_ = AsyncValue<T>::loading();
    if (future_.isDone()) future_ = Completion<AsyncValue<T>>();
    publish(!wasLoading, true);
    start(token, std::move(ref));
  }
  void notifyListeners() override {}

  virtual QCoro::Task<T> run(Ref ref) { return compute_(std::move(ref)); }

 private:
  // Detached: the coroutine reports through `finish` while the element is alive.
  QCoro::Task<> start(std::uint64_t token, Ref ref) {
    auto alive = aliveToken_;
    AsyncValue<T> result;
    try {
      // Built apart from the co_await: GCC 12 destroys temporaries of an awaited call twice.
      auto running = run(ref);
      result = AsyncValue<T>::data(co_await running);
    } catch (const ComputationSuperseded&) {
      co_return;
    } catch (...) {
      result = AsyncValue<T>::failure(std::current_exception());
    }
    if (!*alive || token != token_ || disposed_) co_return;
    const bool changed = !(value_ == result);
    value_ = std::move(result);
    resolveFuture();
    publish(changed, false);
  }
  void resolveFuture() {
    if (!future_.isDone()) future_.complete(value_);
  }

 public:
  ~AsyncElement() override { *aliveToken_ = false; }

 private:
  Compute compute_;
  AsyncValue<T> value_;
  Completion<AsyncValue<T>> future_;
  std::uint64_t token_ = 0;
  std::shared_ptr<bool> aliveToken_ = std::make_shared<bool>(true);
};

// A holder of a value computed by a coroutine; its value is an `AsyncValue<T>`.
template <typename T>
class AsyncProvider final : public ProviderBase {
 public:
  using Value = AsyncValue<T>;
  using Result = T;
  using ElementType = AsyncElement<T>;
  using Compute = std::function<QCoro::Task<T>(Ref)>;

  AsyncProvider(std::string name, Compute compute, Options options = {})
      : ProviderBase(std::move(name), options), compute_(std::move(compute)) {}

  std::unique_ptr<ElementBase> createElement() const override { return std::make_unique<ElementType>(*this, compute_); }
  Override overrideWith(Compute compute) const {
    return {this, [this, compute] { return std::make_unique<ElementType>(*this, compute); }, hold()};
  }
  Override overrideWithValue(T value) const {
    return overrideWith([value](Ref) -> QCoro::Task<T> { co_return value; });
  }

 private:
  Compute compute_;
};

// ---- notifiers ----------------------------------------------------------------------------

// Base of a holder's notifier: an object that owns the holder's state and offers operations
// that change it. The container creates it once per holder and keeps it across recomputations.
template <typename S>
class Notifier {
 public:
  using State = S;
  virtual ~Notifier() = default;

  const S& state() const { return *state_; }

 protected:
  // Computes the first state, and the state after an invalidation.
  virtual S build(Ref& ref) = 0;
  // Replaces the state and tells the watchers (when it differs).
  void setState(S state);
  // The notifier's handle on the container; valid from the first build on.
  Ref& ref() { return ref_; }

 private:
  template <typename>
  friend class NotifierElement;
  std::optional<S> state_;
  Ref ref_;
  std::function<void(bool)> onChange_;
};

template <typename N>
class NotifierElement final : public ElementBase {
 public:
  using S = typename N::State;
  using Factory = std::function<std::unique_ptr<N>()>;
  NotifierElement(const ProviderBase& provider, Factory factory)
      : ElementBase(provider), factory_(std::move(factory)) {}

  S get() const {
    if (error_) std::rethrow_exception(error_);
    return *notifier_->state_;
  }
  N& notifierObject() {
    if (error_) std::rethrow_exception(error_);
    return *notifier_;
  }

 protected:
  void compute(Ref ref) override {
    if (!notifier_) {
      notifier_ = factory_();
      notifier_->onChange_ = [this](bool changed) { publish(changed, true); };
    }
    notifier_->ref_ = ref;
    const bool hadState = notifier_->state_.has_value();
    try {
      S next = static_cast<Notifier<S>&>(*notifier_).build(ref);
      const bool changed = !(hadState && holder_detail::sameValue(*notifier_->state_, next));
      notifier_->state_.emplace(std::move(next));
      error_ = nullptr;
      publish(changed && hadState, changed);
    } catch (...) {
      error_ = std::current_exception();
      publish(true, true);
    }
  }
  void notifyListeners() override {}

 private:
  Factory factory_;
  std::unique_ptr<N> notifier_;
  std::exception_ptr error_;
};

template <typename S>
void Notifier<S>::setState(S state) {
  const bool changed = !(state_ && holder_detail::sameValue(*state_, state));
  state_.emplace(std::move(state));
  if (onChange_) onChange_(changed);
}

// A holder whose state a notifier of class N owns (N derives from Notifier<S>).
template <typename N>
class NotifierProvider final : public ProviderBase {
 public:
  using NotifierType = N;
  using Value = typename N::State;
  using ElementType = NotifierElement<N>;
  using Factory = std::function<std::unique_ptr<N>()>;

  NotifierProvider(
      std::string name, Factory factory = [] { return std::make_unique<N>(); }, Options options = {})
      : ProviderBase(std::move(name), options), factory_(std::move(factory)) {}

  std::unique_ptr<ElementBase> createElement() const override { return std::make_unique<ElementType>(*this, factory_); }
  template <typename M>
  Override overrideWithNotifier(std::function<std::unique_ptr<M>()> factory) const {
    Factory f = [factory] { return std::unique_ptr<N>(factory().release()); };
    return {this, [this, f] { return std::make_unique<ElementType>(*this, f); }, hold()};
  }

 private:
  Factory factory_;
};

// Base of an asynchronous holder's notifier.
template <typename S>
class AsyncNotifier {
 public:
  using State = S;
  virtual ~AsyncNotifier() = default;

  AsyncValue<S> value() const { return element_ ? element_->get() : AsyncValue<S>::loading(); }

 protected:
  virtual QCoro::Task<S> build(Ref ref) = 0;
  // Makes `value` the holder's value at once (also while a build is still running).
  void setValue(S value) {
    if (element_) element_->setFromOutside(AsyncValue<S>::data(std::move(value)));
  }

 private:
  template <typename>
  friend class AsyncNotifierElement;
  AsyncElement<S>* element_ = nullptr;
};

template <typename N>
class AsyncNotifierElement final : public AsyncElement<typename N::State> {
 public:
  using S = typename N::State;
  using Factory = std::function<std::unique_ptr<N>()>;
  AsyncNotifierElement(const ProviderBase& provider, Factory factory)
      : AsyncElement<S>(provider, {}), factory_(std::move(factory)) {}

  N& notifierObject() {
    make();
    return *notifier_;
  }

 protected:
  QCoro::Task<S> run(Ref ref) override {
    make();
    return static_cast<AsyncNotifier<S>&>(*notifier_).build(std::move(ref));
  }

 private:
  void make() {
    if (notifier_) return;
    notifier_ = factory_();
    notifier_->element_ = this;
  }
  Factory factory_;
  std::unique_ptr<N> notifier_;
};

// An asynchronous holder whose value a notifier of class N owns (N derives from
// AsyncNotifier<S>); its value is an AsyncValue<S>.
template <typename N>
class AsyncNotifierProvider final : public ProviderBase {
 public:
  using NotifierType = N;
  using Value = AsyncValue<typename N::State>;
  using Result = typename N::State;
  using ElementType = AsyncNotifierElement<N>;
  using Factory = std::function<std::unique_ptr<N>()>;

  AsyncNotifierProvider(
      std::string name, Factory factory = [] { return std::make_unique<N>(); }, Options options = {})
      : ProviderBase(std::move(name), options), factory_(std::move(factory)) {}

  std::unique_ptr<ElementBase> createElement() const override { return std::make_unique<ElementType>(*this, factory_); }
  Override overrideWithNotifier(Factory factory) const {
    return {this, [this, factory] { return std::make_unique<ElementType>(*this, factory); }, hold()};
  }

 private:
  Factory factory_;
};

// ---- streams ------------------------------------------------------------------------------

// The sink a stream holder's computation emits into. Emitting after the computation was
// superseded does nothing.
template <typename T>
class StreamSink {
 public:
  void operator()(T value) const {
    if (emit_) emit_(std::move(value));
  }

 private:
  template <typename>
  friend class StreamElement;
  std::function<void(T)> emit_;
};

template <typename T>
class StreamElement final : public ElementBase {
 public:
  // Starts the stream; the computation registers the stream's cancellation with onDispose.
  using Compute = std::function<void(Ref&, StreamSink<T>)>;
  StreamElement(const ProviderBase& provider, Compute compute) : ElementBase(provider), compute_(std::move(compute)) {}
  ~StreamElement() override { *alive_ = false; }

  AsyncValue<T> get() const { return value_; }

 protected:
  void compute(Ref ref) override {
    const std::uint64_t token = ++token_;
    const bool wasLoading = value_.isLoading();
    value_ = AsyncValue<T>::loading();
    publish(!wasLoading, true);
    StreamSink<T> sink;
    auto alive = alive_;
    sink.emit_ = [this, alive, token](T value) {
      if (!*alive || token != token_ || disposed_) return;
      auto next = AsyncValue<T>::data(std::move(value));
      const bool changed = !(value_ == next);
      value_ = std::move(next);
      publish(changed, false);
    };
    try {
      compute_(ref, sink);
    } catch (...) {
      value_ = AsyncValue<T>::failure(std::current_exception());
      publish(true, false);
    }
  }
  void notifyListeners() override {}

 private:
  Compute compute_;
  AsyncValue<T> value_;
  std::uint64_t token_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A holder of the latest value of a stream; its value is an AsyncValue<T> (loading until the
// first emission).
template <typename T>
class StreamProvider final : public ProviderBase {
 public:
  using Value = AsyncValue<T>;
  using ElementType = StreamElement<T>;
  using Compute = typename StreamElement<T>::Compute;

  StreamProvider(std::string name, Compute compute, Options options = {})
      : ProviderBase(std::move(name), options), compute_(std::move(compute)) {}

  std::unique_ptr<ElementBase> createElement() const override { return std::make_unique<ElementType>(*this, compute_); }
  Override overrideWith(Compute compute) const {
    return {this, [this, compute] { return std::make_unique<ElementType>(*this, compute); }, hold()};
  }

 private:
  Compute compute_;
};

// ---- families -----------------------------------------------------------------------------

// A parameterised holder: one member holder per key, made on first use. `P` is one of the
// holder classes above; `makeCompute` turns a key into that member's computation.
//
// A member lasts while something holds it: a container's element of it (for an auto-disposed
// family, until nothing watches it; otherwise for the container's life) or an override of it.
// When its last hold goes, the family lets go of it; asked for the same key again, it makes an
// equal member (same name, same computation). So keep a member's reference no longer than the
// container holds it: ask the family again instead.
template <typename K, typename P>
class Family final : private holder_detail::MemberOwner {
 public:
  using Compute = typename P::Compute;
  Family(std::string name, std::function<Compute(const K&)> makeCompute, ProviderBase::Options options = {})
      : name_(std::move(name)), makeCompute_(std::move(makeCompute)), options_(options) {}
  Family(const Family&) = delete;
  Family& operator=(const Family&) = delete;
  // A member still held (by a container that outlives its family) is left to the process's end
  // rather than freed under its holder.
  ~Family() {
    for (auto& [key, member] : members_) {
      if (member->holds_ == 0) continue;
      member->owner_ = nullptr;
      (void)member.release();
    }
  }

  const P& operator()(const K& key) const {
    auto it = members_.find(key);
    if (it == members_.end()) {
      auto member = std::make_unique<P>(name_ + "(" + holder_detail::keyText(key) + ")", makeCompute_(key), options_);
      it = members_.emplace(key, std::move(member)).first;
      it->second->owner_ = this;
      it->second->ownerKey_ = &it->first;  // a map's keys stay where they are
    }
    return *it->second;
  }
  const std::string& name() const { return name_; }

 private:
  void letGo(const ProviderBase& member) const override {
    auto it = members_.find(*static_cast<const K*>(member.ownerKey_));
    if (it != members_.end() && it->second.get() == &member) members_.erase(it);
  }

  std::string name_;
  std::function<Compute(const K&)> makeCompute_;
  ProviderBase::Options options_;
  // Members are made on demand from const definitions; UI thread only.
  mutable std::map<K, std::unique_ptr<P>> members_;
};

// ---- Ref ----------------------------------------------------------------------------------

template <typename P>
auto Ref::watch(const P& provider) const -> typename P::Value {
  auto& element = container_->elementFor(provider);
  element.ensureFresh();
  depend(element, EdgeKind::Value);
  return element.get();
}

template <typename P>
auto Ref::read(const P& provider) const -> typename P::Value {
  return container_->read(provider);
}

template <typename P>
auto Ref::notifier(const P& provider) const -> typename P::NotifierType& {
  return container_->notifier(provider);
}

template <typename P>
auto Ref::watchFuture(const P& provider) const -> QCoro::Task<typename P::Result> {
  Ref self = *this;
  auto& element = container_->elementFor(provider);
  element.ensureFresh();
  depend(element, EdgeKind::Future);
  auto value = element.get();
  if (value.isLoading()) {
    // Only the waiting side is held across the wait: a copy of the completion here would keep
    // it answerable by nobody once its element has gone, and this wait would never end.
    auto waiting = element.future().future();
    value = co_await waiting;
  }
  if (!self.mounted()) throw ComputationSuperseded();
  if (value.hasError()) std::rethrow_exception(value.error());
  co_return value.value();
}

}  // namespace norvel
