#include "app/widgets/message_action_scope.h"

#include "app/widgets/navigator.h"

#include <QWidget>

#include <algorithm>
#include <vector>

namespace norvel {

namespace {

// The live scopes, oldest first.
std::vector<MessageActionScope*>& scopes() {
  static std::vector<MessageActionScope*> all;
  return all;
}

}  // namespace

MessageActionScope::MessageActionScope(QWidget* owner, Handler handler)
    : QObject(owner), owner_(owner), handler_(std::move(handler)) {
  setObjectName(QStringLiteral("message_action_scope"));
  scopes().push_back(this);
}

MessageActionScope::~MessageActionScope() { std::erase(scopes(), this); }

MessageActionScope* MessageActionScope::of(const QWidget* context) {
  if (context == nullptr) return nullptr;
  for (const QWidget* widget = context; widget != nullptr; widget = widget->parentWidget()) {
    // dynamic_cast: the scope carries no meta-object of its own.
    for (QObject* child : widget->children()) {
      if (auto* scope = dynamic_cast<MessageActionScope*>(child)) return scope;
    }
  }
  const QWidget* window = context->window();
  const auto& all = scopes();
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    QWidget* owner = (*it)->owner_;
    if (owner != nullptr && owner->window() == window && isStillShown(owner)) return *it;
  }
  return nullptr;
}

QCoro::Task<void> MessageActionScope::run(QString key, MessagePtr message) {
  if (owner_ == nullptr || !handler_) co_return;
  auto running = handler_(std::move(key), std::move(message));
  co_await running;
}

}  // namespace norvel
