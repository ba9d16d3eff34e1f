#include "platform/device_calls.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <map>

#include "platform/tty_device.h"

namespace {

// A device that knows requests 1 and 2, says "no such call" to 3 and 4 (in two
// ways), and fails request 5 once as a passing error.
std::map<unsigned long, int> asked;
int fake_ioctl(int, unsigned long request, void*) {
  ++asked[request];
  switch (request) {
    case 1: case 2: return 0;
    case 3: errno = ENOTTY; return -1;
    case 4: errno = EINVAL; return -1;
    case 5: errno = asked[5] == 1 ? EIO : 0; return asked[5] == 1 ? -1 : 0;
    default: errno = EINTR; return asked[request] < 3 ? -1 : 0;
  }
}

TEST(DeviceCalls, UnsupportedRequestsAreNotAskedAgainUntilTheNextOpen) {
  asked.clear();
  DeviceCalls calls(fake_ioctl);
  calls.reset(7);
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(calls.call(1, nullptr), 0);
    EXPECT_EQ(calls.call(3, nullptr), -1);
    EXPECT_EQ(errno, ENOTTY);
    EXPECT_EQ(calls.call(4, nullptr), -1);
  }
  EXPECT_EQ(asked[1], 3);
  EXPECT_EQ(asked[3], 1);
  EXPECT_EQ(asked[4], 1);
  EXPECT_TRUE(calls.unsupported(3));
  EXPECT_FALSE(calls.unsupported(1));

  // A passing failure is asked again; an interrupted call is repeated at once.
  EXPECT_EQ(calls.call(5, nullptr), -1);
  EXPECT_EQ(calls.call(5, nullptr), 0);
  EXPECT_EQ(calls.call(6, nullptr), 0);
  EXPECT_EQ(asked[6], 3);

  calls.reset(8);
  EXPECT_EQ(calls.call(3, nullptr), -1);
  EXPECT_EQ(asked[3], 2);
}

// The tty device over a pseudo-terminal, every ioctl counted: the calls a pty
// does not have are asked once, whatever the traffic.
std::map<unsigned long, int> tty_asked, tty_failed;
int counting_ioctl(int fd, unsigned long request, void* arg) {
  ++tty_asked[request];
  int r = ::ioctl(fd, request, arg);
  if (r < 0) ++tty_failed[request];
  return r;
}

TEST(DeviceCalls, TtyDeviceOnAPtyStopsAskingForWhatItLacks) {
  tty_asked.clear();
  tty_failed.clear();
  int master, slave;
  char name[128];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  TtyDevice device(counting_ioctl);
  std::string reason;
  ASSERT_EQ(device.open(name, reason), 0) << reason;
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(device.output_pending(), 0);
    EXPECT_EQ(device.modem_status(), MSR_CTS | MSR_DSR);
    EXPECT_EQ(device.line_errors(), 0);
    device.set_rts(i % 2);
  }
  EXPECT_EQ(device.uart_type(), UartType::NONE);
  EXPECT_EQ(tty_asked[TIOCOUTQ], 50);
  EXPECT_EQ(tty_failed[TIOCOUTQ], 0);
  for (unsigned long r : {TIOCSERGETLSR, TIOCMGET, TIOCGICOUNT, TIOCMBIS, TIOCMBIC, TIOCGSERIAL})
    EXPECT_LE(tty_failed[r], 1) << std::hex << r;
  device.close();
  ::close(slave);
  ::close(master);
}

}  // namespace
