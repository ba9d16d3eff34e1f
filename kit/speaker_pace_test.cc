#include "kit/speaker_pace.h"

#include <gtest/gtest.h>

#include "tests/support/fake_clock.h"

namespace {
struct SpeakerPaceTest : ::testing::Test {
  FakeClock clock;
  SpeakerPace pace{clock};
};

TEST_F(SpeakerPaceTest, LateWakeUpsDoNotAddUpOverASequence) {
  clock.on_wait = [&](int64_t) { clock.advance(2); };  // every sleep overshoots
  for (int i = 0; i < 10; ++i) pace.wait(50);
  EXPECT_EQ(clock.now_ms(), 502);
}

TEST_F(SpeakerPaceTest, APauseBetweenSoundsIsNotMadeUp) {
  pace.wait(50);
  clock.advance(100);  // the program did something else meanwhile
  int64_t start = clock.now_ms();
  pace.wait(50);
  EXPECT_EQ(clock.now_ms() - start, 50);
}

TEST_F(SpeakerPaceTest, ZeroLengthTakesNoTime) {
  pace.wait(0);
  pace.wait(-10);
  EXPECT_EQ(clock.now_ms(), 0);
}
}  // namespace
