#include "session/startup_port.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "kit/keys.h"
#include "tests/support/fake_serial_device.h"
#include "tests/support/program_test.h"

namespace {
// Start-up with the port on a fake device, for what a pty cannot play: modem
// lines, a 16550A, a refused open.
struct StartupPortTest : ProgramTest {
  static inline FakeSerialDevice* device = nullptr;
  static inline UartType uart = UartType::U16550A;
  static inline std::string open_failure;
  static std::unique_ptr<SerialDevice> make_fake() {
    auto d = std::make_unique<FakeSerialDevice>();
    d->set_uart(uart);
    if (!open_failure.empty()) d->fail_open(open_failure);
    device = d.get();
    return d;
  }
  void SetUp() override {
    ProgramTest::SetUp();
    program.window_mode = false;
    uart = UartType::U16550A;
    open_failure.clear();
    port.device_factory = make_fake;
  }
  void TearDown() override {
    ProgramTest::TearDown();
    device = nullptr;
  }
  int open_port() { return comm.open_comm_port(settings.COMMPORT, settings.PORTSPEED, program.startup_error); }
};

TEST_F(StartupPortTest, CtsHighGoesOnWithoutAWord) {
  ASSERT_EQ(open_port(), 0);
  keyboard.type(keys::ESC);
  port_line.wait_for_cts();
  EXPECT_EQ(console.output, "");
  EXPECT_EQ(keyboard.pending(), 1u) << "no key is read when CTS is up";
}

TEST_F(StartupPortTest, CtsLowWaitsDiscardingKeysUntilItRises) {
  ASSERT_EQ(open_port(), 0);
  device->set_modem(MSR_DSR);
  keyboard.type({'x', keys::F(1), '\r'});
  int waits = 0;
  clock.on_wait = [&](int64_t) {
    if (++waits == 5) device->set_modem(MSR_CTS | MSR_DSR);
  };
  port_line.wait_for_cts();
  EXPECT_EQ(console.output,
            "Waiting for CTS to be raised.\nSet FLOW NONE (or --flow none) if the TNC has no CTS line.\n"
            "Press ESC to abort now.\n");
  EXPECT_GE(waits, 5);
  EXPECT_EQ(keyboard.pending(), 0u);
  EXPECT_TRUE(comm.port_is_open());
}

TEST_F(StartupPortTest, NoCtsWaitWithoutHardwareHandshake) {
  for (FlowControl flow : {FlowControl::NONE, FlowControl::XONXOFF}) {
    settings.FLOW = flow;
    ASSERT_EQ(open_port(), 0);
    EXPECT_EQ(device->flow(), flow);
    device->set_modem(0);
    keyboard.type(keys::ESC);
    port_line.wait_for_cts();
    EXPECT_EQ(console.output, "");
    EXPECT_EQ(keyboard.pending(), 1u);
    EXPECT_TRUE(comm.port_is_open());
    keyboard.take_key();
    comm.close_comm_port();
  }
}

TEST_F(StartupPortTest, EscDuringTheCtsWaitClosesThePortAndEndsWithOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_EQ(open_port(), 0);
  device->set_modem(MSR_DSR);
  keyboard.type({'x', keys::ESC});
  EXPECT_EXIT(
      {
        static const Port* watched;
        watched = &port;
        std::atexit([] { fputs(watched->driver ? "port left open" : "port closed", stderr); });
        port_line.wait_for_cts();
      },
      ::testing::ExitedWithCode(1), "^port closed$");
}

TEST_F(StartupPortTest, FifoMessageFollowsTheUartType) {
  const struct {
    UartType uart;
    const char* message;
  } cases[] = {
      {UartType::U16550A, "16550 FIFO enabled!\n"},
      {UartType::U16450, "16550AN / 16550AFN not detected....FIFO NOT enabled.\n"},
      {UartType::U8250, "16550AN / 16550AFN not detected....FIFO NOT enabled.\n"},
      {UartType::NONE, ""},
  };
  for (auto c : cases) {
    uart = c.uart;
    ASSERT_EQ(open_port(), 0);
    EXPECT_STREQ(port_line.fifo_message(), c.message) << static_cast<int>(c.uart);
    comm.close_comm_port();
  }
}

TEST_F(StartupPortTest, OpenFailureReportNamesPortReasonAndDevice) {
  const struct {
    const char* system_reason;
    const char* detail;
  } cases[] = {
      {"Permission denied", "/dev/ttyUSB0: Permission denied (is your user in the dialout group?)\n"},
      {"Device or resource busy", "/dev/ttyUSB0: Device or resource busy\n"},
  };
  settings.COMMPORT = 3;
  settings.PORTSPEED = 19200;
  settings.COMDEVICE[2] = "/dev/ttyUSB0";
  for (auto c : cases) {
    console.output.clear();
    open_failure = c.system_reason;
    ASSERT_EQ(open_port(), -1);
    port_opening.report_open_failure();
    const std::string report = std::string("Error opening comm port:  COM3 at 19200 bps\n") +
                               "Cannot access device\n" + c.detail + "\n";
    ASSERT_GE(console.output.size(), report.size());
    EXPECT_EQ(console.output.substr(console.output.size() - report.size()), report);
    EXPECT_NE(console.output.find("Thank you for using Pelmor."), std::string::npos);
    EXPECT_EQ(console.row_text(7), "Error opening comm port:  COM3 at 19200 bps");
  }
}
}  // namespace
