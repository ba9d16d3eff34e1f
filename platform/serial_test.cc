#include "platform/serial.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fake_serial_device.h"

namespace {

// Waits for something the driver thread does; the limit only stops a broken
// build from hanging.
bool eventually(const std::function<bool()>& done) {
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

uint8_t pattern(int i) { return uint8_t(i * 7 + i / 256); }

class SerialDriverTest : public testing::Test {
 protected:
  SerialDriverTest() {
    auto device = std::make_unique<FakeSerialDevice>();
    fake = device.get();
    driver = std::make_unique<SerialDriver>(std::move(device));
  }
  void open(int rx_size = 8192, int tx_size = 8192) {
    std::string reason;
    ASSERT_EQ(driver->open("/dev/ttyS0", 9600, rx_size, tx_size, reason), SERIAL_OK) << reason;
  }
  // The next entry, waiting for it to arrive.
  int next_entry() {
    int e = -1;
    eventually([&] { return (e = driver->receive()) >= 0; });
    return e;
  }

  FakeSerialDevice* fake;
  std::unique_ptr<SerialDriver> driver;
};

TEST_F(SerialDriverTest, OpenFailuresLeaveNothingOpen) {
  std::string reason;
  fake->fail_open("Device or resource busy");
  EXPECT_EQ(driver->open("/dev/ttyS0", 9600, 8192, 8192, reason), SERIAL_NO_DEVICE);
  EXPECT_EQ(reason, "Device or resource busy");
  EXPECT_FALSE(driver->is_open());
  fake->fail_open("");

  for (long speed : {0L, -300L, 115201L}) {
    EXPECT_EQ(driver->open("/dev/ttyS0", speed, 8192, 8192, reason), SERIAL_BAD_SPEED) << speed;
    EXPECT_FALSE(driver->is_open());
    EXPECT_FALSE(fake->is_open());
    EXPECT_EQ(driver->rx_size(), 0u);
    EXPECT_EQ(driver->tx_size(), 0u);
  }
  EXPECT_EQ(driver->open("/dev/ttyS0", 9600, 0, 8192, reason), SERIAL_NO_RX_QUEUE);
  EXPECT_EQ(driver->open("/dev/ttyS0", 9600, 8192, 0, reason), SERIAL_NO_TX_QUEUE);
  EXPECT_FALSE(fake->is_open());
}

TEST_F(SerialDriverTest, OpenRaisesLinesAndReportsTheUart) {
  struct Case {
    UartType uart;
    bool fifo;
  } cases[] = {{UartType::U16550A, true}, {UartType::U16450, false}, {UartType::U8250, false}};
  for (const Case& c : cases) {
    fake->set_uart(c.uart);
    std::string reason;
    ASSERT_EQ(driver->open("/dev/ttyUSB0", 38400, 8191, 101, reason), SERIAL_OK);
    EXPECT_EQ(fake->path(), "/dev/ttyUSB0");
    EXPECT_EQ(fake->speed(), 38400);
    EXPECT_TRUE(fake->rts() && fake->dtr());
    EXPECT_EQ(driver->uart_type(), c.uart);
    EXPECT_EQ(driver->fifo_enabled(), c.fifo);
    EXPECT_EQ(driver->rx_size(), 8192u);
    EXPECT_EQ(driver->tx_size(), 102u);
    driver->close();
  }
  EXPECT_EQ(driver->uart_type(), UartType::NONE);
  EXPECT_FALSE(driver->fifo_enabled());
}

// The blocked-signal mask of every thread but the main one, from /proc.
std::vector<uint64_t> other_threads_blocked() {
  std::vector<uint64_t> masks;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    if (task.path().filename() == std::to_string(getpid())) continue;
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("SigBlk:", 0) == 0) masks.push_back(std::stoull(line.substr(7), nullptr, 16));
  }
  return masks;
}

TEST_F(SerialDriverTest, DriverThreadLeavesTheAsynchronousSignalsToTheMainThread) {
  open();
  std::vector<uint64_t> masks = other_threads_blocked();
  ASSERT_FALSE(masks.empty());
  for (uint64_t mask : masks)
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGWINCH})
      EXPECT_TRUE(mask & (uint64_t{1} << (sig - 1))) << "signal " << sig << " reaches a thread";
}

TEST_F(SerialDriverTest, StatusByteCarriesModemLinesAndLineErrors) {
  open();
  fake->set_modem(MSR_CTS | MSR_DCD);
  fake->add_line_errors(0x04);  // framing
  fake->deliver("AB");
  EXPECT_EQ(next_entry(), 'A' | (MSR_CTS | MSR_DCD | 0x04) << 8);
  EXPECT_EQ(next_entry(), 'B' | (MSR_CTS | MSR_DCD) << 8);

  fake->set_modem(MSR_DSR | MSR_RI);
  fake->add_line_errors(0x09);  // overrun and break
  fake->deliver("\xff");
  EXPECT_EQ(next_entry(), 0xFF | (MSR_DSR | MSR_RI | 0x09) << 8);
  EXPECT_EQ(driver->modem_status(), MSR_DSR | MSR_RI);
}

TEST_F(SerialDriverTest, WakeDescriptorIsReadableExactlyWhileEntriesWait) {
  open();
  EXPECT_FALSE(readable(driver->wake_fd()));
  fake->deliver("xy");
  ASSERT_TRUE(eventually([&] { return driver->rx_count() == 5; }));  // one read: header and 2
  EXPECT_TRUE(readable(driver->wake_fd()));
  EXPECT_EQ(driver->receive() & 0xFF, 'x');
  EXPECT_TRUE(readable(driver->wake_fd()));
  EXPECT_EQ(driver->receive() & 0xFF, 'y');
  EXPECT_EQ(driver->receive(), -1);
  EXPECT_FALSE(readable(driver->wake_fd()));
  fake->deliver("z");
  ASSERT_TRUE(eventually([&] { return readable(driver->wake_fd()); }));
  EXPECT_EQ(driver->receive() & 0xFF, 'z');
}

TEST_F(SerialDriverTest, StatusIsKeptPerReadAndErrorsComeWithTheFirstByteOnly) {
  open();
  fake->set_modem(MSR_CTS | MSR_DCD);
  fake->add_line_errors(0x02);  // parity
  fake->deliver("first");
  ASSERT_TRUE(eventually([&] { return fake->pending_input() == 0; }));
  fake->set_modem(MSR_CTS);
  fake->deliver("second");
  ASSERT_TRUE(eventually([&] { return driver->rx_count() == 3 + 5 + 3 + 6; }));
  uint8_t buf[64];
  uint8_t status = 0;
  struct Take {
    unsigned max;
    std::string bytes;
    uint8_t status;
  } takes[] = {{64, "f", MSR_CTS | MSR_DCD | 0x02}, {2, "ir", MSR_CTS | MSR_DCD},
               {64, "st", MSR_CTS | MSR_DCD},       {64, "second", MSR_CTS},
               {64, "", MSR_CTS}};
  for (const Take& t : takes) {
    unsigned n = driver->receive(buf, t.max, status);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), t.bytes);
    if (n) {
      EXPECT_EQ(status, t.status) << t.bytes;
    }
  }
  EXPECT_EQ(driver->rx_count(), 0u);
}

TEST_F(SerialDriverTest, StopsReadingAtHighWaterAndResumesAtLowWater) {
  open();
  constexpr int kBytes = 10000;
  std::string burst;
  for (int i = 0; i < kBytes; ++i) burst += char(pattern(i));
  fake->deliver(burst);

  // The high-water mark is 7373 of 8192: one read of 7370 bytes behind its header.
  ASSERT_TRUE(eventually([&] { return driver->rx_count() == 7373; }));
  EXPECT_EQ(fake->pending_input(), kBytes - 7370);

  int taken = 0;
  auto take = [&] {
    int e = driver->receive();
    ASSERT_GE(e, 0);
    EXPECT_EQ(e & 0xFF, pattern(taken)) << taken;
    ++taken;
  };
  // Down to 820: still above the low-water mark of 819, so nothing more is read.
  while (driver->rx_count() > 820) {
    unsigned before = driver->rx_count();
    take();
    ASSERT_LT(driver->rx_count(), before) << "read again at " << before;
  }
  EXPECT_EQ(fake->pending_input(), kBytes - 7370);

  take();  // 819: reading resumes
  ASSERT_TRUE(eventually([&] { return fake->pending_input() < kBytes - 7370; }));
  uint8_t buf[1000];
  uint8_t status;
  while (taken < kBytes) {
    unsigned n = 0;
    ASSERT_TRUE(eventually([&] { return (n = driver->receive(buf, sizeof buf, status)) > 0; }))
        << "lost after " << taken;
    for (unsigned i = 0; i < n; ++i, ++taken) ASSERT_EQ(buf[i], pattern(taken)) << taken;
    ASSERT_LE(driver->rx_count(), 7373u);
  }
  EXPECT_EQ(driver->receive(), -1);
  EXPECT_EQ(fake->pending_input(), 0);
}

TEST_F(SerialDriverTest, HeldReadsNothingButStillSendsAndLosesNothing) {
  open();
  driver->hold(true);
  fake->deliver("while away");
  // The thread has turned at least once since the delivery once it has sent this.
  ASSERT_TRUE(driver->put('x'));
  ASSERT_TRUE(eventually([&] { return fake->sent() == "x"; }));
  EXPECT_EQ(fake->pending_input(), 10);
  EXPECT_EQ(driver->receive(), -1);

  driver->hold(false);
  std::string got;
  while (got.size() < 10) {
    int e = next_entry();
    ASSERT_GE(e, 0) << "after " << got;
    got += char(e & 0xFF);
  }
  EXPECT_EQ(got, "while away");
}

TEST_F(SerialDriverTest, TransmitCountIncludesTheKernelQueue) {
  open();
  fake->set_output_drains(false);
  for (char c : std::string("hello")) ASSERT_TRUE(driver->put(c));
  ASSERT_TRUE(eventually([&] { return fake->output_pending() == 5; }));
  EXPECT_EQ(driver->tx_count(), 5u);
  fake->drain(3);
  EXPECT_EQ(driver->tx_count(), 2u);
  fake->set_output_drains(true);
  ASSERT_TRUE(eventually([&] { return driver->tx_count() == 0; }));
  EXPECT_EQ(fake->sent(), "hello");
}

TEST_F(SerialDriverTest, FullWhileCtsIsLowAndDrainsWhenItRises) {
  open(8192, 16);
  fake->set_modem(MSR_DSR);
  fake->set_output_capacity(4);
  std::string queued;
  for (int i = 0; driver->put(uint8_t('a' + i)); ++i) {
    queued += char('a' + i);
    ASSERT_LT(i, 100) << "never full";
  }
  // The kernel queue holds 4, and the ring is full at 15; the 20th waits.
  ASSERT_TRUE(eventually([&] { return fake->output_pending() == 4; }));
  while (driver->put(uint8_t('a' + queued.size()))) queued += char('a' + queued.size());
  EXPECT_EQ(queued.size(), 19u);
  EXPECT_EQ(driver->tx_count(), 19u);
  EXPECT_EQ(fake->sent(), "");

  fake->set_modem(MSR_DSR | MSR_CTS);
  ASSERT_TRUE(eventually([&] { return driver->tx_count() == 0; }));
  EXPECT_EQ(fake->sent(), queued);
  EXPECT_TRUE(driver->put('!'));
  ASSERT_TRUE(eventually([&] { return fake->sent().size() == 20; }));
}

TEST_F(SerialDriverTest, DiscardDropsTheRingAndTheKernelQueueAndSendingGoesOn) {
  open(8192, 16);
  driver->discard_output();  // nothing waiting: returns all the same
  fake->set_modem(MSR_DSR);
  fake->set_output_capacity(4);
  while (driver->put('q')) {
  }
  ASSERT_TRUE(eventually([&] { return fake->output_pending() == 4; }));
  ASSERT_GT(driver->tx_count(), 4u);
  driver->discard_output();
  EXPECT_EQ(driver->tx_count(), 0u);  // both gone when it returns
  EXPECT_EQ(fake->output_pending(), 0);
  fake->set_modem(MSR_DSR | MSR_CTS);
  EXPECT_TRUE(driver->put('!'));
  ASSERT_TRUE(eventually([&] { return driver->tx_count() == 0 && !fake->sent().empty(); }));
  EXPECT_EQ(fake->sent(), "!");

  // A lost device has nobody to do it: the call returns at once.
  fake->lose("Input/output error");
  ASSERT_TRUE(eventually([&] { return !driver->is_open(); }));
  driver->discard_output();
}

TEST_F(SerialDriverTest, BytesPutTogetherTakeWhatRoomThereIsAndArriveInOrder) {
  open(8192, 16);  // the ring holds 15
  fake->set_modem(MSR_DSR);
  fake->set_output_capacity(0);  // CTS low: nothing leaves the ring
  const std::string text = "0123456789abcdefghij";
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  EXPECT_EQ(driver->put(bytes, 20), 15u);
  EXPECT_EQ(driver->put(bytes + 15, 5), 0u);
  EXPECT_TRUE(driver->tx_above(14));
  EXPECT_FALSE(driver->tx_above(15));
  fake->set_modem(MSR_DSR | MSR_CTS);
  ASSERT_TRUE(eventually([&] { return driver->tx_count() == 0; }));
  EXPECT_EQ(driver->put(bytes + 15, 5), 5u);
  ASSERT_TRUE(eventually([&] { return fake->sent().size() == 20; }));
  EXPECT_EQ(fake->sent(), text);
  EXPECT_FALSE(driver->tx_above(0));
}

TEST_F(SerialDriverTest, LostDeviceIsReportedOnceAndClosesTheDriver) {
  open();
  fake->deliver("ok");
  fake->lose("Input/output error");
  ASSERT_TRUE(eventually([&] { return !driver->is_open(); }));
  EXPECT_TRUE(readable(driver->wake_fd()));
  // What arrived before the loss can still be taken; sending never blocks.
  std::string early;
  EXPECT_FALSE(driver->take_lost(early));
  EXPECT_EQ(driver->receive() & 0xFF, 'o');
  EXPECT_EQ(driver->receive() & 0xFF, 'k');
  EXPECT_EQ(driver->receive(), -1);
  EXPECT_TRUE(readable(driver->wake_fd()));
  for (int i = 0; i < 9000; ++i) ASSERT_TRUE(driver->put('x'));
  EXPECT_EQ(driver->dropped(), 9000u);
  EXPECT_EQ(driver->tx_count(), 0u);

  std::string reason;
  EXPECT_TRUE(driver->take_lost(reason));
  EXPECT_EQ(reason, "Input/output error");
  EXPECT_FALSE(driver->take_lost(reason));
  EXPECT_FALSE(fake->is_open());
  EXPECT_FALSE(readable(driver->wake_fd()));
  EXPECT_EQ(driver->receive(), -1);
  EXPECT_EQ(driver->set_speed(9600), SERIAL_NO_DEVICE);
}

TEST_F(SerialDriverTest, CloseDropsQueuedBytesAndLinesAndCanReopen) {
  open();
  fake->set_output_drains(false);
  for (char c : std::string("lost")) ASSERT_TRUE(driver->put(c));
  ASSERT_TRUE(eventually([&] { return fake->output_pending() == 4; }));
  fake->deliver("unread");
  ASSERT_TRUE(eventually([&] { return driver->rx_count() == 9; }));

  driver->close();
  driver->close();
  EXPECT_FALSE(fake->is_open());
  EXPECT_FALSE(fake->rts() || fake->dtr());
  EXPECT_EQ(fake->output_pending(), 0);
  EXPECT_EQ(driver->receive(), -1);
  EXPECT_EQ(driver->tx_count(), 0u);
  EXPECT_EQ(driver->modem_status(), 0);
  EXPECT_FALSE(readable(driver->wake_fd()));

  fake->set_output_drains(true);
  open();
  ASSERT_TRUE(driver->put('Z'));
  fake->deliver("!");
  EXPECT_EQ(next_entry() & 0xFF, '!');
  ASSERT_TRUE(eventually([&] { return fake->sent() == "Z"; }));
}

TEST_F(SerialDriverTest, SpeedAndRtsReachTheDevice) {
  EXPECT_EQ(driver->set_speed(9600), SERIAL_NO_DEVICE);
  open();
  EXPECT_EQ(driver->set_speed(57600), SERIAL_OK);
  EXPECT_EQ(fake->speed(), 57600);
  EXPECT_EQ(driver->set_speed(200000), SERIAL_BAD_SPEED);
  EXPECT_EQ(fake->speed(), 57600);
  driver->set_rts(false);
  EXPECT_FALSE(fake->rts());
  driver->set_rts(true);
  EXPECT_TRUE(fake->rts());
}

// The real device under the real thread: a pseudo-terminal as the line.
TEST(SerialDriverOnPty, ExchangesBytesAndNoticesTheOtherEndClosing) {
  int master, slave;
  char name[128];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  ::close(slave);
  fcntl(master, F_SETFL, O_NONBLOCK);
  SerialDriver driver(make_tty_device());
  std::string reason;
  ASSERT_EQ(driver.open(name, 115200, 8192, 8192, reason), SERIAL_OK) << reason;
  EXPECT_EQ(driver.modem_status() & (MSR_CTS | MSR_DSR), MSR_CTS | MSR_DSR);

  for (char c : std::string("dayt\r")) ASSERT_TRUE(driver.put(c));
  std::string got;
  ASSERT_TRUE(eventually([&] {
    char buf[16];
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n > 0) got.append(buf, n);
    return got.size() >= 5;
  }));
  EXPECT_EQ(got, "dayt\r");
  ASSERT_TRUE(eventually([&] { return driver.tx_count() == 0; }));

  ASSERT_EQ(::write(master, "cmd:\n", 5), 5);
  std::string in;
  while (in.size() < 5) {
    int e = -1;
    ASSERT_TRUE(eventually([&] { return (e = driver.receive()) >= 0; }));
    in += char(e & 0xFF);
  }
  EXPECT_EQ(in, "cmd:\n");

  ::close(master);
  ASSERT_TRUE(eventually([&] { return driver.take_lost(reason); }));
  EXPECT_FALSE(reason.empty());
  EXPECT_FALSE(driver.is_open());
}

}  // namespace

// The program reads the device itself once the thread has let go, after what
// the thread had queued, and gives it back; the order holds across both
// hand-overs, and a held line is read by neither.
TEST_F(SerialDriverTest, ReadingHandsOverBetweenTheThreadsInOrder) {
  open();
  auto take = [&](size_t want) {
    std::string got;
    uint8_t buf[64], status;
    eventually([&] {
      driver->waited(false);  // as after a wait that saw the device readable
      while (unsigned n = driver->receive(buf, sizeof buf, status)) got.append(reinterpret_cast<char*>(buf), n);
      return got.size() >= want;
    });
    return got;
  };
  fake->deliver("abc");
  ASSERT_TRUE(eventually([&] { return driver->rx_count() > 0; }));
  const int queue_fd = driver->wake_fd();
  driver->read_directly(true);
  fake->deliver("def");
  EXPECT_EQ(take(6), "abcdef");
  ASSERT_TRUE(eventually([&] { return driver->wake_fd() != queue_fd; }));  // the device itself now
  fake->deliver("ghi");
  EXPECT_TRUE(eventually([&] { return readable(driver->wake_fd()); }));
  EXPECT_EQ(driver->rx_count(), 0u);  // not through the queue
  EXPECT_EQ(take(3), "ghi");
  driver->hold(true);
  fake->deliver("jkl");
  uint8_t b, status;
  EXPECT_EQ(driver->receive(&b, 1, status), 0u);
  EXPECT_EQ(driver->wake_fd(), queue_fd);
  driver->hold(false);
  EXPECT_EQ(take(3), "jkl");
  driver->read_directly(false);
  fake->deliver("mno");
  ASSERT_TRUE(eventually([&] { return driver->rx_count() > 0; }));  // the thread reads again
  EXPECT_EQ(driver->wake_fd(), queue_fd);
  EXPECT_EQ(take(3), "mno");
}

// Reading itself, the program reads the device once a wait that found it
// readable: a read that took less than it asked for took all there was, and
// a second pass after the same wait, or a wait that found it quiet, costs no
// read that finds nothing.
TEST_F(SerialDriverTest, TheProgramReadsOnceAWaitThatFoundTheDeviceReadable) {
  open();
  driver->read_directly(true);
  ASSERT_TRUE(eventually([&] {
    driver->waited(false);
    uint8_t b, status;
    driver->receive(&b, 1, status);
    return driver->wake_fd() == fake->fd();
  }));
  uint8_t buf[64], status;
  fake->deliver("abc");
  ASSERT_TRUE(eventually([&] { return readable(driver->wake_fd()); }));
  driver->waited(false, 7);
  EXPECT_EQ(driver->receive(buf, sizeof buf, status), 3u);
  fake->deliver("def");
  ASSERT_TRUE(eventually([&] { return readable(driver->wake_fd()); }));
  driver->waited(false, 7);  // the same wait once more
  EXPECT_EQ(driver->receive(buf, sizeof buf, status), 0u);
  driver->waited(true, 8);  // a wait that found the device quiet
  EXPECT_EQ(driver->receive(buf, sizeof buf, status), 0u);
  EXPECT_EQ(fake->pending_input(), 3);  // left where it was
  driver->waited(false, 9);
  EXPECT_EQ(driver->receive(buf, sizeof buf, status), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "def");
}
