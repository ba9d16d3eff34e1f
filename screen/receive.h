// Text from the TNC: shown and kept in the line store; connect detection.
// Also the echo of what the operator sent. The session log takes the same
// text beside this, from the receive pump.
#pragma once
#include <cstdint>
#include <string_view>

#include "kit/screen.h"

class LayoutWindows;
class Popups;
class Sound;
struct Layout;
struct Platform;
struct ReceiveState;
struct Settings;

constexpr int RECEIVE_LINE_CHARS = 80;

struct ReceiveState {
  int column = 0;    // characters since the last CR, counting stops at 80
  bool bell = false; // a BEL arrived since the last CR
  char line[RECEIVE_LINE_CHARS + 1] = "";
  int length = 0;    // of line, which takes no BEL
};

// Appends c to the NUL-terminated s of the given capacity (bytes, terminator included).
void append_char(char* s, size_t capacity, char c);

class ReceivePath {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  ReceivePath(bool& echo_on, Layout& layout, Platform& platform, ReceiveState& receive_state, Settings& settings,
              Popups& popups, Sound& sound, LayoutWindows& windows)
      : echo_on(echo_on),
        layout(layout),
        platform(platform),
        receive_state(receive_state),
        settings(settings),
        popups(popups),
        sound(sound),
        windows(windows) {}
  // One received entry (byte and status) from the TNC: shown, kept, BEL and connect noted.
  void receive_char(int c);
  // Received bytes in order, as receive_char one by one would take them; runs
  // of plain text are drawn and stored as one piece each. Without
  // alerts (the program is ending) a BEL rings nothing and a connect pops up nothing;
  // with bell_glyph (not our own link's words) a BEL is shown as its glyph.
  void receive_text(std::string_view bytes, bool alerts = true, bool bell_glyph = false);
  // A character of the TNC into output window n and its line store.
  void show_tnc_char(int n, uint8_t c);
  // As show_tnc_char for each byte of text, which holds no CR, LF or BEL.
  void show_tnc_text(int n, std::string_view text);
  // A line the operator sent: echoed in the current window when echo is on.
  void show_local_text(std::string_view text);
  // c into the line store of output window n; CR ends the line, a full line wraps.
  void store_char(int n, uint8_t c);
  // As store_char for each byte of text, which holds no CR or LF.
  void store_text(int n, std::string_view text);
  // Shows the incoming-connect pop-up when line reads "*** CONNECTED to CALL".
  void check_connect(const char* line);
  // The incoming-connect pop-up with the caller, while the alert sounds; with
  // a window (1-9), the key that shows it.
  void connect_popup(std::string_view call, int window = 0);

 private:
  // How much of bytes has scrolled out of window w once all of them are in;
  // 0 when a BEL comes in that part or is pending (it may pop up over the window).
  size_t unseen_part(std::string_view bytes, WindowId w, bool bell_pending) const;
  void hold_screen(WindowId w);  // from now on only the window's column is followed
  // The received line's state of output window n.
  ReceiveState& line_state(int n) { return n <= 0 || n >= STREAM_WINDOWS + 1 ? receive_state : stream_lines_[n - 1]; }
  // A link message's line in output window n: a stream's window learns its
  // station and whether its link stands; a caller is announced.
  void link_line(int n, const char* line, bool bell);

  static constexpr int STREAM_WINDOWS = 9;
  ReceiveState stream_lines_[STREAM_WINDOWS];  // window 0's is the session's
  bool announced_ = false;  // a stream's window announced a caller just now

  bool held_ = false;  // text goes to the store, not the window
  int held_col_ = 0;  // the window's column meanwhile
  bool& echo_on;
  Layout& layout;
  Platform& platform;
  ReceiveState& receive_state;
  Settings& settings;
  Popups& popups;
  Sound& sound;
  LayoutWindows& windows;
};
