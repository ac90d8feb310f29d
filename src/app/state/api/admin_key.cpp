#include "app/state/api/admin_key.h"

#include "app/state/api/velq_api_provider.h"

namespace norvel {

const AsyncProvider<bool> hasAdminKeyProvider("hasAdminKeyProvider",
                                              [](Ref ref) -> QCoro::Task<bool> {
                                                const std::shared_ptr<VelqApi> api = ref.watch(velqApiProvider);
                                                auto reading = api->adminKey();
                                                const std::optional<QString> key = co_await reading;
                                                co_return key.has_value() && !key->isEmpty();
                                              },
                                              {.autoDispose = true});

}  // namespace norvel
