#include "tools/tncsim/simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "tests/pty_kit.h"

namespace tncsim {
namespace {

constexpr int IDLE_POLL_MS = 50;  // how often to look for a reader while none holds the slave
constexpr size_t FLOOD_CHUNK = 8192;

std::string system_error(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

Simulator::~Simulator() {
  if (master_ >= 0) close(master_);
  if (record_ >= 0) close(record_);
}

bool Simulator::open(std::string* error) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    *error = system_error("pseudo-terminal");
    return false;
  }
  slave_path_ = ptsname(master_);
  // Raw once on the slave: the setting outlives our descriptor, and closing it
  // leaves the pty in the "nobody holds the slave" state the loop watches for.
  int slave = ::open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) {
    *error = system_error(slave_path_);
    return false;
  }
  termios tio;
  tcgetattr(slave, &tio);
  cfmakeraw(&tio);
  tcsetattr(slave, TCSANOW, &tio);
  close(slave);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  if (!options_.record_path.empty()) {
    record_ = ::open(options_.record_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (record_ < 0) {
      *error = system_error(options_.record_path);
      return false;
    }
  }
  model_.emplace(mono_ms(), options_.tnc);
  if (options_.kiss) far_end_.emplace(mono_ms(), options_.tnc.monitor);
  return true;
}

void Simulator::started(int64_t now) {
  started_ = true;
  script_due_ = now + (options_.script.empty() ? 0 : options_.script[0].wait_ms);
  if (options_.flood_bytes > 0) flood_.emplace(options_.flood_bytes);
}

void Simulator::deliver(std::string_view bytes) {
  if (!present_) return;  // a TNC talking to an unplugged line: lost
  (flood_ ? held_ : pending_) += bytes;
}

void Simulator::received(const char* bytes, size_t n, int64_t now) {
  if (record_ >= 0) {
    for (size_t done = 0; done < n;) {
      ssize_t w = write(record_, bytes + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;
      done += w;
    }
  }
  // While the script plays the interpreter sleeps; the bytes are only recorded.
  if (script_next_ < options_.script.size()) return;
  std::string_view in(bytes, n);
  deliver(far_end_ ? far_end_->receive(in, now) : model_->receive(in, now));
}

int64_t Simulator::next_due() const {
  if (script_next_ < options_.script.size()) return started_ ? script_due_ : -1;
  return far_end_ ? far_end_->next_event_ms() : model_->next_event_ms();
}

void Simulator::run() {
  char buffer[4096];
  for (;;) {
    int64_t now = mono_ms();
    if (started_) {
      while (script_next_ < options_.script.size() && script_due_ <= now) {
        deliver(options_.script[script_next_].text);
        if (++script_next_ < options_.script.size()) script_due_ += options_.script[script_next_].wait_ms;
      }
    }
    if (script_next_ >= options_.script.size()) deliver(far_end_ ? far_end_->tick(now) : model_->tick(now));
    if (flood_ && present_ && pending_.size() < FLOOD_CHUNK) {
      pending_ += flood_->next(FLOOD_CHUNK);
      if (flood_->remaining() == 0) {
        flood_.reset();
        pending_ += held_;
        held_.clear();
      }
    }

    int timeout = 1000;
    if (int64_t due = next_due(); due >= 0) timeout = static_cast<int>(std::clamp<int64_t>(due - now, 0, 1000));
    if (!present_) timeout = std::min(timeout, IDLE_POLL_MS);  // notice a new reader soon
    pollfd p{master_, static_cast<short>(POLLIN | (present_ && !pending_.empty() ? POLLOUT : 0)), 0};
    int ready = poll(&p, 1, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    now = mono_ms();
    bool hung_up = p.revents & (POLLHUP | POLLERR);
    if (!hung_up && !present_) {
      present_ = true;
      if (!started_) started(now);
    }
    if (p.revents & POLLIN) {
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) received(buffer, n, now);
      else if (n < 0 && errno == EIO) hung_up = true;
      if (n > 0) continue;  // drain what the last reader wrote before looking at the hang-up
    }
    if (hung_up) {
      // Nobody holds the slave: EIO and POLLHUP until someone opens it again.
      if (present_ && !flood_) pending_.clear();
      present_ = false;
      poll(nullptr, 0, std::min(timeout, IDLE_POLL_MS));
      continue;
    }
    if ((p.revents & POLLOUT) && !pending_.empty()) {
      ssize_t n = write(master_, pending_.data(), pending_.size());
      if (n > 0) pending_.erase(0, n);
    }
  }
}

}  // namespace tncsim
