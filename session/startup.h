// The start-up order, from the version advisory to the main loop.
#pragma once

// The long options, before anything else runs: --help, --version, --adif.
// The exit code when one of them ends the program, -1 to go on.
int long_options(int argc, char** argv);
void version_advisory();
void parse_options(int argc, char** argv);
// Sends 0x03 to the TNC when SIGINT arrives, and repaints the screen.
void break_handler();
// The farewell screen, then why the port did not open, on the console.
void report_open_failure();
// Returns once CTS is high; ESC closes the port and ends with code 1.
void wait_for_cts();
const char* fifo_message();
[[noreturn]] void run_startup(int argc, char** argv);
