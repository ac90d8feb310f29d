/*
 * Checks that the provider hands out the client supplied by an override, the same instance across
 * containers, and that reading it without an override throws.
 */
#include "app/state/api/velq_api_provider.h"

#include "app/core/async/clock.h"
#include "app/core/async/state_error.h"
#include "app/core/secure_store.h"

#include <gtest/gtest.h>

namespace norvel {
namespace {

TEST(VelqApiProvider, EveryContainerReadsTheClientMainMadeForTheProcess) {
  ManualClock clock;
  MemorySecureStore store;
  const auto api = std::make_shared<VelqApi>(store, clock);
  const std::vector<Override> inputs{velqApiProvider.overrideWithValue(api)};
  {
    // The inner scope destroys this container before the next one is built, so the client has to
    // outlive the container that read it.
    ProviderContainer container(inputs);
    EXPECT_EQ(container.read(velqApiProvider), api);
    EXPECT_EQ(container.read(velqApiProvider), api);
  }
  // A new container (a restarted shell) gets the same client, with its tokens.
  ProviderContainer later(inputs);
  // Shared pointers compare by address, so an equal but separate client would fail here.
  EXPECT_EQ(later.read(velqApiProvider), api);
}

TEST(VelqApiProvider, WithoutMainsClientThereIsNoneToRead) {
  ProviderContainer container;
  EXPECT_THROW(container.read(velqApiProvider), StateError);
}

}  // namespace
}  // namespace norvel
