#include "app/core/notifications.h"

namespace norvel {

MessageNotifier& MessageNotifier::instance() {
  static MessageNotifier notifier;
  return notifier;
}

}  // namespace norvel
