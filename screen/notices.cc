#include "screen/notices.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "config/program.h"
#include "config/settings.h"
#include "kit/platform.h"
#include "platform/os.h"
#include "screen/layout.h"
#include "screen/popup.h"
#include "wait/wait.h"

Rect notice_rect(int text_width, int top, int inside_rows) {
  int h = (text_width + 1) / 2 * 2 / 2;
  return {38 - h, top, 42 + h, top + inside_rows + 1};
}

namespace {
OwnedWindow centred_notice(Popups& popups, int width, int top, int inside_rows) {
  return popups.open_popup(notice_rect(width, top, inside_rows));
}

// Block letters of the name, 71 columns each row.
constexpr const char* BANNER[7] = {
    "\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB    \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB  \xDB\xDB          \xDB\xDB      \xDB\xDB    \xDB\xDB\xDB\xDB\xDB\xDB    \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB   ",
    "\xDB\xDB      \xDB\xDB  \xDB\xDB          \xDB\xDB          \xDB\xDB\xDB\xDB  \xDB\xDB\xDB\xDB  \xDB\xDB      \xDB\xDB  \xDB\xDB      \xDB\xDB ",
    "\xDB\xDB      \xDB\xDB  \xDB\xDB          \xDB\xDB          \xDB\xDB  \xDB\xDB  \xDB\xDB  \xDB\xDB      \xDB\xDB  \xDB\xDB      \xDB\xDB ",
    "\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB    \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB    \xDB\xDB          \xDB\xDB  \xDB\xDB  \xDB\xDB  \xDB\xDB      \xDB\xDB  \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB   ",
    "\xDB\xDB          \xDB\xDB          \xDB\xDB          \xDB\xDB      \xDB\xDB  \xDB\xDB      \xDB\xDB  \xDB\xDB  \xDB\xDB     ",
    "\xDB\xDB          \xDB\xDB          \xDB\xDB          \xDB\xDB      \xDB\xDB  \xDB\xDB      \xDB\xDB  \xDB\xDB    \xDB\xDB   ",
    "\xDB\xDB          \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB  \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB  \xDB\xDB      \xDB\xDB    \xDB\xDB\xDB\xDB\xDB\xDB    \xDB\xDB      \xDB\xDB ",
};

std::string padded(std::string_view text, size_t width) {
  std::string s(text.substr(0, width));
  s.resize(width, ' ');
  return s;
}

struct HelpRow {
  const char* key;
  const char* text;
};
constexpr HelpRow HELP_ROWS[16] = {
    {"ALT-A", "Setup to AUTOBAUD TNC (chars sent to TNC IMMEDIATELY)"},
    {"ALT-B", "Send 'brag' file"},
    {"ALT-C", "Clear screen"},
    {"ALT-E", "Toggle local echo"},
    {"ALT-F", "Send macro (command) file to TNC"},
    {"ALT-G", "Log QSO to file"},
    {"ALT-I", "Program information for Pelmor"},
    {"ALT-K", "Change function key definitions"},
    {"ALT-L", "Toggle logging to file"},
    {"ALT-M", "Show free memory available to Pelmor"},
    {"ALT-P", "Change communications port setup"},
    {"ALT-R", "Run external command or shell"},  // through the shell: there is no DOS
    {"ALT-X", "End program"},
    {"ALT-Y", "Set time on TNC"},
    {"F1", "This help screen"},
    {"UP-ARROW", "Scrollback"},
};

constexpr const char* INFO_ROWS[22] = {
    "",
    "Pelmor Version 1.0",
    "",
    "A terminal for a packet-radio TNC on a serial port.",
    "",
    "Everything the TNC sends is shown in the upper twenty rows;",
    "what you type goes to the TNC when you press Enter.",
    "",
    "",  // where the settings come from: the two rows of settings_source_rows()
    "",
    "The function keys are read from pelmor.key in the current directory.",
    "The serial line runs at 8 data bits, no parity, one stop bit,",
    "",  // how the line is held off: flow_sentence()
    "",
    "",  // the port and its device: the two rows of port_rows()
    "",
    "",  // the TNC's mode: tnc_mode_sentence()
    "Press F1 in the terminal for the list of commands.",
    "",
    "",
    "",
    "Press any key to continue",
};

constexpr int SOURCE_ROW = 8;
constexpr int PORT_ROW = 14;
constexpr int TNC_ROW = 16;
constexpr size_t INFO_WIDTH = 76;

// A path too long for its row keeps its end, where the file's own name is.
std::string fit_path(std::string_view path) {
  if (path.size() <= INFO_WIDTH) return std::string(path);
  return "..." + std::string(path.substr(path.size() - (INFO_WIDTH - 3)));
}

// The file really read, named as it is found from here.
void settings_source_rows(Settings& settings, std::string rows[2]) {
  if (settings.SOURCE.empty()) {
    rows[0] = "No settings file could be read: the default settings are in use.";
    rows[1] = "";
    return;
  }
  std::error_code error;
  std::filesystem::path where = std::filesystem::absolute(settings.SOURCE, error);
  rows[0] = "The settings were read from";
  rows[1] = fit_path(error ? settings.SOURCE : where.lexically_normal().string()) + ".";
}

void port_rows(Settings& settings, std::string rows[2]) {
  const int port = settings.COMMPORT;
  if (port < 1 || port > 4) {
    rows[0] = rows[1] = "";
    return;
  }
  char text[64];
  // Raw TCP carries no line speed: PORTSPEED sets nothing there.
  if (settings.COMDEVICE[port - 1].starts_with("socket://"))
    snprintf(text, sizeof text, "COM%d, raw TCP with no speed to set, is", port);
  else
    snprintf(text, sizeof text, "COM%d at %ld bit/s is the device", port, static_cast<long>(settings.PORTSPEED));
  rows[0] = text;
  rows[1] = fit_path(settings.COMDEVICE[port - 1]) + ".";
}

constexpr int FLOW_ROW = 12;

const std::string& port_device(Settings& settings) {
  static const std::string none;
  int index = settings.COMMPORT - 1;
  return index >= 0 && index < 4 ? settings.COMDEVICE[index] : none;
}

// The information must not promise a flow control the line does not use.
const char* flow_sentence(Settings& settings) {
  // Raw TCP has no lines to hand-shake on; its window holds the far end off.
  if (port_device(settings).starts_with("socket://")) return "with the network connection's own flow control.";
  switch (settings.FLOW) {
    case FlowControl::NONE:
      return "without flow control.";
    case FlowControl::XONXOFF:
      return "with XON/XOFF software flow control.";
    case FlowControl::RTSCTS:
      break;
  }
  return "with RTS/CTS hardware flow control.";
}

const char* tnc_mode_sentence(Settings& settings) {
  return settings.TNC == TncMode::KISS ? "The TNC speaks KISS: Pelmor's own TNC runs over it (TNC KISS)."
                                       : "The TNC has a command interpreter of its own (TNC COMMAND).";
}

const std::string double_rule(78, '\xCD');
}  // namespace

OwnedWindow Notices::full_screen_window(const char* title) {
  OwnedWindow w =
      popups.open_on_top(define_window(platform.window_kit(), popups.place(FULL_SCREEN_RECT), Frame::DOUBLE,
                                       make_attr(settings.HELPFG, settings.HELPBG), DEFAULT_FRAME_ATTR, title));
  if (!w.ok()) windows.window_error_notice();
  return w;
}
void Notices::title_screen() {
  OwnedWindow window =
      popups.open_on_top(define_window(platform.window_kit(), popups.place(FULL_SCREEN_RECT), Frame::DOUBLE, 0x1E));
  if (!window.ok()) return;
  const WindowId w = window.id();
  const std::string blank(71, ' ');
  for (int row = 0; row <= 14; ++row) platform.window_kit().put_centered(w, row, blank);
  for (int row = 2; row <= 8; ++row) platform.window_kit().put_centered(w, row, BANNER[row - 2]);
  platform.window_kit().put_centered(w, 10, padded("                          (Version 1.00)", 71));
  platform.window_kit().set_attr(w, 0x1F);
  // The last row inside, which a terminal of 24 rows moves up by one.
  const int last_row = std::min(22, platform.window_kit().rows(w) - 1);
  platform.window_kit().put_centered(w, last_row, padded("                      Press any key to begin.....", 71));
  wait_loop.get_key();
}

void Notices::show_help() {
  OwnedWindow window = full_screen_window("< Pelmor --- Main Command Listing >");
  if (!window.ok()) return;
  const WindowId w = window.id();
  std::string blank(78, ' ');
  platform.window_kit().put_at(w, 0, 0, blank);
  for (int i = 0; i < 16; ++i) {
    std::string row = " " + padded(HELP_ROWS[i].key, 11) + HELP_ROWS[i].text;
    platform.window_kit().put_at(w, 0, i + 1, padded(row, 78));
  }
  platform.window_kit().put_at(w, 0, 17, blank);
  platform.window_kit().put_at(w, 0, 18, double_rule);
  platform.window_kit().put_centered(w, 19, "Press any key to exit HELP");
  platform.window_kit().put_at(w, 0, 20, double_rule);
  wait_loop.get_key();
}

void Notices::show_info() {
  OwnedWindow window = full_screen_window("< Pelmor --- Program Info >");
  if (!window.ok()) return;
  const WindowId w = window.id();
  std::string source[2], device[2];
  settings_source_rows(settings, source);
  port_rows(settings, device);
  for (int i = 0; i < 22; ++i) {
    std::string_view text = INFO_ROWS[i];
    if (i == FLOW_ROW) text = flow_sentence(settings);
    if (i == SOURCE_ROW || i == SOURCE_ROW + 1) text = source[i - SOURCE_ROW];
    if (i == PORT_ROW || i == PORT_ROW + 1) text = device[i - PORT_ROW];
    if (i == TNC_ROW) text = tnc_mode_sentence(settings);
    platform.window_kit().put_centered(w, i, text);
  }
  wait_loop.get_key();
}

void Notices::toggle_echo() {
  OwnedWindow w = popups.open_popup({25, 7, 45, 9});
  echo_on = !echo_on;
  if (w.ok()) platform.window_kit().put(w.id(), echo_on ? " local echo is ON" : " local echo is OFF");
  wait_loop.wait_ticks(20);
}

void Notices::show_free_memory() {
  char text[48];
  snprintf(text, sizeof text, "%llu bytes of free RAM", static_cast<unsigned long long>(free_memory_bytes()));
  OwnedWindow w = centred_notice(popups, static_cast<int>(std::string_view(text).size()), 3, 1);
  if (w.ok()) platform.window_kit().put_centered(w.id(), 0, text);
  wait_key();
}

int Notices::wait_key() {
  int key = wait_loop.get_key_idle();
  return key >= 0x100 ? 0 : key;
}

void Notices::press_any_key(std::string_view message) {
  constexpr std::string_view PROMPT = "press any key to continue....";
  if (!program.window_mode) {
    platform.console->print(message);
    platform.console->print("\n");
    platform.console->print("press any key to continue....\n");
    wait_loop.get_key();
    return;
  }
  int width = static_cast<int>(std::max(message.size(), PROMPT.size()));
  OwnedWindow w = centred_notice(popups, width, 3, 2);
  if (w.ok()) {
    platform.window_kit().put_centered(w.id(), 0, message);
    platform.window_kit().put_centered(w.id(), 1, PROMPT);
  }
  wait_loop.get_key();
}

void Notices::trace_pause(std::string_view message) {
  if (program.trace) press_any_key(message);
}

void Notices::draw_box(int top, int left, int bottom, int right) {
  Console& c = *platform.console;
  auto at = [&](int col, int row, const char* glyph) {
    c.goto_xy(col, row);
    c.print(glyph);
  };
  at(left, top, "\xC9");
  at(right, bottom, "\xBC");
  for (int i = 1; i <= right - left - 1; ++i) {
    at(left + i, top, "\xCD");
    at(right - i, bottom, "\xCD");
  }
  at(right, top, "\xBB");
  at(left, bottom, "\xC8");
  for (int j = 1; j <= bottom - top - 1; ++j) {
    at(right, top + j, "\xBA");
    at(left, bottom - j, "\xBA");
  }
}

void Notices::timed_notice(std::initializer_list<std::string_view> lines, int ticks) {
  if (!program.window_mode) {
    for (auto line : lines) {
      platform.console->print(line);
      platform.console->print("\n");
    }
    return;
  }
  size_t width = 0;
  for (auto line : lines) width = std::max(width, line.size());
  int rows = static_cast<int>(lines.size());
  OwnedWindow w = centred_notice(popups, static_cast<int>(std::min<size_t>(width, 74)), 7, rows);
  if (w.ok()) {
    int row = 0;
    for (auto line : lines) platform.window_kit().put_centered(w.id(), row++, line);
  }
  wait_loop.wait_ticks(ticks);
}
