// The start-up order, from the version advisory to the main loop.
#pragma once

void version_advisory();
void parse_options(int argc, char** argv);
// Sends 0x03 to the TNC when SIGINT arrives, and repaints the screen.
void break_handler();
[[noreturn]] void run_startup(int argc, char** argv);
