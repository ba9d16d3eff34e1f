// Prepared files sent to the TNC line by line: brag files for the station at
// the other end, command (macro) files for the TNC itself.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Which file: the EXITFILE, the INITFILE, one asked for, or the one named.
enum CommandFileMode { EXIT_MODE = 0, STARTUP_MODE = 1, PROMPT_MODE = 2, NAMED_MODE = 3 };

constexpr char PASS_CHAR = 0x16;  // Ctrl-V: the TNC takes the next CR as text

// How long the TNC may take nothing before ESC stops a file.
constexpr int64_t STALL_MS = 10000;
// Results of send_command_file besides 0 (sent to its end) and 1 (no file).
constexpr int FILE_STOPPED = 2;  // ESC during the exit file: the exit goes on at once

// Sends the file of mode (name for NAMED_MODE) to the TNC, a line at a time.
// 1 when no file was opened (a file that is not a regular file counts as one
// that cannot be), 0 when it was sent to its end (or stopped with ESC after the
// TNC took nothing for STALL_MS), FILE_STOPPED. SIGTERM, SIGHUP or the end of
// the keyboard's input end the program at once while it sends.
int send_command_file(CommandFileMode mode, std::string_view name);
// Which brag file: one asked for, or the one named.
enum BragFileMode { BRAG_PROMPT = 0, BRAG_NAMED = 1 };

// What becomes of a brag file's lines, told by the sender to the program above.
class LocalTextSink {
 public:
  virtual ~LocalTextSink() = default;
  // A line queued for the TNC: the operator's text.
  virtual void sent_line(std::string_view line) = 0;
  // After a stop: how many of the lines told to sent_line never went out.
  virtual void lines_not_sent(int lines) = 0;
};

// Sends a brag file (a regular file only), each line also handed to sink as
// the operator's text; the name is used in BRAG_NAMED mode only.
void send_brag_file(BragFileMode mode, std::string_view name, LocalTextSink& sink);

// A command file's piece (TextReader) as it goes to the TNC: false for a
// comment or an empty line, which send nothing; a trailing backslash becomes
// PASS_CHAR.
bool command_file_line(std::string_view piece, std::string& line);
// A brag file's piece without its line end; otherwise as written.
std::string brag_file_line(std::string_view piece);
