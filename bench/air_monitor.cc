#include "bench/air_monitor.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "tests/pty_kit.h"

namespace bench {
namespace {
constexpr uint8_t FEND = 0xC0, FESC = 0xDB, TFEND = 0xDC, TFESC = 0xDD;

std::string call_of(std::string_view a) {
  std::string call;
  for (int i = 0; i < 6; ++i) {
    char c = static_cast<char>(static_cast<uint8_t>(a[static_cast<size_t>(i)]) >> 1);
    if (c != ' ') call += c;
  }
  int ssid = (static_cast<uint8_t>(a[6]) >> 1) & 0x0F;
  if (ssid) call += "-" + std::to_string(ssid);
  return call;
}
}  // namespace

const char* frame_kind_name(FrameKind kind) {
  static const char* const names[] = {"I",    "RR", "RNR", "REJ", "SREJ", "SABM", "SABME", "UA",
                                      "DISC", "DM", "FRMR", "UI", "XID",  "TEST", "?"};
  return names[static_cast<int>(kind)];
}

bool read_air_frame(std::string_view f, bool modulo128, AirFrame* out) {
  size_t at = 0;
  while (at + 7 <= f.size() && !(static_cast<uint8_t>(f[at + 6]) & 1)) at += 7;
  at += 7;  // the last address
  if (at < 14 || at >= f.size()) return false;
  out->to = call_of(f.substr(0, 7));
  out->from = call_of(f.substr(7, 7));
  out->command = (static_cast<uint8_t>(f[6]) & 0x80) && !(static_cast<uint8_t>(f[13]) & 0x80);
  const uint8_t c = static_cast<uint8_t>(f[at]);
  if ((c & 3) == 3) {  // U frames are one byte at either modulo
    out->poll_final = c & 0x10;
    switch (c & ~0x10) {
      case 0x2F: out->kind = FrameKind::SABM; break;
      case 0x6F: out->kind = FrameKind::SABME; break;
      case 0x63: out->kind = FrameKind::UA; break;
      case 0x43: out->kind = FrameKind::DISC; break;
      case 0x0F: out->kind = FrameKind::DM; break;
      case 0x87: out->kind = FrameKind::FRMR; break;
      case 0x03: out->kind = FrameKind::UI; break;
      case 0xAF: out->kind = FrameKind::XID; break;
      case 0xE3: out->kind = FrameKind::TEST; break;
      default: out->kind = FrameKind::OTHER;
    }
    return true;
  }
  if (modulo128 && at + 1 >= f.size()) return false;
  const uint8_t c2 = modulo128 ? static_cast<uint8_t>(f[at + 1]) : 0;
  out->poll_final = modulo128 ? c2 & 1 : c & 0x10;
  out->nr = modulo128 ? c2 >> 1 : c >> 5;
  if ((c & 1) == 0) {
    out->kind = FrameKind::I;
    out->ns = modulo128 ? c >> 1 : (c >> 1) & 7;
    const size_t info = at + (modulo128 ? 2 : 1) + 1;  // and the PID
    if (info <= f.size()) out->info = std::string(f.substr(info));
    return true;
  }
  static const FrameKind s[] = {FrameKind::RR, FrameKind::RNR, FrameKind::REJ, FrameKind::SREJ};
  out->kind = s[(c >> 2) & 3];
  return true;
}

std::vector<AirFrame> merge_sides(std::vector<AirFrame> a, const std::vector<AirFrame>& b) {
  a.insert(a.end(), b.begin(), b.end());
  std::stable_sort(a.begin(), a.end(), [](const AirFrame& x, const AirFrame& y) { return x.t < y.t; });
  bool modulo128 = false;
  std::vector<AirFrame> out;
  for (const AirFrame& heard : a) {
    AirFrame f;
    f.t = heard.t;
    f.raw = heard.raw;
    if (!read_air_frame(f.raw, modulo128, &f)) continue;
    if (f.kind == FrameKind::SABME) modulo128 = true;
    if (f.kind == FrameKind::SABM) modulo128 = false;
    out.push_back(std::move(f));
  }
  return out;
}

AirMonitor::AirMonitor(int kiss_port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(kiss_port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 || pipe2(wake_, O_CLOEXEC) != 0) {
    close(fd);
    return;
  }
  fd_ = fd;
  thread_ = std::thread([this] { run(); });
}

AirMonitor::~AirMonitor() {
  if (thread_.joinable()) {
    char stop = 0;
    (void)!write(wake_[1], &stop, 1);
    thread_.join();
  }
  for (int fd : {fd_, wake_[0], wake_[1]})
    if (fd >= 0) close(fd);
}

std::vector<AirFrame> AirMonitor::frames() {
  std::lock_guard lock(mutex_);
  return frames_;
}

void AirMonitor::run() {
  std::string frame;
  bool in_frame = false, escaped = false;
  for (;;) {
    pollfd fds[2] = {{wake_[0], POLLIN, 0}, {fd_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[0].revents) return;
    uint8_t buf[4096];
    ssize_t n = read(fd_, buf, sizeof buf);
    if (n <= 0) return;
    const double now = mono_s();
    for (ssize_t i = 0; i < n; ++i) {
      uint8_t b = buf[i];
      if (b == FEND) {
        // A data frame of port 0: the command byte first.
        if (in_frame && frame.size() > 1 && static_cast<uint8_t>(frame[0]) == 0) {
          AirFrame f;
          f.t = now;
          f.raw = frame.substr(1);
          // SABM(E) and the UA to it set the numbering of what follows.
          if (read_air_frame(std::string_view(frame).substr(1), modulo128_, &f)) {
            if (f.kind == FrameKind::SABME) modulo128_ = true;
            if (f.kind == FrameKind::SABM) modulo128_ = false;
            std::lock_guard lock(mutex_);
            frames_.push_back(std::move(f));
          }
        }
        frame.clear();
        in_frame = true;
        escaped = false;
        continue;
      }
      if (!in_frame) continue;
      if (escaped) {
        frame += static_cast<char>(b == TFEND ? FEND : b == TFESC ? FESC : b);
        escaped = false;
      } else if (b == FESC) {
        escaped = true;
      } else {
        frame += static_cast<char>(b);
      }
    }
  }
}

}  // namespace bench
