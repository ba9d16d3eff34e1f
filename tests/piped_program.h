// A program in the background that a test or the benchmark talks to through
// pipes: lines to its stdin, its stdout and stderr read apart with timeouts.
// It runs in a process group of its own, which ends with this object (and
// with the thread that started it, should the test die first).
#pragma once
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

// Whether a process of group pgid still runs (ended ones not yet reaped do not count).
bool process_group_runs(pid_t pgid);
// Waits until none does; false after timeout_ms.
bool wait_group_gone(pid_t pgid, int timeout_ms);

class PipedProgram {
 public:
  // Starts argv; extra environment entries as ExecArgs takes them.
  explicit PipedProgram(std::vector<std::string> argv, const std::vector<std::string>& env = {});
  ~PipedProgram();  // stop()
  PipedProgram(const PipedProgram&) = delete;
  PipedProgram& operator=(const PipedProgram&) = delete;

  // Whether the fork and the pipes worked; the reason when not.
  bool started(std::string* reason) const;
  pid_t pid() const { return pid_; }

  // All of bytes to its stdin; false when it is gone.
  bool send(std::string_view bytes);
  // Its stdin closed: the end of its input.
  void close_input();

  // Reads until text has come on stdout (or stderr) since the start; false at
  // the deadline or when both have closed without it.
  bool wait_for_output(std::string_view text, int timeout_ms);
  bool wait_for_error(std::string_view text, int timeout_ms);
  // Takes in what has come so far, without waiting.
  void poll_output() { pump(0); }
  const std::string& output() const { return out_text_; }
  const std::string& error() const { return err_text_; }

  // Its exit code, -signal, or STILL_RUNNING after timeout_ms.
  static constexpr int STILL_RUNNING = -1000;
  int wait_exit(int timeout_ms);
  // SIGTERM to its group, then SIGKILL to what is left; reaped, and waited
  // for until nothing of its group runs.
  void stop();

 private:
  // Reads what is waiting, waiting up to timeout_ms for the first bytes.
  void pump(int timeout_ms);
  bool wait_for(const std::string& text_so_far, std::string_view text, int timeout_ms);

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  std::string out_text_, err_text_;
  std::string failure_;
  int status_ = 0;
  bool exited_ = false;
};
