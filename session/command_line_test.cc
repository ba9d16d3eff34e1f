#include "session/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "config/settings.h"

namespace {
CommandLine parse(std::vector<std::string> args) {
  args.insert(args.begin(), "pelmor");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return parse_command_line(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLine, DeviceSpeedConfigAndList) {
  const struct {
    std::vector<std::string> args;
    std::string device, config, error;
    long speed;
    bool list;
  } cases[] = {
      {{}, "", "", "", 0, false},
      {{"/dev/ttyUSB0"}, "/dev/ttyUSB0", "", "", 0, false},
      {{"-d", "/dev/ttyUSB0", "second"}, "/dev/ttyUSB0", "", "one device only, not both /dev/ttyUSB0 and second",
       0, false},
      {{"/dev/ttyUSB0", "--speed", "1200", "--list"}, "/dev/ttyUSB0", "", "", 1200, true},
      {{"-b", "4800", "dev"}, "dev", "", "", 4800, false},
      {{"-db2400"}, "", "", "", 2400, false},
      {{"dev", "-b"}, "dev", "", "-b needs a value", 0, false},
      {{"-b", "fast"}, "", "", "--speed takes 1 to 115200 bit/s, not \"fast\"", 0, false},
      {{"--", "-odd-name"}, "-odd-name", "", "", 0, false},
      {{"-x"}, "", "", "unknown option -x", 0, false},
      {{"-v"}, "", "", "unknown option -v", 0, false},
      {{"dev", "-dq"}, "dev", "", "unknown option -q", 0, false},
      {{"--speed", "1200", "dev"}, "dev", "", "", 1200, false},
      {{"--speed=115200"}, "", "", "", 115200, false},
      {{"--speed", "1"}, "", "", "", 1, false},
      {{"--config", "my.cfg", "--list"}, "", "my.cfg", "", 0, true},
      {{"--config=/etc/p.cfg"}, "", "/etc/p.cfg", "", 0, false},
      {{"-"}, "", "", "", 0, false},
      {{"--speed", "0"}, "", "", "--speed takes 1 to 115200 bit/s, not \"0\"", 0, false},
      {{"--speed", "115201"}, "", "", "--speed takes 1 to 115200 bit/s, not \"115201\"", 0, false},
      {{"--speed", "-9600"}, "", "", "--speed takes 1 to 115200 bit/s, not \"-9600\"", 0, false},
      {{"--speed=96OO"}, "", "", "--speed takes 1 to 115200 bit/s, not \"96OO\"", 0, false},
      {{"--speed", "99999999999999999999"}, "", "", "--speed takes 1 to 115200 bit/s, not \"99999999999999999999\"",
       0, false},
      {{"--speed"}, "", "", "--speed needs a value", 0, false},
      {{"--config"}, "", "", "--config needs a value", 0, false},
      {{"--config="}, "", "", "--config needs a file name", 0, false},
      {{"--list=yes"}, "", "", "--list takes no value", 0, true},
      {{"--bogus"}, "", "", "unknown option --bogus", 0, false},
      {{"--kiss=yes"}, "", "", "--kiss takes no value", 0, false},
  };
  for (const auto& c : cases) {
    std::string name = c.args.empty() ? "(none)" : c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
    CommandLine line = parse(c.args);
    EXPECT_EQ(line.device, c.device) << name;
    EXPECT_EQ(line.config, c.config) << name;
    EXPECT_EQ(line.error, c.error) << name;
    if (c.error.empty()) {
      EXPECT_EQ(line.speed, c.speed) << name;
      EXPECT_EQ(line.list, c.list) << name;
    }
  }
}

// --adif FILE stands alone: whatever else was typed must not be passed over.
TEST(CommandLine, AdifTakesOneFileAndNothingBeside) {
  const struct {
    std::vector<std::string> args;
    std::string adif, error;
  } cases[] = {
      {{"--adif", "a.log"}, "a.log", ""},
      {{"--adif=a.log"}, "a.log", ""},
      {{"--adif", "a.log", "b.log"}, "a.log", "--adif takes one QSO log file, not both a.log and b.log"},
      {{"/dev/ttyUSB0", "--adif", "a.log"}, "a.log", "--adif takes one QSO log file, not both a.log and /dev/ttyUSB0"},
      {{"--adif", "a.log", "--adif", "b.log"}, "a.log", "--adif takes one QSO log file, not both a.log and b.log"},
      {{"--adif", "a.log", "--bogus"}, "a.log", "unknown option --bogus"},
      {{"--adif", "a.log", "-x"}, "a.log", "unknown option -x"},
      {{"--adif", "a.log", "--help"}, "a.log", ""},
  };
  for (const auto& c : cases) {
    std::string name;
    for (const std::string& a : c.args) name += a + " ";
    CommandLine line = parse(c.args);
    EXPECT_EQ(line.adif, c.adif) << name;
    EXPECT_EQ(line.error, c.error) << name;
  }
}

TEST(CommandLine, HelpAndVersionStopTheScan) {
  EXPECT_TRUE(parse({"--help", "--bogus"}).help);
  EXPECT_EQ(parse({"--help", "--bogus"}).error, "");
  EXPECT_TRUE(parse({"x", "--version", "--speed", "0"}).version);
  EXPECT_EQ(parse({"--bogus", "--help"}).error, "unknown option --bogus");
  // The short forms, wherever they stand, as tio and picocom take them.
  EXPECT_TRUE(parse({"/dev/ttyUSB0", "-h"}).help);
  EXPECT_TRUE(parse({"-dh", "-x"}).help);
  EXPECT_TRUE(parse({"-V"}).version);
  EXPECT_FALSE(parse({"-V"}).help);
  EXPECT_EQ(parse({"-x", "-h"}).error, "unknown option -x");
  EXPECT_TRUE(parse({"dev", "-d"}).trace);
}

TEST(CommandLine, OverridesTheConfiguredPortOnly) {
  Settings settings;
  CommandLineApply command_line_apply{settings};
  settings.COMMPORT = 3;
  command_line_apply.apply_command_line(parse({"/dev/serial/by-id/" + std::string(300, 'x'), "--speed", "4800"}));
  EXPECT_EQ(settings.COMDEVICE[2], "/dev/serial/by-id/" + std::string(300, 'x'));
  EXPECT_EQ(settings.COMDEVICE[0], "/dev/ttyS0");
  EXPECT_EQ(settings.PORTSPEED, 4800);
  command_line_apply.apply_command_line(parse({}));
  EXPECT_EQ(settings.PORTSPEED, 4800) << "nothing asked, nothing changed";
}

// As tio and picocom spell it; a wrong word stops the scan like a bad speed.
TEST(CommandLine, FlowForOneRunOverTheSetting) {
  const struct {
    std::vector<std::string> args;
    std::optional<FlowControl> flow;
    std::string error;
  } cases[] = {
      {{}, std::nullopt, ""},
      {{"--flow", "none"}, FlowControl::NONE, ""},
      {{"--flow=xonxoff"}, FlowControl::XONXOFF, ""},
      {{"-f", "RTSCTS"}, FlowControl::RTSCTS, ""},
      {{"-fnone", "dev"}, FlowControl::NONE, ""},
      {{"-df", "xonxoff"}, FlowControl::XONXOFF, ""},
      {{"--flow", "hard"}, std::nullopt, "--flow takes rtscts, xonxoff or none, not \"hard\""},
      {{"--flow="}, std::nullopt, "--flow takes rtscts, xonxoff or none, not \"\""},
      {{"--flow"}, std::nullopt, "--flow needs a value"},
      {{"dev", "-f"}, std::nullopt, "-f needs a value"},
  };
  for (const auto& c : cases) {
    std::string name;
    for (const std::string& a : c.args) name += a + " ";
    CommandLine line = parse(c.args);
    EXPECT_EQ(line.error, c.error) << name;
    if (c.error.empty()) {
      EXPECT_EQ(line.flow, c.flow) << name;
    }
  }
  Settings settings;
  CommandLineApply command_line_apply{settings};
  settings.FLOW = FlowControl::XONXOFF;
  command_line_apply.apply_command_line(parse({"dev"}));
  EXPECT_EQ(settings.FLOW, FlowControl::XONXOFF) << "no option, the setting stands";
  command_line_apply.apply_command_line(parse({"-f", "none"}));
  EXPECT_EQ(settings.FLOW, FlowControl::NONE);
  command_line_apply.apply_command_line(parse({"--flow", "rtscts"}));
  EXPECT_EQ(settings.FLOW, FlowControl::RTSCTS);
}

TEST(CommandLine, KissForOneRunOverTheSetting) {
  Settings settings;
  CommandLineApply command_line_apply{settings};
  EXPECT_FALSE(parse({"/dev/ttyUSB0"}).kiss);
  command_line_apply.apply_command_line(parse({"/dev/ttyUSB0"}));
  EXPECT_EQ(settings.TNC, TncMode::COMMAND) << "no option, the setting stands";
  CommandLine line = parse({"--kiss", "socket://127.0.0.1:8001"});
  EXPECT_TRUE(line.kiss);
  EXPECT_EQ(line.device, "socket://127.0.0.1:8001");
  command_line_apply.apply_command_line(line);
  EXPECT_EQ(settings.TNC, TncMode::KISS);
}
TEST(CommandLine, CaptureForOneRunOverTheSetting) {
  Settings settings;
  settings.CAPTURE = "from.cfg";
  CommandLineApply command_line_apply{settings};
  command_line_apply.apply_command_line(parse({"/dev/ttyUSB0"}));
  EXPECT_EQ(settings.CAPTURE, "from.cfg") << "no option, the setting stands";
  CommandLine line = parse({"--capture", "link.pcap", "/dev/ttyUSB0"});
  EXPECT_EQ(line.capture, "link.pcap");
  EXPECT_EQ(line.device, "/dev/ttyUSB0");
  EXPECT_EQ(parse({"--capture=other.pcap"}).capture, "other.pcap");
  EXPECT_EQ(parse({"--capture="}).error, "--capture needs a file name");
  EXPECT_EQ(parse({"--capture"}).error, "--capture needs a value");
  command_line_apply.apply_command_line(line);
  EXPECT_EQ(settings.CAPTURE, "link.pcap");
}
}  // namespace
