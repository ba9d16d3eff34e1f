#include "tests/piped_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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
  if (wait_exit(KILL_GRACE_MS) != STILL_RUNNING) return;
  kill(-pid_, SIGKILL);
  waitpid(pid_, &status_, 0);
  exited_ = true;
}
