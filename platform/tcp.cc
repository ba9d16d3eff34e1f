#include "platform/tcp.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <linux/tcp.h>
#include <poll.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {
// Asked of the kernel, which doubles it for its bookkeeping.
constexpr int SEND_QUEUE_BYTES = 8192;

class SystemResolver : public Resolver {
 public:
  int resolve(std::string_view host, std::string_view port, std::vector<NetAddress>& out) override {
    return lookup(host, port, 0, out);
  }

  static int lookup(std::string_view host, std::string_view port, int flags, std::vector<NetAddress>& out) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags | AI_ADDRCONFIG;
    if (flags & AI_NUMERICHOST) hints.ai_flags &= ~AI_ADDRCONFIG;
    addrinfo* list = nullptr;
    int rc = getaddrinfo(std::string(host).c_str(), std::string(port).c_str(), &hints, &list);
    if (rc != 0) return rc;
    for (addrinfo* a = list; a; a = a->ai_next)
      out.push_back({a->ai_family, std::string(reinterpret_cast<const char*>(a->ai_addr), a->ai_addrlen)});
    freeaddrinfo(list);
    return 0;
  }
};

// A link to a TNC carries little; keystrokes should not wait for an
// acknowledgement, and a peer that vanished without a word is noticed
// within half a minute.
void tune(int fd) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
  int idle = 10, interval = 5, count = 3;
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
  // The kernel would grow its queue to megabytes; bytes in it cannot be called
  // back when the operator stops a file, nor counted once the connection is
  // reset. A TNC's line is slow: a small queue still keeps it busy.
  int queue = SEND_QUEUE_BYTES;
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &queue, sizeof queue);
}

bool wait_for(int fd, short events, int ms) {
  pollfd p{fd, events, 0};
  return poll(&p, 1, ms) > 0;
}

}  // namespace

std::unique_ptr<Resolver> make_system_resolver() { return std::make_unique<SystemResolver>(); }

std::string resolver_reason(int code) {
  if (code == EAI_SYSTEM) return strerror(errno);
  return gai_strerror(code);
}

bool numeric_address(std::string_view host, std::string_view port, NetAddress& out) {
  std::vector<NetAddress> found;
  if (SystemResolver::lookup(host, port, AI_NUMERICHOST | AI_NUMERICSERV, found) != 0 || found.empty()) return false;
  out = found.front();
  return true;
}

bool TcpStream::start(std::vector<NetAddress> addresses, std::string& reason) {
  close();
  addresses_ = std::move(addresses);
  next_ = 0;
  reason = strerror(EADDRNOTAVAIL);
  return try_next(reason);
}

// Opens a socket on the next address and starts its connect; false once none is left.
bool TcpStream::try_next(std::string& reason) {
  while (next_ < addresses_.size()) {
    const NetAddress& a = addresses_[next_++];
    if (fd_ >= 0) ::close(fd_);
    fd_ = socket(a.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
      reason = strerror(errno);
      continue;
    }
    if (connect(fd_, reinterpret_cast<const sockaddr*>(a.bytes.data()), static_cast<socklen_t>(a.bytes.size())) ==
            0 ||
        errno == EINPROGRESS)
      return true;
    reason = strerror(errno);
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  return false;
}

TcpStream::Step TcpStream::step(int wait_ms, std::string& reason) {
  if (connected_) return Step::CONNECTED;
  if (fd_ < 0) return Step::FAILED;
  if (!wait_for(fd_, POLLOUT, wait_ms)) return Step::PENDING;
  int error = 0;
  socklen_t len = sizeof error;
  if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
  if (error == 0) {
    connected_ = true;
    tune(fd_);
    addresses_.clear();
    return Step::CONNECTED;
  }
  reason = strerror(error);
  return try_next(reason) ? Step::PENDING : Step::FAILED;
}

namespace {
// recv's answer as the stream's: bytes, 0 when none waits, -1 with the reason
// when the connection is gone.
int received(ssize_t r, std::string& reason) {
  if (r > 0) return static_cast<int>(r);
  if (r == 0) {
    reason = "the far end closed the connection";
    return -1;
  }
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  reason = strerror(errno);
  return -1;
}
}  // namespace

int TcpStream::receive(uint8_t* buf, int n, std::string& reason) {
  return received(recv(fd_, buf, static_cast<size_t>(n), 0), reason);
}

int TcpStream::peek(uint8_t* buf, int n, std::string& reason) {
  return received(recv(fd_, buf, static_cast<size_t>(n), MSG_PEEK | MSG_DONTWAIT), reason);
}

int TcpStream::send(const uint8_t* buf, int n, std::string& reason) {
  if (n <= 0) return 0;
  // A peer gone away is an error here, not a SIGPIPE that ends the program.
  ssize_t w = ::send(fd_, buf, static_cast<size_t>(n), MSG_NOSIGNAL | MSG_DONTWAIT);
  if (w >= 0) {
    sent_total_ += static_cast<uint64_t>(w);
    return static_cast<int>(w);
  }
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  reason = strerror(errno);
  return -1;
}

int TcpStream::unsent() const {
  int n = 0;
  if (fd_ < 0 || ioctl(fd_, SIOCOUTQ, &n) != 0) return 0;
  return n;
}

uint64_t TcpStream::acknowledged() const {
  tcp_info info{};
  socklen_t len = sizeof info;
  if (fd_ >= 0 && getsockopt(fd_, IPPROTO_TCP, TCP_INFO, &info, &len) == 0 &&
      len >= offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked)
    return std::min<uint64_t>(info.tcpi_bytes_acked, sent_total_);
  const uint64_t queued = static_cast<uint64_t>(unsent());
  return sent_total_ > queued ? sent_total_ - queued : 0;
}

bool TcpStream::wait_writable(int ms) const { return fd_ >= 0 && wait_for(fd_, POLLOUT, ms); }
bool TcpStream::wait_readable(int ms) const { return fd_ >= 0 && wait_for(fd_, POLLIN, ms); }

void TcpStream::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  connected_ = false;
  sent_total_ = 0;
  addresses_.clear();
  next_ = 0;
}
