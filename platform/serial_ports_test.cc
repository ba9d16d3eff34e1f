#include "platform/serial_ports.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {
class SerialPortsTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pelmor_ports_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    roots_ = {root_ + "/dev", root_ + "/sys/class/tty"};
    fs::create_directories(roots_.dev);
    fs::create_directories(roots_.sys_tty);
  }
  void TearDown() override { fs::remove_all(root_); }

  // A class entry, with a device behind it when hardware, and its node in /dev.
  void tty(const std::string& name, bool hardware = true, bool node = true, int uart_type = -1) {
    fs::path dir = fs::path(roots_.sys_tty) / name;
    fs::create_directories(dir);
    if (hardware) fs::create_directories(dir / "device");
    if (uart_type >= 0) std::ofstream(dir / "type") << uart_type << "\n";
    if (node) std::ofstream(fs::path(roots_.dev) / name);
  }

  static bool probe_says_s0(const std::string& path) { return path.ends_with("/ttyS0"); }

  std::string root_;
  DeviceRoots roots_;
};

TEST_F(SerialPortsTest, ListsLinksThenHardwarePortsByKindAndNumber) {
  fs::create_directories(roots_.dev + "/serial/by-id");
  fs::create_symlink("../../ttyUSB0", roots_.dev + "/serial/by-id/usb-FTDI_FT232R_A1-if00-port0");
  fs::create_symlink(roots_.dev + "/ttyACM0", roots_.dev + "/serial/by-id/usb-Kantronics_KPC3-if00");
  tty("ttyUSB10");
  tty("ttyUSB2");
  tty("ttyUSB0");
  tty("ttyACM0");
  tty("ttyACM1", true, false);      // no node in /dev
  tty("ttyS0", true, true, 0);      // the probe finds the UART
  tty("ttyS1", true, true, 4);      // the system shows a 16550A
  tty("ttyS2", true, true, 0);      // nothing behind it
  tty("ttyS3");                     // nor here
  tty("tty1", false);               // a virtual console
  tty("ttyUSBx");
  tty("ttySAC0");
  tty("ptmx", false);
  std::ofstream(roots_.dev + "/ttyUSB3");  // a node without a class entry

  std::vector<std::string> expected = {
      roots_.dev + "/serial/by-id/usb-FTDI_FT232R_A1-if00-port0 -> " + roots_.dev + "/ttyUSB0",
      roots_.dev + "/serial/by-id/usb-Kantronics_KPC3-if00 -> " + roots_.dev + "/ttyACM0",
      roots_.dev + "/ttyUSB0",
      roots_.dev + "/ttyUSB2",
      roots_.dev + "/ttyUSB10",
      roots_.dev + "/ttyACM0",
      roots_.dev + "/ttyS0",
      roots_.dev + "/ttyS1",
  };
  EXPECT_EQ(list_serial_ports(roots_, probe_says_s0), expected);
}

TEST_F(SerialPortsTest, MissingTreesListNothing) {
  EXPECT_TRUE(list_serial_ports(roots_, probe_says_s0).empty());
  EXPECT_TRUE(list_serial_ports({root_ + "/none", root_ + "/none"}, probe_says_s0).empty());
  tty("ttyUSB0");
  EXPECT_EQ(list_serial_ports(roots_, probe_says_s0), std::vector<std::string>{roots_.dev + "/ttyUSB0"});
}

// A pseudo-terminal is no UART, and this machine's list holds no pseudo-terminal.
TEST(SerialPorts, ThisMachine) {
  EXPECT_FALSE(has_uart("/dev/ptmx"));
  EXPECT_FALSE(has_uart("/nonexistent/ttyS0"));
  for (const std::string& line : list_serial_ports()) EXPECT_EQ(line.find("/dev/pts"), std::string::npos) << line;
}
}  // namespace
