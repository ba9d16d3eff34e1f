#include "screen/port_status.h"

#include <gtest/gtest.h>

#include "config/settings.h"

namespace {

TEST(PortStatus, SaysWhatKindOfLineAndTncAreThere) {
  const struct {
    const char* device;
    int32_t speed;
    TncMode tnc;
    const char* shown;
  } cases[] = {
      {"/dev/ttyUSB0", 9600, TncMode::COMMAND, "F1=HELP COM1 9600 8N1"},
      {"/dev/ttyUSB0", 1200, TncMode::COMMAND, "F1=HELP COM1 1200 8N1"},
      {"/dev/ttyUSB0", 115200, TncMode::COMMAND, "F1=HELP COM1 115200"},
      // Too long for the 22 columns: 8N1 goes before F1=HELP.
      {"socket://127.0.0.1:4000", 9600, TncMode::COMMAND, "F1=HELP COM1 TCP"},
      {"rfc2217://[::1]:4001", 9600, TncMode::COMMAND, "COM1 9600 RFC2217"},
      {"rfc2217://host:4001", 115200, TncMode::COMMAND, "COM1 115200 RFC2217"},
      {"socket://localhost:8001", 9600, TncMode::KISS, "F1=HELP COM1 KISS TCP"},
      {"/tmp/kisstnc", 9600, TncMode::KISS, "F1=HELP COM1 KISS 9600"},
      {"/dev/ttyACM0", 57600, TncMode::KISS, "COM1 KISS 57600"},
      {"rfc2217://host:4001", 9600, TncMode::KISS, "COM1 KISS 9600 RFC2217"},
      // The port's own name goes last of all: KISS and the kind of line stay.
      {"rfc2217://host:4001", 115200, TncMode::KISS, "KISS 115200 RFC2217"},
  };
  for (const auto& c : cases) {
    Settings settings;
    settings.COMDEVICE[0] = c.device;
    settings.PORTSPEED = c.speed;
    settings.TNC = c.tnc;
    std::string text = port_status_text(settings);
    EXPECT_EQ(text, c.shown) << c.device << " " << c.speed;
    EXPECT_LE(text.size(), PORT_STATUS_WIDTH) << text;
  }
}

TEST(PortStatus, NamesTheConfiguredPort) {
  Settings settings;
  settings.COMMPORT = 3;
  settings.COMDEVICE[2] = "socket://pi:4000";
  EXPECT_EQ(port_status_text(settings), "F1=HELP COM3 TCP") << "COM3's device, not COM1's";
}

}  // namespace
