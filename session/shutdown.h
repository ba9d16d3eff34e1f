// The orderly end: ALT-X's exit sequence, and the same order when the system
// asks the program to stop.
#pragma once

// Returns only when the user cancels.
void exit_program();
// True when the user cancels the exit.
bool confirm_exit();
void wait_transmit_drain();
void farewell_screen();
// SIGTERM or SIGHUP: terminal back, log closed, port closed, then the end.
[[noreturn]] void terminate_program();
