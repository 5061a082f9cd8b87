/*
 * Checks how a token reports its end and whom it tells. A token finishes by cancel() or by its
 * timeout, and the first of the two fixes the error message.
 */
#include "cancellation.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace lumaro {
namespace {

using namespace std::chrono_literals;

TEST(CancellationTokenTest, CancelWakesCurrentWaitersOnly) {
  auto token = CancellationToken::withTimeout(60s, "preparation");
  EXPECT_FALSE(token->done());
  EXPECT_FALSE(token->error().has_value());
  int kept = 0, dropped = 0, late = 0;
  auto keep = token->onCancel([&] { ++kept; });
  {
    // The returned registration ends with this scope, so its callback must not run later.
    auto drop = token->onCancel([&] { ++dropped; });
  }
  token->cancel();
  token->cancel();
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(dropped, 0);
  // Registering on a finished token runs the callback at once.
  auto after = token->onCancel([&] { ++late; });
  EXPECT_EQ(late, 1);
  ASSERT_TRUE(token->done());
  EXPECT_EQ(token->error()->message, "preparation cancelled");
}

TEST(CancellationTokenTest, ADeadlinePassedBeforeCancelStaysTheReason) {
  auto token = CancellationToken::withTimeout(1ms, "preparation");
  std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(token->done());
  token->cancel();
  EXPECT_EQ(token->error()->message, "preparation deadline exceeded");
}

}  // namespace
}  // namespace lumaro
