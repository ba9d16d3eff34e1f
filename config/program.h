// Program-wide flags of the session: how it was started, who owns the screen,
// and how typed keys go to the TNC. Kept low so that every room can read them.
#pragma once
#include <string>

struct ProgramState {
  bool trace = false;        // -d: every start-up step is announced and paused
  bool window_mode = false;  // the window kit owns the screen
  bool autobaud = false;     // ordinary keys go to autobaud_key instead of line_mode_key
  std::string startup_error;  // why the port could not be opened
};
