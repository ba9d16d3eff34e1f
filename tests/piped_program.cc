#include "tests/piped_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "tests/pty_kit.h"

namespace {
constexpr int KILL_GRACE_MS = 3000;
}  // namespace

PipedProgram::PipedProgram(std::vector<std::string> argv, const std::vector<std::string>& env) {
  ExecArgs exec_args(std::move(argv), env, false);
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    failure_ = std::string("pipe: ") + std::strerror(errno);
    return;
  }
  pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    close_range(3, ~0U, 0);
    exec_args.exec("");
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  in_ = in[1];
  out_ = out[0];
  err_ = err[0];
  if (pid_ < 0) {
    failure_ = std::string("fork: ") + std::strerror(errno);
    exited_ = true;
    return;
  }
  setpgid(pid_, pid_);  // also here: the group must exist before a stop can signal it
  fcntl(out_, F_SETFL, fcntl(out_, F_GETFL) | O_NONBLOCK);
  fcntl(err_, F_SETFL, fcntl(err_, F_GETFL) | O_NONBLOCK);
}

PipedProgram::~PipedProgram() {
  stop();
  for (int fd : {in_, out_, err_})
    if (fd >= 0) close(fd);
}

bool PipedProgram::started(std::string* reason) const {
  if (failure_.empty()) return true;
  if (reason) *reason = failure_;
  return false;
}

bool PipedProgram::send(std::string_view bytes) {
  while (!bytes.empty() && in_ >= 0) {
    ssize_t n = write(in_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return bytes.empty();
}

void PipedProgram::close_input() {
  if (in_ >= 0) close(in_);
  in_ = -1;
}

void PipedProgram::pump(int timeout_ms) {
  pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
  if (out_ < 0 && err_ < 0) return;
  if (poll(fds, 2, timeout_ms) <= 0) return;
  for (auto [fd, text] : {std::pair{&out_, &out_text_}, std::pair{&err_, &err_text_}}) {
    char buffer[4096];
    for (;;) {
      if (*fd < 0) break;
      ssize_t n = read(*fd, buffer, sizeof buffer);
      if (n > 0) {
        text->append(buffer, static_cast<size_t>(n));
        continue;
      }
      if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        close(*fd);
        *fd = -1;
      }
      break;
    }
  }
}

bool PipedProgram::wait_for(const std::string& text_so_far, std::string_view text, int timeout_ms) {
  int64_t deadline = mono_ms() + timeout_ms;
  for (;;) {
    if (text_so_far.find(text) != std::string::npos) return true;
    if ((out_ < 0 && err_ < 0) || remaining_ms(deadline) == 0) return false;
    pump(std::min(remaining_ms(deadline), 100));
  }
}

bool PipedProgram::wait_for_output(std::string_view text, int timeout_ms) {
  return wait_for(out_text_, text, timeout_ms);
}

bool PipedProgram::wait_for_error(std::string_view text, int timeout_ms) {
  return wait_for(err_text_, text, timeout_ms);
}

int PipedProgram::wait_exit(int timeout_ms) {
  int64_t deadline = mono_ms() + timeout_ms;
  while (!exited_ && pid_ > 0) {
    pid_t r = waitpid(pid_, &status_, WNOHANG);
    if (r == pid_ || (r < 0 && errno == ECHILD)) {
      exited_ = true;
      break;
    }
    if (remaining_ms(deadline) == 0) return STILL_RUNNING;
    // Keep its pipes drained, so that it is never held by its own output.
    if (out_ >= 0 || err_ >= 0) pump(std::min(remaining_ms(deadline), 20));
    else poll(nullptr, 0, std::min(remaining_ms(deadline), 20));
  }
  if (WIFEXITED(status_)) return WEXITSTATUS(status_);
  if (WIFSIGNALED(status_)) return -WTERMSIG(status_);
  return STILL_RUNNING;
}

void PipedProgram::stop() {
  if (pid_ <= 0 || exited_) return;
  close_input();
  kill(-pid_, SIGTERM);
  bool ended = wait_exit(KILL_GRACE_MS) != STILL_RUNNING;
  kill(-pid_, SIGKILL);  // it, or what of its group would not go
  if (!ended) {
    waitpid(pid_, &status_, 0);
    exited_ = true;
  }
  wait_group_gone(pid_, KILL_GRACE_MS);
}

// An orphan that has ended waits to be reaped by init, which some containers'
// init never does: such a zombie counts as gone.
bool process_group_runs(pid_t pgid) {
  if (kill(-pgid, 0) != 0) return false;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    std::string name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    // pid (comm) state ppid pgrp ...: the name may hold spaces and brackets.
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    std::getline(in, stat);
    size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 1));
    char state = 0;
    long ppid = 0, pgrp = 0;
    if (fields >> state >> ppid >> pgrp && pgrp == pgid && state != 'Z') return true;
  }
  return false;
}

bool wait_group_gone(pid_t pgid, int timeout_ms) {
  int64_t deadline = mono_ms() + timeout_ms;
  for (;;) {
    if (!process_group_runs(pgid)) return true;
    if (remaining_ms(deadline) == 0) return false;
    poll(nullptr, 0, 10);
  }
}
