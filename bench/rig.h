// The benchmark's rig: a pty pair as the serial line, each program in an
// 80 x 25 pty whose output one libvterm terminal interprets, and what /proc
// and strace tell about a process.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/pty_kit.h"

struct VTerm;
struct VTermScreen;

namespace bench {

// The serial line: the TNC's end (master) held here, the slave's path given to
// the program. The slave is set raw before the program opens it.
class SerialLine {
 public:
  // A new pty pair, the slave raw and closed again, the master non-blocking.
  SerialLine();
  ~SerialLine();
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;

  // The TNC's end.
  int fd() const { return master_; }
  // The path the program opens.
  const std::string& device() const { return device_; }
  // The program holds the slave open: no hang-up on the master.
  bool peer_open() const;
  // What the program sent to the TNC: appended to `into` when given, else thrown away.
  size_t drain(std::string* into = nullptr);

 private:
  int master_ = -1;
  std::string device_;
};

// A program in its own 80 x 25 terminal, read into libvterm.
class Terminal {
 public:
  // argv started in cwd (the bench's own when empty) in a new 80 x 25 pty.
  Terminal(const std::vector<std::string>& argv, const std::string& cwd);
  // Ends the program: SIGTERM, a second for it to go, then SIGKILL.
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // The terminal's master, the program's pid, the bytes it has written to
  // the terminal so far, and whether its end of the pty has closed.
  int fd() const { return master_; }
  pid_t pid() const { return pid_; }
  uint64_t bytes() const { return bytes_; }
  bool ended() const { return eof_; }

  // Everything waiting now; true when something came.
  bool read_all();
  // Reads for ms milliseconds.
  void pump(int ms);
  // Reads until text is on the screen; false after timeout_ms or at the end.
  bool wait_for(std::string_view text, int timeout_ms);
  // Writes as much of s as the pty takes now; the count taken.
  size_t send_some(std::string_view s);
  // Writes all of s, reading the terminal while the pty is full.
  void send(std::string_view s);

  // Row r of the screen as ASCII ('?' for anything else).
  std::string row(int r) const;
  // Whether text is on some row of the screen.
  bool shows(std::string_view text) const;
  // The whole screen, for a failure message.
  std::string dump() const;

 private:
  static void answer(const char* s, size_t len, void* self);

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  pid_t pid_ = -1;
  int master_ = -1;
  bool eof_ = false;
  uint64_t bytes_ = 0;
};

// CPU seconds of a process, all its threads.
double cpu_seconds(pid_t pid);
// A field of /proc/<pid>/status in kB (VmHWM, VmRSS), -1 when absent.
long status_kb(pid_t pid, std::string_view name);

// System calls of a process and all its threads over a span, from strace -c.
struct SyscallCount {
  bool ok = false;
  std::string failure;
  double seconds = 0;
  long calls = 0;
  long errors = 0;
  std::string table;  // strace's own summary
};
// Attaches strace to pid for `seconds`, meanwhile calling pump(10) on the
// terminal so that the program is never held by its output.
SyscallCount count_syscalls(pid_t pid, double seconds, Terminal& term);

// Whether program is found on PATH, or, given as a path, is there to run.
bool on_path(const std::string& program);
// The processor, its count and the kernel, for the report's first line.
std::string machine();

}  // namespace bench
