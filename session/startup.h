// The start-up order, from the version advisory to the main loop.
#pragma once

// The long options, before anything else runs: --help, --version, --adif and
// --list end the program, --speed, --config and the device are kept in
// command_line for the start-up. The exit code when the program is to end
// (2 for a bad command line), -1 to go on.
int long_options(int argc, char** argv);
// The old-version notice, unless ignore.ver exists or the clock is early.
void version_advisory();
// The command line's -d turns trace mode on.
void parse_options();
// Sends 0x03 to the TNC when SIGINT arrives, and repaints the screen.
void break_handler();
// The farewell screen, then why the port did not open, on the console.
void report_open_failure();
// Returns once CTS is high; ESC closes the port and ends with code 1.
void wait_for_cts();
// Whether the UART's FIFO is on, as the start-up says it; empty without a UART.
const char* fifo_message();
class SessionWaitRoutines;
// Everything from the advisory to the main loop, in its order, switching on
// what the waits serve as it gets there; never returns.
[[noreturn]] void run_startup(SessionWaitRoutines& waits);
