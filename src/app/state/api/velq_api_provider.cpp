#include "app/state/api/velq_api_provider.h"

#include "app/core/async/clock.h"
#include "app/core/keychain_secure_store.h"

namespace norvel {

const Provider<std::shared_ptr<VelqApi>> velqApiProvider("velqApiProvider", [](Ref&) {
  // Never destroyed: the client lives for the process, past the last container.
  static KeychainSecureStore* store = new KeychainSecureStore();
  static SystemClock* clock = new SystemClock();
  static std::shared_ptr<VelqApi> api = std::make_shared<VelqApi>(*store, *clock);
  return api;
});

}  // namespace norvel
