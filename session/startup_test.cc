#include "session/startup.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "kit/keys.h"
#include "session/command_line.h"
#include "tests/support/fake_serial_device.h"
#include "tests/support/program_test.h"

namespace {
struct StartupTest : ProgramTest {
  std::filesystem::path old_dir, dir;
  void SetUp() override {
    ProgramTest::SetUp();
    program.window_mode = false;
    old_dir = std::filesystem::current_path();
    char tmpl[] = "/tmp/pelmor-startup-XXXXXX";
    dir = mkdtemp(tmpl);
    std::filesystem::current_path(dir);
  }
  void TearDown() override {
    std::filesystem::current_path(old_dir);
    std::filesystem::remove_all(dir);
    ProgramTest::TearDown();
  }
};

TEST_F(StartupTest, TraceFromDashDAnywhereOnTheLine) {
  struct Case {
    std::vector<const char*> args;
    bool trace;
  } cases[] = {
      {{"-d"}, true},         {{"file", "-d"}, true},          {{"-b", "1200", "-d"}, true},
      {{}, false},            {{"-"}, false},                  {{"--", "-d"}, false},
      {{"--speed", "1200"}, false}, {{"--speed", "1200", "-d"}, true}, {{"--speed=1200", "-d"}, true},
      {{"--config", "x.cfg", "-d"}, true}, {{"--list", "-d"}, true},
  };
  for (auto& c : cases) {
    program.trace = false;
    std::vector<char*> argv{const_cast<char*>("pelmor")};
    for (auto a : c.args) argv.push_back(const_cast<char*>(a));
    const CommandLine line = parse_command_line(static_cast<int>(argv.size()), argv.data());
    ASSERT_EQ(line.error, "") << (c.args.empty() ? "" : c.args[0]);
    startup.parse_options(line);
    EXPECT_EQ(program.trace, c.trace) << (c.args.empty() ? "" : c.args[0]);
  }
}

TEST_F(StartupTest, SettingsNotesArePrintedAndOnlyAProblemWaitsForAKey) {
  keyboard.type('k');
  startup.show_settings_notes({"Line 3:  Vandrel specific setup info ignored....\n", false});
  EXPECT_EQ(console.output, "Line 3:  Vandrel specific setup info ignored....\n");
  EXPECT_EQ(keyboard.pending(), 1u);
  console.output.clear();
  startup.show_settings_notes({"NOTE:  Pelmor only supports port speeds up to 115.2k\n", true});
  EXPECT_EQ(console.output, "NOTE:  Pelmor only supports port speeds up to 115.2k\npress any key to continue......\n");
  EXPECT_EQ(keyboard.pending(), 0u);
}

TEST_F(StartupTest, VersionAdvisoryFromSeptember1993UnlessIgnoreVerExists) {
  struct Case {
    TimeOfDay date;
    bool shown;
  } cases[] = {{{1993, 8, 31, 12, 0, 0}, false},
               {{1993, 9, 1, 0, 0, 0}, true},
               {{1994, 1, 1, 0, 0, 0}, true},
               {{1992, 12, 31, 0, 0, 0}, false},
               {{2026, 12, 22, 4, 0, 0}, true}};
  for (auto c : cases) {
    console.output.clear();
    clock.set_time_of_day(c.date);
    keyboard.type(keys::F(1));
    startup.version_advisory();
    bool shown = console.output.find("Greetings!  According to your computer's clock, the version\n") !=
                 std::string::npos;
    EXPECT_EQ(shown, c.shown) << c.date.year << "-" << c.date.month;
    EXPECT_EQ(keyboard.pending(), shown ? 0u : 1u);
    while (keyboard.take_key() >= 0) {
    }
  }
  EXPECT_NE(console.output.find("in your current directory called \"ignore.ver\" and I will\n"),
            std::string::npos);
  EXPECT_NE(console.output.find("Press any key to continue......\n"), std::string::npos);

  fclose(fopen("ignore.ver", "w"));
  console.output.clear();
  startup.version_advisory();
  EXPECT_EQ(console.output, "");
}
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
  startup.wait_for_cts();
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
  startup.wait_for_cts();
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
    startup.wait_for_cts();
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
        startup.wait_for_cts();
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
    EXPECT_STREQ(startup.fifo_message(), c.message) << static_cast<int>(c.uart);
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
    startup.report_open_failure();
    const std::string report = std::string("Error opening comm port:  COM3 at 19200 bps\n") +
                               "Cannot access device\n" + c.detail + "\n";
    ASSERT_GE(console.output.size(), report.size());
    EXPECT_EQ(console.output.substr(console.output.size() - report.size()), report);
    EXPECT_NE(console.output.find("Thank you for using Pelmor."), std::string::npos);
    EXPECT_EQ(console.row_text(7), "Error opening comm port:  COM3 at 19200 bps");
  }
}
}  // namespace
