#include "tests/support/fake_serial_device.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

FakeSerialDevice::FakeSerialDevice() {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) == 0) {
    line_ = fds[0];
    far_ = fds[1];
    int small = 4096;  // quick to fill when output is held
    setsockopt(line_, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  }
}

FakeSerialDevice::~FakeSerialDevice() {
  if (line_ >= 0) ::close(line_);
  if (far_ >= 0) ::close(far_);
}

// Keeps fd() readable exactly while a read would return something (bytes or
// the loss), and not writable exactly while a write would take nothing.
void FakeSerialDevice::update_locked() {
  bool readable = !input_.empty() || !lost_.empty();
  if (readable && !token_) {
    token_ = send(far_, "t", 1, MSG_DONTWAIT) == 1;
  } else if (!readable && token_) {
    char c;
    token_ = recv(line_, &c, 1, MSG_DONTWAIT) != 1;
  }
  bool flowing = flowing_locked();
  bool hold = open_ && lost_.empty() && !flowing && int(output_.size()) >= capacity_;
  char filler[4096] = {};
  if (hold && !held_) {
    while (send(line_, filler, sizeof filler, MSG_DONTWAIT) > 0) {
    }
    held_ = true;
  } else if (!hold && held_) {
    while (recv(far_, filler, sizeof filler, MSG_DONTWAIT) > 0) {
    }
    held_ = false;
  }
}

// As the kernel does: CTS holds output back only under RTS/CTS flow control.
bool FakeSerialDevice::flowing_locked() const {
  return drains_ && (flow_ != FlowControl::RTSCTS || (msr_ & MSR_CTS));
}

void FakeSerialDevice::move_output_locked(size_t n) {
  n = std::min(n, output_.size());
  sent_.append(output_.begin(), output_.begin() + n);
  output_.erase(output_.begin(), output_.begin() + n);
}

bool FakeSerialDevice::set_flow(FlowControl flow) {
  std::lock_guard lock(mu_);
  flow_ = flow;
  if (flowing_locked()) move_output_locked(output_.size());
  update_locked();
  return open_;
}

FlowControl FakeSerialDevice::flow() {
  std::lock_guard lock(mu_);
  return flow_;
}

int FakeSerialDevice::open(std::string_view path, std::string& reason) {
  std::lock_guard lock(mu_);
  if (!open_failure_.empty()) {
    reason = open_failure_;
    return -1;
  }
  open_ = rts_ = dtr_ = true;
  dtr_drops_ = rts_drops_ = 0;
  path_ = path;
  update_locked();
  return 0;
}

void FakeSerialDevice::close() {
  std::lock_guard lock(mu_);
  open_ = rts_ = dtr_ = false;
  output_.clear();  // a tty's close flushes what was not sent
  update_locked();
}

bool FakeSerialDevice::set_speed(long speed) {
  std::lock_guard lock(mu_);
  if (speed < 1 || speed > SERIAL_MAX_SPEED) return false;
  speed_ = speed;
  return true;
}

int FakeSerialDevice::read(uint8_t* buf, int n, std::string& reason) {
  std::lock_guard lock(mu_);
  int k = std::min<int>(n, int(input_.size()));
  if (k == 0 && !lost_.empty()) {
    reason = lost_;
    return -1;
  }
  std::copy_n(input_.begin(), k, buf);
  input_.erase(input_.begin(), input_.begin() + k);
  update_locked();
  return k;
}

int FakeSerialDevice::write(const uint8_t* buf, int n, std::string& reason) {
  std::lock_guard lock(mu_);
  if (!lost_.empty()) {
    reason = lost_;
    return -1;
  }
  int k = n;
  if (flowing_locked()) {
    move_output_locked(output_.size());
    sent_.append(reinterpret_cast<const char*>(buf), n);
  } else {
    k = std::clamp(capacity_ - int(output_.size()), 0, n);
    output_.insert(output_.end(), buf, buf + k);
  }
  update_locked();
  return k;
}

int FakeSerialDevice::output_pending() {
  std::lock_guard lock(mu_);
  return int(output_.size());
}

void FakeSerialDevice::discard_output() {
  std::lock_guard lock(mu_);
  output_.clear();
  update_locked();
}

uint8_t FakeSerialDevice::modem_status() {
  std::lock_guard lock(mu_);
  return msr_;
}

void FakeSerialDevice::set_rts(bool on) {
  std::lock_guard lock(mu_);
  if (rts_ && !on) ++rts_drops_;
  rts_ = on;
}

void FakeSerialDevice::set_dtr(bool on) {
  std::lock_guard lock(mu_);
  if (dtr_ && !on) ++dtr_drops_;
  dtr_ = on;
}

int FakeSerialDevice::line_drops() {
  std::lock_guard lock(mu_);
  return std::min(dtr_drops_, rts_drops_);
}

UartType FakeSerialDevice::uart_type() {
  std::lock_guard lock(mu_);
  return uart_;
}

uint8_t FakeSerialDevice::line_errors() {
  std::lock_guard lock(mu_);
  return std::exchange(errors_, 0);
}

void FakeSerialDevice::fail_open(std::string reason) {
  std::lock_guard lock(mu_);
  open_failure_ = std::move(reason);
}

void FakeSerialDevice::deliver(std::string_view bytes) {
  std::lock_guard lock(mu_);
  input_.insert(input_.end(), bytes.begin(), bytes.end());
  update_locked();
}

void FakeSerialDevice::lose(std::string reason) {
  std::lock_guard lock(mu_);
  lost_ = std::move(reason);
  update_locked();
}

void FakeSerialDevice::set_modem(uint8_t msr) {
  std::lock_guard lock(mu_);
  msr_ = msr;
  if (flowing_locked()) move_output_locked(output_.size());
  update_locked();
}

void FakeSerialDevice::set_uart(UartType type) {
  std::lock_guard lock(mu_);
  uart_ = type;
}

void FakeSerialDevice::add_line_errors(uint8_t bits) {
  std::lock_guard lock(mu_);
  errors_ |= bits;
}

void FakeSerialDevice::set_output_drains(bool on) {
  std::lock_guard lock(mu_);
  drains_ = on;
  if (flowing_locked()) move_output_locked(output_.size());
  update_locked();
}

void FakeSerialDevice::set_output_capacity(int capacity) {
  std::lock_guard lock(mu_);
  capacity_ = capacity;
  update_locked();
}

void FakeSerialDevice::drain(int n) {
  std::lock_guard lock(mu_);
  move_output_locked(size_t(std::max(n, 0)));
  update_locked();
}

std::string FakeSerialDevice::sent() {
  std::lock_guard lock(mu_);
  return sent_;
}

int FakeSerialDevice::pending_input() {
  std::lock_guard lock(mu_);
  return int(input_.size());
}

bool FakeSerialDevice::is_open() {
  std::lock_guard lock(mu_);
  return open_;
}

bool FakeSerialDevice::rts() {
  std::lock_guard lock(mu_);
  return rts_;
}

bool FakeSerialDevice::dtr() {
  std::lock_guard lock(mu_);
  return dtr_;
}

long FakeSerialDevice::speed() {
  std::lock_guard lock(mu_);
  return speed_;
}

std::string FakeSerialDevice::path() {
  std::lock_guard lock(mu_);
  return path_;
}
