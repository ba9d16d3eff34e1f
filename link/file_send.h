// Prepared files sent to the TNC line by line.
#pragma once
#include <string_view>

// Which file: the EXITFILE, the INITFILE, one asked for, or the one named.
enum CommandFileMode { EXIT_MODE = 0, STARTUP_MODE = 1, PROMPT_MODE = 2, NAMED_MODE = 3 };

constexpr char PASS_CHAR = 0x16;  // Ctrl-V: the TNC takes the next CR as text

// Sends the file of mode (name for NAMED_MODE) to the TNC, a line at a time.
// 1 when no file was opened, 0 when it was sent to its end.
int send_command_file(CommandFileMode mode, std::string_view name);
