// Prepared files sent to the TNC line by line: brag files for the station at
// the other end, command (macro) files for the TNC itself.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

enum CommandFileMode { EXIT_MODE = 0, STARTUP_MODE = 1, PROMPT_MODE = 2, NAMED_MODE = 3 };
enum BragFileMode { BRAG_PROMPT = 0, BRAG_NAMED = 1 };

constexpr char PASS_CHAR = 0x16;  // Ctrl-V: the TNC takes the next CR as text

// How long the TNC may take nothing before ESC stops a file.
constexpr int64_t STALL_MS = 10000;

// 1 when no file was opened, 0 when it was sent to its end (or stopped with ESC
// after the TNC took nothing for STALL_MS).
int send_command_file(int mode, std::string_view name);
// Sends a brag file, each line also shown and logged as the operator's text;
// the name is used in BRAG_NAMED mode only.
void send_brag_file(int mode, std::string_view name);

// A command file's piece (TextReader) as it goes to the TNC: false for a
// comment or an empty line, which send nothing; a trailing backslash becomes
// PASS_CHAR.
bool command_line(std::string_view piece, std::string& line);
// A brag file's piece without its line end; otherwise as written.
std::string brag_line(std::string_view piece);
