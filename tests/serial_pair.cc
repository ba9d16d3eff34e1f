#include "tests/serial_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include <gtest/gtest.h>

#include "tests/pty_kit.h"

namespace {

constexpr int SEND_TIMEOUT_MS = 2000;
constexpr int IDLE_STEP_MS = 10;  // while nobody holds the other end, reads fail at once

}  // namespace

ByteLink::~ByteLink() { close_fd(); }

void ByteLink::close_fd() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool ByteLink::read_once(int timeout_ms) {
  if (fd_ < 0) {
    if (timeout_ms > 0) poll(nullptr, 0, timeout_ms);
    return false;
  }
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return false;
  char buffer[4096];
  ssize_t n = read(fd_, buffer, sizeof buffer);
  if (n > 0) {
    received_.append(buffer, n);
    return true;
  }
  // EIO or a hang-up with nothing to read: the other end is not there now.
  if (timeout_ms > 0) poll(nullptr, 0, std::min(timeout_ms, IDLE_STEP_MS));
  return false;
}

std::string ByteLink::read_for(int ms) {
  size_t before = received_.size();
  int64_t deadline = mono_ms() + ms;
  do read_once(remaining_ms(deadline));
  while (remaining_ms(deadline) > 0);
  return received_.substr(before);
}

bool ByteLink::wait_for_bytes(std::string_view expected, int timeout_ms) {
  int64_t deadline = mono_ms() + timeout_ms;
  for (;;) {
    while (read_once(0)) {}
    if (size_t at = received_.find(expected, matched_); at != std::string::npos) {
      matched_ = at + expected.size();
      return true;
    }
    if (remaining_ms(deadline) == 0) return false;
    read_once(std::min(remaining_ms(deadline), 50));
  }
}

void ByteLink::send(std::string_view bytes) {
  int64_t deadline = mono_ms() + SEND_TIMEOUT_MS;
  while (!bytes.empty()) {
    ssize_t n = fd_ < 0 ? -1 : write(fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(n);
      continue;
    }
    if (fd_ < 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
      ADD_FAILURE() << "send on the serial line: " << (fd_ < 0 ? "closed" : std::strerror(errno));
      return;
    }
    if (remaining_ms(deadline) == 0) {
      ADD_FAILURE() << "the serial line takes no more; " << bytes.size() << " bytes not sent";
      return;
    }
    pollfd p{fd_, POLLOUT, 0};
    if (poll(&p, 1, 10) <= 0) read_once(0);
  }
}

SerialPair::SerialPair() : link_(dir_.file("ttyTNC")) { open_pty(); }

SerialPair::~SerialPair() { unlink(link_.c_str()); }

void SerialPair::open_pty() {
  int slave = -1;
  if (openpty(&fd_, &slave, nullptr, nullptr, nullptr) != 0) {
    ADD_FAILURE() << "openpty: " << std::strerror(errno);
    fd_ = -1;
    return;
  }
  device_ = ttyname(slave);
  make_raw(slave);  // the setting stays with the pty
  make_raw(fd_);
  ::close(slave);   // so that the program's open and close show as hang-ups here
  fcntl(fd_, F_SETFD, FD_CLOEXEC);
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  unlink(link_.c_str());
  if (symlink(device_.c_str(), link_.c_str()) != 0) ADD_FAILURE() << "symlink " << link_ << ": " << std::strerror(errno);
}

bool SerialPair::line_modes(termios* modes) const { return fd_ >= 0 && tcgetattr(fd_, modes) == 0; }

bool SerialPair::peer_open() {
  if (fd_ < 0) return false;
  pollfd p{fd_, 0, 0};
  poll(&p, 1, 0);
  return !(p.revents & POLLHUP);
}

bool SerialPair::wait_for_peer(int timeout_ms) {
  int64_t deadline = mono_ms() + timeout_ms;
  while (!peer_open()) {
    if (remaining_ms(deadline) == 0) return false;
    poll(nullptr, 0, std::min(remaining_ms(deadline), IDLE_STEP_MS));
  }
  return true;
}

void SerialPair::close_master() {
  close_fd();
  unlink(link_.c_str());
  device_.clear();
}

void SerialPair::reopen() {
  close_master();
  open_pty();
}

SerialClient::SerialClient(const std::string& path) {
  fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    ADD_FAILURE() << "open " << path << ": " << std::strerror(errno);
    return;
  }
  make_raw(fd_);
}
