// Program-wide flags of the session.
#pragma once

struct ProgramState {
  bool trace = false;        // -d: every start-up step is announced and paused
  bool window_mode = false;  // the window kit owns the screen
  char startup_error[81] = "";  // why the port could not be opened
};

extern ProgramState program;
