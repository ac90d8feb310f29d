/*
 * Keeps a graph of elements, one per provider in a container, and recomputes them when what they
 * depend on changes. A computation gets a Ref, through which it records its dependencies and
 * dispose callbacks. Invalidating an element tears its computation down at once, while recomputing
 * waits for the scheduled flush or the next ensureFresh. A published change goes through
 * markChanged, which invalidates the dependents and then calls the listeners. The flush also
 * releases auto-dispose elements that nobody observes any more. Refs, subscriptions and queued
 * flushes share the container's alive flag, so they can outlive it.
 */
#include "app/state/holder_container.h"

#include "app/core/async/end_of_turn_queue.h"
#include "app/core/async/unhandled.h"

#include <algorithm>

namespace norvel {

namespace holder_detail {

std::string describe(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

void reportListenerFailure(std::exception_ptr error) noexcept { reportUnhandled(error, "state holder"); }

}  // namespace holder_detail

// ---- ElementBase --------------------------------------------------------------------------

void ElementBase::publish(bool valueChanged, bool futureChanged) {
  if (container_ != nullptr) container_->markChanged(*this, valueChanged, futureChanged);
}

void ElementBase::ensureFresh() {
  // The counter saves repeated walks: with checkedAt_ and invalidations_ both at 7 nothing was
  // invalidated since the last check; at 8 the dependencies are walked once more.
  if (!dirty_ && container_ != nullptr && checkedAt_ != container_->invalidations_) {
    // A dependency invalidated earlier in this turn may not have been recomputed yet: bring
    // the dependencies up to date first; one whose value changed marks this one dirty.
    checkedAt_ = container_->invalidations_;
    // A copy, because a dependency that publishes a change invalidates this element, which empties
    // dependencies_ in the middle of the loop.
    auto dependencies = dependencies_;
    for (auto& [dependency, kind] : dependencies) {
      if (dirty_) break;
      if (container_->alive(dependency) && !dependency->computing_) dependency->ensureFresh();
    }
  }
  if (!dirty_) return;
  if (computing_) throw std::logic_error("state holder " + provider_.name() + " depends on itself");
  computing_ = true;
  // Cleared before computing, so that an invalidateSelf made during the computation sets it again
  // and is not lost.
  dirty_ = false;
  // Outdates the Refs of earlier computations: one made at generation 5 is unmounted when an
  // invalidation makes it 6, and the next computation runs at 7.
  ++generation_;
  compute(newRef());
  computing_ = false;
}

Ref ElementBase::newRef() { return Ref(container_, this, generation_, container_->alive_); }

// ---- Ref ----------------------------------------------------------------------------------

bool Ref::mounted() const {
  // The order matters: the flag is tested before container_ is used, and the container is asked
  // about element_ before its generation is read, as either may be destroyed.
  return containerAlive_ && *containerAlive_ && container_->alive(element_) && element_->generation_ == generation_;
}

void Ref::depend(ElementBase& on, EdgeKind kind) const {
  // A Ref kept from an outdated computation must not add edges to the current one.
  if (!mounted() || &on == element_) return;
  auto [it, inserted] = element_->dependencies_.emplace(&on, kind);
  // A future edge never downgrades a value edge.
  if (!inserted && kind == EdgeKind::Value) it->second = EdgeKind::Value;
  auto& back = on.dependents_[element_];
  back = it->second;
}

void Ref::onDispose(std::function<void()> callback) const {
  if (!mounted()) {
    // The computation is already over: what it would release is released at once.
    if (callback) callback();
    return;
  }
  element_->disposeCallbacks_.push_back(std::move(callback));
}

void Ref::invalidateSelf() const {
  if (mounted()) container_->invalidateElement(*element_);
}

// ---- ProviderContainer --------------------------------------------------------------------

ProviderContainer::ProviderContainer(std::vector<Override> overrides, Scheduler scheduler)
    : scheduler_(std::move(scheduler)) {
  for (auto& o : overrides) {
    // Keyed by the provider's address; when a provider is overridden twice, the later entry wins.
    overrides_[o.provider] = std::move(o.create);
    overridden_.push_back(o.provider->hold());
  }
  if (!scheduler_) {
    scheduler_ = [](std::function<void()> fn) { atEndOfTurn(std::move(fn)); };
  }
}

ProviderContainer::~ProviderContainer() {
  *alive_ = false;
  // All dispose callbacks run before the first element is destroyed. The alive flag is already
  // false, so Refs used in them are unmounted and cancelling a subscription touches nothing here.
  for (auto it = creationOrder_.rbegin(); it != creationOrder_.rend(); ++it) {
    ElementBase* element = *it;
    element->disposed_ = true;
    auto callbacks = std::exchange(element->disposeCallbacks_, {});
    for (auto& callback : callbacks) {
      try {
        if (callback) callback();
      } catch (...) {
        holder_detail::reportListenerFailure(std::current_exception());
      }
    }
  }
  live_.clear();
  for (auto it = creationOrder_.rbegin(); it != creationOrder_.rend(); ++it) {
    // Read before the erase, which destroys the element it is reached through.
    const ProviderBase& provider = (*it)->provider();
    elements_.erase(&provider);
    provider.dropHold();
  }
  // Elements made of an override are gone: the overridden holders may go too.
  overridden_.clear();
}

ElementBase& ProviderContainer::elementBase(const ProviderBase& provider) {
  auto it = elements_.find(&provider);
  if (it != elements_.end()) return *it->second;
  auto o = overrides_.find(&provider);
  std::unique_ptr<ElementBase> element = o != overrides_.end() ? o->second() : provider.createElement();
  element->container_ = this;
  ElementBase* raw = element.get();
  elements_.emplace(&provider, std::move(element));
  // elements_ is keyed by the provider's address, so the provider is held as long as its element
  // exists; release and the destructor drop the hold.
  provider.addHold();
  creationOrder_.push_back(raw);
  live_.insert(raw);
  return *raw;
}

ProviderContainer::Subscription& ProviderContainer::Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    cancel();
    container_ = std::exchange(other.container_, nullptr);
    element_ = std::exchange(other.element_, nullptr);
    id_ = std::exchange(other.id_, 0);
    containerAlive_ = std::move(other.containerAlive_);
  }
  return *this;
}

void ProviderContainer::Subscription::cancel() {
  if (container_ != nullptr && containerAlive_ && *containerAlive_) {
    container_->removeListener(element_, id_);
  }
  container_ = nullptr;
  element_ = nullptr;
  containerAlive_.reset();
}

ProviderContainer::Subscription ProviderContainer::addListener(ElementBase& element, std::function<void()> callback) {
  Subscription subscription;
  subscription.container_ = this;
  subscription.element_ = &element;
  subscription.id_ = nextListenerId_++;
  subscription.containerAlive_ = alive_;
  element.listeners_.emplace(subscription.id_, std::move(callback));
  return subscription;
}

void ProviderContainer::removeListener(ElementBase* element, std::uint64_t id) {
  if (!alive(element)) return;
  element->listeners_.erase(id);
  // Only a candidate for now: a listener or dependent added before the flush gets to it keeps the
  // element.
  if (!element->isObserved()) scheduleRelease(*element);
}

void ProviderContainer::invalidate(const ProviderBase& provider) {
  auto it = elements_.find(&provider);
  if (it != elements_.end()) invalidateElement(*it->second);
}

// Dependents are not invalidated here but when the recomputed element publishes a change; until
// then the raised counter makes their ensureFresh check this element first. An element queued
// twice is computed once, as the second entry finds it no longer dirty.
void ProviderContainer::invalidateElement(ElementBase& element) {
  if (element.disposed_) return;
  disposeComputation(element);
  element.dirty_ = true;
  ++invalidations_;
  pending_.push_back(&element);
  scheduleFlush();
}

void ProviderContainer::disposeComputation(ElementBase& element) {
  // Raised before the callbacks run, so an onDispose called from one of them runs its callback at
  // once instead of storing it for the next computation.
  ++element.generation_;
  auto callbacks = std::exchange(element.disposeCallbacks_, {});
  for (auto& callback : callbacks) {
    try {
      if (callback) callback();
    } catch (...) {
      holder_detail::reportListenerFailure(std::current_exception());
    }
  }
  // The next computation records its edges anew, so a dependency it no longer reads does not
  // trigger it.
  auto dependencies = std::exchange(element.dependencies_, {});
  for (auto& [dependency, kind] : dependencies) {
    if (!alive(dependency)) continue;
    dependency->dependents_.erase(&element);
    if (!dependency->isObserved()) scheduleRelease(*dependency);
  }
}

void ProviderContainer::markChanged(ElementBase& element, bool valueChanged, bool futureChanged) {
  if (!valueChanged && !futureChanged) return;
  // Collected first, because invalidating a dependent erases it from dependents_.
  std::vector<ElementBase*> affected;
  for (auto& [dependent, kind] : element.dependents_) {
    // A value edge reacts only to a changed value, a future edge only to a changed future.
    if (kind == EdgeKind::Value ? valueChanged : futureChanged) affected.push_back(dependent);
  }
  for (ElementBase* dependent : affected) {
    if (alive(dependent) && !dependent->computing_) invalidateElement(*dependent);
  }
  if (!valueChanged) return;
  // Copied: a listener may cancel itself or others.
  std::vector<std::pair<std::uint64_t, std::function<void()>>> listeners(element.listeners_.begin(),
                                                                         element.listeners_.end());
  for (auto& [id, listener] : listeners) {
    if (!alive(&element) || element.listeners_.count(id) == 0) continue;
    try {
      listener();
    } catch (...) {
      holder_detail::reportListenerFailure(std::current_exception());
    }
  }
}

void ProviderContainer::scheduleFlush() {
  // A running flush loops until its queues are empty, so it picks up new entries without another
  // one being scheduled.
  if (flushScheduled_ || flushing_) return;
  flushScheduled_ = true;
  std::weak_ptr<bool> alive = alive_;
  scheduler_([this, alive] {
    auto locked = alive.lock();
    if (locked && *locked) flush();
  });
}

void ProviderContainer::scheduleRelease(ElementBase& element) {
  // Elements of other providers stay until the container is destroyed.
  if (!element.provider().autoDispose()) return;
  releaseCandidates_.insert(&element);
  scheduleFlush();
}

void ProviderContainer::flush() {
  if (flushing_) return;
  flushScheduled_ = false;
  flushing_ = true;
  // Recomputing comes before releasing, so a dependency dropped by an invalidation and read again
  // by the new computation survives. Releasing an element can make its own dependencies
  // candidates, which the next round handles: a chain A, B, C goes one link per round.
  while (!pending_.empty() || !releaseCandidates_.empty()) {
    auto pending = std::exchange(pending_, {});
    for (ElementBase* element : pending) {
      // An unobserved element stays dirty and is computed when it is next asked for.
      if (!alive(element) || !element->dirty_ || !element->isObserved()) continue;
      try {
        element->ensureFresh();
      } catch (...) {
        holder_detail::reportListenerFailure(std::current_exception());
      }
    }
    auto candidates = std::exchange(releaseCandidates_, {});
    for (ElementBase* element : candidates) {
      if (alive(element) && !element->isObserved()) release(*element);
    }
  }
  flushing_ = false;
}

void ProviderContainer::release(ElementBase& element) {
  // Set first, so that a dispose callback that invalidates this element has no effect.
  element.disposed_ = true;
  disposeComputation(element);
  live_.erase(&element);
  creationOrder_.erase(std::remove(creationOrder_.begin(), creationOrder_.end(), &element), creationOrder_.end());
  // The erase from elements_ below destroys the element, so no list may still point to it.
  pending_.erase(std::remove(pending_.begin(), pending_.end(), &element), pending_.end());
  const ProviderBase& provider = element.provider();
  elements_.erase(&provider);
  // Last: a family's member nobody holds any more goes here.
  provider.dropHold();
}

}  // namespace norvel
