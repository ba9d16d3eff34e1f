#include "platform/signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/terminal.h"
#include "platform/terminal_keyboard.h"

namespace {
std::atomic<int> interrupts{0};
std::atomic<int> terminate{0};
std::atomic<bool> resized{false};
std::atomic<bool> stop_requested{false};
int pipe_fds[2] = {-1, -1};
struct sigaction previous_winch;
bool watching_resize = false;

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "signal handlers need lock-free atomics");

// Set after a byte went into the pipe, so that clearing it costs no failing
// read when nothing came: the main loop clears it on every look at signals.
std::atomic<bool> pipe_written{false};

void wake() {
  if (pipe_fds[1] >= 0) {
    char c = 1;
    [[maybe_unused]] ssize_t n = write(pipe_fds[1], &c, 1);
    pipe_written.store(true);
  }
}

// Handlers keep errno: the main thread may be between a call and its errno check.
void on_interrupt(int) {
  int saved = errno;
  interrupts.fetch_add(1);
  wake();
  errno = saved;
}

// The first request decides the exit code: a later signal only wakes.
void on_terminate(int sig) {
  int saved = errno;
  int none = 0;
  terminate.compare_exchange_strong(none, sig);
  wake();
  errno = saved;
}

void on_resize(int) {
  int saved = errno;
  resized.store(true);
  wake();
  errno = saved;
}

void on_stop_request(int) {
  int saved = errno;
  stop_requested.store(true);
  wake();
  errno = saved;
}

// The terminal put back before dying. A fixed call, no pointer kept: both
// releases only write bytes and set modes, and do nothing unless their part
// of the terminal was taken.
void on_crash(int sig) {
  release_terminal_after_crash();
  TerminalKeyboard::restore_after_crash();
  signal(sig, SIG_DFL);
  raise(sig);
}

void handle(int sig, void (*fn)(int), struct sigaction* previous = nullptr) {
  struct sigaction sa {};
  sa.sa_handler = fn;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, previous);
}

sigset_t async_signals() {
  sigset_t set;
  sigemptyset(&set);
  // SIGTSTP too: the stop is served where the terminal is drawn.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGCHLD, SIGTSTP}) sigaddset(&set, sig);
  return set;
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
  // Ours before curses starts: finding the default, curses would put its own
  // in and take it out again around every refresh, two system calls a frame.
  handle(SIGTSTP, on_stop_request);
}

void install_interrupt_handler() {
  // Ignored first, so no SIGINT falls between the two.
  handle(SIGINT, SIG_IGN);
  handle(SIGINT, on_interrupt);
}

void clear_signal_wake() {
  // A byte written but not yet flagged is drained by the next call: the wait
  // it wakes comes back here.
  if (!pipe_written.exchange(false)) return;
  char buf[64];
  while (pipe_fds[0] >= 0 && read(pipe_fds[0], buf, sizeof buf) > 0) {
  }
}

bool take_interrupt() {
  // Drained before the count is read: an interrupt that comes later leaves
  // its byte in the pipe, so the next wait wakes for it.
  clear_signal_wake();
  int n = interrupts.load();
  while (n > 0 && !interrupts.compare_exchange_weak(n, n - 1)) {
  }
  return n > 0;
}

bool termination_requested() { return terminate.load() != 0; }

int termination_signal() { return terminate.load(); }

int termination_exit_code() {
  int sig = terminate.load();
  return 128 + (sig ? sig : SIGTERM);
}

int signal_fd() { return pipe_fds[0]; }

void request_termination(int sig) {
  int none = 0;
  terminate.compare_exchange_strong(none, sig);
}

void watch_resize() {
  if (watching_resize) return;
  struct sigaction sa {};
  sa.sa_handler = on_resize;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &sa, &previous_winch);
  watching_resize = true;
}

void unwatch_resize() {
  if (!watching_resize) return;
  sigaction(SIGWINCH, &previous_winch, nullptr);
  watching_resize = false;
  resized.store(false);
}

bool take_resize() { return resized.exchange(false); }

bool take_stop_request() { return stop_requested.exchange(false); }

void stop_self() {
  // The default action, so that the shell sees a stop by SIGTSTP, and none
  // when the process group is orphaned: nobody could continue it.
  struct sigaction ours;
  handle(SIGTSTP, SIG_DFL, &ours);
  sigset_t tstp, old;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &tstp, &old);
  raise(SIGTSTP);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
}

std::thread start_thread_signals_blocked(std::function<void()> body) {
  // The new thread inherits the mask of the one that starts it: blocked here
  // for the start, no signal can reach it before it could block them itself.
  const sigset_t blocked = async_signals();
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  struct Restore {
    const sigset_t& mask;
    ~Restore() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
  } restore{previous};
  return std::thread(std::move(body));
}
