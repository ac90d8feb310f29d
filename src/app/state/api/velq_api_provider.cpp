#include "app/state/api/velq_api_provider.h"

#include "app/core/async/state_error.h"

namespace norvel {

const Provider<std::shared_ptr<VelqApi>> velqApiProvider("velqApiProvider", [](Ref&) -> std::shared_ptr<VelqApi> {
  throw StateError("velqApiProvider is overridden in main()");
});

}  // namespace norvel
