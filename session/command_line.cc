#include "session/command_line.h"

#include <string>

#include "config/numbers.h"
#include "config/settings.h"
#include "platform/serial.h"

namespace {
// 1 to SERIAL_MAX_SPEED written in decimal digits alone.
bool parse_speed(std::string_view text, long& speed) {
  int64_t value;
  if (!parse_decimal(text, 1, SERIAL_MAX_SPEED, value)) return false;
  speed = static_cast<long>(value);
  return true;
}
}  // namespace

bool long_option_takes_value(std::string_view arg) {
  return arg == "--speed" || arg == "--config" || arg == "--adif" || arg == "--flow" || arg == "--capture";
}

namespace {
// The --speed value into line; false with the error set.
bool take_speed(CommandLine& line, const std::string& value) {
  if (parse_speed(value, line.speed)) return true;
  line.speed = 0;
  line.error = "--speed takes 1 to " + std::to_string(SERIAL_MAX_SPEED) + " bit/s, not \"" + value + "\"";
  return false;
}

// The --flow value, spelled as tio and picocom take it (case ignored).
bool take_flow(CommandLine& line, const std::string& value) {
  std::string word;
  for (char c : value) word += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (word == "rtscts") line.flow = FlowControl::RTSCTS;
  else if (word == "xonxoff") line.flow = FlowControl::XONXOFF;
  else if (word == "none") line.flow = FlowControl::NONE;
  else line.error = "--flow takes rtscts, xonxoff or none, not \"" + value + "\"";
  return line.error.empty();
}

// One group of short options ("-d", "-dh", "-b1200", "-b 1200"); i moves past a
// value taken from the next argument. False when the scan is to stop.
bool take_short_group(CommandLine& line, int argc, char** argv, int& i) {
  std::string_view group = std::string_view(argv[i]).substr(1);
  for (size_t k = 0; k < group.size(); ++k) {
    switch (group[k]) {
      case 'd': line.trace = true; break;
      case 'h': line.help = true; return false;
      case 'V': line.version = true; return false;
      case 'b':
      case 'f': {
        // The rest of the group is the value, as getopt takes it, else the next word.
        std::string value(group.substr(k + 1));
        if (value.empty()) {
          if (i + 1 >= argc) {
            line.error = std::string("-") + group[k] + " needs a value";
            return false;
          }
          value = argv[++i];
        }
        return group[k] == 'b' ? take_speed(line, value) : take_flow(line, value);
      }
      default:
        line.error = "unknown option -" + std::string(1, group[k]);
        return false;
    }
  }
  return true;
}
}  // namespace

CommandLine parse_command_line(int argc, char** argv) {
  CommandLine line;
  bool device_seen = false;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (!options_ended && arg == "--") {
      options_ended = true;
      continue;
    }
    if (!options_ended && arg == "-") continue;  // names neither an option nor a device
    if (options_ended || !arg.starts_with("-")) {
      if (device_seen) {
        line.error = "one device only, not both " + line.device + " and " + std::string(arg);
        return line;
      }
      line.device = arg;
      device_seen = true;
      continue;
    }
    if (!arg.starts_with("--")) {
      if (!take_short_group(line, argc, argv, i)) return line;
      continue;
    }
    std::string_view name = arg.substr(0, arg.find('='));
    std::string value;
    bool has_value = name.size() < arg.size();
    if (has_value) {
      value = arg.substr(name.size() + 1);
    } else if (long_option_takes_value(name)) {
      if (i + 1 >= argc) {
        line.error = name == "--adif" ? "--adif needs the name of a QSO log file" : std::string(name) + " needs a value";
        return line;
      }
      value = argv[++i];
      has_value = true;
    }
    if (has_value && !long_option_takes_value(name)) {
      line.error = std::string(name) + " takes no value";
      return line;
    }
    if (name == "--help") {
      line.help = true;
      return line;
    } else if (name == "--version") {
      line.version = true;
      return line;
    } else if (name == "--adif") {
      if (value.empty()) {
        line.error = "--adif needs the name of a QSO log file";
        return line;
      }
      if (!line.adif.empty()) {
        line.error = "--adif takes one QSO log file, not both " + line.adif + " and " + value;
        return line;
      }
      line.adif = value;
    } else if (name == "--list") {
      line.list = true;
    } else if (name == "--kiss") {
      line.kiss = true;
    } else if (name == "--speed") {
      if (!take_speed(line, value)) return line;
    } else if (name == "--flow") {
      if (!take_flow(line, value)) return line;
    } else if (name == "--capture") {
      if (value.empty()) {
        line.error = "--capture needs a file name";
        return line;
      }
      line.capture = value;
    } else if (name == "--config") {
      if (value.empty()) {
        line.error = "--config needs a file name";
        return line;
      }
      line.config = value;
    } else {
      line.error = "unknown option " + std::string(arg);
      return line;
    }
  }
  // The export opens no port: a device beside it is a second file meant for it,
  // which would otherwise be passed over without a word.
  if (!line.adif.empty() && device_seen)
    line.error = "--adif takes one QSO log file, not both " + line.adif + " and " + line.device;
  return line;
}

void CommandLineApply::apply_command_line(const CommandLine& line) {
  if (!line.device.empty() && settings.COMMPORT >= 1 && settings.COMMPORT <= 4)
    settings.COMDEVICE[settings.COMMPORT - 1] = line.device;
  if (line.speed != 0) settings.PORTSPEED = static_cast<int32_t>(line.speed);
  if (line.flow) settings.FLOW = *line.flow;
  if (line.kiss) settings.TNC = TncMode::KISS;
  if (!line.capture.empty()) settings.CAPTURE = line.capture;
}
