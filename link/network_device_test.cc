#include "link/network_device.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <chrono>
#include <mutex>
#include <thread>

using namespace telnet;

namespace {
// Names as the test says, never asked of anyone else: "tnc.invalid" is the
// loopback, anything else is unknown.
class TestResolver : public Resolver {
 public:
  int resolve(std::string_view host, std::string_view port, std::vector<NetAddress>& out) override {
    ++calls;
    if (host != "tnc.invalid") return EAI_NONAME;
    NetAddress a;
    if (!numeric_address("127.0.0.1", port, a)) return EAI_FAIL;
    out.push_back(a);
    return 0;
  }
  int calls = 0;
};

bool eventually_lost(SerialDriver& driver, std::string& reason) {
  for (int i = 0; i < 500; ++i) {
    if (driver.take_lost(reason)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

// An RFC 2217 access server of the simplest kind on a loopback port: agrees
// to the COM-PORT-OPTION, says CTS is up, sends its text and keeps all it gets.
class TinyServer {
 public:
  explicit TinyServer(std::string text) : text_(std::move(text)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener_, 1);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~TinyServer() {
    stop_ = true;
    thread_.join();
    close(listener_);
  }
  int port() const { return port_; }
  std::string got() {
    std::lock_guard lock(mutex_);
    return got_;
  }
  // Waits until what it got holds part.
  bool wait_for(const std::string& part) {
    for (int i = 0; i < 300; ++i) {
      if (got().find(part) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  void serve() {
    pollfd p{listener_, POLLIN, 0};
    while (!stop_ && poll(&p, 1, 20) <= 0) {
    }
    if (stop_) return;
    int fd = accept(listener_, nullptr, nullptr);
    std::string hello = bytes({IAC, DO, OPT_COM_PORT, IAC, SB, OPT_COM_PORT, NOTIFY_MODEMSTATE + SERVER_REPLY, 0x10,
                               IAC, SE}) +
                        text_;
    [[maybe_unused]] ssize_t w = write(fd, hello.data(), hello.size());
    char buf[4096];
    while (!stop_) {
      pollfd q{fd, POLLIN, 0};
      if (poll(&q, 1, 20) <= 0) continue;
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) break;
      std::lock_guard lock(mutex_);
      got_.append(buf, static_cast<size_t>(n));
    }
    close(fd);
  }
  std::string text_;
  int listener_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string got_;
  std::thread thread_;
};

TEST(NetworkDevice, ANameThatDoesNotResolveIsReportedInTheResolversWords) {
  auto resolver = std::make_unique<TestResolver>();
  TestResolver& seen = *resolver;
  NetworkDevice device(std::move(resolver), nullptr);
  std::string reason;
  EXPECT_EQ(device.open("rfc2217://nowhere.invalid:4001", reason), -1);
  EXPECT_EQ(reason, resolver_reason(EAI_NONAME));
  EXPECT_EQ(reason, "Name or service not known");
  EXPECT_EQ(seen.calls, 1);
}

// A lookup that takes its time: the waiting side goes on meanwhile, and ESC
// (give_up) ends the wait while the resolver is still busy.
class SlowResolver : public Resolver {
 public:
  int resolve(std::string_view, std::string_view, std::vector<NetAddress>&) override {
    std::unique_lock lock(mutex);
    released.wait(lock, [&] { return free; });
    return EAI_AGAIN;
  }
  void release() {
    std::lock_guard lock(mutex);
    free = true;
    released.notify_all();
  }
  std::mutex mutex;
  std::condition_variable released;
  bool free = false;
};

TEST(NetworkDevice, ASlowLookupHoldsNobodyUpAndCanBeGivenUp) {
  auto resolver = std::make_shared<SlowResolver>();
  int asked = 0;
  NetworkDevice device(resolver, [&] { return ++asked == 3; });
  std::string reason;
  ASSERT_TRUE(device.begin_connect("socket://slow.invalid:4000", reason)) << reason;
  EXPECT_EQ(device.connect_progress(0, reason), NetworkDevice::Progress::WAITING);
  EXPECT_EQ(device.open("socket://slow.invalid:4000", reason), -1);
  EXPECT_EQ(reason, "connecting was given up");
  EXPECT_EQ(asked, 3);
  resolver->release();  // its thread ends on its own
}

// The line settings and the speed change's DTR/RTS pulse as the server gets
// them, the far CTS as it tells it, and 0xFF both ways.
TEST(NetworkDevice, ThroughTheDriverToAnAccessServer) {
  TinyServer server("hi" + bytes({IAC, IAC}) + "!");
  SerialDriver driver(std::make_unique<NetworkDevice>(std::make_unique<TestResolver>(), nullptr));
  std::string reason;
  const std::string url = "rfc2217://tnc.invalid:" + std::to_string(server.port());
  ASSERT_EQ(driver.open(url, 4800, 4096, 4096, reason, FlowControl::RTSCTS), SERIAL_OK) << reason;
  EXPECT_TRUE(driver.modem_status() & MSR_CTS);
  const std::string settings = TelnetCodec::set_baudrate(4800) +
                               TelnetCodec::com_port_command(SET_DATASIZE, "\x08") +
                               TelnetCodec::com_port_command(SET_PARITY, "\x01") +
                               TelnetCodec::com_port_command(SET_STOPSIZE, "\x01") +
                               TelnetCodec::set_control(CONTROL_FLOW_HARDWARE);
  EXPECT_TRUE(server.wait_for(TelnetCodec::com_port_command(SET_MODEMSTATE_MASK, "\xF0")));
  EXPECT_TRUE(server.wait_for(settings));

  ASSERT_EQ(driver.set_speed(19200), SERIAL_OK);
  const std::string pulse = TelnetCodec::set_control(CONTROL_DTR_OFF) + TelnetCodec::set_control(CONTROL_RTS_OFF) +
                            TelnetCodec::set_control(CONTROL_DTR_ON) + TelnetCodec::set_control(CONTROL_RTS_ON);
  EXPECT_TRUE(server.wait_for(TelnetCodec::set_baudrate(19200)));
  EXPECT_TRUE(server.wait_for(pulse));
  EXPECT_LT(server.got().find(TelnetCodec::set_baudrate(19200)), server.got().find(pulse));

  const uint8_t text[] = {'a', IAC, 'b'};
  EXPECT_EQ(driver.put(text, 3), 3u);
  EXPECT_TRUE(server.wait_for(bytes({'a', IAC, IAC, 'b'})));

  std::string received;
  for (int i = 0; i < 300 && received.size() < 4; ++i) {
    int entry = driver.receive();
    if (entry < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    else received += static_cast<char>(entry & 0xFF);
  }
  EXPECT_EQ(received, "hi" + bytes({IAC}) + "!");

  // The hold-off while a shell runs drops the far RTS; dropping what is
  // unsent empties the server's buffer towards the port too.
  driver.hold(true);
  driver.set_rts(false);
  EXPECT_TRUE(server.wait_for(bytes({'a', IAC, IAC, 'b'}) + TelnetCodec::set_control(CONTROL_RTS_OFF)));
  driver.discard_output();
  EXPECT_TRUE(server.wait_for(TelnetCodec::com_port_command(PURGE_DATA, "\x02")));
  driver.close();
}

TEST(NetworkDevice, ARawSocketHasNoSpeedAndItsLinesAreUp) {
  TinyServer server("");
  auto device = std::make_unique<NetworkDevice>(std::make_unique<TestResolver>(), nullptr);
  NetworkDevice& d = *device;
  std::string reason;
  ASSERT_EQ(d.open("socket://tnc.invalid:" + std::to_string(server.port()), reason), 0) << reason;
  EXPECT_TRUE(d.set_speed(9600));
  EXPECT_FALSE(d.set_speed(0));
  EXPECT_EQ(d.modem_status(), MSR_CTS | MSR_DSR);
  d.set_dtr(false);
  const uint8_t text[] = {IAC, '\r'};
  EXPECT_EQ(d.write(text, 2, reason), 2);
  EXPECT_TRUE(server.wait_for(bytes({IAC, '\r'})));
  EXPECT_EQ(server.got(), bytes({IAC, '\r'}));  // no telnet, no line settings
}
// A server that reads nothing until told: it greets as an access server,
// then sends `flood` over and over for as long as it is not told to read.
class DeafServer {
 public:
  explicit DeafServer(std::string flood) : flood_(std::move(flood)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Small segments: a full queue takes a write only in part, anywhere.
    int segment = 97;
    setsockopt(listener_, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener_, 1);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~DeafServer() {
    stop_ = true;
    thread_.join();
    close(listener_);
  }
  std::string url() const { return "rfc2217://tnc.invalid:" + std::to_string(port_); }
  // Stops flooding and reads all that comes until the connection is quiet for
  // a while or closed.
  // piece and pause: how much it reads at a time, and how long it waits after
  // each read (slow, it keeps the sender's queue full).
  std::string read_all(size_t piece = 65536, int pause_us = 0) {
    piece_ = piece;
    pause_us_ = pause_us;
    listen_now_ = true;
    for (int i = 0; i < 500 && !done_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::lock_guard lock(mutex_);
    return got_;
  }
  long flooded() const { return flooded_; }
  // Sent as soon as the connection stands (or at once when it does).
  void say(std::string text) {
    std::lock_guard lock(mutex_);
    to_say_ += text;
  }

 private:
  void serve() {
    pollfd p{listener_, POLLIN, 0};
    while (!stop_ && poll(&p, 1, 20) <= 0) {
    }
    if (stop_) return;
    int fd = accept(listener_, nullptr, nullptr);
    std::string hello = bytes({IAC, DO, OPT_COM_PORT, IAC, SB, OPT_COM_PORT, NOTIFY_MODEMSTATE + SERVER_REPLY, 0x10,
                               IAC, SE});
    [[maybe_unused]] ssize_t w = write(fd, hello.data(), hello.size());
    while (!stop_ && !listen_now_) {
      std::string said;
      {
        std::lock_guard lock(mutex_);
        said.swap(to_say_);
      }
      if (!said.empty()) [[maybe_unused]] ssize_t ignored = write(fd, said.data(), said.size());
      if (flood_.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      pollfd q{fd, POLLOUT, 0};
      if (poll(&q, 1, 5) <= 0) continue;
      ssize_t n = send(fd, flood_.data(), flood_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0) break;
      flooded_ += n;
    }
    char buf[65536];
    for (int quiet = 0; !stop_ && quiet < 30;) {
      pollfd q{fd, POLLIN, 0};
      if (poll(&q, 1, 10) <= 0) {
        ++quiet;
        continue;
      }
      ssize_t n = read(fd, buf, std::min(sizeof buf, piece_.load()));
      if (n <= 0) break;
      quiet = 0;
      {
        std::lock_guard lock(mutex_);
        got_.append(buf, static_cast<size_t>(n));
      }
      if (pause_us_ > 0) std::this_thread::sleep_for(std::chrono::microseconds(pause_us_));
    }
    done_ = true;
    close(fd);
  }
  std::string flood_;
  int listener_ = -1, port_ = 0;
  std::atomic<bool> stop_{false}, listen_now_{false}, done_{false};
  std::atomic<long> flooded_{0};
  std::atomic<size_t> piece_{65536};
  std::atomic<int> pause_us_{0};
  std::mutex mutex_;
  std::string got_, to_say_;
  std::thread thread_;
};

// Requests without end, and not a byte read: each is answered once, so what
// waits for the server stays small and the connection stands.
TEST(NetworkDevice, AServerAskingWithoutEndGetsEachAnswerOnce) {
  std::string flood;
  for (int option = 0; option < 256; ++option)
    if (option != OPT_COM_PORT) flood += bytes({IAC, WILL, option, IAC, DO, option, IAC, WONT, option, IAC, DONT, option});
  DeafServer server(flood);
  SerialDriver driver(std::make_unique<NetworkDevice>(std::make_unique<TestResolver>(), nullptr));
  std::string reason;
  ASSERT_EQ(driver.open(server.url(), 9600, 4096, 4096, reason, FlowControl::RTSCTS), SERIAL_OK) << reason;
  for (int i = 0; i < 200 && server.flooded() < 4 * 1024 * 1024; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(server.flooded(), 4 * 1024 * 1024) << "the device stopped reading";
  EXPECT_FALSE(driver.take_lost(reason)) << reason;
  const std::string got = server.read_all();
  // Each option refused (or taken) once each way, whatever else was said.
  for (int option : {int{OPT_ECHO}, 24, 200}) {
    SCOPED_TRACE(option);
    const std::string dont = bytes({IAC, DONT, option}), wont = bytes({IAC, WONT, option});
    EXPECT_NE(got.find(dont), std::string::npos);
    EXPECT_EQ(got.find(dont), got.rfind(dont));
    EXPECT_EQ(got.find(wont), got.rfind(wont));
  }
  EXPECT_LT(got.size(), 8192u);
  driver.close();
}

// Commands of our own that cannot go out are capped: past the cap the
// connection is dropped, with a word, rather than the memory filled.
TEST(NetworkDevice, ABacklogThatCannotGoOutDropsTheConnectionWithAWord) {
  DeafServer server("");
  SerialDriver driver(std::make_unique<NetworkDevice>(std::make_unique<TestResolver>(), nullptr));
  std::string reason;
  ASSERT_EQ(driver.open(server.url(), 9600, 4096, 4096, reason, FlowControl::RTSCTS), SERIAL_OK) << reason;
  for (int i = 0; i < 100000; ++i) driver.set_rts(i % 2);
  driver.put('x');
  ASSERT_TRUE(eventually_lost(driver, reason));
  EXPECT_EQ(reason, "the server reads none of the answers to its telnet requests");
}
// Text thick with 0xFF into a server that reads slowly: the kernel's queue
// stays full and writes are taken in part, many of them between the two IACs
// of a pair. Written as the driver writes (the bytes not taken handed again),
// what the server reads is the text, escaped, whole; and once it has read it
// all nothing is pending.
TEST(NetworkDevice, IacPairsCutByAFullSocketStillArriveWhole) {
  DeafServer server("");
  NetworkDevice device(std::make_unique<TestResolver>(), nullptr);
  std::string reason;
  ASSERT_EQ(device.open(server.url(), reason), 0) << reason;
  std::string text;
  for (int i = 0; text.size() < 100000; ++i) {
    text += std::string(static_cast<size_t>(500 + i % 7), '\xff');
    text += static_cast<char>('a' + i % 26);
  }
  std::atomic<bool> written{false};
  std::thread writer([&] {
    std::string why;
    // As the driver does: once there is room, chunk after chunk until one is
    // taken in part.
    for (size_t at = 0; at < text.size();) {
      pollfd p{device.fd(), POLLOUT, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      for (int n = 0, w = 0; w == n && at < text.size(); at += static_cast<size_t>(w)) {
        n = static_cast<int>(std::min<size_t>(2048, text.size() - at));
        w = device.write(reinterpret_cast<const uint8_t*>(text.data()) + at, n, why);
        if (w < 0) return;
      }
    }
    written = true;
  });
  const std::string wire = server.read_all(97, 20);
  writer.join();
  ASSERT_TRUE(written);
  TelnetCodec far(false);
  std::string data, reply;
  far.receive(reinterpret_cast<const uint8_t*>(wire.data()), wire.size(), data, reply);
  ASSERT_EQ(data.size(), text.size());
  EXPECT_TRUE(data == text) << "differs at byte "
                            << std::mismatch(data.begin(), data.end(), text.begin()).first - data.begin();
  EXPECT_EQ(device.output_pending(), 0);
}

// The far port's lines as the server tells them after the open, not only in
// its first notice: CTS dropped and raised again are both seen.
TEST(NetworkDevice, ModemStateNoticesAfterTheOpenAreSeen) {
  DeafServer server("");
  SerialDriver driver(std::make_unique<NetworkDevice>(std::make_unique<TestResolver>(), nullptr));
  std::string reason;
  ASSERT_EQ(driver.open(server.url(), 9600, 4096, 4096, reason, FlowControl::RTSCTS), SERIAL_OK) << reason;
  ASSERT_EQ(driver.modem_status() & MSR_CTS, MSR_CTS);
  auto notice = [](int lines) { return bytes({IAC, SB, OPT_COM_PORT, NOTIFY_MODEMSTATE + SERVER_REPLY, lines, IAC, SE}); };
  auto seen = [&](uint8_t want) {
    for (int i = 0; i < 300; ++i) {
      if ((driver.modem_status() & (MSR_CTS | MSR_DCD)) == want) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  server.say(notice(0x00) + "x");
  EXPECT_TRUE(seen(0)) << int{driver.modem_status()};
  server.say(notice(MSR_CTS | MSR_DCD));
  EXPECT_TRUE(seen(MSR_CTS | MSR_DCD)) << int{driver.modem_status()};
  // The text around the notices is the TNC's, untouched.
  std::string got;
  for (int e; (e = driver.receive()) >= 0;) got += static_cast<char>(e & 0xFF);
  EXPECT_EQ(got, "x");
  driver.close();
}
}  // namespace
