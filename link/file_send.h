// Prepared files sent to the TNC line by line.
#pragma once
#include <string>
#include <string_view>

#include "config/text_file.h"

// Which file: the EXITFILE, the INITFILE, one asked for, or the one named.
enum CommandFileMode { EXIT_MODE = 0, STARTUP_MODE = 1, PROMPT_MODE = 2, NAMED_MODE = 3 };

constexpr char PASS_CHAR = 0x16;  // Ctrl-V: the TNC takes the next CR as text

// Results of send_command_file besides 0 (sent to its end) and 1 (no file).
constexpr int FILE_STOPPED = 2;  // ESC during the exit file: the exit goes on at once

// Sends the file of mode (name for NAMED_MODE) to the TNC, a line at a time.
// 1 when no file was opened (a file that is not a regular file counts as one
// that cannot be), 0 when it was sent to its end, FILE_STOPPED. SIGTERM, SIGHUP
// or the end of the keyboard's input end the program at once while it sends.
int send_command_file(CommandFileMode mode, std::string_view name);
// The next line of a command file as it goes to the TNC: comments and empty
// lines skipped, a trailing backslash turned into the pass character. False at
// the end of the file.
bool next_command_line(TextReader& reader, std::string& line);
