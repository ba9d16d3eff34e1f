#include "bench/agw_station.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "tests/pty_kit.h"

namespace bench {
namespace {
// The AGW frame header: port, kind, PID, the two calls, the data length.
constexpr size_t HEADER = 36;

std::string frame_of(char kind, int pid, const std::string& from, const std::string& to, std::string_view data) {
  std::string out(HEADER, '\0');
  out[4] = kind;
  out[6] = static_cast<char>(pid);
  from.copy(&out[8], std::min<size_t>(from.size(), 9));
  to.copy(&out[18], std::min<size_t>(to.size(), 9));
  const uint32_t len = static_cast<uint32_t>(data.size());
  for (int i = 0; i < 4; ++i) out[28 + i] = static_cast<char>((len >> (8 * i)) & 0xff);
  return out.append(data);
}

std::string call_field(const char* p) { return {p, strnlen(p, 10)}; }
}  // namespace

AgwStation::AgwStation(int agw_port, std::string call) : call_(std::move(call)) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(agw_port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 || pipe2(wake_, O_CLOEXEC) != 0) {
    close(fd);
    return;
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  fd_ = fd;
  thread_ = std::thread([this] { run(); });
  send_frame('X', 0, "");
  for (int i = 0; i < 500; ++i) {
    {
      std::lock_guard lock(mutex_);
      if (registered_) return;
    }
    poll(nullptr, 0, 10);
  }
}

AgwStation::~AgwStation() {
  if (thread_.joinable()) {
    char stop = 0;
    (void)!write(wake_[1], &stop, 1);
    thread_.join();
  }
  for (int fd : {fd_, wake_[0], wake_[1]})
    if (fd >= 0) close(fd);
}

bool AgwStation::send_frame(char kind, int pid, std::string_view data) {
  std::string bytes = frame_of(kind, pid, call_, peer_, data);
  for (std::string_view rest = bytes; !rest.empty();) {
    ssize_t n = ::send(fd_, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    rest.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool AgwStation::call(const std::string& to) {
  peer_ = to;
  return send_frame('C', 0xF0, "");
}

bool AgwStation::linked() {
  std::lock_guard lock(mutex_);
  return linked_;
}

bool AgwStation::ended() {
  std::lock_guard lock(mutex_);
  return ended_;
}

bool AgwStation::send(std::string_view data, size_t piece) {
  for (size_t at = 0; at < data.size(); at += piece)
    if (!send_frame('D', 0xF0, data.substr(at, piece))) return false;
  return true;
}

bool AgwStation::disconnect() { return send_frame('d', 0, ""); }

std::string AgwStation::received() {
  std::lock_guard lock(mutex_);
  return received_;
}

double AgwStation::last_received_at() {
  std::lock_guard lock(mutex_);
  return last_at_;
}

bool AgwStation::ask_outstanding() { return send_frame('Y', 0, ""); }

int AgwStation::outstanding() {
  std::lock_guard lock(mutex_);
  return outstanding_;
}

void AgwStation::run() {
  std::string buffer;
  for (;;) {
    pollfd fds[2] = {{wake_[0], POLLIN, 0}, {fd_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[0].revents) return;
    char chunk[8192];
    ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return;
    const double now = mono_s();
    buffer.append(chunk, static_cast<size_t>(n));
    while (buffer.size() >= HEADER) {
      const auto* p = reinterpret_cast<const unsigned char*>(buffer.data());
      const uint32_t len = uint32_t(p[28]) | uint32_t(p[29]) << 8 | uint32_t(p[30]) << 16 | uint32_t(p[31]) << 24;
      if (buffer.size() < HEADER + len) break;
      const char kind = static_cast<char>(p[4]);
      const std::string from = call_field(buffer.data() + 8);
      const std::string data = buffer.substr(HEADER, len);
      buffer.erase(0, HEADER + len);
      std::lock_guard lock(mutex_);
      switch (kind) {
        case 'X': registered_ = !data.empty() && data[0] == 1; break;
        case 'C':
          linked_ = true;
          if (peer_.empty()) peer_ = from;
          break;
        case 'd':
          if (linked_) ended_ = true;
          break;
        case 'D':
          received_ += data;
          last_at_ = now;
          break;
        case 'Y':
          if (data.size() >= 4)
            outstanding_ = static_cast<int>(uint32_t(uint8_t(data[0])) | uint32_t(uint8_t(data[1])) << 8 |
                                            uint32_t(uint8_t(data[2])) << 16 | uint32_t(uint8_t(data[3])) << 24);
          break;
        default: break;
      }
    }
  }
}

}  // namespace bench
