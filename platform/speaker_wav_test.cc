#include "platform/speaker_wav.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <sstream>
#include <thread>

#include "tests/support/fake_clock.h"
#include "tests/wav_analysis.h"

namespace {
bool write_file(const std::string& path, const std::string& text) { return bool(std::ofstream(path) << text); }
std::string read_file(const std::string& path) {
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

struct WavSpeakerTest : ::testing::Test {
  FakeClock clock;
  std::string path;
  void SetUp() override {
    char name[] = "/tmp/pelmor_wav_XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    path = name;
  }
  void TearDown() override {
    std::remove(path.c_str());
  }
  wav::Sound read() {
    wav::Sound sound;
    EXPECT_TRUE(wav::read(path, &sound));
    return sound;
  }
};

TEST_F(WavSpeakerTest, EachPlayLastsItsLengthInSamplesAndOnTheClock) {
  struct Case {
    int hz;
    int ms;
    bool sound;
  } cases[] = {{600, 180, true}, {0, 60, false},  {1200, 37, true}, {18, 100, false},
               {19, 100, true},  {-5, 40, false}, {500, 0, false},  {2000, 250, true}};
  auto speaker = WavSpeaker::create(clock, path);
  ASSERT_TRUE(speaker);
  for (const Case& c : cases) {
    speaker->play(c.hz, c.ms);
    speaker->stop();
  }
  speaker.reset();
  wav::Sound sound = read();
  EXPECT_EQ(sound.rate, WavSpeaker::RATE);
  EXPECT_EQ(clock.now_ms(), 180 + 60 + 37 + 100 + 100 + 40 + 250);
  ASSERT_EQ(sound.samples.size(), static_cast<size_t>(clock.now_ms()) * WavSpeaker::RATE / 1000);
  size_t at = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hz);
    size_t n = static_cast<size_t>(c.ms) * WavSpeaker::RATE / 1000;
    auto runs =
        wav::runs(wav::Sound{sound.rate, {sound.samples.begin() + at, sound.samples.begin() + at + n}});
    at += n;
    if (!c.sound) {
      EXPECT_TRUE(wav::sound_runs(runs).empty()) << wav::describe(runs);
      continue;
    }
    ASSERT_EQ(runs.size(), 1u) << wav::describe(runs);  // fades stay inside the play
    EXPECT_NEAR(runs[0].ms, c.ms, 0.5);
    if (c.hz >= 100) {
      EXPECT_NEAR(runs[0].hz, c.hz, c.hz * 0.01);
    }
  }
}

TEST_F(WavSpeakerTest, StartsStopsAndFrequencyChangesDoNotClick) {
  auto speaker = WavSpeaker::create(clock, path);
  speaker->play(0, 20);
  for (int i = 0; i < 3; ++i) {
    speaker->play(1200, 201);  // odd lengths, so a change falls anywhere in the wave
    speaker->play(600, 199);
  }
  speaker->stop();  // and at once the next tone
  speaker->play(500, 33);
  speaker->play(0, 7);
  speaker->play(1100, 1);  // shorter than a fade
  speaker->stop();
  speaker.reset();
  wav::Sound sound = read();
  auto runs = wav::runs(sound);
  ASSERT_EQ(wav::sound_runs(runs).size(), 2u) << wav::describe(runs);
  // The steepest a steady 1200 Hz sine gets between two samples.
  double steepest = TONE_AMPLITUDE * 2 * std::numbers::pi * 1200 / WavSpeaker::RATE;
  EXPECT_LE(wav::max_step(sound), steepest * 1.05);
}

TEST_F(WavSpeakerTest, TheFileIsAValidWavAfterEveryPlay) {
  auto speaker = WavSpeaker::create(clock, path);
  ASSERT_TRUE(speaker);
  EXPECT_EQ(read().samples.size(), 0u);
  speaker->play(600, 100);
  size_t during_tone = read().samples.size();
  EXPECT_GE(during_tone, 90u * WavSpeaker::RATE / 1000);  // only the fade may wait for what follows
  speaker->stop();
  speaker->play(0, 50);
  EXPECT_EQ(read().samples.size(), 150u * WavSpeaker::RATE / 1000);
  speaker->play(800, 100);
  speaker.reset();  // the end of the program finishes the last tone
  wav::Sound sound = read();
  EXPECT_EQ(sound.samples.size(), 250u * WavSpeaker::RATE / 1000);
  EXPECT_EQ(wav::sound_runs(wav::runs(sound)).size(), 2u);
}

TEST_F(WavSpeakerTest, AStartedToneIsWrittenWholeAtOnce) {
  auto speaker = WavSpeaker::create(clock, path);
  speaker->start(500, 200);
  speaker->start(500, 200);  // still sounding: nothing more
  EXPECT_EQ(clock.now_ms(), 0);
  speaker->stop();
  wav::Sound sound = read();
  EXPECT_EQ(sound.samples.size(), 200u * WavSpeaker::RATE / 1000);
  EXPECT_EQ(wav::sound_runs(wav::runs(sound)).size(), 1u);
}

TEST_F(WavSpeakerTest, AFileThatCannotBeWrittenGivesNoSpeaker) {
  std::string why;
  EXPECT_FALSE(WavSpeaker::create(clock, "/nonexistent-dir/x.wav", &why));
  EXPECT_EQ(why, "No such file or directory");
  EXPECT_FALSE(WavSpeaker::create(clock, ""));
}

// A link could point anywhere the user may write: the file behind it stays whole.
TEST_F(WavSpeakerTest, ASymbolicLinkOrWhatIsNoPlainFileIsRefused) {
  std::string target = path + ".target", link = path + ".link", fifo = path + ".fifo";
  ASSERT_TRUE(write_file(target, "precious"));
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    const char* why;
  } cases[] = {{link, "it is a symbolic link"}, {fifo, "it is not a regular file"}, {"/tmp", "Is a directory"}};
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(WavSpeaker::create(clock, c.path, &why)) << c.path;
    EXPECT_EQ(why, c.why) << c.path;
  }
  EXPECT_EQ(read_file(target), "precious");
  unlink(target.c_str());
  unlink(link.c_str());
  unlink(fifo.c_str());
}

// The real clock: a play blocks for its length in real time.
struct SteadyClock : Clock {
  int64_t now_ms() override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
  TimeOfDay time_of_day() override { return {}; }
  void wait_event(int max_ms, int) override { sleep_ms(max_ms); }
  void sleep_ms(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  void watch_fd(int) override {}
};

TEST_F(WavSpeakerTest, WithTheRealClockPlaysBlockForTheirLength) {
  SteadyClock steady;
  auto speaker = WavSpeaker::create(steady, path);
  int64_t start = steady.now_ms();
  speaker->play(600, 120);
  speaker->stop();
  speaker->play(0, 80);
  int64_t took = steady.now_ms() - start;
  EXPECT_GE(took, 200);
  EXPECT_LT(took, 2000);
  EXPECT_EQ(read().samples.size(), 200u * WavSpeaker::RATE / 1000);
}
}  // namespace
