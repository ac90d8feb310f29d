#include "app/core/async/clock.h"
#include "app/core/secure_store.h"
#include "app/state/api/velq_api_provider.h"
#include "app/state/app_lock_notifier.h"
#include "app/state/settings_notifier.h"

#include <gtest/gtest.h>

namespace norvel {
namespace {

TEST(VelqApiProvider, OneClientForTheWholeProcess) {
  static ManualClock clock;
  const std::vector<Override> inputs{secureStoreProvider.overrideWithValue(std::make_shared<MemorySecureStore>()),
                                     clockProvider.overrideWithValue(static_cast<Clock*>(&clock))};
  std::shared_ptr<VelqApi> first;
  {
    ProviderContainer container(inputs);
    first = container.read(velqApiProvider);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(container.read(velqApiProvider), first);
  }
  // A new container (a restarted shell) still gets the same client, with its tokens.
  ProviderContainer later(inputs);
  EXPECT_EQ(later.read(velqApiProvider), first);
}

}  // namespace
}  // namespace norvel
