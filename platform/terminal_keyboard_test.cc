/*
 * Runs a TerminalKeyboard on the slave side of a pseudo-terminal, and once on a pipe, to check the
 * modes it sets and gives back and the key codes it makes of raw bytes. The fixture records the
 * slave's modes before a keyboard exists, so the tests have something to compare with. Bytes
 * written to the master pass through the slave's line discipline, so the modes under test decide
 * what the keyboard gets to read.
 */
#include "platform/terminal_keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string_view>
#include <vector>

#include "kit/keys.h"

namespace {
// A pseudo-terminal: the test types on the master, the keyboard reads the slave.
struct TerminalKeyboardTest : ::testing::Test {
  int master = -1;
  int slave = -1;
  termios original{};

  void SetUp() override {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    ASSERT_EQ(tcgetattr(slave, &original), 0);
  }
  void TearDown() override {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }

  void type(std::string_view bytes) {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Keys until `count` have come, waiting as the program's waits do; gives up
  // after a generous bound so a broken keyboard fails instead of hanging.
  static std::vector<int> read_keys(TerminalKeyboard& kb, size_t count) {
    std::vector<int> keys;
    for (int rounds = 0; keys.size() < count && rounds < 200; ++rounds) {
      for (int k; (k = kb.take_key()) >= 0;) keys.push_back(k);
      if (keys.size() >= count) break;
      int timeout = kb.pending_timeout_ms();
      pollfd p{kb.fd(), POLLIN, 0};
      // With no half-read sequence pending the wait is 20 ms, so 200 idle rounds give up after
      // about 4 seconds.
      poll(&p, 1, timeout >= 0 ? timeout : 20);
    }
    return keys;
  }

  termios current() const {
    termios t{};
    tcgetattr(slave, &t);
    return t;
  }

  static bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
  }
};

TEST_F(TerminalKeyboardTest, KeyModeWhileAliveAndOriginalModesAfter) {
  {
    TerminalKeyboard kb(slave);
    termios t = current();
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | ICRNL), 0u);
    EXPECT_EQ(t.c_cc[VMIN], 1);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    EXPECT_EQ(t.c_oflag, original.c_oflag);  // "\n" still starts a new line
    // O_NONBLOCK belongs to the open file, which other descriptors may share; the keyboard polls
    // before each read instead.
    EXPECT_EQ(fcntl(slave, F_GETFL) & O_NONBLOCK, 0);
  }
  EXPECT_TRUE(same_modes(current(), original));
}

TEST_F(TerminalKeyboardTest, CrashRestoreBringsTheOriginalModesBack) {
  TerminalKeyboard kb(slave);
  ASSERT_FALSE(same_modes(current(), original));
  TerminalKeyboard::restore_after_crash();
  EXPECT_TRUE(same_modes(current(), original));
}

TEST_F(TerminalKeyboardTest, ReadsKeysAsTheTerminalSendsThem) {
  TerminalKeyboard kb(slave);
  EXPECT_FALSE(kb.key_waiting());
  EXPECT_EQ(kb.take_key(), -1);
  // Enter, Ctrl-C, Ctrl-S and Ctrl-Z reach the program as plain characters.
  type("a\r\x03\x13\x1a\x1b[A\x1bOP\x1b[1;5S\x1b" "x\xc3\xa9\x7f");
  // Eleven keys: each escape sequence is one, and the UTF-8 bytes c3 a9 together make the single
  // key 0x82.
  EXPECT_EQ(read_keys(kb, 11),
            (std::vector<int>{'a', 13, 3, 0x13, 0x1a, keys::UP, keys::F(1), keys::CTRL_F(4),
                              keys::ALT('X'), 0x82, keys::BACKSPACE}));
}

TEST_F(TerminalKeyboardTest, LoneEscComesAfterItsDelay) {
  TerminalKeyboard kb(slave);
  type("\x1b");
  // A lone ESC may still begin a sequence, so the decoder holds it until its delay has passed.
  EXPECT_FALSE(kb.key_waiting());
  EXPECT_GE(kb.pending_timeout_ms(), 0);
  EXPECT_EQ(read_keys(kb, 1), std::vector<int>{keys::ESC});
  EXPECT_EQ(kb.pending_timeout_ms(), -1);
}

TEST(TerminalKeyboardPipeTest, NotATerminalStillGivesKeysAndEnds) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  TerminalKeyboard kb(fds[0]);
  ASSERT_EQ(write(fds[1], "q\x1b[B", 4), 4);
  close(fds[1]);
  // The first call reads all four bytes; the second key comes from the decoder, and the third call
  // finds end of input.
  EXPECT_EQ(kb.take_key(), 'q');
  EXPECT_EQ(kb.take_key(), keys::DOWN);
  EXPECT_EQ(kb.take_key(), -1);
  EXPECT_EQ(kb.fd(), -1);  // nothing more to wait for
  close(fds[0]);
}
}  // namespace
