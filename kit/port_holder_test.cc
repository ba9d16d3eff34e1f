#include "kit/port_holder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(PortHolder, LockFileNamesThePid) {
  const struct {
    std::string content;
    int64_t pid;
  } cases[] = {
      {"      4321\n", 4321},  // HDB UUCP: ten characters and a newline
      {"4321\n", 4321},
      {"4321", 4321},
      {"", 0},
      {"     -12\n", 0},
      {"picocom\n", 0},
      {"  12 34\n", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(lock_file_pid(c.content), c.pid) << "\"" << c.content << "\"";
  int32_t binary = 987;
  std::string old(sizeof binary, '\0');
  std::memcpy(old.data(), &binary, sizeof binary);
  EXPECT_EQ(lock_file_pid(old), 987) << "the old binary form";
}

TEST(PortHolder, FlockOnTheDevicesInodeNamesItsHolder) {
  // /proc/locks as the kernel writes it: major and minor in hex, the inode in decimal.
  const std::string locks =
      "1: POSIX  ADVISORY  WRITE 100 00:19:7 0 EOF\n"
      "2: FLOCK  ADVISORY  WRITE 200 00:1a:7 0 EOF\n"
      "3: FLOCK  ADVISORY  WRITE 300 00:19:8 0 EOF\n"
      "3: -> FLOCK  ADVISORY  WRITE 301 00:19:7 0 EOF\n"
      "4: FLOCK  ADVISORY  WRITE 400 00:19:7 0 EOF\n";
  EXPECT_EQ(flock_holder_pid(locks, 0, 0x19, 7, 0), 301) << "the first FLOCK on 00:19:7, a waiter too";
  EXPECT_EQ(flock_holder_pid(locks, 0, 0x19, 7, 301), 400) << "our own lock is not another program's";
  EXPECT_EQ(flock_holder_pid(locks, 0, 0x1a, 7, 0), 200);
  EXPECT_EQ(flock_holder_pid(locks, 0, 0x19, 9, 0), 0);
  EXPECT_EQ(flock_holder_pid(locks, 0, 0x19, 7, 0) == 100, false) << "a POSIX lock is no flock";
  EXPECT_EQ(flock_holder_pid("garbage\n\n1: FLOCK ADVISORY WRITE x 00:19:7 0 EOF", 0, 0x19, 7, 0), 0);
}

}  // namespace
