#include "platform/terminal_console.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace {
// The console writes into a pipe; the test reads what reached it.
struct TerminalConsoleTest : ::testing::Test {
  int fds[2] = {-1, -1};
  void SetUp() override {
    ASSERT_EQ(pipe(fds), 0);
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
  }
  void TearDown() override {
    close(fds[0]);
    close(fds[1]);
  }
  std::string written() {
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, n);
    return out;
  }
};

TEST_F(TerminalConsoleTest, BytesBecomeTheirGlyphsButLineEndsAndBackspacesMove) {
  TerminalConsole console(fds[1]);
  console.print("Working....  |\xb0\xb0|\b\b\b\xb2\r\n");
  console.print(std::string_view("\x01\x07\t\x1b\x7f\0", 6));  // never raw control bytes
  console.flush();
  EXPECT_EQ(written(),
            "Working....  |\u2591\u2591|\b\b\b\u2593\r\n"
            "\u263a\u2022\u25cb\u2190\u2302 ");
}

TEST_F(TerminalConsoleTest, WithoutUtf8OnlySevenBitBytesAreSent) {
  TerminalConsole console(fds[1], false);
  console.print("|\xb0\xb2|\b\xc9\xcd\xbb\xba\xbe" "2J \x82t\x9b\x01\x1b\r\n");
  console.flush();
  EXPECT_EQ(written(), "|##|\b+-+|+2J ?t???\r\n");
}

TEST_F(TerminalConsoleTest, ClearAndCursorMoves) {
  TerminalConsole console(fds[1]);
  console.clear();
  console.goto_xy(3, 2);
  console.print("Thank you for using Pelmor.");
  console.flush();
  EXPECT_EQ(written(), "\x1b[H\x1b[2J\x1b[2;3HThank you for using Pelmor.");
}

TEST_F(TerminalConsoleTest, HeldUntilFlushedUnlessTheBufferGrowsLarge) {
  {
    TerminalConsole console(fds[1]);
    console.print("Waiting for CTS to be raised.\n");
    EXPECT_EQ(written(), "");
    console.flush();
    EXPECT_EQ(written(), "Waiting for CTS to be raised.\n");

    std::string big(20000, 'x');
    console.print(big);
    EXPECT_EQ(written(), big);
    console.print("tail");
  }
  EXPECT_EQ(written(), "tail");  // the destructor flushes
}
// On a terminal the lines break at blanks to its width, wherever the prints
// split the text; the same text to a pipe goes unbroken.
TEST(TerminalConsoleWidth, BreaksAtBlanksToTheTerminalsWidth) {
  int master, slave;
  winsize ws{};
  ws.ws_col = 24;
  ws.ws_row = 10;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
  termios modes{};
  tcgetattr(slave, &modes);
  modes.c_oflag &= ~OPOST;  // the bytes as written
  tcsetattr(slave, TCSANOW, &modes);
  {
    TerminalConsole console(slave);
    console.print("Bad color name in line ");
    console.print("10....\nThe word PURPLE is no colour.\n");
    console.goto_xy(20, 5);
    console.print("two words");
  }
  std::string out;
  char buf[512];
  fcntl(master, F_SETFL, O_NONBLOCK);
  for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) out.append(buf, n);
  EXPECT_EQ(out, "Bad color name in line \n10....\nThe word PURPLE is no \ncolour.\n\x1b[5;20Htwo \nwords");
  close(slave);
  close(master);
}
}  // namespace
