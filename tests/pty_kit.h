// What the test-side programs share (the end-to-end harness, the serial pair,
// the TNC simulator, the benchmark): the monotonic clock, raw pty modes, and a
// program started in a pseudo-terminal of its own. No test framework here.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// CLOCK_MONOTONIC in milliseconds, and in seconds with its full resolution.
int64_t mono_ms();
double mono_s();
// Milliseconds from now until deadline (a mono_ms time), 0 once it has passed.
int remaining_ms(int64_t deadline);

// Raw modes on a tty (cfmakeraw); nothing when fd is no tty.
void make_raw(int fd);

// argv and envp for exec, built before fork so the child only calls exec.
// extra entries are "NAME=value" (added or replacing) or "NAME" (removed); a
// terminal program gets TERM=xterm-256color and no LINES or COLUMNS.
struct ExecArgs {
  ExecArgs(std::vector<std::string> args, const std::vector<std::string>& extra, bool terminal);
  // In the child: enters cwd (when not empty) and runs the program; exit 127
  // with a message when either fails.
  [[noreturn]] void exec(const std::string& cwd);

  std::vector<std::string> args, env;
  std::vector<char*> argv, envp;
};

// The program of args in a new pseudo-terminal of rows x cols, in cwd; the
// test's other descriptors are closed in it. Its pid, the master (non-blocking,
// close-on-exec) in *master; -1 with errno set when the fork failed.
pid_t start_in_pty(ExecArgs& args, const std::string& cwd, int rows, int cols, int* master);

// A TCP port of 127.0.0.1 that nobody listens on now.
int free_tcp_port();
