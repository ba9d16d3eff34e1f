// The local typing window: line mode (a line edited, sent on Enter) and
// autobaud mode (every key sent at once).
#pragma once
#include <string>

class CommPort;
class LayoutWindows;
class ReceivePump;
class Sound;
struct Layout;
struct Platform;
struct Settings;
struct TypingState;

constexpr int TYPED_LINE_MAX = 78;

// The typing window's own state: the line being edited (as it goes out, in
// the TNC's character set), its columns, and the autobaud column.
struct TypingState {
  std::string line;
  int columns = 0;
  int autobaud_column = 0;
};

class TypingWindow {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  TypingWindow(Layout& layout, Platform& platform, Settings& settings, TypingState& typing, CommPort& comm,
               ReceivePump& pump, Sound& sound, LayoutWindows& windows)
      : layout(layout),
        platform(platform),
        settings(settings),
        typing(typing),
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
  Layout& layout;
  Platform& platform;
  Settings& settings;
  TypingState& typing;
  CommPort& comm;
  ReceivePump& pump;
  Sound& sound;
  LayoutWindows& windows;
};
