// The program's sounds as they leave it: the Morse sign-off of a real exit and
// the error beep of a key without a meaning, recorded by SOUND WAV.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "tests/pelmor_session.h"
#include "tests/wav_analysis.h"

namespace {

wav::Sound recording(PelmorSession& s) {
  wav::Sound sound;
  EXPECT_TRUE(wav::read(s.dir.file("sound.wav"), &sound)) << "no WAV file";
  return sound;
}

TEST(Sound, SignOffAtExitIsSevenThree) {
  struct Case {
    const char* config;
    double hz;
    double unit_ms;
  } cases[] = {
      {"", 600, 60},                               // the defaults: 20 wpm, 600 Hz
      {"MORSESPEED 12\nMORSETONE 800\n", 800, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    PelmorSession s;
    ASSERT_TRUE(s.start_session({.config = c.config, .sound = "WAV sound.wav", .morse = true}));
    ASSERT_EQ(s.exit_program(15000), 0);
    wav::Sound sound = recording(s);
    std::vector<wav::Run> runs = wav::runs(sound);
    std::vector<wav::Run> tones = wav::sound_runs(runs);
    // --... ...-- in units: the tones, and the silence before each next tone.
    const int lengths[] = {3, 3, 1, 1, 1, 1, 1, 1, 3, 3};
    const int gaps[] = {1, 1, 1, 1, 4, 1, 1, 1, 1};
    ASSERT_EQ(tones.size(), std::size(lengths)) << wav::describe(runs);
    for (size_t i = 0; i < tones.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(tones[i].ms, lengths[i] * c.unit_ms, 3);
      EXPECT_NEAR(tones[i].hz, c.hz, c.hz / 100);
      if (i + 1 < tones.size()) {
        double gap_ms = (tones[i + 1].start - tones[i].start - tones[i].length) * 1000.0 / sound.rate;
        EXPECT_NEAR(gap_ms, gaps[i] * c.unit_ms, 3);
      }
    }
    // From the first tone to the end of the file: 38 units, the closing silence included.
    double from_first_ms = (sound.samples.size() - tones[0].start) * 1000.0 / sound.rate;
    EXPECT_NEAR(from_first_ms, 38 * c.unit_ms, 30);
    EXPECT_TRUE(s.t().wait_for_text("Thank you for using Pelmor."));
  }
}

TEST(Sound, MorseSpeedZeroExitsInSilence) {
  PelmorSession s;
  ASSERT_TRUE(s.start_session({.sound = "WAV sound.wav"}));  // MORSESPEED 0
  ASSERT_EQ(s.exit_program(), 0);
  wav::Sound sound = recording(s);
  EXPECT_TRUE(wav::sound_runs(wav::runs(sound)).empty()) << wav::describe(wav::runs(sound));
}

TEST(Sound, KeysWithoutAMeaningBeep) {
  PelmorSession s;
  ASSERT_TRUE(s.start_session({.sound = "WAV sound.wav"}));
  // F12 has no place on the PC keyboard of the key table; the others are no key at all.
  const std::string unknown[] = {keys::f(12), "\x1b[99~", keys::alt('1')};
  for (const std::string& key : unknown) s.t().send(key);
  wav::Sound sound;
  const double want_ms = std::size(unknown) * 300.0;
  ASSERT_TRUE(s.t().wait_until([&] { return wav::read(s.dir.file("sound.wav"), &sound) && sound.ms() >= want_ms; }, 8000))
      << "only " << sound.ms() << " ms recorded";
  std::vector<wav::Run> runs = wav::runs(sound);
  ASSERT_EQ(runs.size(), 2 * std::size(unknown)) << wav::describe(runs);
  for (size_t i = 0; i < runs.size(); i += 2) {
    SCOPED_TRACE(i / 2);
    EXPECT_TRUE(runs[i].sound);
    EXPECT_NEAR(runs[i].hz, 500, 5);
    EXPECT_NEAR(runs[i].ms, 200, 3);
    EXPECT_FALSE(runs[i + 1].sound);
    EXPECT_NEAR(runs[i + 1].ms, 100, 3);
  }
  // None of them reached the typing window or the TNC.
  s.t().send(keys::ENTER);
  ASSERT_TRUE(s.tnc.wait_for_bytes("\r"));
  s.tnc.read_for(200);
  EXPECT_EQ(s.tnc.received(), "\r");
}

}  // namespace

namespace {
// A link named as the sound file would have emptied whatever it points to.
TEST(Sound, ALinkAsTheSoundFileIsRefusedAloudAndLeftAlone) {
  PelmorSession s;
  s.dir.write("precious.txt", "keep me");
  ASSERT_EQ(symlink(s.dir.file("precious.txt").c_str(), s.dir.file("sound.wav").c_str()), 0);
  s.start({.sound = "WAV sound.wav"});
  ASSERT_TRUE(s.t().wait_for_text("cannot write the sound file sound.wav: it is a symbolic link.", 5000))
      << s.t().screen_dump();
  EXPECT_TRUE(s.t().wait_for_text("Sounds are off."));
  s.t().send(" ");
  ASSERT_TRUE(s.t().wait_for_text("Press any key to begin.....", 5000)) << s.t().screen_dump();
  s.t().send(" ");
  ASSERT_TRUE(s.t().wait_for_row(20, "Pelmor Version 1.0", 3000));
  ASSERT_EQ(s.exit_program(), 0);
  EXPECT_EQ(s.dir.read("precious.txt"), "keep me");
}
}  // namespace

namespace {
// Bells from the line beep, but never hold what follows them: 40 beeps played
// one after the other would hold the screen for 12 s.
TEST(Sound, BellsFromTheLineDoNotHoldTheText) {
  PelmorSession s;
  ASSERT_TRUE(s.start_session({.sound = "WAV sound.wav"}));
  s.tnc.send(std::string(40, '\a') + "after the bells\r");
  EXPECT_TRUE(s.t().wait_for_row(0, "after the bells", 3000)) << s.t().screen_dump();
  wav::Sound sound;
  ASSERT_TRUE(s.t().wait_until([&] { return wav::read(s.dir.file("sound.wav"), &sound) && sound.ms() >= 200; }, 3000));
  std::vector<wav::Run> tones = wav::sound_runs(wav::runs(sound));
  ASSERT_GE(tones.size(), 1u);
  EXPECT_LE(tones.size(), 2u) << "bells that came while one sounded added beeps";
  EXPECT_NEAR(tones[0].hz, 500, 5);
  EXPECT_NEAR(tones[0].ms, 200, 3);
}
}  // namespace
