#include "app/state/api/velq_api_provider.h"

#include <gtest/gtest.h>

namespace norvel {
namespace {

TEST(VelqApiProvider, OneClientForTheWholeProcess) {
  std::shared_ptr<VelqApi> first;
  {
    ProviderContainer container;
    first = container.read(velqApiProvider);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(container.read(velqApiProvider), first);
  }
  // A new container (a restarted shell) still gets the same client, with its tokens.
  ProviderContainer later;
  EXPECT_EQ(later.read(velqApiProvider), first);
}

}  // namespace
}  // namespace norvel
