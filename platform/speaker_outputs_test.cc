// The bell, the silent output, ALSA and the choice between them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/speaker_alsa.h"
#include "platform/speaker_bell.h"
#include "platform/speaker_factory.h"
#include "tests/support/fake_clock.h"
#include "tests/wav_analysis.h"

namespace {
// What the code under test writes to one of the process's descriptors.
class Capture {
 public:
  explicit Capture(int fd) : fd_(fd), saved_(dup(fd)), file_(std::tmpfile()) { dup2(fileno(file_), fd_); }
  ~Capture() {
    restore();
    std::fclose(file_);
  }
  std::string text() {
    restore();
    std::string out;
    std::rewind(file_);
    for (int c; (c = std::fgetc(file_)) != EOF;) out += static_cast<char>(c);
    return out;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    dup2(saved_, fd_);
    close(saved_);
    saved_ = -1;
  }
  int fd_;
  int saved_;
  std::FILE* file_;
};

struct SpeakerOutputsTest : ::testing::Test {
  FakeClock clock;
};

TEST_F(SpeakerOutputsTest, BellRingsOnceAtTheStartOfEachTone) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
  {
    BellSpeaker bell(clock, fds[1]);
    bell.play(1200, 200);
    bell.play(600, 200);  // a new tone, a new ring
    bell.stop();
    bell.play(0, 100);
    bell.play(18, 100);
    bell.play(600, 0);  // no length, no sound
  }
  char buf[16];
  ssize_t n = read(fds[0], buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n > 0 ? n : 0), "\a\a");
  EXPECT_EQ(clock.now_ms(), 600);
  close(fds[0]);
  close(fds[1]);
}

// A started tone returns at once; one started while it sounds adds nothing.
TEST_F(SpeakerOutputsTest, StartedTonesTakeNoTimeAndNeverPileUp) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
  BellSpeaker bell(clock, fds[1]);
  auto alsa = open_alsa_speaker(clock, "null");
  for (int i = 0; i < 40; ++i) {
    bell.start(500, 200);
    if (alsa) alsa->start(500, 200);
  }
  clock.advance(200);
  bell.start(500, 200);
  if (alsa) alsa->start(500, 200);
  EXPECT_EQ(clock.now_ms(), 200);
  char buf[64];
  ssize_t n = read(fds[0], buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n > 0 ? n : 0), "\a\a");
  if (alsa) alsa->play(600, 50);  // a play takes over
  close(fds[0]);
  close(fds[1]);
}

TEST_F(SpeakerOutputsTest, EachSettingGivesItsOutput) {
  struct Case {
    SoundOutput out;
    const char* on_terminal;
  } cases[] = {{SoundOutput::BELL, "\a"}, {SoundOutput::OFF, ""}, {SoundOutput::WAV, ""}};
  char name[] = "/tmp/pelmor_out_XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.out));
    std::string terminal;
    {
      Capture out(STDOUT_FILENO);
      auto speaker = make_speaker(clock, c.out, name);
      speaker->play(500, 40);
      speaker->stop();
      terminal = out.text();
    }
    EXPECT_EQ(terminal, c.on_terminal);
  }
  wav::Sound sound;
  ASSERT_TRUE(wav::read(name, &sound));
  EXPECT_NEAR(sound.ms(), 40, 0.1);
  EXPECT_EQ(clock.now_ms(), 3 * 40);
  std::remove(name);
}

TEST_F(SpeakerOutputsTest, AWavFileThatCannotBeWrittenKeepsTimeInSilence) {
  Capture out(STDOUT_FILENO), err(STDERR_FILENO);
  auto speaker = make_speaker(clock, SoundOutput::WAV, "/nonexistent-dir/sound.wav");
  speaker->play(500, 40);
  EXPECT_EQ(out.text() + err.text(), "");
  EXPECT_EQ(clock.now_ms(), 40);
}

TEST_F(SpeakerOutputsTest, AMissingAlsaDeviceIsRefusedWithoutAWord) {
  Capture err(STDERR_FILENO);
  EXPECT_FALSE(open_alsa_speaker(clock, "pelmor_no_such_device"));
  auto speaker = make_speaker(clock, SoundOutput::ALSA, "");  // a device or the bell, never nothing
  ASSERT_TRUE(speaker);
  speaker->play(0, 40);
  EXPECT_EQ(err.text(), "");
  EXPECT_EQ(clock.now_ms(), 40);
}

TEST_F(SpeakerOutputsTest, AlsaFeedsADeviceAndEndsCleanly) {
  // ALSA's null device takes samples without a sound card.
  auto speaker = open_alsa_speaker(clock, "null");
  if (!speaker) GTEST_SKIP() << "no ALSA null device";
  speaker->play(1200, 200);
  speaker->play(600, 200);
  speaker->stop();
  speaker->play(0, 100);
  EXPECT_EQ(clock.now_ms(), 500);
  speaker.reset();
}
}  // namespace
