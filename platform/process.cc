#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "platform/real_clock.h"
#include "platform/signals.h"

extern char** environ;

namespace {

// Null-terminated pointer arrays over strings that outlive them.
std::vector<char*> pointers(const std::vector<std::string>& texts) {
  std::vector<char*> p;
  p.reserve(texts.size() + 1);
  for (const std::string& t : texts) p.push_back(const_cast<char*>(t.c_str()));
  p.push_back(nullptr);
  return p;
}

bool executable_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The terminal to hand over: standard input, when it is our controlling
// terminal and our group has it in the foreground.
int foreground_terminal() {
  if (!isatty(STDIN_FILENO)) return -1;
  pid_t fg = tcgetpgrp(STDIN_FILENO);
  return fg >= 0 && fg == getpgrp() ? STDIN_FILENO : -1;
}

// From a background group, giving the terminal away or taking it back raises
// SIGTTOU; blocked, the call goes through.
void give_terminal(int tty, pid_t group) {
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  pthread_sigmask(SIG_BLOCK, &ttou, &old);
  while (tcsetpgrp(tty, group) != 0 && errno == EINTR) {
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// Between fork and exec only async-signal-safe calls: everything the child
// needs has been prepared by the parent.
[[noreturn]] void become_child(const char* path, char* const* argv, char* const* envp, int tty,
                               const sigset_t& mask, int report_fd) {
  setpgid(0, 0);
  if (tty >= 0) tcsetpgrp(tty, getpid());  // every signal is still blocked here
  // The serial port, the logs, the sound device are none of the child's business.
  if (report_fd > 3) close_range(3, static_cast<unsigned>(report_fd) - 1, 0);
  close_range(static_cast<unsigned>(report_fd) + 1, ~0U, 0);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  execve(path, argv, envp);
  int error = errno;
  [[maybe_unused]] ssize_t n = write(report_fd, &error, sizeof error);
  _exit(127);
}

// The child's start: an errno from the child when exec failed, 0 when it ran.
int exec_result(int fd) {
  int error = 0;
  ssize_t n;
  while ((n = read(fd, &error, sizeof error)) < 0 && errno == EINTR) {
  }
  return n == sizeof error ? error : 0;
}

// How often a wait for the child looks for a stop, which no descriptor shows;
// and how often it looks for the end where the system has no process descriptor.
constexpr int STOP_CHECK_MS = 250;
constexpr int END_CHECK_MS = 50;

// Until the child has ended; its end as a shell gives it: its exit code, or
// 128 + the signal. A request to end this program meanwhile goes on to the
// child's group, and after the grace the group is killed: a child that ignores
// it must not keep the TNC held off and the program from ending.
int wait_for(pid_t pid, int tty, ChildWatch* watch) {
  int result = 0;
  // Readable once the child has ended (Linux 5.3 on).
  const int child_end = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  int64_t kill_at = -1;  // once the request has gone on
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG | WUNTRACED);
    if (r < 0 && errno != EINTR) break;
    if (r == pid && WIFSTOPPED(status)) {
      if (tty >= 0) give_terminal(tty, pid);
      kill(-pid, SIGCONT);
      continue;
    }
    if (r == pid && WIFEXITED(status)) {
      result = WEXITSTATUS(status);
      break;
    }
    if (r == pid && WIFSIGNALED(status)) {
      result = 128 + WTERMSIG(status);
      break;
    }
    // Emptied before the flags are read: a signal after this leaves its byte.
    clear_signal_wake();
    int timeout = child_end >= 0 ? STOP_CHECK_MS : END_CHECK_MS;
    if (termination_requested()) {
      const int64_t now = monotonic_ms();
      if (kill_at < 0) {
        kill(-pid, termination_signal());
        kill_at = now + CHILD_GRACE_MS;
      }
      if (kill_at != std::numeric_limits<int64_t>::max() && now >= kill_at) {
        kill(-pid, SIGKILL);
        kill_at = std::numeric_limits<int64_t>::max();
      } else if (kill_at != std::numeric_limits<int64_t>::max()) {
        timeout = static_cast<int>(std::min<int64_t>(timeout, kill_at - now));
      }
    }
    int watch_fd = -1;
    if (watch) {
      watch->serve();
      if (const int due = watch->due_ms(); due >= 0) timeout = std::min(timeout, due);
      watch_fd = watch->wake_fd();
    }
    pollfd fds[3] = {{signal_fd(), POLLIN, 0}, {child_end, POLLIN, 0}, {watch_fd, POLLIN, 0}};
    poll(fds, watch_fd >= 0 ? 3 : 2, timeout);
  }
  if (child_end >= 0) close(child_end);
  return result;
}

}  // namespace

std::vector<std::string> current_environment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
  return env;
}

std::string find_program(std::string_view name, std::string_view path) {
  if (name.empty()) return {};
  if (name.find('/') != std::string_view::npos) return std::string(name);
  while (true) {
    size_t colon = path.find(':');
    std::string_view dir = path.substr(0, colon);
    std::string candidate = (dir.empty() ? std::string(".") : std::string(dir)) + "/" + std::string(name);
    if (executable_file(candidate)) return candidate;
    if (colon == std::string_view::npos) return {};
    path.remove_prefix(colon + 1);
  }
}

int run_child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
              std::string& reason, int* exit_status, ChildWatch* watch) {
  reason.clear();
  if (exit_status) *exit_status = 0;
  if (argv.empty() || argv[0].empty()) {
    reason = strerror(ENOENT);
    return -1;
  }
  const char* search = getenv("PATH");
  std::string path = find_program(argv[0], search ? search : "/usr/local/bin:/usr/bin:/bin");
  if (path.empty()) {
    reason = strerror(ENOENT);
    return -1;
  }
  std::vector<char*> args = pointers(argv);
  std::vector<char*> envp = pointers(env);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    reason = strerror(errno);
    return -1;
  }
  int tty = foreground_terminal();

  // No handler of ours may run in the child before exec resets them all.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    become_child(path.c_str(), args.data(), envp.data(), tty, old, report[1]);
  }
  int fork_error = errno;
  if (pid > 0) {
    // Also here, so that the terminal is the child's whichever runs first.
    setpgid(pid, pid);
    if (tty >= 0) give_terminal(tty, pid);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    reason = strerror(fork_error);
    return -1;
  }
  int exec_error = exec_result(report[0]);
  close(report[0]);
  int status = wait_for(pid, tty, watch);
  if (exit_status) *exit_status = status;
  if (tty >= 0) give_terminal(tty, getpgrp());
  if (exec_error != 0) {
    reason = strerror(exec_error);
    return -1;
  }
  return 0;
}
