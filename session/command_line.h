// What the command line asks beyond the option groups: the device and speed for
// this run, the settings file, and the things to print instead of running.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/serial.h"

struct Settings;

struct CommandLine {
  bool help = false;
  bool version = false;
  bool list = false;    // print the serial devices and exit
  bool trace = false;   // -d: announce every start-up step
  std::string device;   // the configured port's device for this run; empty: its COMnDEVICE
  long speed = 0;       // 0: PORTSPEED
  bool kiss = false;    // the TNC speaks KISS for this run, whatever TNC says
  std::optional<FlowControl> flow;  // -f, --flow for this run; empty: FLOW
  std::string config;   // empty: pelmor.cfg, or the per-user file
  std::string adif;     // the QSO log to write as ADIF and exit
  std::string capture;  // --capture FILE: the frames of our own TNC to a pcap file, instead of CAPTURE
  std::string error;    // what was wrong; the program then ends with code 2
};

// Options anywhere, before or after the device, as GNU tools take them: long
// ones ("--speed 1200", "--speed=1200") and short groups (-d, -h, -V, -b BPS,
// -f FLOW);
// the one argument that is neither an option nor an option's value is the
// device, and "--" ends the options. Parsing stops at help, version or the
// first error: an unknown option, a second device, a device or a second file
// beside --adif. The one reading of argv: main passes the result on.
CommandLine parse_command_line(int argc, char** argv);
// True for the long options whose value may be the next argument.
bool long_option_takes_value(std::string_view arg);

class CommandLineApply {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  explicit CommandLineApply(Settings& settings) : settings(settings) {}
  // The device, speed, flow control and TNC mode over what the settings file said.
  void apply_command_line(const CommandLine& line);

 private:
  Settings& settings;
};
