#include "platform/terminal.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <string>

namespace {

TEST(TerminalSize, AtLeastEightyByTwentyFive) {
  struct Case {
    unsigned short cols, rows;
    bool ok;
    std::string message;
  };
  const Case cases[] = {
      {80, 25, true, ""},
      {132, 50, true, ""},
      {70, 20, false, "Pelmor needs a terminal of at least 80 x 25; this one is 70 x 20."},
      {80, 24, false, "Pelmor needs a terminal of at least 80 x 25; this one is 80 x 24."},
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
