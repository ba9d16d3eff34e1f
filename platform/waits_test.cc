#include "platform/waits.h"

#include <gtest/gtest.h>

#include "platform/fake_clock.h"
#include "platform/fake_keyboard.h"
#include "platform/platform.h"
#include "platform/signals.h"

#include <csignal>
#include <cstdlib>

namespace {
int idle_calls = 0;
void count_idle() { ++idle_calls; }

struct WaitsTest : ::testing::Test {
  FakeClock clock;
  FakeKeyboard keyboard;
  void SetUp() override {
    platform.clock = &clock;
    platform.keyboard = &keyboard;
    idle_calls = 0;
    set_idle_routine(count_idle);
  }
  void TearDown() override {
    set_idle_routine(nullptr);
    platform = Platform{};
  }
};

TEST_F(WaitsTest, TicksWaitTheirLengthAndRunTheIdleRoutine) {
  keyboard.type('x');  // a waiting key does not cut the wait short
  wait_ticks(20);
  EXPECT_EQ(clock.now_ms(), ticks_to_ms(20));
  EXPECT_EQ(ticks_to_ms(90), 4945);
  EXPECT_GT(idle_calls, 0);
  EXPECT_EQ(keyboard.pending(), 1u);
}

TEST_F(WaitsTest, GetKeyLeavesTheClockAloneAndGetKeyIdleRunsIt) {
  clock.on_wait = [&](int64_t now) {
    if (now >= 3000 && keyboard.pending() == 0) keyboard.type('k');
  };
  EXPECT_EQ(get_key(), 'k');
  EXPECT_EQ(idle_calls, 0);
  clock.on_wait = [&](int64_t now) {
    if (now >= 6000 && keyboard.pending() == 0) keyboard.type('j');
  };
  EXPECT_EQ(get_key_idle(), 'j');
  EXPECT_GE(idle_calls, 3);
}
// In a child of its own: the request to end is for the life of the process.
TEST_F(WaitsTest, InputThatHasEndedAsksForTheEndAsAHangUp) {
  set_termination_routine([] { std::_Exit(termination_signal()); });
  keyboard.ended = true;
  EXPECT_EXIT(get_key(), ::testing::ExitedWithCode(SIGHUP), "");
  keyboard.ended = false;
  keyboard.type('k');
  EXPECT_EQ(get_key(), 'k');
  set_termination_routine(nullptr);
}
}  // namespace
