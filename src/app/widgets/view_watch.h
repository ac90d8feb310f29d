#pragma once

#include "app/state/holder_container.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <source_location>
#include <string>

namespace norvel {

// Binds a view to the state holders it reads. `update` runs once at construction and again,
// once per turn, after any holder it `watch`ed during its last run changed; holders it stopped
// watching are let go. `listen` reacts to changes without updating the view (to start an
// action, say); those listeners last as long as the ViewWatch. A ViewWatch is a child of its
// view and dies with it, so an update never touches a destroyed view.
//
// Example: a label that shows the signed-in user's name and follows every change of it.
//
//   auto* name = new Label(parent);
//   new ViewWatch(name, container, [name](ViewWatch& w) {
//     const auto me = w.watch(meProvider);            // recomputed when the users change
//     name->setText(me ? QString::fromStdString(me->firstName) : QString());
//   });
//
// UI thread only. A failure of `update` is reported (reportUnhandled), not thrown, naming the
// watch by the place it was made and its view's class ("view update at chat_screen.cpp:120
// (norvel::ChatScreen)"). An update that reads a value which is not there yet (NotReady: the
// account starting again after its client closed) is no failure: the view keeps what it shows
// and every holder it watched, and updates again once one of them changes.
class ViewWatch final : public QObject {
 public:
  using Update = std::function<void(ViewWatch&)>;

  ViewWatch(QWidget* view, ProviderContainer& container, Update update,
            std::source_location made = std::source_location::current());
  ~ViewWatch() override;

  template <typename P>
  typename P::Value watch(const P& provider) {
    auto it = watched_.find(&provider);
    if (it == watched_.end()) {
      auto subscription =
          container_.listen(provider, [this](const typename P::Value&, const typename P::Value&) { scheduleUpdate(); });
      it = watched_.emplace(&provider, Watched{std::move(subscription), true}).first;
    }
    it->second.used = true;
    return container_.read(provider);
  }

  template <typename P>
  typename P::Value read(const P& provider) {
    return container_.read(provider);
  }

  template <typename P, typename F>
  void listen(const P& provider, F&& onChange) {
    listeners_.push_back(container_.listen(provider, std::forward<F>(onChange)));
  }

  ProviderContainer& container() const { return container_; }
  // Runs the update now (tests; a view that must be current before it is painted).
  void updateNow();
  // How a failure of the update names this watch in the debug log.
  const std::string& name() const { return name_; }

 private:
  struct Watched {
    ProviderContainer::Subscription subscription;
    bool used = false;
  };
  void scheduleUpdate();

  ProviderContainer& container_;
  Update update_;
  std::string name_;  // "view update at <file>:<line> (<view class>)", for the debug log
  std::map<const ProviderBase*, Watched> watched_;
  std::vector<ProviderContainer::Subscription> listeners_;
  bool scheduled_ = false;
  bool updating_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace norvel
