/*
 * Checks that closing the open chat takes effect once the event loop has run, and only if the chat
 * being closed is still the open one.
 */
#include "app/state/providers.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace norvel::providers_test {
namespace {

void spin() {
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
}

TEST(OpenChat, CloseAtTheEndOfTheTurnClearsOnlyItsOwnChat) {
  ProviderContainer c;
  auto& open = c.notifier(openChatProvider);
  open.set(5);
  open.close(5);
  open.set(7);  // another chat screen opened meanwhile
  spin();
  EXPECT_EQ(c.read(openChatProvider), std::optional<std::int64_t>(7));
  open.close(7);
  // Still 7, because close() has only queued the clearing.
  EXPECT_EQ(c.read(openChatProvider), std::optional<std::int64_t>(7));
  spin();
  EXPECT_EQ(c.read(openChatProvider), std::nullopt);
}

}  // namespace
}  // namespace norvel::providers_test
