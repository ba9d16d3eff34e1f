#include "platform/terminal_keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/real_clock.h"

namespace {
// Kept outside the object so that a signal handler can reach them.
termios saved_modes;
volatile sig_atomic_t saved_fd = -1;

void set_modes(int fd, const termios& modes, int when) {
  while (tcsetattr(fd, when, &modes) != 0 && errno == EINTR) {
  }
}
}  // namespace

TerminalKeyboard::TerminalKeyboard(int fd, bool utf8) : fd_(fd) {
  decoder_.set_eight_bit_meta(!utf8);
  termios modes;
  if (tcgetattr(fd, &modes) != 0) return;  // not a terminal: bytes as they come
  saved_modes = modes;
  saved_fd = fd;
  modes.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
  modes.c_lflag &= ~(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  key_modes_ = modes;
  have_modes_ = true;
  set_modes(fd, modes, TCSANOW);
}

void TerminalKeyboard::suspend() {
  if (have_modes_ && saved_fd == fd_) set_modes(fd_, saved_modes, TCSADRAIN);
}

void TerminalKeyboard::resume() {
  if (have_modes_ && saved_fd == fd_) set_modes(fd_, key_modes_, TCSADRAIN);
}

TerminalKeyboard::~TerminalKeyboard() {
  if (saved_fd != fd_) return;
  set_modes(fd_, saved_modes, TCSADRAIN);
  saved_fd = -1;
}

bool TerminalKeyboard::shell_modes(termios& out) {
  if (saved_fd < 0) return false;
  out = saved_modes;
  return true;
}

void TerminalKeyboard::restore_after_crash() {
  if (saved_fd >= 0) tcsetattr(saved_fd, TCSANOW, &saved_modes);
}

void TerminalKeyboard::read_input() {
  // A few reads at most, so that a flood of input cannot hold the caller.
  for (int reads = 0; reads < 4 && !ended_; ++reads) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) return;
    char buf[4096];
    ssize_t n = read(fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    if (n <= 0) {
      ended_ = true;  // end of input, or the terminal hung up
      return;
    }
    decoder_.feed(std::string_view(buf, static_cast<size_t>(n)), monotonic_ms());
    if (static_cast<size_t>(n) < sizeof buf) return;  // all there was
  }
}

bool TerminalKeyboard::key_waiting() {
  read_input();
  decoder_.expire(monotonic_ms());
  return decoder_.key_ready();
}

int TerminalKeyboard::take_key() {
  // Keys of one read are taken one after another without a system call each.
  if (!decoder_.key_ready()) key_waiting();
  return decoder_.take_key();
}

int TerminalKeyboard::fd() const { return ended_ ? -1 : fd_; }

int TerminalKeyboard::pending_timeout_ms() const { return decoder_.pending_timeout_ms(monotonic_ms()); }
