// The command line parser over any words. Beyond surviving it: each text it
// keeps (device, settings file, QSO log) is a word of the line or the value
// after an option's "=", the speed is one a port takes, an error ends it with a
// reason, and a line written back from what was understood means the same.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial.h"
#include "session/command_line.h"

namespace {
constexpr size_t MAX_WORDS = 24;

CommandLine parse(std::vector<std::string> words) {
  std::vector<char*> argv;
  static char program_name[] = "pelmor";
  argv.push_back(program_name);
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return parse_command_line(static_cast<int>(argv.size() - 1), argv.data());
}

// Whether text is one of the words, or what follows the first "=" in one.
bool from_words(const std::string& text, const std::vector<std::string>& words) {
  for (const std::string& w : words) {
    if (w == text) return true;
    const size_t eq = w.find('=');
    if (eq != std::string::npos && w.substr(eq + 1) == text) return true;
  }
  return false;
}

bool same(const CommandLine& a, const CommandLine& b) {
  return a.help == b.help && a.version == b.version && a.list == b.list && a.kiss == b.kiss && a.device == b.device &&
         a.speed == b.speed && a.config == b.config && a.adif == b.adif && a.error.empty() == b.error.empty();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Words are the input between NUL bytes, as the kernel hands them over.
  std::vector<std::string> words(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] != 0) {
      words.back() += static_cast<char>(data[i]);
      continue;
    }
    if (words.size() == MAX_WORDS) break;
    words.emplace_back();
  }
  if (size == 0) words.clear();

  const CommandLine line = parse(words);
  if (line.speed < 0 || line.speed > SERIAL_MAX_SPEED) __builtin_trap();
  // A device that begins with a dash comes only after the "--" that ends the options.
  const bool dashed = !line.device.empty() && line.device[0] == '-';
  bool options_ended = false;
  for (const std::string& w : words) options_ended = options_ended || w == "--";
  if (!line.device.empty() && ((dashed && !options_ended) || !from_words(line.device, words))) __builtin_trap();
  if (!line.config.empty() && !from_words(line.config, words)) __builtin_trap();
  if (!line.adif.empty() && !from_words(line.adif, words)) __builtin_trap();
  if (!parse(words).error.empty() != !line.error.empty()) __builtin_trap();  // no state kept between parses
  if (!line.error.empty()) return 0;
  const bool ends_parsing = line.help || line.version;
  // After "--" nothing more is an option, so a dashed device and an option that ends the parsing cannot both
  // be written back.
  if (dashed && ends_parsing) return 0;

  // What was understood, written back as options, the device, and last the
  // option that ends the parsing (--help, --version), reads the same.
  std::vector<std::string> again;
  if (line.list) again.push_back("--list");
  if (line.kiss) again.push_back("--kiss");
  if (line.speed) again.push_back("--speed=" + std::to_string(line.speed));
  if (!line.config.empty()) again.push_back("--config=" + line.config);
  if (dashed) again.push_back("--");
  if (!line.device.empty()) again.push_back(line.device);
  if (!line.adif.empty()) again.push_back("--adif=" + line.adif);
  if (line.help) again.push_back("--help");
  if (line.version) again.push_back("--version");
  if (!same(parse(again), line)) __builtin_trap();
  return 0;
}
