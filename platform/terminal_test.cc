/*
 * Checks terminal_size_ok on pseudo-terminals opened at chosen sizes, and on a pipe for the case
 * of no terminal. For the resize request a thread plays the terminal on the master side: it waits
 * for the escape sequence and answers, or not, by changing the window size. The slave is what the
 * code under test sees, so both its verdict and the bytes it sends can be checked.
 */
#include "platform/terminal.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace {

TEST(TerminalSize, AtLeastEightyByTwentyFive) {
  struct Case {
    unsigned short cols, rows;
    bool ok;
    std::string message;
  };
  // The advice about the 25th row comes with the cases of 24 rows and enough columns; 70 x 20 and
  // 79 x 40 get the bare sentence.
  const Case cases[] = {
      {80, 25, true, ""},
      {132, 50, true, ""},
      {70, 20, false, "Pelmor needs a terminal of at least 80 x 25; this one is 70 x 20."},
      {80, 24, false,
       "Pelmor needs a terminal of at least 80 x 25; this one is 80 x 24.\n"
       "To get the 25th row, make the window one row taller, or start the terminal at that "
       "size (for example xterm -geometry 80x25, or gnome-terminal --geometry=80x25)."},
      {100, 24, false,
       "Pelmor needs a terminal of at least 80 x 25; this one is 100 x 24.\n"
       "To get the 25th row, make the window one row taller, or start the terminal at that "
       "size (for example xterm -geometry 80x25, or gnome-terminal --geometry=80x25)."},
      {79, 40, false, "Pelmor needs a terminal of at least 80 x 25; this one is 79 x 40."},
  };
  for (const Case& c : cases) {
    int master, slave;
    winsize ws{};
    ws.ws_col = c.cols;
    ws.ws_row = c.rows;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    std::string message;
    EXPECT_EQ(terminal_size_ok(slave, message), c.ok) << c.cols << "x" << c.rows;
    EXPECT_EQ(message, c.message);
    close(slave);
    close(master);
  }
}

// What the pty's far side reads within ms, or until it holds `until`.
std::string read_for(int fd, int ms, std::string_view until) {
  std::string out;
  pollfd p{fd, POLLIN, 0};
  // The wait starts afresh after each piece, so ms limits the silence between pieces; 0 takes just
  // what is already there.
  while (out.find(until) == std::string::npos && poll(&p, 1, ms) == 1) {
    char buf[64];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, n);
  }
  return out;
}

TEST(TerminalSize, AnXtermIsAskedToGrowAndCheckedAgain) {
  for (bool grows : {true, false}) {
    int master, slave;
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 24;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    termios raw{};
    tcgetattr(slave, &raw);
    // Raw mode keeps the line discipline from echoing or changing the bytes that cross the pty.
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    std::thread terminal([&] {
      if (read_for(master, 5000, "\x1b[8;25;80t").find("\x1b[8;25;80t") == std::string::npos || !grows) return;
      winsize bigger = ws;
      bigger.ws_row = 25;
      // Setting the size on the master changes what the slave reports, as when a real window
      // grows.
      ioctl(master, TIOCSWINSZ, &bigger);
    });
    std::string message;
    // The round without an answer gets the smaller limit, since it has to run out.
    EXPECT_EQ(terminal_size_ok(slave, message, "xterm-256color", grows ? 5000 : 200), grows);
    EXPECT_EQ(message.empty(), grows) << message;
    // The thread uses master and ws by reference, so it must end before they are closed or go out
    // of scope.
    terminal.join();
    close(slave);
    close(master);
  }
}

TEST(TerminalSize, OtherTerminalsAreNotAsked) {
  int master, slave;
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 24;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
  std::string message;
  EXPECT_FALSE(terminal_size_ok(slave, message, "linux", 200));
  EXPECT_EQ(read_for(master, 0, "\x1b"), "");
  close(slave);
  close(master);
  for (const char* term : {"xterm", "xterm-256color", "vte-256color", "rxvt-unicode", "putty", "gnome-256color"})
    EXPECT_TRUE(takes_resize_request(term)) << term;
  for (const char* term : {"", "linux", "vt100", "screen", "dumb"}) EXPECT_FALSE(takes_resize_request(term)) << term;
}

TEST(TerminalSize, NoTerminalIsRefused) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string message;
  EXPECT_FALSE(terminal_size_ok(fds[1], message));
  EXPECT_NE(message.find("not a terminal"), std::string::npos);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
