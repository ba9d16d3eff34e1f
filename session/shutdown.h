// The orderly end: ALT-X's exit sequence, and the same order when the system
// asks the program to stop.
#pragma once

// Returns only when the user cancels.
void exit_program();
// True when the user cancels the exit.
bool confirm_exit();
// Waits, with a progress bar, until the TNC has taken what is queued; ESC gives up.
void wait_transmit_drain();
// The boxed "Thank you for using Pelmor." on the console.
void farewell_screen();
// SIGTERM or SIGHUP: terminal back, log closed, port closed, then the end.
[[noreturn]] void terminate_program();
