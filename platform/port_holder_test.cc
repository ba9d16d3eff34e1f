#include "platform/port_holder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

// Another process holds a pty's slave under a flock, as a second terminal
// program would: it is named, and so is the busy reason.
TEST(PortHolderOnTheSystem, NamesTheProcessThatLocksTheTty) {
  int master = -1, slave = -1;
  char name[128];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  close(slave);
  EXPECT_EQ(port_holder(name), "") << "nobody holds it yet";
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    int fd = open(name, O_RDWR | O_NOCTTY);
    if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) _exit(1);
    (void)!write(ready[1], "x", 1);
    pause();
    _exit(0);
  }
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  std::string comm;
  if (FILE* f = fopen(("/proc/" + std::to_string(child) + "/comm").c_str(), "r")) {
    char text[64] = "";
    if (fgets(text, sizeof text, f)) comm = text;
    fclose(f);
  }
  if (!comm.empty() && comm.back() == '\n') comm.pop_back();
  const std::string holder = comm + ", pid " + std::to_string(child);
  EXPECT_EQ(port_holder(name), holder);
  EXPECT_EQ(busy_port_reason(name), "Device or resource busy: in use by another program (" + holder + ")");
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(busy_port_reason(name), "Device or resource busy: in use by another program") << "gone: no name";
  close(ready[0]);
  close(ready[1]);
  close(master);
}

}  // namespace
