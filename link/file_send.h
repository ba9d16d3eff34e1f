// Prepared files sent to the TNC line by line: brag files for the station at
// the other end, command (macro) files for the TNC itself. Only the sending:
// what the operator sees of it is the caller's, told through a FileSendWatcher.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

class Waiter;

struct Platform;

class CommPort;

constexpr char PASS_CHAR = 0x16;  // Ctrl-V: the TNC takes the next CR as text

// How long the TNC may take nothing before ESC stops a file.
constexpr int64_t STALL_MS = 10000;

// Which rule makes a file's lines: command_file_line or brag_file_line.
enum class FileKind { COMMAND, BRAG };

// What the caller hears while a file goes out; passed with the call.
class FileSendWatcher {
 public:
  virtual ~FileSendWatcher() = default;
  // A line of the file is queued for the TNC.
  virtual void line_queued(std::string_view line) = 0;
  // true once the TNC has taken nothing for STALL_MS, so that ESC now stops
  // the file; false when it takes text again or ESC has stopped it.
  virtual void stalled(bool on) = 0;
};

// How a sending ended.
struct FileSendResult {
  bool stopped = false;   // given up before its end: ESC, or the port went
  int not_delivered = 0;  // of the lines queued, those that did not reach the device whole
  // Of those, the first ones may still: a network connection cannot call back what it holds.
  int in_doubt = 0;
  // All the lines that did not go out, those never queued too; not counted at
  // exit, which goes on at once.
  int not_sent = 0;
};

// A command file's piece (TextReader) as it goes to the TNC: false for a
// comment or an empty line, which send nothing; a trailing backslash becomes
// PASS_CHAR.
bool command_file_line(std::string_view piece, std::string& line);
// A brag file's piece without its line end; otherwise as written.
std::string brag_file_line(std::string_view piece);

class FileSender {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  FileSender(CommPort& comm, Platform& platform, Waiter& wait_loop)
      : comm(comm), platform(platform), wait_loop(wait_loop) {}
  // Sends the open file to the TNC a line at a time, each made by kind's rule.
  // Once the TNC has taken nothing for STALL_MS, ESC gives the rest up; at exit
  // (exit_mode) ESC gives it up at any time. What is still queued at a stop is
  // discarded. SIGTERM, SIGHUP or the end of the keyboard's input end the
  // program at once while it sends.
  FileSendResult send_file_lines(FILE* file, FileKind kind, bool exit_mode, FileSendWatcher& watcher);

 private:
  CommPort& comm;
  Platform& platform;
  Waiter& wait_loop;
};
