// The local typing window: line mode (a line edited, sent on Enter) and
// autobaud mode (every key sent at once).
#pragma once
#include <string>
#include <string_view>

class CommPort;
class LayoutWindows;
class ReceivePump;
class Sound;
struct Layout;
struct Platform;
struct Settings;
constexpr int TYPED_LINE_MAX = 78;

class TypingWindow {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  TypingWindow(Layout& layout, Platform& platform, Settings& settings, CommPort& comm,
               ReceivePump& pump, Sound& sound, LayoutWindows& windows)
      : layout(layout),
        platform(platform),
        settings(settings),
        comm(comm),
        pump(pump),
        sound(sound),
        windows(windows) {}
  // A key in line mode: edits the line and sends it on Enter; at 78 columns
  // any other key but Backspace sends the line and begins the next. reset starts
  // a fresh row. A key is a PC byte or a character beyond the PC set
  // (keys::character), typed where the TNC's character set has it.
  void line_mode_key(int key, bool reset);
  // A key in autobaud mode: sent at once and shown; reset starts a fresh row.
  void autobaud_key(int key, bool reset);
  // Both modes at column 0 of the typing window, the mark shown there.
  void start_typing();

 private:
  // The margin bell, at MARGINBELL columns.
  void margin_bell(int count);
  void put(std::string_view text);
  void left(int n);
  void fresh_row();
  void end_row();
  // The mark back over the last character, of so many columns.
  void backspace_mark(int columns);
  // The line goes out, shown and logged when it went, and a fresh row begins.
  void send_typed_line();
  // The window reads the TNC's character set, so a key shows as it goes out.
  void show_key(std::string_view text);

  Layout& layout;
  Platform& platform;
  Settings& settings;
  CommPort& comm;
  ReceivePump& pump;
  Sound& sound;
  LayoutWindows& windows;
  // The line being edited (as it goes out, in the TNC's character set), its
  // columns, and the autobaud column.
  std::string line_;
  int columns_ = 0;
  int autobaud_column_ = 0;
};
