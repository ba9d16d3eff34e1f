#include "platform/tty_device.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace {

TEST(LineRate, DivisorTable) {
  struct Case {
    long speed;
    int divisor;
    long rate;
  } cases[] = {
      {115200, 1, 115200}, {57600, 2, 57600}, {38400, 3, 38400}, {9600, 12, 9600},
      {1200, 96, 1200},    {300, 384, 300},   {75, 1536, 75},    {45, 2560, 45},
      {1, 115200, 1},      {100000, 1, 115200}, {50000, 2, 57600}, {7000, 16, 7200},
      {0, 0, 0},           {-9600, 0, 0},     {115201, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(speed_divisor(c.speed), c.divisor) << c.speed;
    EXPECT_EQ(line_rate(c.speed), c.rate) << c.speed;
  }
}

class TtyDeviceTest : public testing::Test {
 protected:
  void SetUp() override {
    int slave;
    char name[128];
    ASSERT_EQ(openpty(&master_, &slave, name, nullptr, nullptr), 0);
    ::close(slave);
    fcntl(master_, F_SETFL, O_NONBLOCK);
    path_ = name;
    std::string reason;
    ASSERT_EQ(device_.open(path_, reason), 0) << reason;
  }
  void TearDown() override {
    device_.close();
    if (master_ >= 0) ::close(master_);
  }
  bool wait_readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 5000) == 1;
  }

  int master_ = -1;
  std::string path_;
  TtyDevice device_;
};

TEST_F(TtyDeviceTest, OpensRawEightBitsWithHardwareHandshake) {
  termios t{};
  ASSERT_EQ(tcgetattr(device_.fd(), &t), 0);
  EXPECT_EQ(t.c_cflag & CSIZE, unsigned(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
  EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD | CRTSCTS), unsigned(CLOCAL | CREAD | CRTSCTS));
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.c_iflag & (ICRNL | IXON | ISTRIP), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_NE(fcntl(device_.fd(), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(fcntl(device_.fd(), F_GETFD) & FD_CLOEXEC, 0);
}

TEST_F(TtyDeviceTest, FlowControlSetsTheKernelsHandshake) {
  const struct {
    FlowControl flow;
    tcflag_t cflag, iflag;
  } cases[] = {
      {FlowControl::NONE, 0, 0},
      {FlowControl::XONXOFF, 0, IXON | IXOFF},
      {FlowControl::RTSCTS, CRTSCTS, 0},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(device_.set_flow(c.flow));
    termios t{};
    ASSERT_EQ(tcgetattr(device_.fd(), &t), 0);
    EXPECT_EQ(t.c_cflag & CRTSCTS, c.cflag) << int(c.flow);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY), c.iflag) << int(c.flow);
    EXPECT_EQ(t.c_cflag & CSIZE, unsigned(CS8));
  }
}

TEST_F(TtyDeviceTest, XoffFromTheLineHoldsOutputUntilXon) {
  ASSERT_TRUE(device_.set_flow(FlowControl::XONXOFF));
  std::string reason;
  // The marker behind XOFF arrives only after the kernel has taken the XOFF.
  ASSERT_EQ(::write(master_, "\x13m", 2), 2);
  ASSERT_TRUE(wait_readable(device_.fd()));
  uint8_t b = 0;
  ASSERT_EQ(device_.read(&b, 1, reason), 1);
  EXPECT_EQ(b, 'm') << "the XOFF reached the program";
  // A stopped line takes nothing.
  EXPECT_EQ(device_.write(reinterpret_cast<const uint8_t*>("held"), 4, reason), 0);
  ASSERT_EQ(::write(master_, "\x11", 1), 1);
  pollfd writable{device_.fd(), POLLOUT, 0};
  ASSERT_EQ(poll(&writable, 1, 5000), 1);
  ASSERT_EQ(device_.write(reinterpret_cast<const uint8_t*>("held"), 4, reason), 4);
  std::string out;
  while (out.size() < 4 && wait_readable(master_)) {
    char buf[64];
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) out.append(buf, n);
  }
  EXPECT_EQ(out, "held");
}

TEST_F(TtyDeviceTest, EveryByteValuePassesBothWaysUnchanged) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += char(i);
  std::string reason;
  ASSERT_EQ(device_.write(reinterpret_cast<const uint8_t*>(all.data()), 256, reason), 256);
  std::string out;
  while (out.size() < 256 && wait_readable(master_)) {
    char buf[512];
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) out.append(buf, n);
  }
  EXPECT_EQ(out, all);

  ASSERT_EQ(::write(master_, all.data(), 256), 256);
  std::string in;
  while (in.size() < 256 && wait_readable(device_.fd())) {
    uint8_t buf[512];
    int n = device_.read(buf, sizeof buf, reason);
    ASSERT_GE(n, 0) << reason;
    in.append(reinterpret_cast<char*>(buf), n);
  }
  EXPECT_EQ(in, all);
  uint8_t b;
  EXPECT_EQ(device_.read(&b, 1, reason), 0);  // nothing waits: not end of file
  EXPECT_EQ(device_.output_pending(), 0);
}

TEST_F(TtyDeviceTest, SetsStandardAndExactRates) {
  for (long speed : {9600L, 38400L, 57600L, 115200L, 1200L, 300L, 100000L}) {
    ASSERT_TRUE(device_.set_speed(speed)) << speed;
    EXPECT_EQ(read_exact_rate(device_.fd()), line_rate(speed)) << speed;
  }
  for (long speed : {45L, 7000L, 75L}) {
    ASSERT_TRUE(device_.set_speed(speed)) << speed;
    EXPECT_EQ(read_exact_rate(device_.fd()), line_rate(speed)) << speed;
  }
  // Back to a standard rate after an exact one: the input side follows too.
  ASSERT_TRUE(device_.set_speed(9600));
  termios t{};
  ASSERT_EQ(tcgetattr(device_.fd(), &t), 0);
  EXPECT_EQ(cfgetispeed(&t), speed_t(B9600));
  EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));

  for (long speed : {0L, -1L, 115201L}) EXPECT_FALSE(device_.set_speed(speed)) << speed;
  EXPECT_EQ(read_exact_rate(device_.fd()), 9600);
}

TEST_F(TtyDeviceTest, SecondOpenIsRefusedUntilTheFirstCloses) {
  TtyDevice second;
  std::string reason;
  EXPECT_EQ(second.open(path_, reason), -1);
  // Both opens are this process's: no other program to name.
  EXPECT_EQ(reason, "Device or resource busy: in use by another program");
  device_.close();
  EXPECT_EQ(second.open(path_, reason), 0) << reason;
}

// The exclusive flag outlives the descriptor on a pty whose master stays: left
// set, the next start of a user who is not root finds the port busy.
TEST_F(TtyDeviceTest, CloseGivesUpExclusiveUse) {
  auto exclusive = [&] {
    int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);  // root passes TIOCEXCL
    int on = -1;
    if (fd >= 0) {
      ioctl(fd, TIOCGEXCL, &on);
      ::close(fd);
    }
    return on;
  };
  EXPECT_EQ(exclusive(), 1);
  device_.close();
  EXPECT_EQ(exclusive(), 0);
}

TEST(TtyDeviceOpen, ReportsTheSystemsReason) {
  struct Case {
    const char* path;
    const char* reason;
  } cases[] = {
      {"/dev/no-such-tty", "No such file or directory"},
      {"/dev/null", "Inappropriate ioctl for device"},
  };
  for (const Case& c : cases) {
    TtyDevice device;
    std::string reason;
    EXPECT_EQ(device.open(c.path, reason), -1) << c.path;
    EXPECT_EQ(reason, c.reason) << c.path;
    EXPECT_EQ(device.fd(), -1);
  }
}

// The start-up speaks of a FIFO only where a real UART is behind the port.
TEST(TtyDeviceUart, OnlyARealUartIsNamed) {
  const struct {
    const char* what;
    int type;
    unsigned long io_base;
    bool memory_mapped;
    int irq;
    UartType uart;
  } cases[] = {
      {"COM1 16550A", PORT_16550A, 0x3f8, false, 4, UartType::U16550A},
      {"COM2 16450", PORT_16450, 0x2f8, false, 3, UartType::U16450},
      {"8250", PORT_8250, 0x3e8, false, 4, UartType::U8250},
      {"PCI card, memory-mapped", PORT_8250, 0, true, 17, UartType::U8250},
      {"ttyS with nothing behind it", PORT_UNKNOWN, 0x2e8, false, 3, UartType::NONE},
      {"16550 with the broken FIFO", PORT_16550, 0x3f8, false, 4, UartType::NONE},
      {"USB adapter calling itself 16550A", PORT_16550A, 0, false, 0, UartType::NONE},
      {"USB adapter, second port, 16450", PORT_16450, 1, false, 0, UartType::NONE},
      {"USB adapter without a type", PORT_UNKNOWN, 0, false, 0, UartType::NONE},
  };
  for (const auto& c : cases)
    EXPECT_EQ(uart_of_serial_info(c.type, c.io_base, c.memory_mapped, c.irq), c.uart) << c.what;
}

TEST_F(TtyDeviceTest, PseudoTerminalLooksLikeAPlainReadyPort) {
  EXPECT_EQ(device_.modem_status(), MSR_CTS | MSR_DSR);
  EXPECT_EQ(device_.uart_type(), UartType::NONE);
  EXPECT_EQ(device_.line_errors(), 0);
}

TEST_F(TtyDeviceTest, WhatWasWrittenJustBeforeTheCloseStillReachesTheOtherEnd) {
  std::string reason;
  for (int round = 0; round < 20; ++round) {
    ASSERT_EQ(device_.write(reinterpret_cast<const uint8_t*>("bye\r"), 4, reason), 4);
    device_.close();
    std::string got;
    char buf[16];
    while (got.size() < 4 && wait_readable(master_)) {
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, n);
    }
    ASSERT_EQ(got, "bye\r") << round;
    ASSERT_EQ(device_.open(path_, reason), 0) << reason;
  }
}

TEST_F(TtyDeviceTest, ClosedMasterIsTheDeviceGone) {
  ::close(master_);
  master_ = -1;
  std::string reason;
  uint8_t buf[16];
  EXPECT_TRUE(wait_readable(device_.fd()));
  EXPECT_EQ(device_.read(buf, sizeof buf, reason), -1);
  EXPECT_TRUE(reason == "Input/output error" || reason == "end of file") << reason;
  reason.clear();
  EXPECT_EQ(device_.write(buf, 1, reason), -1);
  EXPECT_EQ(reason, "Input/output error");
}

}  // namespace
