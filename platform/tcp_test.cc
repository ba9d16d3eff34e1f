#include "platform/tcp.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {
// A loopback listener on a port of its own, closed at the end.
struct Listener {
  Listener() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd, 4);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = std::to_string(ntohs(a.sin_port));
  }
  ~Listener() { close(fd); }
  int fd = -1;
  std::string port;
};

std::string closed_port() {
  Listener gone;
  return gone.port;  // nobody listens once it is closed
}

TcpStream::Step connect_within(TcpStream& s, int ms, std::string& reason) {
  TcpStream::Step step = TcpStream::Step::PENDING;
  for (int waited = 0; step == TcpStream::Step::PENDING && waited < ms; waited += 50) step = s.step(50, reason);
  return step;
}

TEST(Tcp, NumericAddressesOnlyWithoutALookup) {
  NetAddress a;
  EXPECT_TRUE(numeric_address("127.0.0.1", "4000", a));
  EXPECT_TRUE(numeric_address("::1", "4000", a));
  EXPECT_FALSE(numeric_address("localhost", "4000", a));
  EXPECT_FALSE(numeric_address("127.0.0.1", "telnet", a));
}

// A refused address is passed over for the next; the last one's reason is told.
TEST(Tcp, ConnectsToTheFirstAddressThatAnswers) {
  Listener listener;
  NetAddress refused, open;
  ASSERT_TRUE(numeric_address("127.0.0.1", closed_port(), refused));
  ASSERT_TRUE(numeric_address("127.0.0.1", listener.port, open));
  TcpStream s;
  std::string reason;
  ASSERT_TRUE(s.start({refused, open}, reason)) << reason;
  ASSERT_EQ(connect_within(s, 3000, reason), TcpStream::Step::CONNECTED) << reason;
  int peer = accept(listener.fd, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  const uint8_t out[] = {0xFF, 'x', '\r'};
  EXPECT_EQ(s.send(out, 3, reason), 3);
  uint8_t in[8];
  ASSERT_EQ(read(peer, in, sizeof in), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(in), 3), "\xffx\r");
  ASSERT_EQ(write(peer, "ok", 2), 2);
  ASSERT_TRUE(s.wait_readable(2000));
  EXPECT_EQ(s.peek(in, sizeof in, reason), 2);
  EXPECT_EQ(s.receive(in, sizeof in, reason), 2);
  EXPECT_EQ(s.receive(in, sizeof in, reason), 0);  // nothing waits
  close(peer);
  ASSERT_TRUE(s.wait_readable(2000));
  EXPECT_EQ(s.receive(in, sizeof in, reason), -1);
  EXPECT_EQ(reason, "the far end closed the connection");
}

TEST(Tcp, NobodyListeningIsConnectionRefused) {
  NetAddress a;
  ASSERT_TRUE(numeric_address("127.0.0.1", closed_port(), a));
  TcpStream s;
  std::string reason;
  ASSERT_TRUE(s.start({a}, reason));
  EXPECT_EQ(connect_within(s, 3000, reason), TcpStream::Step::FAILED);
  EXPECT_EQ(reason, "Connection refused");
  EXPECT_EQ(s.fd(), -1);
}

TEST(Tcp, TheSystemResolverSaysWhyInWords) {
  EXPECT_EQ(resolver_reason(EAI_NONAME), "Name or service not known");
  // localhost is the machine's own: no lookup leaves it.
  std::vector<NetAddress> found;
  EXPECT_EQ(make_system_resolver()->resolve("localhost", "4000", found), 0);
  EXPECT_FALSE(found.empty());
}
}  // namespace
