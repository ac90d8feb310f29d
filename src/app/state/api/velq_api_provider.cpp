#include "app/state/api/velq_api_provider.h"

#include "app/state/app_lock_notifier.h"
#include "app/state/settings_notifier.h"

namespace norvel {

const Provider<std::shared_ptr<VelqApi>> velqApiProvider("velqApiProvider", [](Ref& ref) {
  // Made once for the process, on the process's secure store and clock, and never replaced:
  // a later container (a restarted shell) gets the same client with its tokens.
  static const std::shared_ptr<SecureStore> store = ref.read(secureStoreProvider);
  static const std::shared_ptr<VelqApi> api = std::make_shared<VelqApi>(*store, *ref.read(clockProvider));
  return api;
});

}  // namespace norvel
