// The sounds as the ear gets them: played into a WAV file and analysed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "config/settings.h"
#include "kit/platform.h"
#include "platform/speaker_wav.h"
#include "services/sound.h"

#include "wait/wait.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_keyboard.h"
#include "tests/wav_analysis.h"

namespace {
struct SoundWavTest : ::testing::Test {
  FakeClock clock;
  FakeKeyboard keyboard;
  Platform platform;
  Settings settings;
  WaitState wait_state;
  Sound sound{platform, settings, wait_state};
  std::string path;
  std::unique_ptr<WavSpeaker> speaker;
  void SetUp() override {
    char name[] = "/tmp/pelmor_sound_XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    path = name;
    platform.clock = &clock;
    platform.keyboard = &keyboard;
    speaker = WavSpeaker::create(clock, path);
    ASSERT_TRUE(speaker);
    platform.speaker = speaker.get();
  }
  void TearDown() override {
    speaker.reset();
    std::remove(path.c_str());
  }
  wav::Sound recorded() {
    wav::Sound sound;
    EXPECT_TRUE(wav::read(path, &sound));
    return sound;
  }
};

constexpr double TOLERANCE_MS = 2;

TEST_F(SoundWavTest, SignOffIsSevenThreeAt600HzWith60MsUnits) {
  sound.play_morse("--... ...--");
  wav::Sound sound = recorded();
  EXPECT_NEAR(sound.ms(), 2280, TOLERANCE_MS);
  auto runs = wav::runs(sound);
  // sound, gap, sound, gap, ... with a four-unit gap between the figures and the
  // closing silence of one plus seven units.
  struct Expected {
    bool sound;
    double ms;
  } shape[] = {{true, 180}, {false, 60}, {true, 180},  {false, 60}, {true, 60},  {false, 60}, {true, 60},
               {false, 60}, {true, 60},  {false, 240}, {true, 60},  {false, 60}, {true, 60},  {false, 60},
               {true, 60},  {false, 60}, {true, 180},  {false, 60}, {true, 180}, {false, 480}};
  ASSERT_EQ(runs.size(), std::size(shape)) << wav::describe(runs);
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(runs[i].sound, shape[i].sound);
    EXPECT_NEAR(runs[i].ms, shape[i].ms, TOLERANCE_MS);
    if (runs[i].sound) {
      EXPECT_NEAR(runs[i].hz, 600, 6);
    }
  }
}

TEST_F(SoundWavTest, BeepIs500HzFor200MsThen100MsOfSilence) {
  sound.beep();
  auto runs = wav::runs(recorded());
  ASSERT_EQ(runs.size(), 2u) << wav::describe(runs);
  EXPECT_TRUE(runs[0].sound);
  EXPECT_NEAR(runs[0].ms, 200, TOLERANCE_MS);
  EXPECT_NEAR(runs[0].hz, 500, 5);
  EXPECT_FALSE(runs[1].sound);
  EXPECT_NEAR(runs[1].ms, 100, TOLERANCE_MS);
}

TEST_F(SoundWavTest, ConnectAlertWarblesWithoutAGap) {
  sound.connect_alert();
  wav::Sound sound = recorded();
  auto runs = wav::runs(sound);
  ASSERT_EQ(runs.size(), 2u) << wav::describe(runs);
  EXPECT_NEAR(runs[0].ms, 4000, TOLERANCE_MS);
  EXPECT_NEAR(runs[1].ms, 100, TOLERANCE_MS);
  size_t half = WavSpeaker::RATE / 5;
  for (size_t i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    // Leave the changes out of the measurement: a crossing there belongs to neither tone.
    double hz = wav::frequency(sound, i * half + half / 10, half * 8 / 10);
    EXPECT_NEAR(hz, i % 2 ? 600 : 1200, 12);
  }
}

TEST_F(SoundWavTest, SilentSpeedsMakeNoSound) {
  settings.MORSESPEED = 0;
  sound.play_morse("--... ...--");
  EXPECT_TRUE(recorded().samples.empty());  // not even the closing silence
  settings.MORSESPEED = 1201;
  sound.play_morse("--... ...--");
  EXPECT_TRUE(wav::sound_runs(wav::runs(recorded())).empty());
}
}  // namespace
