#include "platform/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace {
std::atomic<int> interrupts{0};
std::atomic<int> terminate{0};
int pipe_fds[2] = {-1, -1};
void (*crash_cleanup)() = nullptr;

void wake() {
  if (pipe_fds[1] >= 0) {
    char c = 1;
    [[maybe_unused]] ssize_t n = write(pipe_fds[1], &c, 1);
  }
}

void on_interrupt(int) {
  interrupts.fetch_add(1);
  wake();
}

void on_terminate(int sig) {
  terminate.store(sig);
  wake();
}

void on_crash(int sig) {
  if (crash_cleanup) crash_cleanup();
  signal(sig, SIG_DFL);
  raise(sig);
}

void drain_pipe() {
  char buf[64];
  while (pipe_fds[0] >= 0 && read(pipe_fds[0], buf, sizeof buf) > 0) {
  }
}

void handle(int sig, void (*fn)(int)) {
  struct sigaction sa {};
  sa.sa_handler = fn;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}
}  // namespace

void install_signal_handlers() {
  if (pipe_fds[0] < 0 && pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0) pipe_fds[0] = pipe_fds[1] = -1;
  handle(SIGTERM, on_terminate);
  handle(SIGHUP, on_terminate);
  // Until the Ctrl-Break handler is installed, SIGINT ends the program, in order.
  handle(SIGINT, on_terminate);
  handle(SIGPIPE, SIG_IGN);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) handle(sig, on_crash);
}

void install_interrupt_handler() {
  // Ignored first, so no SIGINT falls between the two.
  handle(SIGINT, SIG_IGN);
  handle(SIGINT, on_interrupt);
}

bool take_interrupt() {
  int n = interrupts.load();
  while (n > 0 && !interrupts.compare_exchange_weak(n, n - 1)) {
  }
  if (n <= 1) drain_pipe();
  return n > 0;
}

bool termination_requested() { return terminate.load() != 0; }

int termination_signal() { return terminate.load(); }

int signal_fd() { return pipe_fds[0]; }

void request_termination(int sig) {
  int none = 0;
  terminate.compare_exchange_strong(none, sig);
}

void set_crash_cleanup(void (*cleanup)()) { crash_cleanup = cleanup; }
