#include "config/settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <utility>

#include "config/colors.h"
#include "config/numbers.h"
#include "config/text_case.h"
#include "config/text_file.h"
#include "config/words.h"
#include "kit/screen.h"
#include "platform/files.h"
#include "wait/wait.h"

namespace {
constexpr const char* CONFIG_NAME = "pelmor.cfg";
constexpr size_t LINE_PIECE = TEXT_PIECE;
using File = FilePtr;

// Whole, however long: a message can carry a path.
__attribute__((format(printf, 2, 3))) void say(std::string& notes, const char* format, ...) {
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (n >= 0) {
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<size_t>(n));
    notes += text;
  }
  va_end(again);
}

// A copy cut to the buffer, always terminated; the rest of the buffer is cleared.
void put_text(char* dst, size_t size, std::string_view value) {
  if (dst == nullptr || size == 0) return;
  size_t n = std::min(value.size(), size - 1);
  if (n > 0) std::memcpy(dst, value.data(), n);
  std::memset(dst + n, 0, size - n);
}

template <size_t N>
void put_text(char (&dst)[N], std::string_view value) {
  put_text(dst, N, value);
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The n-th word of a settings line, whose words stand between blanks and tabs
// only; end is set to the position just after it.
std::string_view setting_word(std::string_view line, int n, size_t* end = nullptr) {
  return nth_word(line, n, end, is_blank);
}

// Keyword, blanks, then an optionally signed decimal number that ends at the first
// non-digit. Saturates at [lo, hi] so that a huge value stays huge. written, when
// given, is the number as the line writes it.
bool scan_number(std::string_view line, int64_t lo, int64_t hi, int64_t& out,
                 std::string_view* written = nullptr) {
  size_t i;
  setting_word(line, 0, &i);
  while (i < line.size() && is_blank(line[i])) ++i;
  const DecimalRead read = read_decimal(line.substr(i), lo, hi);
  if (!read.found) return false;
  out = read.value;
  if (written) *written = line.substr(i, read.length);
  return true;
}

template <typename T>
bool scan_number(std::string_view line, T& out) {
  int64_t value;
  if (!scan_number(line, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), value)) return false;
  out = static_cast<T>(value);
  return true;
}

// clang-format off
enum class Key {
  MORSESPEED, MORSETONE, PORTSPEED, CAPBUFF, COMMPORT, MARGINBELL, NORMALECHO,
  INITFILE, EXITFILE, AUTOLOGFILE, LOGFILE, LOGGER, ASKLOGGER, COLOR, MYCALL,
  HOSTMODE, COM1DEVICE, COM2DEVICE, COM3DEVICE, COM4DEVICE, SOUND, FLOW, TNC, KISSPORT, CAPTURE,
  CAPWIDTH, SCREEN, CHARSET, YAPPDIR, NONE,
};
// clang-format on

struct KeyName {
  std::string_view name;
  Key key;
};

// In matching order. A keyword matches when it begins with the key's name; no name
// begins with another, so the order never decides between two.
// clang-format off
constexpr KeyName KEYS[] = {
    {"MORSESPEED", Key::MORSESPEED}, {"MORSETONE", Key::MORSETONE},   {"PORTSPEED", Key::PORTSPEED},
    {"CAPBUFF", Key::CAPBUFF},       {"COMMPORT", Key::COMMPORT},     {"MARGINBELL", Key::MARGINBELL},
    {"NORMALECHO", Key::NORMALECHO}, {"INITFILE", Key::INITFILE},     {"EXITFILE", Key::EXITFILE},
    {"AUTOLOGFILE", Key::AUTOLOGFILE}, {"LOGFILE", Key::LOGFILE},     {"LOGGER", Key::LOGGER},
    {"ASKLOGGER", Key::ASKLOGGER},   {"COLOR", Key::COLOR},           {"MYCALL", Key::MYCALL},
    // Keys of the sibling host-mode terminal.
    {"KAMVERSION", Key::HOSTMODE},   {"HFPACLEN", Key::HOSTMODE},     {"VHFPACLEN", Key::HOSTMODE},
    {"STARTHOST", Key::HOSTMODE},    {"ENDHOST", Key::HOSTMODE},      {"HOSTECHO", Key::HOSTMODE},
    {"COM1DEVICE", Key::COM1DEVICE}, {"COM2DEVICE", Key::COM2DEVICE}, {"COM3DEVICE", Key::COM3DEVICE},
    {"COM4DEVICE", Key::COM4DEVICE}, {"SOUND", Key::SOUND},           {"FLOW", Key::FLOW},
    {"TNC", Key::TNC},               {"KISSPORT", Key::KISSPORT},
    {"CAPTURE", Key::CAPTURE},
    {"CAPWIDTH", Key::CAPWIDTH},     {"SCREEN", Key::SCREEN},         {"CHARSET", Key::CHARSET},
    {"YAPPDIR", Key::YAPPDIR},
};
// clang-format on

Key match_key(std::string_view keyword) {
  for (const KeyName& k : KEYS)
    if (starts_with_ignoring_case(keyword, k.name)) return k.key;
  return Key::NONE;
}

// A directory opens for reading on Linux but holds no lines: it counts as missing.
bool present(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error) && !std::filesystem::is_directory(path, error);
}

constexpr const char* SAMPLE_LINES[] = {
    "# Sample config file for Pelmor --- note that",
    "# only a few of the config options are shown",
    "# here....there are MANY more things you can",
    "# do from within this file!",
    "#",
    "# Please see the documentation for more info",
    "# about the format of this file.",
    "",
    "PORTSPEED: 9600",
    "COMMPORT: 1",
};

// Never replaces a file that exists but cannot be read.
bool write_sample() {
  File file = create_new_file(CONFIG_NAME);
  if (!file) return false;
  for (const char* line : SAMPLE_LINES) {
    std::fputs(line, file.get());
    std::fputs("\r\n", file.get());
  }
  bool ok = std::fflush(file.get()) == 0 && !std::ferror(file.get());
  return std::fclose(file.release()) == 0 && ok;
}

struct Reading {
  int16_t port = 0;   // pending COMMPORT, 0 when none
  int32_t speed = 0;  // pending PORTSPEED, 0 when none
  long long problems = 0;
  std::string notes;
};

std::string shown_line(std::string_view line);

void read_color(Settings& settings, std::string_view line, long long number, Reading& r) {
  std::string_view slot = setting_word(line, 1);
  std::string_view name = setting_word(line, 2);
  int value = color_value(name);
  if (value < 0) {
    say(r.notes, "Bad color name in line %lld....\n", number);
    // Which word, and what would have done, as the unreadable line is shown.
    std::string names;
    for (size_t i = 0; i < COLOR_NAMES.size(); ++i)
      names += std::string(COLOR_NAMES[i]) + (i + 2 < COLOR_NAMES.size() ? ", " : i + 1 < COLOR_NAMES.size() ? " or " : "");
    if (name.empty())
      say(r.notes, "No colour is named; the colours are %s.\n", names.c_str());
    else
      say(r.notes, "%s is not a colour; the colours are %s.\n", shown_line(name).c_str(), names.c_str());
    ++r.problems;
    return;
  }
  uint8_t Settings::*member = color_slot(slot);
  if (member == nullptr) {
    say(r.notes, "Error:  line %lld:  You have asked me to set\n", number);
    say(r.notes, "        a color to a system parameter that I don't\n");
    say(r.notes, "        know anything about....input ignored.\n");
    ++r.problems;
    return;
  }
  settings.*member = static_cast<uint8_t>(value);
}

void read_sound(Settings& settings, std::string_view line, long long number, Reading& r) {
  std::string_view value = setting_word(line, 1);
  std::string_view file = setting_word(line, 2);
  SoundOutput output;
  if (same_ignoring_case(value, "ALSA")) {
    output = SoundOutput::ALSA;
  } else if (same_ignoring_case(value, "BELL")) {
    output = SoundOutput::BELL;
  } else if (same_ignoring_case(value, "OFF")) {
    output = SoundOutput::OFF;
  } else if (same_ignoring_case(value, "WAV") && !file.empty()) {
    output = SoundOutput::WAV;
  } else {
    say(r.notes, "Error:  line %lld:  SOUND takes ALSA, BELL, OFF or WAV and a file name....input ignored.\n", number);
    ++r.problems;
    return;
  }
  settings.SOUND = output;
  settings.SOUNDFILE = output == SoundOutput::WAV ? file : std::string_view();
}

void read_flow(Settings& settings, std::string_view line, long long number, Reading& r) {
  std::string_view value = setting_word(line, 1);
  if (same_ignoring_case(value, "RTSCTS")) {
    settings.FLOW = FlowControl::RTSCTS;
  } else if (same_ignoring_case(value, "NONE")) {
    settings.FLOW = FlowControl::NONE;
  } else if (same_ignoring_case(value, "XONXOFF")) {
    settings.FLOW = FlowControl::XONXOFF;
  } else {
    say(r.notes, "Error:  line %lld:  FLOW takes RTSCTS, NONE or XONXOFF....input ignored.\n", number);
    ++r.problems;
  }
}

void read_tnc(Settings& settings, std::string_view line, long long number, Reading& r) {
  std::string_view value = setting_word(line, 1);
  if (same_ignoring_case(value, "COMMAND")) {
    settings.TNC = TncMode::COMMAND;
  } else if (same_ignoring_case(value, "KISS")) {
    settings.TNC = TncMode::KISS;
  } else {
    say(r.notes, "Error:  line %lld:  TNC takes COMMAND or KISS....input ignored.\n", number);
    ++r.problems;
  }
}

// One of a setting's words; anything else is reported and the setting stays.
template <typename T, size_t N>
void read_choice(T& setting, const std::pair<std::string_view, T> (&choices)[N], const char* name,
                 const char* words, std::string_view line, long long number, Reading& r) {
  std::string_view value = setting_word(line, 1);
  for (const auto& [word, choice] : choices)
    if (same_ignoring_case(value, word)) {
      setting = choice;
      return;
    }
  say(r.notes, "Error:  line %lld:  %s takes %s....input ignored.\n", number, name, words);
  ++r.problems;
}

constexpr std::pair<std::string_view, ScreenMode> SCREEN_MODES[] = {{"FILL", ScreenMode::FILL},
                                                                    {"DESIGN", ScreenMode::DESIGN}};
constexpr std::pair<std::string_view, Charset> CHARSETS[] = {
    {"CP437", Charset::CP437}, {"UTF8", Charset::UTF8}, {"UTF-8", Charset::UTF8}, {"LATIN1", Charset::LATIN1}};

// A port nibble: anything else is reported and the setting stays.
void read_kiss_port(Settings& settings, std::string_view line, long long number, Reading& r) {
  int64_t value;
  if (scan_number(line, -1000, 1000, value) && value >= 0 && value <= 15) {
    settings.KISSPORT = static_cast<int16_t>(value);
    return;
  }
  say(r.notes, "Error:  line %lld:  KISSPORT takes 0 to 15....input ignored.\n", number);
  ++r.problems;
}

// A number for a member of range [lo, hi], lo the member's least value unless
// `least` is given (a count means nothing below 0). One outside it is reported,
// then stored as ever: saturated at 16 bits, and for the 8-bit members their low
// byte, unless `limited`: then saturated at [lo, hi], as a column must be;
// below `least` it is taken as `least`.
template <typename T>
void read_number(std::string_view line, long long number, std::string_view key, T& member, Reading& r,
                 int64_t least = std::numeric_limits<T>::min(), bool limited = false) {
  constexpr int64_t WIDE = std::numeric_limits<int64_t>::max();
  int64_t value;
  std::string_view written;
  if (!scan_number(line, -WIDE, WIDE, value, &written)) return;
  const int64_t lo = least, hi = std::numeric_limits<T>::max();
  // Only a floor above the member's own least value lifts what is stored;
  // the 8-bit members keep taking their low byte.
  const int64_t floor = least > std::numeric_limits<T>::min() ? least : INT16_MIN;
  const int64_t n16 = std::clamp<int64_t>(value, floor, INT16_MAX);
  member = static_cast<T>(sizeof(T) == 1 ? static_cast<uint8_t>(n16) : n16);
  if (limited) member = static_cast<T>(std::clamp<int64_t>(value, lo, hi));
  if (value >= lo && value <= hi) return;
  say(r.notes, "NOTE:  line %lld:  %.*s takes %lld to %lld....%.*s is taken as %lld.\n", number,
      static_cast<int>(key.size()), key.data(), static_cast<long long>(lo), static_cast<long long>(hi),
      static_cast<int>(std::min<size_t>(written.size(), 24)), written.data(), static_cast<long long>(member));
  ++r.problems;
}

// A text for a member of N bytes; a longer one is reported, then cut.
template <size_t N>
void read_text(std::string_view line, long long number, std::string_view key, char (&member)[N], Reading& r) {
  std::string_view value = setting_word(line, 1);
  put_text(member, value);
  if (value.size() < N) return;
  say(r.notes, "NOTE:  line %lld:  %.*s takes at most %zu characters....cut to %s.\n", number,
      static_cast<int>(key.size()), key.data(), N - 1, member);
  ++r.problems;
}

// What the line says, cut to the screen, for the operator to see what was not
// understood. Tabs become blanks, other control characters question marks.
std::string shown_line(std::string_view line) {
  std::string text(line.substr(0, SCREEN_COLS));
  for (char& c : text)
    if (c == '\t') c = ' ';
    else if (static_cast<unsigned char>(c) < 0x20) c = '?';
  return text;
}

void read_line(Settings& settings, std::string_view line, long long number, Reading& r) {
  Settings& s = settings;
  switch (match_key(setting_word(line, 0))) {
    case Key::MORSESPEED:
      read_number(line, number, "MORSESPEED", s.MORSESPEED, r);
      break;
    case Key::MORSETONE:
      read_number(line, number, "MORSETONE", s.MORSETONE, r);
      break;
    case Key::CAPBUFF:
      read_number(line, number, "CAPBUFF", s.CAPBUFF, r, 0);
      break;
    case Key::MARGINBELL:
      // A wrapped byte would ring at a column nobody asked for.
      read_number(line, number, "MARGINBELL", s.MARGINBELL, r, 0, true);
      break;
    case Key::NORMALECHO:
      read_number(line, number, "NORMALECHO", s.NORMALECHO, r);
      break;
    case Key::COMMPORT:
      scan_number(line, r.port);
      break;
    case Key::PORTSPEED:
      scan_number(line, r.speed);
      break;
    case Key::INITFILE:
      s.INITFILE = setting_word(line, 1);
      break;
    case Key::EXITFILE:
      s.EXITFILE = setting_word(line, 1);
      break;
    case Key::LOGFILE:
      s.LOGFILE = setting_word(line, 1);
      break;
    case Key::CAPTURE:
      s.CAPTURE = setting_word(line, 1);
      break;
    case Key::YAPPDIR:
      s.YAPPDIR = setting_word(line, 1);
      break;
    case Key::MYCALL:
      read_text(line, number, "MYCALL", s.MYCALL, r);
      break;
    case Key::COM1DEVICE:
      s.COMDEVICE[0] = setting_word(line, 1);
      break;
    case Key::COM2DEVICE:
      s.COMDEVICE[1] = setting_word(line, 1);
      break;
    case Key::COM3DEVICE:
      s.COMDEVICE[2] = setting_word(line, 1);
      break;
    case Key::COM4DEVICE:
      s.COMDEVICE[3] = setting_word(line, 1);
      break;
    case Key::AUTOLOGFILE:
      break;
    case Key::LOGGER: {
      std::string head;
      split_field(head, line, s.LOGGER, SPLIT_BLANKS);
      break;
    }
    case Key::ASKLOGGER: {
      std::string head, answer;
      split_field(head, line, answer, SPLIT_BLANKS);
      s.ASKLOGGER = starts_with_ignoring_case(answer, "YES") ? 1 : 0;
      break;
    }
    case Key::COLOR:
      read_color(settings, line, number, r);
      break;
    case Key::SOUND:
      read_sound(settings, line, number, r);
      break;
    case Key::FLOW:
      read_flow(settings, line, number, r);
      break;
    case Key::TNC:
      read_tnc(settings, line, number, r);
      break;
    case Key::KISSPORT:
      read_kiss_port(settings, line, number, r);
      break;
    case Key::CAPWIDTH: {
      int64_t value;
      std::string_view written;
      if (!scan_number(line, INT64_MIN, INT64_MAX, value, &written)) break;
      s.CAPWIDTH = static_cast<int16_t>(std::clamp<int64_t>(value, CAPWIDTH_LEAST, CAPWIDTH_MOST));
      if (value == s.CAPWIDTH) break;
      say(r.notes, "NOTE:  line %lld:  CAPWIDTH takes %d to %d....%.*s is taken as %d.\n", number, CAPWIDTH_LEAST,
          CAPWIDTH_MOST, static_cast<int>(std::min<size_t>(written.size(), 24)), written.data(), s.CAPWIDTH);
      ++r.problems;
      break;
    }
    case Key::SCREEN:
      read_choice(s.SCREEN, SCREEN_MODES, "SCREEN", "FILL or DESIGN", line, number, r);
      break;
    case Key::CHARSET:
      read_choice(s.CHARSET, CHARSETS, "CHARSET", "CP437, UTF8 or LATIN1", line, number, r);
      break;
    case Key::HOSTMODE:
      say(r.notes, "Line %lld:  Vandrel specific setup info ignored....\n", number);
      break;
    case Key::NONE:
      say(r.notes, "Error reading line number: %lld\n", number);
      r.notes += shown_line(line) + "\n";
      ++r.problems;
      break;
  }
}

}  // namespace

SettingsNotes SettingsReader::read_settings(FILE* file, std::string_view name) {
  Reading r;
  TextReader reader(file, SETTINGS_FILE_BYTES);
  char buffer[LINE_PIECE + 1];
  size_t length;
  long long number = 0;
  while (reader.read_piece(buffer, length)) {
    ++number;
    // Each piece a line of its own would apply the tail of a long comment as
    // a setting: a long line is one line, its first piece the one that counts.
    if (length == LINE_PIECE && buffer[length - 1] != '\n') reader.skip_rest_of_line();
    // A NUL ends the text as it would for any C string.
    std::string_view line(buffer, strnlen(buffer, length));
    line = line.substr(0, line.find_first_of("#\n\r"));
    if (line.find_first_not_of(' ') == std::string_view::npos) continue;
    read_line(settings, line, number, r);
  }
  if (reader.too_large()) {
    say(r.notes, "WARNING:  file %.*s is too large....only its first %zu kB are read.\n", static_cast<int>(name.size()),
        name.data(), SETTINGS_FILE_BYTES / 1024);
    ++r.problems;
  }

  if (r.port >= 1 && r.port <= 4) {
    settings.COMMPORT = r.port;
  } else if (r.port != 0) {
    say(r.notes, "WARNING:  This program only works with COM1 through COM4.\n");
    say(r.notes, "          Using default, COM1\n");
    ++r.problems;
  }
  // Only bounded above: a negative speed is passed on and the port open refuses it.
  if (r.speed > SERIAL_MAX_SPEED) {
    say(r.notes, "NOTE:  Pelmor only supports port speeds up to 115.2k\n");
    ++r.problems;
  } else if (r.speed != 0) {
    settings.PORTSPEED = r.speed;
  }
  return {std::move(r.notes), r.problems > 0};
}

ConfigFile choose_config_file(std::string_view given, const char* xdg_config_home, const char* home) {
  if (!given.empty()) return {std::string(given), false};
  ConfigFile local;
  if (present(local.path)) return local;
  std::string base;
  if (xdg_config_home && xdg_config_home[0] == '/')
    base = xdg_config_home;
  else if (home && home[0] != '\0')
    base = std::string(home) + "/.config";
  if (base.empty()) return local;
  std::string user = base + "/pelmor/" + CONFIG_NAME;
  if (present(user)) return {user, false};
  return local;
}

SettingsNotes SettingsReader::setdefaults() { return setdefaults(ConfigFile{}); }

namespace {
// The defaults' sentence, with what the command line puts in their place.
void say_defaults_used(std::string& notes, std::string_view run_device, long run_speed) {
  if (run_device.empty() && run_speed == 0) {
    say(notes, "Using default values:  COM1, 9600 bps\n");
    return;
  }
  const long speed = run_speed != 0 ? run_speed : 9600;
  if (run_device.empty())
    say(notes, "Using default values and the command line:  COM1, %ld bps\n", speed);
  else
    say(notes, "Using default values and the command line:  COM1 on %.*s, %ld bps\n", static_cast<int>(run_device.size()),
        run_device.data(), speed);
}
}  // namespace

SettingsNotes SettingsReader::setdefaults(const ConfigFile& config, std::string_view run_device, long run_speed) {
  Settings& s = settings;
  s.COMMPORT = 1;
  s.PORTSPEED = 9600;
  s.MARGINBELL = 0;
  put_text(s.MYCALL, "YOU");
  s.INITFILE.clear();
  s.EXITFILE.clear();
  s.LOGFILE.clear();
  s.CAPTURE.clear();
  s.YAPPDIR.clear();
  s.LOGGER.clear();
  s.SOURCE.clear();

  // A FIFO, a device or a directory is no settings file: it could hold the
  // start-up for ever.
  OpenError error;
  if (File file = open_regular_for_reading(config.path.c_str(), error)) {
    s.SOURCE = config.path;
    return read_settings(file.get(), config.path);
  }
  std::string notes;
  const bool missing = error.missing;
  if (missing)
    say(notes, "WARNING:  file %s not found!\n", config.path.c_str());
  else
    say(notes, "WARNING:  file %s cannot be read:  %s\n", config.path.c_str(), error.reason.c_str());
  say_defaults_used(notes, run_device, run_speed);
  if (!config.is_default || !missing) {
    // Another file was asked for, or something that is no readable file stands
    // in the way: no sample takes its place.
    say(notes, "\n");
    return {std::move(notes), true};
  }
  say(notes, "Creating config file for you as an example......\n\n");
  if (!write_sample()) say(notes, "WARNING:  could not create config file!\n\n");
  return {std::move(notes), true};
}

bool split_field(std::string& head, std::string_view text, std::string& tail, int separator) {
  head.clear();
  tail.clear();
  text = text.substr(0, text.find('\0'));
  if (text.empty()) return false;
  const bool blanks = separator == SPLIT_BLANKS;
  size_t at = blanks ? text.find_first_of(" \t") : text.find(static_cast<char>(separator));
  if (at == std::string_view::npos) {
    head = text;
    return false;
  }
  head = text.substr(0, at);
  size_t rest = at + 1;
  if (blanks)
    while (rest < text.size() && is_blank(text[rest])) ++rest;
  tail = text.substr(rest);
  return true;
}

bool split_field(char* head, size_t head_size, std::string_view text, char* tail, size_t tail_size,
                 int separator) {
  std::string whole_head, whole_tail;
  const bool found = split_field(whole_head, text, whole_tail, separator);
  put_text(head, head_size, whole_head);
  put_text(tail, tail_size, whole_tail);
  return found;
}
