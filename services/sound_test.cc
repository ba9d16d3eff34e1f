#include "services/sound.h"

#include "wait/wait.h"

#include <gtest/gtest.h>

#include "config/settings.h"
#include "kit/keys.h"
#include "kit/platform.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_keyboard.h"
#include "tests/support/fake_speaker.h"

namespace {
struct SoundTest : ::testing::Test {
  FakeClock clock;
  FakeKeyboard keyboard;
  FakeSpeaker speaker{clock};
  Platform platform;
  Settings settings;
  WaitState wait_state;
  Sound sound{platform, settings, wait_state};
  void SetUp() override {
    platform.clock = &clock;
    platform.keyboard = &keyboard;
    platform.speaker = &speaker;
  }
};

TEST_F(SoundTest, ToneSoundsStopsAndThenKeepsSilent) {
  sound.beep();
  sound.tone(450, 200, 50);  // the margin bell
  EXPECT_EQ(speaker.segments, (std::vector<Segment>{{500, 200}, {0, 100}, {450, 200}, {0, 50}}));
  EXPECT_EQ(speaker.stops_at, (std::vector<size_t>{1, 3}));
  EXPECT_FALSE(speaker.sounding());
  EXPECT_EQ(clock.now_ms(), 550);
}

TEST_F(SoundTest, ConnectAlertWarblesTenCyclesWithoutAKey) {
  sound.connect_alert();
  std::vector<Segment> expected;
  for (int i = 0; i < 10; ++i) {
    expected.push_back({1200, 200});
    expected.push_back({600, 200});
  }
  expected.push_back({0, 100});
  EXPECT_EQ(speaker.segments, expected);
  EXPECT_EQ(speaker.stops_at, (std::vector<size_t>{20}));  // no stop between the two tones
  EXPECT_EQ(clock.now_ms(), 4100);
}

TEST_F(SoundTest, AKeyEndsTheAlertAfterItsCycleAndIsUsedUp) {
  struct Case {
    int64_t key_at_ms;
    int cycles;
    size_t keys_left;
  } cases[] = {
      {0, 1, 1},     // already waiting: one whole cycle still plays
      {1000, 3, 1},  // during the third cycle
      {1200, 3, 1},  // just as the third cycle ends
      {1201, 4, 1},  {4000, 10, 1},
      {4050, 10, 2},  // during the closing silence: the alert is over, the key stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key_at_ms);
    clock = FakeClock{};
    keyboard = FakeKeyboard{};
    speaker = FakeSpeaker{clock};
    bool typed = false;
    auto type_keys = [&] {
      keyboard.type({keys::UP, 'x'});
      typed = true;
    };
    if (c.key_at_ms == 0) type_keys();
    clock.on_wait = [&](int64_t now) {
      if (!typed && now >= c.key_at_ms) type_keys();
    };
    sound.connect_alert();
    EXPECT_EQ(speaker.segments.size(), 2u * c.cycles + 1);
    EXPECT_EQ(clock.now_ms(), 400 * c.cycles + 100);
    EXPECT_FALSE(speaker.sounding());
    ASSERT_EQ(keyboard.pending(), c.keys_left);
    if (c.keys_left == 1) {
      EXPECT_EQ(keyboard.take_key(), 'x');  // the arrow key went whole
    }
  }
}

TEST_F(SoundTest, MorseUnitFollowsTheSpeed) {
  struct Case {
    int16_t speed;
    int unit;
  } cases[] = {{20, 60}, {12, 100}, {7, 171}, {1200, 1}, {1201, 0}, {32767, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    clock = FakeClock{};
    speaker = FakeSpeaker{clock};
    settings.MORSESPEED = c.speed;
    sound.play_morse("-. ");
    int u = c.unit;
    EXPECT_EQ(speaker.segments,
              (std::vector<Segment>{{600, 3 * u}, {0, u}, {600, u}, {0, u}, {0, 3 * u}, {0, 7 * u}}));
    EXPECT_EQ(clock.now_ms(), 16 * u);
    EXPECT_FALSE(speaker.sounding());
  }
}

TEST_F(SoundTest, SignOffAtTheDefaultsTakes2280Ms) {
  sound.play_morse("--... ...--");
  int sounding_ms = 0, tones = 0;
  for (const Segment& s : speaker.segments) {
    if (s.hz == 0) continue;
    EXPECT_EQ(s.hz, 600);
    sounding_ms += s.ms;
    ++tones;
  }
  EXPECT_EQ(tones, 10);
  EXPECT_EQ(sounding_ms, 4 * 180 + 6 * 60);
  EXPECT_EQ(clock.now_ms(), 2280);
  EXPECT_EQ(speaker.segments.back(), (Segment{0, 420}));
}

TEST_F(SoundTest, MorseAtSpeedZeroOrBelowIsNotPlayedAtAll) {
  for (int16_t speed : {0, -1, -20}) {
    settings.MORSESPEED = speed;
    sound.play_morse("--... ...--");
  }
  EXPECT_TRUE(speaker.segments.empty());
  EXPECT_TRUE(speaker.stops_at.empty());
  EXPECT_EQ(clock.now_ms(), 0);
}

TEST_F(SoundTest, MorseSkipsOtherCharactersWithoutAPause) {
  sound.play_morse("x.\t-7\n");
  std::vector<Segment> with_others = speaker.segments;
  speaker = FakeSpeaker{clock};
  sound.play_morse(".-");
  EXPECT_EQ(with_others, speaker.segments);
  EXPECT_EQ(clock.now_ms(), 2 * (120 + 240 + 420));
}

TEST_F(SoundTest, MorseUsesTheConfiguredToneEvenWhenItCannotSound) {
  settings.MORSETONE = 0;  // silent Morse of normal length
  sound.play_morse(".");
  EXPECT_EQ(speaker.segments, (std::vector<Segment>{{0, 60}, {0, 60}, {0, 420}}));
  settings.MORSETONE = 880;
  sound.play_morse(".");
  EXPECT_EQ(speaker.segments[3], (Segment{880, 60}));
}
}  // namespace

namespace {
// Our own TNC cannot wait for the warble to end: it has its turn between tones.
TEST_F(SoundTest, TheWaitsServiceHasItsTurnAfterEveryTone) {
  struct Count : WaitService {
    FakeClock* clock;
    std::vector<int64_t> at;
    void serve() override { at.push_back(clock->now_ms()); }
    int service_due_ms() override { return -1; }
    int service_wake_fd() override { return -1; }
  } service;
  service.clock = &clock;
  LentWaitService lent(wait_state, service);
  sound.connect_alert();
  ASSERT_EQ(service.at.size(), 21u);  // ten cycles of two tones, and the silence after
  for (size_t i = 1; i < service.at.size(); ++i) EXPECT_LE(service.at[i] - service.at[i - 1], 200);
  service.at.clear();
  settings.MORSESPEED = 20;
  sound.play_morse("-.-");
  EXPECT_EQ(service.at.size(), 7u) << "each element and each gap, and the word's end";
}
}  // namespace
