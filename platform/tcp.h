// TCP for a port on the network: names to addresses, a connect that never
// blocks, and the stream's reads and writes. No protocol here.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One address to connect to: the system's socket address, kept as bytes.
struct NetAddress {
  int family = 0;
  std::string bytes;
};

// Looks a host up; the network port's collaborator, so that a test can say
// what a name resolves to (or that it does not) without asking anyone.
class Resolver {
 public:
  virtual ~Resolver() = default;
  // The TCP addresses of host and port (a number); 0, or a getaddrinfo error
  // code (EAI_*) that resolver_reason turns into words.
  virtual int resolve(std::string_view host, std::string_view port, std::vector<NetAddress>& out) = 0;
};

// getaddrinfo, IPv6 and IPv4 alike.
std::unique_ptr<Resolver> make_system_resolver();
// The words of a resolver's error code ("Name or service not known", ...).
std::string resolver_reason(int code);
// A numeric host and port as an address, without any lookup; false when host is no address.
bool numeric_address(std::string_view host, std::string_view port, NetAddress& out);

// A TCP connection: connecting, then a non-blocking stream. Closed when it ends.
class TcpStream {
 public:
  TcpStream() = default;
  ~TcpStream() { close(); }
  TcpStream(const TcpStream&) = delete;
  TcpStream& operator=(const TcpStream&) = delete;

  // Starts connecting to the addresses in turn; false, with the system's
  // reason, when none of them could even be tried.
  bool start(std::vector<NetAddress> addresses, std::string& reason);
  enum class Step { PENDING, CONNECTED, FAILED };
  // Waits up to wait_ms for the connect in progress, moving on to the next
  // address when one fails; FAILED with the system's reason of the last one.
  Step step(int wait_ms, std::string& reason);
  bool connected() const { return connected_; }
  int fd() const { return fd_; }

  // Bytes read (>0), 0 when none waits, -1 when the connection is over
  // (reason: the system's words, or that the far end closed it).
  int receive(uint8_t* buf, int n, std::string& reason);
  // Like receive, but the bytes stay to be read again.
  int peek(uint8_t* buf, int n, std::string& reason);
  // Bytes taken (>=0; 0 when the socket's buffer is full), -1 when the connection is over.
  int send(const uint8_t* buf, int n, std::string& reason);
  // Bytes the kernel holds that the far end has not acknowledged.
  int unsent() const;
  // Bytes send() has taken since the connect, and of them those the far end's
  // system has acknowledged; still known once the connection is over (a reset
  // throws away the kernel's queue, and the count of what is in it).
  uint64_t sent_total() const { return sent_total_; }
  uint64_t acknowledged() const;
  // Waits up to ms for room to send; false when none came.
  bool wait_writable(int ms) const;
  // Waits up to ms for something to read; false when nothing came.
  bool wait_readable(int ms) const;
  void close();

 private:
  bool try_next(std::string& reason);
  std::vector<NetAddress> addresses_;
  size_t next_ = 0;
  int fd_ = -1;
  bool connected_ = false;
  uint64_t sent_total_ = 0;
};
